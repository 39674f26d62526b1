#pragma once

// The single view of the document. Its pages and bars come later; until
// then it is the empty surface of the frame's client area, and it keeps the
// start-up request the application posts (WM_USER: wParam 1 burn or
// 2 import, lParam the path text) for the pages that carry it out.

#include <string>

#include "platform/ui/View.h"

class CMainDoc;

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

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // Undo and redo over the document's snapshots.
    void OnEditUndo();
    void OnEditRedo();
    void OnUpdateEditUndo(CCmdUI* ui);
    void OnUpdateEditRedo(CCmdUI* ui);
    void OnDraw(HDC dc) override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    StartupRequest m_request;
};
