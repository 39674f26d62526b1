#include "platform/ui/Edit.h"

#include <typeinfo>
#include <utility>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>

#include "platform/gdi/Brush.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObject.h"
#include "platform/ui/SysColor.h"

namespace {

std::function<void(UINT)>& BeepHook() {
    static std::function<void(UINT)> hook;
    return hook;
}

// The keys whose default moves the caret or deletes, as Qt's keys.
int LineKey(UINT vk) {
    switch (vk) {
        case VK_END:
            return Qt::Key_End;
        case VK_HOME:
            return Qt::Key_Home;
        case VK_LEFT:
            return Qt::Key_Left;
        case VK_RIGHT:
            return Qt::Key_Right;
        case VK_UP:
            return Qt::Key_Up;
        case VK_DOWN:
            return Qt::Key_Down;
        case VK_DELETE:
            return Qt::Key_Delete;
        default:
            return 0;
    }
}

QColor QColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

void MessageBeep(UINT type) {
    if (BeepHook())
        BeepHook()(type);
    else
        QApplication::beep();
}

void SetMessageBeepHook(std::function<void(UINT)> hook) {
    BeepHook() = std::move(hook);
}

// Takes the line edit's input before it acts, so that the edit's messages
// decide what happens.
class CEdit::Filter : public QObject {
public:
    explicit Filter(CEdit* edit) : m_edit(edit) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (m_edit->m_passing || watched != m_edit->m_line)
            return false;
        switch (e->type()) {
            case QEvent::KeyPress:
                if (IsTab(static_cast<QKeyEvent*>(e)))
                    return false;  // dialog navigation
                m_edit->KeyEvent(static_cast<QKeyEvent*>(e));
                return true;
            case QEvent::KeyRelease:
            case QEvent::InputMethod:
            case QEvent::ContextMenu:  // its paste would pass the edit by
                return true;
            case QEvent::FocusIn: {
                Pass(e);
                if (IsWindowSwitch(e) || m_edit->IsWindowGoing())
                    return true;
                m_edit->WindowProc(WM_SETFOCUS, 0, 0);
                return true;
            }
            case QEvent::FocusOut: {
                Pass(e);
                if (IsWindowSwitch(e) || m_edit->IsWindowGoing())
                    return true;
                CWnd* next = CWnd::GetFocus();
                m_edit->WindowProc(WM_KILLFOCUS,
                                   reinterpret_cast<WPARAM>(next ? next->GetSafeHwnd() : nullptr),
                                   0);
                return true;
            }
            default:
                return false;
        }
    }

private:
    // Another window was activated (a message box the edit itself shows, or
    // another program): the focus within the window has not moved.
    static bool IsWindowSwitch(QEvent* e) {
        return static_cast<QFocusEvent*>(e)->reason() == Qt::ActiveWindowFocusReason;
    }
    static bool IsTab(const QKeyEvent* e) {
        return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    }
    void Pass(QEvent* e) {
        const bool was = std::exchange(m_edit->m_passing, true);
        QCoreApplication::sendEvent(m_edit->m_line, e);
        m_edit->m_passing = was;
    }
    CEdit* m_edit;
};

// The line edit lets go of its window first when the parent's widget takes
// it down before the window object goes: it still sends events then.
class CEdit::Line : public QLineEdit {
public:
    Line(CEdit* edit, QWidget* parent) : QLineEdit(parent), m_edit(edit) {}
    ~Line() override {
        if (m_edit) {
            removeEventFilter(m_edit->m_filter);
            m_edit->m_line = nullptr;
        }
    }
    CEdit* m_edit;
};

CEdit::CEdit() = default;

CEdit::~CEdit() {
    if (m_line) {
        static_cast<Line*>(m_line.data())->m_edit = nullptr;
        m_line->removeEventFilter(m_filter);
    }
    delete m_filter;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("", style | WS_TABSTOP, rect, parent, id))
        return FALSE;
    QWidget* host = GetWidget();
    m_hostType = &typeid(*host);
    m_line = new Line(this, host);
    m_line->setFrame(false);
    m_line->setGeometry(0, 0, host->width(), host->height());
    m_line->setFocusPolicy(Qt::StrongFocus);
    m_line->setAcceptDrops(false);
    m_line->setDragEnabled(false);
    m_line->setReadOnly(style & ES_READONLY);
    m_line->setAlignment(style & ES_RIGHT    ? Qt::AlignRight
                         : style & ES_CENTER ? Qt::AlignHCenter
                                             : Qt::AlignLeft);
    host->setFocusProxy(m_line);
    m_filter = new Filter(this);
    m_line->installEventFilter(m_filter);
    // The window's text follows the line edit for readers of the window.
    QObject::connect(m_line, &QLineEdit::textChanged, m_line, [this](const QString& text) {
        CWnd::SetWindowText(text.toStdString().c_str());
    });
    m_line->show();
    UpdateColors();
    return TRUE;
}

bool CEdit::IsWindowGoing() const {
    // Within the widget's destructor its type is the base class's.
    QWidget* host = m_line ? m_line->parentWidget() : nullptr;
    return !host || typeid(*host) != *m_hostType;
}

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

int CEdit::GetWindowTextLength() const {
    return m_line ? int(m_line->text().size()) : 0;
}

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

