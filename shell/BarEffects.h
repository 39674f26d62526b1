#pragma once

// The effects bar: for the current album, the automatic pan-and-zoom motion,
// the picture time, the transition with its parameters and the transition
// time, each applied to all slides, to the selected slides or to every
// album; the album's name and lengths; and the chosen transition playing in
// a small preview between two slides of the album.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlPanel.h"
#include "core/render/EffectMgr.h"
#include "editors/CtrlEffectCombo.h"
#include "editors/CtrlPreview.h"
#include "platform/mfc/Object.h"

class CAlbum;
class CAlbumItem;
class CPanelMainList;
class CSlide;
// Its names clash with the model's styled text.
class CCtrlLabel;

class CBarEffects : public CCtrlPanel, public ICtrlBtnMenuModify {
public:
    enum : UINT {
        kId = 4163,
        kEffectLabelId = 5393,
        kEffectId = 5394,
        kPreviewId = 5398,
        kPicTimeLabelId = 5399,
        kEffTimeLabelId = 5400,
        kPicUnitId = 5401,
        kEffUnitId = 5402,
        kTitleId = 5403,
        kLengthId = 5404,
        kMusicId = 5405,
        kFaceId = 5406,
        kMotionId = 5407,
        kMotionLabelId = 5408,
        kParamsId = 5409,
        kMotionMenuId = 5410,
        kPicTimeMenuId = 5411,
        kEffectMenuId = 5412,
        kEffTimeMenuId = 5413,
        kAllAlbumsId = 5414,
        kPicTimeId = 5415,
        kEffTimeId = 5416,
    };
    // Menus of the buttons, and their commands: all slides, selected slides.
    static constexpr UINT kEffectMenu = 224, kEffTimeMenu = 225, kPicTimeMenu = 226,
                          kMotionMenu = 227, kAllAlbumsMenu = 228;
    static constexpr UINT kEffectAllCmd = 33021, kEffectSelCmd = 33023;
    static constexpr UINT kPicTimeAllCmd = 33026, kPicTimeSelCmd = 33027;
    static constexpr UINT kEffTimeAllCmd = 33028, kEffTimeSelCmd = 33029;
    static constexpr UINT kMotionAllCmd = 33030, kMotionSelCmd = 33031;
    // Every album: everything, motion, picture time, transition, its time.
    static constexpr UINT kAlbumsAllCmd = 33037, kAlbumsMotionCmd = 33038,
                          kAlbumsPicTimeCmd = 33039, kAlbumsEffectCmd = 33040,
                          kAlbumsEffTimeCmd = 33041;
    // Parts of an every-album mask.
    enum : int { kPartPicTime = 1, kPartMotion = 2, kPartEffTime = 4, kPartEffect = 8 };
    static constexpr LPARAM kHintTimes = 0x2103;

    // The dialogs live above the shell; the program sets them.
    // A notice the user may silence for good (key, text, check-box text).
    using ReminderHook = std::function<int(CWnd* owner, const char* key, const std::string& text,
                                           const std::string& checkText)>;
    // The effect-parameter dialog: edits count records in place; IDOK or not.
    using ParametersHook = std::function<INT_PTR(CWnd* owner, CEffectSetting* records, int count,
                                                 const std::string& note)>;
    // The random-effect set dialog; its answer is not used.
    using RandomSetHook = std::function<void(CWnd* owner)>;
    // Face detection over the items; IDOK when their faces are known.
    using FaceHook = std::function<INT_PTR(CWnd* owner, const std::vector<CAlbumItem*>& items)>;
    static void SetReminderHook(ReminderHook hook);
    static void SetParametersHook(ParametersHook hook);
    static void SetRandomSetHook(RandomSetHook hook);
    static void SetFaceHook(FaceHook hook);

    // effectFolder null: the program's plug-ins folder.
    explicit CBarEffects(const char* effectFolder = nullptr);
    ~CBarEffects() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id = kId);
    void OnUpdate(LPARAM hint, CObject* sender);
    void ModifyMenu(UINT menuId, CMenu* popup) override;

    CAlbum* GetAlbum() const { return m_album; }
    CObject* GetUpdateSender() { return &m_sender; }
    CEffectMgr& GetEffectMgr() { return m_effects; }
    CCtrlComboBox& GetMotionCombo() { return m_motion; }
    CCtrlComboBox& GetPicTimeCombo() { return m_picTime; }
    CCtrlComboBox& GetEffTimeCombo() { return m_effTime; }
    CCtrlEffectCombo& GetEffectCombo() { return m_effect; }
    CCtrlCheckBoxMac& GetFaceBox() { return m_face; }
    CCtrlBtnMac& GetParamsButton() { return m_params; }
    CCtrlBtnMenu& GetMenuButton(UINT id);
    CCtrlPreviewEffect& GetPreview() { return m_preview; }
    CWnd& GetLabel(UINT id);
    int GetDefaultPictureTime() const { return m_defPicture; }
    int GetDefaultTransitionTime() const { return m_defTransition; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    void OnShowWindow(BOOL show, UINT status) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void Layout(int cx, int cy);
    CPanelMainList* SlideView() const;
    bool Passes(int index, const CSlide* slide, bool all, bool skipVideo) const;
    // The slide the preview starts at: the one before the first selected.
    int PreviewStart() const;
    int MotionValue() const;
    CEffect* ChosenEffect(bool* random) const;
    static double ReadTime(const CCtrlComboBox& combo);
    static std::string FormatSeconds(double value);
    static void SetLabelText(CCtrlLabel& label, const std::string& text);

    // Each applies to one album; false when it changed nothing.
    bool ApplyPictureTime(CAlbum* album, bool all);
    bool ApplyTransitionTime(CAlbum* album, bool all);
    bool ApplyMotion(CAlbum* album, bool all);
    bool ApplyTransition(CAlbum* album, bool all);
    void RunCommand(UINT id);
    void ApplyToAlbums(UINT id);
    void Notify(bool times);
    void SendHint();

    void ShowTimes();
    bool RefreshPreview();
    void PlayStep(bool on);
    void ClearPreview();
    void OnParameters();
    void OnEditEnd(HWND combo, BOOL changed);
    void OnChoice();

    CEffectMgr m_effects;
    CAlbum* m_album = nullptr;  // not owned
    int m_defPicture;
    int m_defTransition;

    std::unique_ptr<CCtrlLabel> m_title, m_length, m_music, m_picLabel, m_picUnit, m_effLabel,
        m_effUnit, m_notice, m_motionLabel, m_effectLabel;
    CCtrlPreviewEffect m_preview;
    CCtrlComboBox m_motion;
    CCtrlCheckBoxMac m_face;
    CCtrlBtnMenu m_motionMenu;
    CCtrlComboBox m_picTime;
    CCtrlBtnMenu m_picTimeMenu;
    CCtrlEffectCombo m_effect;
    CCtrlBtnMenu m_effectMenu;
    CCtrlBtnMac m_params;
    CCtrlComboBox m_effTime;
    CCtrlBtnMenu m_effTimeMenu;
    CCtrlBtnMenu m_allAlbums;
    struct Sender : CObject {};
    Sender m_sender;  // the bar's own hint object
};
