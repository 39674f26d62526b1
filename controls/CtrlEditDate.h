#pragma once

// The date half of the date and time edits: a ten-character date with the
// year last, day or month first as the user's locale writes dates. Every
// typed digit is checked against what the range still allows at its place,
// zeros and separators are filled in, an impossible day is lowered, and the
// arrow keys step the field under the caret.

#include <tuple>

#include "controls/CtrlEdit.h"

// A calendar date and time of day with a valid flag.
struct EditDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool valid = false;

    static EditDateTime Make(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0);
    static EditDateTime Now();
    auto Key() const { return std::tie(year, month, day, hour, minute, second); }
    friend bool operator<(const EditDateTime& a, const EditDateTime& b) {
        return a.Key() < b.Key();
    }
    friend bool operator<=(const EditDateTime& a, const EditDateTime& b) {
        return a.Key() <= b.Key();
    }
};

int DaysInMonth(int year, int month);

// The leading number of a text, as atoi reads it: 0 when there is none.
int ReadInt(const QString& text);

class CCtrlEdit::DateBehavior : public virtual CCtrlEdit::Behavior {
public:
    explicit DateBehavior(CCtrlEdit* edit);

    void SetDateRange(const EditDateTime& minimum, const EditDateTime& maximum);
    const EditDateTime& GetDateMin() const { return m_dateMin; }
    const EditDateTime& GetDateMax() const { return m_dateMax; }
    QChar GetDateSeparator() const { return m_cSep; }
    bool IsDayFirst() const { return m_bDayFirst; }

    int GetMonth() const;
    int GetDay() const;
    int GetYear() const;
    int GetValidYear() const;
    bool IsValidYear(int year) const;
    int GetMinMonth() const;
    int GetMaxMonth() const;
    int GetMinDay() const;
    int GetMaxDay() const;
    bool IsValidMonth(int month) const;
    bool IsValidDay(int day) const;

    QString FormatDate(int year, int month, int day) const;
    QString FormatDate(const EditDateTime& value) const {
        return FormatDate(value.year, value.month, value.day);
    }
    void SetDate(int year, int month, int day);
    void SetDate(const EditDateTime& value) { SetDate(value.year, value.month, value.day); }
    void SetToToday();
    void SetDay(int day);
    void SetMonth(int month);
    void SetYear(int year);
    bool AdjustDay();
    bool AdjustMonthAndDay();

    virtual BOOL IsValid() const;
    virtual BOOL IsWithinRange(const EditDateTime& value, BOOL dateOnly) const;
    virtual void ShowErrorMessage() const;

    QString ComposeValidText() override;
    void HandleChar(UINT ch, UINT repeat, UINT flags) override;
    void HandleKeyDown(UINT key, UINT repeat, UINT flags) override;
    void HandleKillFocus(CWnd* newWnd) override;

protected:
    enum class Part { Day, Month };
    // The day or the month at the first (0-1) or the second (3-4) place.
    Part PartAt(int pos) const { return (pos < 3) == m_bDayFirst ? Part::Day : Part::Month; }
    bool IsPartValid(Part part, int value) const {
        return part == Part::Day ? IsValidDay(value) : IsValidMonth(value);
    }
    // The lowest and highest digit allowed at a place (0 or 1) of a part, or
    // of the year (0 to 3).
    QChar MinDigit(Part part, int place) const;
    QChar MaxDigit(Part part, int place) const;
    QChar MinYearDigit(int place, const QString& year) const;
    QChar MaxYearDigit(int place, const QString& year) const;
    bool IsValidDigit(Part part, int place, QChar c) const {
        return MinDigit(part, place) <= c && c <= MaxDigit(part, place);
    }
    bool IsValidYearDigit(int place, QChar c) const;
    // The first digit of the part as typed, '0' when not there.
    QChar FirstDigitOf(Part part) const;
    void WriteAt(int pos, QChar c);

    EditDateTime m_dateMin = EditDateTime::Make(1900, 1, 1);
    EditDateTime m_dateMax = EditDateTime::Make(9998, 12, 31, 23, 59, 59);
    QChar m_cSep = '/';
    bool m_bDayFirst = false;
};

// Shown to the user in a message box with the exclamation icon.
void ShowEditMessage(const QString& text);
