/*
 * Reads, writes and edits a time held only as text in an edit control, in a fixed layout of
 * two-digit fields. The fields are found by position, counted from an hour start that is 0, or -3
 * when the hours are hidden, so the same offsets serve both layouts. Typing goes through
 * HandleChar, which picks its rule by the caret's place, and the arrow keys step the field under
 * the caret. Both write back through small replacements, while whole texts come from FormatTime.
 * When the focus leaves, the time is checked against the range and, depending on the flags,
 * corrected or reported.
 */
#include "controls/CtrlEditTime.h"

#include <cmath>

#include <QLocale>

#include "controls/CtrlEditMasked.h"

namespace {

// Pads to two digits, so 5 gives "05"; the fixed field positions depend on it.
QString Two(int value) {
    return QString("%1").arg(value, 2, 10, QChar('0'));
}

// Takes ASCII digits only, where QChar::isDigit would also accept the digits of other scripts.
bool IsDigit(QChar c) {
    return c >= '0' && c <= '9';
}

// Changes the hour in place: 0 becomes 12 with the AM symbol, 12 stays 12 with PM, and 15 becomes
// 3 with PM.
void Convert24To12(int& hour, QString& symbol, const QString& am, const QString& pm) {
    symbol = am;
    if (hour > 11) {
        symbol = pm;
        hour -= 12;
    }
    // Runs after the subtraction, so it serves both midnight (0) and noon (12 - 12).
    if (hour == 0)
        hour = 12;
}

// An hour that does not fit the symbol, or a symbol that is neither of the two, leaves the hour
// unchanged; that includes the -1 of an unreadable hour.
int Convert12To24(int hour, const QString& symbol, const QString& am, const QString& pm) {
    if (symbol == pm && hour >= 1 && hour <= 11)
        return hour + 12;
    if (symbol == am && hour == 12)
        return 0;
    return hour;
}

}  // namespace

CCtrlEdit::TimeBehavior::TimeBehavior(CCtrlEdit* edit) : Behavior(edit) {
    const QLocale locale;
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // The first character of the format that is not a letter, space or quote becomes both
    // separators: "h:mm AP" gives ':'. Without one, the defaults of the members stay.
    for (QChar c : format)
        if (!c.isLetter() && c != ' ' && c != '\'') {
            m_cSep = m_cFractionSep = c;
            break;
        }
    // The locale's clock has a day period when its format shows one.
    if (!format.contains('a', Qt::CaseInsensitive))
        m_uFlags |= TwentyFourHour;
    const QString am = locale.amText(), pm = locale.pmText();
    // Only symbols of at most two characters are taken from the locale.
    if (am.size() <= 2)
        m_strAM = am;
    if (pm.size() <= 2)
        m_strPM = pm;
    // Both symbols must have the same length, because m_nAMPMLength is one number used to select
    // and replace either of them.
    if (m_strAM.isEmpty() || m_strAM.size() != m_strPM.size()) {
        m_strAM = "AM";
        m_strPM = "PM";
    }
    m_nAMPMLength = int(m_strAM.size());
}

BOOL CCtrlEdit::TimeBehavior::ChangeFlags(UINT add, UINT remove) {
    // The hour start is worked out from the flags as they will be, before the base class changes
    // them, so the offsets already fit the new layout during the base call. A flag in both
    // arguments ends up set.
    HourStartFrom(add | (m_uFlags & ~remove));
    return Behavior::ChangeFlags(add, remove);
}

void CCtrlEdit::TimeBehavior::SetTimeRange(const EditDateTime& minimum,
                                           const EditDateTime& maximum) {
    m_timeMin = minimum;
    m_timeMax = maximum;
}

// Hidden hours read as 0, not as missing; -1 means that the text is too short to hold an hour.
int CCtrlEdit::TimeBehavior::GetHour() const {
    if (m_uFlags & HoursHidden)
        return 0;
    const QString text = m_pEdit->GetQText();
    const int s = m_nHourStart;
    return text.size() < s + 2 ? -1 : ReadInt(text.mid(s, 2));
}

