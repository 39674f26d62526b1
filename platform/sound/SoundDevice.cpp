/*
 * Makes buffers and moves PCM between the program and an output. DirectSoundCreate settles the
 * output kind, and the device gives each buffer a SoundRing and one output of that kind. The
 * program writes through Lock and Unlock by way of a scratch copy, while the output's thread
 * drains the ring with Pull and moves the cursor. Two locks serve a buffer: the ring's guards
 * data, cursor and playing flag, and m_control guards starting, stopping and the lock state; where
 * both are needed, m_control is taken first. A cooperative level has to be set before the first
 * buffer is made.
 */
#include "platform/sound/SoundDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/sound/SoundOutput.h"
#include "platform/win/Window.h"

namespace pixvane::sound::detail {

// The data starts as silence: 8-bit PCM is unsigned and rests at its midpoint 0x80, 16-bit PCM is
// signed and rests at 0.
SoundRing::SoundRing(const WAVEFORMATEX& format, DWORD bytes, SoundMonitor monitor,
                     IDirectSoundBuffer* owner)
    : m_format(format),
      m_monitor(std::move(monitor)),
      m_owner(owner),
      m_data(bytes, format.wBitsPerSample == 8 ? 0x80 : 0) {}

// Copies under the lock but calls the monitor outside it, with the finished block, so a monitor
// may ask for the cursor without deadlocking and a slow one does not hold up Lock or Unlock.
void SoundRing::Pull(std::uint8_t* out, std::size_t frames) {
    const std::size_t bytes = frames * m_format.nBlockAlign;
    bool played;
    {
        std::lock_guard lock(m_mutex);
        played = m_playing;
        if (played) {
            // One pull may wrap more than once. With a ring of 8 bytes, the cursor at 6 and 12
            // bytes wanted, it copies 2, 8 and 2 bytes and leaves the cursor at 2.
            for (std::size_t done = 0; done < bytes;) {
                const std::size_t n = std::min(bytes - done, m_data.size() - m_cursor);
                std::memcpy(out + done, m_data.data() + m_cursor, n);
                done += n;
                m_cursor = static_cast<DWORD>((m_cursor + n) % m_data.size());
            }
        }
    }
    if (!played)
        std::memset(out, m_format.wBitsPerSample == 8 ? 0x80 : 0, bytes);
    else if (m_monitor && bytes)
        m_monitor(m_owner, out, bytes);
}

void SoundRing::SetPlaying(bool playing) {
    std::lock_guard lock(m_mutex);
    m_playing = playing;
}

DWORD SoundRing::GetCursor() {
    std::lock_guard lock(m_mutex);
    return m_cursor;
}

void SoundRing::SetCursor(DWORD cursor) {
    std::lock_guard lock(m_mutex);
    m_cursor = cursor;
}

void SoundRing::CopyOut(DWORD offset, std::uint8_t* dst, DWORD bytes) {
    std::lock_guard lock(m_mutex);
    // Offset and bytes must lie within the ring's size. In a ring of 1000 bytes, 300 bytes from
    // offset 900 split into 100 up to the end and 200 from the start; without a wrap the second
    // copy has length zero.
    const DWORD first = std::min<DWORD>(bytes, Size() - offset);
    std::memcpy(dst, m_data.data() + offset, first);
    std::memcpy(dst + first, m_data.data(), bytes - first);
}

void SoundRing::CopyIn(DWORD offset, const std::uint8_t* src, DWORD bytes) {
    std::lock_guard lock(m_mutex);
    const DWORD first = std::min<DWORD>(bytes, Size() - offset);
    std::memcpy(m_data.data() + offset, src, first);
    std::memcpy(m_data.data(), src + first, bytes - first);
}

}  // namespace pixvane::sound::detail

namespace {

using pixvane::sound::detail::SoundOutput;
using pixvane::sound::detail::SoundRing;

class SoundBuffer final : public IDirectSoundBuffer {
public:
    SoundBuffer(const WAVEFORMATEX& format, DWORD bytes, const SoundMonitor& monitor)
        : m_ring(format, bytes, monitor, this) {}

