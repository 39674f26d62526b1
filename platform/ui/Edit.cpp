/*
 * Presents a QLineEdit as a Win32 single-line edit control, with CEdit as the window and the line
 * edit hosted inside it. WindowProc records each incoming message in m_current and routes it to a
 * handler; the handlers here end in EditDefault, which reads m_current again and acts on the line
 * edit. A derived class can thus act before, after or instead of the default. Shortcuts, the
 * context menu, drops and the middle button send the same WM_CUT, WM_COPY and WM_PASTE messages,
 * so they meet the same overrides. m_line is null before Create succeeds and after the widget is
 * destroyed, so code that uses it tests it first.
 */
#include "platform/ui/Edit.h"

#include <typeinfo>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPointer>

#include "platform/gdi/Brush.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObject.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SysColor.h"

namespace {

// A function-local static handed out by reference: MessageBeep and SetMessageBeepHook share the
// one object, built at first use whatever the order of static initialisation.
std::function<void(UINT)>& BeepHook() {
    static std::function<void(UINT)> hook;
    return hook;
}

// The keys whose default moves the caret or deletes.
bool IsLineKey(WPARAM vk) {
    // Backspace is not in the list because EditDefault handles it as a character, under WM_CHAR.
    switch (vk) {
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_DELETE:
            return true;
        default:
            return false;
    }
}

// The context menu's items are the messages they send; Select All sends
// EM_SETSEL for the whole text.
QString MenuText(const char* text, QKeySequence::StandardKey key) {
    // The lookup uses Qt's own "QLineEdit" context, so Qt's translations apply when the text
    // matches its source string exactly, ampersand included. Without a match the English text
    // comes back.
    QString s = QCoreApplication::translate("QLineEdit", text);
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    // The tab puts the shortcut in the menu's right-hand column.
    if (!shortcut.isEmpty())
        s += '\t' + shortcut;
    return s;
}

// COLORREF keeps red in its lowest byte, the reverse of Qt's packed colours, so the channels are
// taken apart: 0x000000FF gives QColor(255, 0, 0).
QColor QColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

// An installed hook replaces the sound; the desktop's beep is then not made.
void MessageBeep(UINT type) {
    if (BeepHook())
        BeepHook()(type);
    else
        QApplication::beep();
}

// An empty function brings the desktop's beep back.
void SetMessageBeepHook(std::function<void(UINT)> hook) {
    BeepHook() = std::move(hook);
}

// The line edit lets go of its window first when the parent's widget takes
// it down before the window object goes. Text dropped on it is pasted at
// the drop point through the edit's WM_PASTE.
class CEdit::Line : public QLineEdit {
public:
    Line(CEdit* edit, QWidget* parent) : QLineEdit(parent), m_edit(edit) {}
    ~Line() override {
        if (m_edit)
            m_edit->m_line = nullptr;
    }
    // Null once the CEdit has been destroyed, as the widget can outlive it.
    CEdit* m_edit;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (isReadOnly() || !e->mimeData()->hasText())
            return e->ignore();
        // Entering only accepts the drag; the drop position is worked out in dropEvent.
        e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (isReadOnly() || !e->mimeData()->hasText())
            return e->ignore();
        QLineEdit::dragMoveEvent(e);  // the caret shows where it goes
    }
    void dropEvent(QDropEvent* e) override {
        if (!m_edit || isReadOnly() || !e->mimeData()->hasText())
            return e->ignore();
        const int at = cursorPositionAt(e->position().toPoint());
        // Copy, whatever the drag proposed, so a source offering a move does not delete its text.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // An empty selection at the drop point makes the paste insert there instead of replacing
        // what was selected.
        m_edit->SetSel(at, at);
        m_edit->PasteText(e->mimeData()->text());
    }
};

CEdit::CEdit() = default;

