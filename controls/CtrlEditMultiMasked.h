#pragma once

// One edit for cells of every kind: the mask chooses the behaviour. Date,
// time and date-time masks choose the date-time behaviour in their mode, a
// mask of '#' with decimal point and grouping the numbers, any other mask
// with '#' the masked text, and a mask without '#' free text of at most the
// mask's length. The behaviours keep their settings while inactive.

#include "controls/CtrlEditAlphanumeric.h"
#include "controls/CtrlEditDateTime.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"

class CCtrlEditMultiMasked : public CCtrlEdit {
public:
    CCtrlEditMultiMasked();

    void SetMask(const QString& mask);

    CCtrlEdit::AlphanumericBehavior& GetTextBehavior() { return m_text; }
    CCtrlEdit::NumericBehavior& GetNumericBehavior() { return m_number; }
    CCtrlEdit::MaskedBehavior& GetMaskedBehavior() { return m_masked; }
    CCtrlEdit::DateTimeBehavior& GetDateTimeBehavior() { return m_dateTime; }

private:
    CCtrlEdit::AlphanumericBehavior m_text;
    CCtrlEdit::NumericBehavior m_number;
    CCtrlEdit::MaskedBehavior m_masked;
    CCtrlEdit::DateTimeBehavior m_dateTime;
};
