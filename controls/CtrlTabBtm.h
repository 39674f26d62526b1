#pragma once

// The bottom tab strip: trapezoid tabs hanging from a line at the top,
// overlapping by half their height, with scroll buttons at the left while
// they do not fit. The current tab stands in front, white and bold, open at
// the top. Multi-selection, renaming in place and dragging tabs to move or
// copy them are switched on by style bits. Every event reaches the parent
// as WM_NOTIFY with an NMTABBTM record.

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Drawing.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/Wnd.h"

class QLineEdit;

constexpr DWORD TBS_EQUALWIDTH = 0x01, TBS_FOURBUTTONS = 0x02, TBS_AUTOHIDEBUTTONS = 0x04,
                TBS_TOOLTIPS = 0x08, TBS_MULTISEL = 0x10, TBS_RENAME = 0x20, TBS_DRAGMOVE = 0x40,
                TBS_DRAGCOPY = 0x80;

// Notification codes.
constexpr UINT TABBTM_LBUTTONDOWN = 1, TABBTM_RBUTTONDOWN = 2, TABBTM_SELCHANGE = 3,
               TABBTM_MULTISEL = 4, TABBTM_MOVED = 5, TABBTM_COPIED = 6, TABBTM_ENDEDIT = 7,
               TABBTM_FAILED = 8;
// Hit codes.
constexpr int TABBTM_HIT_FIRST = -1, TABBTM_HIT_PREV = -2, TABBTM_HIT_NEXT = -3,
              TABBTM_HIT_LAST = -4, TABBTM_HIT_NONE = -5;
// Operation results.
constexpr int TABBTM_NOMEMORY = -1, TABBTM_RANGE = -2, TABBTM_NORENAME = -3, TABBTM_NOMULTISEL = -4,
              TABBTM_NOTCURRENT = -5, TABBTM_EDITING = -6, TABBTM_TOOLONG = -7;

class CCtrlTabBtm : public CWnd {
public:
    struct NMTABBTM {
        NMHDR hdr;
        int index;         // the tab, or a negative hit code
        char caption[32];  // empty for a negative index
        void* data;
        RECT captionRect;
        int x, y;  // the mouse point, 0 when none applies
        BOOL current;
        BOOL selected;
    };

    struct CCtrlTabBtmItem {
        std::string caption;
        void* data = nullptr;
        RECT tab{};
        RECT captionRect{};
        HRGN region = nullptr;
        BYTE shape = 0;  // 0 hidden, 1/2 half tab (current / not), 3 whole, 4 cut
        BOOL current = FALSE;
        BOOL selected = FALSE;
        BOOL changed = FALSE;
        ~CCtrlTabBtmItem();
    };

    // The arrow glyphs, 8 x 7 each: first, previous, next, last; the most
    // significant bit is the leftmost pixel, 0 is ink.
    static const BYTE kGlyphRows[7][4];

    CCtrlTabBtm();
    ~CCtrlTabBtm() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetTabFont(const LOGFONT* font, BOOL redraw);
    void SetBackColor(COLORREF colour) {
        m_background = colour;
        m_ownBackground = true;
    }
    // Dragging needs the cursor of its kind.
    void SetDragCursors(bool move, bool copy) {
        m_moveCursor = move;
        m_copyCursor = copy;
    }

    // Button skins: 0 for the first and previous buttons, 1 for the next
    // and last. Four state images of equal size (normal, hot, pressed, and
    // one unused), side by side or stacked, each drawn as a nine-grid whose
    // borders keep their size. The strip takes the bitmap; null removes it.
    void SetButtonSkin(int which, HBITMAP skin, BOOL sideBySide, int left, int right, int top,
                       int bottom);
    // Glyph colours for the normal, hot and pressed buttons (the fourth is
    // never chosen). Used only while the first skin is set: each paint
    // without it resets them to the button text colour.
    void SetGlyphColours(const COLORREF colours[4]);
    // With style 0x08: created by the owner, who adds the texts of tool
    // i + 1 for tab i and of tools -1 to -4 for the scroll buttons; the
    // strip keeps their rectangles and keeps each text with its tab.
    CToolTipCtrl& GetToolTip() { return m_tooltip; }
    BOOL PreTranslateMessage(MSG* msg) override;

