/*
 * Shows the tool bar buttons that do not fit in a rebar band in a popup window under the band's
 * chevron. AddBand gives a tool bar band its chevron and ideal width; a push on it reaches
 * OnChevronPushed, which works out the visible part of the band. ShowDrop then fills a new tool
 * bar with copies of the buttons that are cut off. Their commands and notifications are passed on
 * to the rebar's parent, and the popup hides after a command, on Escape or when it loses the
 * focus.
 */
#include "controls/CtrlChevBar.h"

#include <algorithm>

#include "platform/ui/SysColor.h"

CCtrlChevDrop::CCtrlChevDrop() = default;

CCtrlChevDrop::~CCtrlChevDrop() {
    DestroyWindow();
    FreeBar();
}

// Does nothing when the window exists, so OnChevronPushed can call it before every ShowDrop and
// reuse one popup.
BOOL CCtrlChevDrop::CreateDrop(CWnd* bar) {
    if (GetWidget())
        return TRUE;
    return CreateEx(WS_EX_TOOLWINDOW, "", WS_POPUP | WS_DLGFRAME, RECT{0, 0, 0, 0}, bar, 0);
}

// The tool bar goes before the image list it draws from. Both members are emptied, so the repeated
// calls from ShowDrop, PostNcDestroy and the destructor find nothing left to free.
void CCtrlChevDrop::FreeBar() {
    if (m_bar) {
        m_bar->DestroyWindow();
        m_bar.reset();
    }
    if (m_images) {
        ImageList_Destroy(m_images);
        m_images = nullptr;
    }
}

// Builds the tool bar afresh on each call, so the copies carry the source's present button states.
// Returns 1 when the popup is shown and 0 when there is nothing to show or no bar could be made.
int CCtrlChevDrop::ShowDrop(CWnd* owner, CToolBar* source, const RECT& visible, POINT at) {
    FreeBar();
    if (!source || !GetWidget())
        return 0;
    m_bar = std::make_unique<CToolBarCtrl>();
    if (!m_bar->Create(
            WS_CHILD | TBSTYLE_FLAT | TBSTYLE_WRAPABLE | TBSTYLE_TOOLTIPS | CCS_NODIVIDER,
            RECT{0, 0, 0, 0}, this, kToolBarId)) {
        m_bar.reset();
        return 0;
    }
    m_bar->SetButtonStructSize(int(sizeof(TBBUTTON)));
    m_bar->SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    m_bar->SetBitmapSize(source->GetBitmapSize());
    m_bar->SetButtonSize(source->GetButtonSize());
    if (HIMAGELIST from = source->GetImageList()) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(from, &cx, &cy);
        // The popup has its own copy of the images, which FreeBar can destroy without touching the
        // source's list. They are added in order, so the buttons' image indexes still fit.
        m_images = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 0, 1);
        for (int k = 0; k < ImageList_GetImageCount(from); ++k)
            ImageList_AddImage(m_images, ImageList_GetImage(from, k));
        m_bar->SetImageList(m_images);
    }
    // Kept as a handle and looked up again for each message, where a null window is tested for.
    m_owner = owner ? owner->GetSafeHwnd() : nullptr;
    const int count = source->GetButtonCount();
    if (count == 0)
        return 0;
    int added = 0;
    for (int k = 0; k < count; ++k) {
        TBBUTTON button{};
        RECT r{};
        if (!source->GetButton(k, &button) || (button.fsStyle & TBSTYLE_SEP) ||
            !source->GetItemRect(k, &r))
            continue;
        // A button belongs in the popup unless it lies wholly inside the visible part. With 100
        // pixels visible, a button from 67 to 90 is skipped and one from 90 to 113 is copied.
        RECT inside{std::max(r.left, visible.left), std::max(r.top, visible.top),
                    std::min(r.right, visible.right), std::min(r.bottom, visible.bottom)};
        if (inside.left == r.left && inside.top == r.top && inside.right == r.right &&
            inside.bottom == r.bottom)
            continue;
        // Line breaks of the source's layout must not carry over; SetRows makes the rows here.
        button.fsState &= ~TBSTATE_WRAP;
        m_bar->AddButtons(1, &button);
        ++added;
    }
    if (added == 0) {
        FreeBar();
        return 0;
    }
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE);
    m_bar->AutoSize();
    RECT bounds{};
    // Four buttons to a row, rounded up: 4 buttons ask for one row, 5 for two.
    m_bar->SetRows(std::max(1, (added + 3) / 4), TRUE, &bounds);
    SIZE max{};
    m_bar->GetMaxSize(&max);
    int width = bounds.right - bounds.left;
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        width = max.cx;
    int height = bounds.bottom - bounds.top;
    const DWORD padding = m_bar->GetPadding();
    width += LOWORD(padding);
    height += HIWORD(padding);
    RECT place{at.x, at.y, at.x + width, at.y + height};
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Moves the popup back onto the screen without shrinking it: on a screen 1920 wide, a right
    // edge at 2000 shifts it 80 pixels left.
    if (place.right > screenWidth)
        OffsetRect(&place, screenWidth - place.right, 0);
    if (place.bottom > screenHeight)
        OffsetRect(&place, 0, screenHeight - place.bottom);
    MoveWindow(place, TRUE);
    m_bar->MoveWindow(0, 0, width, height, TRUE);
    m_bar->ShowWindow(SW_SHOW);
    ShowWindow(SW_SHOW);
    // Needed for closing: without the focus, neither OnKillFocus nor the Escape key in OnKeyDown
    // would reach the popup.
    SetFocus();
    return 1;
}

