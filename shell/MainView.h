#pragma once

// The single view of the document. Its pages and bars come later; until
// then it shows the current album's slides over its whole client area in
// the thumbnail view (icons or details) or the storyboard, as the View menu
// switches them, and it keeps the start-up request the application
// posts (WM_USER: wParam 1 burn or 2 import, lParam the path text) for the
// pages that carry it out.

#include <memory>
#include <string>

#include "platform/ui/View.h"

class CMainDoc;
class CPanelMainList;
class CPanelMainThumb;
class CPanelMainTL;

// The album views, as the View menu switches them.
constexpr UINT ID_VIEW_SLIDE_ICONS = 32856, ID_VIEW_SLIDE_DETAILS = 32854,
               ID_VIEW_STORYBOARD = 32857;

class CMainView : public CView {
    DECLARE_COMMAND_MAP()
public:
    CMainView();
    ~CMainView() override;

    CMainDoc* GetDocument() const;

    struct StartupRequest {
        int mode = 0;  // 0 none
        std::string path;
    };
    const StartupRequest& GetStartupRequest() const { return m_request; }

    // The album's slides; null before the window exists.
    CPanelMainThumb* GetThumbView() const { return m_thumb.get(); }
    CPanelMainTL* GetStoryboard() const { return m_storyboard.get(); }
    // The view shown: the thumbnail view or the storyboard.
    CPanelMainList* GetCurrentView() const { return m_current; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    // The Edit commands and the slide menu's reach the slides first.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

protected:
    // Undo and redo over the document's snapshots.
    void OnEditUndo();
    void OnEditRedo();
    void OnUpdateEditUndo(CCmdUI* ui);
    void OnUpdateEditRedo(CCmdUI* ui);
    void OnViewIcons();
    void OnViewDetails();
    void OnViewStoryboard();
    void OnUpdateViewIcons(CCmdUI* ui);
    void OnUpdateViewDetails(CCmdUI* ui);
    void OnUpdateViewStoryboard(CCmdUI* ui);
    void OnDraw(HDC dc) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;

private:
    StartupRequest m_request;
    // The thumbnail view in icon or detail mode, from the storyboard.
    void ShowThumbView(BOOL detail);
    std::unique_ptr<CPanelMainThumb> m_thumb;
    std::unique_ptr<CPanelMainTL> m_storyboard;
    CPanelMainList* m_current = nullptr;
};
