/*
 * Builds a modal box from a frame made in memory and lays it out around a banner bitmap.
 * OnInitDialog loads the pictures first, since the positions of the controls and the final window
 * size derive from the banner. OnEraseBkgnd reads the same bitmap again to paint the banner, the
 * white area below it and the heading.
 */
#include "dialogs/DlgAbout.h"

#include "controls/FontMgr.h"
#include "platform/gdi/TextLayout.h"
#include "resources/ResourceLibrary.h"

namespace {

// A frame made here: the box sizes itself to its banner.
DLGFRAME AboutFrame() {
    DLGFRAME frame;
    frame.style = WS_POPUP | WS_BORDER;
    frame.cx = 240;
    frame.cy = 160;
    frame.caption = "About Pixvane";
    return frame;
}

}  // namespace

std::string AboutVersionText(int major, int minor, int patch, int revision) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
           " (Rev" + std::to_string(revision) + ")";
}

CDlgAbout::CDlgAbout(const char* heading, const char* version, CWnd* parent)
    : m_heading(heading ? heading : ""), m_version(version ? version : "") {
    InitModalIndirect(AboutFrame(), parent);
}

CDlgAbout::~CDlgAbout() {
    // The window goes while the controls and the bitmaps they show still exist as members.
    DestroyWindow();
}

BOOL CDlgAbout::OnInitDialog() {
    CDialog::OnInitDialog();
    const SIZE banner = m_pictures.Load();
    const int w = banner.cx, h = banner.cy;
    // The rectangle gives only a corner, 45 above the banner's lower edge, and no size.
    m_strip.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, RECT{14, h - 45, 14, h - 45}, this);
    m_strip.SetBitmap(m_pictures.strip);
    m_versionText.Create(m_version.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                         RECT{14, h, w - 28, h + 20}, this);
    m_versionText.SetFont(CFontMgr::Instance().GetFont(2, 8, false, false));
    std::string ok;
    if (!pixvane::res::LoadText(10217, ok))
        ok = "OK";
    m_ok.Create(ok.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                RECT{w - 60, h + 33, w - 10, h + 55}, this, IDOK);
    m_ok.SetFont(CFontMgr::Instance().GetFont(0, 8, false, false));
    // The 70 below the banner hold the version and the button. For a banner of 400 by 300 the
    // button spans 340 to 390 across and 333 to 355 down, in a window 370 high.
    SetWindowPos(nullptr, 0, 0, w, h + 70, SWP_NOMOVE | SWP_NOZORDER);
    m_ok.SetFocus();
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it choose the
    // control itself.
    return FALSE;
}

LRESULT CDlgAbout::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCHITTEST)
        return HTCAPTION;
    return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL CDlgAbout::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(&client);
    BITMAP banner{};
    if (m_pictures.banner && GetObject(m_pictures.banner, sizeof banner, &banner)) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, m_pictures.banner);
        BitBlt(dc, 0, 0, banner.bmWidth, banner.bmHeight, memory, 0, 0, SRCCOPY);
        // A bitmap can be selected into only one memory context at a time, so it is taken out
        // again before the context is deleted.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    // Without a banner this is 0, and the white area covers the whole client area.
    const int h = banner.bmHeight;
    RECT below{0, h, client.right, client.bottom};
    FillRect(dc, &below, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The heading stands on the dark sky of the banner.
    RECT heading{4, h - 100, banner.bmWidth - 12, h};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawText(dc, m_heading.c_str(), int(m_heading.size()), &heading, DT_RIGHT);
    return TRUE;
}
