/*
 * Keeps the text of an edit control a date of ten characters: two digits, separator, two digits,
 * separator and a four-place year, with day or month first as the locale has it. The text itself
 * holds the date: the getters parse it by position, with 0 for a part not typed yet, and the
 * setters write parts back. HandleChar acts by caret position, and MinDigit, MaxDigit and their
 * year counterparts give the bounds of a digit there. When a month or year changes, the Adjust
 * methods bring the rest back between m_dateMin and m_dateMax. ComposeValidText repairs a whole
 * text at once.
 */
#include "controls/CtrlEditDate.h"

#include <QDateTime>
#include <QLocale>

#include "controls/CtrlEditMasked.h"
#include "controls/CtrlMsgBox.h"

namespace {

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

QString Two(int value) {
    return QString("%1").arg(value, 2, 10, QChar('0'));
}

QChar Tens(int value) {
    return Two(value)[0];
}

QChar Units(int value) {
    return Two(value)[1];
}

}  // namespace

// The month is not checked: anything outside the listed cases, even 0 or 13, gives 31.
int DaysInMonth(int year, int month) {
    switch (month) {
        case 2:
            return IsLeap(year) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        default:
            return 31;
    }
}

// Skips blanks, takes one sign and stops at the first character that is no digit: " 7/" gives 7,
// and a text without digits gives 0.
int ReadInt(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), 1LL << 31);
    return int(negative ? -value : value);
}

EditDateTime EditDateTime::Make(int year, int month, int day, int hour, int minute, int second) {
    EditDateTime v{year, month, day, hour, minute, second, false};
    // The fields are kept even when the date is invalid; only the flag tells. The month is tested
    // before DaysInMonth is asked about it.
    v.valid = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
              day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
              minute <= 59 && second >= 0 && second <= 59;
    return v;
}

EditDateTime EditDateTime::Now() {
    // The clock is read once, so that date and time belong to the same moment even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return Make(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                now.time().minute(), now.time().second());
}

void ShowEditMessage(const QString& text) {
    CCtrlMsgBox::AfxMsgBox(text.toStdString().c_str(), MB_ICONEXCLAMATION);
}

CCtrlEdit::DateBehavior::DateBehavior(CCtrlEdit* edit) : Behavior(edit) {
    // The locale's short date: its order and its first separator.
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    const qsizetype d = format.indexOf('d', 0, Qt::CaseInsensitive);
    const qsizetype m = format.indexOf('M', 0, Qt::CaseInsensitive);
    // Only the order of day and month is taken from the locale; the year stays last. "dd.MM.yyyy"
    // gives day first and '.', while "yyyy-MM-dd" gives month first and '-', so the box shows
    // 03-25-2024.
    m_bDayFirst = d >= 0 && (m < 0 || d < m);
    for (QChar c : format)
        if (!c.isLetter() && c != '\'') {
            m_cSep = c;
            break;
        }
}

// Only stores the range; the text is not checked against it here. The minimum must not lie after
// the maximum, since the clamps below need their lower bound to be no higher than the upper one.
void CCtrlEdit::DateBehavior::SetDateRange(const EditDateTime& minimum,
                                           const EditDateTime& maximum) {
    m_dateMin = minimum;
    m_dateMax = maximum;
}

int CCtrlEdit::DateBehavior::GetMonth() const {
    const QString text = m_pEdit->GetQText();
    // The end of the part's two digits, by position: in "25/03/2024" the month is characters 3 and
    // 4. A part with one digit typed, as in "25/0", still counts as 0.
    const int end = m_bDayFirst ? 5 : 2;
    return text.size() < end ? 0 : ReadInt(text.mid(end - 2, 2));
}

int CCtrlEdit::DateBehavior::GetDay() const {
    const QString text = m_pEdit->GetQText();
    const int end = m_bDayFirst ? 2 : 5;
    return text.size() < end ? 0 : ReadInt(text.mid(end - 2, 2));
}

