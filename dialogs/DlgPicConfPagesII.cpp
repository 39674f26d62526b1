/*
 * Implements the transition and timing tab and the sound tab. Load copies the slide's values into
 * the controls, and Apply writes them to whichever slide Target picks, so settings can be carried
 * to another slide too. On the first tab, edits go through the fields' text into Apply, which also
 * brings the preview and timeline up to date for the page's own slide. On the second, checkboxes
 * and sliders write straight to the slide, while the file selector edits the slide's track in
 * place, reloads the tab and notifies it, and the tab passes the sound to the preview.
 */
#include "dialogs/DlgPicConfPagesII.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/BrowseFile.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlMsgBox.h"
#include "controls/FontMgr.h"
#include "core/model/EffectSetting.h"
#include "core/model/MusicFile.h"
#include "core/model/Slide.h"
#include "core/render/Effect.h"
#include "dialogs/DlgEffCustom.h"
#include "dialogs/DlgPicConfPages.h"
#include "editors/CtrlEffectCombo.h"
#include "editors/CtrlSlidePreview.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/SysColor.h"
#include "platform/ui/ToolBar.h"  // the tip records
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"

namespace {

enum : UINT {
    kTextTransition = 10195,
    kTextSettings = 10186,
    kTextNote = 10460,
    kTextTransitionTime = 10359,
    kTextPictureTime = 10371,
    kTextSound = 10096,
    kTextOffset = 10216,
    kTextPlayThrough = 10355,
    kTextVolume = 10268,
    kTextMusic = 10172,
    kTextFades = 10362,
    kTextRamps = 10363,
    kTextNoSound = 10369,
    kTextClipSound = 10367,
    kTextTrimmed = 10262,
    kTextTooShort = 10356,
    kTextTooShortCaption = 10357,
};

constexpr UINT kSoundMenu = 150;
// A combo box is its field; its list drops to the height it needs.
constexpr int kComboHeight = 24;
// Labels draw their text at the top: this far down it stands level with the
// field beside it.
constexpr int kLabelDrop = 4;
// The line under the selector.
constexpr int kRuleY = 50;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

HFONT SmallFont() {
    return CFontMgr::Instance().GetFont(0, 8, false, false);
}

// Creates the label with an empty rectangle, as OnSize places it later. The false result lets
// OnCreate chain its creations with || and give up at the first failure. The background colour
// matches the page, so the label does not stand out as a box.
bool MakeLabel(CCtrlLabel& label, const std::string& text, DWORD align, CWnd* parent, UINT id) {
    if (!label.Create(text.c_str(), WS_CHILD | WS_VISIBLE | align, RECT{0, 0, 0, 0}, parent, id))
        return false;
    label.SetTextFont(SmallFont());
    label.SetBkColor(GetSysColor(COLOR_WINDOW));
    label.SetBorder(FALSE);
    return true;
}

// The resource text may carry its dots already.
std::string Dots(UINT id) {
    // The length is tested first because size() - 3 wraps round for a shorter text and compare
    // would then throw. "Edit" becomes "Edit...", while "Edit..." stays as it is.
    std::string text = Text(id);
    if (text.size() < 3 || text.compare(text.size() - 3, 3, "...") != 0)
        text += "...";
    return text;
}

// Two decimals are also the precision that gets stored after an edit, because the times are read
// back from this text: 1.234 typed becomes "1.23" and the slide receives 1.23.
std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void Show(CWnd& w, bool show) {
    w.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

// ---- Transition and timing ----

CDlgPicConfPage_Eff::CDlgPicConfPage_Eff()
    : m_picDelay(GetSettingInt("PicDelay", 2)),
      m_effDelay(GetSettingInt("EffDelay", 2)),
      m_effectLabel(std::make_unique<CCtrlLabel>()),
      m_transitionLabel(std::make_unique<CCtrlLabel>()),
      m_pictureLabel(std::make_unique<CCtrlLabel>()),
      m_transitionUnit(std::make_unique<CCtrlLabel>()),
      m_pictureUnit(std::make_unique<CCtrlLabel>()),
      m_note(std::make_unique<CCtrlLabel>()),
      m_effect(std::make_unique<CCtrlEffectCombo>()) {}

// The window has to go while the child controls and this class's overrides still exist; by the
// time the base destructor runs, the members are already gone.
CDlgPicConfPage_Eff::~CDlgPicConfPage_Eff() {
    DestroyWindow();
}

std::string CDlgPicConfPage_Eff::GetTitle() {
    return Text(kTextTransition);
}

// Reads the leading number and ignores what follows, so "2.5 s" gives 2.5. Empty or non-numeric
// text gives 0, not an error, and a minus sign is kept so that callers can replace a negative time
// with the default.
double CDlgPicConfPage_Eff::ParseTime(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// Creates the children in a chain that stops at the first failure; returning -1 makes the window
// creation fail as a whole.
int CDlgPicConfPage_Eff::OnCreate() {
    if (CDlgPicConfPage_subpg::OnCreate() == -1)
        return -1;
    // Lets dialog keyboard navigation step into the children of this page instead of treating it
    // as one control.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    const RECT none{0, 0, 0, 0};
    // CBS_DROPDOWN gives the time fields an edit part, so a time missing from the list can be
    // typed. The effect list uses CBS_DROPDOWNLIST and accepts its own entries alone.
    const DWORD field = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL;
    if (!MakeLabel(*m_effectLabel, LoadDecoratedString(kTextTransition, DS_COLON), SS_RIGHT, this,
                   kEffectLabelId) ||
        !m_effect->Create(FALSE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL,
                          none, this, kEffectId) ||
        !m_settings.Create(Dots(kTextSettings).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none,
                           this, kSettingsId) ||
        !MakeLabel(*m_note, Text(kTextNote), 0, this, kNoteId) ||
        !MakeLabel(*m_transitionLabel, LoadDecoratedString(kTextTransitionTime, DS_COLON), SS_RIGHT,
                   this, kTransitionLabelId) ||
        !m_transition.Create(field, none, this, kTransitionId) ||
        !MakeLabel(*m_transitionUnit, "s", 0, this, kTransitionUnitId) ||
        !MakeLabel(*m_pictureLabel, LoadDecoratedString(kTextPictureTime, DS_COLON), SS_RIGHT, this,
                   kPictureLabelId) ||
        !m_picture.Create(field, none, this, kPictureId) ||
        !MakeLabel(*m_pictureUnit, "s", 0, this, kPictureUnitId))
        return -1;
    m_note->SetTextColor(RGB(128, 128, 128));
    // The transition list starts at 0.00, since no transition time is valid, and the picture list
    // at 1.00, in line with OnTimeEdited, which refuses a picture time of zero.
    for (int i = 0; i <= 10; ++i)
        m_transition.AddString(Seconds(i).c_str());
    for (int i = 1; i <= 60; ++i)
        m_picture.AddString(Seconds(i).c_str());
    for (CWnd* w : std::initializer_list<CWnd*>{&m_settings, &m_transition, &m_picture})
        w->SetFont(SmallFont());
    return 0;
}

void CDlgPicConfPage_Eff::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPage_subpg::OnSize(type, cx, cy);
    // A size message can arrive while the window is being created, before the children exist, and
    // a minimised parent can give an empty size.
    if (cx <= 0 || cy <= 0 || !m_picture.GetWidget())
        return;
    // The left column keeps a fixed distance from the left edge and the time column follows the
    // centre. With cx = 600, R is 590 and C is 300, which puts the time fields at x = 440.
    const int L = 10, T = 5, R = cx - 10, C = (L + R) / 2;
    m_effectLabel->MoveWindow(L + 30, T + 35 + kLabelDrop, 80, 24);
    m_effect->MoveWindow(L + 120, T + 35, 160, kComboHeight);
    m_settings.MoveWindow(L + 120, T + 65, 100, 24);
    m_note->MoveWindow(L + 120, T + 95 + kLabelDrop, 300, 24);
    m_transitionLabel->MoveWindow(C + 30, T + 35 + kLabelDrop, 100, 24);
    m_transition.MoveWindow(C + 140, T + 35, 80, kComboHeight);
    m_transitionUnit->MoveWindow(C + 225, T + 35 + kLabelDrop, 10, 24);
    m_pictureLabel->MoveWindow(C + 30, T + 70 + kLabelDrop, 100, 24);
    m_picture.MoveWindow(C + 140, T + 70, 80, kComboHeight);
    m_pictureUnit->MoveWindow(C + 225, T + 70 + kLabelDrop, 10, 24);
}

// Null means either that the combo has no window yet or that nothing is selected, so callers must
// test the result.
CEffect* CDlgPicConfPage_Eff::GetSelectedEffect() const {
    if (!m_effect->GetWidget())
        return nullptr;
    const int sel = m_effect->GetCurSel();
    return sel >= 0 ? m_effect->GetEffect(sel) : nullptr;
}

// The button is enabled for an effect that reports at least one setting. It depends on the current
// selection, so both Load and Apply call it after the selection may have changed.
void CDlgPicConfPage_Eff::UpdateSettingsButton() {
    if (!m_settings.GetWidget())
        return;
    int count = 0;
    CEffect* effect = GetSelectedEffect();
    const bool has = effect != nullptr && effect->GetSettings(&count) != nullptr && count > 0;
    m_settings.EnableWindow(has ? TRUE : FALSE);
}

BOOL CDlgPicConfPage_Eff::Load() {
    if (m_slide == nullptr || !GetWidget())
        return TRUE;
    const std::string& name = m_slide->GetTransition();
    // An empty name, or one that no entry carries, falls back to the first entry.
    int entry = 0;
    if (!name.empty())
        for (int i = 0; i < m_effect->GetCount(); ++i)
            if (CEffect* effect = m_effect->GetEffect(i); effect && effect->GetName() == name) {
                entry = i;
                break;
            }
    m_effect->SetCurSel(entry);
    UpdateSettingsButton();
    double picture = 0, transition = 0;
    m_slide->GetTimes(&picture, &transition, nullptr);
    // The selection is dropped before the text is set because the slide's time need not be in the
    // list. It also matters later: TakeSelection does nothing at -1, so choosing an effect right
    // after a load leaves the picture time alone.
    m_picture.SetCurSel(-1);
    m_picture.SetWindowText(Seconds(picture).c_str());
    m_transition.SetCurSel(-1);
    m_transition.SetWindowText(Seconds(transition).c_str());
    // A video's picture time is not typed in; Apply skips it for a video as well.
    m_picture.EnableWindow(m_slide->IsVideo() ? FALSE : TRUE);
    return TRUE;
}

// The handlers on this page pass null and rely on Target to choose the slide. Everything up to
// NotifyOwner is done for any target, while the preview's duration and the timeline are touched
// just for the page's own slide, as that is the one they show.
void CDlgPicConfPage_Eff::Apply(CSlide* slide) {
    CSlide* target = Target(slide);
    if (target == nullptr || !GetWidget())
        return;
    // Playback stops before the first write, so the preview is not running while the times change
    // under it.
    if (m_preview != nullptr)
        m_preview->Stop(TRUE);
    // Without a selection the slide keeps the transition it has.
    if (CEffect* effect = GetSelectedEffect())
        target->SetTransition(effect->GetName().c_str());
    UpdateSettingsButton();
    double transition = ParseTime(m_transition.GetWindowText());
    if (transition < 0)
        transition = m_effDelay;
    target->FitToVideo(transition);
    // The slide before ends where this one's transition begins.
    if (CSlide* previous = target->GetPrevSlide())
        previous->FitToVideo(-1);
    // Both slides are checked. If the page shows a video, its picture field holds a time derived
    // from the clip, which is no setting to hand on; if the target is a video, its own clip
    // decides.
    if ((m_slide == nullptr || !m_slide->IsVideo()) && !target->IsVideo()) {
        double picture = ParseTime(m_picture.GetWindowText());
        if (picture < 0)
            picture = m_picDelay;
        target->SetPictureTime(picture);
    }
    target->NotifyOwner();
    if (target != m_slide)
        return;
    // Read after the writes above so that it includes the new times.
    const double duration = target->GetDuration();
    if (m_preview != nullptr) {
        m_preview->SetDuration(duration);
        m_preview->ApplyKeyFrames();
    }
    // The cast yields null for a missing timeline or one of another type, and the update is then
    // skipped. The duration test guards the divisions below.
    if (auto* timeline = dynamic_cast<CDlgPicConfPage::CCtrlTL*>(m_timeline);
        timeline != nullptr && duration > 0) {
        double picture = 0;
        // Both times are fetched again from the slide, as the values it settled on may differ from
        // those typed. With a transition of 2, a picture time of 6 and a duration of 8, the band
        // gets 0.25 and 0.75.
        target->GetTimes(&picture, &transition, nullptr);
        timeline->SetBand(transition / duration, picture / duration);
        timeline->Invalidate();
    }
}

// When CBN_SELENDOK arrives, the edit part still holds the old text. Apply reads that text, so the
// chosen entry is copied over first; otherwise the previous time would be stored.
void CDlgPicConfPage_Eff::TakeSelection(CCtrlComboBox& combo) {
    const int sel = combo.GetCurSel();
    if (sel >= 0)
        combo.SetWindowText(combo.GetLBText(sel).c_str());
}

// Completes an edit by replacing unusable values, rewriting the field in two decimals and applying
// it. With a picture default of 2, a typed "0" or "abc" turns into "2.00"; in the transition field
// both give "0.00", and just a negative number brings in the default.
void CDlgPicConfPage_Eff::OnTimeEdited(UINT id) {
    CCtrlComboBox& combo = id == kPictureId ? m_picture : m_transition;
    double value = ParseTime(combo.GetWindowText());
    if (id == kPictureId && value <= 0)
        value = m_picDelay;
    else if (id == kTransitionId && value < 0)
        value = m_effDelay;
    // Must come before Apply, which takes its values from the fields and not from this variable.
    combo.SetWindowText(Seconds(value).c_str());
    Apply(nullptr);
    // On a video, a new transition time can change what remains for the picture, so the disabled
    // picture field is refreshed from the slide.
    if (id == kTransitionId && m_slide != nullptr && m_slide->IsVideo()) {
        double picture = 0;
        m_slide->GetTimes(&picture, nullptr, nullptr);
        m_picture.SetWindowText(Seconds(picture).c_str());
    }
}

// The setting records belong to the effect object, not to the slide. The slide's values are loaded
// into them, the dialog works on them, and copies go back to the slide on OK.
void CDlgPicConfPage_Eff::OnEffectSettings() {
    CEffect* effect = GetSelectedEffect();
    if (effect == nullptr || m_slide == nullptr)
        return;
    // Without this the dialog would open with whatever the effect's records last held, perhaps
    // from another slide.
    effect->ApplySettings(&m_slide->GetTransitionSettings());
    int count = 0;
    CEffectSetting* records = effect->GetSettings(&count);
    if (records == nullptr || count <= 0)
        return;
    CDlgEffCustom dialog(this);
    dialog.SetParameters(records, count);
    // Any result other than OK leaves before the slide's stored settings are touched.
    if (CAppContext::RunModalDialog(&dialog) != IDOK)
        return;
    // The old list is emptied first, or the new records would be added behind the old ones. The
    // slide gets its own copies, so later use of the effect for another slide cannot alter them.
    m_slide->RemoveTransitionSettings();
    for (int i = 0; i < count; ++i)
        m_slide->GetTransitionSettings().push_back(std::make_unique<CEffectSetting>(records[i]));
    m_slide->NotifyOwner();
}

BOOL CDlgPicConfPage_Eff::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kEffectId:
        // List picks of a picture time need no range check, since the entries start at 1.00, and
        // so go directly to Apply.
        case kPictureId:
            if (code == CBN_SELENDOK) {
                TakeSelection(m_picture);
                Apply(nullptr);
            }
            return TRUE;
        // A transition pick takes the longer way through OnTimeEdited because that also refreshes
        // the picture time of a video.
        case kTransitionId:
            if (code == CBN_SELENDOK) {
                TakeSelection(m_transition);
                OnTimeEdited(kTransitionId);
            }
            return TRUE;
        case kSettingsId:
            OnEffectSettings();
            return TRUE;
        default:
            return CDlgPicConfPage_subpg::OnCommand(wParam, lParam);
    }
}

