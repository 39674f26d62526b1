#pragma once

// An album as one sound source: its background music (tracks in sequence,
// looped or cut to the album's length, at the album's volume, faded, and
// lowered while a slide plays its own sound) mixed with every slide's own
// sound placed at the slide's time. The chain of filters works on copies of
// the album's tracks, so later edits of the album leave a built track alone.
//
// With a frame rate the slides' times and the album's end are those of the
// album's frames on that clock, and the track lasts exactly as long as the
// album's frames, to the sample; without one (0) they are the album's
// seconds as they stand.

#include <memory>
#include <vector>

#include "media/audio/AudioSeq.h"

class CAlbum;
class CMusicFile;

// One lowering of the background music: the gain ramps linearly from g0 at
// t0 to g1 at t1, holds to g2 at t2 and ramps to g3 at t3 (seconds of the
// album; gains clamped into 0..1).
struct CFadeBkgInt {
    CFadeBkgInt(double t0, double t1, double t2, double t3, double g0, double g1, double g2,
                double g3);
    // The gain at t, which must lie within t0..t3.
    double GainAt(double t) const;

    double t[4];
    double g[4];
};
using CFadeBkgInts = std::vector<CFadeBkgInt>;

class CAlbumAudioSrc : public CAudioMix {
public:
    CAlbumAudioSrc(int rate = 44100, int channels = 2, int bits = 16, double frameRate = 0.0);
    ~CAlbumAudioSrc() override;

    // For the next SetAlbum or Build; 0 for the album's plain seconds.
    void SetFrameRate(double frameRate) { m_frameRate = frameRate; }
    double GetFrameRate() const { return m_frameRate; }

    // Clear, then Build (album, 0).
    BOOL SetAlbum(CAlbum* album);
    // Adds the album's sound from start on: 0 for the first album, else the
    // running seconds at which the albums joined before it end (the sum of
    // their durations), as the album director joins their timelines.
    BOOL Build(CAlbum* album, double start);
    void Clear() override;

    // Capped at the end of the last album built, which its closing silence
    // reaches: a sound that rounds a sample past it is cut there.
    std::int64_t GetLength() override;
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::uint8_t* Read(int* count) override;

private:
    template <class T, class... A>
    T* Make(A&&... args);
    static void MergeLowerings(CFadeBkgInts& lowerings);

    double m_frameRate;
    // Deleted in reverse order of creation: every source outlives its users.
    std::vector<std::unique_ptr<IAudioSrc>> m_filters;
    std::vector<std::unique_ptr<CMusicFile>> m_copies;
    std::int64_t m_end = -1;  // the closing silence's end, -1 without one
};
