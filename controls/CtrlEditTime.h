#pragma once

// A time of day in a fixed layout: hours, minutes, optionally seconds and a
// two-digit fraction, and in the 12-hour form the day-period symbol. Hidden
// hours make it a duration of minutes, seconds and hundredths. Separators,
// the 12/24-hour form and the symbols are the user's locale's.

#include "controls/CtrlEditDate.h"

class CCtrlEdit::TimeBehavior : public virtual CCtrlEdit::Behavior {
public:
    static constexpr UINT HoursHidden = 0x1000, TwentyFourHour = 0x2000, WithSeconds = 0x4000,
                          WithFraction = 0x8000;

    explicit TimeBehavior(CCtrlEdit* edit);

    BOOL ChangeFlags(UINT add, UINT remove) override;

    void SetTimeRange(const EditDateTime& minimum, const EditDateTime& maximum);
    const EditDateTime& GetTimeMin() const { return m_timeMin; }
    const EditDateTime& GetTimeMax() const { return m_timeMax; }
    QChar GetTimeSeparator() const { return m_cSep; }
    const QString& GetAMSymbol() const { return m_strAM; }
    const QString& GetPMSymbol() const { return m_strPM; }
    int GetHourStart() const { return m_nHourStart; }

    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetFraction() const;
    QString GetAMPM() const;
    bool IsValidAMPM(const QString& text) const { return text == m_strAM || text == m_strPM; }
    EditDateTime GetTime() const;
    double GetSeconds() const;

    virtual QString FormatTime(int hour, int minute, int second, int fraction,
                               QString symbol) const;
    void SetTime(int hour, int minute, int second, int fraction = 0);
    void SetTime(const EditDateTime& value) { SetTime(value.hour, value.minute, value.second); }
    void SetSeconds(double seconds);
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetSecond(int second);
    void SetFraction(int fraction);
    void ChangeAMPM(BOOL am);
    void AdjustAMPM();

    void ShowHours(BOOL show = TRUE);
    void Set24HourFormat(BOOL on = TRUE);
    void SetFractionScale(int unitsPerSecond);
    void SetFractionSeparator(QChar separator);

    virtual BOOL IsValid() const { return IsTimeValid(true); }
    virtual BOOL IsWithinRange(const EditDateTime& value, BOOL dateOnly) const;
    virtual void ShowErrorMessage() const;

    QString ComposeValidText() override;
    void HandleChar(UINT ch, UINT repeat, UINT flags) override;
    void HandleKeyDown(UINT key, UINT repeat, UINT flags) override;
    void HandleKillFocus(CWnd* newWnd) override;

    // The day-period symbol typing; TRUE when it used the character.
    BOOL HandleAMPM(UINT ch);

protected:
    BOOL IsTimeValid(bool checkRange) const;
    bool Is24() const { return m_uFlags & TwentyFourHour; }
    bool HasSeconds() const { return m_uFlags & WithSeconds; }
    bool HasFraction() const { return m_uFlags & WithFraction; }
    // Where the search of GetAMPM finds a symbol, -1 for none.
    int FindAMPM() const;
    // The symbol's place in the layout.
    int SymbolPos() const;
    QChar MinHourDigit(int place) const;
    QChar MaxHourDigit(int place) const;
    bool IsHourInRange(int hour) const {
        return Is24() ? hour >= 0 && hour <= 23 : hour >= 1 && hour <= 12;
    }
    void CorrectTime();
    void HourStartFrom(UINT flags) { m_nHourStart = flags & HoursHidden ? -3 : 0; }

    EditDateTime m_timeMin = EditDateTime::Make(1899, 12, 30);
    EditDateTime m_timeMax = EditDateTime::Make(1899, 12, 30, 23, 59, 59);
    QChar m_cSep = ':';
    QChar m_cFractionSep = ':';
    QString m_strAM = "AM";
    QString m_strPM = "PM";
    int m_nAMPMLength = 2;
    int m_nHourStart = 0;
    int m_nFractionScale = 0;
};

class CCtrlEditTime : public CCtrlEdit, public CCtrlEdit::TimeBehavior {
public:
    CCtrlEditTime();
    QString ComposeValidText() override { return CCtrlEdit::TimeBehavior::ComposeValidText(); }
    void ApplyValidText() override { CCtrlEdit::ApplyValidText(); }
    BOOL IsCharAllowed(UINT ch) override { return CCtrlEdit::IsCharAllowed(ch); }

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
};