LRESULT CDlgPicConfPage_Eff::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Sent when typing in a combo field ends, with the combo's window handle in wParam. The null
    // tests matter because GetSafeHwnd gives null for a combo without a window, and a null sender
    // would then match it.
    if (msg == WM_COMBO_EDITEND) {
        const HWND from = reinterpret_cast<HWND>(wParam);
        if (from != nullptr && from == m_transition.GetSafeHwnd())
            OnTimeEdited(kTransitionId);
        else if (from != nullptr && from == m_picture.GetSafeHwnd())
            OnTimeEdited(kPictureId);
        return 0;
    }
    return CDlgPicConfPage_subpg::WindowProc(msg, wParam, lParam);
}

// ---- Sound: the selector ----

CDlgPicConfPage_Aud::XCtrlAudioSel::XCtrlAudioSel(CDlgPicConfPage_Aud& tab) : m_tab(tab) {
    m_menuResource = kSoundMenu;
}

// The flag says whether the sound is the slide's own file or the clip's sound track. Refresh reads
// both flag and track, so they are set together here.
void CDlgPicConfPage_Aud::XCtrlAudioSel::SetTrack(CMusicFile* track, BOOL own) {
    m_own = own ? TRUE : FALSE;
    SetMusicFile(track);
}

// The base fills the controls first, then this overrides what depends on ownership. A clip's own
// track can be played but not cleared or changed through the menu, so those two buttons need a
// usable track that is also the slide's own.
void CDlgPicConfPage_Aud::XCtrlAudioSel::Refresh() {
    CCtrlAudioSel::Refresh();
    if (m_track == nullptr || !GetSafeHwnd())
        return;
    const bool usable = IsUsable();
    m_clear.EnableWindow(usable && m_own ? TRUE : FALSE);
    m_menu.EnableWindow(usable && m_own ? TRUE : FALSE);
    // The temporary string from LoadDecoratedString lives until the full call ends, so its c_str()
    // is still valid while the text is set.
    m_path.SetWindowText(m_own ? m_track->GetPath().c_str()
                               : LoadDecoratedString(kTextClipSound, DS_PARENS).c_str());
    // An unusable track is withheld from the play button, and its length is shown as zero.
    m_play.SetMusicFile(usable ? m_track : nullptr);
    std::string info =
        CDlgPicConfPage_Gen::FormatSeconds(usable ? m_track->GetLength() : 0.0) + " s";
    if (usable && m_track->IsTrimmed())
        info += " \r\n" + LoadDecoratedString(kTextTrimmed, DS_PARENS);
    m_info.SetText(info);
    m_info.Invalidate();
}

