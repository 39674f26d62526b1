#pragma once

// CListBox: a single-selection list box over QListWidget inside the window.
// With LBS_NOTIFY what the user does reaches the parent as WM_COMMAND with
// LBN_SELCHANGE (the selection moved, by the mouse or a key) and LBN_DBLCLK
// (an item double-clicked); the parent offers each to the list first
// (OnChildNotify), as MFC reflects them. Selections made in code tell
// nothing, as on Windows. WS_VSCROLL shows the vertical scroll bar when the
// items need it.
//
// Keys and the mouse reach WindowProc once each and go on to the list (see
// HostWnd.h): the arrows, pages, Home and End move the selection, a typed
// letter selects the next item that begins with it, and the dialog manager
// keeps Tab, Enter and Escape. Items are the font's height; without
// LBS_NOINTEGRALHEIGHT the window takes a height of whole items whenever it
// is sized or its font changes, so no item shows cut off at the bottom. The items draw in the
// colours the parent answers to WM_CTLCOLORLISTBOX (COLOR_WINDOWTEXT on COLOR_WINDOW when it leaves
// them), the selected one in COLOR_HIGHLIGHTTEXT on COLOR_HIGHLIGHT, asked again on
// WM_SYSCOLORCHANGE.

#include <string>

#include "platform/ui/HostWnd.h"

class QListWidget;

constexpr DWORD LBS_NOTIFY = 0x1, LBS_NOINTEGRALHEIGHT = 0x100;
constexpr UINT LBN_SELCHANGE = 1, LBN_DBLCLK = 2;
constexpr int LB_ERR = -1;

class CListBox : public CHostWnd {
public:
    CListBox();
    ~CListBox() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QListWidget* GetList() const;

    // The new item's index.
    int AddString(const char* text);
    // At index, or at the end for -1; LB_ERR past the end.
    int InsertString(int index, const char* text);
    // The items left; LB_ERR for no such item.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    // The selected item, LB_ERR when none.
    int GetCurSel() const;
    // Selects index and scrolls it into view; -1, or an index past the end,
    // selects nothing and gives LB_ERR.
    int SetCurSel(int index);
    // The item's text and its length; LB_ERR (text emptied) for no such item.
    int GetText(int index, std::string& text) const;
    int GetTextLen(int index) const;
    // The height of every item: the font's.
    int GetItemHeight() const;
    // A pointer kept with an item, never touched by the list; LB_ERR when
    // there is no such item (null then for GetItemDataPtr).
    int SetItemDataPtr(int index, void* data);
    void* GetItemDataPtr(int index) const;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    long GetAccessibleRole(long element) override;

protected:
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void OnSysColorChange() override;
    // Items are never lower than this (a check list's boxes); set before
    // Create.
    int m_minItemHeight = 0;

private:
    class List;
    class RowHeight;
    void Notify(UINT code);
    void UpdateColors();
    void FitWholeItems();

    List* m_list = nullptr;         // a child of the widget
    RowHeight* m_rows = nullptr;    // the list's delegate
    mutable int m_itemHeight = -1;  // -1 until measured in the current font
    bool m_fitting = false;
};