int CCtrlEdit::DateBehavior::GetYear() const {
    const QString text = m_pEdit->GetQText();
    // Without a separator there is no year. With just one, what follows it is read: "25/03" gives
    // 3, which falls below a minimum such as 1900 and is replaced in GetValidYear.
    if (text.indexOf(m_cSep, 1) < 0)
        return 0;
    return ReadInt(text.mid(text.lastIndexOf(m_cSep) + 1, 4));
}

// A year to reckon with even when none is typed. Anything below the minimum, including 0, becomes
// the current year, which is then fitted into the range; a year above the maximum becomes the
// maximum. With 1900 to 2000, an empty year therefore counts as 2000.
int CCtrlEdit::DateBehavior::GetValidYear() const {
    int year = GetYear();
    if (year < m_dateMin.year) {
        year = EditDateTime::Now().year;
        if (year < m_dateMin.year)
            year = m_dateMin.year;
    }
    return std::min(year, m_dateMax.year);
}

bool CCtrlEdit::DateBehavior::IsValidYear(int year) const {
    return year >= m_dateMin.year && year <= m_dateMax.year;
}

// The bound's month matters only in the bound's own year: with a minimum of 15 March 2020, months
// start at 3 in 2020 and at 1 in later years.
int CCtrlEdit::DateBehavior::GetMinMonth() const {
    return GetValidYear() == m_dateMin.year ? m_dateMin.month : 1;
}

int CCtrlEdit::DateBehavior::GetMaxMonth() const {
    return GetValidYear() == m_dateMax.year ? m_dateMax.month : 12;
}

int CCtrlEdit::DateBehavior::GetMinDay() const {
    const int year = GetValidYear();
    // A month not typed yet is 0 and is clamped to the lowest one allowed, so the day limits
    // always refer to a real month.
    const int month = std::clamp(GetMonth(), GetMinMonth(), GetMaxMonth());
    return year == m_dateMin.year && month == m_dateMin.month ? m_dateMin.day : 1;
}

int CCtrlEdit::DateBehavior::GetMaxDay() const {
    const int year = GetValidYear();
    const int month = std::clamp(GetMonth(), GetMinMonth(), GetMaxMonth());
    return year == m_dateMax.year && month == m_dateMax.month ? m_dateMax.day
                                                              : DaysInMonth(year, month);
}

bool CCtrlEdit::DateBehavior::IsValidMonth(int month) const {
    // The day is limited by the month in the text, not by the one asked about: with 31 January in
    // the box, February is answered with false.
    const int day = std::clamp(GetDay(), GetMinDay(), GetMaxDay());
    return IsWithinRange(EditDateTime::Make(GetValidYear(), month, day), TRUE);
}

bool CCtrlEdit::DateBehavior::IsValidDay(int day) const {
    const int month = std::clamp(GetMonth(), GetMinMonth(), GetMaxMonth());
    return IsWithinRange(EditDateTime::Make(GetValidYear(), month, day), TRUE);
}

BOOL CCtrlEdit::DateBehavior::IsValid() const {
    const EditDateTime date = EditDateTime::Make(GetYear(), GetMonth(), GetDay());
    return date.valid && IsWithinRange(date, TRUE);
}

BOOL CCtrlEdit::DateBehavior::IsWithinRange(const EditDateTime& value, BOOL) const {
    return value.valid && m_dateMin <= value && value <= m_dateMax;
}

QString CCtrlEdit::DateBehavior::FormatDate(int year, int month, int day) const {
    // Blanks pad a short year to four places, which keeps the positions fixed; ReadInt skips them
    // when the year is read back.
    const QString y = QString("%1").arg(year, 4, 10, QChar(' '));
    return m_bDayFirst ? Two(day) + m_cSep + Two(month) + m_cSep + y
                       : Two(month) + m_cSep + Two(day) + m_cSep + y;
}

void CCtrlEdit::DateBehavior::SetDate(int year, int month, int day) {
    CEditSelectionKeeper keeper(m_pEdit);
    m_pEdit->SetWindowText(FormatDate(year, month, day));
}