// Hands the selector's choice to another slide's track. For the page's own slide both pointers are
// the same object, already edited in place, and nothing is done. With no track in the selector,
// the target's file is emptied.
void CDlgPicConfPage_Aud::XCtrlAudioSel::CommitPath(CMusicFile* track) {
    if (track == nullptr || track == m_track)
        return;
    if (m_track != nullptr)
        track->Copy(*m_track);
    else
        track->SetFile("", TRUE);
}

// The reload comes first, so the tab already shows the new track when the owner is told and passes
// the sound to the preview.
void CDlgPicConfPage_Aud::XCtrlAudioSel::AfterChange() {
    m_tab.Load();
    NotifyOwner();
}

// A cancelled dialog changes nothing, and from a multiple choice just the first file is used.
void CDlgPicConfPage_Aud::XCtrlAudioSel::Browse() {
    if (m_track == nullptr)
        return;
    std::vector<std::string> files;
    if (BrowseAudioFiles(files) <= 0 || files.empty())
        return;
    // The play button works on this same track object, so it has to stop before the file behind it
    // is replaced.
    m_play.Stop();
    m_track->SetFile(files.front(), TRUE);
    m_own = TRUE;
    AfterChange();
}

// Emptying the file can change which track the slide reports, so the sound is looked up again
// afterwards and the selector moved to the result. Keeping the old pointer would show an empty
// track where a clip's sound is available.
void CDlgPicConfPage_Aud::XCtrlAudioSel::Clear() {
    CSlide* slide = m_tab.GetSlide();
    if (m_track == nullptr || slide == nullptr)
        return;
    m_play.Stop();
    m_track->SetFile("", TRUE);
    // A clip's own sound track takes the place of the file cleared.
    int own = 1;
    CMusicFile& sound = slide->GetSound(&own);
    SetTrack(&sound, own);
    AfterChange();
}

