#pragma once

// A push button with a grey drop-down triangle at its right end: a click
// opens a popup menu under it, which its owner may adjust first. The chosen
// command goes to the button's owner; the parent gets no BN_CLICKED.

#include "controls/CtrlBtnMac.h"
#include "platform/ui/Menu.h"

class ICtrlBtnMenuModify {
public:
    virtual ~ICtrlBtnMenuModify() = default;
    virtual void ModifyMenu(UINT menuId, CMenu* popup) = 0;
};

class CCtrlBtnMenu : public CCtrlBtnMac {
public:
    BOOL Create(UINT menuId, const char* caption, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, int arrowWidth = 13, BOOL split = FALSE);
    void SetMenuModifier(ICtrlBtnMenuModify* modifier) { m_modifier = modifier; }
    // A button that opens a menu.
    long GetAccessibleRole(long element) override;
    DWORD GetAccessibleState(long element) override;

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override;
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // TRUE: handled here, the parent gets no BN_CLICKED.
    BOOL OnClicked();

private:
    UINT m_menuId = 0;
    ICtrlBtnMenuModify* m_modifier = nullptr;  // not owned
    int m_arrowWidth = 13;
    BOOL m_split = FALSE;
};