int CCtrlEdit::TimeBehavior::GetMinute() const {
    const QString text = m_pEdit->GetQText();
    const int s = m_nHourStart;
    return text.size() < s + 5 ? -1 : ReadInt(text.mid(s + 3, 2));
}

int CCtrlEdit::TimeBehavior::GetSecond() const {
    const QString text = m_pEdit->GetQText();
    const int s = m_nHourStart;
    // Length alone does not prove that there are seconds: "10:30 AM" is eight characters long too,
    // but has 'A' at place 6. The digit test gives -1 there.
    if (text.size() < s + 8 || !IsDigit(text[s + 6]) || !IsDigit(text[s + 7]))
        return -1;
    return ReadInt(text.mid(s + 6, 2));
}

int CCtrlEdit::TimeBehavior::GetFraction() const {
    const QString text = m_pEdit->GetQText();
    const int s = m_nHourStart;
    // The same test as for the seconds: in "10:30:15 AM" the symbol stands where the fraction
    // would be.
    if (text.size() < s + 11 || !IsDigit(text[s + 9]) || !IsDigit(text[s + 10]))
        return -1;
    return ReadInt(text.mid(s + 9, 2));
}

// Looks for the symbol with its leading space and returns the place of the symbol itself, after
// that space.
int CCtrlEdit::TimeBehavior::FindAMPM() const {
    const QString text = m_pEdit->GetQText();
    qsizetype at = text.indexOf(' ' + m_strAM);
    if (at < 0)
        at = text.indexOf(' ' + m_strPM);
    return at < 0 ? -1 : int(at) + 1;
}

// Without a symbol in the text, gives the place where the layout would have it: 6 after "10:30", 9
// after seconds, 12 after a fraction, each one past the separating space.
int CCtrlEdit::TimeBehavior::SymbolPos() const {
    const int found = FindAMPM();
    if (found >= 0)
        return found;
    return m_nHourStart + (HasFraction() ? 12 : HasSeconds() ? 9 : 6);
}

// Returns everything from the symbol to the end of the text, so characters trailing the symbol
// make IsValidAMPM fail.
QString CCtrlEdit::TimeBehavior::GetAMPM() const {
    const int at = FindAMPM();
    return at < 0 ? QString() : m_pEdit->GetQText().mid(at);
}

EditDateTime CCtrlEdit::TimeBehavior::GetTime() const {
    int hour = GetHour();
    if (!Is24())
        hour = Convert12To24(hour, GetAMPM(), m_strAM, m_strPM);
    // Missing seconds count as 0. The date is the fixed day that the default range uses too, so
    // comparisons depend on the time alone.
    const int second = GetSecond();
    return EditDateTime::Make(1899, 12, 30, hour, std::clamp(GetMinute(), 0, 59),
                              second < 0 ? 0 : std::min(second, 59));
}

// With hidden hours and a scale of 100, "01:15:29" gives 60 + 15 + 29 / 100 = 75.29.
double CCtrlEdit::TimeBehavior::GetSeconds() const {
    double seconds = GetHour() * 3600.0 + GetMinute() * 60.0 + GetSecond();
    if (m_nFractionScale > 0)
        seconds += double(GetFraction()) / m_nFractionScale;
    return seconds;
}

QString CCtrlEdit::TimeBehavior::FormatTime(int hour, int minute, int second, int fraction,
                                            QString symbol) const {
    // The symbol tells how to read the hour: with a valid one it is a 12-hour value, without one a
    // 24-hour value. So 3 with PM gives "15:05" in the 24-hour form, and 15 with an empty symbol
    // gives "03:05 PM" in the 12-hour form. ComposeValidText relies on this to carry a text over
    // when the form changes.
    if (Is24()) {
        if (IsValidAMPM(symbol))
            hour = Convert12To24(hour, symbol, m_strAM, m_strPM);
    } else if (!IsValidAMPM(symbol)) {
        Convert24To12(hour, symbol, m_strAM, m_strPM);
    }
    QString text = Two(hour) + m_cSep + Two(minute);
    if (HasSeconds()) {
        text += m_cSep + Two(second);
        if (HasFraction())
            text += m_cFractionSep + Two(fraction);
    }
    if (!Is24())
        text += ' ' + symbol;
    // The hour is always two digits and a separator, so cutting three characters leaves the
    // minutes first, which matches the hour start of -3.
    return m_uFlags & HoursHidden ? text.mid(3) : text;
}

