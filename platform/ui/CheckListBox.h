#pragma once

// CCheckListBox: a list box whose every item carries a check box, clear,
// checked or indeterminate, as MFC's check list. A click on an item's box
// (or a double click there), or Space on the selected item, turns its check
// over before the selection
// moves to it, then tells the parent with WM_COMMAND and CLBN_CHKCHANGE.
// A clear box becomes checked, a checked or indeterminate one clear.
// Checks set in code tell nothing.

#include "platform/ui/ListBox.h"

class QListWidgetItem;

constexpr UINT CLBN_CHKCHANGE = 40;

class CCheckListBox : public CListBox {
public:
    CCheckListBox();
    ~CCheckListBox() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE; any other non-zero
    // value checks.
    void SetCheck(int index, int check);
    // LB_ERR for no such item.
    int GetCheck(int index) const;
    // The item's box in client coordinates; empty for no such item.
    RECT GetCheckRect(int index) const;

protected:
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    // The item whose box the mouse message being handled hits, else -1.
    int CheckHit(POINT point) const;
    void Toggle(int index);
};
