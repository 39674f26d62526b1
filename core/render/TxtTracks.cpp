/*
 * Draws captions into a back image each time the clock event fires, and lets the owner's thread
 * edit them between draws. An edit such as Move changes a track's current caption under m_lock,
 * leaves the lock's scope and calls Redraw, which fires the event and waits for it. OnTimerEvent
 * then takes the same lock, finds the captions of the frame through IntervalAt or by walking the
 * track, and commits the image if no caption failed. AddCaption feeds the intervals through Index,
 * so in timeline mode the order of adding is the order of drawing.
 */
#include "core/render/TxtTracks.h"

#include <algorithm>
#include <iterator>

#include "core/render/ClipCanvas.h"

CTxtTracks::CTxtTracks(FrameSet* frames, double pixelAspect, CTimerBase* clock, BOOL indexed,
                       int trackCount)
    : m_frames(frames),
      m_width(frames->GetWidth()),
      m_height(frames->GetHeight()),
      m_bottomUp(frames->GetBack() ? frames->GetBack()->IsBottomUp() : 1),
      m_stride(frames->GetBack() ? frames->GetBack()->GetStride() : 0),
      m_pixelAspect(pixelAspect),
      m_clock(clock),
      m_fps(clock->GetFrameRate()),
      m_indexed(indexed),
      m_event(clock->AddEvent()),
      m_trackCount(std::max(trackCount, 0)),
      m_tracks(std::size_t(m_trackCount)),
      m_selectedDraw(std::size_t(m_trackCount), nullptr) {
    // A default-constructed list iterator may not be compared with end(), and both Index and
    // IntervalAt make that comparison first. end() stands for "no position yet".
    for (Track& t : m_tracks)
        t.cursor = t.intervals.end();
    // Connected last, when the tracks and cursors that OnTimerEvent uses are ready.
    if (m_event)
        m_event->SetProc(this);
}

CTxtTracks::~CTxtTracks() {
    // RemoveAll stops the event before the captions go; only then is the event handed back to the
    // clock.
    RemoveAll();
    if (m_event)
        m_clock->DeleteEvent(m_event);
}

BOOL CTxtTracks::Start(int offset, int tracks) {
    {
        std::lock_guard lock(m_lock);
        // The clamp keeps the draw loops inside m_tracks and m_selectedDraw.
        m_tracksDrawn = std::clamp(tracks, 0, m_trackCount);
        if (!m_event)
            return FALSE;
        m_startOffset = offset;
    }
    // The lock's scope has ended here because FireAndWait waits for OnTimerEvent, which takes
    // m_lock itself; holding it would deadlock.
    const BOOL started = m_event->Start();
    m_event->FireAndWait();
    return started;
}

// The event is stopped before the offset is cleared, so a draw in between does not jump to another
// layer frame.
void CTxtTracks::Stop() {
    if (m_event)
        m_event->Stop();
    std::lock_guard lock(m_lock);
    m_startOffset = 0;
}

void CTxtTracks::Redraw() {
    if (m_event)
        m_event->FireAndWait();
}

CTxtRender* CTxtTracks::AddCaption(const CStyledString& text, double x, double y, double start,
                                   double duration, double phaseRatio, IGlyphra* effect, int track,
                                   int referenceHeight) {
    if (!TrackAt(track))
        return nullptr;
    // Built outside the lock: the text is rendered before the layer sees it.
    const int size[2] = {m_width, m_height};
    auto caption = std::make_unique<CTxtRender>(size, m_bottomUp, m_pixelAspect, x, y,
                                                referenceHeight > 0 ? referenceHeight : 240);
    if (!caption->SetText(text)) {
        caption.reset();
        Redraw();
        return nullptr;
    }
    // Start and duration are rounded to frames separately, and the end frame is exclusive. At 25
    // fps a start of 1.0 s and a duration of 2.0 s give frames 25 to 74, with 75 as the end.
    const int first = FrameOf(start);
    caption->SetStartFrame(first);
    caption->SetEndFrame(first + FrameOf(duration));
    if (effect) {
        effect->Reset();
        effect->SetSize(m_width, m_height);
        caption->SetEffect(effect, phaseRatio);
    }
    CTxtRender* added = caption.get();
    {
        std::lock_guard lock(m_lock);
        Track& t = m_tracks[std::size_t(track)];
        // A new caption goes right behind the current one, or at the end when none is current.
        // With A, B, C and B current, adding D gives A, B, D, C. The old current caption loses its
        // selection, and the new one becomes current without being selected here.
        auto at = t.captions.end();
        if (t.current) {
            t.current->SetSelected(FALSE);
            at = std::find_if(t.captions.begin(), t.captions.end(),
                              [&](const auto& c) { return c.get() == t.current; });
            if (at != t.captions.end())
                ++at;
        }
        t.captions.insert(at, std::move(caption));
        t.current = added;
        if (m_indexed)
            Index(t, added);
    }
    Redraw();
    return added;
}