void CCtrlEdit::TimeBehavior::SetTime(int hour, int minute, int second, int fraction) {
    // The empty symbol makes FormatTime take the hour as a 24-hour value.
    m_pEdit->SetWindowText(FormatTime(hour, minute, second, fraction, QString()));
}

// Splits the seconds into fields: 3675 gives 61 minutes, so 1 hour, 1 minute and 15 seconds. The
// cap below keeps a rest just under a whole second, which the small addition could lift to 100
// hundredths, at 99.
void CCtrlEdit::TimeBehavior::SetSeconds(double seconds) {
    const int minutes = int(seconds / 60);
    const double rest = seconds - 60.0 * minutes;
    const int whole = int(rest);
    // Rounded to the unit shown: 75.29 s reads back as 29 hundredths, not 28.
    const int fraction = m_nFractionScale > 0
                             ? std::min(m_nFractionScale - 1,
                                        int(std::floor((rest - whole) * m_nFractionScale + 1e-6)))
                             : 0;
    SetTime(minutes / 60, minutes % 60, whole, fraction);
}

void CCtrlEdit::TimeBehavior::SetHour(int hour) {
    if (m_uFlags & HoursHidden)
        return;
    CEditSelectionKeeper keeper(m_pEdit);
    if (GetHour() < 0)
        return;
    const int s = m_nHourStart;
    // The separator is replaced along with the digits, so a text that ends after the hour gains
    // one.
    m_pEdit->SetSel(s, s + 3);
    QString symbol;
    // Only hours from 13 on say by themselves which half of the day is meant: 15 turns "10:30 AM"
    // into "03:30 PM". An hour up to 12 keeps the symbol that is there.
    const bool converted = !Is24() && hour >= 13;
    if (converted)
        Convert24To12(hour, symbol, m_strAM, m_strPM);
    m_pEdit->ReplaceSel(Two(hour) + m_cSep);
    if (converted && IsValidAMPM(GetAMPM()))
        ChangeAMPM(symbol == m_strAM);
}

void CCtrlEdit::TimeBehavior::SetMinute(int minute) {
    CEditSelectionKeeper keeper(m_pEdit);
    if (GetMinute() < 0)
        return;
    const int s = m_nHourStart;
    // With seconds in the layout the separator after the minutes is rewritten too. Without them
    // the minutes end the time, and the symbol is completed right after them.
    m_pEdit->SetSel(s + 3, HasSeconds() ? s + 6 : s + 5);
    m_pEdit->ReplaceSel(Two(minute) + (HasSeconds() ? QString(m_cSep) : QString()));
    if (!HasSeconds())
        AdjustAMPM();
}

void CCtrlEdit::TimeBehavior::SetSecond(int second) {
    if (!HasSeconds())
        return;
    CEditSelectionKeeper keeper(m_pEdit);
    if (GetSecond() < 0)
        return;
    const int s = m_nHourStart;
    m_pEdit->SetSel(s + 6, HasFraction() ? s + 9 : s + 8);
    m_pEdit->ReplaceSel(Two(second) + (HasFraction() ? QString(m_cFractionSep) : QString()));
    if (!HasFraction())
        AdjustAMPM();
}

void CCtrlEdit::TimeBehavior::SetFraction(int fraction) {
    if (!HasFraction())
        return;
    CEditSelectionKeeper keeper(m_pEdit);
    if (GetFraction() >= 0) {
        m_pEdit->SetSel(m_nHourStart + 9, m_nHourStart + 11);
        m_pEdit->ReplaceSel(Two(fraction));
    }
    AdjustAMPM();
}

