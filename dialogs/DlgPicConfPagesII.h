#pragma once

// The slide properties' Transition and timing and Sound tabs. Each writes a
// change into the slide as it is made and tells the preview what changed.

#include <memory>
#include <string>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlSlider.h"
#include "dialogs/DlgPicConf.h"
#include "editors/CtrlAudioSel.h"

class CCtrlEditNumeric;
class CCtrlEffectCombo;
class CCtrlLabel;
class CEffect;
class CMusicFile;

class CDlgPicConfPage_Eff : public CDlgPicConfPage_subpg {
public:
    enum : UINT {
        kEffectLabelId = 4096,
        kTransitionLabelId = 4097,
        kPictureLabelId = 4098,
        kTransitionUnitId = 4099,
        kPictureUnitId = 4100,
        kNoteId = 4101,
        kEffectId = 4102,
        kTransitionId = 4103,
        kPictureId = 4104,
        kSettingsId = 4105,
    };

    CDlgPicConfPage_Eff();
    ~CDlgPicConfPage_Eff() override;

    std::string GetTitle() override;
    BOOL Load() override;
    void Apply(CSlide* slide) override;
    void UpdateSettingsButton();

    // The whole-second defaults read when the tab was made.
    int GetPictureDefault() const { return m_picDelay; }
    int GetTransitionDefault() const { return m_effDelay; }
    // A time field's text as a number; what does not read as one is 0.
    static double ParseTime(const std::string& text);
    // The effect of the selected entry, or null.
    CEffect* GetSelectedEffect() const;

    CCtrlEffectCombo& GetEffect() { return *m_effect; }
    CCtrlComboBox& GetTransitionTime() { return m_transition; }
    CCtrlComboBox& GetPictureTime() { return m_picture; }
    CCtrlBtnMac& GetSettingsButton() { return m_settings; }

    // The focus left time field id: its text is made a valid time, kept.
    void OnTimeEdited(UINT id);
    void OnEffectSettings();

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // A combo's selected entry into its field, so that its text is the choice.
    static void TakeSelection(CCtrlComboBox& combo);

    int m_picDelay;
    int m_effDelay;
    std::unique_ptr<CCtrlLabel> m_effectLabel, m_transitionLabel, m_pictureLabel, m_transitionUnit,
        m_pictureUnit, m_note;
    std::unique_ptr<CCtrlEffectCombo> m_effect;
    CCtrlComboBox m_transition, m_picture;
    CCtrlBtnMac m_settings;
};

class CDlgPicConfPage_Aud : public CDlgPicConfPage_subpg {
public:
    // The selector over the slide's sound: the slide's own file, or the
    // sound track of its video clip, which it shows but does not clear.
    class XCtrlAudioSel : public CCtrlAudioSel {
    public:
        static constexpr UINT kFitSlide = 32817;

        explicit XCtrlAudioSel(CDlgPicConfPage_Aud& tab);
        void SetTrack(CMusicFile* track, BOOL own);
        BOOL IsOwn() const { return m_own; }
        void Refresh() override;
        // The given track becomes a copy of the one shown (cleared when
        // there is none).
        void CommitPath(CMusicFile* track) override;
        void Browse() override;
        void Clear() override;
        void FitSlideToSound();
        // A track with a path whose file opened.
        bool IsTrackUsable() const { return IsUsable(); }

    protected:
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    private:
        void AfterChange();

        CDlgPicConfPage_Aud& m_tab;
        BOOL m_own = TRUE;
    };

    enum : UINT {
        kSelectorId = 4096,
        kOffsetLabelId = 4097,
        kOffsetId = 4098,
        kOffsetUnitId = 4099,
        kPlayThroughId = 4100,
        kVolumeLabelId = 4101,
        kVolumeId = 4102,
        kFadesId = 4103,
        kMusicLabelId = 4104,
        kMusicId = 4105,
        kRampsId = 4106,
        kNoSoundId = 4107,
    };
    static constexpr UINT WM_SOUND_CHANGED = WM_USER + 50;

    CDlgPicConfPage_Aud();
    ~CDlgPicConfPage_Aud() override;

    std::string GetTitle() override;
    BOOL Load() override;
    void Apply(CSlide* slide) override;

    XCtrlAudioSel& GetSelector() { return m_selector; }
    CCtrlEditNumeric& GetOffset() { return *m_offset; }
    CCtrlCheckBoxMac& GetPlayThrough() { return m_playThrough; }
    CCtrlSlider& GetVolume() { return m_volume; }
    CCtrlCheckBoxMac& GetFades() { return m_fades; }
    CCtrlSlider& GetMusicLevel() { return m_music; }
    CCtrlCheckBoxMac& GetRamps() { return m_ramps; }
    CCtrlLabel& GetNoSoundLabel() { return *m_noSound; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
    // The sliders' tips show their positions.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void StopSound();

    XCtrlAudioSel m_selector;
    std::unique_ptr<CCtrlLabel> m_offsetLabel, m_offsetUnit, m_volumeLabel, m_musicLabel, m_noSound;
    std::unique_ptr<CCtrlEditNumeric> m_offset;
    CCtrlCheckBoxMac m_playThrough, m_fades, m_ramps;
    CCtrlSlider m_volume, m_music;
};
