#pragma once

// The album page's list view: the album's slides as 96 x 96 thumbnails
// (icon view) or as rows of six columns (detail view: name, size, type,
// shot time, transition, picture time), with in-place editing of the
// transition and picture time, sorting by the first four columns, dropped
// files, stacked-card badges of multi-picture slides, and the slide
// clipboard on the Edit commands.

#include <string>
#include <vector>

#include "platform/mfc/Object.h"
#include "controls/CtrlListFile.h"
#include "controls/CtrlListHeader.h"
#include "shell/PanelMainList.h"

class CMainView;

// "%d KB" below 1 MiB, "%d MB" below 1 GiB, else "%d GB", rounded up; empty
// for an empty path, 0 KB for a file that cannot be read.
std::string FormatFileSize(CWnd* owner, const std::string& path);

constexpr UINT kPanelMainThumbId = 4144;

class CPanelMainThumb : public CCtrlListFile, public CPanelMainList {
public:
    CPanelMainThumb();
    ~CPanelMainThumb() override;

    // Child, visible, tab stop, auto-arrange, shared image lists, icon view.
    BOOL CreateView(CWnd* parent, const RECT& rect, UINT id = kPanelMainThumbId);

    // Slide-view interface.
    int GetCount() const override;
    void UpdateItemStates(BOOL load, BOOL setStates) override;
    void Refresh() override;
    int GetSelectedCount() const override;
    BOOL RefreshItem(int index, BOOL force) override;
    std::string GetItemText(int index) const override;
    void SetItemText(int index, const std::string& text) override;
    void DeleteItem(int index) override;
    BOOL IsSelected(int index) const override;
    void SetSelected(int index, BOOL on) override;
    void SetImageList(HIMAGELIST images) override;
    CSlide* GetSlide(int index, BOOL pendingOnly) const override;
    void SetSlide(int index, CSlide* slide) override;
    void SetItemImage(int index, int image) override;
    void DeleteAllItems() override;
    CWnd* GetWnd() override { return this; }
    int InsertItem(CSlide* slide, int index, const std::string& name, const std::string& type,
                   int image) override;
    HWND GetHwnd() const override { return m_hWnd; }
    BOOL IsThumbnailView() const override;
    int GetEmptySlideImage(BOOL hasSound) const override;
    CObject* GetUpdateSender() override { return &m_sender; }

    // The file list's commands, on slides.
    void Copy() override;
    void Paste() override;
    void Cut() override;
    void OnUpdatePaste(CCmdUI* ui) override;
    void AddFiles(const std::vector<std::string>& paths) override;
    void DeleteSelected() override;
    bool GetItemPath(int index, char* buffer, int length) override;
    void NotifyChanged() override;
    void OnDropOnTree(CTreeCtrl* tree, HTREEITEM item) override;

    // Icon view or detail view, as the album page switches them.
    void SetDetailView(BOOL detail);
    // Column 0 takes what the others leave of width (-1: the client width).
    void FitFirstColumn(int width);
    // The small image list of the detail view; bitmap 183 goes into it as the
    // picture of a slide without media.
    void SetSmallImageList(HIMAGELIST images);

    // Sorting by a column, as a click on its heading does.
    void SortByColumn(int column);
    // The current sort column (-1 none) and direction: the header's mark.
    int GetSortColumn(BOOL* ascending) const;
    CCtrlListHeader& GetHeader() { return m_header; }
    // A finished cell edit, as the cell editors report it.
    void EndCellEdit(int item, int column, const char* text);

    const std::vector<std::string>& EffectDisplayNames() const { return m_displayNames; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDropFiles(HDROP drop) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;

private:
    std::string TransitionDisplayName(const CSlide* slide) const;
    std::string ShotTimeText(const std::string& path) const;
    void SaveItemPositions(int from, std::vector<POINT>& positions);
    void RestoreItemPositions(int from, const std::vector<POINT>& positions);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);
    void ShiftClick(POINT point);

    struct Sender : CObject {};
    Sender m_sender;  // the hint object of what this view broadcasts
    CCtrlListHeader m_header;
    std::vector<std::string> m_effectNames;
    std::vector<std::string> m_displayNames;
    int m_emptySmallImage = 0;
};
