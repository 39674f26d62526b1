#pragma once

// CComboBox: a combo box over QComboBox inside the window. What the user
// does reaches the parent as WM_COMMAND with the CBN_ codes; the parent
// offers each to the combo first (OnChildNotify), as MFC reflects them.
//
// Qt draws the combo; the window paints on an overlay over it, transparent
// except where WM_PAINT or a window DC drew (a frame, say). The left button and
// the mouse's moves over the combo (its edit part included) reach
// WindowProc as the mouse messages. Owner-drawn combos (CBS_OWNERDRAW...)
// draw their list items, and the selection field of a list-only combo,
// through DrawItem, with the item height from MeasureItem.

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Wnd.h"

class QComboBox;
class QImage;
class QSize;
class QPoint;

constexpr DWORD CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
                CBS_OWNERDRAWVARIABLE = 0x20, CBS_HASSTRINGS = 0x200;
constexpr UINT CBN_SELCHANGE = 1, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITUPDATE = 6,
               CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9;
constexpr int CB_ERR = -1;

constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODA_SELECT = 2, ODA_FOCUS = 4;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    UINT_PTR itemData;
};

struct DELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    UINT_PTR itemData;
};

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

    BOOL IsOwnerDrawn() const;
    // The owner-drawn items' height, from MeasureItem.
    int GetItemHeight(int index) const;

protected:
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSize(UINT type, int cx, int cy) override;
    // Paints nothing: the combo itself is Qt's drawing, under the overlay.
    void OnPaint() override;

    // Owner draw. DrawItem gets a DC over the item alone, its text colour
    // COLOR_WINDOWTEXT and background COLOR_WINDOW, and the control's font.
    // MeasureItem comes with the font's height filled in; it is asked when
    // the height is first needed and again after RemeasureItems.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    virtual void DeleteItem(DELETEITEMSTRUCT* item);
    void RemeasureItems();

    void Notify(UINT code);

private:
    class Combo;
    class Overlay;
    class ItemDelegate;
    friend class Combo;
    // The item drawn by DrawItem on a bitmap of that logical size at scale
    // pixels per logical pixel.
    QImage DrawnItem(int index, UINT state, QSize size, double scale);
    // A left-button or move event of the combo's own widgets as a mouse
    // message, at the point in client coordinates.
    void ForwardMouse(UINT msg, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, QPoint at);

    Combo* m_combo = nullptr;      // a child of the widget
    Overlay* m_overlay = nullptr;  // a child of the combo, over its parts
    int m_droppedWidth = 0;
    mutable int m_itemHeight = -1;  // -1 until measured
    bool m_focused = false;
    bool m_leftHeld = false;
};
