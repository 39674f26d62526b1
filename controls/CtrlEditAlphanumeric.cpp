#include "controls/CtrlEditAlphanumeric.h"

CCtrlEdit::AlphanumericBehavior::AlphanumericBehavior(CCtrlEdit* edit, int maxLength,
                                                      const QString& forbidden)
    : Behavior(edit), m_maxLength(std::max(0, maxLength)), m_forbidden(forbidden) {}

void CCtrlEdit::AlphanumericBehavior::SetMaxLength(int maxLength) {
    maxLength = std::max(0, maxLength);
    if (maxLength == m_maxLength)
        return;
    m_maxLength = maxLength;
    ApplyValidText();
}

void CCtrlEdit::AlphanumericBehavior::SetForbiddenChars(const QString& forbidden) {
    if (forbidden == m_forbidden)
        return;
    m_forbidden = forbidden;
    ApplyValidText();
}

QString CCtrlEdit::AlphanumericBehavior::ComposeValidText() {
    QString text = m_pEdit->GetQText();
    // Cut first: forbidden characters may leave the text shorter.
    if (m_maxLength > 0 && text.size() > m_maxLength)
        text.truncate(m_maxLength);
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (m_forbidden.contains(text[i]))
            text.remove(i, 1);
    return text;
}

void CCtrlEdit::AlphanumericBehavior::HandleChar(UINT ch, UINT, UINT) {
    if (m_pEdit->GetStyle() & ES_READONLY)
        return;
    if (!m_forbidden.isEmpty() && ch < 0x10000 && m_forbidden.contains(QChar(char16_t(ch)))) {
        MessageBeep(MB_ICONBEEP);
        return;
    }
    if (m_maxLength > 0 && m_pEdit->GetWindowTextLength() == m_maxLength && IsPrintable(ch)) {
        int start, end;
        m_pEdit->GetSel(start, end);
        if (start < m_maxLength && IsCharAllowed(ch)) {
            m_pEdit->SetSel(start, start + 1);
            m_pEdit->ReplaceSel(QString(QChar(char16_t(ch))));
        }
        return;
    }
    if (IsCharAllowed(ch))
        CallDefault();
}

CCtrlEditAlphanumeric::CCtrlEditAlphanumeric(int maxLength, const QString& forbidden)
    : CCtrlEdit::AlphanumericBehavior(this, maxLength, forbidden) {
    SetActiveBehavior(static_cast<CCtrlEdit::AlphanumericBehavior*>(this));
}
