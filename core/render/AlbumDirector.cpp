/*
 * Plays albums as a timeline that alternates transition and slide nodes. Three slots form a ring
 * around the slide in m_slotSlideNode: m_ringIndex is its slot, the next index holds the following
 * slide and the one after that the preceding slide. GetImage reads the clock, Seek finds the node
 * for that frame, and Shift turns the ring and loads only the slots that changed. The picture then
 * comes from a slot or from a transition between two slots, with captions and logo composed over
 * it. SetAlbum or SetAlbumGroup must succeed before GetImage can return a picture.
 */
#include "core/render/AlbumDirector.h"

#include <algorithm>

#include "Simdora/CPU.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/render/AlbumTextBuilder.h"
#include "core/render/AlbumTiming.h"
#include "core/render/ClipCanvas.h"
#include "core/render/ClipMedia.h"
#include "core/render/ClockVideoSrc.h"
#include "core/render/EffectMgr.h"
#include "core/render/PixelRect.h"
#include "core/render/RenderModelBuilder.h"
#include "core/render/TimerBase.h"

// Where a frame's time goes: every slot layer and the caption layer draw on
// their own workers while the clock moves; here only the transition's
// render and, where a caption or the logo drew, the composition of their
// rows into the output block (a copy of the other rows). A frame with no
// caption shown and no logo is handed out as the layer drew it. Nothing is
// allocated per frame.

CAlbumDirector::CAlbumDirector(const SIZE* frameSize, double pixelAspect, CTimerBase* clock,
                               BOOL withCaptions, BOOL withSubtitles, const RECT* visible,
                               const char* effectFolder)
    : m_width(std::max<int>(1, frameSize->cx)),
      m_height(std::max<int>(1, frameSize->cy)),
      m_pixelAspect(pixelAspect),
      m_clock(clock),
      m_effects(std::make_unique<CEffectMgr>(effectFolder)) {
    m_visible = CClockVideoSrc::VisibleRect(visible, m_width, m_height);
    m_output.Alloc(m_width, m_height, true);
    // The transition blocks are rendered with this stride as well, so they must be allocated with
    // the same size and options as m_output.
    m_outStride = -m_output.stride;
    for (Slot& s : m_slots) {
        ImageView* views[3];
        for (int i = 0; i < 3; ++i) {
            s.images[i].Alloc(m_width, m_height, true);
            views[i] = s.images[i].View();
        }
        // Both views share one swap and the same three images: the builder draws into the visible
        // part, while the whole frame is read through the full view.
        s.full.Create(&s.swap, views);
        s.visible.Create(&s.swap, views, &m_visible);
        s.builder = std::make_unique<CRenderModelBuilder>(&s.visible, m_pixelAspect, m_clock);
        // The transition effects read the slot through this source, which is bound to the slot
        // once and stays the same when other slides are loaded.
        s.source.Set(&s.visible, -s.images[0].stride);
        s.transition.Alloc(m_width, m_height, true);
        if (s.transition.View())
            s.transitionVisible = s.transition.View()->GetPixelPtr(m_visible);
    }
    if (withCaptions) {
        ImageView* views[3];
        for (int i = 0; i < 3; ++i) {
            m_captionImages[i].Alloc(m_width, m_height, true);
            views[i] = m_captionImages[i].View();
        }
        m_captionFull.Create(&m_captionSwap, views);
        m_captionVisible.Create(&m_captionSwap, views, &m_visible);
        m_captions = std::make_unique<CAlbumTextBuilder>(&m_captionVisible, m_pixelAspect, m_clock,
                                                         FALSE, withSubtitles, effectFolder);
    }
}

CAlbumDirector::~CAlbumDirector() {
    // Comes first because it still uses the builders, the caption layer and the effects that the
    // rest of the destructor takes down.
    Reset();
    m_output.Free();
    m_overlay.Free();
    if (m_captions) {
        m_captions->Stop();
        m_captions.reset();
    }
    for (Slot& s : m_slots)
        s.builder.reset();
    m_effects.reset();
}

void CAlbumDirector::GetFrameSize(SIZE* size) const {
    size->cx = m_width;
    size->cy = m_height;
}

