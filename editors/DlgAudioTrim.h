#pragma once

// The sound trim dialog: the track's file as a waveform, the played range
// typed as a start and an end or marked on the waveform, a fade-in and a
// fade-out switched on or off, a play button and zoom. It works on a copy
// of the track; after IDOK the caller reads the range and the fades. The
// waveform loads after the dialog shows, with a progress bar and Cancel;
// the load pumps the thread's messages, so every handler here may run
// during it.
//
// The silence-level dialog edits the setting "AudioTrim" that cutting the
// silence at a track's ends uses, as a whole percentage from 1 to 20.

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlEditTime.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlProgMac.h"
#include "core/model/MusicFile.h"
#include "editors/CtrlAudio.h"
#include "editors/CtrlAudioBtn.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ScrollBar.h"
#include "services/IProgress.h"

class CDlgAudioTrim : public CDialog, public IProgress {
public:
    static constexpr UINT kWaveId = 4096, kScrollId = 4097, kProgressId = 4098, kZoomInId = 4099,
                          kZoomOutId = 4100, kPlayId = 4101, kUseRangeId = 4102, kStartId = 4103,
                          kEndId = 4104, kFadeInId = 4105, kFadeOutId = 4106;
    static constexpr UINT kPlayPosition = WM_USER + 10, kPlayStopped = WM_USER + 11;
    static constexpr UINT_PTR kLoadTimer = 1;

    explicit CDlgAudioTrim(CWnd* parent = nullptr);
    ~CDlgAudioTrim() override;

    // Before the dialog runs: the clip is a copy of track.
    void SetClip(const CMusicFile* track);
    // Seconds; length -1 = to the end of the file.
    void GetTrim(double* start, double* length) const;
    void GetFades(double* fadeIn, double* fadeOut) const;

    // The load's progress: FALSE once Cancel was pressed or a quit came.
    BOOL SetProgress(int percent) override;

    BOOL IsBusy() const { return m_busy; }
    const CMusicFile& GetClip() const { return m_clip; }
    CCtrlAudio& GetWave() { return m_wave; }
    CScrollBar& GetScrollBar() { return m_scroll; }
    CCtrlEditTime& GetStartField() { return m_startField; }
    CCtrlEditTime& GetEndField() { return m_endField; }
    CCtrlCheckBoxMac& GetFadeInBox() { return m_fadeIn; }
    CCtrlCheckBoxMac& GetFadeOutBox() { return m_fadeOut; }
    CCtrlAudioBtn& GetPlayButton() { return m_play; }
    CCtrlProgMac& GetProgressBar() { return m_progress; }

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void SetBusy(BOOL busy);
    void Load();
    void RecalcScroll();
    void FieldCommitted(UINT id);
    void UseRange();
    void FadeChanged(UINT id);
    // The end of the clip's range: the duration for an open-ended range.
    double CurrentEnd() const;

private:
    CMusicFile m_clip;
    BOOL m_busy = FALSE;
    BOOL m_cancelRequested = FALSE;
    CCtrlAudio m_wave;
    CScrollBar m_scroll;
    CCtrlBtnMac m_ok;
    CCtrlBtnMac m_cancel;
    CCtrlBtnMac m_zoomIn;
    CCtrlBtnMac m_zoomOut;
    CCtrlBtnMac m_useRange;
    CCtrlAudioBtn m_play;
    CCtrlLabel m_startLabel;
    CCtrlLabel m_endLabel;
    CCtrlEditTime m_startField;
    CCtrlEditTime m_endField;
    CCtrlCheckBoxMac m_fadeIn;
    CCtrlCheckBoxMac m_fadeOut;
    CCtrlProgMac m_progress;
    HICON m_zoomInIcon = nullptr;
    HICON m_zoomOutIcon = nullptr;
};

class CDlgAudioTrimSet : public CDialog {
public:
    static constexpr UINT kFieldId = 4096;

    explicit CDlgAudioTrimSet(CWnd* parent = nullptr);
    ~CDlgAudioTrimSet() override;

    CCtrlEditInteger& GetField() { return m_field; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    void OnOK() override;

private:
    CCtrlLabel m_caption;
    CCtrlEditInteger m_field{2};
    CCtrlBtnMac m_ok;
    CCtrlBtnMac m_cancel;
};