// The other half of the untangling in ~Line: when the edit goes first, the widget forgets it and
// its destructor will not write to a dead object. The cast holds because Create stores a Line in
// m_line.
CEdit::~CEdit() {
    if (m_line)
        static_cast<Line*>(m_line.data())->m_edit = nullptr;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("", style | WS_TABSTOP, rect, parent, id))
        return FALSE;
    m_line = new Line(this, GetWidget());
    m_line->setFrame(false);
    m_line->setAcceptDrops(true);
    m_line->setDragEnabled(false);
    // Set on the widget directly, since the window was already created with the style bit that
    // SetReadOnly would otherwise change.
    m_line->setReadOnly(style & ES_READONLY);
    // ES_RIGHT wins when both alignment bits are given.
    m_line->setAlignment(style & ES_RIGHT    ? Qt::AlignRight
                         : style & ES_CENTER ? Qt::AlignHCenter
                                             : Qt::AlignLeft);
    Host(m_line);
    // The window's text follows the line edit for readers of the window.
    QObject::connect(m_line, &QLineEdit::textChanged, m_line, [this](const QString& text) {
        // Qualified because CEdit's own SetWindowText sends WM_SETTEXT, which would set the line's
        // text again and move the caret to 0.
        CWnd::SetWindowText(text.toStdString().c_str());
        // Sent after the window's text is updated, so a parent reading it in its handler gets the
        // new text. Changes made by the program are notified as well as typing.
        NotifyParent(EN_CHANGE);
    });
    UpdateColors();
    return TRUE;
}

// Goes through the message so that an override of OnSetText sees it. Null counts as empty text.
void CEdit::SetWindowText(const char* text) {
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

void CEdit::SetWindowText(const QString& text) {
    SetWindowText(text.toStdString().c_str());
}

std::string CEdit::GetWindowText() const {
    return GetWindowQText().toStdString();
}

QString CEdit::GetWindowQText() const {
    return m_line ? m_line->text() : QString();
}

// Counts UTF-16 units, not the UTF-8 bytes of GetWindowText: "é" is 1 here and 2 bytes there.
int CEdit::GetWindowTextLength() const {
    return m_line ? int(m_line->text().size()) : 0;
}

// Without a selection both values are the caret position; without a line edit both are 0.
void CEdit::GetSel(int& start, int& end) const {
    start = end = 0;
    if (!m_line)
        return;
    if (m_line->hasSelectedText()) {
        start = m_line->selectionStart();
        end = m_line->selectionEnd();
    } else {
        start = end = m_line->cursorPosition();
    }
}

// Start is in the low word and end in the high word, so 2 and 5 give 0x00050002. Positions above
// 65535 do not fit; the other overload returns them whole.
DWORD CEdit::GetSel() const {
    int start, end;
    GetSel(start, end);
    return DWORD(MAKELPARAM(start, end));
}

// A negative start only drops the selection. A negative or too large end means the end of the
// text: with 10 characters, (4, -1) selects 6 from position 4, and (12, 20) becomes (10, 10), a
// bare caret at the end. A start beyond the end gives setSelection a negative length, which Qt
// takes as selecting backwards.
void CEdit::SetSel(int start, int end, BOOL) {
    if (!m_line)
        return;
    const int length = int(m_line->text().size());
    if (start < 0) {
        m_line->deselect();
        return;
    }
    if (end < 0 || end > length)
        end = length;
    start = std::min(start, length);
    if (start == end) {
        m_line->deselect();
        m_line->setCursorPosition(start);
    } else {
        m_line->setSelection(start, end - start);
    }
}

// Replaces the selection, or inserts at the caret. QLineEdit::insert does not look at read-only,
// which is why the typing and paste cases in EditDefault test it themselves. The undo flag is
// ignored.
void CEdit::ReplaceSel(const QString& text, BOOL) {
    if (m_line)
        m_line->insert(text);
}

void CEdit::ReplaceSel(const char* text, BOOL canUndo) {
    ReplaceSel(QString::fromUtf8(text ? text : ""), canUndo);
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
    if (!m_line)
        return FALSE;
    // The style must change before UpdateColors, which reads ES_READONLY from it, while the
    // editing code asks the widget. Both have to agree.
    ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
    m_line->setReadOnly(readOnly);
    UpdateColors();
    return TRUE;
}

// Works out the colours as Win32 does: a memory DC is loaded with the system's colours, the parent
// may change them while answering WM_CTLCOLOR..., and the result becomes the widget's palette. If
// no DC can be made, the system's colours stand.
void CEdit::UpdateColors() {
    if (!m_line)
        return;
    QPalette palette = m_line->palette();
    const bool readOnly = GetStyle() & ES_READONLY;
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF back = GetSysColor(readOnly ? COLOR_BTNFACE : COLOR_WINDOW);
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        SetTextColor(dc, text);
        SetBkColor(dc, back);
        // The parent answers, after offering it to the edit itself.
        const LRESULT brush =
            SendToParent(readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                         reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(GetSafeHwnd()));
        text = GetTextColor(dc);
        back = GetBkColor(dc);
        LOGBRUSH lb{};
        // A returned brush takes precedence over the DC's background colour. It is only read here,
        // never deleted, so it stays its owner's.
        if (brush && GetObject(reinterpret_cast<HGDIOBJ>(brush), sizeof lb, &lb))
            back = lb.lbColor;
        DeleteDC(dc);
    }
    // Both groups get the same colours, so the edit looks alike when its window loses activation.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, QColorOf(text));
        palette.setColor(group, QPalette::Base, QColorOf(back));
    }
    // Disabled, the system's edit greys its text on the face.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColorOf(GetSysColor(COLOR_GRAYTEXT)));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColorOf(GetSysColor(COLOR_BTNFACE)));
    m_line->setPalette(palette);
}

