/*
 * Holds an edit to a number with limited whole digits and decimals, an optional sign, a prefix and
 * group separators. HandleChar decides from the caret and the decimal point whether a key inserts,
 * overwrites or just moves the caret; AdjustSeparators then rebuilds the text with
 * ComposeValidText and corrects the caret. GetNumericText strips the text to sign, digits and
 * point, which is what the values and the clean-up on focus loss work from. The range is not
 * applied during typing but when the focus leaves.
 */
#include "controls/CtrlEditNumeric.h"

#include <charconv>
#include <cstdlib>

#include <QLocale>

#include "controls/CtrlMsgBox.h"

namespace {
bool IsDigit(QChar c) {
    return c >= '0' && c <= '9';
}
}  // namespace

CCtrlEdit::NumericBehavior::NumericBehavior(CCtrlEdit* edit, int maxWholeDigits,
                                            int maxDecimalPlaces)
    : Behavior(edit),
      m_nMaxWholeDigits(std::abs(maxWholeDigits)),
      m_nMaxDecimalPlaces(std::max(0, maxDecimalPlaces)) {
    // A negative count means positive numbers only: -5 allows five whole digits and no sign.
    if (maxWholeDigits < 0)
        m_uFlags |= OnlyPositive;
    const QLocale locale;
    UseConventions(locale.negativeSign(), locale.decimalPoint(), locale.groupSeparator());
}

void CCtrlEdit::NumericBehavior::UseConventions(const QString& negativeSign,
                                                const QString& decimalPoint,
                                                const QString& groupSeparator) {
    // An empty string leaves the character in use as it is; of a longer one the first character
    // counts.
    if (!negativeSign.isEmpty())
        m_cNegativeSign = negativeSign[0];
    if (!decimalPoint.isEmpty())
        m_cDecimalPoint = decimalPoint[0];
    if (!groupSeparator.isEmpty())
        m_cGroupSeparator = groupSeparator[0];
    // Point and separator must differ, or the text could not be read back. The point keeps its
    // character and the separator gives way.
    if (m_cDecimalPoint == m_cGroupSeparator)
        m_cGroupSeparator = m_cDecimalPoint == ',' ? '.' : ',';
}

void CCtrlEdit::NumericBehavior::SetMaxWholeDigits(int count) {
    const bool positiveOnly = count < 0;
    count = std::abs(count);
    if (count == m_nMaxWholeDigits && positiveOnly == bool(m_uFlags & OnlyPositive))
        return;
    m_nMaxWholeDigits = count;
    // When ChangeFlags returns false, re-validating with the new count is left to this method.
    if (!ChangeFlags(positiveOnly ? OnlyPositive : 0, positiveOnly ? 0 : OnlyPositive))
        ApplyValidText();
}

void CCtrlEdit::NumericBehavior::SetMaxDecimalPlaces(int count) {
    count = std::max(0, count);
    if (count == m_nMaxDecimalPlaces)
        return;
    m_nMaxDecimalPlaces = count;
    ApplyValidText();
}

void CCtrlEdit::NumericBehavior::AllowNegative(BOOL allow) {
    if (allow)
        ChangeFlags(0, OnlyPositive);
    else
        ChangeFlags(OnlyPositive, 0);
}

void CCtrlEdit::NumericBehavior::SetRange(double minimum, double maximum) {
    m_dMin = minimum;
    m_dMax = maximum;
    // ComposeValidText does not look at the range, so a value outside it stays in the text until
    // Correct replaces it.
    ApplyValidText();
}

// Drops prefix characters and separators, keeps the first decimal point and brings a sign found
// anywhere to the front: $1,234.5- gives -1234.5. Sign and point remain the edit's own characters,
// so callers compare with the members and not with '-' and '.'.
QString CCtrlEdit::NumericBehavior::GetNumericText(const QString& text) const {
    QString digits;
    bool negative = false, point = false;
    for (QChar c : text) {
        if (IsDigit(c)) {
            digits += c;
        } else if (c == m_cDecimalPoint && !point) {
            digits += c;
            point = true;
        } else if (c == m_cNegativeSign) {
            negative = true;
        }
    }
    return negative ? m_cNegativeSign + digits : digits;
}

