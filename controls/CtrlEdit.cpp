/*
 * Routes an edit's messages to its active behaviour, or to the system edit's own handling when
 * there is none, and keeps the text in the form ComposeValidText returns. Text that is set comes
 * through OnSetText, which sets the valid form again when it differs. Behaviours call back through
 * m_pEdit for the default handling, the character filter and the owner message. The focus-loss
 * check runs a behaviour's callbacks in a fixed order and may post the return of the focus, with
 * two flags keeping it from starting again meanwhile.
 */
#include "controls/CtrlEdit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObject.h"
#include "platform/ui/SysColor.h"

CCtrlEdit::CCtrlEdit() = default;

CCtrlEdit::~CCtrlEdit() {
    if (m_brush)
        DeleteObject(m_brush);
}

void CCtrlEdit::ApplyValidText() {
    if (!GetLineEdit())
        return;
    const QString valid = ComposeValidText();
    // Set only on a difference, since setting the text runs OnSetText again.
    if (valid != GetQText())
        SetWindowText(valid);
}

QString CCtrlEdit::ComposeValidText() {
    return m_active ? m_active->ComposeValidText() : GetQText();
}

BOOL CCtrlEdit::IsCharAllowed(UINT) {
    return TRUE;
}

// The brush doubles as the record of the colour. Without one the DC's background is taken, or the
// system colour if there is no DC, and a brush is made from it; OnChildNotify relies on that side
// effect.
COLORREF CCtrlEdit::GetBackColor() {
    if (m_brush) {
        LOGBRUSH lb{};
        GetObject(m_brush, sizeof lb, &lb);
        return lb.lbColor;
    }
    COLORREF colour = GetSysColor(GetStyle() & ES_READONLY ? COLOR_BTNFACE : COLOR_WINDOW);
    if (HDC dc = GetDC()) {
        colour = GetBkColor(dc);
        ReleaseDC(dc);
    }
    m_brush = CreateSolidBrush(colour);
    return colour;
}

void CCtrlEdit::NotifyOwner(WPARAM code) {
    CWnd* owner = GetOwner();
    if (!owner || !owner->GetSafeHwnd())
        return;
    owner->SendMessage(WM_CTRLEDIT_NOTIFY, code, LPARAM(GetDlgCtrlID()));
}

void CCtrlEdit::SetTextColor(COLORREF colour) {
    m_textColor = colour;
    UpdateColors();
}

void CCtrlEdit::SetBackColor(COLORREF colour) {
    // The old brush is owned here and would leak if it were merely replaced.
    if (m_brush)
        DeleteObject(m_brush);
    m_brush = CreateSolidBrush(colour);
    UpdateColors();
}

void CCtrlEdit::SetColorOptions(DWORD options) {
    m_colorOptions = options;
    UpdateColors();
}

BOOL CCtrlEdit::PreTranslateMessage(MSG* msg) {
    // Enter is reported to the owner and still goes on to the base.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        NotifyOwner(13);
    return CEdit::PreTranslateMessage(msg);
}

BOOL CCtrlEdit::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if ((msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) && (m_brush || (m_colorOptions & 1))) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Zero means no colour of its own, so pure black, which is also 0, cannot be chosen this
        // way.
        if (m_textColor)
            ::SetTextColor(dc, m_textColor);
        // Must come before the brush is returned: with only the option bit set, this call creates
        // it.
        SetBkColor(dc, GetBackColor());
        *result = reinterpret_cast<LRESULT>(m_brush);
        return TRUE;
    }
    return CEdit::OnChildNotify(msg, wParam, lParam, result);
}

void CCtrlEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (m_active)
        m_active->HandleChar(ch, repeat, flags);
    else
        CallDefault();
}

void CCtrlEdit::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (m_active)
        m_active->HandleKeyDown(key, repeat, flags);
    else
        CallDefault();
}

