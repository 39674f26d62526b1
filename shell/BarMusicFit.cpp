// The music bar's work on the project: the current album, the broadcasts,
// music for every album, fitting the slide times to the music and
// normalisation for every sound of the album. Apart from the bar's windows,
// whose label names clash with the model's styled text.
#include <string>
#include <vector>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "shell/BarMusic.h"
#include "shell/PanelMain.h"
#include "shell/PanelMainList.h"

namespace {

// Each adjustable time must stay above one frame.
constexpr double kShortestTime = 1.0 / 30;

}  // namespace

CAlbum* CBarMusic::ActiveAlbum() {
    return GetActiveAlbum();
}

// The bar's own m_sender travels as the hint object, so a receiver can compare it with
// GetUpdateSender. The null first argument leaves no view out. Without a document nothing is sent.
void CBarMusic::Broadcast(LPARAM hint) {
    if (CMainDoc* doc = GetAppContext()->GetDocument())
        doc->UpdateAllViews(nullptr, hint, &m_sender);
}

// Once the question is answered with yes, hands each of the project's other albums to Apply, which
// writes the bar's current list and boxes to it. The shown album is skipped as the source.
void CBarMusic::OnApplyToAll() {
    CProject* project = GetAppContext()->GetProject();
    if (!project || !m_album)
        return;
    if (CCtrlMsgBox::MsgBox(GetSafeHwnd(), LoadDecoratedString(10097, 0).c_str(),
                            LoadDecoratedString(10098, 0).c_str(),
                            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (int i = 0, n = project->GetAlbumCount(); i < n; ++i) {
        CAlbum* album = project->GetAlbum(i);
        if (album && album != m_album)
            Apply(album);
    }
}

void CBarMusic::NormaliseAll(BOOL on) {
    if (!m_album)
        return;
    for (CMusicFile& track : m_album->GetMusicList())
        track.SetNormalize(on);
    // The list's copies follow, or the next Apply would write the old flag
    // back over the album's tracks.
    for (int i = 0, n = m_list.GetItemCount(); i < n; ++i)
        if (CMusicFile* track = GetTrack(i))
            track->SetNormalize(on);
    // Slide sounds are not in the music list, so they need their own pass. Only a sound that
    // GetSound reports as the slide's own, and that is neither empty nor invalid, gets the flag.
    for (int i = 0, n = m_album->GetSlideCount(); i < n; ++i) {
        int own = 0;
        CMusicFile& sound = m_album->GetSlide(i)->GetSound(&own);
        if (own && !sound.IsEmpty() && sound.IsValid())
            sound.SetNormalize(on);
    }
    // The document records the step and knows the project changed.
    m_album->NotifyOwner();
}

// ------------------------------------------------------------ fitting

CPanelMainList* CBarMusic::CurrentView() const {
    // The cast gives null both for a missing panel and for one of another type, so callers must
    // test the result.
    auto* page = dynamic_cast<CPanelMain*>(GetAppContext()->GetPanel(PANEL_MAIN));
    return page ? page->GetCurrentView() : nullptr;
}

// Works in two passes: the first adds up fixed times in a and adjustable ones in q, the second
// multiplies each adjustable time by room / q, which keeps their proportions. With adjustable
// times 3 and 1, a fixed 2 and target 10, room is 8 and the factor 2, giving 6 and 2.
bool CBarMusic::Fit(const std::vector<FitSlide>& slides, double* closing, bool closingFixed,
                    double target, unsigned shortText) {
    double q = 0, a = 0;
    int n = 0;
    auto count = [&](double t, bool fixed) {
        if (fixed) {
            a += t;
        } else {
            q += t;
            ++n;
        }
    };
    for (const FitSlide& s : slides) {
        double p = 0, t = 0;
        s.slide->GetTimes(&p, &t, nullptr);
        count(p, s.pictureFixed);
        count(t, s.transitionFixed);
    }
    if (closing)
        count(*closing, closingFixed);
    const double room = target - a;
    // Testing n first keeps the division from running with zero. The refusal comes before any
    // setter, so a failed fit leaves slides and closing as they were.
    if (n == 0 || room < 0 || room / n <= kShortestTime) {
        Warn(shortText, 10101);
        return false;
    }
    // When all adjustable times are zero there are no proportions to keep, so they share the room
    // equally: room 6 over 3 times gives 2 each. q and n must stay unchanged from here on.
    auto scale = [&](double t) { return q > 0 ? t * room / q : room / n; };
    for (const FitSlide& s : slides) {
        double p = 0, t = 0;
        s.slide->GetTimes(&p, &t, nullptr);
        if (!s.pictureFixed)
            s.slide->SetPictureTime(scale(p));
        if (!s.transitionFixed)
            s.slide->SetTransitionTime(scale(t));
    }
    // Only the caller's variable changes here; storing the new closing time is left to the caller.
    if (closing && !closingFixed)
        *closing = scale(*closing);
    return true;
}

void CBarMusic::FitAlbum() {
    if (!m_album)
        return;
    const int count = m_album->GetSlideCount();
    std::vector<FitSlide> slides;
    // An album without slides counts as adjustable, so it gets past the warning below and Fit
    // stretches the closing transition alone to the music's length.
    bool anyPicture = count == 0;
    for (int i = 0; i < count; ++i) {
        CSlide* slide = m_album->GetSlide(i);
        const bool video = slide->IsVideo() != 0;
        const bool afterVideo = i > 0 && m_album->GetSlide(i - 1)->IsVideo();
        // A slide's transition is fixed if a video lies on either side of it. In picture, video,
        // picture, the last picture keeps its transition but its picture time can change.
        slides.push_back({slide, video, video || afterVideo});
        anyPicture = anyPicture || !video;
    }
    if (!anyPicture) {
        Warn(10102, 10101);
        return;
    }
    double closing = 0;
    m_album->GetTransition(nullptr, &closing);
    const bool lastVideo = count > 0 && m_album->GetSlide(count - 1)->IsVideo();
    if (!Fit(slides, &closing, lastVideo, m_album->GetMusicLength(), 10108))
        return;
    m_album->SetTransition(nullptr, &closing);
    m_album->NotifyOwner();
    UpdateTotals(TRUE);
}

// Fits the slides selected in the current view to the summed length of the tracks selected in the
// list.
void CBarMusic::FitSelected() {
    CPanelMainList* view = CurrentView();
    if (!m_album || !view)
        return;
    std::vector<FitSlide> slides;
    bool anyPicture = false;
    const int count = view->GetCount();
    for (int i = 0; i < count; ++i) {
        CSlide* slide = view->GetSlide(i, FALSE);
        if (!slide || !view->IsSelected(i))
            continue;
        const bool video = slide->IsVideo() != 0;
        // The neighbour counts even when it is not selected, since the transition still touches
        // it.
        CSlide* before = i > 0 ? view->GetSlide(i - 1, FALSE) : nullptr;
        const bool afterVideo = before && before->IsVideo();
        slides.push_back({slide, video, video || afterVideo});
        anyPicture = anyPicture || !video;
    }
    if (!anyPicture) {
        Warn(10103, 10101);
        return;
    }
    double target = 0;
    const std::vector<int> items = SelectedItems();
    for (int item : items)
        if (const CMusicFile* track = GetTrack(item))
            target += track->GetLength();
    // Selected tracks that add up to no length are refused just like an empty selection.
    if (items.empty() || !(target > 0)) {
        Warn(10105, 10101);
        return;
    }
    // The closing transition belongs to the last slide when it is chosen.
    std::string endName;
    double closing = 0;
    // fromView remembers where the closing transition was read, so that the new time goes back to
    // the same place.
    const bool fromView = view->GetEndTransition(&endName, &closing) != 0;
    if (!fromView)
        m_album->GetTransition(&endName, &closing);
    CSlide* last = count > 0 ? view->GetSlide(count - 1, FALSE) : nullptr;
    const bool lastChosen = last && view->IsSelected(count - 1);
    // Unless the last slide is chosen, null keeps the closing transition out of the sums and
    // unchanged.
    if (!Fit(slides, lastChosen ? &closing : nullptr, lastChosen && last->IsVideo(), target, 10108))
        return;
    if (lastChosen) {
        if (fromView)
            view->SetEndTransition(endName, closing);
        else
            m_album->SetTransition(nullptr, &closing);
    }
    view->Refresh();
    view->RefreshItems(FALSE);
}

// A track starts after everything above it, so the slides before the first selected one are fitted
// to the total length of the tracks above the first selected track. If those tracks last 60
// seconds and the slides 40, adjustable times grow until the slides last 60 too.
void CBarMusic::StartWithSlide() {
    CPanelMainList* view = CurrentView();
    if (!m_album || !view)
        return;
    const int first = view->GetFirstSelectedIndex();
    if (first < 0) {
        Warn(10107, 10101);
        return;
    }
    const int track = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (track < 0) {
        Warn(10106, 10101);
        return;
    }
    std::vector<FitSlide> slides;
    bool anyPicture = false;
    double before = 0;
    for (int i = 0; i < first; ++i) {
        CSlide* slide = view->GetSlide(i, FALSE);
        if (!slide)
            continue;
        double p = 0, t = 0;
        slide->GetTimes(&p, &t, nullptr);
        // This sum takes in fixed times as well; it serves only as the length of the silence
        // below.
        before += p + t;
        const bool video = slide->IsVideo() != 0;
        CSlide* prior = i > 0 ? view->GetSlide(i - 1, FALSE) : nullptr;
        slides.push_back({slide, video, video || (prior && prior->IsVideo())});
        anyPicture = anyPicture || !video;
    }
    if (track == 0) {
        // Nothing above the first track to fit to: a silence as long as the
        // slides before makes it start with the chosen slide.
        if (before > 0) {
            CMusicFile silence;
            silence.SetFile(std::string(), TRUE);
            silence.SetLength(before);
            // AddTrack changes the bar's list, and Apply carries it to the album; a negative index
            // means nothing was inserted, so there is nothing to write.
            if (AddTrack(0, silence) >= 0)
                Apply();
        }
        return;
    }
    // Tested only after the first-track case, because inserting a silence needs no adjustable
    // picture. It also catches a first selected slide at index 0, which has no slides before it.
    if (!anyPicture) {
        Warn(10104, 10101);
        return;
    }
    double target = 0;
    for (int i = 0; i < track; ++i)
        if (const CMusicFile* above = GetTrack(i))
            target += above->GetLength();
    if (!Fit(slides, nullptr, true, target, 10109))
        return;
    view->Refresh();
    view->RefreshItems(FALSE);
}