void CDlgPicConfPage_Aud::XCtrlAudioSel::FitSlideToSound() {
    CSlide* slide = m_tab.GetSlide();
    if (slide == nullptr || !IsUsable())
        return;
    double picture = 0;
    slide->GetTimes(&picture, nullptr, nullptr);
    const double length = m_track->GetLength();
    // The part of the slide that is not picture time stays as it is, and the picture takes the
    // rest. With a sound of 10, a duration of 8 and a picture time of 6, the other part is 2 and
    // the picture becomes 8. A sound of 1.5 would need -0.5, so the user is warned and the slide
    // is left alone.
    const double fitted = length - (slide->GetDuration() - picture);
    if (fitted <= 0) {
        CCtrlMsgBox::MsgBox(GetSafeHwnd(), Text(kTextTooShort).c_str(),
                            Text(kTextTooShortCaption).c_str(), MB_ICONWARNING);
        return;
    }
    slide->SetPictureTime(fitted);
    if (CCtrlSlidePreview* preview = m_tab.m_preview) {
        preview->Stop(TRUE);
        // The sound's length can stand in for the slide's duration, as the picture time was chosen
        // to make the two equal.
        preview->SetDuration(length);
        preview->ApplyKeyFrames();
    }
}

BOOL CDlgPicConfPage_Aud::XCtrlAudioSel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kFitSlide) {
        FitSlideToSound();
        return TRUE;
    }
    return CCtrlAudioSel::OnCommand(wParam, lParam);
}