// Relies on m_current, so it makes sense only while WindowProc is handling the key.
void CEdit::PassKey() {
    const auto [msg, wParam, lParam] = m_current;
    CHostWnd::DefWindowProc(msg, wParam, lParam);
}

// Lends the text to EditDefault's WM_PASTE case, which inserts it in place of the clipboard's.
// Going through the message lets an OnPaste override see drops and middle clicks too. The earlier
// value is put back for nested calls, but only if the line edit survived: a handler may have
// destroyed the control, and then the member must not be touched.
void CEdit::PasteText(const QString& text) {
    const std::optional<QString> saved = std::exchange(m_pasteText, text);
    const QPointer<QLineEdit> alive(m_line);
    SendMessage(WM_PASTE);
    if (alive)
        m_pasteText = saved;
}

void CEdit::ShowContextMenu(POINT point) {
    if (!m_line)
        return;
    // (-1, -1) means the menu was asked for from the keyboard, so it opens just below the caret.
    if (point.x == -1 && point.y == -1) {
        const QRect caret = m_line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint below = m_line->mapToGlobal(caret.bottomLeft());
        point = POINT{below.x(), below.y()};
    }
    const bool writable = !m_line->isReadOnly();
    const bool selected = m_line->hasSelectedText();
    const bool empty = m_line->text().isEmpty();
    const bool clip = !QGuiApplication::clipboard()->text().isEmpty();
    auto add = [](CMenu& menu, bool enabled, UINT id, const QString& text) {
        menu.AppendMenu(MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id,
                        text.toStdString().c_str());
    };
    CMenu menu;
    menu.CreatePopupMenu();
    add(menu, writable && m_line->isUndoAvailable(), WM_UNDO,
        MenuText("&Undo", QKeySequence::Undo));
    menu.AppendMenu(MF_SEPARATOR);
    add(menu, writable && selected, WM_CUT, MenuText("Cu&t", QKeySequence::Cut));
    add(menu, selected, WM_COPY, MenuText("&Copy", QKeySequence::Copy));
    add(menu, writable && clip, WM_PASTE, MenuText("&Paste", QKeySequence::Paste));
    add(menu, writable && selected, WM_CLEAR, QCoreApplication::translate("QLineEdit", "Delete"));
    menu.AppendMenu(MF_SEPARATOR);
    add(menu, !empty, EM_SETSEL, MenuText("Select All", QKeySequence::SelectAll));
    // Other messages run while the menu is open and may destroy the control, so nothing is sent
    // unless the widget is still there.
    const QPointer<QLineEdit> alive(m_line);
    // TPM_RETURNCMD makes the call return the picked item's id, here the message number, or 0 when
    // the menu is dismissed.
    const UINT picked =
        menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, this);
    if (!alive || !picked)
        return;
    if (picked == EM_SETSEL)
        SendMessage(EM_SETSEL, 0, -1);
    else
        SendMessage(picked);
}