// Splits the track's sorted, non-overlapping intervals so that the caption covers whole intervals
// only. With [0,100) holding A, adding B for 50 to 150 gives [0,50) A, [50,100) A and B, [100,150)
// B. An empty or reversed range is left out of the index, so such a caption is not drawn in
// timeline mode, though the track still owns it.
void CTxtTracks::Index(Track& t, CTxtRender* caption) {
    const int s = caption->GetStartFrame(), e = caption->GetEndFrame();
    if (e <= s)
        return;
    std::list<Interval>& list = t.intervals;
    // The first interval that ends after s, found from the cursor.
    auto it = t.cursor == list.end() ? list.begin() : t.cursor;
    // Steps back until the interval starts at or before s, then forward past those that end by s.
    // Captions added in time order therefore need few steps.
    while (it != list.begin() && (it == list.end() || it->start > s))
        --it;
    while (it != list.end() && it->end <= s)
        ++it;
    auto last = list.end();
    // Frames from s up to pos are already covered, and it is the first interval that ends after
    // pos. Each pass fills a gap, or splits an interval and adds the caption to it, until pos
    // reaches e.
    for (int pos = s; pos < e;) {
        if (it == list.end() || it->start >= e) {
            last = list.insert(it, Interval{pos, e, {caption}});
            break;
        }
        // A gap before the next interval gets an interval of its own; that next interval is
        // handled in the following pass.
        if (it->start > pos) {
            last = list.insert(it, Interval{pos, it->start, {caption}});
            pos = it->start;
            continue;
        }
        if (it->start < pos) {
            // The part before s keeps the old captions only.
            list.insert(it, Interval{it->start, pos, it->captions});
            it->start = pos;
        }
        // The tail is copied before the caption is appended, so frames from e on keep the old
        // captions only.
        if (it->end > e) {
            list.insert(std::next(it), Interval{e, it->end, it->captions});
            it->end = e;
        }
        it->captions.push_back(caption);
        pos = it->end;
        last = it++;
    }
    // The cursor stays on the last interval that holds the new caption, where the next one in time
    // order is likely to begin.
    t.cursor = last;
}

// Moves the cursor to the interval around the frame, or to a neighbour when the frame lies in a
// gap or outside the list, in which case the result is null. With [0,10) and [20,30), frame 15
// leaves the cursor on the second interval and returns null. The returned pointer refers into the
// list, so it may only be used under the lock.
const std::vector<CTxtRender*>* CTxtTracks::IntervalAt(Track& t, int frame) {
    std::list<Interval>& list = t.intervals;
    if (list.empty())
        return nullptr;
    auto c = t.cursor == list.end() ? list.begin() : t.cursor;
    while (frame < c->start && c != list.begin())
        --c;
    while (frame >= c->end && std::next(c) != list.end())
        ++c;
    t.cursor = c;
    return c->start <= frame && frame < c->end ? &c->captions : nullptr;
}

