#pragma once

// CComboBox: a combo box over QComboBox inside the window. What the user
// does reaches the parent as WM_COMMAND with the CBN_ codes; the parent
// offers each to the combo first (OnChildNotify), as MFC reflects them.
//
// Qt draws the combo; the window paints on an overlay over it, transparent
// except where WM_PAINT or a window DC drew (a frame, say). Keys, characters and
// the mouse over the combo (its edit part included) reach WindowProc as
// their messages once each and go on to the combo in the default handling
// (see HostWnd.h); OnComboKey sees each key down first. The combo draws its
// own edge: WS_BORDER and WS_VSCROLL are its list's, as on Windows.
// Owner-drawn combos (CBS_OWNERDRAW...) draw their list items, and the
// selection field of a list-only combo, through WM_DRAWITEM to the parent,
// with the item height from WM_MEASUREITEM; the parent offers both to the
// combo first, which hands them to DrawItem and MeasureItem.

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/HostWnd.h"

class QComboBox;
class QImage;
class QSize;
class QPoint;

constexpr DWORD CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
                CBS_OWNERDRAWVARIABLE = 0x20, CBS_HASSTRINGS = 0x200;
constexpr UINT CBN_SELCHANGE = 1, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITUPDATE = 6,
               CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9;
constexpr int CB_ERR = -1;

struct DELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    UINT_PTR itemData;
};

class CComboBox : public CHostWnd {
public:
    ~CComboBox() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QComboBox* GetCombo() const;

    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(int index);
    // Deletes every item, last first, so owner-drawn ones see each go.
    void ResetContent();
    // A value kept with an item; CB_ERR when there is no such item.
    int SetItemData(int index, UINT_PTR data);
    // 0 for an item without one; CB_ERR when there is no such item.
    UINT_PTR GetItemData(int index) const;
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
    // Key downs of the combo (WM_KEYDOWN); TRUE takes the key from the
    // combo's own handling.
    virtual BOOL OnComboKey(UINT key);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    BOOL IsOwnerDrawn() const;
    // The owner-drawn items' height, from MeasureItem.
    int GetItemHeight(int index) const;

protected:
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Arrows and characters choose items.
    UINT OnGetDlgCode() override { return DLGC_WANTCHARS | DLGC_WANTARROWS; }
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    // Paints nothing: the combo itself is Qt's drawing, under the overlay.
    void OnPaint() override;
    bool HasClientEdge() const override { return false; }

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
    // A left-button release the dropped list took, as the mouse message,
    // at the point in client coordinates.
    void ForwardMouse(UINT msg, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, QPoint at);

    Combo* m_combo = nullptr;        // a child of the widget
    QPointer<QWidget> m_comboAlive;  // m_combo while it lives
    Overlay* m_overlay = nullptr;    // a child of the combo, over its parts
    int m_droppedWidth = 0;
    mutable int m_itemHeight = -1;  // -1 until measured
    bool m_focused = false;
    bool m_leftHeld = false;
};