LRESULT CEdit::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CONTEXTMENU:
            ShowContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        // The press does nothing; the paste waits for the release.
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            return 0;
        case WM_MBUTTONUP: {
            // The desktop's selection goes in where the button is, as WM_PASTE.
            if (!m_line || m_line->isReadOnly())
                return 0;
            QClipboard* clipboard = QGuiApplication::clipboard();
            // Platforms without a separate mouse selection fall back to the ordinary clipboard.
            const QString text = clipboard->text(
                clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard);
            const QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            const int pos = m_line->cursorPositionAt(at);
            // The caret moves to the click even when there is nothing to paste.
            SetSel(pos, pos);
            if (!text.isEmpty())
                PasteText(text);
            return 0;
        }
        default:
            return CHostWnd::DefWindowProc(msg, wParam, lParam);
    }
}

LRESULT CEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages nest: Shift+Insert sends WM_PASTE from within WM_KEYDOWN. Saving and restoring lets
    // the outer handler still find its own message after the inner one returns.
    const Current saved = m_current;
    m_current = {msg, wParam, lParam};
    LRESULT result = 0;
    switch (msg) {
        case WM_SETTEXT:
            result = OnSetText(reinterpret_cast<const char*>(lParam));
            break;
        // These go straight to the default, with no handler of their own to override.
        case WM_GETTEXT:
        case EM_GETSEL:
        case EM_SETSEL:
        case EM_REPLACESEL:
        case EM_SETREADONLY:
            result = EditDefault();
            break;
        case WM_CUT:
            result = OnCut();
            break;
        case WM_COPY:
            result = OnCopy();
            break;
        case WM_PASTE:
            result = OnPaste();
            break;
        case WM_CLEAR:
            result = OnClear();
            break;
        case WM_UNDO:
            result = OnUndo();
            break;
        default:
            result = CHostWnd::WindowProc(msg, wParam, lParam);
            break;
    }
    m_current = saved;
    return result;
}

LRESULT CEdit::EditDefault() {
    if (!m_line)
        return 0;
    const auto [msg, wParam, lParam] = m_current;
    switch (msg) {
        case WM_KEYDOWN: {
            const bool shift = GetKeyState(VK_SHIFT) < 0;
            // Shift is tested before Ctrl, so Ctrl+Shift+Insert pastes.
            if (wParam == VK_INSERT && shift)
                return SendMessage(WM_PASTE);
            if (wParam == VK_INSERT && GetKeyState(VK_CONTROL) < 0)
                return SendMessage(WM_COPY);
            // Must come before the IsLineKey test, which also accepts VK_DELETE and would delete
            // without copying.
            if (wParam == VK_DELETE && shift)
                return SendMessage(WM_CUT);
            // The line edit moves the caret; the other keys' work is done by
            // their characters.
            if (IsLineKey(wParam))
                PassKey();
            else if (wParam == VK_TAB)
                return CWnd::DefWindowProc(msg, wParam, lParam);  // the focus chain's
            return 0;
        }
        case WM_CHAR: {
            const UINT ch = UINT(wParam);
            switch (ch) {
                case 1:  // Ctrl+A
                    m_line->selectAll();
                    return 0;
                // Ctrl with a letter arrives as the letter's place in the alphabet: C is 3, V 22,
                // X 24, Z 26. Each is sent on as a message so that the overrides and read-only
                // tests apply.
                case 3:
                    return SendMessage(WM_COPY);
                case 22:
                    return SendMessage(WM_PASTE);
                case 24:
                    return SendMessage(WM_CUT);
                case 26:
                    return SendMessage(WM_UNDO);
                case VK_BACK:
                    if (!m_line->isReadOnly()) {
                        // A made-up key press lets the line edit do its own deleting. It carries
                        // no modifier, so a held Ctrl does not turn it into deleting a word.
                        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                        PassToWidget(m_line, &back);
                    }
                    return 0;
                default:
                    // Control characters, DEL and values beyond Unicode's range are dropped. The
                    // character is a whole code point, and fromUcs4 splits it into two UTF-16
                    // units when it lies above 0xFFFF.
                    if (ch >= 0x20 && ch != 0x7F && ch <= 0x10FFFF && !m_line->isReadOnly()) {
                        const char32_t c = ch;
                        m_line->insert(QString::fromUcs4(&c, 1));
                    }
                    return 0;
            }
        }
        case WM_SETTEXT: {
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(lParam));
            m_line->setText(text);
            m_line->setCursorPosition(0);  // Win32 puts the caret at the start
            return TRUE;
        }
        case WM_GETTEXT: {
            const std::string text = GetWindowText();
            auto* out = reinterpret_cast<char*>(lParam);
            if (!out || wParam == 0)
                return 0;
            // wParam counts bytes including the closing zero: for "héllo", 6 bytes, a size of 4
            // copies the 3 bytes of "hé" and then the zero.
            const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
            text.copy(out, n);
            out[n] = 0;
            return LRESULT(n);
        }
        case EM_GETSEL: {
            int start, end;
            GetSel(start, end);
            // Either pointer may be null. The DWORDs hold full positions, while the packed result
            // keeps 16 bits of each.
            if (wParam)
                *reinterpret_cast<DWORD*>(wParam) = DWORD(start);
            if (lParam)
                *reinterpret_cast<DWORD*>(lParam) = DWORD(end);
            return MAKELPARAM(start, end);
        }
        case EM_SETSEL:
            // The casts to int restore a -1, so (0, -1) selects everything.
            SetSel(int(wParam), int(lParam));
            return 0;
        case EM_REPLACESEL:
            ReplaceSel(reinterpret_cast<const char*>(lParam), BOOL(wParam));
            return 0;
        case EM_SETREADONLY:
            return SetReadOnly(BOOL(wParam));
        case WM_CUT:
            if (!m_line->isReadOnly())
                m_line->cut();
            return 0;
        case WM_COPY:
            m_line->copy();
            return 0;
        case WM_PASTE:
            if (m_line->isReadOnly())
                return 0;
            // Set only during PasteText. An empty string still counts as set and does not fall
            // back to the clipboard.
            if (m_pasteText)
                m_line->insert(*m_pasteText);
            else
                m_line->paste();
            return 0;
        case WM_CLEAR:
            if (!m_line->isReadOnly())
                m_line->del();
            return 0;
        case WM_UNDO:
            if (!m_line->isReadOnly())
                m_line->undo();
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // The line edit has already taken the focus change.
            const LRESULT result = CHostWnd::DefWindowProc(msg, wParam, lParam);
            // The parent hears of the change after the default has run.
            NotifyParent(msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
            return result;
        }
        default:
            return CHostWnd::DefWindowProc(msg, wParam, lParam);
    }
}

