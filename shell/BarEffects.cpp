/*
 * Writes the picture time, transition time, motion and transition chosen in the bar's controls to
 * album slides, and keeps a preview and the length labels in step. A menu command reaches
 * RunCommand (current album) or ApplyToAlbums (whole project) through OnCommand; both use the same
 * four Apply methods, then notify an album and broadcast a hint. That hint carries m_sender, by
 * which OnUpdate ignores the bar's own broadcast, so the bar refreshes its labels itself. Choosing
 * a control entry only restarts the preview and changes no slide. m_album is borrowed and fetched
 * again on the project and album-changed hints.
 */
#include "shell/BarEffects.h"

#include <algorithm>
#include <charconv>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/Effect.h"
#include "core/render/EffectConf.h"
#include "platform/ui/Cursor.h"
#include "platform/win/Sync.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "services/TaskPause.h"
#include "shell/PanelMain.h"
#include "shell/PanelMainList.h"
#include "util/FileUtil.h"

namespace {

std::string Text(unsigned id, unsigned char flags = 0) {
    return LoadDecoratedString(id, flags);
}

// The number at the start of the text, as strtod reads it in the C locale;
// 0 when there is none.
double ReadNumber(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos)
        return 0;
    bool negative = false;
    // The sign is taken by hand because from_chars accepts no leading plus.
    if (text[at] == '+' || text[at] == '-')
        negative = text[at++] == '-';
    double value = 0;
    // Parsing stops at the first character that cannot belong to the number, whatever the user's
    // locale: "2.5 s" gives 2.5, and "2,5" gives 2. A lone sign or an out-of-range number ends as
    // 0.
    const auto r = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (r.ec != std::errc())
        return 0;
    return negative ? -value : value;
}

std::string Duration(double seconds) {
    return FormatDuration(seconds, seconds >= 3600 ? 3 : 6);
}

// The hooks are function-local statics, so they exist from their first use, even if that comes
// during static initialisation. They are shared by all bars, and an empty hook means that its
// dialog is not available.
CBarEffects::ReminderHook& Reminder() {
    static CBarEffects::ReminderHook hook;
    return hook;
}
CBarEffects::ParametersHook& Parameters() {
    static CBarEffects::ParametersHook hook;
    return hook;
}
CBarEffects::RandomSetHook& RandomSet() {
    static CBarEffects::RandomSetHook hook;
    return hook;
}
CBarEffects::FaceHook& Faces() {
    static CBarEffects::FaceHook hook;
    return hook;
}

// One row per every-album command: the text of its yes/no question and the kPart bits of what it
// applies.
struct AlbumsCommand {
    UINT command;
    unsigned question;
    int mask;
};
// 15 is 1 + 2 + 4 + 8, so kAlbumsAllCmd runs all four parts, while kAlbumsEffectCmd with 8 runs
// the transition alone.
constexpr AlbumsCommand kAlbumsCommands[] = {
    {CBarEffects::kAlbumsAllCmd, 10069, 15},    {CBarEffects::kAlbumsMotionCmd, 10470, 2},
    {CBarEffects::kAlbumsPicTimeCmd, 10471, 1}, {CBarEffects::kAlbumsEffectCmd, 10472, 8},
    {CBarEffects::kAlbumsEffTimeCmd, 10473, 4},
};

}  // namespace

void CBarEffects::SetReminderHook(ReminderHook hook) {
    Reminder() = std::move(hook);
}
void CBarEffects::SetParametersHook(ParametersHook hook) {
    Parameters() = std::move(hook);
}
void CBarEffects::SetRandomSetHook(RandomSetHook hook) {
    RandomSet() = std::move(hook);
}
void CBarEffects::SetFaceHook(FaceHook hook) {
    Faces() = std::move(hook);
}

// ------------------------------------------------------------ reading

CPanelMainList* CBarEffects::SlideView() const {
    // The cast also gives null when there is no main panel, so callers must allow for a null view.
    auto* page = dynamic_cast<CPanelMain*>(GetAppContext()->GetPanel(PANEL_MAIN));
    return page != nullptr ? page->GetCurrentView() : nullptr;
}

