#pragma once

// The album page's storyboard: the album's slides side by side as cells of
// the slide timing grid at the bottom, the key marks and the music under
// them, and above them a real-time preview of the album with play, to-start
// and to-end buttons and the time shown. While the preview plays the grid
// takes no edits.

#include <string>

#include <memory>

#include "editors/CtrlPreview.h"
#include "platform/mfc/Object.h"
#include "platform/ui/Button.h"
#include "shell/MusicTimeline.h"
#include "shell/PanelMainList.h"
#include "shell/TimeLineGrid.h"

constexpr UINT kPanelMainTLId = 4145;
// Children and the preview's messages.
constexpr UINT IDC_TL_GRID = 8192, IDC_TL_PLAY = 8193, IDC_TL_TOSTART = 8194, IDC_TL_TOEND = 8195,
               IDC_TL_PREVIEW = 8196;
constexpr UINT TL_PREVIEW_FRAME = 0x401, TL_PREVIEW_STATE = 0x402;

class CCtrlLabel;

class CPanelMainTL : public CWnd, public CPanelMainList {
public:
    CPanelMainTL();
    ~CPanelMainTL() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id = kPanelMainTLId);
    // Closes an open cell editor of the grid.
    void EndEditing();

    // Slide-view interface.
    int GetCount() const override;
    void OnUpdate(LPARAM hint, CObject* sender) override;
    void Refresh() override;
    void RefreshItems(BOOL force) override;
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
    CWnd* GetWnd() override { return &m_grid; }
    int InsertItem(CSlide* slide, int index, const std::string& name, const std::string& type,
                   int image) override;
    HWND GetHwnd() const override { return m_hWnd; }
    BOOL GetEndTransition(std::string* name, double* seconds) const override;
    BOOL SetEndTransition(const std::string& name, double seconds) override;
    CObject* GetUpdateSender() override { return &m_sender; }
    void Reload() override;

    // The transport commands, as the buttons give them.
    void OnPlay();
    void OnToStart();
    void OnToEnd();
    BOOL IsPlaying() const { return m_playing; }

    // "%02d:%02d:%04.1f" of hours, minutes and seconds.
    static std::string FormatTime(double seconds);

    CTimeLineGrid& GetGrid() { return m_grid; }
    CCtrlPreviewAlbum& GetPreview() { return m_preview; }
    CMusicTimeline& GetMusicTimeline() { return *m_grid.GetMusicTimeline(); }
    // The time label (its text the time shown).
    CWnd* GetTimeLabel() const;
    std::string GetTimeText() const;
    CBitmapButton& GetPlayButton() { return m_play; }
    // The bitmap pair the play button shows now (normal, pressed).
    UINT GetPlayBitmap() const { return m_playing ? 198 : 187; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnDropFiles(HDROP drop) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void Layout(int cx, int cy);
    void LoadMusic();
    // After an edit, a drop or Refresh: the album takes the grid's slides
    // and the preview seeks to column (< 0: the one under the playhead).
    void Commit(BOOL rebuildMusic, int column);
    void Seek(int column, int part);
    void GiveAlbumToPreview();
    void ShowTime(double seconds);
    void EnterPlaying();
    void LeavePlaying();
    void LoadPlayBitmaps();
    CGridCellImage* SlideCell(int index) const;
    // The cell takes the slide's times and transition.
    void FillCell(CGridCellImage* cell, CSlide* slide);
    void FillEndCell();

    struct Sender : CObject {};
    Sender m_sender;
    CTimeLineGrid m_grid;
    HBITMAP m_placeholder = nullptr;
    CCtrlPreviewAlbum m_preview;
    CBitmapButton m_play;
    CBitmapButton m_toStart;
    CBitmapButton m_toEnd;
    // The label lives in a file of its own: its header's style names clash
    // with the model's.
    struct LabelDeleter {
        void operator()(CCtrlLabel* label) const;
    };
    std::unique_ptr<CCtrlLabel, LabelDeleter> m_time;
    void CreateTimeLabel();
    void SetTimeText(const std::string& text);
    int m_playing = 0;
    bool m_pausedTasks = false;  // this view paused the pausable tasks
};
