#pragma once

// Tool bars, windows of ours: a row of buttons (or several rows when they
// wrap) with images from a normal, a hot and a disabled image list,
// separators, check buttons and drop-down buttons.
//
// CToolBarCtrl is the common control: a click on an enabled button sends
// WM_COMMAND (the command id, BN_CLICKED) to the owner; the arrow of a
// drop-down button sends TBN_DROPDOWN instead; a click anywhere sends
// NM_CLICK first. With TBSTYLE_TOOLTIPS, resting on a button asks the owner
// for its tip with TTN_NEEDTEXT (the command id as idFrom).
//
// CToolBar is the class library's control bar over it: buttons loaded from
// a tool-bar resource, borders around the buttons, and the buttons' states
// asked of the owner through CCmdUI at idle time (WM_IDLEUPDATECMDUI).

#include <string>
#include <vector>

#include "platform/gdi/ImageList.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Wnd.h"

class CCmdTarget;
class QTimer;

struct TBBUTTON {
    int iBitmap = 0;  // image index; a separator's width (0: the default)
    int idCommand = 0;
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    DWORD_PTR dwData = 0;
    INT_PTR iString = -1;  // the button's text as a const char*, or -1
};

constexpr BYTE TBSTATE_CHECKED = 0x01, TBSTATE_PRESSED = 0x02, TBSTATE_ENABLED = 0x04,
               TBSTATE_HIDDEN = 0x08, TBSTATE_WRAP = 0x20;
constexpr BYTE TBSTYLE_BUTTON = 0x00, TBSTYLE_SEP = 0x01, TBSTYLE_CHECK = 0x02,
               TBSTYLE_GROUP = 0x04, TBSTYLE_CHECKGROUP = 0x06, TBSTYLE_DROPDOWN = 0x08;
constexpr UINT TBBS_BUTTON = TBSTYLE_BUTTON, TBBS_SEPARATOR = TBSTYLE_SEP,
               TBBS_CHECKBOX = TBSTYLE_CHECK, TBBS_DROPDOWN = TBSTYLE_DROPDOWN,
               TBBS_CHECKED = UINT(TBSTATE_CHECKED) << 8, TBBS_DISABLED = 0x0400;
// Window styles of the control.
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100, TBSTYLE_WRAPABLE = 0x0200, TBSTYLE_FLAT = 0x0800,
                CCS_TOP = 0x0001, CCS_NODIVIDER = 0x0040;
constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x0001;
// Control-bar styles (CToolBar::CreateEx).
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800, CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020,
                CBRS_ALIGN_TOP = 0x1000, CBRS_SIZE_DYNAMIC = 0x0400, CBRS_TOP = CBRS_ALIGN_TOP;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;

constexpr UINT TBN_FIRST = 0u - 700u;
constexpr UINT TBN_DROPDOWN = TBN_FIRST - 10u, TBN_HOTITEMCHANGE = TBN_FIRST - 13u;
constexpr UINT TTN_NEEDTEXT = 0u - 520u;
constexpr UINT TBDDRET_DEFAULT = 0;

// NM_CLICK: the command of the button clicked, -1 for none.
struct NMMOUSE {
    NMHDR hdr;
    DWORD_PTR dwItemSpec;
    DWORD_PTR dwItemData;
    POINT pt;
    LPARAM dwHitInfo;
};

struct NMTOOLBAR {
    NMHDR hdr;
    int iItem;  // the command id
    TBBUTTON tbButton;
    int cchText;
    const char* pszText;
    RECT rcButton;  // client coordinates of the tool bar
};

struct NMTBHOTITEM {
    NMHDR hdr;
    int idOld;
    int idNew;
    DWORD dwFlags;
};

// The owner fills szText (or points lpszText at a text of its own).
struct NMTTDISPINFO {
    NMHDR hdr;
    const char* lpszText;
    char szText[80];
    void* hinst;
    UINT uFlags;
    LPARAM lParam;
};

class CToolBarCtrl : public CWnd {
public:
    CToolBarCtrl();
    ~CToolBarCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    DWORD SetExtendedStyle(DWORD exStyle);
    DWORD GetExtendedStyle() const { return m_tbExStyle; }
    // Kept for the callers that set it; our buttons have one layout.
    void SetButtonStructSize(int) {}

    // The lists are not owned. Each returns the one it replaces.
    HIMAGELIST SetImageList(HIMAGELIST list);
    HIMAGELIST GetImageList() const { return m_images[0]; }
    HIMAGELIST SetHotImageList(HIMAGELIST list);
    HIMAGELIST GetHotImageList() const { return m_images[1]; }
    HIMAGELIST SetDisabledImageList(HIMAGELIST list);
    HIMAGELIST GetDisabledImageList() const { return m_images[2]; }

    // A button's size (all buttons but separators); default image + 7 by
    // image + 6. The bitmap size is the images' size.
    BOOL SetButtonSize(SIZE size);
    SIZE GetButtonSize() const { return m_buttonSize; }
    BOOL SetBitmapSize(SIZE size);
    SIZE GetBitmapSize() const { return m_bitmapSize; }