// Decides whether a command touches the slide. The video test comes first, so skipVideo holds even
// for an all-slides command. Otherwise the album index doubles as the row in the current view, and
// the count check covers a view with fewer rows than the album has slides.
bool CBarEffects::Passes(int index, const CSlide* slide, bool all, bool skipVideo) const {
    if (skipVideo && slide->IsVideo())
        return false;
    if (all)
        return true;
    const CPanelMainList* view = SlideView();
    return view != nullptr && index < view->GetCount() && view->IsSelected(index);
}

int CBarEffects::PreviewStart() const {
    const CPanelMainList* view = SlideView();
    if (view == nullptr)
        return 0;
    // With slides 3 and 5 selected the preview starts at 2, so it shows the change into the first
    // selected slide. With slide 0 selected, or none, it starts at 0.
    for (int i = 0; i < view->GetCount(); ++i)
        if (view->IsSelected(i))
            return std::max(0, i - 1);
    return 0;
}

// The value is the entry's item data. No selection also gives 0, which ApplyMotion treats as
// removing motion, so that method checks the selection first.
int CBarEffects::MotionValue() const {
    const int item = m_motion.GetCurSel();
    return item < 0 ? 0 : static_cast<int>(m_motion.GetItemData(item));
}

// An entry without an effect is the random choice. Null therefore has two meanings, and callers
// must look at *random to tell the random entry from no selection.
CEffect* CBarEffects::ChosenEffect(bool* random) const {
    const int item = m_effect.GetCurSel();
    *random = item >= 0 && m_effect.GetEffect(item) == nullptr;
    return item < 0 ? nullptr : m_effect.GetEffect(item);
}

double CBarEffects::ReadTime(const CCtrlComboBox& combo) {
    // The edit part shows the chosen entry as soon as it is chosen, and
    // typing here leaves the list's selection where it was: what is typed
    // is read, not an entry chosen before.
    if ((combo.GetStyle() & 0x3) == CBS_DROPDOWN)
        return ReadNumber(combo.GetWindowText());
    // The low two style bits hold the combo type: CBS_DROPDOWN is 2, and CBS_DROPDOWNLIST, which
    // is 3, comes here and reads its chosen entry.
    const int item = combo.GetCurSel();
    return ReadNumber(item >= 0 ? combo.GetLBText(item) : combo.GetWindowText());
}

// ------------------------------------------------------------ applying

bool CBarEffects::ApplyPictureTime(CAlbum* album, bool all) {
    // Read once, so that all slides get the same value. Video slides are skipped, as their picture
    // time follows the clip.
    const double seconds = ReadTime(m_picTime);
    for (int i = 0; i < album->GetSlideCount(); ++i)
        if (CSlide* slide = album->GetSlide(i); Passes(i, slide, all, true))
            slide->SetPictureTime(seconds);
    return true;
}

bool CBarEffects::ApplyTransitionTime(CAlbum* album, bool all) {
    const double seconds = ReadTime(m_effTime);
    for (int i = 0; i < album->GetSlideCount(); ++i)
        if (CSlide* slide = album->GetSlide(i); Passes(i, slide, all, false))
            slide->SetTransitionTime(seconds);
    // Only the all-slides form also gives the time to the album itself; a command for selected
    // slides leaves the album's own setting alone.
    if (all)
        album->SetTransition(nullptr, &seconds);
    // A video slide's picture time follows its clip less the new times.
    for (int i = 0; i < album->GetSlideCount(); ++i)
        album->GetSlide(i)->FitToVideo(-1.0);
    return true;
}

