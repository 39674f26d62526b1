#pragma once

// The drop-down list of the loaded transitions, each with its thumbnail from
// the program-wide effect icons, optionally headed by an entry without an
// effect. Each item's data is its CEffect (null for the heading entry).

#include "controls/CtrlComboBox.h"

class CEffect;
class CEffectMgr;

class CCtrlEffectCombo : public CCtrlComboBox {
public:
    // mgr null: the program's effect manager. Item 0 is selected.
    BOOL Create(BOOL leadingEntry, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CEffectMgr* mgr = nullptr);
    CEffect* GetEffect(int item) const;
    CEffectMgr* GetEffectMgr() const { return m_mgr; }
    BOOL HasLeadingEntry() const { return m_leading; }

private:
    CEffectMgr* m_mgr = nullptr;
    BOOL m_leading = FALSE;
};