double CCtrlEdit::NumericBehavior::GetValue() const {
    // Read in the C conventions whatever the process locale.
    std::string s;
    for (QChar c : GetNumericText(m_pEdit->GetQText()))
        s += c == m_cNegativeSign ? '-' : c == m_cDecimalPoint ? '.' : char(c.unicode());
    double value = 0;
    const char* first = s.data();
    if (!s.empty() && s[0] == '-' && s.size() > 1 && s[1] == '.')
        s.insert(1, "0");  // from_chars wants a digit before the point
    else if (!s.empty() && s[0] == '.')
        s.insert(0, "0");
    // The insertions above may have moved the characters, so the pointer is taken again.
    first = s.data();
    // An empty edit or a lone sign reads as 0, and IsValid then tests that 0 against the range.
    if (std::from_chars(first, first + s.size(), value).ec != std::errc())
        return 0;
    return value;
}

int CCtrlEdit::NumericBehavior::GetIntValue() const {
    const QString n = GetNumericText(m_pEdit->GetQText());
    long long value = 0;
    bool negative = false;
    for (QChar c : n) {
        if (c == m_cNegativeSign) {
            negative = true;
            continue;
        }
        // The decimals are cut, not rounded: 12.9 gives 12.
        if (!IsDigit(c))
            break;
        // Capping at 2^31 on each digit keeps a long text from overflowing, yet leaves room for
        // the lowest int: 99999999999 ends as 2147483647, and with a sign as -2147483648.
        value = std::min<long long>(value * 10 + (c.unicode() - '0'), 1LL << 31);
    }
    value = negative ? -value : value;
    return int(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
}

QString CCtrlEdit::NumericBehavior::FormatValue(double value, bool trimZeros) const {
    QString s = QString::number(value, 'f', 6);  // "%lf", in the C conventions
    s.replace('.', m_cDecimalPoint);
    s.replace('-', m_cNegativeSign);
    if (trimZeros) {
        // The point stops the loop, so zeros of the whole part survive: 100.000000 becomes 100.
        // and then 100, while 2.500000 becomes 2.5.
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith(m_cDecimalPoint))
            s.chop(1);
    }
    return s;
}

void CCtrlEdit::NumericBehavior::SetValue(double value, BOOL trimZeros) {
    m_pEdit->SetWindowText(FormatValue(value, trimZeros));
}

void CCtrlEdit::NumericBehavior::SetIntValue(int value) {
    QString s = QString::number(value);
    s.replace('-', m_cNegativeSign);
    m_pEdit->SetWindowText(s);
}

// Reads the mask from the right. $#,###.## gives two decimals, then the point at 6, three whole
// digits, a separator at 2 and so groups of 6 - 2 - 1 = 3, a fourth whole digit, and the prefix $.
// Signs are allowed again after this call.
void CCtrlEdit::NumericBehavior::SetMask(const QString& mask) {
    m_uFlags &= ~OnlyPositive;
    m_nMaxWholeDigits = m_nMaxDecimalPlaces = m_nDigitsInGroup = 0;
    m_strPrefix.clear();
    bool pointMet = false, groupMet = false;
    qsizetype pointAt = mask.size();
    for (qsizetype i = mask.size() - 1; i >= 0; --i) {
        const QChar c = mask[i];
        if (c == '#') {
            ++(pointMet ? m_nMaxWholeDigits : m_nMaxDecimalPlaces);
        } else if (!pointMet && (c == '.' || c == m_cDecimalPoint)) {
            pointMet = true;
            pointAt = i;
        } else if (c == ',' || c == m_cGroupSeparator) {
            if (!groupMet) {
                groupMet = true;
                // Only the rightmost separator sets the group size. Without a point, pointAt is
                // the mask's length, so #,### also gives 5 - 1 - 1 = 3.
                m_nDigitsInGroup = int(pointAt - i - 1);
            }
        } else {
            // The first other character from the right ends the scan; it and whatever stands
            // before it form the prefix.
            m_strPrefix = mask.left(i + 1);
            break;
        }
    }
    // Without a point the digits were counted as decimals, so they are moved to the whole part.
    if (!pointMet) {
        m_nMaxWholeDigits += m_nMaxDecimalPlaces;
        m_nMaxDecimalPlaces = 0;
    }
    ApplyValidText();
}