bool CBarEffects::ApplyMotion(CAlbum* album, bool all) {
    // False makes RunCommand skip the notification, as nothing was touched.
    if (m_motion.GetCurSel() < 0)
        return false;
    int value = MotionValue();
    // The slides are gathered before any is changed, because the face dialog takes all items at
    // once and cancelling it must leave every slide of this album as it was.
    std::vector<CSlide*> slides;
    for (int i = 0; i < album->GetSlideCount(); ++i)
        if (CSlide* slide = album->GetSlide(i); Passes(i, slide, all, true))
            slides.push_back(slide);
    if (value == 0) {
        for (CSlide* slide : slides)
            if (CAlbumItem* item = slide->GetMainItem())
                item->ResetKeyFrames(FALSE);
        return true;
    }
    // Without the face dialog in the program, the motion goes without faces.
    if (m_face.GetCheck() && Faces()) {
        // Slides without a main item have nothing to move and are left out, here and in the loops
        // that set or reset the motion. An every-album run comes through here once per album, so
        // the dialog can open several times.
        std::vector<CAlbumItem*> items;
        for (CSlide* slide : slides)
            if (CAlbumItem* item = slide->GetMainItem())
                items.push_back(item);
        if (Faces()(this, items) != IDOK)
            return false;
        // The bit is added only after the face hook has returned IDOK; a motion value of 2, for
        // example, goes on as 0x22.
        value |= 0x20;
    }
    for (CSlide* slide : slides)
        if (CAlbumItem* item = slide->GetMainItem())
            slide->AutoPanZoom(item, value);
    return true;
}

bool CBarEffects::ApplyTransition(CAlbum* album, bool all) {
    bool random = false;
    CEffect* effect = ChosenEffect(&random);
    if (effect == nullptr && !random)
        return false;
    // Each slide makes its own random pick, so neighbours can differ.
    if (random) {
        for (int i = 0; i < album->GetSlideCount(); ++i)
            if (CSlide* slide = album->GetSlide(i); Passes(i, slide, all, false))
                slide->SetRandomTransition();
        if (all) {
            // A throwaway slide makes one more pick, whose name becomes the album's transition. It
            // must live until SetTransition returns, because c_str() may point into it.
            CSlide chooser;
            chooser.SetRandomTransition();
            album->SetTransition(chooser.GetTransition().c_str(), nullptr);
        }
        return true;
    }
    const std::string name = effect->GetName();
    // Looked up once for all slides; null means that nothing is saved for this effect, and the
    // slides then end with no settings of their own.
    const CEffectConf::SettingList* saved = CEffectConf::GetInstance()->LookupSettings(name);
    for (int i = 0; i < album->GetSlideCount(); ++i) {
        CSlide* slide = album->GetSlide(i);
        if (!Passes(i, slide, all, false))
            continue;
        slide->SetTransition(name.c_str());
        // The old records must go before the new ones are appended, or settings of the previous
        // transition would stay in the list. Every slide gets its own copies, since its list owns
        // its records.
        slide->RemoveTransitionSettings();
        if (saved != nullptr)
            for (const auto& setting : *saved)
                slide->GetTransitionSettings().push_back(
                    std::make_unique<CEffectSetting>(*setting));
    }
    if (all)
        album->SetTransition(name.c_str(), nullptr);
    return true;
}

void CBarEffects::RunCommand(UINT id) {
    CAlbum* album = m_album;
    // From here on the album has at least one slide, though none of them need be selected.
    if (album == nullptr || album->GetSlideCount() == 0)
        return;
    const bool all =
        id == kPicTimeAllCmd || id == kEffTimeAllCmd || id == kMotionAllCmd || id == kEffectAllCmd;
    bool changed = false, times = false;
    {
        // The inner block restores the cursor before Notify runs. The sleep blocks this thread for
        // at least 200 ms, however small the album.
        CWaitCursor wait;
        Sleep(200);
        switch (id) {
            case kPicTimeAllCmd:
            case kPicTimeSelCmd:
                changed = ApplyPictureTime(album, all);
                times = true;
                break;
            case kEffTimeAllCmd:
            case kEffTimeSelCmd:
                changed = ApplyTransitionTime(album, all);
                times = true;
                break;
            case kMotionAllCmd:
            case kMotionSelCmd:
                changed = ApplyMotion(album, all);
                break;
            // OnCommand forwards only eight commands, so what remains here is the transition for
            // all or for selected slides.
            default:
                changed = ApplyTransition(album, all);
                break;
        }
    }
    if (changed)
        Notify(times);
}

