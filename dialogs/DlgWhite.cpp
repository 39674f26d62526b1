/*
 * Fills the whole client area with the stock white brush, and returns that brush for controls with
 * black text.
 */
#include "dialogs/DlgWhite.h"

BOOL CDlgWhite::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return TRUE;
}

HBRUSH CDlgWhite::OnCtlColor(HDC dc, CWnd*, UINT) {
    SetTextColor(dc, RGB(0, 0, 0));
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}
