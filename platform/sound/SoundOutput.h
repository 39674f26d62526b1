#pragma once

// Inside the sound layer: the looping ring of a buffer and the outputs that
// pull from it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/SoundDevice.h"

namespace pixvane::sound::detail {

class SoundRing {
public:
    SoundRing(const WAVEFORMATEX& format, DWORD bytes, SoundMonitor monitor,
              IDirectSoundBuffer* owner);

    const WAVEFORMATEX& Format() const { return m_format; }
    DWORD Size() const { return static_cast<DWORD>(m_data.size()); }

    // Fills frames of out from the play cursor on, wrapping, and moves the
    // cursor past them; silence while not playing. Output threads only.
    void Pull(std::uint8_t* out, std::size_t frames);

    void SetPlaying(bool playing);
    DWORD GetCursor();
    void SetCursor(DWORD cursor);
    // Copies between the ring and a flat block of two parts (offset..end,
    // then from 0).
    void CopyOut(DWORD offset, std::uint8_t* dst, DWORD bytes);
    void CopyIn(DWORD offset, const std::uint8_t* src, DWORD bytes);

private:
    WAVEFORMATEX m_format;
    SoundMonitor m_monitor;
    IDirectSoundBuffer* m_owner;
    std::mutex m_mutex;  // data, cursor, playing
    std::vector<std::uint8_t> m_data;
    DWORD m_cursor = 0;
    bool m_playing = false;
};

// Moves the ring while started. Start and Stop come from one thread at a time.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual bool Start() = 0;
    // Returns when the output no longer pulls.
    virtual void Stop() = 0;
};

std::unique_ptr<SoundOutput> MakeSilentOutput(SoundRing& ring);
// Null when no stream can be opened for the ring's format.
std::unique_ptr<SoundOutput> MakePortAudioOutput(SoundRing& ring);
// PortAudio initialised with a default output device; probed once.
bool PortAudioHasOutput();

}  // namespace pixvane::sound::detail
