#pragma once

// A number field: an optional prefix, an optional negative sign, whole
// digits up to a count, optionally grouped, a decimal point and decimal
// places up to a count, and a range checked when the focus leaves. The
// sign, the decimal point and the group separator are the user's locale's.

#include <limits>

#include "controls/CtrlEdit.h"

class CCtrlEdit::NumericBehavior : public CCtrlEdit::Behavior {
public:
    // Numeric flags, above the focus-loss options.
    static constexpr UINT PadWithZerosBeforeDecimal = 0x100, PadWithZerosAfterDecimal = 0x200,
                          DontPadWithZerosIfEmpty = 0x400, CleanupLeadingZeros = 0x800,
                          OnlyPositive = 0x1000, InsertDecimalWhenWholeFull = 0x2000,
                          AlwaysShowDecimals = 0x4000, ShowDecimalsUnlessAdjusting = 0x8000;

    // A negative whole-digit count means no negative numbers.
    NumericBehavior(CCtrlEdit* edit, int maxWholeDigits = 9, int maxDecimalPlaces = 4);

    void SetMaxWholeDigits(int count);
    int GetMaxWholeDigits() const { return m_nMaxWholeDigits; }
    void SetMaxDecimalPlaces(int count);
    int GetMaxDecimalPlaces() const { return m_nMaxDecimalPlaces; }
    void AllowNegative(BOOL allow = TRUE);
    void SetRange(double minimum, double maximum);
    double GetMin() const { return m_dMin; }
    double GetMax() const { return m_dMax; }
    double GetValue() const;
    int GetIntValue() const;
    void SetValue(double value, BOOL trimZeros = TRUE);
    void SetIntValue(int value);
    // Reads a mask such as "$#,###.##": what stands before the digits is the
    // prefix; '.' and ',' (or the locale's own two) mark the decimal point and
    // the grouping, which show in the locale's characters.
    void SetMask(const QString& mask);
    QChar GetDecimalPoint() const { return m_cDecimalPoint; }
    QChar GetGroupSeparator() const { return m_cGroupSeparator; }
    QChar GetNegativeSign() const { return m_cNegativeSign; }
    int GetDigitsInGroup() const { return m_nDigitsInGroup; }
    const QString& GetPrefix() const { return m_strPrefix; }

    virtual BOOL IsValid() const;
    virtual void ShowErrorMessage() const;

    QString ComposeValidText() override;
    void HandleChar(UINT ch, UINT repeat, UINT flags) override;
    void HandleKeyDown(UINT key, UINT repeat, UINT flags) override;
    void HandleKillFocus(CWnd* newWnd) override;

protected:
    // The user's number characters, as the locale gives them; the first
    // character of each counts and an empty one keeps the current one. A
    // decimal point that is also the group separator would make numbers
    // unreadable, so the grouping takes the other of '.' and ','. The
    // constructor calls it with the user's locale; the text is not
    // re-validated.
    void UseConventions(const QString& negativeSign, const QString& decimalPoint,
                        const QString& groupSeparator);
    // Digits, the first decimal point and, when a sign was anywhere, one sign
    // in front.
    QString GetNumericText(const QString& text) const;
    // The value as SetValue writes it.
    QString FormatValue(double value, bool trimZeros) const;
    void AdjustSeparators(int separatorsBefore);
    void Correct();

    int m_nMaxWholeDigits;
    int m_nMaxDecimalPlaces;
    QChar m_cNegativeSign = '-';
    QChar m_cDecimalPoint = '.';
    QChar m_cGroupSeparator = ',';
    int m_nDigitsInGroup = 0;
    QString m_strPrefix;
    double m_dMin = std::numeric_limits<double>::lowest();
    double m_dMax = std::numeric_limits<double>::max();
    bool m_bAdjustingSeparators = false;
};

class CCtrlEditNumeric : public CCtrlEdit, public CCtrlEdit::NumericBehavior {
public:
    CCtrlEditNumeric(int maxWholeDigits = 9, int maxDecimalPlaces = 4);
    QString ComposeValidText() override { return CCtrlEdit::NumericBehavior::ComposeValidText(); }
    void ApplyValidText() override { CCtrlEdit::ApplyValidText(); }
    BOOL IsCharAllowed(UINT ch) override { return CCtrlEdit::IsCharAllowed(ch); }
};

class CCtrlEditInteger : public CCtrlEditNumeric {
public:
    explicit CCtrlEditInteger(int maxWholeDigits = 9) : CCtrlEditNumeric(maxWholeDigits, 0) {}
};