// Replaces the space and the symbol together. If there is none yet, SymbolPos points one past the
// end of the last field, so the pair is added there.
void CCtrlEdit::TimeBehavior::ChangeAMPM(BOOL am) {
    if (Is24())
        return;
    CEditSelectionKeeper keeper(m_pEdit);
    const int at = SymbolPos();
    m_pEdit->SetSel(at - 1, at + m_nAMPMLength);
    m_pEdit->ReplaceSel(' ' + (am ? m_strAM : m_strPM));
}

// Fills in AM when the 12-hour form has no complete symbol; a valid one stays as it is.
void CCtrlEdit::TimeBehavior::AdjustAMPM() {
    if (!Is24() && !IsValidAMPM(GetAMPM()))
        ChangeAMPM(TRUE);
}

// Goes through ChangeFlags rather than setting the flag directly, because the hour start has to
// move with it.
void CCtrlEdit::TimeBehavior::ShowHours(BOOL show) {
    ChangeFlags(show ? 0 : HoursHidden, show ? HoursHidden : 0);
}

void CCtrlEdit::TimeBehavior::Set24HourFormat(BOOL on) {
    ChangeFlags(on ? TwentyFourHour : 0, on ? 0 : TwentyFourHour);
}

// A fraction needs seconds in front of it, so both flags are set together; a scale of 0 or less
// takes away the fraction but leaves the seconds.
void CCtrlEdit::TimeBehavior::SetFractionScale(int unitsPerSecond) {
    m_nFractionScale = unitsPerSecond;
    if (unitsPerSecond > 0)
        ChangeFlags(WithSeconds | WithFraction, 0);
    else
        ChangeFlags(0, WithFraction);
}

void CCtrlEdit::TimeBehavior::SetFractionSeparator(QChar separator) {
    if (separator == m_cFractionSep)
        return;
    m_cFractionSep = separator;
    // The fields are read by position, so a text with the old separator is still readable while it
    // is rewritten with the new one.
    ApplyValidText();
}

// Both ends belong to the range. The date-only argument is ignored.
BOOL CCtrlEdit::TimeBehavior::IsWithinRange(const EditDateTime& value, BOOL) const {
    return value.valid && m_timeMin <= value && value <= m_timeMax;
}

void CCtrlEdit::TimeBehavior::ShowErrorMessage() const {
    ShowEditMessage(
        "Please specify a time between " +
        FormatTime(m_timeMin.hour, m_timeMin.minute, m_timeMin.second, 0, QString()) + " and " +
        FormatTime(m_timeMax.hour, m_timeMax.minute, m_timeMax.second, 0, QString()) + ".");
}

BOOL CCtrlEdit::TimeBehavior::IsTimeValid(bool checkRange) const {
    int hour = GetHour();
    const int minute = GetMinute();
    if (hour < 0 || minute < 0)
        return FALSE;
    int second = GetSecond();
    // Seconds and fraction must be there exactly when the layout has them; an extra field is as
    // wrong as a missing one.
    if ((second >= 0) != HasSeconds() || (GetFraction() >= 0) != HasFraction())
        return FALSE;
    const QString symbol = GetAMPM();
    if (Is24()) {
        if (!symbol.isEmpty())
            return FALSE;
    } else {
        if (!IsValidAMPM(symbol))
            return FALSE;
        hour = Convert12To24(hour, symbol, m_strAM, m_strPM);
    }
    // Without seconds the minimum's own are used, so that a minimum of 09:00:30 does not reject
    // "09:00".
    if (!HasSeconds())
        second = m_timeMin.second;
    const EditDateTime value = EditDateTime::Make(1899, 12, 30, hour, minute, second);
    return value.valid && (!checkRange || IsWithinRange(value, FALSE));
}

