#pragma once

// A date and a time on one edit: the date at 0 to 9, a space, the time from
// 11 on; flags reduce it to the date alone (0x100) or the time alone
// (0x200). A full date and time is checked against the date range's first
// day at the time range's start and its last day at the time range's end.

#include "controls/CtrlEditTime.h"

class CCtrlEdit::DateTimeBehavior : public CCtrlEdit::DateBehavior, public CCtrlEdit::TimeBehavior {
public:
    static constexpr UINT DateOnly = 0x100, TimeOnly = 0x200;

    explicit DateTimeBehavior(CCtrlEdit* edit);

    BOOL ChangeFlags(UINT add, UINT remove) override;
    BOOL IsValid() const override;
    BOOL IsWithinRange(const EditDateTime& value, BOOL dateOnly) const override;
    void ShowErrorMessage() const override;

    QString ComposeValidText() override;
    void HandleChar(UINT ch, UINT repeat, UINT flags) override;
    void HandleKeyDown(UINT key, UINT repeat, UINT flags) override;
    void HandleKillFocus(CWnd* newWnd) override;

private:
    bool IsDateOnly() const { return m_uFlags & DateOnly; }
    bool IsTimeOnly() const { return !(m_uFlags & DateOnly) && (m_uFlags & TimeOnly); }
};