BOOL CCtrlEdit::NumericBehavior::IsValid() const {
    const double value = GetValue();
    return m_dMin <= value && value <= m_dMax;
}

void CCtrlEdit::NumericBehavior::ShowErrorMessage() const {
    // A limit at the very end of what a double holds counts as none and is not named to the user.
    const bool hasMin = m_dMin > std::numeric_limits<double>::lowest();
    const bool hasMax = m_dMax < std::numeric_limits<double>::max();
    QString text;
    if (hasMin && hasMax)
        text = "Please specify a numeric value between " + FormatValue(m_dMin, true) + " and " +
               FormatValue(m_dMax, true) + ".";
    else if (hasMin)
        text = "Please specify a numeric value greater than or equal to " +
               FormatValue(m_dMin, true) + ".";
    else if (hasMax)
        text = "Please specify a numeric value less than or equal to " + FormatValue(m_dMax, true) +
               ".";
    else
        text = "Please specify a valid numeric value.";
    CCtrlMsgBox::AfxMsgBox(text.toStdString().c_str(), MB_ICONEXCLAMATION);
}

// Works in two passes: the text is first reduced to digits and point within the limits, then laid
// out again with sign, separators and prefix. Old separators are dropped on the way, so the result
// can be fed back in after each key.
QString CCtrlEdit::NumericBehavior::ComposeValidText() {
    const QString text = m_pEdit->GetQText();
    QString result;
    // The sign is held back until the digits are in, so result.size() counts whole digits without
    // it.
    bool negative = false;
    // The place of the point in result, or -1 while whole digits are being read.
    qsizetype point = -1;
    for (QChar c : text) {
        if (c == m_cNegativeSign && !(m_uFlags & OnlyPositive)) {
            negative = true;
        } else if (IsDigit(c)) {
            if (point < 0) {
                if (result.size() < m_nMaxWholeDigits)
                    result += c;  // extra whole digits are skipped
            } else {
                // With two decimals and the point at 3, digits are taken up to a size of 6, so
                // 123.456 becomes 123.45.
                if (result.size() > point + m_nMaxDecimalPlaces)
                    break;
                result += c;
            }
        } else if (c == m_cDecimalPoint && point < 0) {
            // Reading on would join the decimals to the whole part: 12.5 has to become 12, not
            // 125.
            if (m_nMaxDecimalPlaces == 0)
                break;
            point = result.size();
            result += c;
        }
    }
    // An empty result is not padded, so an empty edit stays empty. ShowDecimalsUnlessAdjusting
    // holds its zeros back while AdjustSeparators runs after a key.
    if (m_nMaxDecimalPlaces > 0 && !result.isEmpty() &&
        ((m_uFlags & AlwaysShowDecimals) ||
         ((m_uFlags & ShowDecimalsUnlessAdjusting) && !m_bAdjustingSeparators))) {
        if (point < 0) {
            point = result.size();
            result += m_cDecimalPoint;
        }
        while (result.size() - point - 1 < m_nMaxDecimalPlaces)
            result += '0';
    }
    if (negative)
        result.prepend(m_cNegativeSign);
    // Lay out: prefix, the grouped whole part, the decimals.
    const qsizetype at = result.indexOf(m_cDecimalPoint);
    QString whole = at < 0 ? result : result.left(at);
    const QString decimals = at < 0 ? QString() : result.mid(at);
    if (m_nDigitsInGroup > 0) {
        // Groups are counted from the right and stop short of the sign: -1234567 becomes
        // -1,234,567, while for -123 the first i equals first and nothing is inserted.
        const qsizetype first = whole.startsWith(m_cNegativeSign) ? 1 : 0;
        for (qsizetype i = whole.size() - m_nDigitsInGroup; i > first; i -= m_nDigitsInGroup)
            whole.insert(i, m_cGroupSeparator);
    }
    // With neither digit nor sign the prefix is left out too, so the edit can be emptied.
    if (whole.isEmpty() && decimals.isEmpty())
        return QString();
    return m_strPrefix + whole + decimals;
}

