/*
 * Joins a date half and a time half on one edit and routes validation, keys and messages to one of
 * them or to both, depending on the mode flags. When both mode flags are set, date only wins. In
 * the full mode the caret picks the half: places 0 to 9 go to the date, 11 on to the time, and at
 * place 10 the separating space is filled in. The halves share the edit and the flags, and
 * m_nHourStart has to agree with the flags.
 */
#include "controls/CtrlEditDateTime.h"

CCtrlEdit::DateTimeBehavior::DateTimeBehavior(CCtrlEdit* edit)
    : Behavior(edit), DateBehavior(edit), TimeBehavior(edit) {
    m_nHourStart = 11;
}

BOOL CCtrlEdit::DateTimeBehavior::ChangeFlags(UINT add, UINT remove) {
    // A bit in both add and remove ends up set. The hour start is settled before the base class
    // takes the flags, so what it does with them already finds the right place.
    const UINT flags = add | (m_uFlags & ~remove);
    // Hidden hours move the start three places back, the width of two digits and a separator: what
    // follows them then stands at 0 (-3 + 3) or, after a date, at 11 (8 + 3).
    if (flags & HoursHidden)
        m_nHourStart = flags & TimeOnly ? -3 : 8;
    else
        m_nHourStart = flags & TimeOnly ? 0 : 11;
    return Behavior::ChangeFlags(add, remove);
}

BOOL CCtrlEdit::DateTimeBehavior::IsValid() const {
    if (IsDateOnly())
        return DateBehavior::IsValid();
    if (IsTimeOnly())
        return IsTimeValid(true);
    return DateBehavior::IsValid() && IsTimeValid(true);
}

BOOL CCtrlEdit::DateTimeBehavior::IsWithinRange(const EditDateTime& value, BOOL dateOnly) const {
    if (dateOnly || IsDateOnly())
        return DateBehavior::IsWithinRange(value, TRUE);
    if (IsTimeOnly())
        return TimeBehavior::IsWithinRange(value, FALSE);
    // Here the date is read from the text and only the time from value.
    const EditDateTime at =
        EditDateTime::Make(GetYear(), GetMonth(), GetDay(), value.hour, value.minute, value.second);
    // The limits count the time at their two ends only: for 1 to 5 March and 08:00 to 17:00, 3
    // March 20:00 is within, 5 March 20:00 is not.
    const EditDateTime lower =
        EditDateTime::Make(m_dateMin.year, m_dateMin.month, m_dateMin.day, m_timeMin.hour,
                           m_timeMin.minute, m_timeMin.second);
    const EditDateTime upper =
        EditDateTime::Make(m_dateMax.year, m_dateMax.month, m_dateMax.day, m_timeMax.hour,
                           m_timeMax.minute, m_timeMax.second);
    // The comparisons look at the fields alone, so the valid flag is tested first.
    return at.valid && lower <= at && at <= upper;
}

void CCtrlEdit::DateTimeBehavior::ShowErrorMessage() const {
    if (IsDateOnly()) {
        DateBehavior::ShowErrorMessage();
        return;
    }
    if (IsTimeOnly()) {
        TimeBehavior::ShowErrorMessage();
        return;
    }
    auto bound = [this](const EditDateTime& date, const EditDateTime& time) {
        return FormatDate(date) + ' ' +
               FormatTime(time.hour, time.minute, time.second, 0, QString());
    };
    ShowEditMessage("Please specify a date and time between " + bound(m_dateMin, m_timeMin) +
                    " and " + bound(m_dateMax, m_timeMax) + ".");
}

QString CCtrlEdit::DateTimeBehavior::ComposeValidText() {
    if (IsDateOnly())
        return DateBehavior::ComposeValidText();
    if (IsTimeOnly())
        return TimeBehavior::ComposeValidText();
    const QString date = DateBehavior::ComposeValidText();
    const QString time = TimeBehavior::ComposeValidText();
    // An empty half brings no space with it, so a date without a time does not end in a blank.
    return date.isEmpty() || time.isEmpty() ? date + time : date + ' ' + time;
}

void CCtrlEdit::DateTimeBehavior::HandleChar(UINT ch, UINT repeat, UINT flags) {
    if (m_pEdit->GetStyle() & ES_READONLY)
        return;
    if (IsDateOnly()) {
        DateBehavior::HandleChar(ch, repeat, flags);
        return;
    }
    if (IsTimeOnly()) {
        TimeBehavior::HandleChar(ch, repeat, flags);
        return;
    }
    int p, end;
    m_pEdit->GetSel(p, end);
    if (p <= 9) {
        DateBehavior::HandleChar(ch, repeat, flags);
        HandleAMPM(ch);
        return;
    }
    if (p >= 11) {
        TimeBehavior::HandleChar(ch, repeat, flags);
        return;
    }
    DateBehavior::HandleChar(ch, repeat, flags);
    const QChar c{char16_t(ch < 0x10000 ? ch : 0)};
    const bool digit = c >= '0' && c <= '9';
    // Where the first hour place takes only 0 to 2, a 7 can still pass by the second test, made
    // while no time is typed yet (at most 11 characters).
    const bool hourDigit =
        digit &&
        ((MinHourDigit(0) <= c && c <= MaxHourDigit(0)) ||
         (m_pEdit->GetWindowTextLength() <= 11 && MinHourDigit(1) <= c && c <= MaxHourDigit(1)));
    // The space is written for the user, and a digit is sent again to be handled anew behind it.
    if ((c == ' ' || hourDigit) && IsCharAllowed(ch)) {
        Overwrite(10, " ");
        if (digit) {
            ResendKey(ch);
            return;
        }
    }
    HandleAMPM(ch);
}

void CCtrlEdit::DateTimeBehavior::HandleKeyDown(UINT key, UINT repeat, UINT flags) {
    if (!IsTimeOnly()) {
        DateBehavior::HandleKeyDown(key, repeat, flags);
        // Up and Down go on to the time half too; passing on other keys would have both halves
        // handle one press.
        if ((key != VK_UP && key != VK_DOWN) || IsDateOnly())
            return;
    }
    TimeBehavior::HandleKeyDown(key, repeat, flags);
}

void CCtrlEdit::DateTimeBehavior::HandleKillFocus(CWnd*) {
    CallDefault();
    m_pEdit->NotifyOwner(0);
    if (!(m_uFlags & 0xFF))
        return;
    // Behavior is a virtual base, which static_cast cannot cast down from, hence dynamic_cast.
    static constexpr FocusChecks checks{
        [](Behavior* b) { return dynamic_cast<DateTimeBehavior*>(b)->IsValid(); },
        [](Behavior* b) { b->GetEdit()->SetWindowText(" "); },
        [](Behavior* b) { b->ApplyValidText(); },
        [](Behavior* b) { dynamic_cast<DateTimeBehavior*>(b)->ShowErrorMessage(); },
    };
    CheckOnFocusLoss(checks);
}
