/*
 * Carries one MPEG encode from its sources to the finished output, all on the calling thread.
 * Encode and EncodeFromFile differ only in the video stage they open; both hand it to Run. Run
 * opens the file or pipe sink, connects the stages to the multiplexer (or a single stage straight
 * to the sink), then pulls pictures one by one and feeds the sound and sub-pictures that go with
 * them. At the end the stages are finished, producers before the multiplexer, and the sink is
 * closed or abandoned. The result is 0 for success, 1 for cancelled and 2 for failure, with the
 * reason in the process-wide codec error text.
 */
#include "output/encode/McMpgEngine.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "media/audio/AudioSilence.h"
#include "output/encode/FileBS.h"
#include "output/encode/McFilter.h"
#include "output/encode/PipeBS.h"
#include "output/encode/VidMpv.h"
#include "resources/ResourceLibrary.h"
#include "util/FileUtil.h"

namespace {

constexpr int kOutputBuffer = 0x10000;

// The fallback serves for a resource that loads as empty as well as for one that is not there.
std::string ResourceText(unsigned id, const char* fallback) {
    std::string text;
    if (!pixvane::res::LoadText(id, text) || text.empty())
        text = fallback;
    return text;
}

void FailVideoStart() {
    SetCodecErrorText(ResourceText(10142, "The MPEG video encoder cannot be started."));
}

// Sample frames of sound that belong to video frame k: the exact running
// count, so that NTSC sound keeps in step over any length.
int SamplesForFrame(std::int64_t k, int rate, bool pal) {
    const std::int64_t num = pal ? 25 : 30000, den = pal ? 1 : 1001;
    // Taking the difference of two rounded-down totals keeps rounding errors from adding up. NTSC
    // at 48000 needs 1601.6 samples a frame, so frames 0 to 4 get 1601, 1602, 1601, 1602 and 1602,
    // exactly 8008 together; PAL gets 1920 every time.
    const std::int64_t a = (k + 1) * rate * den / num, b = k * rate * den / num;
    return int(a - b);
}

}  // namespace

const char* CMcMpgEngine::GetError() {
    return GetCodecErrorText();
}

void CMcMpgEngine::SetFormat(int type, int tv, BOOL wide) {
    CMpgEncodeEngine::SetFormat(type, tv, wide);
    // Other types keep the preset.
    if (const int preset = PresetOfFormat(type); preset >= 0)
        m_preset = preset;
    // A tv value other than 0 or 1 leaves the standard as it was set before.
    if (tv == 1)
        m_pal = 1;
    else if (tv == 0)
        m_pal = 0;
}

int CMcMpgEngine::Encode(IVideoSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
                         IProgress* progress) {
    SetCodecErrorText("");
    std::unique_ptr<CVidEnc> stage;
    if (video) {
        stage = std::make_unique<CVidEnc>(video, m_preset, m_pal, m_wide, m_quality, m_customWidth,
                                          m_customHeight);
        // A stage that does not open ends the encode before Run, so the output is not touched.
        if (!stage->Open()) {
            FailVideoStart();
            return 2;
        }
    }
    const int result = Run(stage.get(), sound, subpics, path, progress);
    if (stage)
        stage->Close();
    return result;
}

int CMcMpgEngine::EncodeFromFile(const char* videoFile, IAudioSrc* sound, ISubpicSrc* subpics,
                                 const char* path, IProgress* progress) {
    SetCodecErrorText("");
    std::unique_ptr<CVidMpv> stage;
    if (videoFile && *videoFile) {
        stage = std::make_unique<CVidMpv>(videoFile);
        if (!stage->Open()) {
            FailVideoStart();
            return 2;
        }
    }
    // Without a video name the stage stays null, and Run works from the sound alone.
    const int result = Run(stage.get(), sound, subpics, path, progress);
    if (stage)
        stage->Close();
    return result;
}