int CAlbumDirector::GetNodeFrame(int i, BOOL start) const {
    if (i < 0 || i >= GetSlideNodeCount())
        return 0;
    // The index counts slide nodes, including the empty ones that join albums, so after a join it
    // runs ahead of the number of slides.
    return start ? m_slideNodes[std::size_t(i)]->start : m_slideNodes[std::size_t(i)]->end;
}

void CAlbumDirector::SetSubtitle(BOOL flag) {
    if (m_captions)
        m_captions->SetSubtitle(flag);
}

void CAlbumDirector::ClearSlot(int j) {
    Slot& s = m_slots[j];
    // Clearing the back image is not enough: the commit is what hands the blank picture to the
    // reading side.
    s.full.ClearBack(0);
    s.full.Commit();
}

void CAlbumDirector::ReleaseEffect(int j) {
    // The slot owns its clone, so it has to be given back before the pointer is dropped or
    // replaced.
    if (m_slots[j].effect)
        m_slots[j].effect->DeleteClone();
    m_slots[j].effect = nullptr;
}

void CAlbumDirector::Reset() {
    if (m_captions) {
        m_captions->Clear();
        // The caption layer's last picture must not reach the next album.
        m_captionFull.ClearBack(0);
        m_captionFull.Commit();
    }
    for (int j = 0; j < 3; ++j) {
        // The builders are reset before their slots are blanked, so that a layer still drawing
        // does not put its old slide back.
        m_slots[j].builder->Reset(TRUE);
        m_slots[j].started = m_slots[j].paused = false;
        ClearSlot(j);
        ReleaseEffect(j);
        if (ImageView* v = m_slots[j].transition.View())
            v->Fill(0);
    }
    m_ringIndex = 0;
    m_loader = nullptr;
    m_slotSlideNode = nullptr;
    m_currentNode = nullptr;
    // m_slideNodes and the two node pointers refer to nodes owned by this list, so all of them are
    // cleared together.
    m_nodes.DeleteAll();
    m_slideNodes.clear();
}

void CAlbumDirector::StartCaptions() {
    if (m_captions)
        m_captions->Start(0);
}

BOOL CAlbumDirector::SetAlbum(CAlbum* album, IAssetLoader* loader, int first, int count,
                              BOOL withEnds) {
    Reset();
    m_loadError.clear();
    m_loader = loader;
    SetupOverlay();
    // A negative count takes the album's full number of slides.
    if (count < 0)
        count = album ? album->GetSlideCount() : 0;
    BOOL ok = BuildTimeline(album, first, count, withEnds);
    if (ok) {
        m_currentNode = m_nodes.First();
        // The timeline opens with a transition, so the node after it is the first slide.
        m_slotSlideNode = LListT<TimelineNode>::Next(m_currentNode);
        m_ringIndex = 0;
        // A count of 3 matches no case in Shift and so loads all three slots afresh.
        ok = Shift(3, TRUE);
    }
    // Captions are started only now because building the timeline is what adds them to the layer.
    if (ok)
        StartCaptions();
    return ok;
}

BOOL CAlbumDirector::SetAlbumGroup(CAlbumGrp* group, IAssetLoader* loader) {
    Reset();
    m_loader = loader;
    SetupOverlay();
    BOOL ok = group != nullptr;
    for (int i = 0; ok && i < group->GetAlbumCount(); ++i) {
        CAlbum* album = group->GetAlbum(i);
        // Empty albums are passed over, since BuildTimeline would fail on them and end the whole
        // group.
        if (album && album->GetSlideCount() > 0)
            ok = BuildTimeline(album, 0, album->GetSlideCount(), TRUE);
    }
    // The ring is loaded once for the joined timeline, not once per album.
    if (ok && !m_nodes.IsEmpty()) {
        m_currentNode = m_nodes.First();
        m_slotSlideNode = LListT<TimelineNode>::Next(m_currentNode);
        m_ringIndex = 0;
        ok = Shift(3, TRUE);
    } else {
        ok = FALSE;
    }
    if (ok)
        StartCaptions();
    return ok;
}