// The owner hears of the loss once on either path: a behaviour's HandleKillFocus sends the message
// itself.
void CCtrlEdit::OnKillFocus(CWnd* newWnd) {
    if (m_active) {
        m_active->HandleKillFocus(newWnd);
    } else {
        CallDefault();
        NotifyOwner(0);
    }
}

// Setting the valid form enters this method again. That ends only because the valid form of a
// valid text is the text itself, a rule each ComposeValidText must keep. Null counts as empty.
LRESULT CCtrlEdit::OnSetText(const char* text) {
    const LRESULT result = CallDefault();
    const QString valid = ComposeValidText();
    if (valid != QString::fromUtf8(text ? text : ""))
        SetWindowText(valid);
    return result;
}

LRESULT CCtrlEdit::OnCut() {
    int start, end;
    GetSel(start, end);
    // With nothing selected the clipboard keeps its content.
    if (start != end) {
        SendMessage(WM_COPY);
        ReplaceSel(QString());
    }
    return 0;
}

LRESULT CCtrlEdit::OnClear() {
    int start, end;
    GetSel(start, end);
    // Through the key, so that the behaviour's delete rules apply.
    if (start != end)
        SendMessage(WM_KEYDOWN, VK_DELETE, 1);
    return 0;
}

LRESULT CCtrlEdit::OnUndo() {
    // An undo step may be one of several edits a behaviour made together.
    CallDefault();
    // Read after the undo, because putting the valid form in may move the caret.
    int start, end;
    GetSel(start, end);
    ApplyValidText();
    SetSel(start, end);
    return 0;
}

LRESULT CCtrlEdit::OnPaste() {
    if (m_active)
        m_active->HandlePaste();
    else
        CallDefault();
    return 0;
}

// The edit is not owned and must outlive the keeper, whose destructor still uses it.
CEditSelectionKeeper::CEditSelectionKeeper(CEdit* edit) : m_edit(edit) {
    m_edit->GetSel(m_start, m_end);
}

CEditSelectionKeeper::~CEditSelectionKeeper() {
    m_edit->SetSel(m_start, m_end);
}

BOOL CCtrlEdit::Behavior::ChangeFlags(UINT add, UINT remove) {
    // A bit in both arguments ends up set: flags 0x05 with add 0x02 and remove 0x06 give 0x03.
    const UINT flags = add | (m_uFlags & ~remove);
    if (flags == m_uFlags)
        return FALSE;
    m_uFlags = flags;
    ApplyValidText();
    return TRUE;
}

void CCtrlEdit::Behavior::HandleKeyDown(UINT, UINT, UINT) {
    CallDefault();
}

void CCtrlEdit::Behavior::HandleKillFocus(CWnd*) {
    CallDefault();
    m_pEdit->NotifyOwner(0);
}

void CCtrlEdit::Behavior::HandlePaste() {
    int start, end;
    m_pEdit->GetSel(start, end);
    CallDefault();
    // The default paste goes in unfiltered, so the whole text is brought into its valid form
    // afterwards.
    const QString valid = ComposeValidText();
    if (valid != m_pEdit->GetQText())
        m_pEdit->SetWindowText(valid);
    // The caret stays where it was, shown.
    m_pEdit->SetSel(start, end);
}

LRESULT CCtrlEdit::Behavior::CallDefault() {
    return m_pEdit->CallDefault();
}

void CCtrlEdit::Behavior::ApplyValidText() {
    m_pEdit->ApplyValidText();
}

BOOL CCtrlEdit::Behavior::IsCharAllowed(UINT ch) {
    return m_pEdit->IsCharAllowed(ch);
}

