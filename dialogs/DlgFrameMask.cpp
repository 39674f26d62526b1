/*
 * Lets the user choose a frame and a mask for one album item, with an optional preview that
 * follows the choice. The constructor hands the item's files to the picker, and OnCommand passes
 * each interim choice to the preview alone. OnOK writes the choice into the item, while OnCancel
 * shows the item's own files again. Item and preview are plain pointers that are not owned, and
 * either may be null.
 */
#include "dialogs/DlgFrameMask.h"

#include "controls/FontMgr.h"
#include "core/model/AlbumItem.h"
#include "editors/CtrlSlidePreview.h"
#include "platform/ui/SysColor.h"
#include "services/DecoratedString.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr unsigned kTitleText = 10571, kOkText = 10217, kCancelText = 10177;
constexpr int kButtonsHeight = 34;

std::string Text(unsigned id) {
    return LoadDecoratedString(id, 0);
}

// An empty path means no file, which the preview is given as null. The pointer is good only as
// long as the string lives.
const char* OrNull(const std::string& path) {
    return path.empty() ? nullptr : path.c_str();
}

}  // namespace

CDlgFrameMask::CDlgFrameMask(CAlbumItem* item, CWnd* parent, CCtrlSlidePreview* preview)
    : CDialog(kEmptyFrame, parent), m_item(item), m_preview(preview) {
    // White in the classic scheme, the desktop's window colour in a dark one.
    m_background = GetSysColorBrush(COLOR_WINDOW);
    if (m_item)
        m_frameMask.Select(m_item->GetFrameFile(), m_item->GetMaskFile());
}

CDlgFrameMask::~CDlgFrameMask() {
    // Closes the window while the picker and the buttons still exist as members.
    DestroyWindow();
}

int CDlgFrameMask::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    if (!m_frameMask.Create(WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, this, none,
                            kFrameMaskId) ||
        !m_ok.Create(Text(kOkText).c_str(), button, none, this, IDOK) ||
        !m_cancel.Create(Text(kCancelText).c_str(), button, none, this, IDCANCEL))
        return -1;
    const HFONT small = CFontMgr::Instance().GetFont(0, 8, false, false);
    m_ok.SetFont(small);
    m_cancel.SetFont(small);
    SetDefID(IDOK);
    // Sized only after all three children are made, since the change of size leads to OnSize.
    SetWindowPos(nullptr, 0, 0, 320, 260, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowText(Text(kTitleText).c_str());
    return 0;
}

void CDlgFrameMask::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Size messages that come before the buttons exist are left to the base class.
    if (cx <= 0 || cy <= 0 || !m_ok.GetSafeHwnd())
        return;
    // A client area of 300 by 220 gives the picker a height of 186, with OK from 110 to 190 and
    // Cancel from 210 to 290. In a very low window the picker's height stops at 0.
    m_frameMask.MoveWindow(0, 0, cx, std::max(cy - kButtonsHeight, 0));
    m_cancel.MoveWindow(cx - 90, cy - kButtonsHeight, 80, 24);
    m_ok.MoveWindow(cx - 190, cy - kButtonsHeight, 80, 24);
}

BOOL CDlgFrameMask::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only a command with the picker's id and no window handle in lParam is taken as a new choice.
    if (LOWORD(wParam) == kFrameMaskId && lParam == 0) {
        std::string frame, mask;
        m_frameMask.GetSelection(&frame, &mask);
        ShowInPreview(frame, mask);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgFrameMask::ShowInPreview(const std::string& frame, const std::string& mask) {
    if (m_preview)
        m_preview->SetFrameMask(OrNull(frame), OrNull(mask));
}

void CDlgFrameMask::OnOK() {
    std::string frame, mask;
    m_frameMask.GetSelection(&frame, &mask);
    if (m_item) {
        m_item->SetFrameFile(frame.c_str());
        m_item->SetMaskFile(mask.c_str());
    }
    ShowInPreview(frame, mask);
    CDialog::OnOK();
}

void CDlgFrameMask::OnCancel() {
    // The item is written only in OnOK, so it still holds the files from before. A null path
    // becomes "" because a std::string cannot be made from null; OrNull turns it back.
    if (m_item)
        ShowInPreview(m_item->GetFrameFile() ? m_item->GetFrameFile() : "",
                      m_item->GetMaskFile() ? m_item->GetMaskFile() : "");
    CDialog::OnCancel();
}

HBRUSH CDlgFrameMask::OnCtlColor(HDC dc, CWnd*, UINT) {
    // The text colours go into the control's context, and the returned brush fills the area around
    // the text. The brush belongs to the system and is not deleted.
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return GetSysColorBrush(COLOR_WINDOW);
}