// ---- Sound: the tab ----

CDlgPicConfPage_Aud::CDlgPicConfPage_Aud()
    : m_selector(*this),
      m_offsetLabel(std::make_unique<CCtrlLabel>()),
      m_offsetUnit(std::make_unique<CCtrlLabel>()),
      m_volumeLabel(std::make_unique<CCtrlLabel>()),
      m_musicLabel(std::make_unique<CCtrlLabel>()),
      m_noSound(std::make_unique<CCtrlLabel>()),
      m_offset(std::make_unique<CCtrlEditNumeric>(9, 2)) {}

CDlgPicConfPage_Aud::~CDlgPicConfPage_Aud() {
    DestroyWindow();
}

std::string CDlgPicConfPage_Aud::GetTitle() {
    return Text(kTextSound);
}

// The children start with empty rectangles and in a fixed creation order, which is also the order
// in which the Tab key visits them.
int CDlgPicConfPage_Aud::OnCreate() {
    if (CDlgPicConfPage_subpg::OnCreate() == -1)
        return -1;
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    const RECT none{0, 0, 0, 0};
    const DWORD check = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    const DWORD slider =
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_NOTICKS | CSliderCtrl::TBS_TOOLTIPS;
    if (!m_selector.Create(this, none, kSelectorId, WS_VISIBLE | WS_TABSTOP, WM_SOUND_CHANGED) ||
        !MakeLabel(*m_offsetLabel, LoadDecoratedString(kTextOffset, DS_COLON), SS_RIGHT, this,
                   kOffsetLabelId) ||
        !m_offset->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, none, this, kOffsetId) ||
        !MakeLabel(*m_offsetUnit, "s", 0, this, kOffsetUnitId) ||
        !m_playThrough.Create(Text(kTextPlayThrough).c_str(), check, none, this, kPlayThroughId) ||
        !MakeLabel(*m_volumeLabel, LoadDecoratedString(kTextVolume, DS_COLON), SS_CENTER, this,
                   kVolumeLabelId) ||
        !m_volume.Create(slider, none, this, kVolumeId) ||
        !m_fades.Create(Text(kTextFades).c_str(), check, none, this, kFadesId) ||
        !MakeLabel(*m_musicLabel, LoadDecoratedString(kTextMusic, DS_COLON), SS_CENTER, this,
                   kMusicLabelId) ||
        !m_music.Create(slider, none, this, kMusicId) ||
        !m_ramps.Create(Text(kTextRamps).c_str(), check, none, this, kRampsId) ||
        !MakeLabel(*m_noSound, Text(kTextNoSound), SS_CENTER | SS_CENTERIMAGE, this, kNoSoundId))
        return -1;
    // WM_SOUND_CHANGED goes to the selector's owner, so this page has to be the owner for its
    // WindowProc to update the preview.
    m_selector.SetOwner(this);
    // Tab walks on into the selector's buttons.
    m_selector.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // The offset may be negative, which a numeric field would otherwise have to refuse.
    m_offset->AllowNegative(TRUE);
    m_offset->SetFont(SmallFont());
    // Both sliders work in whole percent, while the slide stores the levels as fractions: position
    // 75 is 0.75.
    for (CCtrlSlider* s : {&m_volume, &m_music}) {
        s->SetColors(0, 0, GetSysColor(COLOR_WINDOW));
        s->SetRange(0, 100);
    }
    for (CWnd* w : std::initializer_list<CWnd*>{&m_playThrough, &m_fades, &m_ramps})
        w->SetFont(SmallFont());
    return 0;
}

