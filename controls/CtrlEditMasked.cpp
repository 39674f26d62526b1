/*
 * Checks text against a mask place by place: character i of the text belongs to character i of the
 * mask. ComposeValidText keeps the leading part that fits, and HandleChar overwrites at the caret,
 * typing literals ahead of a character and then calling itself for the character. HandleKeyDown
 * refuses Delete inside the text, because what follows would shift against the mask. With an empty
 * mask, typed characters only have to pass IsCharAllowed.
 */
#include "controls/CtrlEditMasked.h"

namespace {
int IsDecimalDigit(int ch) {
    return ch >= '0' && ch <= '9';
}
}  // namespace

bool DeleteAllowedAtEnd(CEdit* edit) {
    int start, end;
    edit->GetSel(start, end);
    const int length = edit->GetWindowTextLength();
    // In a text of five characters Delete works with the caret at 4 or a selection reaching 5, but
    // not with the caret at 2.
    return end >= length || (start == end && start == length - 1);
}

CCtrlEdit::MaskedBehavior::MaskedBehavior(CCtrlEdit* edit, const QString& mask)
    : Behavior(edit), m_mask(mask) {
    m_symbols.emplace_back('#', IsDecimalDigit);
}

void CCtrlEdit::MaskedBehavior::SetMask(const QString& mask) {
    // The same mask again leaves the text alone; a caller that wants it checked anyway has to
    // change the stored mask first.
    if (mask == m_mask)
        return;
    m_mask = mask;
    ApplyValidText();
}

bool CCtrlEdit::MaskedBehavior::IsSymbol(QChar m) const {
    for (const Symbol& s : m_symbols)
        if (QChar(s.GetSymbol()) == m)
            return true;
    return false;
}

QString CCtrlEdit::MaskedBehavior::ComposeValidText() {
    const QString text = m_pEdit->GetQText();
    if (m_mask.isEmpty())
        return text;
    QString result;
    // Stops at the first misfit, as later characters could not be matched to their places: under
    // ##-## the text 12-x4 becomes 12-.
    for (int i = 0; i < text.size() && i < m_mask.size(); ++i) {
        const QChar m = m_mask[i], c = text[i];
        if (IsSymbol(m)) {
            bool fitted = false;
            for (const Symbol& s : m_symbols)
                if (QChar(s.GetSymbol()) == m && s.Validate(c.unicode())) {
                    result += QChar(char16_t(s.Convert(c.unicode())));
                    fitted = true;
                    break;
                }
            if (!fitted)
                break;
        } else if (c == m) {
            result += c;
        } else {
            break;
        }
    }
    return result;
}

void CCtrlEdit::MaskedBehavior::HandleChar(UINT ch, UINT repeat, UINT flags) {
    if (m_pEdit->GetStyle() & ES_READONLY)
        return;
    if (m_mask.isEmpty()) {
        if (IsCharAllowed(ch))
            CallDefault();
        return;
    }
    int start, end;
    m_pEdit->GetSel(start, end);
    const int length = m_pEdit->GetWindowTextLength();
    // Backspace must still work behind a full text. For printable characters this test also keeps
    // m_mask[start] below within the mask.
    if (start >= m_mask.size() && ch != VK_BACK)
        return;  // the text cannot grow past the mask
    if (IsBeyondBasicPlane(ch))
        return;  // no place of the mask holds it
    // One character is overwritten, or the rest of the text replaced.
    auto overwrite = [&](UINT with) {
        // A selection reaching the end is replaced whole. A shorter one loses just its first
        // character, so the text behind it keeps its places.
        m_pEdit->SetSel(start, end >= length ? end : start + 1);
        m_pEdit->ReplaceSel(QString(QChar(char16_t(with))));
    };
    if (IsPrintable(ch)) {
        const QChar m = m_mask[start];
        if (IsSymbol(m)) {
            for (const Symbol& s : m_symbols)
                if (QChar(s.GetSymbol()) == m) {
                    if (s.Validate(ch) && IsCharAllowed(ch))
                        overwrite(s.Convert(ch));
                    return;
                }
            return;
        }
        if (m.unicode() == ch) {
            if (IsCharAllowed(ch))
                overwrite(ch);
            return;
        }
        // A literal stands here: type the literals up to the next symbol
        // this character fits, then the character itself.
        const QString rest = m_mask.mid(start);
        for (const Symbol& s : m_symbols) {
            if (!s.Validate(ch))
                continue;
            // With the mask ##/## and the caret at 2, typing 5 finds offset 1, writes the / and
            // calls HandleChar again, which puts the 5 at place 3. The caret then stands on a
            // symbol, so the calls go no deeper.
            int offset = 0;
            while (offset < rest.size() && !IsSymbol(rest[offset]))
                ++offset;
            if (offset < rest.size() && rest[offset] == QChar(s.GetSymbol()) && IsCharAllowed(ch)) {
                m_pEdit->SetSel(start, start + offset);
                m_pEdit->ReplaceSel(rest.left(offset));
                HandleChar(ch, repeat, flags);
                return;
            }
        }
        return;
    }
    HandleLayoutControlChar(ch);
}

void CCtrlEdit::MaskedBehavior::HandleKeyDown(UINT key, UINT, UINT) {
    if (key == VK_DELETE && !DeleteAllowedAtEnd(m_pEdit))
        return;
    CallDefault();
}

// CCtrlEdit is the first base and so is already built when the behaviour is given this object as
// its edit.
CCtrlEditMasked::CCtrlEditMasked(const QString& mask) : CCtrlEdit::MaskedBehavior(this, mask) {
    SetActiveBehavior(static_cast<CCtrlEdit::MaskedBehavior*>(this));
}