// Appends a transition and a slide node for each slide, then a closing transition. Nodes already
// in the list are kept, which is how a group is joined; the total is replaced, as the new timing
// runs on from the earlier albums.
BOOL CAlbumDirector::BuildTimeline(CAlbum* album, int first, int count, BOOL withEnds) {
    if (!album || album->GetSlideCount() == 0 || count <= 0)
        return FALSE;
    first = std::max(0, first);
    if (first >= album->GetSlideCount())
        return FALSE;
    auto append = [&](int kind, int start, int end, int slideStart, double time,
                      const std::string& name, CSlide* slide) {
        auto* node = new TimelineNode;
        node->kind = kind;
        node->start = start;
        node->end = end;
        node->slideStart = slideStart;
        node->startTime = time;
        node->effectName = name;
        node->slide = slide;
        m_nodes.Append(node);
        if (kind == 1)
            m_slideNodes.push_back(node);
        return node;
    };
    // A second album joins the first through an empty slide node, and its
    // frames continue where the first one's end.
    double start = 0;
    if (TimelineNode* last = m_nodes.Last()) {
        start = last->startTime;
        // If the first album ends at frame 300, this node spans 300 to 300. It is never shown, but
        // it keeps the closing and the next opening transition apart, so the alternation that the
        // slide stepping relies on holds.
        append(1, last->end, last->end, last->end, start, std::string(), nullptr);
    }
    // The sound track lays its slides out by the same timing.
    const AlbumTiming timing =
        MakeAlbumTiming(album, m_clock->GetFrameRate(), first, count, withEnds, start);
    for (const SlideTiming& s : timing.slides) {
        if (m_captions)
            m_captions->AddSlideCaptions(s.slide, s.time);
        // Without ends the first slide takes over its opening transition,
        // which stays empty and unnamed.
        const int h = s.transitionStart;
        const bool opening = !withEnds && &s == &timing.slides.front();
        // Both nodes of a slide carry the transition's first frame as slideStart, so the effect
        // and the slide's own layer count from the same frame: the slide is already running while
        // it comes in.
        append(0, h, s.pictureStart, h, s.pictureTime,
               opening ? std::string() : s.slide->GetTransition(), s.slide);
        append(1, s.pictureStart, s.pictureEnd, h, s.endTime, std::string(), s.slide);
    }
    // Having no slide, the closing node makes the slot after the last slide an empty one, so the
    // album fades to transparent black.
    append(0, timing.closingStart, timing.totalFrames, timing.closingStart, timing.length,
           timing.closingName, nullptr);
    m_totalFrames = timing.totalFrames;
    return TRUE;
}

// Two steps, because a transition lies between any two slide nodes; null when the list ends first.
TimelineNode* CAlbumDirector::NextSlideNode(TimelineNode* n) {
    n = n ? n->NextNode() : nullptr;
    return n ? n->NextNode() : nullptr;
}

TimelineNode* CAlbumDirector::PrevSlideNode(TimelineNode* n) {
    n = n ? n->PrevNode() : nullptr;
    return n ? n->PrevNode() : nullptr;
}

// Walks from the current node towards the position and counts the slides passed on the way, which
// tells Shift how far to turn the ring. Going from slide A to slide C counts B and C, so the ring
// turns by 2; going from A into the transition after it counts nothing and loads nothing.
BOOL CAlbumDirector::Seek(int position, BOOL wait) {
    if (!m_currentNode)
        return FALSE;
    int count = 0;
    BOOL found = FALSE;
    TimelineNode* n = m_currentNode;
    if (position < n->start) {
        for (n = n->PrevNode(); n; n = n->PrevNode()) {
            m_currentNode = n;
            // The slide the ring is centred on is not counted: stepping back from the transition
            // after it onto the slide itself needs no load.
            if (n->kind == 1 && n != m_slotSlideNode)
                --count;
            if (position >= n->start) {
                found = TRUE;
                break;
            }
        }
    } else if (position < n->end) {
        return TRUE;
    } else {
        for (n = n->NextNode(); n; n = n->NextNode()) {
            m_currentNode = n;
            if (n->kind == 1 && n != m_slotSlideNode)
                ++count;
            // A node without frames cannot hold the position, so a join is walked through, though
            // it still counts as a slide step.
            if (position < n->start || position < n->end) {
                found = TRUE;
                break;
            }
        }
    }
    // The ring follows even when the position lies outside the timeline; the result is then FALSE,
    // and GetImage returns null.
    return Shift(count, wait) && found;
}