void CCtrlEdit::Behavior::CheckOnFocusLoss(const FocusChecks& checks) {
    // A message box or a focus still coming back makes no second report.
    if (m_checking)
        return;
    m_checking = true;
    // Clears the guard on every return, unless a refocus is pending; then the posted call clears
    // it.
    struct Done {
        Behavior* b;
        ~Done() {
            if (!b->m_refocusPending)
                b->m_checking = false;
        }
    } done{this};
    const UINT f = m_uFlags;
    // An empty text has its own options and never reaches the validity callback.
    if (m_pEdit->GetQText().isEmpty()) {
        if (f & OnEmptyBeep)
            MessageBeep(MB_ICONBEEP);
        if (f & OnEmptyCorrect)
            checks.correctEmpty(this);
        if ((f & OnEmptyMessage) && (f & OnEmptyRefocus))
            checks.message(this);
        if (f & OnEmptyRefocus)
            Refocus();
        return;
    }
    if (checks.valid(this))
        return;
    if (f & OnInvalidBeep)
        MessageBeep(MB_ICONBEEP);
    if (f & OnInvalidCorrect)
        checks.correctInvalid(this);
    // The message needs the refocus option too: 0x40 alone shows nothing, 0x50 shows it and then
    // takes the focus back.
    if ((f & OnInvalidMessage) && (f & OnInvalidRefocus))
        checks.message(this);
    if (f & OnInvalidRefocus)
        Refocus();
}

void CCtrlEdit::Behavior::Refocus() {
    // Qt is still moving the focus away: taking it back now would only be
    // undone, so the edit takes it once the move is over.
    QLineEdit* line = m_pEdit->GetLineEdit();
    if (!line)
        return;
    // Set before the check returns, so that its guard stays up. The posted call has the line edit
    // as its context, so Qt drops it if that is destroyed.
    m_refocusPending = true;
    QMetaObject::invokeMethod(
        line,
        [this, line] {
            // The focus is set while the guard still holds; the flags are cleared afterwards.
            line->setFocus(Qt::OtherFocusReason);
            m_refocusPending = m_checking = false;
        },
        Qt::QueuedConnection);
}

// A read-only edit reports every character as handled, control characters included.
bool CCtrlEdit::Behavior::HandledBeforeLayout(UINT ch) {
    if (m_pEdit->GetStyle() & ES_READONLY)
        return true;
    if (IsBeyondBasicPlane(ch))
        return true;  // refused: no place of the layout holds it
    if (IsPrintable(ch))
        return false;
    HandleLayoutControlChar(ch);
    return true;
}

void CCtrlEdit::Behavior::HandleLayoutControlChar(UINT ch) {
    int start, end;
    m_pEdit->GetSel(start, end);
    // In a text of length 10 with the caret at 4, backspace becomes a Left key and deletes
    // nothing; at 10 it gets the normal deletion, if allowed.
    if (ch == VK_BACK && start != m_pEdit->GetWindowTextLength())
        m_pEdit->SendMessage(WM_KEYDOWN, VK_LEFT, 1);
    else if (IsCharAllowed(ch))
        CallDefault();
}

void CCtrlEdit::Behavior::RefillValidText() {
    if (m_pEdit->GetQText().isEmpty())
        m_pEdit->SetWindowText(" ");
    else
        ApplyValidText();
}

void CCtrlEdit::Behavior::Overwrite(int pos, const QString& with) {
    const int length = m_pEdit->GetWindowTextLength();
    // At the end the selection is empty and the text is inserted. Otherwise one character goes:
    // "12:30" with "5" at 1 becomes "15:30".
    m_pEdit->SetSel(pos, pos < length ? pos + 1 : pos);
    m_pEdit->ReplaceSel(with);
}

void CCtrlEdit::Behavior::ResendKey(UINT ch) {
    // keybd_event's key down: it arrives after this character is done.
    QLineEdit* line = m_pEdit->GetLineEdit();
    // Characters other than digits are dropped.
    if (!line || ch < '0' || ch > '9')
        return;
    // The event queue takes ownership of the event, so it has to be on the heap.
    QCoreApplication::postEvent(line, new QKeyEvent(QEvent::KeyPress, Qt::Key_0 + int(ch - '0'),
                                                    Qt::NoModifier, QString(QChar(char16_t(ch)))));
}
