/*
 * Writes an AVI file by letting the conversion library pull its data. Encode puts the sources and
 * the sink into the variables below, registers the callbacks and calls MclConvert, whose result it
 * turns into its own return code. The setters work on the same converter, which lives as long as
 * the engine. The functions at the end pick the first installed codec from a caller's list.
 */
#include "output/encode/AviEngine.h"

#include <set>
#include <string>

#include "platform/media/MediaConvert.h"

namespace {

// The running encode, for the callbacks.
IVideoSrc* g_video = nullptr;
IAudioSrc* g_sound = nullptr;
IProgress* g_progress = nullptr;
std::string g_errorText;

// Converts an output frame number to a source frame, rounding down. From 25 to 30 frames/s, output
// frame 60 shows source frame 50, so some source frames repeat; a higher source rate skips some.
int SourceIndex(MclConverter* c, std::int64_t outputFrame) {
    const double out = MclVideoGetFrameRate(c);
    return out > 0 ? int(g_video->GetFrameRate() * double(outputFrame) / out) : 0;
}

void OnVideo(MclConverter* c, std::int64_t frame) {
    const int i = SourceIndex(c, frame);
    if (i >= g_video->GetFrameCount()) {
        MclSourceFinished(c);
        return;
    }
    int stride = 0;
    const BYTE* pixels = g_video->GetFrame(i, &stride);
    if (!pixels) {
        // A frame that cannot be made must not end the file early as if done.
        MclSourceFailed(c, ("frame " + std::to_string(i) + " could not be made").c_str());
        return;
    }
    int w = 0, h = 0;
    g_video->GetFrameSize(&w, &h);
    // Only the sign of the stride is handed on, as the sign of the height.
    MclSourceSetPixels(c, pixels, 0, w, stride < 0 ? -h : h, g_video->GetBitsPerPixel());
}

void OnAudio(MclConverter* c) {
    // count goes in as one second's worth of samples and comes back as the amount Read delivered.
    // No data or a count of 0 ends the sound.
    int count = g_sound->GetSampleRate();
    const std::uint8_t* data = g_sound->Read(&count);
    if (data && count > 0)
        MclSourceSetSamples(c, data, count, g_sound->GetSampleRate(), g_sound->GetChannels(),
                            g_sound->GetBitsPerSample());
    else
        MclSourceFinished(c);
}

void OnProgress(MclConverter* c, int kind, std::int64_t value) {
    if (!g_progress)
        return;
    int percent;
    if (kind == 0) {
        percent = 100;
    } else if (kind == 3) {
        const int count = g_video->GetFrameCount();
        const int n = SourceIndex(c, value);
        // Dividing by count - 1 makes the last frame report 100: frame 50 of 101 gives 50. Sources
        // of fewer than two frames would divide by zero or less, and the 64-bit product cannot
        // overflow.
        percent = count < 2 ? 100 : int(std::int64_t(n) * 100 / (count - 1));
    } else {
        return;
    }
    if (!g_progress->SetProgress(percent))
        MclAbort(c);
}

void OnError(MclConverter*, const char*, int* answer) {
    if (answer)
        *answer = 1;
}

}  // namespace

CAviEngine::CAviEngine() : m_converter(MclCreate()) {
    MclVideoSetFileFormat(m_converter, kMclFormatAvi);
    MclAudioSetFileFormat(m_converter, kMclFormatAvi);
}

CAviEngine::~CAviEngine() {
    MclFree(m_converter);
}

void CAviEngine::SetVideoFormat(int width, int height, int bitsPerPixel, double fps) {
    MclVideoSetFormat(m_converter, width, height, bitsPerPixel);
    MclVideoSetFrameRate(m_converter, fps);
}

void CAviEngine::SetAudioFormat(int rate, int channels, int bits) {
    MclAudioSetFormat(m_converter, rate, channels, bits);
}

BOOL CAviEngine::SetVideoCodec(const char* fourcc) {
    if (fourcc) {
        MclVideoSetCodec(m_converter, MclFourCC(fourcc));
        return TRUE;
    }
    return MclVideoHasCodecDlg(m_converter) ? MclVideoShowCodecDlg(m_converter) : FALSE;
}

BOOL CAviEngine::SetAudioCodec(int formatTag) {
    if (formatTag == -1)
        return MclAudioHasCodecDlg(m_converter) ? MclAudioShowCodecDlg(m_converter) : FALSE;
    MclAudioSetCodec(m_converter, formatTag);
    return TRUE;
}

int CAviEngine::Encode(IVideoSrc* video, IAudioSrc* sound, ISubpicSrc*, const char* path,
                       IProgress* progress) {
    // Returning here keeps g_video non-null for the callbacks, which use it without a test.
    if (!video) {
        g_errorText = "no video to write";
        m_lastResult = 2;
        return 2;
    }
    g_video = video;
    g_sound = sound;
    g_progress = progress;
    MclAssignVideoSource(m_converter, OnVideo);
    // Set on every call, null included, because the converter outlives one Encode and may still
    // hold the callbacks of the previous one.
    MclAssignAudioSource(m_converter, sound ? OnAudio : nullptr);
    MclAssignProgress(m_converter, progress ? OnProgress : nullptr);
    MclAssignError(m_converter, OnError);
    MclVideoSetKeepDuration(m_converter, 1);
    MclVideoSetFileName(m_converter, path);
    MclAudioSetFileName(m_converter, sound ? path : nullptr);
    m_lastResult = MclConvert(m_converter);
    g_errorText = MclGetErrorStr();
    // m_lastResult keeps the library's own code; the caller sees every code other than 0 and 1 as
    // 2.
    return m_lastResult == 0 ? 0 : (m_lastResult == 1 ? 1 : 2);
}

// The text is shared by all engines, and the pointer holds only until an Encode changes the
// string.
const char* CAviEngine::GetError() {
    return g_errorText.c_str();
}

namespace {

// Takes over the list and frees it. The installed codes go into a set first, so the order of the
// caller's entries, not the library's, decides which one wins. An empty caller's list gives -1.
template <typename Code>
int FindInstalled(MclCodecList* list, int count, Code code) {
    if (!list)
        return 0;
    std::set<std::uint32_t> installed;
    MclCodecInfo info{};
    for (int i = 0, n = MclCodecsGetCount(list); i < n; ++i)
        if (MclCodecsGetInfo(list, &info, i))
            installed.insert(info.code);
    MclCodecsFree(list);
    for (int i = 0; i < count; ++i)
        if (installed.count(code(i)))
            return i;
    return -1;
}

}  // namespace

int FindInstalledVideoCodec(const char* const* fourccs, int count, int a, int b, int c) {
    return FindInstalled(MclCodecsVideoCreate(kMclFormatAvi, a, b, c), count,
                         [&](int i) { return MclFourCC(fourccs[i]); });
}

int FindInstalledAudioCodec(const int* tags, int count, int a, int b, int c) {
    return FindInstalled(MclCodecsAudioCreate(kMclFormatAvi, a, b, c), count,
                         [&](int i) { return std::uint32_t(tags[i]); });
}
