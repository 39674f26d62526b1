#include "dialogs/DlgSplash.h"

#include "controls/ResourcePictures.h"

namespace {
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kCloseAfterMs = 3000;
}  // namespace

CDlgSplash::CDlgSplash(CWnd* parent) : CDlgWhite(108, parent) {}

CDlgSplash::~CDlgSplash() {
    DestroyWindow();
    if (m_bannerBitmap)
        DeleteObject(m_bannerBitmap);
    if (m_stripBitmap)
        DeleteObject(m_stripBitmap);
}

BOOL CDlgSplash::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_bannerBitmap)
        m_bannerBitmap = LoadResourceBitmap(196);
    if (!m_stripBitmap)
        m_stripBitmap = LoadResourceBitmap(223);
    BITMAP banner{};
    if (m_bannerBitmap)
        GetObject(m_bannerBitmap, sizeof banner, &banner);
    const int w = banner.bmWidth, h = banner.bmHeight;
    m_banner.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, RECT{0, 0, w, h}, this);
    m_banner.SetBitmap(m_bannerBitmap);
    m_strip.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, RECT{10, h - 45, 10, h - 45}, this);
    m_strip.SetBitmap(m_stripBitmap);
    SetTimer(kCloseTimer, kCloseAfterMs);
    SetWindowPos(nullptr, 0, 0, w, h + 35, SWP_NOMOVE | SWP_NOZORDER);
    return TRUE;
}

LRESULT CDlgSplash::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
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