    // Null output when none could be made.
    bool MakeOutput(SoundOutputKind kind) {
        m_output = kind == SoundOutputKind::Silent
                       ? pixvane::sound::detail::MakeSilentOutput(m_ring)
                       : pixvane::sound::detail::MakePortAudioOutput(m_ring);
        return m_output != nullptr;
    }

    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        if (!(flags & DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(m_control);
        // Set before the output starts, so the first block pulled already carries sound; taken
        // back if the start fails.
        m_ring.SetPlaying(true);
        if (!m_output->Start()) {
            m_ring.SetPlaying(false);
            return DSERR_GENERIC;
        }
        return DS_OK;
    }

    HRESULT Stop() override {
        std::lock_guard lock(m_control);
        // The output stops first, so its last pull still finds the ring playing, and the cursor
        // rests where pulling ended.
        m_output->Stop();
        m_ring.SetPlaying(false);
        return DS_OK;
    }

    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override {
        const DWORD cursor = m_ring.GetCursor();
        if (playCursor)
            *playCursor = cursor;
        if (writeCursor)
            *writeCursor = cursor;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD playCursor) override {
        if (playCursor >= m_ring.Size())
            return DSERR_INVALIDPARAM;
        // Rounded down to a whole frame, since a cursor inside a frame would mix up bytes or
        // channels: with 4-byte frames, 1003 becomes 1000.
        m_ring.SetCursor(playCursor - playCursor % m_ring.Format().nBlockAlign);
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                 DWORD* bytes2, DWORD) override {
        if (!part1 || !bytes1 || offset >= m_ring.Size() || bytes == 0 || bytes > m_ring.Size())
            return DSERR_INVALIDPARAM;
        const DWORD first = std::min<DWORD>(bytes, m_ring.Size() - offset);
        if (first < bytes && (!part2 || !bytes2))
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(m_control);
        // A second lock would resize the scratch block and could leave the first caller's pointers
        // dangling.
        if (m_locked)
            return DSERR_INVALIDCALL;
        m_scratch.resize(bytes);
        m_ring.CopyOut(offset, m_scratch.data(), bytes);
        m_locked = true;
        m_lockOffset = offset;
        m_lockBytes = bytes;
        *part1 = m_scratch.data();
        *bytes1 = first;
        if (part2 && bytes2) {
            *part2 = first < bytes ? m_scratch.data() + first : nullptr;
            *bytes2 = bytes - first;
        }
        return DS_OK;
    }

    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override {
        std::lock_guard lock(m_control);
        if (!m_locked || part1 != m_scratch.data())
            return DSERR_INVALIDPARAM;
        // The same split as in Lock, so the second part has to begin where the first ends in the
        // scratch block.
        const DWORD first = std::min<DWORD>(m_lockBytes, m_ring.Size() - m_lockOffset);
        // The lock is over from here on, even when the sizes are refused and nothing is written.
        m_locked = false;
        if (bytes1 > first || (bytes2 && part2 != m_scratch.data() + first) ||
            bytes2 > m_lockBytes - first)
            return DSERR_INVALIDPARAM;
        // Only what the caller says it wrote goes back.
        m_ring.CopyIn(m_lockOffset, m_scratch.data(), bytes1);
        if (bytes2)
            m_ring.CopyIn(0, m_scratch.data() + first, bytes2);
        return DS_OK;
    }

    ULONG Release() override {
        delete this;
        return 0;
    }

private:
    ~SoundBuffer() override {
        // The output is null when MakeOutput failed. Stopping here ends the pulls while the ring
        // and this buffer, which the monitor is handed, still exist.
        if (m_output)
            m_output->Stop();
    }

    // Declared before m_output, so it is destroyed after the output that refers to it.
    SoundRing m_ring;
    std::unique_ptr<SoundOutput> m_output;
    std::mutex m_control;  // output start and stop, the lock state
    std::vector<std::uint8_t> m_scratch;
    bool m_locked = false;
    DWORD m_lockOffset = 0;
    DWORD m_lockBytes = 0;
};

class SoundDevice final : public IDirectSound {
public:
    explicit SoundDevice(SoundOutputKind kind) : m_kind(kind) {}

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (!IsWindow(window) || level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(m_mutex);
        m_level = level;
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                              void* outer) override {
        if (!buffer)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (!desc || desc->dwSize < sizeof(DSBUFFERDESC) || !desc->lpwfxFormat || outer)
            return DSERR_INVALIDPARAM;
        const WAVEFORMATEX& f = *desc->lpwfxFormat;
        // The block size must agree with the other fields, since the ring counts frames by it:
        // 16-bit stereo needs 2 * 16 / 8 = 4.
        if (f.wFormatTag != WAVE_FORMAT_PCM || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) ||
            f.nChannels < 1 || f.nChannels > 8 || f.nSamplesPerSec < 100 ||
            f.nSamplesPerSec > 384000 || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8)
            return DSERR_BADFORMAT;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes % f.nBlockAlign)
            return DSERR_INVALIDPARAM;
        SoundMonitor monitor;
        {
            std::lock_guard lock(m_mutex);
            if (!m_level)
                return DSERR_PRIOLEVELNEEDED;
            monitor = m_monitor;
        }
        auto* made = new SoundBuffer(f, desc->dwBufferBytes, monitor);
        if (!made->MakeOutput(m_kind)) {
            made->Release();
            return DSERR_GENERIC;
        }
        *buffer = made;
        return DS_OK;
    }

    ULONG Release() override {
        delete this;
        return 0;
    }

    SoundOutputKind GetOutputKind() const override { return m_kind; }

    void SetMonitor(SoundMonitor monitor) override {
        std::lock_guard lock(m_mutex);
        m_monitor = std::move(monitor);
    }

private:
    const SoundOutputKind m_kind;
    std::mutex m_mutex;
    // Zero until SetCooperativeLevel succeeds, which takes 1 to 3 only; CreateSoundBuffer refuses
    // while it is zero.
    DWORD m_level = 0;
    SoundMonitor m_monitor;
};

}  // namespace

HRESULT DirectSoundCreate(const void* deviceGuid, IDirectSound** device, void* outer) {
    if (!device)
        return DSERR_INVALIDPARAM;
    *device = nullptr;
    if (deviceGuid || outer)
        return DSERR_INVALIDPARAM;
    // An unset variable gives null, which a string_view must not be built from. The silent choice
    // skips the probe, so it does not initialise PortAudio.
    const char* env = std::getenv("PIXVANE_SOUND");
    const std::string_view choice = env ? env : "";
    SoundOutputKind kind = SoundOutputKind::Silent;
    if (choice == "portaudio") {
        if (!pixvane::sound::detail::PortAudioHasOutput())
            return DSERR_NODRIVER;
        kind = SoundOutputKind::PortAudio;
    } else if (choice != "silent" && pixvane::sound::detail::PortAudioHasOutput()) {
        kind = SoundOutputKind::PortAudio;
    }
    *device = new SoundDevice(kind);
    return DS_OK;
}