// The video stage must already be open and is left for the caller to close. Sources with nothing
// to give are turned into null pointers first, so the later steps need only test the pointers.
int CMcMpgEngine::Run(CVidMuxSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
                      IProgress* progress) {
    if (sound && sound->GetLength() == 0)
        sound = nullptr;
    if (subpics && subpics->GetCount() <= 0)
        subpics = nullptr;
    if (!m_programStream) {
        // One elementary stream: the video when there is one, else the sound.
        if (video)
            sound = nullptr;
        subpics = nullptr;
    }
    // An audio mode with no encoder writes no sound stream.
    if (m_audioMode != 0 && m_audioMode != 1)
        sound = nullptr;
    // A Video CD track carries MPEG audio even when the album is silent:
    // players and disc tools expect the stream.
    CAudioSilence silence(std::numeric_limits<std::int64_t>::max() / 4);
    if (!sound && video && !video->IsStill() && m_programStream && m_audioMode == 0 &&
        (m_preset == kPresetVcd || m_preset == kPresetSvcd))
        sound = &silence;
    // Sub-pictures alone do not count as something to encode.
    if (!video && !sound) {
        SetCodecErrorText("There is nothing to encode.");
        return 2;
    }

    // Output
    std::unique_ptr<CFileBS> out;
    bool cancelledWaiting = false;
    if (path && IsPipePath(path)) {
        auto pipe = std::make_unique<CPipeBS>();
        PipeWait wait;
        wait.timeoutMs = m_pipeTimeoutMs;
        // Called while the pipe waits for its reader. The flag outlives the call because a
        // cancelled wait and a timed-out one both leave the sink without a stream, and only the
        // flag tells result 1 from result 2 below.
        wait.cancelled = [&] {
            cancelledWaiting = progress && !progress->SetProgress(0);
            return cancelledWaiting;
        };
        pipe->SetWait(wait);
        // Success is judged further down, for the pipe and the file alike, by whether the sink has
        // a stream.
        pipe->Open(path, kOutputBuffer);
        out = std::move(pipe);
    } else {
        out = std::make_unique<CFileBS>();
        if (path)
            out->Open(path, kOutputBuffer);
    }
    if (!out->Stream()) {
        if (cancelledWaiting)
            return 1;
        char text[600];
        std::snprintf(text, sizeof text, "The output %s cannot be written.", path ? path : "");
        SetCodecErrorText(text);
        return 2;
    }
    BufStream* output = out->Stream();

    // Stages
    std::unique_ptr<CAudEnc> audio;
    if (sound) {
        if (m_audioMode == 0)
            audio = std::make_unique<CAudEncMPA>(m_preset, m_sampleRate);
        else
            audio = std::make_unique<CAudEncPCM>(m_preset, m_sampleRate);
    }
    std::unique_ptr<CSubEnc> sub;
    if (subpics) {
        sub = std::make_unique<CSubEnc>();
        sub->SetPal(m_pal == 1);
    }
    std::unique_ptr<CMuxer> mux;
    // From here on a failure sets result instead of returning, so that the end of the method still
    // finishes the running stages and settles the output.
    int result = 0;
    if (audio && !audio->IsCreated()) {
        // A text the codec has already left is more exact than this general one, so it is kept.
        if (!*GetCodecErrorText())
            SetCodecErrorText("The sound encoder cannot be started.");
        result = 2;
    }
    if (result == 0 && m_programStream) {
        mux = std::make_unique<CMuxer>(m_preset);
        if (!mux->IsCreated()) {
            result = 2;
        } else {
            // The multiplexer is started on the output before the stages connect, because Connect
            // hands each stage's reader to it. After the first stage that fails, the others are
            // not tried.
            mux->SetRunning(mux->Init(output));
            CFilter* stages[3] = {video, audio.get(), sub.get()};
            for (CFilter* s : stages)
                if (s && result == 0 && !s->Connect(mux.get())) {
                    SetCodecErrorText("The encoder stages cannot be connected.");
                    result = 2;
                }
        }
    } else if (result == 0) {
        // Without a multiplexer exactly one stage is left: sound was dropped if there is video,
        // and having neither was refused above. It writes straight into the output, with no FIFO
        // between.
        CFilter* only = video ? static_cast<CFilter*>(video) : audio.get();
        only->SetRunning(only->Init(output));
    }

    const int sampleRate = CAudEnc::RateFor(m_preset, m_sampleRate);
    // The source is asked for the rate the preset codes at, as 16-bit stereo. This must come
    // before the first read and before its sample rate is asked; it is also why a sample frame
    // counts as 4 bytes below.
    if (result == 0 && sound)
        sound->SetFormat(sampleRate, 2, 16);

    if (result == 0 && video && !video->IsStill()) {
        const int subCount = sub ? subpics->GetCount() : 0;
        const int colourContrast = sub ? subpics->GetColorContrast() : 0;
        const bool pal = m_pal == 1;
        int subIndex = 0;
        const std::uint8_t* left = nullptr;  // sound read but not yet fed
        int leftFrames = 0;
        const int rate = sound ? sound->GetSampleRate() : 0;
        // Where the time goes: the video stage's colour conversion and
        // encoding; the sound is read in one-second requests and fed per frame.
        for (std::int64_t k = 0;; ++k) {
            const int r = video->EncodeNext();
            if (r == -1)
                break;
            if (r != 0) {
                result = 2;
                break;
            }
            if (audio && audio->IsRunning()) {
                // The sound due with this picture is fed right after it, so that neither stream
                // runs far ahead of the other in the FIFOs.
                int n = SamplesForFrame(k, rate, pal);
                while (n > 0) {
                    if (leftFrames == 0) {
                        // The count goes in as the wish and comes back as what was read. A new
                        // read is made only when the last one is used up, since left still points
                        // into it.
                        int count = rate;
                        left = sound->Read(&count);
                        leftFrames = left ? count : 0;
                        if (leftFrames <= 0) {
                            // The sound is shorter than the pictures: its last
                            // frame goes out now, in time, not at the end.
                            if (audio->Done(FALSE) != 0)
                                result = 2;
                            audio->SetRunning(FALSE);
                            break;
                        }
                    }
                    // A frame's sound may span two reads. With full reads of 48000 at NTSC, 29
                    // frames use 46446 and leave 1554; the next frame needs 1602, so it takes
                    // those 1554 and then 48 from a new read.
                    const int take = std::min(n, leftFrames);
                    if (!audio->EncodeSamples(left, take * 4)) {
                        result = 2;
                        break;
                    }
                    left += take * 4;
                    leftFrames -= take;
                    n -= take;
                }
                if (result != 0)
                    break;
            }
            while (sub && subIndex < subCount) {
                int w = 0, h = 0, stride = 0;
                double start = 0, duration = 0;
                // The loop goes round again only to pass over entries without a picture. Otherwise
                // it ends after one look, so at most one sub-picture is fed per video frame.
                const void* px = subpics->GetSubpic(subIndex, &w, &h, &stride, &start, &duration);
                if (!px) {
                    ++subIndex;
                    continue;
                }
                BufStream* reader = &sub->Fifo()->reader;
                // The next sub-picture waits until the multiplexer has emptied the FIFO of the one
                // before. Until then the index stays, and the same entry is fetched again at the
                // next frame.
                if (reader->usable_bytes(reader) == 0) {
                    if (!sub->EncodeSubpic(px, stride, w, h, colourContrast, start, duration)) {
                        SetCodecErrorText("A sub-picture cannot be encoded.");
                        result = 2;
                    }
                    ++subIndex;
                }
                break;
            }
            if (result != 0)
                break;
            if (progress && !progress->SetProgress(video->GetPercent())) {
                result = 1;
                break;
            }
        }
    } else if (result == 0 && video) {
        // A still is a single picture, so even the answer for no more pictures is a failure here.
        // The stage is finished at once and marked as not running, which keeps the closing loop
        // from finishing it twice.
        if (video->EncodeNext() != 0) {
            result = 2;
        } else {
            const int d = video->Done(FALSE);
            video->SetRunning(FALSE);
            if (d != 0)
                result = 2;
        }
        if (result == 0 && sub) {
            const int count = subpics->GetCount();
            const int colourContrast = subpics->GetColorContrast();
            for (int i = 0; i < count && result == 0; ++i) {
                int w = 0, h = 0, stride = 0;
                // Under a still the sub-pictures have no times: none are asked for, and -1 is
                // passed for both start and duration.
                const void* px = subpics->GetSubpic(i, &w, &h, &stride, nullptr, nullptr);
                if (px && !sub->EncodeSubpic(px, stride, w, h, colourContrast, -1.0, -1.0)) {
                    SetCodecErrorText("A sub-picture cannot be encoded.");
                    result = 2;
                }
            }
            if (result == 0) {
                sub->Done(FALSE);
                sub->SetRunning(FALSE);
            }
        }
    }

    // Sound after a still, or sound alone.
    if (result == 0 && audio && (!video || video->IsStill())) {
        // Here no picture sets the pace, so the sound is read in one-second pieces until the
        // source gives no more. The length serves only for the progress figure: 96000 of 480000
        // sample frames done gives 20.
        const std::int64_t total = sound->GetLength();
        std::int64_t done = 0;
        for (;;) {
            int count = sound->GetSampleRate();
            const std::uint8_t* pcm = sound->Read(&count);
            if (!pcm || count <= 0)
                break;
            if (!audio->EncodeSamples(pcm, count * 4)) {
                result = 2;
                break;
            }
            done += count;
            const int percent =
                total > 0 ? int(std::min<std::int64_t>(done * 100 / total, 100)) : 0;
            if (progress && !progress->SetProgress(percent)) {
                result = 1;
                break;
            }
        }
    }

    // End: the codecs flush what they have unless the run was cancelled.
    const BOOL abort = result == 1;
    // The producers come before the multiplexer, since what they flush into their FIFOs still has
    // to pass through it.
    CFilter* order[4] = {video, audio.get(), sub.get(), mux.get()};
    for (CFilter* s : order) {
        // Passes over stages that never started and those already finished above, such as sound
        // that ran out early.
        if (!s || !s->IsRunning())
            continue;
        const int d = s->Done(abort);
        s->SetRunning(FALSE);
        // A stage that fails while finishing turns a success into a failure but does not hide a
        // cancel.
        if (d != 0 && result == 0)
            result = 2;
    }
    // A failed or cancelled encode leaves no finished-looking file.
    if (!out->Close(result != 0 ? 1 : 0) && result == 0) {
        if (!*GetCodecErrorText()) {
            char text[600];
            std::snprintf(text, sizeof text, "The output %s cannot be written.", path ? path : "");
            SetCodecErrorText(text);
        }
        result = 2;
    }
    // A write the disk refused is the cause; what the stages said after it
    // ("the output stream refused ... bytes") only follows from it.
    if (result == 2 && !out->GetFailure().empty())
        SetCodecErrorText("The output " + out->GetFailure() + ".");
    return result;
}