    BOOL AddButtons(int count, const TBBUTTON* buttons);
    BOOL InsertButton(int index, const TBBUTTON* button);
    BOOL DeleteButton(int index);
    int GetButtonCount() const { return int(m_buttons.size()); }
    BOOL GetButton(int index, TBBUTTON* button) const;
    std::string GetButtonText(int index) const;
    // The index of the button with that command, -1 when none.
    int CommandToIndex(UINT id) const;
    // In client coordinates; FALSE for a hidden button or a bad index.
    BOOL GetItemRect(int index, RECT* rect) const;
    // The button's index at a client point, -1 when there is none.
    int HitTest(POINT point) const;

    // By command id; -1 from GetState when there is no such button.
    BOOL SetState(UINT id, UINT state);
    int GetState(UINT id) const;
    BOOL EnableButton(UINT id, BOOL enable = TRUE);
    BOOL CheckButton(UINT id, BOOL check = TRUE);
    BOOL PressButton(UINT id, BOOL press = TRUE);
    BOOL HideButton(UINT id, BOOL hide = TRUE);
    BOOL IsButtonEnabled(UINT id) const;
    BOOL IsButtonChecked(UINT id) const;
    BOOL IsButtonHidden(UINT id) const;
    // The button under the pointer, -1 when none.
    int GetHotItem() const { return m_hot; }

    // Sizes the bar to its buttons (the parent's width with CCS_TOP).
    void AutoSize();
    // The size all buttons take in their rows.
    BOOL GetMaxSize(SIZE* size) const;
    // Lays the buttons out in that many rows (or more when larger is set and
    // they do not fit fewer); rect gets their bounding rectangle.
    void SetRows(int rows, BOOL larger, RECT* rect);
    int GetRows() const;
    // Horizontal padding in the low word, vertical in the high word.
    DWORD GetPadding() const { return MAKELPARAM(m_padding.cx, m_padding.cy); }

protected:
    struct Button {
        TBBUTTON b;
        std::string text;
        RECT rect{};
    };
    // Where the buttons start inside the client area.
    virtual POINT ButtonOrigin() const { return {0, 0}; }
    // Drawn after the buttons.
    virtual void DrawFrame(HDC) {}
    void Layout();
    int ButtonWidth(const Button& button) const;
    bool IsSeparator(const Button& button) const { return (button.b.fsStyle & TBSTYLE_SEP) != 0; }
    // The arrow part of a drop-down button with TBSTYLE_EX_DRAWDDARROWS.
    bool HasArrow(const Button& button) const;
    void SendCommand(const Button& button);
    LRESULT Notify(UINT code, void* header);

    int OnCreate() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnMouseLeave() override;
    void OnCaptureChanged(CWnd* newCapture) override;

    std::vector<Button> m_buttons;
    DWORD m_tbExStyle = 0;
    HIMAGELIST m_images[3] = {nullptr, nullptr, nullptr};
    SIZE m_bitmapSize{16, 15};
    SIZE m_buttonSize{23, 22};
    SIZE m_padding{7, 6};
    int m_hot = -1;
    int m_pressed = -1;  // the button held down, -1 when none

private:
    void SetHot(int index);
    void ShowTip();
    QTimer* m_tipTimer = nullptr;
    int m_tipButton = -1;
};

class CToolBar : public CToolBarCtrl {
public:
    CToolBar();
    ~CToolBar() override;

    // ctrlStyle: TBSTYLE_...; style: window and CBRS_ styles; borders: the
    // space left, top, right and bottom of the buttons.
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                  RECT borders = RECT{0, 0, 0, 0}, UINT id = AFX_IDW_TOOLBAR);
    // Buttons and the button size from tool-bar resource id, images from the
    // bitmap of the same number (the normal list, owned by the bar). FALSE
    // when the resource is missing or unreadable.
    BOOL LoadToolBar(UINT id);
    // Plain buttons with these commands (0: a separator), images in order.
    BOOL SetButtons(const UINT* ids, int count);
    void SetSizes(SIZE button, SIZE image);

    CToolBarCtrl& GetToolBarCtrl() { return *this; }
    int GetCount() const { return GetButtonCount(); }
    UINT GetItemID(int index) const;
    // image: a separator's width.
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    // TBBS_ style with the state in the high byte (TBBS_CHECKED,
    // TBBS_DISABLED).
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void SetButtonText(int index, const char* text);
    RECT GetBorders() const { return m_borders; }
    DWORD GetBarStyle() const { return m_barStyle; }

    // The bar's size laid out along the top: the parent's width when stretch
    // is set, else its buttons' width; the height of its rows and borders.
    SIZE CalcFixedLayout(BOOL stretch, BOOL horizontal);
    // Asks target the state of every button (CCmdUI: Enable, SetCheck); a
    // command no one carries out is disabled when disableIfNoHandler is set.
    void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler);

protected:
    POINT ButtonOrigin() const override { return {m_borders.left, m_borders.top}; }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void DrawFrame(HDC dc) override;

private:
    RECT m_borders{0, 0, 0, 0};
    DWORD m_barStyle = 0;
    HIMAGELIST m_ownImages = nullptr;
};

// Sends msg to every window below root (WM_IDLEUPDATECMDUI at idle time).
void SendMessageToDescendants(CWnd* root, UINT msg, WPARAM wParam, LPARAM lParam);