void CCtrlEdit::DateBehavior::SetToToday() {
    SetDate(EditDateTime::Now());
}

void CCtrlEdit::DateBehavior::SetDay(int day) {
    CEditSelectionKeeper keeper(m_pEdit);
    if (GetDay() <= 0)
        return;
    // Replaces the separator along with the digits, so a text that ends right after them gains
    // one.
    m_pEdit->SetSel(m_bDayFirst ? 0 : 3, m_bDayFirst ? 3 : 6);
    m_pEdit->ReplaceSel(Two(day) + m_cSep);
}

void CCtrlEdit::DateBehavior::SetMonth(int month) {
    CEditSelectionKeeper keeper(m_pEdit);
    if (GetMonth() <= 0)
        return;
    m_pEdit->SetSel(m_bDayFirst ? 3 : 0, m_bDayFirst ? 6 : 3);
    m_pEdit->ReplaceSel(Two(month) + m_cSep);
    // A day that does not fit becomes the highest allowed, even if it was too low: 31 January
    // moved to February 2024 becomes 29.
    if (GetDay() != 0 && !IsValidDay(GetDay()))
        SetDay(GetMaxDay());
}

void CCtrlEdit::DateBehavior::SetYear(int year) {
    CEditSelectionKeeper keeper(m_pEdit);
    if (GetYear() <= 0)
        return;
    m_pEdit->SetSel(6, 10);
    m_pEdit->ReplaceSel(QString("%1").arg(year, 4, 10, QChar(' ')));
    // The new year may lack the date: 29 February 2024 moved to 2025 keeps its month, and
    // AdjustDay then makes the day 28.
    AdjustMonthAndDay();
}

// Returns whether the day was rewritten, which HandleChar uses to select it. A day of 0 is not
// typed yet and is left alone.
bool CCtrlEdit::DateBehavior::AdjustDay() {
    const int day = GetDay();
    if (day == 0 || IsValidDay(day))
        return false;
    SetDay(GetMaxDay());
    return true;
}

bool CCtrlEdit::DateBehavior::AdjustMonthAndDay() {
    const int month = GetMonth();
    if (month != 0 && !IsValidMonth(month)) {
        // A month that does not fit becomes the lowest allowed, even if it was too high: with a
        // maximum in June, December turns into January unless the minimum lies in that year.
        // SetMonth corrects the day itself.
        SetMonth(GetMinMonth());
        return true;
    }
    return AdjustDay();
}

void CCtrlEdit::DateBehavior::ShowErrorMessage() const {
    ShowEditMessage("Please specify a date between " + FormatDate(m_dateMin) + " and " +
                    FormatDate(m_dateMax) + ".");
}

QChar CCtrlEdit::DateBehavior::FirstDigitOf(Part part) const {
    const QString text = m_pEdit->GetQText();
    // The part that comes first starts at 0, the other at 3, behind the first separator.
    const int at = (part == Part::Day) == m_bDayFirst ? 0 : 3;
    return at < text.size() ? text[at] : QChar('0');
}

QChar CCtrlEdit::DateBehavior::MinDigit(Part part, int place) const {
    const int year = GetValidYear();
    if (part == Part::Month) {
        if (place == 0)
            return year == m_dateMin.year ? Tens(m_dateMin.month) : QChar('0');
        const QChar c = FirstDigitOf(Part::Month);
        if (year == m_dateMin.year && (IsValidYear(GetYear()) || m_dateMin.year == m_dateMax.year))
            return c == Tens(m_dateMin.month) ? Units(m_dateMin.month) : QChar('0');
        return c == '1' ? '0' : '1';
    }
    const int month = std::clamp(GetMonth(), GetMinMonth(), GetMaxMonth());
    const bool atMin = year == m_dateMin.year && month == m_dateMin.month;
    if (place == 0)
        return atMin ? Tens(m_dateMin.day) : QChar('0');
    const QChar c = FirstDigitOf(Part::Day);
    if (atMin && c == Tens(m_dateMin.day))
        return Units(m_dateMin.day);
    // After a leading '0' the second digit starts at '1', so that day 00 cannot arise.
    return c == '0' ? '1' : '0';
}