void CDlgPicConfPage_Aud::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPage_subpg::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_noSound->GetWidget())
        return;
    const int L = 10, T = 10, R = cx - 10, B = cy - 10, W = R - L;
    // The three columns are a third of the width apart, and M is the vertical middle. With cx =
    // 620, W is 600 and the columns sit at 100, 300 and 500; a slider 160 wide then starts 80 to
    // the left of its column.
    const int X1 = W / 6, X2 = X1 + W / 3, X3 = X2 + W / 3, M = (T + B) / 2;
    m_selector.MoveWindow(L, T, W, 32);
    m_offsetLabel->MoveWindow(X1 - 100, M + 8, 90, 24);
    m_offset->MoveWindow(X1, M + 4, 40, 24);
    m_offsetUnit->MoveWindow(X1 + 45, M + 8, 20, 24);
    m_playThrough.MoveWindow(X1 - 80, M + 40, 165, 16);
    m_volumeLabel->MoveWindow(X2 - 70, M - 4, 140, 20);
    m_volume.MoveWindow(X2 - 80, M + 16, 160, 20);
    m_fades.MoveWindow(X2 - 80, M + 40, 165, 16);
    m_musicLabel->MoveWindow(X3 - 70, M - 4, 140, 20);
    m_music.MoveWindow(X3 - 80, M + 16, 160, 20);
    m_ramps.MoveWindow(X3 - 80, M + 40, 165, 16);
    // Takes the same area as the fields below the rule, which works because Load shows either this
    // label or the fields. The max keeps the height from going negative in a low window: cy = 40
    // would give -11.
    m_noSound->MoveWindow(L, kRuleY + 1, W, std::max(0, cy - kRuleY - 1));
}

