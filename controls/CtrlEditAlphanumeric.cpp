/*
 * Filters the free text of an edit control at two points: HandleChar judges characters as they are
 * typed, and ComposeValidText cuts and cleans a whole text. Both setters store the new rule and
 * then call ApplyValidText, so that it also covers text already in the box. Lengths count UTF-16
 * units, so a character beyond the basic plane takes two of them.
 */
#include "controls/CtrlEditAlphanumeric.h"

CCtrlEdit::AlphanumericBehavior::AlphanumericBehavior(CCtrlEdit* edit, int maxLength,
                                                      const QString& forbidden)
    : Behavior(edit), m_maxLength(std::max(0, maxLength)), m_forbidden(forbidden) {}

void CCtrlEdit::AlphanumericBehavior::SetMaxLength(int maxLength) {
    // Clamped before the comparison, so -1 on a box without a limit changes nothing.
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
    // Cut first: forbidden characters may leave the text shorter. A
    // character of two units stays whole or goes.
    if (m_maxLength > 0 && text.size() > m_maxLength)
        text.truncate(text[m_maxLength - 1].isHighSurrogate() ? m_maxLength - 1 : m_maxLength);
    if (m_forbidden.isEmpty())
        return text;
    QString kept;
    // Goes by whole code points, so that a forbidden character of two units is matched and dropped
    // as one.
    for (char32_t c : text.toUcs4())
        if (!IsForbidden(c))
            kept += QString::fromUcs4(&c, 1);
    return kept;
}

void CCtrlEdit::AlphanumericBehavior::HandleChar(UINT ch, UINT, UINT) {
    if (m_pEdit->GetStyle() & ES_READONLY)
        return;
    if (IsForbidden(ch)) {
        MessageBeep(MB_ICONBEEP);
        return;
    }
    if (m_maxLength > 0 && IsBeyondBasicPlane(ch) && IsPrintable(ch)) {
        // Two units: in only where they fit, in place of the selection.
        int start, end;
        m_pEdit->GetSel(start, end);
        if (m_pEdit->GetWindowTextLength() - (end - start) + 2 <= m_maxLength && IsCharAllowed(ch))
            CallDefault();
        return;
    }
    // A full box overwrites instead of growing: with a limit of 3, "abc" and the caret before b,
    // typing x gives "axc". With the caret at the end there is nothing to overwrite, and the key
    // is swallowed.
    if (m_maxLength > 0 && m_pEdit->GetWindowTextLength() == m_maxLength && IsPrintable(ch)) {
        int start, end;
        m_pEdit->GetSel(start, end);
        if (start < m_maxLength && IsCharAllowed(ch)) {
            // The character there goes whole, of one unit or two.
            const QString text = m_pEdit->GetQText();
            m_pEdit->SetSel(start, start + (text[start].isHighSurrogate() ? 2 : 1));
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
