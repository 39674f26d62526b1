/*
 * Offers messages to dialog navigation first, the rest to CWnd.
 */
#include "controls/CtrlPanel.h"

BOOL CCtrlPanel::PreTranslateMessage(MSG* msg) {
    if (IsDialogMessage(msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}
