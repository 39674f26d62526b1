#include "dialogs/DlgPicConfPagesII.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/CtrlLabel.h"
#include "controls/FontMgr.h"
#include "core/model/EffectSetting.h"
#include "core/model/Slide.h"
#include "core/render/Effect.h"
#include "dialogs/DlgEffCustom.h"
#include "dialogs/DlgPicConfPages.h"
#include "editors/CtrlEffectCombo.h"
#include "editors/CtrlSlidePreview.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/SysColor.h"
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
};

// A combo box is its field; its list drops to the height it needs.
constexpr int kComboHeight = 24;
// Labels draw their text at the top: this far down it stands level with the
// field beside it.
constexpr int kLabelDrop = 4;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

HFONT SmallFont() {
    return CFontMgr::Instance().GetFont(0, 8, false, false);
}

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
    std::string text = Text(id);
    if (text.size() < 3 || text.compare(text.size() - 3, 3, "...") != 0)
        text += "...";
    return text;
}

std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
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

CDlgPicConfPage_Eff::~CDlgPicConfPage_Eff() {
    DestroyWindow();
}

std::string CDlgPicConfPage_Eff::GetTitle() {
    return Text(kTextTransition);
}

double CDlgPicConfPage_Eff::ParseTime(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

int CDlgPicConfPage_Eff::OnCreate() {
    if (CDlgPicConfPage_subpg::OnCreate() == -1)
        return -1;
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    const RECT none{0, 0, 0, 0};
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
    if (cx <= 0 || cy <= 0 || !m_picture.GetWidget())
        return;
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

CEffect* CDlgPicConfPage_Eff::GetSelectedEffect() const {
    if (!m_effect->GetWidget())
        return nullptr;
    const int sel = m_effect->GetCurSel();
    return sel >= 0 ? m_effect->GetEffect(sel) : nullptr;
}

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
    m_picture.SetCurSel(-1);
    m_picture.SetWindowText(Seconds(picture).c_str());
    m_transition.SetCurSel(-1);
    m_transition.SetWindowText(Seconds(transition).c_str());
    m_picture.EnableWindow(m_slide->IsVideo() ? FALSE : TRUE);
    return TRUE;
}

void CDlgPicConfPage_Eff::Apply(CSlide* slide) {
    CSlide* target = Target(slide);
    if (target == nullptr || !GetWidget())
        return;
    if (m_preview != nullptr)
        m_preview->Stop(TRUE);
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
    if ((m_slide == nullptr || !m_slide->IsVideo()) && !target->IsVideo()) {
        double picture = ParseTime(m_picture.GetWindowText());
        if (picture < 0)
            picture = m_picDelay;
        target->SetPictureTime(picture);
    }
    target->NotifyOwner();
    if (target != m_slide)
        return;
    const double duration = target->GetDuration();
    if (m_preview != nullptr) {
        m_preview->SetDuration(duration);
        m_preview->ApplyKeyFrames();
    }
    if (auto* timeline = dynamic_cast<CDlgPicConfPage::CCtrlTL*>(m_timeline);
        timeline != nullptr && duration > 0) {
        double picture = 0;
        target->GetTimes(&picture, &transition, nullptr);
        timeline->SetBand(transition / duration, picture / duration);
        timeline->Invalidate();
    }
}

void CDlgPicConfPage_Eff::TakeSelection(CCtrlComboBox& combo) {
    const int sel = combo.GetCurSel();
    if (sel >= 0)
        combo.SetWindowText(combo.GetLBText(sel).c_str());
}

void CDlgPicConfPage_Eff::OnTimeEdited(UINT id) {
    CCtrlComboBox& combo = id == kPictureId ? m_picture : m_transition;
    double value = ParseTime(combo.GetWindowText());
    if (id == kPictureId && value <= 0)
        value = m_picDelay;
    else if (id == kTransitionId && value < 0)
        value = m_effDelay;
    combo.SetWindowText(Seconds(value).c_str());
    Apply(nullptr);
    if (id == kTransitionId && m_slide != nullptr && m_slide->IsVideo()) {
        double picture = 0;
        m_slide->GetTimes(&picture, nullptr, nullptr);
        m_picture.SetWindowText(Seconds(picture).c_str());
    }
}

void CDlgPicConfPage_Eff::OnEffectSettings() {
    CEffect* effect = GetSelectedEffect();
    if (effect == nullptr || m_slide == nullptr)
        return;
    effect->ApplySettings(&m_slide->GetTransitionSettings());
    int count = 0;
    CEffectSetting* records = effect->GetSettings(&count);
    if (records == nullptr || count <= 0)
        return;
    CDlgEffCustom dialog(this);
    dialog.SetParameters(records, count);
    if (CAppContext::RunModalDialog(&dialog) != IDOK)
        return;
    m_slide->RemoveTransitionSettings();
    for (int i = 0; i < count; ++i)
        m_slide->GetTransitionSettings().push_back(std::make_unique<CEffectSetting>(records[i]));
    m_slide->NotifyOwner();
}

BOOL CDlgPicConfPage_Eff::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kEffectId:
        case kPictureId:
            if (code == CBN_SELENDOK) {
                TakeSelection(m_picture);
                Apply(nullptr);
            }
            return TRUE;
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