// The caller counts the separators before the key changes the text. Typing 4 behind 123 gives
// 1,234, one separator more than before, so the selection moves one place right to stay behind the
// 4. A caret at or before the end of the prefix is not moved.
void CCtrlEdit::NumericBehavior::AdjustSeparators(int separatorsBefore) {
    CEditSelectionKeeper keeper(m_pEdit);
    m_bAdjustingSeparators = true;
    const QString valid = ComposeValidText();
    if (valid != m_pEdit->GetQText())
        m_pEdit->SetWindowText(valid);
    const int after = int(valid.count(m_cGroupSeparator));
    if (after != separatorsBefore && keeper.Start() > m_strPrefix.size())
        keeper.Shift(after - separatorsBefore);
    m_bAdjustingSeparators = false;
}

void CCtrlEdit::NumericBehavior::HandleChar(UINT ch, UINT repeat, UINT flags) {
    if (m_pEdit->GetStyle() & ES_READONLY)
        return;
    if (ch == VK_RETURN) {
        // Giving the focus away brings on HandleKillFocus, so Enter also runs the clean-up and the
        // range check.
        if (CWnd* parent = m_pEdit->GetParent())
            parent->SetFocus();
        return;
    }
    int start, end;
    m_pEdit->GetSel(start, end);
    const QString text = m_pEdit->GetQText();
    const int length = int(text.size());
    const QString n = GetNumericText(text);
    // The point's place in the text as shown and in the stripped number; the two differ by the
    // prefix and separators before it.
    const int dt = int(text.indexOf(m_cDecimalPoint));
    const int dn = int(n.indexOf(m_cDecimalPoint));
    const int prefix = int(m_strPrefix.size());
    const int separators = int(text.count(m_cGroupSeparator));
    const QChar c(char16_t(ch < 0x10000 ? ch : 0));
    // Both helpers ask IsCharAllowed themselves; branches that change the text directly have to
    // ask first.
    auto overwrite = [&](int at, const QString& with) {
        if (!IsCharAllowed(ch))
            return;
        m_pEdit->SetSel(at, end >= length ? end : at + 1);
        m_pEdit->ReplaceSel(with);
    };
    // Relaying is for keys that may change the whole part and with it the grouping.
    auto insert = [&](bool relay) {
        if (!IsCharAllowed(ch))
            return;
        CallDefault();
        if (relay)
            AdjustSeparators(separators);
    };

    if (start < prefix && IsPrintable(ch)) {
        if (c == m_strPrefix[start]) {
            if (start < length)
                overwrite(start, QString(c));
            else
                insert(false);
        } else if ((IsDigit(c) || c == m_cNegativeSign || c == m_cDecimalPoint) &&
                   IsCharAllowed(ch)) {
            // The prefix is typed for the user, then the character after it.
            m_pEdit->SetSel(start, end >= length ? end : prefix);
            m_pEdit->ReplaceSel(m_strPrefix.mid(start));
            // The caret now stands behind the prefix, so the call passes this branch and handles
            // the character as part of the number.
            HandleChar(ch, repeat, flags);
        }
        return;
    }
    if (c == m_cNegativeSign && !(m_uFlags & OnlyPositive)) {
        const bool signed_ = n.startsWith(m_cNegativeSign);
        if (start == prefix) {
            // Writing the sign over itself just takes the caret past it.
            if (signed_)
                overwrite(start, QString(c));
            else
                insert(false);
        } else if (IsCharAllowed(ch)) {
            // Elsewhere the sign toggles, the caret staying by its digit.
            if (signed_) {
                // The sign stands right behind the prefix. In $-12 with the caret at 4, place 1 is
                // removed and the caret goes to 3, still behind the 2.
                m_pEdit->SetSel(prefix, prefix + 1);
                m_pEdit->ReplaceSel(QString());
                m_pEdit->SetSel(start - 1, end - 1);
            } else {
                m_pEdit->SetSel(prefix, prefix);
                m_pEdit->ReplaceSel(QString(m_cNegativeSign));
                m_pEdit->SetSel(start + 1, end + 1);
            }
        }
        return;
    }
    if (c == m_cDecimalPoint && m_nMaxDecimalPlaces > 0) {
        // A point goes in when there is none or when the selection covers the old one. Otherwise
        // the key steps behind the existing point, so there are never two.
        if (dt < 0 || (start <= dt && dt < end))
            insert(true);
        else
            m_pEdit->SetSel(dt + 1, dt + 1);
        return;
    }
    if (IsDigit(c) && (dt < 0 || dt >= start)) {
        const int sign = n.startsWith(m_cNegativeSign) ? 1 : 0;
        // This is the place right behind a full whole part: four digits and one separator, as in
        // 1,234, give 5.
        if (start == m_nMaxWholeDigits + sign + separators + prefix) {
            if ((m_uFlags & InsertDecimalWhenWholeFull) && m_nMaxDecimalPlaces > 0 &&
                IsCharAllowed(ch)) {
                // Takes the place of an existing point and first decimal: with three whole digits
                // allowed, 6 typed at 3 in 123.45 replaces .4 by .6 and gives 123.65.
                m_pEdit->SetSel(start, end >= length ? end : std::min(length, start + 2));
                m_pEdit->ReplaceSel(QString(m_cDecimalPoint) + c);
            }
            return;
        }
        const QString wholeOfN = dn < 0 ? n : n.left(dn);
        if (wholeOfN.size() < m_nMaxWholeDigits + sign) {
            insert(true);
        } else if (IsCharAllowed(ch)) {
            // A full whole part is overwritten, and a separator at the caret is stepped over: 9
            // typed at 1 in 1,234 gives 1,934.
            int at = start;
            if (at < length && text[at] == m_cGroupSeparator)
                ++at;
            overwrite(at, QString(c));
        }
        return;
    }
    if (IsDigit(c)) {
        // The caret is behind the point here. Free decimal places are filled by inserting; after
        // that digits are overwritten, so 9 typed at 2 in 1.23 gives 1.93. Behind the last place
        // the key is dropped.
        const int decimals = int(n.size()) - dn - 1;
        if (decimals < m_nMaxDecimalPlaces)
            insert(false);
        else if (start <= dt + m_nMaxDecimalPlaces)
            overwrite(start, QString(c));
        return;
    }
    if (IsPrintable(ch))
        return;
    // What is left are control characters such as Backspace, which can remove digits and so need
    // regrouping.
    insert(true);
}