// An empty field stays empty. A text that reads as a time is only reformatted, even when it is out
// of range, because the range is the business of CorrectTime.
QString CCtrlEdit::TimeBehavior::ComposeValidText() {
    if (m_pEdit->GetQText().isEmpty())
        return QString();
    const int hour = GetHour(), minute = GetMinute(), second = GetSecond();
    if (IsTimeValid(false))
        return FormatTime(hour, minute, second, GetFraction(), GetAMPM());
    // Nothing readable at all gives the current time. Hidden hours read as 0, so a duration does
    // not get here and is filled with zeros instead.
    if (hour < 0 && minute < 0 && second < 0) {
        const EditDateTime now = EditDateTime::Now();
        return FormatTime(now.hour, now.minute, now.second, 0, QString());
    }
    // What could be read is kept and limited: "27:75" in the 24-hour form becomes "23:59". Missing
    // fields, read as -1, become 0.
    const int fraction = std::max(0, std::min(GetFraction(), m_nFractionScale - 1));
    return FormatTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59), std::clamp(second, 0, 59),
                      fraction, GetAMPM());
}

// The lowest digit allowed at a place of the hour. The second place depends on the first: after
// '0' or nothing the 12-hour form starts at '1', since it has no hour 00.
QChar CCtrlEdit::TimeBehavior::MinHourDigit(int place) const {
    if (place == 0)
        return '0';
    const QString text = m_pEdit->GetQText();
    const int s = m_nHourStart;
    const bool present = s < text.size();
    if (present && text[s] != '0')
        return '0';
    return Is24() ? '0' : '1';
}

// The highest digit allowed: the second place ends at '3' after '2', at '2' after '1' in the
// 12-hour form, and otherwise at '9'.
QChar CCtrlEdit::TimeBehavior::MaxHourDigit(int place) const {
    if (place == 0)
        return Is24() ? '2' : '1';
    const QString text = m_pEdit->GetQText();
    const int s = m_nHourStart;
    const QChar c = s < text.size() ? text[s] : QChar('0');
    if (c == '2')
        return '3';
    if (c == '1' && !Is24())
        return '2';
    return '9';
}

BOOL CCtrlEdit::TimeBehavior::HandleAMPM(UINT ch) {
    if (Is24())
        return FALSE;
    // Works only on a symbol already in the text, so callers that may meet a time without one call
    // AdjustAMPM first.
    const int q = FindAMPM();
    if (q < 0)
        return FALSE;
    const QChar d = QChar(char16_t(ch)).toUpper();
    int p, end;
    m_pEdit->GetSel(p, end);
    const HWND hwnd = m_pEdit->GetSafeHwnd();
    // A or P switches the symbol from any caret position, whatever the locale's symbols are. The
    // caret moves past the letter only when one of the symbols starts with it and the caret is on
    // it or on the space before.
    if (d == 'A' || d == 'P') {
        ChangeAMPM(d == 'A');
        if (d == m_strAM[0].toUpper() || d == m_strPM[0].toUpper()) {
            if (p == q) {
                ::PostMessage(hwnd, WM_KEYDOWN, VK_RIGHT, 1);
            } else if (p == q - 1) {
                ::PostMessage(hwnd, WM_KEYDOWN, VK_RIGHT, 1);
                ::PostMessage(hwnd, WM_KEYDOWN, VK_RIGHT, 1);
            }
        }
        return TRUE;
    }
    if (p <= q)
        return FALSE;
    const QString text = m_pEdit->GetQText();
    const int length = int(text.size());
    // Handles a selection that runs to the end of the text: with the "M" of "10:30 AM" selected,
    // typing M puts the rest of the symbol back and the caret before it. The second call then
    // finds the same letter at the caret and steps over it, so the recursion ends there.
    if ((p == length && !IsValidAMPM(GetAMPM())) || (end == length && end > p)) {
        const QString& symbol = text[q] == m_strAM[0] ? m_strAM : m_strPM;
        const int offset = p - q;
        if (offset < symbol.size() && d == symbol[offset].toUpper()) {
            m_pEdit->ReplaceSel(symbol.mid(offset));
            m_pEdit->SetSel(p, p);
            return HandleAMPM(ch);
        }
    }
    // Typing the character that is already at the caret only moves past it.
    if (p == end && p < length && text[p].toUpper() == d) {
        ::PostMessage(hwnd, WM_KEYDOWN, VK_RIGHT, 1);
        return TRUE;
    }
    return FALSE;
}

