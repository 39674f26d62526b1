/*
 * Turns an album into one mixed track. Build chains the music tracks into a sequence, looped or
 * cropped, behind a single fade, then gives each usable slide sound its own chain with an optional
 * crop and fade. Lowerings of the music are collected along the way and reach its fade only after
 * the last slide, because overlapping ones must be merged first. The end of the closing silence,
 * kept in m_end, then limits GetLength, Seek and Read.
 */
#include "core/render/AlbumAudioSrc.h"

#include <algorithm>

#include "core/model/Album.h"
#include "core/model/MusicFile.h"
#include "core/model/Slide.h"
#include "core/render/AlbumTiming.h"
#include "media/audio/AudioCrop.h"
#include "media/audio/AudioFade.h"
#include "media/audio/AudioSilence.h"

namespace {

// A ramp of the music under a slide sound when the slide gives none.
constexpr double kDefaultRamp = 0.1;

double Clamp01(double g) {
    return std::clamp(g, 0.0, 1.0);
}

}  // namespace

CFadeBkgInt::CFadeBkgInt(double t0, double t1, double t2, double t3, double g0, double g1,
                         double g2, double g3)
    : t{t0, t1, t2, t3}, g{Clamp01(g0), Clamp01(g1), Clamp01(g2), Clamp01(g3)} {}

// Finds the first segment ending at or after the time and interpolates in it: a ramp from 1 at
// second 0 to 0.2 at second 1 gives 0.6 at 0.5. A segment without length gives its end gain, which
// avoids a division by zero.
double CFadeBkgInt::GainAt(double at) const {
    for (int i = 0; i < 3; ++i)
        if (at <= t[i + 1]) {
            const double span = t[i + 1] - t[i];
            return span > 0 ? g[i] + (g[i + 1] - g[i]) * (at - t[i]) / span : g[i + 1];
        }
    return g[3];
}

CAlbumAudioSrc::CAlbumAudioSrc(int rate, int channels, int bits, double frameRate)
    : CAudioMix(rate, channels, bits), m_frameRate(frameRate) {}

CAlbumAudioSrc::~CAlbumAudioSrc() {
    // Left to themselves, the members would go in reverse order of declaration, the track copies
    // before the filters that read them.
    Clear();
}

// The filter belongs to m_filters; the returned pointer is good until Clear.
template <class T, class... A>
T* CAlbumAudioSrc::Make(A&&... args) {
    auto made = std::make_unique<T>(std::forward<A>(args)...);
    T* p = made.get();
    m_filters.push_back(std::move(made));
    return p;
}

void CAlbumAudioSrc::Clear() {
    CAudioMix::Clear();
    // A filter closes its source when it goes, so its source must still be
    // there: newest first.
    while (!m_filters.empty())
        m_filters.pop_back();
    // The copies go last because the filters read from their audio sources.
    m_copies.clear();
    m_end = -1;
}

BOOL CAlbumAudioSrc::SetAlbum(CAlbum* album) {
    Clear();
    return Build(album, 0.0);
}

// Gains are changed in place, so later comparisons see values already lowered. If one lowering
// ends its hold at 9 and its ramp at 10 while another holds 0.2 there, both of those points drop
// to 0.2 at most.
void CAlbumAudioSrc::MergeLowerings(CFadeBkgInts& lowerings) {
    // Where lowerings overlap the music stays at the lower of the two.
    for (CFadeBkgInt& r : lowerings)
        for (const CFadeBkgInt& s : lowerings) {
            if (&r == &s)
                continue;
            for (int i = 0; i < 4; ++i)
                if (r.t[i] > s.t[0] && r.t[i] < s.t[3])
                    r.g[i] = std::min(r.g[i], s.GainAt(r.t[i]));
        }
}