void CTxtTracks::OnTimerEvent() {
    // Read before the lock is taken, since the event is not called under it. A clock position of
    // 100 with a start offset of 30 draws layer frame 70.
    const int position = m_event->GetPosition();
    std::lock_guard lock(m_lock);
    const int f = position - m_startOffset;
    RECT* drawn = nullptr;
    ImageView* back = m_frames->GetBack(&drawn);
    if (!back)
        return;
    // Only what the last draw into this image touched can hold pixels.
    ImageView** seen = std::find(std::begin(m_cleared), std::end(m_cleared), back);
    // An image not met before may hold anything, so it is cleared whole and remembered in a free
    // slot. If no slot is free, it is cleared whole again each time.
    if (seen == std::end(m_cleared)) {
        m_frames->ClearBack(0);
        if (ImageView** free = std::find(std::begin(m_cleared), std::end(m_cleared), nullptr);
            free != std::end(m_cleared))
            *free = back;
    } else if (drawn && !RectEmpty(*drawn)) {
        m_frames->ClearBack(0, drawn);
    }
    RECT now{0, 0, 0, 0};
    bool ok = true;
    auto draw = [&](CTxtRender* caption) {
        ok = caption->Render(f, back) != FALSE;
        now = RectUnion(now, caption->GetDrawn());
        return ok;
    };
    for (int k = 0; k < m_tracksDrawn && ok; ++k) {
        Track& t = m_tracks[std::size_t(k)];
        m_selectedDraw[std::size_t(k)] = nullptr;
        // Returning false ends the walk over the captions. A selected caption is only noted here
        // and returns true, so the others are still drawn beneath it; if a track has several, the
        // last one met is kept.
        auto each = [&](CTxtRender* caption) {
            if (caption->IsSelected()) {
                m_selectedDraw[std::size_t(k)] = caption;
                return true;
            }
            return draw(caption);
        };
        if (m_indexed) {
            if (const std::vector<CTxtRender*>* visible = IntervalAt(t, f))
                for (CTxtRender* caption : *visible)
                    if (!each(caption))
                        break;
        } else {
            for (const auto& caption : t.captions)
                if (!each(caption.get()))
                    break;
        }
    }
    // A selected caption lies over every track, once per frame.
    for (int k = 0; k < m_tracksDrawn && ok; ++k)
        if (CTxtRender* selected = m_selectedDraw[std::size_t(k)])
            draw(selected);
    // Stored even after a failed draw, because the pixels already written must be cleared when
    // this image is used again.
    if (drawn)
        *drawn = now;
    // After a failure the half-drawn image is not committed.
    if (ok)
        m_frames->Commit();
}

CTxtRender* CTxtTracks::CurrentAt(int track) {
    Track* t = TrackAt(track);
    return t ? t->current : nullptr;
}

CTxtRender* CTxtTracks::Select(int n, int track) {
    CTxtRender* result = nullptr;
    {
        std::lock_guard lock(m_lock);
        Track* t = TrackAt(track);
        if (!t)
            return nullptr;
        if (t->current)
            t->current->SetSelected(FALSE);
        const int count = int(t->captions.size());
        // On an empty track -1 becomes 0 - 1 = -1 again, which the range check below turns into no
        // current caption.
        if (n == -1)
            n = count - 1;
        t->current = n >= 0 && n < count ? t->captions[std::size_t(n)].get() : nullptr;
        result = t->current;
    }
    Redraw();
    return result;
}

CTxtRender* CTxtTracks::GetCurrent(int track) {
    std::lock_guard lock(m_lock);
    return CurrentAt(track);
}

int CTxtTracks::GetCurrentIndex(int track) {
    std::lock_guard lock(m_lock);
    Track* t = TrackAt(track);
    if (!t || !t->current)
        return -1;
    for (std::size_t i = 0; i < t->captions.size(); ++i)
        if (t->captions[i].get() == t->current)
            return int(i);
    return -1;
}

BOOL CTxtTracks::SetText(const CStyledString& text, int track) {
    BOOL ok = FALSE;
    {
        // The text is rendered anew under the lock, since the worker must not read the caption's
        // pictures while they are replaced.
        std::lock_guard lock(m_lock);
        if (CTxtRender* c = CurrentAt(track))
            ok = c->SetText(text);
    }
    Redraw();
    return ok;
}

BOOL CTxtTracks::Move(double x, double y, int track) {
    BOOL ok = FALSE;
    {
        std::lock_guard lock(m_lock);
        if (CTxtRender* c = CurrentAt(track)) {
            c->Move(x, y);
            ok = TRUE;
        }
    }
    Redraw();
    return ok;
}

