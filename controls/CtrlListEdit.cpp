/*
 * Runs one cell edit from the key that opened it to the notification with its result. The keys
 * that finish it only record themselves in m_endKey and pass the focus to the list; losing the
 * focus then leads through OnKillFocus to EndEdit, which reports the text and closes the window.
 * Destruction and deletion are each put off to the event loop, so the handlers still running keep
 * a live object. Instances must come from new, as they delete themselves.
 */
#include "controls/CtrlListEdit.h"

#include <algorithm>

#include <QCoreApplication>
#include <QTimer>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ListCtrl.h"

namespace {

// Set while any editor reports its end: the report may move the focus and
// so reach EndEdit of this or another editor again.
bool g_ending = false;

}  // namespace

// Any startKey but 1, 13 included, counts as typing, so an arrow key later ends the edit instead
// of moving the caret.
CCtrlListEdit::CCtrlListEdit(CWnd* list, const RECT& rect, DWORD style, UINT id, int item,
                             int column, const char* initial, UINT startKey)
    : m_list(list),
      m_item(item),
      m_column(column),
      m_initial(initial ? initial : ""),
      m_startedByTyping(startKey != 1),
      m_rect(rect) {
    if (!Create(style | WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, list, id))
        return;
    SetFont(list->GetFont());
    SetWindowText(m_initial.c_str());
    SetFocus();
    const int length = GetWindowTextLength();
    if (startKey == 1 || startKey == 13) {
        SetSel(length, length);
    } else if (startKey == 8) {
        SetSel(length, length);
        // Posted, so the Backspace goes through OnChar and Widen only after the constructor has
        // returned.
        PostMessage(WM_CHAR, startKey);
    } else if (startKey == 9 || (startKey >= 32 && startKey <= 40)) {
        SetSel(0, -1);
    } else {
        // Typed over the whole text; characters of every range arrive as
        // WM_CHAR here, an input method's included.
        SetSel(0, -1);
        PostMessage(WM_CHAR, startKey);
    }
}

BOOL CCtrlListEdit::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_SYSCHAR)
        return TRUE;
    // Keys are the editor's alone: handled here at once with their
    // characters, so no accelerator or dialog key of a parent takes them.
    if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
        const QKeyEvent* event = CurrentKeyEvent();
        // The key may end the edit, so before each character the handle is looked up again; it
        // must still lead to this object.
        const HWND self = m_hWnd;
        WindowProc(WM_KEYDOWN, msg->wParam, msg->lParam);
        if (event)
            for (char32_t c : CharsOf(event, static_cast<UINT>(msg->wParam))) {
                if (CWnd::FromHandle(self) != this)
                    break;
                WindowProc(WM_CHAR, c, msg->lParam);
            }
        return TRUE;
    }
    return CCtrlEditMultiMasked::PreTranslateMessage(msg);
}

void CCtrlListEdit::FocusList() {
    if (m_list)
        m_list->SetFocus();
}

void CCtrlListEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch == VK_ESCAPE) {
        // The old text goes back before the focus leaves, because EndEdit reads the window: the
        // parent then gets the initial text with VK_ESCAPE.
        SetWindowText(m_initial.c_str());
        m_endKey = VK_ESCAPE;
        FocusList();
        return;
    }
    if (ch == VK_TAB || ch == VK_RETURN) {
        m_endKey = ch;
        FocusList();
        return;
    }
    CCtrlEditMultiMasked::OnChar(ch, repeat, flags);
    Widen();
}

// Only grows. The two added blanks leave room for the next character, and the list's right edge is
// the limit: from left 40 and right 100, a measured 90 asks for 130, which a client width of 120
// cuts to 120.
void CCtrlListEdit::Widen() {
    if (!m_hWnd)
        return;
    const std::string text = GetWindowText() + "  ";
    HDC dc = GetDC();
    HGDIOBJ old = SelectObject(dc, GetFont());
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(dc);
    if (size.cx <= m_rect.right - m_rect.left)
        return;
    RECT client{0, 0, 0, 0};
    if (m_list)
        m_list->GetClientRect(&client);
    m_rect.right = std::min<int>(m_rect.left + size.cx, client.right);
    MoveWindow(m_rect);
}

void CCtrlListEdit::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // Tab makes no character here: its key ends the edit as the
    // character would.
    if (key == VK_TAB) {
        OnChar(VK_TAB, repeat, flags);
        return;
    }
    const bool navigation = key == VK_PRIOR || key == VK_NEXT || key == VK_LEFT || key == VK_UP ||
                            key == VK_RIGHT || key == VK_DOWN;
    if (navigation && (m_startedByTyping || GetKeyState(VK_CONTROL) < 0)) {
        m_endKey = key;
        FocusList();
        return;
    }
    CCtrlEditMultiMasked::OnKeyDown(key, repeat, flags);
}

void CCtrlListEdit::OnKillFocus(CWnd* newWnd) {
    CCtrlEditMultiMasked::OnKillFocus(newWnd);
    EndEdit();
}

UINT CCtrlListEdit::OnGetDlgCode() {
    return DLGC_WANTALLKEYS | CCtrlEditMultiMasked::OnGetDlgCode();
}

void CCtrlListEdit::EndEdit() {
    if (g_ending)
        return;
    g_ending = true;
    std::string text = GetWindowText();
    if (m_list && m_list->GetParent()) {
        NMLVDISPINFO info{};
        info.hdr = NMHDR{m_list->GetSafeHwnd(), GetDlgCtrlID(), LVN_ENDLABELEDIT};
        info.item.mask = LVIF_TEXT | LVIF_PARAM;
        info.item.iItem = m_item;
        info.item.iSubItem = m_column;
        info.item.pszText = text.data();
        info.item.cchTextMax = static_cast<int>(text.size());
        // Stays 0 when the focus went for another reason than a finishing key.
        info.item.lParam = static_cast<LPARAM>(m_endKey);
        m_list->GetParent()->SendMessage(WM_NOTIFY, m_list->GetDlgCtrlID(),
                                         reinterpret_cast<LPARAM>(&info));
    }
    if (m_hWnd)
        SendMessage(WM_CLOSE);
    g_ending = false;
}

void CCtrlListEdit::OnClose() {
    // Closed from inside its own focus handler: the window goes once that
    // has returned.
    ShowWindow(SW_HIDE);
    // The handle is kept instead of this: if the window is gone by then, the lookup finds nothing
    // to destroy.
    const HWND self = m_hWnd;
    QTimer::singleShot(0, qApp, [self] {
        if (CWnd* wnd = CWnd::FromHandle(self))
            wnd->DestroyWindow();
    });
}

void CCtrlListEdit::PostNcDestroy() {
    // Runs inside a member call on this object, so the delete waits until the stack has unwound to
    // the event loop.
    QTimer::singleShot(0, qApp, [this] { delete this; });
}