QChar CCtrlEdit::DateBehavior::MaxDigit(Part part, int place) const {
    const int year = GetValidYear();
    if (part == Part::Month) {
        if (place == 0)
            return year == m_dateMax.year ? Tens(m_dateMax.month) : QChar('1');
        const QChar c = FirstDigitOf(Part::Month);
        if (year == m_dateMax.year && (IsValidYear(GetYear()) || m_dateMin.year == m_dateMax.year))
            return c == Tens(m_dateMax.month) ? Units(m_dateMax.month) : QChar('9');
        return c == '1' ? '2' : '9';
    }
    const int month = std::clamp(GetMonth(), GetMinMonth(), GetMaxMonth());
    const bool atMax = year == m_dateMax.year && month == m_dateMax.month;
    const int length = DaysInMonth(year, month);
    if (place == 0)
        return atMax ? Tens(m_dateMax.day) : Tens(length);
    const QChar c = FirstDigitOf(Part::Day);
    if (atMax && c == Tens(m_dateMax.day))
        return Units(m_dateMax.day);
    const bool yearTyped = IsValidYear(GetYear());
    if (c == '0' || c == '1')
        return '9';
    // Until a year is typed February may have 29, as the year may turn out to be a leap year. With
    // 2023 typed the limit is '8'.
    if (c == '2')
        return month == 2 && yearTyped ? Units(length) : QChar('9');
    return month == 2 && !yearTyped ? QChar('9') : Units(length);
}

QChar CCtrlEdit::DateBehavior::MinYearDigit(int place, const QString& year) const {
    const QString low = QString::number(m_dateMin.year);
    if (place >= low.size())
        return '0';
    // The bound's digit counts only while the digits before it do not exceed the bound's own: with
    // a minimum of 1950, the third digit starts at '5' after "19" but at '0' after "20".
    if (place == 0 || ReadInt(low.left(place)) >= ReadInt(year.left(place)))
        return low[place];
    return '0';
}

QChar CCtrlEdit::DateBehavior::MaxYearDigit(int place, const QString& year) const {
    const QString high = QString::number(m_dateMax.year);
    if (place >= high.size())
        return '9';
    // The mirror of MinYearDigit: with a maximum of 2049, the third digit ends at '4' after "20"
    // and at '9' after "19".
    if (place == 0 || ReadInt(year.left(place)) >= ReadInt(high.left(place)))
        return high[place];
    return '9';
}

bool CCtrlEdit::DateBehavior::IsValidYearDigit(int place, QChar c) const {
    const QString year = QString::number(GetYear());
    return MinYearDigit(place, year) <= c && c <= MaxYearDigit(place, year);
}

void CCtrlEdit::DateBehavior::WriteAt(int pos, QChar c) {
    if (pos < m_pEdit->GetWindowTextLength()) {
        m_pEdit->SetSel(pos, pos + 1);
        m_pEdit->ReplaceSel(QString(c));
    } else {
        m_pEdit->SetSel(pos, pos);
        m_pEdit->ReplaceSel(QString(c));
    }
}

QString CCtrlEdit::DateBehavior::ComposeValidText() {
    if (m_pEdit->GetQText().isEmpty())
        return QString();
    if (DateBehavior::IsValid())
        return FormatDate(GetYear(), GetMonth(), GetDay());
    // Nothing readable is in the box, so today's date is written into it and the lines below read
    // it back. Composing can therefore change the box itself.
    if (GetYear() == 0 && GetMonth() == 0 && GetDay() == 0)
        SetToToday();
    const int year = GetValidYear();
    int month = std::clamp(GetMonth(), GetMinMonth(), GetMaxMonth());
    // Each part is fitted in turn: "31/02/2023" in a wide range, day first, gives a day limit of
    // 28 and so "28/02/2023".
    int day = std::clamp(GetDay(), GetMinDay(), GetMaxDay());
    if (!IsWithinRange(EditDateTime::Make(year, month, day), TRUE)) {
        month = GetMinMonth();
        if (!IsWithinRange(EditDateTime::Make(year, month, day), TRUE))
            day = GetMaxDay();
    }
    return FormatDate(year, month, day);
}