    int HitTest(int x, int y) const;

    // A tab list whose tabs are its elements 1..n.
    long GetAccessibleRole(long element) override;
    std::string GetAccessibleName(long element) override;
    DWORD GetAccessibleState(long element) override;
    long GetAccessibleElementCount() override;
    RECT GetAccessibleElementRect(long element) override;

    int SelectTab(int index, BOOL scroll, BOOL toggle);
    int SetMultiSel(int index, BOOL mark, BOOL toggle);
    int InsertTab(int index, const std::string& caption, void* data);
    int DeleteTab(int index);
    int MoveTab(int from, int to, BOOL notify);
    int CopyTab(int from, int to, BOOL notify);
    int RenameTab(int index, BOOL fromMouse);

    int GetTabCount() const { return int(m_tabs.size()); }
    int GetCurTab() const { return m_current; }
    int GetFirstShown() const { return m_first; }
    const CCtrlTabBtmItem& GetItem(int index) const { return *m_tabs[index]; }
    // 0 hidden, 1 normal, 2 hot, 3 pressed: previous, next, first, last.
    int GetButtonState(int k) const { return m_buttons[k]; }
    int GetDropPosition() const { return m_drop; }
    int GetDragSource() const { return m_dragSource; }
    bool IsRenaming() const { return m_edit != nullptr; }
    QLineEdit* GetRenameEdit() const { return m_edit; }

    void Layout(int request, int index);

protected:
    void PreSubclassWindow();
    void OnPaint() override;
    void OnSysColorChange() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnMouseLeave() override;
    void OnTimer(UINT_PTR id) override;

private:
    enum Button { PREV, NEXT, FIRST, LAST };
    int MeasureTabs();
    void PositionTabs(int dx);
    void Fill();
    void Apply(int first);
    int ButtonCount() const { return (GetStyle() & TBS_FOURBUTTONS) ? 4 : 2; }
    bool ButtonsShown() const { return m_buttons[PREV] != 0 && m_buttons[NEXT] != 0; }
    int TabsStart() const;
    RECT HitRect(int hit) const;
    int OnPress(int hit, UINT flags, int x, int y);
    LRESULT Notify(UINT code, int index, int x = 0, int y = 0);
    void DrawTab(HDC dc, const CCtrlTabBtmItem& tab, HFONT font);
    void PlaceRenameEdit(int dx, int index);
    RECT EditRect(const CCtrlTabBtmItem& tab, const std::string& measured) const;
    void EndRename(bool keep, int index);
    void SetDragCursor(int kind);
    struct Skin {
        HBITMAP bitmap = nullptr;  // owned
        BOOL sideBySide = FALSE;
        int left = 0, right = 0, top = 0, bottom = 0;
    };
    void DrawSkin(HDC dc, const Skin& skin, int state, const RECT& r);
    // Tooltip upkeep: tool ids are tab index + 1, the buttons -1 to -4.
    static UINT_PTR ToolId(int k) { return UINT_PTR(INT_PTR(k)); }
    void SetToolRect(int k, const RECT& r);
    // Gives tool to the text of tool from (removes to when from has none).
    void MoveToolText(int from, int to);

    bool m_moveCursor = false, m_copyCursor = false;
    int m_cursor = 0;  // 0 none, 1 move, 2 copy
    HFONT m_font = nullptr;
    HFONT m_bold = nullptr;
    int m_current = -1;
    int m_first = 0;
    int m_drop = 0;
    int m_buttons[4] = {};
    int m_dragSource = TABBTM_HIT_NONE;
    DWORD m_lastStep = 0;
    bool m_ctrl = false;  // Ctrl as the last mouse message had it
    COLORREF m_glyphColours[4] = {};
    Skin m_skins[2];
    CToolTipCtrl m_tooltip;
    QLineEdit* m_edit = nullptr;  // a child of the widget while a caption is edited
    std::string m_oldCaption;
    std::vector<std::unique_ptr<CCtrlTabBtmItem>> m_tabs;
    COLORREF m_background;
    bool m_ownBackground = false;  // set by the owner, else the face colour
};
