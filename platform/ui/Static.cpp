/*
 * Draws a label, a bitmap or a grey frame, chosen by the type bits of the window style, which are
 * read afresh at each paint. Text lives in the base window and the bitmap handle here; changing
 * either through WM_SETTEXT or SetBitmap invalidates the window, and OnPaint does the rest with
 * the parent's brush.
 */
#include "platform/ui/Static.h"

#include <QWidget>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create(text, style, rect, parent, id))
        return FALSE;
    // Decided once, at creation: changing SS_NOTIFY in the style later does not alter how the
    // mouse is handled.
    if (!(style & SS_NOTIFY))
        GetWidget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    return TRUE;
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    HBITMAP old = m_bitmap;
    m_bitmap = bitmap;
    // The window takes the bitmap's size, 32 by 24 for a bitmap of that size, and keeps its place
    // and stacking order. A null bitmap clears the picture but leaves the size alone.
    if (bitmap && (GetStyle() & SS_TYPEMASK) == SS_BITMAP && GetWidget()) {
        BITMAP info{};
        GetObject(bitmap, sizeof info, &info);
        SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
    }
    Invalidate();
    return old;
}

LRESULT CStatic::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case STM_SETIMAGE:
            return wParam == IMAGE_BITMAP
                       ? reinterpret_cast<LRESULT>(SetBitmap(reinterpret_cast<HBITMAP>(lParam)))
                       : 0;
        case STM_GETIMAGE:
            return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(m_bitmap) : 0;
        case WM_SETTEXT: {
            // The base stores the new text first, so the repaint reads it.
            const LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
            Invalidate();
            return r;
        }
        default:
            return CWnd::WindowProc(msg, wParam, lParam);
    }
}

long CStatic::GetAccessibleRole(long element) {
    if (element == CHILDID_SELF)
        return (GetStyle() & SS_TYPEMASK) == SS_BITMAP ? ROLE_SYSTEM_GRAPHIC
                                                       : ROLE_SYSTEM_STATICTEXT;
    return CWnd::GetAccessibleRole(element);
}

UINT CStatic::OnGetDlgCode() {
    return DLGC_STATIC;
}

BOOL CStatic::OnEraseBkgnd(HDC) {
    return TRUE;
}  // painted with the text

void CStatic::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(&ps);
    RECT client;
    GetClientRect(&client);
    if ((GetStyle() & SS_TYPEMASK) == SS_GRAYFRAME) {
        // The outline only: what lies inside is the children's to paint.
        FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
        EndPaint(&ps);
        return;
    }
    // Defaults are set before the parent is asked, so that its WM_CTLCOLORSTATIC handler can
    // replace them on the DC. A null answer falls back to the button face brush.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    const auto brush = reinterpret_cast<HBRUSH>(SendToParent(
        WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(GetSafeHwnd())));
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    if ((GetStyle() & SS_TYPEMASK) == SS_BITMAP) {
        if (m_bitmap) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, m_bitmap);
            BITMAP info{};
            GetObject(m_bitmap, sizeof info, &info);
            BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
            // Takes the caller's bitmap out of the memory DC before that is deleted, leaving it
            // free for use elsewhere.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
    } else {
        HGDIOBJ oldFont = SelectObject(dc, GetFont());
        // Lets the parent's brush show between the letters.
        SetBkMode(dc, TRANSPARENT);
        const DWORD align = GetStyle() & SS_TYPEMASK;
        UINT format = DT_WORDBREAK | (align == SS_CENTER  ? DT_CENTER
                                      : align == SS_RIGHT ? DT_RIGHT
                                                          : DT_LEFT);
        if (GetStyle() & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        const std::string text = GetWindowText();
        DrawText(dc, text.c_str(), int(text.size()), &client, format);
        SelectObject(dc, oldFont);
    }
    EndPaint(&ps);
}
