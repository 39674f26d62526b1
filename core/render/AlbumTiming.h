#pragma once

// Where the slides of an album fall on a clock of fps frames a second. The
// album director lays its timeline out from this and the album sound track
// places the slides' sounds by it, so that picture and sound meet on the
// same frames.

#include <string>
#include <vector>

#include "platform/win/Types.h"

class CAlbum;
class CSlide;

// (int)(t x fps + 0.5), truncated toward zero: the frame of a time
// throughout the rendering engine.
inline int FrameOfTime(double seconds, double fps) {
    return static_cast<int>(seconds * fps + 0.5);
}

struct SlideTiming {
    CSlide* slide = nullptr;
    // Running seconds at the start of the slide's incoming transition, at
    // its end and at the end of the picture time.
    double time = 0;
    double pictureTime = 0;
    double endTime = 0;
    // The frames of the incoming transition [transitionStart, pictureStart)
    // and of the slide's own span [pictureStart, pictureEnd). The slide's
    // content clock starts at transitionStart.
    int transitionStart = 0;
    int pictureStart = 0;
    int pictureEnd = 0;
};

struct AlbumTiming {
    std::vector<SlideTiming> slides;
    // The closing transition [closingStart, totalFrames): its name and
    // seconds come from the slide after the range, else from the album.
    std::string closingName;
    double closingTime = 0;
    int closingStart = 0;
    int totalFrames = 0;
    // Running seconds at the end of the closing transition.
    double length = 0;
};

// Slides first .. first + count - 1 (count < 0: to the end). Without ends
// the first slide takes over its opening transition and the last one the
// closing transition, which become empty. An album joined after others
// starts at the running seconds where they end (start), so that its frames
// are those of the joined timeline. Empty for a null or empty album, a count
// of 0, or first beyond the slides.
AlbumTiming MakeAlbumTiming(const CAlbum* album, double fps, int first = 0, int count = -1,
                            BOOL withEnds = TRUE, double start = 0);
