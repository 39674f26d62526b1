#pragma once

// The single view of the document: the page host (the project tree beside
// the album page) over the bar manager's place. It offers every command to
// the routed panels first, hands the clipboard commands to the window with
// the keyboard focus, passes the document's updates to the pages, and
// carries out the start-up request the application posts (WM_USER: wParam
// 1 burn or 2 import, lParam the path text).

#include <memory>
#include <string>

#include "platform/ui/View.h"

class CBarMgr;
class CMainDoc;
class CPanelMgr;

class CMainView : public CView {
    DECLARE_COMMAND_MAP()
public:
    enum : UINT { kPageHostId = 2457, kBarsId = 2458 };

    CMainView();
    ~CMainView() override;

    CMainDoc* GetDocument() const;
    CPanelMgr* GetPageHost() const { return m_pages.get(); }
    // The bars under the pages (the burn bar and the capacity gauge).
    CBarMgr* GetBarMgr() const { return m_bars.get(); }

    // The folder the burn request named, resolved; empty when none was
    // accepted.
    const std::string& GetBurnFolder() const { return m_burnFolder; }
    // The burn request's folder as an absolute, existing, resolved path;
    // empty (with the cause in *error) otherwise.
    static std::string ResolveBurnFolder(const std::string& path, std::string* error);
    // Appends the pictures, videos and music the list file names to album;
    // the number added. The list file is deleted once read.
    static int ImportList(const std::string& listPath, class CAlbum* album);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnEditUndo();
    void OnEditRedo();
    void OnUpdateEditUndo(CCmdUI* ui);
    void OnUpdateEditRedo(CCmdUI* ui);
    void OnClipboard(UINT id);
    void OnUpdateClipboard(CCmdUI* ui);
    void OnToggleCheckUpdate();
    void OnUpdateCheckUpdate(CCmdUI* ui);
    void OnUpdateLater(CCmdUI* ui);
    // The bar commands of the menu: the bar and its page.
    void OnShowBar(UINT id);
    void OnDraw(HDC dc) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;

private:
    void CarryOutRequest(int mode, const std::string& path);
    // Focus to the first control of the bars, or back to the page.
    BOOL SwitchPane();

    std::unique_ptr<CPanelMgr> m_pages;
    std::unique_ptr<CBarMgr> m_bars;
    std::string m_burnFolder;
    int m_updating = 0;
};
