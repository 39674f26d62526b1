#pragma once

// CFrameWnd: the top-level window around a document's view. It carries the
// menu bar and the accelerator table of its resource id, places the view in
// its client area, routes every command (active view, then its document,
// then the frame, then the application), asks each command's state through
// CCmdUI when a menu opens (a command no one carries out is greyed), shows
// the document's title, and on closing asks to save the document.
//
// Before a pop-up of its menu shows, WM_INITMENUPOPUP brings its items'
// states up to date.

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/CmdTarget.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Wnd.h"

class CMenu;
class CView;

constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// Accelerator tables by number, filled by whoever defines them.
constexpr BYTE FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
void RegisterAcceleratorResource(UINT id, std::vector<ACCEL> table);
// The table of id, empty when there is none.
std::vector<ACCEL> LoadAccelerators(UINT id);

struct CREATESTRUCT {
    DWORD style = 0;
    DWORD dwExStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string lpszName;
};

class CFrameWnd : public CWnd, public CCmdTarget {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the window with the menu and accelerators of resourceId and,
    // given a context, its view. FALSE when creation failed.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context);
    // Before creation: the frame's style, place and size.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL OnCreateClient(CCreateContext* context);
    // Shows the frame: show command -1 takes the application's.
    virtual void ActivateFrame(int showCommand = -1);
    // Tells the views of doc their first update and makes the first view
    // active; shows the frame when makeVisible is set.
    void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    // Places the view over the client area.
    virtual void RecalcLayout();
    virtual void OnUpdateFrameTitle(BOOL addToTitle);

    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view);
    CDocument* GetActiveDocument() const;

    // The menu the frame puts back when no document asks for another.
    CMenu* m_hMenuDefault = nullptr;
    // Fills the pop-up's items' states from their commands.
    void UpdatePopup(CMenu* popup);
    // Sends the command as the menu would: after its state is asked, and
    // only when it is enabled. TRUE when it was sent.
    BOOL SendEnabledCommand(UINT id);

    // The view first, then the frame's own map, then the application.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    CDocTemplate* m_pTemplate = nullptr;
    DWORD m_dwFrameStyle = 0;

protected:
    int OnCreate() override;
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    // Asks the document to save, then ends the frame (and with the main
    // window, the message loop).
    void OnClose() override;
    void OnNcDestroy() override;
    void PostNcDestroy() override;

    std::vector<ACCEL> m_accel;
    CView* m_pViewActive = nullptr;

private:
    std::unique_ptr<CMenu> m_ownMenu;  // the resource's menu
    UINT m_nIDResource = 0;
};