void CCtrlEdit::TimeBehavior::HandleChar(UINT ch, UINT, UINT) {
    if (HandledBeforeLayout(ch))
        return;
    int p, end;
    m_pEdit->GetSel(p, end);
    const int length = m_pEdit->GetWindowTextLength();
    const QChar c{char16_t(ch)};
    const int s = m_nHourStart;
    const QString text = m_pEdit->GetQText();
    // Over the character at p (a space after the seconds stays when
    // keepSpace), or at the end.
    auto write = [&](QChar with, bool keepSpace = false) {
        // A refused character leaves the text alone, and the false result keeps callers from
        // follow-up steps such as AdjustAMPM or sending the key again.
        if (!IsCharAllowed(ch))
            return false;
        // Typing overwrites, so the fields keep their places. The space before the symbol is the
        // exception: in "10:30 AM" a new separator goes in front of it, and the symbol moves
        // right.
        const bool over = p < length && !(keepSpace && text[p] == ' ');
        m_pEdit->SetSel(p, over ? p + 1 : p);
        m_pEdit->ReplaceSel(QString(with));
        return true;
    };
    const auto digitIn = [&](char low, char high) { return c >= low && c <= high; };
    const bool hidden = m_uFlags & HoursHidden;
    // The place within the full layout. With hidden hours the caret at 0 gives 3, the first minute
    // digit, so the switch below serves both layouts.
    const int at = p - s;
    if (!hidden && at == 0) {
        if (MinHourDigit(0) <= c && c <= MaxHourDigit(0)) {
            const bool over = p < length;
            // A new first digit can spoil the hour: '2' typed over "19:00" gives 29, so the second
            // digit becomes the lowest allowed, making 20. It is left selected for the next key to
            // replace.
            if (write(c) && over && p + 1 < length && !IsHourInRange(GetHour())) {
                m_pEdit->SetSel(p + 1, p + 2);
                m_pEdit->ReplaceSel(QString(MinHourDigit(1)));
                m_pEdit->SetSel(p + 1, p + 2);
            }
            return;
        }
        // At the end of the text, a digit too large for the first place is taken as a whole hour:
        // '7' gives "07".
        if (p == length && IsDigit(c) && MinHourDigit(1) <= c && c <= MaxHourDigit(1) &&
            IsCharAllowed(ch)) {
            m_pEdit->SetSel(p, p + 2);
            m_pEdit->ReplaceSel(QString('0') + c);
            return;
        }
        HandleAMPM(ch);
        return;
    }
    if (!hidden && at == 1) {
        if (IsDigit(c) && MinHourDigit(1) <= c && c <= MaxHourDigit(1)) {
            write(c);
            return;
        }
        // A separator after a single digit completes the hour, turning "9" into "09:". A lone 0 is
        // refused in the 12-hour form.
        if (c == m_cSep && p == length && IsHourInRange(ReadInt(text.mid(s, 1))) &&
            IsCharAllowed(ch)) {
            m_pEdit->SetSel(s, p);
            m_pEdit->ReplaceSel(QString('0') + text[s] + m_cSep);
            return;
        }
        HandleAMPM(ch);
        return;
    }
    switch (at) {
        case 2:
            // A digit that can start the minutes also works here: '3' after "10" writes the
            // separator, and the key is sent again to land in the minutes.
            if (c == m_cSep || digitIn('0', '5')) {
                if (write(m_cSep) && c != m_cSep)
                    ResendKey(ch);
                if (c != m_cSep)
                    return;
            }
            HandleAMPM(ch);
            return;
        case 3:
            if (digitIn('0', '5')) {
                if (write(c) && p + 1 < length && GetMinute() > 59) {
                    m_pEdit->SetSel(p + 1, p + 2);
                    m_pEdit->ReplaceSel("0");
                    m_pEdit->SetSel(p + 1, p + 2);
                }
                return;
            }
            HandleAMPM(ch);
            return;
        case 4:
            if (digitIn('0', '9')) {
                // The last minute digit completes a time without seconds, so "10:3" and '0' give
                // "10:30 AM" in the 12-hour form.
                if (write(c) && !HasSeconds())
                    AdjustAMPM();
                return;
            }
            HandleAMPM(ch);
            return;
        case 5:
        case 8:
            if ((at == 5 && HasSeconds()) || (at == 8 && HasFraction())) {
                const QChar sep = at == 5 ? m_cSep : m_cFractionSep;
                // The first fraction digit is limited by the scale: 100 units allow up to '9', 30
                // units up to '2', from 29 / 10.
                const bool fits = at == 5
                                      ? digitIn('0', '5')
                                      : IsDigit(c) && c <= QChar('0' + (m_nFractionScale - 1) / 10);
                if (c == sep || fits) {
                    if (write(sep, true) && c != sep) {
                        ResendKey(ch);
                        return;
                    }
                    if (at == 5)
                        HandleAMPM(ch);
                    return;
                }
                if (at == 5)
                    HandleAMPM(ch);
                else
                    HandleAMPM(ch);
                return;
            }
            // The space before the symbol.
            if (!Is24() && c == ' ')
                write(c);
            // The layout ends here, so the symbol is added before HandleAMPM sees the key: 'p'
            // after "10:30" first gives "10:30 AM", then "10:30 PM". In the other order the key
            // would find no symbol to change.
            AdjustAMPM();
            HandleAMPM(ch);
            return;
        case 6:
            if (HasSeconds() && digitIn('0', '5')) {
                write(c, true);
                return;
            }
            HandleAMPM(ch);
            return;
        case 7:
            if (HasSeconds() && digitIn('0', '9')) {
                // The symbol may be added here even when a fraction is still to come; the fraction
                // is then inserted before its space.
                if (write(c, true))
                    AdjustAMPM();
                return;
            }
            HandleAMPM(ch);
            return;
        case 9:
            if (HasFraction() && IsDigit(c) && c <= QChar('0' + (m_nFractionScale - 1) / 10)) {
                write(c, true);
                return;
            }
            HandleAMPM(ch);
            return;
        case 10:
            if (HasFraction() && digitIn('0', '9')) {
                if (write(c, true))
                    AdjustAMPM();
                return;
            }
            HandleAMPM(ch);
            return;
        case 11:
            // The space after a complete fraction leads to the symbol, as it does after the
            // minutes or seconds in the shorter layouts.
            if (HasFraction() && !Is24() && c == ' ') {
                write(c);
                AdjustAMPM();
            }
            HandleAMPM(ch);
            return;
        default:
            HandleAMPM(ch);
            return;
    }
}

