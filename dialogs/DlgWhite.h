#pragma once

// A dialog on white, its controls' text dark on it whatever the desktop's
// colours: the page of the splash, the tip of the day and the About box.

#include "platform/ui/Dialog.h"

class CDlgWhite : public CDialog {
public:
    using CDialog::CDialog;

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
};
