#pragma once

// Every conversion of rendered pictures and sound into a file goes through
// IEncodeEngine; CMpgEncodeEngine adds the settings of an MPEG encode.

#include <iterator>

#include "core/render/VideoSrc.h"
#include "services/Progress.h"
#include "media/audio/AudioSrc.h"
#include "platform/codec/CodecLib.h"
#include "platform/win/Types.h"

class IEncodeEngine {
public:
    virtual ~IEncodeEngine() = default;
    // 0 done, 1 cancelled (the sink answered SetProgress with FALSE), 2 failed
    // (GetError has the text). The caller keeps every source and the sink.
    virtual int Encode(IVideoSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
                       IProgress* progress) = 0;
    virtual const char* GetError() = 0;
};

// Format types.
enum : int {
    kFormatDvd = 0,
    kFormatSvcd = 1,
    kFormatVcd = 2,
    kFormatCustom = 3,
    kFormatCustom2 = 4,
};

// The codec preset of each format type, in type order.
inline constexpr int kPresetOfFormat[] = {kPresetDvd, kPresetSvcd, kPresetVcd, kPresetCustomMpeg2,
                                          kPresetCustomMpeg1};

// -1 for a type that has no preset.
inline int PresetOfFormat(int type) {
    return type >= 0 && type < int(std::size(kPresetOfFormat)) ? kPresetOfFormat[type] : -1;
}

// The format type that encodes with a codec preset; -1 for none.
inline int FormatOfPreset(int preset) {
    for (int type = 0; type < int(std::size(kPresetOfFormat)); ++type)
        if (kPresetOfFormat[type] == preset)
            return type;
    return -1;
}

class CMpgEncodeEngine : public IEncodeEngine {
public:
    // tv 1 PAL (25 frames/s), 0 NTSC (29.97 frames/s); wide: 16:9, else 4:3.
    virtual void SetFormat(int type, int tv, BOOL wide) {
        m_format = type;
        m_tv = tv;
        m_wide = wide;
    }
    // 0 MPEG-1 layer II, 1 linear PCM, anything else no sound stream.
    virtual void SetAudioMode(int mode) { m_audioMode = mode; }
    virtual void SetCustomSize(int width, int height) {
        m_customWidth = width;
        m_customHeight = height;
    }
    virtual void SetSampleRate(int rate) { m_sampleRate = rate; }
    virtual void SetElementaryStreams(BOOL elementary) { m_programStream = !elementary; }
    // -1 the codec's default, 0..31 otherwise; larger values are kept as 31.
    virtual void SetQuality(int quality) { m_quality = quality >= 32 ? 31 : quality; }

    int GetFormat() const { return m_format; }
    int GetTvStandard() const { return m_tv; }
    int GetAudioMode() const { return m_audioMode; }
    BOOL IsWide() const { return m_wide; }
    BOOL IsProgramStream() const { return m_programStream; }
    int GetQuality() const { return m_quality; }
    int GetSampleRate() const { return m_sampleRate; }

protected:
    int m_format = 0;
    int m_tv = 0;
    int m_audioMode = 0;
    BOOL m_wide = FALSE;
    BOOL m_programStream = TRUE;
    int m_quality = -1;
    int m_customWidth = 0;
    int m_customHeight = 0;
    int m_sampleRate = 44100;
};
