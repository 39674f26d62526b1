#pragma once

// The caption layer: captions in tracks (0 captions, 1 subtitles), drawn on
// the worker of the layer's clock event into a frame set. In timeline mode
// each track keeps an interval index, so that a frame finds its captions
// with a cursor that moves only by the frames since the last lookup; in
// editing mode every caption checks its own range and can be retimed,
// reordered and removed.
//
// Threads and locks: the worker draws under the layer's lock; the setters
// run on the owner's thread, change the captions under the same lock and
// then redraw the current frame (FireAndWait) after letting it go. The
// layer's lock is never held while the clock or the event is called, and
// it comes before any lock a caption effect may take.

#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "Effects/IEffect.h"
#include "core/model/StyledString.h"
#include "core/render/TimerBase.h"
#include "core/render/TxtRender.h"
#include "platform/win/Types.h"
#include "util/FrameSet.h"

class CTxtTracks : public ITimerEventProc {
public:
    // The frame set and the clock are not owned and outlive the layer.
    CTxtTracks(FrameSet* frames, double pixelAspect, CTimerBase* clock, BOOL indexed,
               int trackCount);
    ~CTxtTracks() override;
    CTxtTracks(const CTxtTracks&) = delete;
    CTxtTracks& operator=(const CTxtTracks&) = delete;

    void OnTimerEvent() override;

    // Layer frame = clock frame - offset; draws the first tracks tracks.
    // The current frame is drawn before it returns.
    BOOL Start(int offset, int tracks);
    void Stop();

    // start and duration in seconds of the layer; effect not owned (null:
    // drawn plainly). Null when the text cannot be rendered or there is no
    // such track.
    CTxtRender* AddCaption(const CStyledString& text, double x, double y, double start,
                           double duration, double phaseRatio, IGlyphra* effect, int track,
                           int referenceHeight);

    // n: -1 the last, -2 (or out of range) none. The new current caption.
    CTxtRender* Select(int n, int track);
    CTxtRender* GetCurrent(int track);
    int GetCurrentIndex(int track);
    BOOL SetText(const CStyledString& text, int track);
    BOOL Move(double x, double y, int track);
    void SetEffect(IGlyphra* effect, double phaseRatio, int track);
    void SetSelected(BOOL flag, int track);

    // Editing mode only: FALSE and no change in timeline mode.
    BOOL SetTiming(double start, double duration, int track);
    // Entry k of the new order is old caption indices[k]; count must be the
    // number of captions and the indices a permutation of them.
    BOOL Reorder(const int* indices, int count, int track);
    // The next caption becomes current.
    BOOL RemoveCurrent(int track);

    // Stops the layer and deletes every caption.
    void RemoveAll();

    int GetCaptionCount(int track);
    CTxtRender* GetCaption(int n, int track);
    double GetFrameRate() const { return m_fps; }
    BOOL IsIndexed() const { return m_indexed; }
    int GetTrackCount() const { return m_trackCount; }

private:
    // Frames [start, end) and the captions visible throughout, in insertion
    // order.
    struct Interval {
        int start;
        int end;
        std::vector<CTxtRender*> captions;
    };
    struct Track {
        std::vector<std::unique_ptr<CTxtRender>> captions;
        CTxtRender* current = nullptr;
        std::list<Interval> intervals;
        std::list<Interval>::iterator cursor;
    };

    Track* TrackAt(int track) {
        return track >= 0 && track < m_trackCount ? &m_tracks[track] : nullptr;
    }
    CTxtRender* CurrentAt(int track);
    void Index(Track& t, CTxtRender* caption);
    const std::vector<CTxtRender*>* IntervalAt(Track& t, int frame);
    int FrameOf(double seconds) const { return int(m_fps * seconds + 0.5); }
    // Redraws the current frame; never under the layer's lock.
    void Redraw();

    FrameSet* m_frames;
    int m_width;
    int m_height;
    int m_bottomUp;
    int m_stride;
    double m_pixelAspect;
    CTimerBase* m_clock;
    double m_fps;
    BOOL m_indexed;
    CTimerBase::CTimerEvent* m_event;

    std::mutex m_lock;  // before any lock of a caption effect
    int m_startOffset = 0;
    int m_tracksDrawn = 0;
    int m_trackCount;
    std::vector<Track> m_tracks;
    // Worker only: a selected caption of each track, drawn after the others.
    std::vector<CTxtRender*> m_selectedDraw;
    // Worker only: the back images cleared whole once; afterwards only what
    // was drawn into them is cleared.
    ImageView* m_cleared[3] = {nullptr, nullptr, nullptr};
};