BOOL CAlbumAudioSrc::Build(CAlbum* album, double start) {
    if (!album)
        return TRUE;
    const int rate = m_rate;
    const double fps = m_frameRate;
    // Times below run from the start of the first album built, as the
    // album director's timeline does. Without a frame rate the running
    // seconds stand (the timing's frames, at one a second, are not used);
    // with one, every time is that of its frame.
    const AlbumTiming timing = MakeAlbumTiming(album, fps > 0 ? fps : 1.0, 0, -1, TRUE, start);
    auto onFrame = [fps](double t) { return fps > 0 ? FrameOfTime(t, fps) / fps : t; };
    const double albumStart = onFrame(start);
    const double albumEnd = fps > 0 ? timing.totalFrames / fps : timing.length;
    const double length = albumEnd - albumStart;
    const double volume = album->GetMusicVolume() / 100.0;
    const int flags = album->GetMusicFlags();
    const BOOL normalize = (flags & ALBUM_MUSIC_NORMALIZE) ? TRUE : FALSE;
    // Both ends are rounded to the nearest sample from running times, so rounding does not add up
    // over joined albums. At 44100 samples a second, a start of 2.5 seconds is sample 110250.
    const std::int64_t first = static_cast<std::int64_t>(rate * albumStart + 0.5);
    const std::int64_t end = static_cast<std::int64_t>(rate * albumEnd + 0.5);

    CAudioFade* music = nullptr;
    if (album->GetMusicCount() > 0 && end > first) {
        CAudioSeq* seq = Make<CAudioSeq>(m_rate, m_channels, m_bits);
        for (const CMusicFile& track : album->GetMusicList()) {
            // Held by pointer, so the copy and the source handed to the sequence stay in place
            // when the vector grows.
            m_copies.push_back(std::make_unique<CMusicFile>(track));
            m_copies.back()->SetNormalize(normalize);
            seq->AddSource(&m_copies.back()->GetAudioSrc());
        }
        IAudioFilter* fitted;
        if (flags & ALBUM_MUSIC_LOOP) {
            CAudioLoop* loop = Make<CAudioLoop>(m_rate, m_channels, m_bits);
            loop->AddSource(seq);
            // Loop and crop are both limited to the album's exact number of samples.
            loop->m_maxLength = end - first;
            fitted = loop;
        } else {
            CAudioCrop* crop = Make<CAudioCrop>(m_rate, m_channels, m_bits);
            crop->AddSource(seq);
            crop->m_start = 0;
            crop->m_length = end - first;
            fitted = crop;
        }
        music = Make<CAudioFade>(volume, volume, m_rate, m_channels, m_bits);
        music->AddSource(fitted);
        if (flags & ALBUM_MUSIC_FADE) {
            const double fadeIn = album->GetMusicFade(TRUE);
            const double fadeOut = album->GetMusicFade(FALSE);
            double startGain = volume, endGain = volume;
            if (fadeIn > 0) {
                startGain = 0;
                // A fade takes at most half the album, so the two cannot overlap: in 6 seconds, a
                // fade in of 5 is cut to 3.
                music->AddPoint(std::min(fadeIn, length / 2), volume);
            }
            if (fadeOut > 0) {
                endGain = 0;
                music->AddPoint(length - std::min(fadeOut, length / 2), volume);
            }
            // The end gains are set last, when it is known which ends fade; an end without a fade
            // stays at the album's volume.
            music->SetGains(startGain, endGain);
        }
        AddSourceAt(music, albumStart);
    }

    bool anySound = false;
    CFadeBkgInts lowerings;
    for (const SlideTiming& at : timing.slides) {
        CSlide* slide = at.slide;
        CMusicFile& sound = slide->GetSound(nullptr);
        if (sound.IsEmpty() || !sound.IsValid())
            continue;
        anySound = true;
        m_copies.push_back(std::make_unique<CMusicFile>(sound));
        CMusicFile& copy = *m_copies.back();
        copy.SetNormalize(normalize);
        IAudioSrc* chain = &copy.GetAudioSrc();
        const int soundRate = chain->GetSampleRate();
        if (soundRate <= 0)
            continue;
        // The slide starts with its incoming transition; without play-through
        // its sound has until the end of its outgoing one.
        const double t = onFrame(at.time);
        const double available = slide->GetSoundPlayThrough()
                                     ? albumEnd - t
                                     : onFrame(at.time + slide->GetDuration()) - t;
        double soundLength = static_cast<double>(chain->GetLength()) / soundRate;
        // A sound never starts before its slide.
        const double offset = std::max(0.0, slide->GetSoundOffset());
        // A slide of 5 seconds with an offset of 1 leaves 4 for its sound, so one of 6 seconds is
        // cropped to 4. An offset that uses up all the time drops the sound.
        if (offset + soundLength > available) {
            soundLength = available - offset;
            if (soundLength <= 0)
                continue;
            CAudioCrop* crop = Make<CAudioCrop>(m_rate, m_channels, m_bits);
            crop->AddSource(chain);
            crop->SetRange(0, soundLength);
            chain = crop;
        }
        const double gain = slide->GetSoundVolume();
        const double fadeIn = slide->GetSoundFade(TRUE);
        const double fadeOut = slide->GetSoundFade(FALSE);
        // A sound at full volume without fades goes into the mix without a fade filter.
        if (gain != 1.0 || fadeIn != 0 || fadeOut != 0) {
            CAudioFade* fade = Make<CAudioFade>(fadeIn > 0 ? 0.0 : gain, fadeOut > 0 ? 0.0 : gain,
                                                m_rate, m_channels, m_bits);
            fade->AddSource(chain);
            if (fadeIn > 0)
                fade->AddPoint(std::min(fadeIn, soundLength / 2), gain);
            if (fadeOut > 0)
                fade->AddPoint(soundLength - std::min(fadeOut, soundLength / 2), gain);
            chain = fade;
        }
        // The level is a share of the album's volume: 0.5 at a volume of 0.8 lowers the music to
        // 0.4. A level of 1 or more lowers nothing.
        const double level = slide->GetMusicLevel() * volume;
        if (music && level < volume) {
            auto ramp = [&](BOOL atEnd) {
                double r = slide->GetMusicRamp(atEnd);
                if (!(r > 0))
                    r = kDefaultRamp;
                // Half the sound at most, so that the ramps of a short sound do not cross and the
                // four times stay in order.
                return std::min(r, soundLength / 2);
            };
            // On the music's own clock, which starts with the album.
            const double t0 = t + offset - albumStart, t3 = t0 + soundLength;
            lowerings.emplace_back(t0, t0 + ramp(FALSE), t3 - ramp(TRUE), t3, volume, level, level,
                                   volume);
        }
        AddSourceAt(chain, t + offset);
    }

    if (music) {
        MergeLowerings(lowerings);
        for (const CFadeBkgInt& r : lowerings)
            for (int i = 0; i < 4; ++i)
                music->AddPoint(r.t[i], r.g[i]);
    }

    if (music || anySound) {
        // Ends the track exactly at the album's end, whatever stops before.
        const std::int64_t silence = static_cast<std::int64_t>(rate * std::min(1.0, length));
        auto* closing = Make<CAudioSilence>(silence);
        AddSourceAt(closing, static_cast<double>(end - silence) / rate);
        m_end = end;
    }
    return TRUE;
}