// Turns the ring by count slides, reusing what is already loaded. With m_ringIndex 0, one step
// forward makes slot 1 current and slot 0 the previous one, and only slot 2 is loaded, with the
// new next slide.
BOOL CAlbumDirector::Shift(int count, BOOL wait) {
    auto move = [this](int steps) {
        for (int i = 0; i < steps && m_slotSlideNode; ++i)
            m_slotSlideNode = NextSlideNode(m_slotSlideNode);
        for (int i = 0; i > steps && m_slotSlideNode; --i)
            m_slotSlideNode = PrevSlideNode(m_slotSlideNode);
    };
    switch (count) {
        case 0:
            return TRUE;
        case 1:
            m_ringIndex = (m_ringIndex + 1) % 3;
            move(1);
            return LoadNextSlot(wait);
        case 2: {
            m_ringIndex = (m_ringIndex + 2) % 3;
            move(2);
            // After two steps the old next slot is the previous one and keeps its picture. The
            // current slot is new, so the transition into it has to be built here as well.
            const BOOL a = LoadCurrentSlot(TRUE, FALSE, wait);
            return LoadNextSlot(wait) && a;
        }
        case -1:
            m_ringIndex = (m_ringIndex + 2) % 3;
            move(-1);
            return LoadPrevSlot(wait);
        case -2: {
            m_ringIndex = (m_ringIndex + 1) % 3;
            move(-2);
            // The mirror case: the old previous slot now serves as the next one, and the
            // transition from the new current slide into it is built here.
            const BOOL a = LoadCurrentSlot(FALSE, TRUE, wait);
            return LoadPrevSlot(wait) && a;
        }
        default:
            break;
    }
    // Any other count reloads everything around m_currentNode. A transition centres the ring on
    // the slide it leads into, and the closing one, with nothing after it, on the slide before it.
    m_ringIndex = 0;
    if (!m_currentNode)
        return FALSE;
    if (m_currentNode->kind == 1)
        m_slotSlideNode = m_currentNode;
    else if (m_currentNode->NextNode())
        m_slotSlideNode = m_currentNode->NextNode();
    else
        m_slotSlideNode = m_currentNode->PrevNode();
    if (!m_slotSlideNode)
        return FALSE;
    // No transition is asked for here, because the next two calls build the outgoing and the
    // incoming one. The results are kept apart so that a failed slot does not stop the others from
    // loading.
    const BOOL a = LoadCurrentSlot(FALSE, FALSE, wait);
    const BOOL b = LoadNextSlot(wait);
    const BOOL c = LoadPrevSlot(wait);
    return a && b && c;
}

// The effect is stored in the slot it leads into, and GetImage looks for it there. Any earlier
// clone in that slot is released first, even when no new one follows.
void CAlbumDirector::BuildTransition(int to, int from, TimelineNode* node) {
    ReleaseEffect(to);
    if (!node)
        return;
    const int frames = node->end - node->start;
    // A transition of one frame or none gets no effect.
    if (frames <= 1)
        return;
    CEffect* effect =
        node->effectName.empty() ? nullptr : m_effects->FindEffect(0, node->effectName, TRUE);
    // An empty name and one that is not found both end up with the default effect.
    if (!effect)
        effect = m_effects->GetDefaultEffect(0);
    CEffect* clone = effect ? effect->Clone() : nullptr;
    if (!clone)
        return;
    if (node->slide)
        clone->ApplySettings(&node->slide->GetTransitionSettings());
    // The effect works on the visible area only, as do its two sources and the pointer it renders
    // to.
    clone->SetSize(m_visible.right - m_visible.left, m_visible.bottom - m_visible.top);
    clone->SetFrameCount(frames);
    clone->SetSources(&m_slots[from].source, &m_slots[to].source);
    // Begin comes after the settings, size, frame count and sources, so that the effect starts
    // with all of them in place.
    clone->Begin();
    m_slots[to].effect = clone;
}

