#pragma once

// The base of the side bars and the burn page: keyboard navigation between
// its children as in a dialog (Tab, arrows within a group, mnemonics).

#include "platform/ui/Wnd.h"

class CCtrlPanel : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* msg) override;
};