std::int64_t CAlbumAudioSrc::GetLength() {
    const std::int64_t length = CAudioMix::GetLength();
    // Without a closing silence, the mix's own length stands.
    return m_end >= 0 ? std::min(length, m_end) : length;
}

std::int64_t CAlbumAudioSrc::Seek(std::int64_t pos, int origin) {
    if (m_end < 0)
        return CAudioMix::Seek(pos, origin);
    std::int64_t target = pos;
    // Origin 1 counts from the end and 2 from the current position, the other way round from the C
    // library's usual SEEK_CUR and SEEK_END. The target is made absolute here so that it refers to
    // the capped length.
    if (origin == 1)
        target = GetLength() + pos;
    else if (origin == 2)
        target = GetPosition() + pos;
    return std::min(CAudioMix::Seek(target, 0), GetLength());
}

std::uint8_t* CAlbumAudioSrc::Read(int* count) {
    if (m_end >= 0) {
        // At the end the count becomes 0 and the result null; just before it, the request is
        // shortened to what is left.
        const std::int64_t left = GetLength() - GetPosition();
        if (left <= 0) {
            *count = 0;
            return nullptr;
        }
        *count = static_cast<int>(std::min<std::int64_t>(*count, left));
    }
    return CAudioMix::Read(count);
}