void CCtrlEdit::TimeBehavior::HandleKeyDown(UINT key, UINT, UINT) {
    // Other keys go to the default handling, except a Delete that DeleteAllowedAtEnd refuses.
    if (key != VK_UP && key != VK_DOWN) {
        if (key == VK_DELETE && !DeleteAllowedAtEnd(m_pEdit))
            return;
        CallDefault();
        return;
    }
    int p, end;
    m_pEdit->GetSel(p, end);
    const int s = m_nHourStart;
    const bool up = key == VK_UP;
    const QString symbol = GetAMPM();
    const int q = FindAMPM();
    // Each field also covers the caret position right after its digits, so the arrows still work
    // on a field just typed.
    if (!(m_uFlags & HoursHidden) && p >= s && p <= s + 2) {
        int hour = GetHour();
        if (up) {
            if (hour < (Is24() ? 0 : 1))
                return;
            // The 12-hour clock is stepped in its own order, 12, 1, 2 to 11. 11 AM goes up to 12
            // PM, 12 counts as 0 so that the next is 1, and 11 PM is the end of the day and stays.
            if (!Is24() && IsValidAMPM(symbol)) {
                if (hour == 11 && symbol == m_strPM)
                    return;
                if (hour == 11)
                    ChangeAMPM(FALSE);
                if (hour == 12)
                    hour = 0;
            }
            if (hour < (Is24() ? 23 : 12))
                SetHour(hour + 1);
        } else {
            if (hour > (Is24() ? 23 : 12))
                return;
            // The mirror of the steps up: 12 AM stays, 12 PM goes to 11 AM, and 1 counts as 13 so
            // that the next is 12 with the same symbol.
            if (!Is24() && IsValidAMPM(symbol)) {
                if (hour == 12 && symbol == m_strAM)
                    return;
                if (hour == 12)
                    ChangeAMPM(TRUE);
                if (hour == 1)
                    hour = 13;
            }
            if (hour > (Is24() ? 0 : 1))
                SetHour(hour - 1);
        }
    } else if (p >= s + 3 && p <= s + 5) {
        const int minute = GetMinute();
        // Minutes stop at 0 and 59 and do not carry into the hour; a missing field reads as -1 and
        // is left alone.
        if (up ? minute >= 0 && minute <= 58 : minute >= 1 && minute <= 59)
            SetMinute(minute + (up ? 1 : -1));
    } else if (q >= 0 && p >= q && p <= q + m_nAMPMLength) {
        ChangeAMPM(symbol != m_strAM);
    } else if (HasSeconds() && p >= s + 6 && p <= s + 8) {
        const int second = GetSecond();
        if (up ? second >= 0 && second <= 58 : second >= 1 && second <= 59)
            SetSecond(second + (up ? 1 : -1));
    } else if (HasFraction() && p >= s + 9 && p <= s + 11) {
        const int fraction = GetFraction();
        if (up ? fraction >= 0 && fraction <= m_nFractionScale - 2
               : fraction >= 1 && fraction <= m_nFractionScale - 1)
            SetFraction(fraction + (up ? 1 : -1));
    }
}