void CCtrlEdit::DateBehavior::HandleChar(UINT ch, UINT, UINT) {
    if (HandledBeforeLayout(ch))
        return;
    int p, end;
    m_pEdit->GetSel(p, end);
    const int length = m_pEdit->GetWindowTextLength();
    const QChar c{char16_t(ch)};
    // Writes c at the caret: over the character there, or at the end.
    auto write = [&](int at, QChar with) {
        if (!IsCharAllowed(ch))
            return false;
        WriteAt(at, with);
        return true;
    };
    switch (p) {
        case 0:
        case 3: {
            const Part part = PartAt(p);
            if (IsValidDigit(part, 0, c)) {
                const bool over = p < length;
                if (!write(p, c))
                    return;
                if (over && p + 1 < length) {
                    const int value = part == Part::Day ? GetDay() : GetMonth();
                    // The new first digit may not suit the old second one: typing '1' over the 0
                    // of month 09 gives 19, so the second digit becomes '0'. It is left selected
                    // for the next key to replace.
                    if (!IsPartValid(part, value)) {
                        WriteAt(p + 1, MinDigit(part, 1));
                        m_pEdit->SetSel(p + 1, p + 2);
                    }
                }
                if (over && part == Part::Month)
                    AdjustDay();
            } else if (p == length && MinDigit(part, 0) == '0' && IsValidDigit(part, 1, c) &&
                       IsCharAllowed(ch)) {
                // The digit cannot stand first but can stand second, so the zero is supplied: '4'
                // typed after "25/" gives "25/04".
                m_pEdit->SetSel(p, p + 2);
                m_pEdit->ReplaceSel(QString('0') + c);
                // A month typed this way may not have the day typed before.
                if (part == Part::Month)
                    AdjustDay();
            }
            return;
        }
        case 1:
        case 4: {
            const Part part = PartAt(p);
            if (IsValidDigit(part, 1, c)) {
                const bool over = p < length;
                if (!write(p, c))
                    return;
                if (part == Part::Month && over && GetDay() != 0) {
                    // The changed month may have cut the day, as when 31 meets a month of 30; the
                    // day is then selected to show it.
                    if (AdjustDay())
                        m_pEdit->SetSel(m_bDayFirst ? 0 : 3, m_bDayFirst ? 2 : 5);
                } else if (part == Part::Month && !over && p == 4) {
                    // At 4 the month is the second part, so the day already stands before it and
                    // has to suit it. A month at 1 has no day yet when it is typed at the end.
                    AdjustDay();
                }
            } else if (c == m_cSep && p == length && MinDigit(part, 0) == '0') {
                const QString text = m_pEdit->GetQText();
                const int single = ReadInt(text.mid(p - 1, 1));
                if (IsPartValid(part, single) && IsCharAllowed(ch)) {
                    m_pEdit->SetSel(p - 1, p);
                    m_pEdit->ReplaceSel(QString('0') + text[p - 1] + m_cSep);
                }
            }
            return;
        }
        case 2:
        case 5: {
            if (c == m_cSep) {
                write(p, m_cSep);
                return;
            }
            bool digitFits;
            if (p == 2) {
                const Part next = PartAt(3);
                // At the end of the text a digit that fits only the second place counts too, since
                // case 3 will put a '0' before it: '4' after "25" leads to "25/04".
                digitFits = IsValidDigit(next, 0, c) ||
                            (p == length && MinDigit(next, 0) == '0' && IsValidDigit(next, 1, c));
            } else {
                digitFits = IsValidYearDigit(0, c);
            }
            // The separator is supplied first, and the digit is then sent again to be handled at
            // the position behind it.
            if (c.isDigit() && digitFits && write(p, m_cSep))
                ResendKey(ch);
            return;
        }
        case 6:
        case 7:
        case 8:
        case 9: {
            if (!IsValidYearDigit(p - 6, c))
                return;
            const bool over = p < length;
            if (!write(p, c))
                return;
            if (over) {
                const QString text = m_pEdit->GetQText();
                const int last = std::min(9, int(text.size()) - 1);
                // Overwriting a digit can make the later ones impossible. With 1950 to 2049, '2'
                // typed over the first digit of 1999 gives 2999; the 9 at position 7 fails, the
                // rest becomes "000", and those three digits are selected for retyping.
                for (int i = p + 1; i <= last; ++i) {
                    if (IsValidYearDigit(i - 6, text[i]))
                        continue;
                    // The rest of the year becomes the lowest it may be.
                    QString year = text.mid(6, i - 6);
                    for (int k = i - 6; k <= last - 6; ++k)
                        year += MinYearDigit(k, year);
                    m_pEdit->SetSel(i, 10);
                    m_pEdit->ReplaceSel(year.mid(i - 6));
                    m_pEdit->SetSel(i, last + 1);
                    break;
                }
            }
            // A half-typed year such as 202 is normally out of range and waits. Once the year
            // fits, parts typed earlier are checked against it: "29/02/2023" becomes "28/02/2023".
            if (IsValidYear(GetYear())) {
                AdjustDay();
                AdjustMonthAndDay();
            }
            return;
        }
        default:
            return;
    }
}

