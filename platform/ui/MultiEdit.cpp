/*
 * Converts text between the "\r\n" line ends of the window and the "\n" that QPlainTextEdit works
 * with, wherever text enters or leaves. SetWindowText and ReplaceSel change the Qt widget alone;
 * its textChanged signal then copies the text into the base window and notifies the parent, so
 * typed and programmed changes take one path. Until Create has made the widget, the setters do
 * nothing and GetWindowText returns an empty string.
 */
#include "platform/ui/MultiEdit.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QTextCursor>

#include "platform/ui/Edit.h"

namespace {

std::string WithCrLf(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return out.toStdString();
}

// Null counts as empty text. The pair is replaced before the lone '\r': "a\r\nb" becomes "a\nb",
// where the other order would give two line ends.
QString WithLf(const char* text) {
    QString in = QString::fromUtf8(text != nullptr ? text : "");
    in.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    in.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return in;
}

}  // namespace

CMultiEdit::CMultiEdit() = default;

CMultiEdit::~CMultiEdit() = default;

BOOL CMultiEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("", style | WS_TABSTOP, rect, parent, id))
        return FALSE;
    m_text = new QPlainTextEdit(GetWidget());
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setReadOnly(style & ES_READONLY);
    m_text->setTabChangesFocus(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Host(m_text);
    WatchPart(m_text->viewport());
    // The base window's text is refreshed before EN_CHANGE goes out, so the parent's handler finds
    // it up to date. The qualified call is needed because this class's own SetWindowText addresses
    // the Qt widget instead.
    QObject::connect(m_text, &QPlainTextEdit::textChanged, m_text, [this] {
        CWnd::SetWindowText(WithCrLf(m_text->toPlainText()).c_str());
        NotifyParent(EN_CHANGE);
    });
    return TRUE;
}

void CMultiEdit::SetWindowText(const char* text) {
    if (!m_text)
        return;
    const QString value = WithLf(text);
    // Equal text is skipped, as setPlainText would reset the cursor and the undo history.
    if (value != m_text->toPlainText())
        m_text->setPlainText(value);
}

std::string CMultiEdit::GetWindowText() const {
    return m_text ? WithCrLf(m_text->toPlainText()) : std::string();
}

// A negative or too large end means the end of the text, and a negative start falls onto end. With
// 10 characters, (0, -1) selects everything and (-1, -1) puts the caret at 10.
void CMultiEdit::SetSel(int start, int end) {
    if (!m_text)
        return;
    QTextCursor cursor = m_text->textCursor();
    const int length = int(m_text->toPlainText().size());
    if (end < 0 || end > length)
        end = length;
    start = start < 0 ? end : std::min(start, length);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_text->setTextCursor(cursor);
}

void CMultiEdit::ReplaceSel(const char* text, BOOL) {
    if (m_text)
        m_text->textCursor().insertText(WithLf(text));
}

LRESULT CMultiEdit::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
        // The base handles the focus change first, so the parent hears of it afterwards.
        const LRESULT result = CHostWnd::DefWindowProc(msg, wParam, lParam);
        NotifyParent(msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
        return result;
    }
    return CHostWnd::DefWindowProc(msg, wParam, lParam);
}

void CMultiEdit::NotifyParent(UINT code) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(int(GetDlgCtrlID()), int(code)),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}