void CCtrlEdit::NumericBehavior::HandleKeyDown(UINT key, UINT, UINT) {
    if (key != VK_DELETE) {
        CallDefault();
        return;
    }
    int start, end;
    m_pEdit->GetSel(start, end);
    const QString text = m_pEdit->GetQText();
    const int length = int(text.size());
    const int prefix = int(m_strPrefix.size());
    // Within the prefix Delete works only if the selection takes the rest of the text with it;
    // otherwise a number would be left behind a broken prefix.
    if (start < prefix && length > prefix) {
        if (end >= length)
            CallDefault();
        return;
    }
    // Counted before anything is deleted, for AdjustSeparators to compare with. A separator
    // deleted alone would come straight back on regrouping, so at 1 in 1,234 the 2 goes as well,
    // leaving 134.
    const int separators = int(text.count(m_cGroupSeparator));
    // Delete on a separator takes the digit after it too.
    if (start == end && start < length && text[start] == m_cGroupSeparator)
        CallDefault();
    CallDefault();
    AdjustSeparators(separators);
    if (end >= length)
        m_pEdit->SetSel(start, start);
}

void CCtrlEdit::NumericBehavior::Correct() {
    if (IsValid())
        return;
    RefillValidText();
    // Read again, because refilling may have changed the text. A value still outside the range is
    // set to the limit it passed.
    const double value = GetValue();
    if (value < m_dMin)
        SetValue(m_dMin, TRUE);
    else if (value > m_dMax)
        SetValue(m_dMax, TRUE);
}

