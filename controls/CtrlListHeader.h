#pragma once

// CCtrlListHeader: the header of the program's report lists. It draws its
// columns itself (image, text with ellipsis, sort arrow, bitmap), keeps a
// record per column (fixed width, width limits, tooltip, whether the column
// may leave the header), can size the columns to fill the parent, holds a
// divider drag inside the widths allowed, and moves columns with a floating
// picture of the column and a pair of arrows at the insertion point.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/HeaderCtrl.h"
#include "platform/ui/ToolTip.h"

class CCtrlListHeaderDrag;
class CCtrlListHeaderDrop;

// Style bits of a column record; the others are the owner's.
constexpr UINT HDIS_FIXEDWIDTH = 0x04, HDIS_KEEPINSIDE = 0x10;

struct HDITEMEX {
    UINT style = 0;
    int minWidth = 0;
    int maxWidth = 0;  // 0 or less: unlimited
    std::string tooltip;
};

class CCtrlListHeader : public CHeaderCtrl {
public:
    static constexpr int kUnlimited = 0x4000;
    // The one tool: the column under the pointer.
    static constexpr UINT_PTR kToolId = 0xFF37ED5D;

    CCtrlListHeader();
    ~CCtrlListHeader() override;

    void SetSortMark(int column, BOOL ascending);
    int GetSortMark(BOOL* ascending = nullptr) const;
    int SetItemStyle(int column, UINT style);
    // 0 when column has no record; a fixed column's limits are its width.
    int GetItemEx(int column, HDITEMEX* record) const;
    // Limits and tooltip of a column; 0 when it has no record.
    int SetItemEx(int column, const HDITEMEX& record);
    // Sizes the columns after pivot (all of them for -1) to fill the parent.
    void ResizeColumns(int pivot = -1);

    void SetAutoSize(BOOL on) { m_autoSize = on != FALSE; }
    void SetDoubleBuffer(BOOL on) { m_doubleBuffer = on != FALSE; }
    void SetWidenLayout(BOOL on) { m_widenLayout = on != FALSE; }
    void SetFixedHeight(int height) { m_fixedHeight = height; }
    void SetNoDropCursor(UINT id) { m_noDropCursor = id; }
    void SetTargetWnd(CWnd* target) { m_target = target; }
    void SetMarkerColor(COLORREF colour) { m_markerColour = colour; }

    // The column drag: the insertion point (-1 none), and where the cursor
    // is (0 header, 1 target window, 2 outside and refused, -1 elsewhere).
    int GetDropPosition() const { return m_dropPos; }
    int GetDropState() const { return m_dropState; }
    BOOL IsDragging() const { return m_dragging; }
    // The floating windows while they exist.
    CWnd* GetDropMarker() const;
    CWnd* GetDragPicture() const;
    // The tooltips of the columns.
    const CToolTipCtrl& GetToolTip() const { return m_tip; }

    // One column's contents inside rect (already narrowed by the spacing).
    virtual void DrawItem(HDC dc, RECT rect, const HDITEM* item, BOOL sortMark, BOOL ascending);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnCancelMode() override;
    void OnSysColorChange() override;
    int OnCreate() override;
    void OnDestroy() override;

private:
    friend class CCtrlListHeaderDrag;
    // The pressed column: its description, text and record.
    struct Pressed {
        HDITEM item{};
        char text[81]{};
        HDITEMEX record;
    };
    void HitAt(POINT client);
    int OrderOf(int column) const;
    LRESULT OnHotDivider(WPARAM wParam, LPARAM lParam);
    void ReadPressed();
    void InvalidateColumn(int column);
    void EndDrag();
    void LoadColours();
    void SetOwnFont(HFONT font);
    // Points the tool at the column under point, with its tooltip.
    void ToolHitTest(POINT point);

    std::vector<HDITEMEX> m_records;
    bool m_doubleBuffer = true;
    int m_spacing = 6;
    int m_imageWidth = 0, m_imageHeight = 0;
    int m_arrowWidth = 8, m_arrowHeight = 8;
    bool m_widenLayout = false;
    UINT m_noDropCursor = 0;
    CWnd* m_target = nullptr;
    RECT m_targetRect{};
    int m_dropState = 0;
    int m_hitItem = -1;
    int m_hitOrder = -1;
    HDHITTESTINFO m_hitInfo{};
    bool m_dividerResizable = false;
    Pressed m_pressed;
    bool m_autoSize = false;
    bool m_sizing = false;
    bool m_tracking = false;
    std::vector<int> m_followingWidths;
    int m_followingTotal = 0;
    int m_dropPos = -1;
    COLORREF m_markerColour = RGB(255, 0, 0);
    // Both delete themselves when their windows go.
    CCtrlListHeaderDrop* m_marker = nullptr;
    CCtrlListHeaderDrag* m_picture = nullptr;
    bool m_buttonPressed = false;
    bool m_dragging = false;
    UINT m_buttonFlags = 0;
    POINT m_pressPoint{};
    bool m_ascending = false;
    int m_sortColumn = -1;
    COLORREF m_hilite = 0, m_shadow = 0, m_face = 0, m_text = 0;
    HFONT m_font = nullptr;
    bool m_ownFont = false;
    int m_fixedHeight = -1;
    CToolTipCtrl m_tip;
};

// The picture of the dragged column that follows the cursor.
class CCtrlListHeaderDrag : public CWnd {
public:
    BOOL Create(CCtrlListHeader* header, int column, const HDITEM& item, const RECT& screen);

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void PostNcDestroy() override;

private:
    CCtrlListHeader* m_header = nullptr;
    int m_column = -1;
    HDITEM m_item{};
    std::string m_text;
};

// The two arrows that mark where a dragged column would go.
class CCtrlListHeaderDrop : public CWnd {
public:
    ~CCtrlListHeaderDrop() override;
    BOOL Create(COLORREF colour, int height);
    int GetHeight() const { return m_height; }

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void PostNcDestroy() override;

private:
    HBRUSH m_brush = nullptr;
    int m_height = 0;
};