void CCtrlEdit::DateBehavior::HandleKeyDown(UINT key, UINT, UINT) {
    int p, end;
    m_pEdit->GetSel(p, end);
    const bool inMonth = m_bDayFirst ? (p >= 3 && p <= 5) : (p >= 0 && p <= 2);
    const bool inDay = m_bDayFirst ? (p >= 0 && p <= 2) : (p >= 3 && p <= 5);
    if (key == VK_UP || key == VK_DOWN) {
        const int step = key == VK_UP ? 1 : -1;
        if (p >= 6 && p <= 10) {
            const int year = GetYear();
            // Steps stop at the limits and do not wrap. Up needs a value already within them,
            // while Down needs only one above the minimum, so a value beyond the maximum can still
            // be lowered.
            if (step > 0 ? year >= m_dateMin.year && year < m_dateMax.year : year > m_dateMin.year)
                SetYear(year + step);
        } else if (inMonth) {
            const int month = GetMonth();
            if (step > 0 ? GetMinMonth() <= month && month < GetMaxMonth() : month > GetMinMonth())
                SetMonth(month + step);
        } else if (inDay) {
            const int day = GetDay();
            if (step > 0 ? GetMinDay() <= day && day < GetMaxDay() : day > GetMinDay())
                SetDay(day + step);
        }
        return;  // the caret stays
    }
    if (key == VK_DELETE && !DeleteAllowedAtEnd(m_pEdit))
        return;
    CallDefault();
}

void CCtrlEdit::DateBehavior::HandleKillFocus(CWnd*) {
    CallDefault();
    m_pEdit->NotifyOwner(0);
    if (!(m_uFlags & 0xFF))
        return;
    // The functions capture nothing and get the behavior as an argument, so one constant table
    // serves all date boxes.
    static constexpr FocusChecks checks{
        [](Behavior* b) { return dynamic_cast<DateBehavior*>(b)->IsValid(); },
        [](Behavior* b) { b->GetEdit()->SetWindowText(" "); },
        [](Behavior* b) { b->ApplyValidText(); },
        [](Behavior* b) { dynamic_cast<DateBehavior*>(b)->ShowErrorMessage(); },
    };
    CheckOnFocusLoss(checks);
}
