/*
 * Picks one of four member behaviours by the mask and makes it active. SetMask tries the cases in
 * a fixed order, free text, date and time layouts, numbers, then the general mask, and the first
 * match wins.
 */
#include "controls/CtrlEditMultiMasked.h"

CCtrlEditMultiMasked::CCtrlEditMultiMasked()
    : m_text(this, 0, "%'*\"+?><:\\"), m_number(this, 9, 4), m_masked(this), m_dateTime(this) {
    SetActiveBehavior(&m_text);
}

void CCtrlEditMultiMasked::SetMask(const QString& mask) {
    // Stored whatever the choice, so the masked behaviour can give back the last mask even while
    // inactive.
    m_masked.StoreMask(mask);
    if (!mask.contains('#')) {
        SetActiveBehavior(&m_text);
        m_text.SetMaxLength(int(mask.size()));
        return;
    }
    // The layouts of dates and times; what shows are the locale's separators.
    static const struct {
        const char* mask;
        UINT flags;
    } layouts[] = {
        {"##/##/#### ##:##:##", 0x4000},
        {"##/##/#### ##:##", 0},
        {"##/##/####", 0x100},
        {"##:##:##", 0x4200},
        {"##:##.##", 0xF200},
        {"##:##", 0x200},
    };
    for (const auto& layout : layouts) {
        if (mask != layout.mask)
            continue;
        SetActiveBehavior(&m_dateTime);
        m_dateTime.ChangeFlags(layout.flags, 0);
        if (layout.flags == 0xF200) {
            // Minutes, seconds and hundredths.
            m_dateTime.SetFractionScale(100);
            m_dateTime.ChangeFlags(0xC000, 0);
            m_dateTime.SetFractionSeparator('.');
        }
        return;
    }
    const QString digits = mask.mid(mask.indexOf('#'));
    const QChar point = m_number.GetDecimalPoint(), group = m_number.GetGroupSeparator();
    // Judged from the first '#' on, so a prefix as in $#,### does not matter. A trailing point or
    // separator rules a number out.
    bool number = !digits.endsWith(point) && !digits.endsWith(group);
    for (QChar c : digits)
        number = number && (c == '#' || c == point || c == group);
    if (number) {
        SetActiveBehavior(&m_number);
        m_number.SetMask(mask);
        return;
    }
    SetActiveBehavior(&m_masked);
    // The mask was stored above, and SetMask returns early on an unchanged one. Clearing it first
    // gets the text checked.
    m_masked.StoreMask(QString());
    m_masked.SetMask(mask);
}
