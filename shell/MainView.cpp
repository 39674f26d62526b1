#include "shell/MainView.h"

#include "core/model/MainDoc.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/SysColor.h"

BEGIN_COMMAND_MAP(CMainView, CView)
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
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
}
