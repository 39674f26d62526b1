/*
 * Draws a titled frame as a window and repaints it whenever its caption or enabled state changes.
 * Painting goes in layers: the ground over the whole client area, then the frame lines, then a
 * patch of ground with the caption on it. Erasing is skipped because the paint covers the whole
 * client area itself.
 */
#include "platform/ui/GroupBox.h"

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

BOOL CGroupBox::Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The type bits in the style give way to BS_GROUPBOX and the other bits pass through.
    return CWnd::Create(caption, (style & ~BS_TYPEMASK) | BS_GROUPBOX, rect, parent, id);
}

LRESULT CGroupBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTEXT) {
        // The base handles the new text first, so the repaint finds it in place.
        const LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
        Invalidate();
        return r;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

long CGroupBox::GetAccessibleRole(long element) {
    return element == CHILDID_SELF ? ROLE_SYSTEM_GROUPING : CWnd::GetAccessibleRole(element);
}

UINT CGroupBox::OnGetDlgCode() {
    return DLGC_STATIC;
}

BOOL CGroupBox::OnEraseBkgnd(HDC) {
    return TRUE;  // painted with the frame
}

void CGroupBox::OnEnable(BOOL) {
    Invalidate();
}

RECT CGroupBox::GetFrameRect(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    HGDIOBJ oldFont = SelectObject(dc, GetFont());
    SIZE extent{};
    GetTextExtentPoint32(dc, "M", 1, &extent);
    SelectObject(dc, oldFont);
    // The top drops by half the height of the window's font: with a text height of 16 the frame
    // starts at 8, level with the middle of the caption.
    client.top += extent.cy / 2;
    return client;
}

void CGroupBox::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(&ps);
    RECT client{};
    GetClientRect(&client);
    // The default colours go in before the parent is asked, so the parent can replace them.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    const auto brush = reinterpret_cast<HBRUSH>(SendToParent(
        WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(GetSafeHwnd())));
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    // This follows the parent's answer, so grey wins over a text colour set there.
    if (!IsWindowEnabled())
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));

    // Etched: a shadow line with a highlight line inside it.
    const RECT f = GetFrameRect(dc);
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    const auto line = [dc](int l, int t, int r, int b, HBRUSH with) {
        const RECT box{l, t, r, b};
        FillRect(dc, &box, with);
    };
    // In a box 100 wide from 0, the shadow runs at x 0 and 98 and the highlight at 1 and 99.
    line(f.left, f.top, f.right - 1, f.top + 1, shadow);
    line(f.left, f.top, f.left + 1, f.bottom - 1, shadow);
    line(f.left, f.bottom - 2, f.right - 1, f.bottom - 1, shadow);
    line(f.right - 2, f.top, f.right - 1, f.bottom - 1, shadow);
    line(f.left + 1, f.top + 1, f.right - 2, f.top + 2, light);
    line(f.left + 1, f.top + 1, f.left + 2, f.bottom - 2, light);
    line(f.left, f.bottom - 1, f.right, f.bottom, light);
    line(f.right - 1, f.top, f.right, f.bottom, light);

    const std::string text = GetWindowText();
    if (!text.empty()) {
        HGDIOBJ oldFont = SelectObject(dc, GetFont());
        SIZE extent{};
        GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &extent);
        // The caption sits on the top edge, with a gap on either side.
        RECT caption{client.left + 8, client.top, client.left + 8 + extent.cx + 4,
                     client.top + extent.cy};
        if (caption.right > client.right - 8)
            caption.right = client.right - 8;
        // This fill breaks the frame's top line behind the text.
        FillRect(dc, &caption, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        RECT inside = caption;
        inside.left += 2;
        DrawText(dc, text.c_str(), int(text.size()), &inside,
                 DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
        SelectObject(dc, oldFont);
    }
    EndPaint(&ps);
}