// A second call does nothing, as the completer is already there. The line edit is parent to both
// model and completer, so they go with it.
void CEdit::EnableFileSystemCompletion() {
    if (!m_line || m_line->completer())
        return;
    auto* model = new QFileSystemModel(m_line);
    // QFileSystemModel fetches nothing until a root path has been set.
    model->setRootPath(QString());
    model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    auto* completer = new QCompleter(model, m_line);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_line->setCompleter(completer);
}

// The WM_COMMAND form of a control notification: id in the low word, code in the high word, the
// control's handle in lParam. SendMessage waits, so the parent's handler has finished when this
// returns.
void CEdit::NotifyParent(UINT code) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(int(GetDlgCtrlID()), int(code)),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

// The parameters are unused, here and in the handlers below, because EditDefault takes the message
// from m_current. An override that passes changed arguments to the base therefore still gets the
// original message's effect.
void CEdit::OnKeyDown(UINT, UINT, UINT) {
    EditDefault();
}

void CEdit::OnChar(UINT, UINT, UINT) {
    EditDefault();
}

void CEdit::OnKillFocus(CWnd*) {
    EditDefault();
}

void CEdit::OnSetFocus(CWnd*) {
    EditDefault();
}

// Claims characters and arrow keys from the dialog, but not Tab, which stays with focus
// navigation. DLGC_HASSETSEL tells the dialog that the control understands EM_SETSEL.
UINT CEdit::OnGetDlgCode() {
    return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
}

void CEdit::OnSysColorChange() {
    UpdateColors();
}

LRESULT CEdit::OnSetText(const char*) {
    return EditDefault();
}

LRESULT CEdit::OnCut() {
    return EditDefault();
}

LRESULT CEdit::OnCopy() {
    return EditDefault();
}

// Reached by clipboard pastes, drops and middle clicks alike; an override that skips the base
// stops all three.
LRESULT CEdit::OnPaste() {
    return EditDefault();
}

LRESULT CEdit::OnClear() {
    return EditDefault();
}

LRESULT CEdit::OnUndo() {
    return EditDefault();
}