void CBarEffects::Notify(bool times) {
    if (m_album == nullptr)
        return;
    // The album's owner hears of the change before the views do. ShowTimes is called directly
    // because OnUpdate drops the hint that SendHint is about to broadcast.
    m_album->NotifyOwner();
    if (times)
        ShowTimes();
    SendHint();
}

void CBarEffects::SendHint() {
    if (CMainDoc* doc = GetAppContext()->GetDocument())
        doc->UpdateAllViews(nullptr, kHintTimes, &m_sender);
}

void CBarEffects::ApplyToAlbums(UINT id) {
    const AlbumsCommand* row = nullptr;
    for (const AlbumsCommand& c : kAlbumsCommands)
        if (c.command == id)
            row = &c;
    CProject* project = GetAppContext()->GetProject();
    if (row == nullptr || project == nullptr)
        return;
    // Any answer but Yes leaves before the first album is touched.
    if (CCtrlMsgBox::MsgBox(GetSafeHwnd(), Text(row->question).c_str(), Text(10070).c_str(),
                            MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    CAlbum* last = nullptr;
    for (int n = 0; n < project->GetAlbumCount(); ++n) {
        CAlbum* album = project->GetAlbum(n);
        if (album == nullptr)
            continue;
        // The parts always run with all set, as a selection exists only in the current view. A
        // part that returns false, such as a cancelled face dialog, stops neither the other parts
        // nor the next albums.
        if (row->mask & kPartPicTime)
            ApplyPictureTime(album, true);
        if (row->mask & kPartEffTime)
            ApplyTransitionTime(album, true);
        if (row->mask & kPartMotion)
            ApplyMotion(album, true);
        if (row->mask & kPartEffect)
            ApplyTransition(album, true);
        last = album;
        // Only the current album is on display here, so the labels and the hint are needed for it
        // alone.
        if (album == m_album) {
            ShowTimes();
            SendHint();
        }
    }
    // One snapshot for the whole run; with no current album the changed
    // albums must still mark the project modified.
    if (m_album != nullptr)
        m_album->NotifyOwner();
    else if (last != nullptr)
        last->NotifyOwner();
}

// ------------------------------------------------------------ display

void CBarEffects::ShowTimes() {
    // Hints can arrive with no current album or before the labels have their windows.
    if (m_album == nullptr || !GetLabel(kLengthId).GetSafeHwnd())
        return;
    SetLabelText(*m_length, Text(10127) + ": " + Duration(m_album->GetDuration()));
    SetLabelText(*m_music, Text(10099) + ": " + Duration(m_album->GetMusicLength()));
    m_picTime.EnableWindow(TRUE);
    m_effTime.EnableWindow(TRUE);
}

// Callers bracket a change of the preview's slides or effect with PlayStep(false) and
// PlayStep(true), so that nothing plays while they are swapped. Both calls pause first; the off
// call also clears the notice.
void CBarEffects::PlayStep(bool on) {
    CTaskPause::PauseAll(nullptr);
    std::string notice;
    if (on) {
        m_preview.Play();
        // One missing slide shows text 10086, two show 10087, and any other count leaves the
        // notice empty.
        const int missing = m_preview.CountMissingSlides();
        if (missing == 1)
            notice = Text(10086, DS_PARENS);
        else if (missing == 2)
            notice = Text(10087, DS_PARENS);
    }
    SetLabelText(*m_notice, notice);
}

void CBarEffects::ClearPreview() {
    PlayStep(false);
    m_preview.SetEffect(nullptr, 0);
}

// False means only that there is no combo window or no chosen entry. A random choice returns true,
// although nothing plays.
bool CBarEffects::RefreshPreview() {
    if (!m_effect.GetSafeHwnd() || m_effect.GetCurSel() < 0)
        return false;
    bool random = false;
    CEffect* effect = ChosenEffect(&random);
    // A random choice has no single effect to play, but the parameter button stays enabled because
    // it then opens the random-set dialog.
    if (random || effect == nullptr) {
        ClearPreview();
        m_params.EnableWindow(TRUE);
        return true;
    }
    // Loads the saved settings into the shared effect object before it is examined and played.
    effect->ApplySettings(nullptr);
    int count = 0;
    const CEffectSetting* settings = effect->GetSettings(&count);
    m_params.EnableWindow(settings != nullptr && count > 0);
    const double picture = ReadTime(m_picTime), transition = ReadTime(m_effTime);
    PlayStep(false);
    // A transition time of 0, which is also what empty text reads as, leaves nothing to play, so
    // the effect is detached instead.
    if (transition > 0) {
        m_preview.SetSlides(m_album, PreviewStart());
        m_preview.SetEffect(effect, MotionValue());
        m_preview.SetDurations(picture, transition);
        PlayStep(true);
    } else {
        m_preview.SetEffect(nullptr, 0);
    }
    return true;
}

// ------------------------------------------------------------ messages

void CBarEffects::OnUpdate(LPARAM hint, CObject* sender) {
    // The bar has already updated itself for its own broadcast; handling it again would restart
    // the preview for nothing.
    if (sender == &m_sender || !GetSafeHwnd())
        return;
    switch (hint) {
        case kHintProject:
        case kHintAlbumChanged: {
            // The preview must let go of the old album's slides before m_album is replaced, since
            // that album may be on its way out.
            PlayStep(false);
            m_preview.SetSlides(nullptr);
            m_preview.SetEffect(nullptr, 0);
            m_album = GetActiveAlbum();
            if (m_album == nullptr)
                return;
            SetLabelText(*m_title, m_album->GetDisplayName(FALSE));
            bool random = false;
            CEffect* effect = ChosenEffect(&random);
            // A hidden bar starts nothing here; OnShowWindow refreshes the preview when the bar
            // appears.
            if (IsWindowVisible() && effect != nullptr) {
                effect->ApplySettings(nullptr);
                m_preview.SetSlides(m_album, PreviewStart());
                m_preview.SetEffect(effect, MotionValue());
                PlayStep(true);
            }
            ShowTimes();
            break;
        }
        // This hint only renews the shown album name; the preview keeps playing.
        case 0x2101:
            if (m_album != nullptr)
                SetLabelText(*m_title, m_album->GetDisplayName(FALSE));
            break;
        case kHintSlidesChanged:
        case kHintTimes:
            // The selection or the slide order may have changed, so the start slide is worked out
            // again.
            if (IsWindowVisible()) {
                PlayStep(false);
                m_preview.SetSlides(m_album, PreviewStart());
                PlayStep(true);
            }
            ShowTimes();
            break;
        default:
            break;
    }
}

void CBarEffects::ModifyMenu(UINT menuId, CMenu* popup) {
    UINT selected = 0;
    switch (menuId) {
        case kMotionMenu:
            selected = kMotionSelCmd;
            break;
        case kPicTimeMenu:
            selected = kPicTimeSelCmd;
            break;
        case kEffectMenu:
            selected = kEffectSelCmd;
            break;
        case kEffTimeMenu:
            selected = kEffTimeSelCmd;
            break;
        default:
            return;
    }
    const CPanelMainList* view = SlideView();
    // The same selection that Passes tests: without it a selected-slides command would reach no
    // slide, so its entry is greyed. The all-slides entry stays as it is.
    bool any = false;
    if (m_album != nullptr && view != nullptr)
        for (int i = 0; i < view->GetCount() && !any; ++i)
            any = view->IsSelected(i) != FALSE;
    if (!any)
        popup->EnableMenuItem(selected, MF_BYCOMMAND | MF_GRAYED);
}

void CBarEffects::OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    // The window can be shown or hidden before its child controls exist.
    if (!m_effect.GetSafeHwnd())
        return;
    if (show) {
        // A window sized while hidden hears of its size only once shown,
        // after this: the preview must have its place before it plays.
        RECT client{};
        GetClientRect(&client);
        Layout(client.right, client.bottom);
        RefreshPreview();
        ShowTimes();
    } else {
        ClearPreview();
    }
}

void CBarEffects::OnParameters() {
    bool random = false;
    CEffect* effect = ChosenEffect(&random);
    // The random entry has no parameters of its own; its button opens the dialog for the set of
    // random effects.
    if (random) {
        if (RandomSet())
            RandomSet()(this);
        return;
    }
    if (effect == nullptr)
        return;
    // The dialog edits the effect's live records, so these must hold the saved values when it
    // opens.
    effect->ApplySettings(nullptr);
    const std::string name = effect->GetName();
    int count = 0;
    CEffectSetting* settings = effect->GetSettings(&count);
    if (settings == nullptr || count <= 0 || !Parameters())
        return;
    if (Parameters()(this, settings, count, Text(10170, DS_PARENS)) == IDOK)
        CEffectConf::GetInstance()->StoreSettings(name, settings, count);
    else
        // The dialog edits the effect's own records: put back what is saved.
        effect->ApplySettings(nullptr);
}

void CBarEffects::OnEditEnd(HWND combo, BOOL changed) {
    if (combo == nullptr || !changed)
        return;
    const bool picture = combo == m_picTime.GetSafeHwnd();
    if (!picture && combo != m_effTime.GetSafeHwnd())
        return;
    CCtrlComboBox& box = picture ? m_picTime : m_effTime;
    // Text that is no number reads as 0. A picture time must be above 0, so "0" or "abc" becomes
    // m_defPicture; a transition time may be 0, so "0" stays and only a negative value such as
    // "-1" becomes m_defTransition.
    double value = ReadNumber(box.GetWindowText());
    if (picture && value <= 0)
        value = m_defPicture;
    else if (!picture && value < 0)
        value = m_defTransition;
    // The corrected text must be in the box before the refresh, because RefreshPreview reads the
    // times back from the boxes.
    box.SetWindowText(FormatSeconds(value).c_str());
    RefreshPreview();
}

void CBarEffects::OnChoice() {
    // The reminder that a choice must still be applied comes only when an entry is really chosen.
    if (!RefreshPreview())
        return;
    if (Reminder())
        Reminder()(this, "RemindEffApp", Text(10332), Text(10360));
}

BOOL CBarEffects::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kEffectId:
        case kMotionId:
        case kPicTimeId:
        case kEffTimeId:
            // The other combo notifications are consumed without action; typed times arrive
            // separately through WM_COMBO_EDITEND.
            if (code == CBN_SELENDOK)
                OnChoice();
            return TRUE;
        case kParamsId:
            if (code == BN_CLICKED)
                OnParameters();
            return TRUE;
        case kPicTimeAllCmd:
        case kPicTimeSelCmd:
        case kEffTimeAllCmd:
        case kEffTimeSelCmd:
        case kMotionAllCmd:
        case kMotionSelCmd:
        case kEffectAllCmd:
        case kEffectSelCmd:
            RunCommand(id);
            return TRUE;
        case kAlbumsAllCmd:
        case kAlbumsMotionCmd:
        case kAlbumsPicTimeCmd:
        case kAlbumsEffectCmd:
        case kAlbumsEffTimeCmd:
            ApplyToAlbums(id);
            return TRUE;
        default:
            return CCtrlPanel::OnCommand(wParam, lParam);
    }
}

LRESULT CBarEffects::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // wParam carries the combo's window and lParam whether its text changed. Comparing with 0
    // keeps a flag in the upper half of a 64-bit lParam from being cut off.
    if (msg == WM_COMBO_EDITEND) {
        OnEditEnd(reinterpret_cast<HWND>(wParam), BOOL(lParam != 0));
        return 0;
    }
    return CCtrlPanel::WindowProc(msg, wParam, lParam);
}
