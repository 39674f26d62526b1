#pragma once

// The music bar: the background music of the current album as a list of
// tracks (files or silences) with their start times and lengths, boxes for
// loudness normalisation, fades and looping, a volume slider, a play button
// for the selected track, and a menu that trims tracks and fits the slide
// times to the music. The list holds the bar's own copies of the tracks;
// every change is written back to the album (Apply), which is what the rest
// of the program renders.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlListFile.h"
#include "controls/CtrlPanel.h"
#include "controls/CtrlSliderMac.h"
#include "core/model/MusicFile.h"
#include "editors/CtrlAudioBtn.h"
#include "platform/mfc/Object.h"
#include "platform/ui/ToolTip.h"

class CAlbum;
class CCtrlLabel;
class CDialog;
class CDlgAudioTrim;
class CPanelMainList;
class CSlide;

class CBarMusic : public CCtrlPanel {
public:
    enum : UINT {
        kListId = 4208,
        kPlayId = 4209,
        kAddId = 4210,
        kRemoveId = 4211,
        kAllId = 4212,
        kMenuButtonId = 4213,
        kNormaliseId = 4214,
        kFadeInId = 4215,
        kFadeOutId = 4216,
        kLoopId = 4217,
        kVolumeId = 4218,
    };
    enum : UINT {
        kInsertSilenceCmd = 32816,
        kFitAlbumCmd = 32818,
        kFitSelectedCmd = 32819,
        kStartWithSlideCmd = 32820,
        kTrimSilenceCmd = 32821,
        kTrimDialogCmd = 32822,
        kTrimLevelCmd = 32976,
        kNormaliseAllCmd = 33079,
        kNormaliseNoneCmd = 33080,
    };
    // From the play button: started, stopped, asked before a play.
    static constexpr UINT kPlayStarted = 0x40A, kPlayStopped = 0x40B, kBeforePlay = 0x40C;
    static constexpr UINT kMenu = 146;

    // The tracks; each item's data is an owned copy of a track.
    class CMusicFileList : public CCtrlListFile {
    public:
        explicit CMusicFileList(CBarMusic* bar) : m_bar(bar) {}

        void AddFiles(const std::vector<std::string>& paths) override;
        void DeleteSelected() override;
        bool GetItemPath(int item, char* buffer, int size) override;
        BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    protected:
        void OnLButtonDown(UINT flags, POINT point) override;

    private:
        CBarMusic* m_bar;
    };

    // Runs a modal dialog of the bar in place of its modal loop, for tests:
    // for the trim dialog, clip is a copy of the dialog's track that becomes
    // the dialog's result; null for the silence-level dialog.
    using DialogSeam = std::function<INT_PTR(CDialog& dialog, CMusicFile* clip)>;
    static void SetDialogSeam(DialogSeam seam);

    CBarMusic();
    ~CBarMusic() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Every document update hint; the sender is not looked at.
    void OnUpdate(LPARAM hint, CObject* sender);

    void Reload();
    // Writes the list and the boxes to album (null: the one shown).
    void Apply(CAlbum* album = nullptr);
    void UpdateTotals(BOOL broadcast);
    void AddFiles(const std::vector<std::string>& paths);
    void RemoveSelected();
    // Inserts an item with a copy of track; its index or -1.
    int AddTrack(int index, const CMusicFile& track);
    void EditTrackLength(int item);
    int BrowseAudioFiles(std::vector<std::string>& paths);

    CAlbum* GetAlbum() const { return m_album; }
    CMusicFile* GetTrack(int item);
    const CMusicFile& GetPlayingCopy() const { return m_playing; }
    CObject* GetUpdateSender() { return &m_sender; }
    CMusicFileList& GetList() { return m_list; }
    CCtrlAudioBtn& GetPlayButton() { return m_play; }
    CCtrlCheckBoxMac& GetCheckBox(UINT id) { return m_boxes[id - kNormaliseId]; }
    CCtrlSliderMac& GetVolumeSlider() { return m_volume; }
    CToolTipCtrl& GetToolTips() { return m_tips; }
    CCtrlBtnMenu& GetMenuButton() { return m_menuButton; }
    CWnd& GetTitleLabel();
    CWnd& GetAlbumLengthLabel();
    CWnd& GetMusicLengthLabel();
    CWnd& GetVolumeLabel();

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnDropFiles(HDROP drop) override;

private:
    // The times of the slides a fitting command works on.
    struct FitSlide {
        CSlide* slide;
        bool pictureFixed, transitionFixed;
    };

    static CAlbum* ActiveAlbum();
    void DeleteAllTracks();
    void RefreshItemTexts();
    std::vector<int> SelectedItems();
    void Broadcast(LPARAM hint);
    void ApplyAndBroadcast();
    void ShowVolume(int volume);
    LRESULT OnBeforePlay();
    void OnPlayStopped();
    void OnApplyToAll();
    void OnCommandMenu(UINT id);
    void InsertSilence();
    void TrimSilence();
    void TrimDialog(int item);
    void TrimLevel();
    void FitAlbum();
    void FitSelected();
    void StartWithSlide();
    void NormaliseAll(BOOL on);
    void EndLengthEdit(int item, const char* text, UINT endKey);
    // Scales the adjustable times of slides (and closing, when not null and
    // adjustable) so that they and the fixed ones last target seconds; FALSE
    // with the shortage warning shortText when they cannot.
    bool Fit(const std::vector<FitSlide>& slides, double* closing, bool closingFixed, double target,
             unsigned shortText);
    CPanelMainList* CurrentView() const;
    void Warn(unsigned text, unsigned caption);
    INT_PTR RunDialog(CDialog& dialog, CDlgAudioTrim* trim);

    CMusicFileList m_list{this};
    CCtrlBtnMac m_add;
    CCtrlBtnMac m_remove;
    CCtrlBtnMac m_all;
    CCtrlAudioBtn m_play;
    CCtrlBtnMenu m_menuButton;
    CToolTipCtrl m_tips;
    std::unique_ptr<CCtrlLabel> m_title;
    std::unique_ptr<CCtrlLabel> m_albumLength;
    std::unique_ptr<CCtrlLabel> m_musicLength;
    std::unique_ptr<CCtrlLabel> m_volumeCaption;
    CCtrlCheckBoxMac m_boxes[4];
    std::unique_ptr<CCtrlLabel> m_captions[4];
    CCtrlSliderMac m_volume;
    CAlbum* m_album = nullptr;
    CMusicFile m_playing;

    HICON m_addIcon = nullptr;
    HICON m_removeIcon = nullptr;
    // Counts the list's rebuilds and removals: a modal dialog over an item
    // finds out whether the item it was opened for is still the same.
    unsigned m_listEpoch = 0;
    unsigned m_editEpoch = 0;
    BOOL m_inModal = FALSE;
    struct Sender : CObject {};
    Sender m_sender;
};