void CCtrlEdit::NumericBehavior::HandleKillFocus(CWnd*) {
    CallDefault();
    m_pEdit->NotifyOwner(0);
    QString s = GetNumericText(m_pEdit->GetQText());
    if ((m_uFlags & CleanupLeadingZeros) && !s.isEmpty()) {
        // The sign is taken off to reach the zeros behind it and put back afterwards. One zero
        // stays before a point or in place of nothing: -007.5 gives -7.5, 00.5 gives 0.5 and 000
        // gives 0.
        const bool negative = s.startsWith(m_cNegativeSign);
        if (negative)
            s.remove(0, 1);
        while (s.startsWith('0'))
            s.remove(0, 1);
        if (s.isEmpty() || s.startsWith(m_cDecimalPoint))
            s.prepend('0');
        if (negative)
            s.prepend(m_cNegativeSign);
    } else if (!(m_uFlags & 0xFFF) || (s.isEmpty() && (m_uFlags & DontPadWithZerosIfEmpty))) {
        // With none of the low twelve flags set, or an empty edit that is to stay empty, padding
        // and range check are both skipped.
        return;
    }
    if ((m_uFlags & PadWithZerosAfterDecimal) && m_nMaxDecimalPlaces > 0) {
        qsizetype point = s.indexOf(m_cDecimalPoint);
        if (point < 0) {
            // An empty number or a lone sign counts as 0, so two decimal places give 0.00.
            if (s.isEmpty() || s == QString(m_cNegativeSign))
                s = "0";
            point = s.size();
            s += m_cDecimalPoint;
        }
        while (s.size() - point - 1 < m_nMaxDecimalPlaces)
            s += '0';
    }
    if ((m_uFlags & PadWithZerosBeforeDecimal) && m_nMaxWholeDigits > 0) {
        // Zeros go in behind the sign: with five whole digits -12.5 becomes -00012.5.
        const qsizetype first = s.startsWith(m_cNegativeSign) ? 1 : 0;
        const qsizetype point = s.indexOf(m_cDecimalPoint);
        qsizetype whole = (point < 0 ? s.size() : point) - first;
        for (; whole < m_nMaxWholeDigits; ++whole)
            s.insert(first, '0');
    }
    if (s != m_pEdit->GetQText()) {
        // The keeper lives just in this block, so it is gone before the checks below, which may
        // change the text again.
        CEditSelectionKeeper keeper(m_pEdit);
        m_pEdit->SetWindowText(s);
    }
    // The second and third steps are both Correct, so in either case a value outside the range is
    // replaced by a limit instead of the edit being emptied.
    static constexpr FocusChecks checks{
        [](Behavior* b) { return static_cast<NumericBehavior*>(b)->IsValid(); },
        [](Behavior* b) { static_cast<NumericBehavior*>(b)->Correct(); },
        [](Behavior* b) { static_cast<NumericBehavior*>(b)->Correct(); },
        [](Behavior* b) { static_cast<NumericBehavior*>(b)->ShowErrorMessage(); },
    };
    CheckOnFocusLoss(checks);
}

// Edit and behaviour are one object here: it hands itself over as the edit, then makes its own
// behaviour half the active one.
CCtrlEditNumeric::CCtrlEditNumeric(int maxWholeDigits, int maxDecimalPlaces)
    : CCtrlEdit::NumericBehavior(this, maxWholeDigits, maxDecimalPlaces) {
    SetActiveBehavior(static_cast<CCtrlEdit::NumericBehavior*>(this));
}