void CTxtTracks::SetEffect(IGlyphra* effect, double phaseRatio, int track) {
    {
        std::lock_guard lock(m_lock);
        CTxtRender* c = CurrentAt(track);
        if (!c)
            return;
        if (effect) {
            effect->Reset();
            effect->SetSize(m_width, m_height);
        }
        c->SetEffect(effect, phaseRatio);
    }
    Redraw();
}

void CTxtTracks::SetSelected(BOOL flag, int track) {
    {
        std::lock_guard lock(m_lock);
        if (CTxtRender* c = CurrentAt(track))
            c->SetSelected(flag);
    }
    Redraw();
}

BOOL CTxtTracks::SetTiming(double start, double duration, int track) {
    // The intervals were built from the old frame range and would no longer match the caption.
    if (m_indexed)
        return FALSE;
    {
        std::lock_guard lock(m_lock);
        CTxtRender* c = CurrentAt(track);
        if (!c)
            return FALSE;
        const int first = FrameOf(start), end = first + FrameOf(duration);
        c->SetStartFrame(first);
        c->SetEndFrame(end);
        // The effect is told the new length, and a reversed range counts as zero frames.
        if (IGlyphra* effect = c->GetEffect())
            effect->SetFrameCount(std::max(end - first, 0));
    }
    Redraw();
    return TRUE;
}

BOOL CTxtTracks::Reorder(const int* indices, int count, int track) {
    if (m_indexed || !indices)
        return FALSE;
    {
        std::lock_guard lock(m_lock);
        Track* t = TrackAt(track);
        if (!t || count != int(t->captions.size()))
            return FALSE;
        // A repeated index would drop one caption and own another twice.
        std::vector<bool> used(std::size_t(count), false);
        for (int k = 0; k < count; ++k) {
            const int i = indices[k];
            if (i < 0 || i >= count || used[std::size_t(i)])
                return FALSE;
            used[std::size_t(i)] = true;
        }
        std::vector<std::unique_ptr<CTxtRender>> order(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k)
            order[std::size_t(k)] = std::move(t->captions[std::size_t(indices[k])]);
        t->captions = std::move(order);
        if (t->current)
            t->current->SetSelected(FALSE);
        t->current = nullptr;
    }
    Redraw();
    return TRUE;
}

BOOL CTxtTracks::RemoveCurrent(int track) {
    // The intervals hold plain pointers to the captions, so erasing one here would leave them
    // dangling.
    if (m_indexed)
        return FALSE;
    {
        std::lock_guard lock(m_lock);
        Track* t = TrackAt(track);
        if (!t || !t->current)
            return FALSE;
        auto at = std::find_if(t->captions.begin(), t->captions.end(),
                               [&](const auto& c) { return c.get() == t->current; });
        if (at == t->captions.end())
            return FALSE;
        // erase returns the position of the following caption. Removing B from A, B, C makes C
        // current; removing the last one leaves none.
        at = t->captions.erase(at);
        t->current = at != t->captions.end() ? at->get() : nullptr;
    }
    Redraw();
    return TRUE;
}

void CTxtTracks::RemoveAll() {
    // The worker stops first: nothing draws a caption while it goes.
    if (m_event)
        m_event->Stop();
    std::lock_guard lock(m_lock);
    for (Track& t : m_tracks) {
        t.current = nullptr;
        // Intervals point to captions they do not own, so they are dropped before the captions are
        // deleted.
        t.intervals.clear();
        t.cursor = t.intervals.end();
        t.captions.clear();
    }
    std::fill(m_selectedDraw.begin(), m_selectedDraw.end(), nullptr);
}

int CTxtTracks::GetCaptionCount(int track) {
    std::lock_guard lock(m_lock);
    Track* t = TrackAt(track);
    return t ? int(t->captions.size()) : 0;
}

CTxtRender* CTxtTracks::GetCaption(int n, int track) {
    std::lock_guard lock(m_lock);
    Track* t = TrackAt(track);
    return t && n >= 0 && n < int(t->captions.size()) ? t->captions[std::size_t(n)].get() : nullptr;
}