// Paints the page in the same colour that the labels and sliders use. Returning TRUE tells Windows
// the background is done.
BOOL CDlgPicConfPage_Aud::OnEraseBkgnd(HDC dc) {
    RECT r;
    GetClientRect(&r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

// The system owns this brush, so it must not be deleted.
HBRUSH CDlgPicConfPage_Aud::OnCtlColor(HDC, CWnd*, UINT) {
    return GetSysColorBrush(COLOR_WINDOW);
}

// The CPaintDC has to be created even for this one line, since it is what validates the window;
// otherwise WM_PAINT would keep coming. The rule at y = 50 lies below the selector, which ends at
// 42, and above the label that starts at 51.
void CDlgPicConfPage_Aud::OnPaint() {
    CPaintDC dc(this);
    if (!dc)
        return;
    RECT r;
    GetClientRect(&r);
    FillSolidRect(dc, RECT{r.left, kRuleY, r.right, kRuleY + 1}, GetSysColor(COLOR_WINDOWTEXT));
}

BOOL CDlgPicConfPage_Aud::Load() {
    if (m_slide == nullptr || !GetWidget())
        return TRUE;
    int own = 1;
    CMusicFile& sound = m_slide->GetSound(&own);
    // Track and ownership must be in place before Refresh, which builds the selector's display
    // from them.
    m_selector.SetTrack(&sound, own);
    m_selector.Refresh();
    const bool usable = m_selector.IsTrackUsable();
    // Offset and play-through are settings of the slide's own file, so for a clip's sound track
    // they stay visible but disabled.
    for (CWnd* w : std::initializer_list<CWnd*>{m_offsetLabel.get(), m_offset.get(),
                                                m_offsetUnit.get(), &m_playThrough})
        w->EnableWindow(own ? TRUE : FALSE);
    for (CWnd* w : std::initializer_list<CWnd*>{
             m_offsetLabel.get(), m_offset.get(), m_offsetUnit.get(), &m_playThrough,
             m_volumeLabel.get(), &m_volume, &m_fades, m_musicLabel.get(), &m_music, &m_ramps})
        Show(*w, usable);
    // Exactly one of the two is seen: the sound fields or the message that there is no sound.
    Show(*m_noSound, !usable);
    // Without a usable sound the fields show what a new slide would have.
    const bool shownOwn = usable ? own != 0 : true;
    // A usable clip track shows an offset of 0 and no play-through, whatever the slide has stored.
    m_offset->SetValue(shownOwn ? m_slide->GetSoundOffset() : 0.0, FALSE);
    m_playThrough.SetCheck(shownOwn && m_slide->GetSoundPlayThrough() ? BST_CHECKED
                                                                      : BST_UNCHECKED);
    // One checkbox stands for two fades, and one of them above zero is enough to check it: 0 and
    // 1.5 shows as checked. The ramps below work the same way.
    m_fades.SetCheck(m_slide->GetSoundFade(TRUE) > 0 || m_slide->GetSoundFade(FALSE) > 0
                         ? BST_CHECKED
                         : BST_UNCHECKED);
    m_ramps.SetCheck(m_slide->GetMusicRamp(TRUE) > 0 || m_slide->GetMusicRamp(FALSE) > 0
                         ? BST_CHECKED
                         : BST_UNCHECKED);
    // Adding 0.5 rounds to the nearest percent. 0.29 * 100 comes out just under 29 in floating
    // point, and plain truncation would move the slider to 28 after each reload.
    m_volume.SetPos(int(m_slide->GetSoundVolume() * 100 + 0.5));
    m_music.SetPos(int(m_slide->GetMusicLevel() * 100 + 0.5));
    Invalidate();
    return TRUE;
}

void CDlgPicConfPage_Aud::StopSound() {
    if (m_selector.GetPlayButton().IsPlaying())
        m_selector.GetPlayButton().Stop();
}

// Writes all the fields, including hidden or disabled ones, to the target. Playing stops first
// because CommitPath may replace the target's file.
void CDlgPicConfPage_Aud::Apply(CSlide* slide) {
    CSlide* target = Target(slide);
    if (target == nullptr || !GetWidget())
        return;
    StopSound();
    m_selector.CommitPath(&target->GetSound(nullptr));
    target->SetSoundOffset(m_offset->GetValue());
    target->SetSoundPlayThrough(m_playThrough.GetCheck() == BST_CHECKED ? TRUE : FALSE);
    target->SetSoundVolume(m_volume.GetPos() / 100.0);
    target->SetMusicLevel(m_music.GetPos() / 100.0);
    target->SetSoundFades(m_fades.GetCheck() == BST_CHECKED ? TRUE : FALSE);
    target->SetMusicRamps(m_ramps.GetCheck() == BST_CHECKED ? TRUE : FALSE);
}

BOOL CDlgPicConfPage_Aud::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The cases below write to the slide without a further test, so this check has to come first.
    if (m_slide == nullptr)
        return CDlgPicConfPage_subpg::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
        // An automatic checkbox has already switched when its command arrives, so GetCheck gives
        // the new state.
        case kPlayThroughId:
            m_slide->SetSoundPlayThrough(m_playThrough.GetCheck() == BST_CHECKED ? TRUE : FALSE);
            return TRUE;
        case kFadesId:
            m_slide->SetSoundFades(m_fades.GetCheck() == BST_CHECKED ? TRUE : FALSE);
            return TRUE;
        case kRampsId:
            m_slide->SetMusicRamps(m_ramps.GetCheck() == BST_CHECKED ? TRUE : FALSE);
            return TRUE;
        default:
            return CDlgPicConfPage_subpg::OnCommand(wParam, lParam);
    }
}