BOOL CAlbumDirector::LoadSlot(int j, TimelineNode* slideNode, TimelineNode* incoming, BOOL wait) {
    (void)incoming;
    ++m_loads;
    Slot& s = m_slots[j];
    s.started = false;
    s.paused = false;
    CSlide* slide = slideNode ? slideNode->slide : nullptr;
    const int slideStart = slideNode ? slideNode->slideStart : 0;
    // A slide without a single file path is loaded as one made up of several items.
    const BOOL multi = slide && slide->GetFilePath() == nullptr;
    if (!wait) {
        if (!slide) {
            s.builder->Reset(TRUE);
            ClearSlot(j);
            return TRUE;
        }
        // The call returns TRUE at once, so a load that fails later is not reported here. The
        // started flag stays false, which keeps PauseHiddenSlots away from this slot.
        s.builder->LoadSlideAsync(slide, m_loader, multi, slideStart);
        return TRUE;
    }
    // Throws away an error left by an earlier load, so that m_loadError can only describe this
    // one.
    CFrameSrcImage::TakeLoadError();
    BOOL ok = s.builder->LoadSlide(slide, m_loader, multi, TRUE, TRUE);
    if (!ok)
        m_loadError = CFrameSrcImage::TakeLoadError();
    if (ok && slide) {
        ok = s.builder->Start(slideStart);
        s.started = ok;
        // Kept so that PauseHiddenSlots can start the slide again at the same place on the clock.
        s.slideStart = slideStart;
    }
    // A slot without a slide (before the first, after the last, a join)
    // shows transparent black, and so does one that failed to load.
    if (!ok || !slide)
        ClearSlot(j);
    return ok;
}

BOOL CAlbumDirector::LoadCurrentSlot(BOOL incoming, BOOL outgoing, BOOL wait) {
    const int cur = m_ringIndex, next = (cur + 1) % 3, prev = (cur + 2) % 3;
    // The two flags ask for a transition only where the neighbouring slot is reused; where the
    // neighbour is loaded too, its own load function builds it.
    if (incoming)
        BuildTransition(cur, prev, m_slotSlideNode->PrevNode());
    if (outgoing)
        BuildTransition(next, cur, m_slotSlideNode->NextNode());
    return LoadSlot(cur, m_slotSlideNode, nullptr, wait);
}

BOOL CAlbumDirector::LoadNextSlot(BOOL wait) {
    const int cur = m_ringIndex, next = (cur + 1) % 3;
    // The transition after the current slide leads into the next one and
    // carries its slide and start.
    TimelineNode* t = m_slotSlideNode->NextNode();
    BuildTransition(next, cur, t);
    return LoadSlot(next, t, t, wait);
}

BOOL CAlbumDirector::LoadPrevSlot(BOOL wait) {
    const int cur = m_ringIndex, prev = (cur + 2) % 3;
    TimelineNode* t = m_slotSlideNode->PrevNode();
    // This transition leads into the current slide, so it belongs to the current slot although the
    // previous one is being loaded.
    BuildTransition(cur, prev, t);
    // Before the first slide there is no node, and the slot is loaded empty.
    return LoadSlot(prev, t ? t->PrevNode() : nullptr, t, wait);
}

