/*
 * Walks a range of slides once, adding up seconds and turning each running total into a frame,
 * then appends the closing transition.
 */
#include "core/render/AlbumTiming.h"

#include <algorithm>

#include "core/model/Album.h"
#include "core/model/Slide.h"

AlbumTiming MakeAlbumTiming(const CAlbum* album, double fps, int first, int count, BOOL withEnds,
                            double start) {
    AlbumTiming timing;
    if (!album || first < 0 || first >= album->GetSlideCount() || count == 0)
        return timing;
    // The range is cut at the album's end: first 2 and count 3 of 4 slides stop at 4.
    const int last =
        count < 0 ? album->GetSlideCount() : std::min(album->GetSlideCount(), first + count);
    // The running time adds each transition, then each picture time, in the
    // order the timeline is walked: the frames depend on that order.
    double t = start;
    int h = FrameOfTime(start, fps);
    for (int i = first; i < last; ++i) {
        SlideTiming s;
        s.slide = album->GetSlide(i);
        double picture = 0, transition = 0;
        s.slide->GetTimes(&picture, &transition, nullptr);
        s.time = t;
        s.transitionStart = h;
        t += transition;
        s.pictureTime = t;
        // Frames come from the running total, so rounding does not pile up. From 0 at 25 fps,
        // transition 0.5 and picture 3.1 give [0, 13) and [13, 90).
        s.pictureStart = FrameOfTime(t, fps);
        t += picture;
        s.endTime = t;
        // The next slide's transition starts on this same frame, leaving no gap or overlap.
        h = FrameOfTime(t, fps);
        s.pictureEnd = h;
        timing.slides.push_back(s);
    }
    if (CSlide* next = album->GetSlide(last)) {
        timing.closingName = next->GetTransition();
        next->GetTimes(nullptr, &timing.closingTime, nullptr);
    } else {
        album->GetTransition(&timing.closingName, &timing.closingTime);
    }
    t += timing.closingTime;
    timing.length = t;
    timing.totalFrames = FrameOfTime(t, fps);
    timing.closingStart = h;
    // The range check above guarantees at least one slide, so front and back exist.
    if (!withEnds) {
        timing.slides.front().pictureStart = timing.slides.front().transitionStart;
        timing.slides.back().pictureEnd = timing.totalFrames;
        timing.closingStart = timing.totalFrames;
    }
    return timing;
}