void CDlgPicConfPage_Aud::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    // Moves during a drag are not stored; the value is written when the drag ends or on a key or
    // channel click. Other bars and drag steps go to the base.
    if (m_slide != nullptr && code != TB_THUMBTRACK) {
        if (bar == &m_volume) {
            m_slide->SetSoundVolume(m_volume.GetPos() / 100.0);
            return;
        }
        if (bar == &m_music) {
            m_slide->SetMusicLevel(m_music.GetPos() / 100.0);
            return;
        }
    }
    CDlgPicConfPage_subpg::OnHScroll(code, pos, bar);
}

BOOL CDlgPicConfPage_Aud::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
    // The code is tested before anything beyond the header is used, since other notifications pass
    // a different structure in lParam. The sender's id then tells which slider's position the tip
    // shows.
    if (info != nullptr && info->hdr.code == TTN_NEEDTEXT &&
        (info->hdr.idFrom == kVolumeId || info->hdr.idFrom == kMusicId)) {
        const CCtrlSlider& slider = info->hdr.idFrom == kVolumeId ? m_volume : m_music;
        std::snprintf(info->szText, sizeof info->szText, "%d", slider.GetPos());
        info->lpszText = nullptr;
        return TRUE;
    }
    return CDlgPicConfPage_subpg::OnNotify(wParam, lParam, result);
}

LRESULT CDlgPicConfPage_Aud::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CTRLEDIT_NOTIFY:
            // The field names itself by its id in lParam. The value is written back after being
            // stored, so the field shows the number as it was understood rather than as typed.
            if (lParam == LPARAM(kOffsetId) && m_slide != nullptr) {
                const double offset = m_offset->GetValue();
                m_slide->SetSoundOffset(offset);
                m_offset->SetValue(offset, FALSE);
            }
            return 0;
        // Sent after Browse or Clear; the sound is fetched anew because the slide may now report a
        // different track.
        case WM_SOUND_CHANGED:
            if (m_slide != nullptr && m_preview != nullptr)
                m_preview->SetSound(&m_slide->GetSound(nullptr));
            return 0;
        case WM_SHOWWINDOW:
            // A zero wParam means the page is being hidden, so a sound does not play on after the
            // user leaves the tab. The message still goes to the base afterwards.
            if (!wParam)
                StopSound();
            break;
        default:
            break;
    }
    return CDlgPicConfPage_subpg::WindowProc(msg, wParam, lParam);
}