// Puts the upper image over the frame within the drawn rows and points the frame at m_output. With
// rows 900 to 1000 drawn in a height of 1080, rows 0 to 900 and 1000 to 1080 are copied and only
// the 100 between are blended.
BOOL CAlbumDirector::Compose(const ImageView& upper, RECT drawn, ImageView** frame) {
    drawn = RectIntersect(drawn, RECT{0, 0, m_width, m_height});
    if (RectEmpty(drawn))
        return TRUE;  // nothing over the frame: it is shown as it is
    ImageView* out = m_output.View();
    const ImageView& lower = **frame;
    // Whole rows of the band, so the frame's copy is a few row runs.
    auto rows = [&](int top, int bottom, bool over) {
        if (bottom <= top)
            return true;
        const RECT r{0, top, m_width, bottom};
        const PixelRect u(upper, r), l(lower, r), d(*out, r);
        const IppiSize size{m_width, bottom - top};
        if (over)
            return CCPU::ippiAlphaComp_8u_AC4R(u.p, u.step, l.p, l.step, d.p, d.step, size,
                                               ippAlphaOverPremul) == ippStsNoErr;
        return CCPU::ippiCopy_8u_C4R(l.p, l.step, d.p, d.step, size) == ippStsNoErr;
    };
    // When captions have already moved the frame into m_output, the logo is blended in place and
    // the other rows need no copy.
    const bool copy = *frame != out;
    const bool ok = (!copy || rows(0, drawn.top, false)) && rows(drawn.top, drawn.bottom, true) &&
                    (!copy || rows(drawn.bottom, m_height, false));
    *frame = out;
    return ok;
}

// The view returned is one of the director's own images, which a later call may draw over, so the
// caller has to be done with it by then.
ImageView* CAlbumDirector::GetImage(BOOL wait) {
    if (!m_currentNode || !m_slotSlideNode)
        return nullptr;
    const int position = m_clock->GetPosition();
    if (!Seek(position, wait))
        return nullptr;
    ImageView* frame = nullptr;
    const int next = (m_ringIndex + 1) % 3, prev = (m_ringIndex + 2) % 3;
    const bool intoNext = m_currentNode == m_slotSlideNode->NextNode();
    // Slot loads without wait run on the loader threads, which start the
    // layers themselves: only the waiting path stops hidden ones.
    if (wait) {
        // A slide needs only its own slot; a transition needs the two it runs between, which are
        // the current one and either neighbour.
        if (m_currentNode->kind == 1)
            PauseHiddenSlots(m_ringIndex, m_ringIndex);
        else
            PauseHiddenSlots(m_ringIndex, intoNext ? next : prev);
    }
    if (m_currentNode->kind == 1) {
        Slot& s = m_slots[m_ringIndex];
        s.full.SwapFront();
        frame = s.full.GetFront();
    } else {
        // The transition after the current slide is kept in the next slot, the one before it in
        // the current slot. Its slideStart equals its first frame, so the effect counts from 0.
        const int j =
            m_currentNode == m_slotSlideNode->NextNode() ? (m_ringIndex + 1) % 3 : m_ringIndex;
        Slot& s = m_slots[j];
        // The effect clears what it draws into; without one the block shows
        // transparent black.
        if (s.effect)
            s.effect->Render(position - m_currentNode->slideStart, s.transitionVisible,
                             m_outStride);
        else
            s.transition.View()->Fill(0);
        frame = s.transition.View();
    }
    if (m_captions) {
        m_captionFull.SwapFront();
        // The caption layer records what it drew into each of its images,
        // in the visible area's coordinates.
        RECT drawn;
        m_captionVisible.GetFront(&drawn);
        if (!RectEmpty(drawn))
            drawn = RECT{drawn.left + m_visible.left, drawn.top + m_visible.top,
                         drawn.right + m_visible.left, drawn.bottom + m_visible.top};
        // Compose may move the frame to m_output, so the logo below is laid over the result with
        // captions.
        if (!Compose(*m_captionFull.GetFront(), drawn, &frame))
            return nullptr;
    }
    // The flag is also 1 when no logo is set, so the image itself has to be checked too.
    if (m_overlayOn && m_overlay.View() && !Compose(*m_overlay.View(), m_overlayDrawn, &frame))
        return nullptr;
    return frame;
}

// Stops the layers of slots that are not in the picture and starts them again when they return.
// Both arguments are the same slot while a slide is shown alone.
void CAlbumDirector::PauseHiddenSlots(int shownA, int shownB) {
    for (int j = 0; j < 3; ++j) {
        Slot& s = m_slots[j];
        if (!s.started)
            continue;
        const bool shown = j == shownA || j == shownB;
        if (shown && s.paused) {
            // Drawn again at the clock's position before it is read.
            s.paused = false;
            // If the restart fails, the slot no longer counts as started and is left alone until
            // it is loaded again.
            s.started = s.builder->Start(s.slideStart);
        } else if (!shown && !s.paused) {
            s.builder->Stop();
            s.paused = true;
        }
    }
}