void CCtrlEdit::TimeBehavior::CorrectTime() {
    if (IsValid())
        return;
    // The text is made readable first, since GetTime on a broken one would give nothing sensible
    // to compare. Only then is a time outside the range moved to the nearer end.
    RefillValidText();
    const EditDateTime time = GetTime();
    if (time < m_timeMin)
        SetTime(m_timeMin);
    else if (m_timeMax < time)
        SetTime(m_timeMax);
}

void CCtrlEdit::TimeBehavior::HandleKillFocus(CWnd*) {
    CallDefault();
    m_pEdit->NotifyOwner(0);
    // The low eight bits hold the focus-loss options; with none set, the text stays as typed.
    if (!(m_uFlags & 0xFF))
        return;
    // The casts must be dynamic because Behavior is a virtual base, from which static_cast cannot
    // go down to TimeBehavior.
    static constexpr FocusChecks checks{
        [](Behavior* b) { return dynamic_cast<TimeBehavior*>(b)->IsValid(); },
        [](Behavior* b) { dynamic_cast<TimeBehavior*>(b)->CorrectTime(); },
        [](Behavior* b) { dynamic_cast<TimeBehavior*>(b)->CorrectTime(); },
        [](Behavior* b) { dynamic_cast<TimeBehavior*>(b)->ShowErrorMessage(); },
    };
    CheckOnFocusLoss(checks);
}

// As a virtual base, Behavior is initialized by the most derived class, so it is named here; the
// call in TimeBehavior's constructor has no effect for this object.
CCtrlEditTime::CCtrlEditTime() : CCtrlEdit::Behavior(this), CCtrlEdit::TimeBehavior(this) {
    SetActiveBehavior(static_cast<CCtrlEdit::TimeBehavior*>(this));
}

void CCtrlEditTime::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (GetStyle() & ES_READONLY)
        return;
    // Enter ends the entry by giving the focus to the parent, and the character itself never
    // reaches the layout rules.
    if (ch == VK_RETURN) {
        // The owner heard of the Enter key when it went down.
        if (CWnd* parent = GetParent())
            parent->SetFocus();
        return;
    }
    HandleChar(ch, repeat, flags);
}
