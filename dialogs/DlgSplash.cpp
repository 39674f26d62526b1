/*
 * Shows two pictures and ends itself by a timer. OnInitDialog loads the pictures first, since the
 * banner's size sets the window's, and then starts the timer that OnTimer answers.
 */
#include "dialogs/DlgSplash.h"

namespace {
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kCloseAfterMs = 3000;
}  // namespace

CDlgSplash::CDlgSplash(CWnd* parent) : CDlgWhite(108, parent) {}

CDlgSplash::~CDlgSplash() {
    DestroyWindow();
}

BOOL CDlgSplash::OnInitDialog() {
    CDialog::OnInitDialog();
    const SIZE banner = m_pictures.Load();
    const int w = banner.cx, h = banner.cy;
    m_banner.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, RECT{0, 0, w, h}, this);
    m_banner.SetBitmap(m_pictures.banner);
    m_strip.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, RECT{10, h - 45, 10, h - 45}, this);
    m_strip.SetBitmap(m_pictures.strip);
    SetTimer(kCloseTimer, kCloseAfterMs);
    // The extra 35 pixels are the area under the banner: a 400 x 200 banner gives a 400 x 235
    // window.
    SetWindowPos(nullptr, 0, 0, w, h + 35, SWP_NOMOVE | SWP_NOZORDER);
    return TRUE;
}

LRESULT CDlgSplash::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Every point claims to be title bar, so the system's own caption drag does the moving.
    if (msg == WM_NCHITTEST)
        return HTCAPTION;
    return CDialog::WindowProc(msg, wParam, lParam);
}

void CDlgSplash::OnTimer(UINT_PTR id) {
    if (id != kCloseTimer) {
        CDialog::OnTimer(id);
        return;
    }
    KillTimer(kCloseTimer);
    EndDialog(IDCANCEL);
}