BOOL CAlbumDirector::SetupOverlay() {
    const AlbumLook look = m_look ? *m_look : AlbumLook::FromSettings();
    const std::string& path = look.logo;
    const BOOL changed = path != m_logoPath;
    if (changed)
        m_logoPath = path;
    // The logo is kept from album to album while its path stays the same. A failed drawing leaves
    // the flag at 0, so the next album tries again.
    if (m_overlayOn == 0 || changed) {
        m_overlay.Free();
        if (!path.empty()) {
            m_overlayOn =
                m_overlay.Alloc(m_width, m_height, true) && DrawLogo(path, look.logoPlace);
            if (!m_overlayOn)
                m_overlay.Free();
        } else {
            m_overlayOn = 1;
        }
    }
    return m_overlayOn;
}

BOOL CAlbumDirector::DrawLogo(const std::string& path, int place) {
    static const double kPlaces[5][2] = {
        {0.0, 0.0}, {-0.5, 0.5}, {0.5, 0.5}, {-0.5, -0.5}, {0.5, -0.5}};
    // A place outside 1 to 4 takes the first entry: place 7 gives position 0, 0.
    const double* xy = kPlaces[place >= 1 && place <= 4 ? place : 0];
    const int size[2] = {m_visible.right - m_visible.left, m_visible.bottom - m_visible.top};
    CClipMedia media(0.0);
    BOOL ok = media.Open(path.c_str(), nullptr) && media.SetOutput(size, 1, m_pixelAspect) &&
              media.SetFit(4, 576) && media.SetAlign(1);
    if (!ok)
        return FALSE;
    const double position[2] = {xy[0], xy[1]}, scale[2] = {1.0, 1.0};
    media.SetPlacement(position, scale, 0.0, 1.0);
    ImageView target;
    // The target is a window onto the visible part of the overlay, so the logo is drawn straight
    // into it and placed relative to the visible area, not the full frame.
    target.Attach(m_overlay.View()->GetPixelPtr(m_visible), size[0], size[1], -m_overlay.stride);
    if (!media.Draw(0, &target))
        return FALSE;
    // The rows holding any of the logo's pixels; each frame composes only those.
    ImageView* all = m_overlay.View();
    m_overlayDrawn = RECT{0, 0, 0, 0};
    // The result is a single band of full-width rows, as Compose works in whole rows; blank rows
    // between parts of the logo are included.
    for (int y = 0; y < m_height; ++y) {
        const PixelRect row(*all, RECT{0, y, m_width, y + 1});
        if (std::any_of(row.p, row.p + 4 * std::size_t(m_width), [](BYTE b) { return b != 0; }))
            m_overlayDrawn = RectUnion(m_overlayDrawn, RECT{0, y, m_width, y + 1});
    }
    return TRUE;
}

BOOL CAlbumDirector::SetSlideItemFile(int i, int k, const char* path) {
    if (i < 0 || i >= GetSlideNodeCount() || !path)
        return FALSE;
    CSlide* slide = m_slideNodes[std::size_t(i)]->slide;
    CAlbumItem* item = slide ? slide->GetItem(k) : nullptr;
    if (!item)
        return FALSE;
    // This changes the album's own item, not a copy. The timeline is not rebuilt, so the slide
    // keeps its frames whatever the new file's length.
    item->SetFilePath(path);
    // All three slots are reloaded, since the changed slide may be in any of them or in none.
    return Shift(3, TRUE);
}

BOOL CAlbumDirector::SetSlideBackgroundFile(int i, const char* path) {
    if (i < 0 || i >= GetSlideNodeCount() || !path)
        return FALSE;
    CSlide* slide = m_slideNodes[std::size_t(i)]->slide;
    // The empty node that joins two albums has no slide and so no background to set.
    if (!slide)
        return FALSE;
    slide->SetBackgroundPicture(path);
    return Shift(3, TRUE);
}
