// PortAudio: one output stream per buffer, pulling the ring from its callback.

#include <portaudio.h>

#include <mutex>

#include "platform/sound/SoundOutput.h"

namespace pixvane::sound::detail {
namespace {

// Plays a looping ring through PortAudio. MakePortAudioOutput opens an output-only stream with the
// ring as its callback's user data, so the ring has to outlive the stream. PortAudio then calls
// PullCallback for each block; it fills the block from the ring and asks to go on, so the stream
// ends by Stop and not by running out. The output object owns the opened stream and stops it
// before closing it.
int PullCallback(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags, void* ring) {
    static_cast<SoundRing*>(ring)->Pull(static_cast<std::uint8_t*>(out), frames);
    return paContinue;
}

class PortAudioOutput final : public SoundOutput {
public:
    explicit PortAudioOutput(PaStream* stream) : m_stream(stream) {}
    ~PortAudioOutput() override {
        Stop();
        Pa_CloseStream(m_stream);
    }

    bool Start() override {
        if (m_started)
            return true;
        m_started = Pa_StartStream(m_stream) == paNoError;
        return m_started;
    }

    void Stop() override {
        // Abort drops the blocks still queued instead of waiting for them to play out.
        if (m_started)
            Pa_AbortStream(m_stream);
        m_started = false;
    }

private:
    PaStream* m_stream;
    bool m_started = false;
};

}  // namespace

bool PortAudioHasOutput() {
    static std::once_flag once;
    static bool has = false;
    std::call_once(once, [] {
        if (Pa_Initialize() != paNoError)
            return;
        has = Pa_GetDefaultOutputDevice() != paNoDevice;
        // Kept initialised for the life of the process once it has an output.
        if (!has)
            Pa_Terminate();
    });
    return has;
}

std::unique_ptr<SoundOutput> MakePortAudioOutput(SoundRing& ring) {
    if (!PortAudioHasOutput())
        return nullptr;
    const WAVEFORMATEX& f = ring.Format();
    PaStreamParameters out{};
    out.device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(out.device);
    if (!info)
        return nullptr;
    out.channelCount = f.nChannels;
    out.sampleFormat = f.wBitsPerSample == 8 ? paUInt8 : paInt16;
    out.suggestedLatency = info->defaultHighOutputLatency;
    PaStream* stream = nullptr;
    // The frame count is left open, so it may differ from call to call; Pull copes with that.
    if (Pa_OpenStream(&stream, nullptr, &out, f.nSamplesPerSec, paFramesPerBufferUnspecified,
                      paNoFlag, PullCallback, &ring) != paNoError)
        return nullptr;
    return std::make_unique<PortAudioOutput>(stream);
}

}  // namespace pixvane::sound::detail