// Only hides the window. The tool bar stays until the next FreeBar, as OnCommand gets here while a
// command from that bar is still being handled.
void CCtrlChevDrop::Collapse() {
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOZORDER);
    ShowWindow(SW_HIDE);
}

BOOL CCtrlChevDrop::OnCommand(WPARAM wParam, LPARAM lParam) {
    CWnd* owner = CWnd::FromHandle(m_owner);
    const LRESULT answer = owner ? owner->SendMessage(WM_COMMAND, wParam, lParam) : 0;
    Collapse();
    return BOOL(answer != 0);
}

// Passes the tool bar's notifications to the owner and hands back its answer; they count as
// handled even without an owner, with 0 as the result.
BOOL CCtrlChevDrop::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    CWnd* owner = CWnd::FromHandle(m_owner);
    *result = owner ? owner->SendMessage(WM_NOTIFY, wParam, lParam) : 0;
    return TRUE;
}

void CCtrlChevDrop::PostNcDestroy() {
    FreeBar();
    CWnd::PostNcDestroy();
}

void CCtrlChevDrop::OnKillFocus(CWnd* newWnd) {
    CWnd::OnKillFocus(newWnd);
    // The focus moving to our own tool bar keeps it open.
    if (newWnd && m_bar && newWnd == m_bar.get())
        return;
    Collapse();
}

void CCtrlChevDrop::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_ESCAPE) {
        Collapse();
        return;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

CCtrlChevBar::CCtrlChevBar() = default;

CCtrlChevBar::~CCtrlChevBar() {
    m_drop.reset();
}

BOOL CCtrlChevBar::AddBand(CWnd* child, int id, const char* text, UINT style,
                           const SIZE* idealSize) {
    auto* toolBar = dynamic_cast<CToolBar*>(child);
    const bool chevron = toolBar && id != -1;
    // The chevron style follows from the child and id alone: it is taken away from other bands
    // even if the caller asked for it.
    style = chevron ? style | RBBS_USECHEVRON : style & ~RBBS_USECHEVRON;
    if (!AddBar(child, text, nullptr, style))
        return FALSE;
    if (!chevron)
        return TRUE;
    SIZE size{};
    if (idealSize) {
        size = *idealSize;
    } else {
        toolBar->GetMaxSize(&size);
        // Only a measured height gets the extra 10 pixels; a size given by the caller is used as
        // it is.
        size.cy += 10;
    }
    REBARBANDINFO info;
    info.fMask = RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID | RBBIM_IDEALSIZE;
    // No minimum width, so the band can shrink below its ideal width, which is when a rebar shows
    // the chevron.
    info.cxMinChild = 0;
    info.cyMinChild = UINT(std::max<LONG>(0, size.cy));
    info.cx = UINT(std::max<LONG>(0, size.cx));
    info.wID = UINT(id);
    info.cxIdeal = UINT(std::max<LONG>(0, size.cx));
    // AddBar has just appended the band, so it is the last one.
    SetBandInfo(GetBandCount() - 1, &info);
    return TRUE;
}

BOOL CCtrlChevBar::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == RBN_CHEVRONPUSHED && header->hwndFrom == GetSafeHwnd()) {
            OnChevronPushed(*reinterpret_cast<const NMREBARCHEVRON*>(lParam));
            if (result)
                *result = 0;
            return TRUE;
        }
    }
    return CReBar::OnChildNotify(msg, wParam, lParam, result);
}

void CCtrlChevBar::OnChevronPushed(const NMREBARCHEVRON& nm) {
    REBARBANDINFO info;
    info.fMask = RBBIM_CHILD;
    if (!GetBandInfo(nm.uBand, &info))
        return;
    auto* source = dynamic_cast<CToolBar*>(CWnd::FromHandle(info.hwndChild));
    if (!source)
        return;
    RECT visible{};
    GetRect(nm.uBand, &visible);
    // Button rectangles count from the tool bar's own corner, so the band is moved to the origin
    // before the chevron's width is taken off: a band from 200 to 400 with a chevron 12 wide
    // leaves 0 to 188.
    OffsetRect(&visible, -visible.left, -visible.top);
    visible.right -= nm.rc.right - nm.rc.left;
    POINT at{nm.rc.left, nm.rc.bottom};
    ClientToScreen(&at);
    if (!m_drop)
        m_drop = std::make_unique<CCtrlChevDrop>();
    m_drop->CreateDrop(this);
    // The popup belongs to the rebar, but commands go to the rebar's parent.
    m_drop->ShowDrop(GetParent(), source, visible, at);
}
