#pragma once

// CComboBox: a combo box over QComboBox inside the window. What the user
// does reaches the parent as WM_COMMAND with the CBN_ codes; the parent
// offers each to the combo first (OnChildNotify), as MFC reflects them.

#include <string>

#include "platform/ui/Wnd.h"

class QComboBox;

constexpr DWORD CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
                CBS_HASSTRINGS = 0x200;
constexpr UINT CBN_SELCHANGE = 1, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITUPDATE = 6,
               CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9;
constexpr int CB_ERR = -1;

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QComboBox* GetCombo() const;

    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(int index);
    int GetCount() const;
    int GetCurSel() const;
    // Sets the selection without a notification; -1 clears it.
    int SetCurSel(int index);
    std::string GetLBText(int index) const;
    // The first item after start that begins with text (without case),
    // selected and shown in the edit part; CB_ERR when none.
    int SelectString(int start, const char* text);
    int FindStringExact(int start, const char* text) const;
    // The edit part's selection: start in the low word, end in the high.
    DWORD GetEditSel() const;
    BOOL SetEditSel(int start, int end);
    BOOL GetDroppedState() const;
    void ShowDropDown(BOOL show = TRUE);
    int GetDroppedWidth() const { return m_droppedWidth; }
    int SetDroppedWidth(int width);
    void SetWindowText(const char* text);
    std::string GetWindowText() const;

    // Reached by the combo's own notifications before the parent sees them;
    // TRUE keeps them from the parent.
    virtual BOOL OnReflect(UINT code);
    // Key downs of the combo; TRUE takes the key from the combo's own
    // handling.
    virtual BOOL OnComboKey(UINT key);

protected:
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSize(UINT type, int cx, int cy) override;

    void Notify(UINT code);

private:
    class Combo;
    friend class Combo;
    Combo* m_combo = nullptr;  // a child of the widget
    int m_droppedWidth = 0;
    bool m_focused = false;
};
