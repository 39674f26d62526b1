#include "shell/MainView.h"

#include <cstdio>
#include <cstdlib>

#include "core/model/MainDoc.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/SysColor.h"

BEGIN_COMMAND_MAP(CMainView, CView)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
END_COMMAND_MAP()

CMainView::CMainView() = default;
CMainView::~CMainView() = default;

CMainDoc* CMainView::GetDocument() const {
    return static_cast<CMainDoc*>(m_pDocument);
}

LRESULT CMainView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        // Kept once; an empty path asks for nothing.
        const char* path = reinterpret_cast<const char*>(lParam);
        if ((wParam == 1 || wParam == 2) && path && *path)
            m_request = StartupRequest{int(wParam), path};
        return 0;
    }
    return CView::WindowProc(msg, wParam, lParam);
}

BOOL CMainView::OnEraseBkgnd(HDC) {
    return TRUE;
}

void CMainView::OnDraw(HDC dc) {
    // bench_startup times the program to its frame's first paint here.
    static bool reported = false;
    if (!reported && std::getenv("PIXVANE_REPORT_FIRST_PAINT")) {
        reported = true;
        std::fputs("PIXVANE_FRAME_PAINT\n", stderr);
        std::fflush(stderr);
    }
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
}

void CMainView::OnEditUndo() {
    if (CMainDoc* doc = GetDocument())
        doc->OnEditUndo();
}

void CMainView::OnEditRedo() {
    if (CMainDoc* doc = GetDocument())
        doc->OnEditRedo();
}

void CMainView::OnUpdateEditUndo(CCmdUI* ui) {
    CMainDoc* doc = GetDocument();
    ui->Enable(doc && doc->CanUndo());
}

void CMainView::OnUpdateEditRedo(CCmdUI* ui) {
    CMainDoc* doc = GetDocument();
    ui->Enable(doc && doc->CanRedo());
}