DWORD CEdit::GetSel() const {
    int start, end;
    GetSel(start, end);
    return DWORD(MAKELPARAM(start, end));
}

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
    ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
    m_line->setReadOnly(readOnly);
    UpdateColors();
    return TRUE;
}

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
        LRESULT brush = 0;
        if (OnChildNotify(readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                          reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(GetSafeHwnd()),
                          &brush)) {
            text = GetTextColor(dc);
            back = GetBkColor(dc);
            LOGBRUSH lb{};
            if (brush && GetObject(reinterpret_cast<HGDIOBJ>(brush), sizeof lb, &lb))
                back = lb.lbColor;
        }
        DeleteDC(dc);
    }
    palette.setColor(QPalette::Text, QColorOf(text));
    palette.setColor(QPalette::Base, QColorOf(back));
    m_line->setPalette(palette);
}

void CEdit::KeyEvent(QKeyEvent* e) {
    const UINT vk = e->key() == Qt::Key_Insert ? VK_INSERT : VirtualKeyOf(e->key());
    m_mods = e->modifiers();
    // With Alt the key is a system key: it types nothing, its character goes
    // to mnemonics.
    const bool sys = (m_mods & Qt::AltModifier) && !(m_mods & Qt::ControlModifier);
    const LPARAM flags = 1 | (e->isAutoRepeat() ? 1 << 30 : 0) | (sys ? 1 << 29 : 0);
    const HWND self = GetSafeHwnd();
    const QPointer<QLineEdit> alive(m_line);  // a handler may destroy the edit
    auto translated = [&](UINT msg, WPARAM wParam) {
        MSG m{self, msg, wParam, flags};
        for (CWnd* w = this; w; w = w->GetParent())
            if (w->PreTranslateMessage(&m))
                return false;
        return alive && FromHandle(self) == this;
    };
    if (vk) {
        const UINT down = sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
        if (!translated(down, vk))
            return;
        WindowProc(down, vk, flags);
        if (!alive)
            return;
    }
    if (sys) {
        if (const UINT ch = SysCharOf(e->key(), e->text()); ch && translated(WM_SYSCHAR, ch))
            WindowProc(WM_SYSCHAR, ch, flags);
        m_mods = Qt::NoModifier;
        return;
    }
    // The character the key types; with Ctrl a letter is its control code,
    // as Win32's translation makes Ctrl+V the character 22.
    UINT ch = 0;
    if ((m_mods & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        ch = UINT(e->key() - Qt::Key_A + 1);
    else if (!e->text().isEmpty() && !(m_mods & Qt::ControlModifier))
        ch = e->text()[0].unicode();
    if (ch &&
        (ch >= 0x20 || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK ||
         (m_mods & Qt::ControlModifier)) &&
        translated(WM_CHAR, ch))
        WindowProc(WM_CHAR, ch, flags);
    m_mods = Qt::NoModifier;
}

void CEdit::SendKeyToLine(int qtKey, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::KeyPress, qtKey, mods);
    const bool was = std::exchange(m_passing, true);
    QCoreApplication::sendEvent(m_line, &e);
    m_passing = was;
}

LRESULT CEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const Current saved = m_current;
    m_current = {msg, wParam, lParam};
    LRESULT result = 0;
    switch (msg) {
        case WM_SETTEXT:
            result = OnSetText(reinterpret_cast<const char*>(lParam));
            break;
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
            result = CWnd::WindowProc(msg, wParam, lParam);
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
            const bool shift = m_mods & Qt::ShiftModifier;
            if (wParam == VK_INSERT && shift)
                return SendMessage(WM_PASTE);
            if (wParam == VK_INSERT && (m_mods & Qt::ControlModifier))
                return SendMessage(WM_COPY);
            if (wParam == VK_DELETE && shift)
                return SendMessage(WM_CUT);
            if (const int key = LineKey(UINT(wParam)))
                SendKeyToLine(key, m_mods);
            return 0;
        }
        case WM_CHAR: {
            const UINT ch = UINT(wParam);
            switch (ch) {
                case 1:  // Ctrl+A
                    m_line->selectAll();
                    return 0;
                case 3:
                    return SendMessage(WM_COPY);
                case 22:
                    return SendMessage(WM_PASTE);
                case 24:
                    return SendMessage(WM_CUT);
                case 26:
                    return SendMessage(WM_UNDO);
                case VK_BACK:
                    if (!m_line->isReadOnly())
                        SendKeyToLine(Qt::Key_Backspace, Qt::NoModifier);
                    return 0;
                default:
                    if (ch >= 0x20 && !m_line->isReadOnly())
                        m_line->insert(QString(QChar(char16_t(ch))));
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
            const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
            text.copy(out, n);
            out[n] = 0;
            return LRESULT(n);
        }
        case EM_GETSEL: {
            int start, end;
            GetSel(start, end);
            if (wParam)
                *reinterpret_cast<DWORD*>(wParam) = DWORD(start);
            if (lParam)
                *reinterpret_cast<DWORD*>(lParam) = DWORD(end);
            return MAKELPARAM(start, end);
        }
        case EM_SETSEL:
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
            if (!m_line->isReadOnly())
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
        default:
            // Focus changes: the line edit has already taken them.
            return CMsgTarget::WindowProc(msg, wParam, lParam);
    }
}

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

void CEdit::OnSize(UINT, int cx, int cy) {
    if (m_line)
        m_line->setGeometry(0, 0, cx, cy);
}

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

LRESULT CEdit::OnPaste() {
    return EditDefault();
}

LRESULT CEdit::OnClear() {
    return EditDefault();
}

LRESULT CEdit::OnUndo() {
    return EditDefault();
}
