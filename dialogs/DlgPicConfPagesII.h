#pragma once

// The slide properties' Transition and timing tab. It writes a change into
// the slide as it is made and tells the preview what changed.

#include <memory>
#include <string>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlSlider.h"
#include "dialogs/DlgPicConf.h"

class CCtrlEffectCombo;
class CCtrlLabel;
class CEffect;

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
