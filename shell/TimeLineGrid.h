#pragma once

// The slide timing grid at the bottom of the storyboard: one row, one column
// per slide and a last column for the album's closing transition. The
// selected slides' picture duration, transition duration and transition are
// edited through drop-down lists; slides are reordered by dragging; a strip
// of key marks under the row carries the playhead, which moves from mark to
// mark. Album time maps to pixels for the playhead and the music under it.
//
// Column i covers [T(i), T(i) + e(i) + p(i)] of album time, T(i) the sum of
// the earlier columns: e(i) its transition, drawn in the transition part
// (E pixels wide), p(i) its picture, drawn in the rest of the W-pixel cell.

#include <functional>
#include <string>
#include <vector>

#include "controls/CtrlSliderMac.h"
#include "platform/ui/GridCtrl.h"
#include "shell/MusicTimeline.h"

class CEffectMgr;
class CGridCellImage;

// Messages to the parent (the storyboard).
constexpr UINT TLG_COMMITTED = 0x432;  // wParam 1: effect changed; lParam column + 1
constexpr UINT TLG_DELETE = 0x433;     // posted
constexpr UINT TLG_COPY = 0x434;
constexpr UINT TLG_PASTE = 0x435;
constexpr UINT TLG_CANPASTE = 0x436;
constexpr UINT TLG_SEEK = 0x437;  // posted: column, part
constexpr UINT IDC_TIMELINE_MARKS = 5409;

class CTimeLineGrid : public CGridCtrl {
    DECLARE_COMMAND_MAP()

public:
    // The effects come from mgr, else from the application's manager.
    explicit CTimeLineGrid(CEffectMgr* mgr = nullptr);
    ~CTimeLineGrid() override;

    void SetLocked(int locked) { m_locked = locked; }
    int IsLocked() const { return m_locked; }
    // -1 without a drag-over cell, else its column (plus 1 on its right).
    int GetDropColumn() const;
    int GetNeededHeight() const;
    // Slide and part of the current mark; the mark's x on the strip, -1 when
    // it is not in view.
    int GetCurrentMark(int* slide, int* part) const;
    int GetCurrentMarkIndex() const { return m_currentMark; }
    void MovePlayhead(int direction, BOOL pause);
    void SetPlayheadTime(double seconds);
    void RefreshVideoTimes();
    // e + p of columns 0..n; all for n < 0.
    double GetTimeUpTo(int n) const;
    // 1 when the view ends on a column boundary or shows the end column.
    int GetVisibleTimeRange(double* start, double* end, int* width) const;
    int TimeToX(double seconds, BOOL extrapolate) const;

    // The effect icons and the index of an effect key's icon (the empty key:
    // the icon for no effect; an unknown key: the icon for a missing one).
    void SetEffectImages(HIMAGELIST list, std::function<int(const std::string&)> index);
    HIMAGELIST GetEffectImageList() const { return m_effectImages; }
    int GetEffectImageIndex(const std::string& key) const;
    const std::vector<std::string>& GetEffectKeys() const { return m_effectKeys; }
    const std::vector<std::string>& GetEffectNames() const { return m_effectNames; }
    double GetDefaultPictureSeconds() const { return m_defPicture; }
    double GetDefaultEffectSeconds() const { return m_defEffect; }
    int GetEditPart() const { return m_editPart; }

    CMusicTimeline* GetMusicTimeline() { return &m_music; }
    // The mark strip (its ticks the key marks) and the marks' x on it; the
    // playhead's x, -1 when hidden.
    CCtrlSliderMac& GetMarkStrip() { return m_markStrip; }
    const std::vector<int>& GetMarks() const { return m_marks; }
    int GetPlayheadX() const { return m_thumb; }
    // The strip's scroll codes (SB_...), pos the thumb's x.
    void OnMarkScroll(UINT code, int pos);

    CGridCellImage* GetImageCell(int col) const;

    // Grid operations.
    void CutSelectedText() override;
    void OnBeginDrag() override;
    void OnEndDrag() override;
    DROPEFFECT OnDragOver(DWORD keyState, POINT point) override;
    void OnDragLeave() override;
    BOOL OnDrop(DROPEFFECT effect, POINT point) override;
    void OnEditCut() override;
    void OnEditCopy() override;
    void OnEditPaste() override;
    BOOL OnUpdateEditPaste();
    BOOL OnUpdateSelectAll();
    void OnUpdateEditPaste(CCmdUI* ui) { ui->Enable(OnUpdateEditPaste()); }
    void OnUpdateSelectAll(CCmdUI* ui) { ui->Enable(OnUpdateSelectAll()); }
    void OnEndEditCell(int row, int col, const std::string& text) override;
    void EndEditing() override;
    void OnSelecting(const CCellID& cell) override;
    void OnPartEdit(int row, int col, RECT rect, POINT point, UINT key, int part,
                    double value) override;
    BOOL GetExcludedRect(RECT* rect) override;
    void FillRightOfCells(HDC dc, RECT rect, HBRUSH brush) override;
    void FillBelowCells(HDC dc, RECT rect, HBRUSH brush) override;
    BOOL CanEditCell(int row, int col) override;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;

private:
    void ClearDropMarks();
    // E and W of the cells.
    int TransitionWidth() const;
    void LayoutMarks();
    // The playhead back on the current mark (hidden when out of view).
    void PlaceOnCurrentMark();
    // The strip's thumb to the playhead (out of range hides it).
    void ShowPlayhead();
    // Marks of the visible columns (two each); the columns a page scrolls:
    // those wholly in view, so that a column cut at the edge comes first.
    int VisibleMarkCount() const;
    int PageColumns() const;
    int MarkBefore(int x) const;  // index, -1 for none
    int MarkAfter(int x) const;
    void MoveToMark(int index, UINT code);
    // e, p and E of a column; zero for a cell that is no slide cell.
    struct ColumnTimes {
        double e, p;
        int E;
    };
    ColumnTimes TimesOf(int col) const;
    int LastColumn() const { return GetColumnCount() - 1; }
    void SendParent(UINT msg, WPARAM wParam, LPARAM lParam);
    void PostParent(UINT msg, WPARAM wParam, LPARAM lParam);

    CEffectMgr* m_mgr;
    std::vector<std::string> m_effectKeys;
    std::vector<std::string> m_effectNames;
    std::vector<int> m_listImages;
    double m_defPicture;
    double m_defEffect;
    int m_dropSide = 0;
    int m_editPart = 0;
    int m_locked = 0;
    int m_currentMark = 0;
    HIMAGELIST m_effectImages = nullptr;
    std::function<int(const std::string&)> m_effectIndex;
    CMusicTimeline m_music;
    CCtrlSliderMac m_markStrip;
    std::vector<int> m_marks;
    int m_thumb = 0;
};
