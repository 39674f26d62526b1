/*
 * Plays a source through a looping DirectSound buffer of two seconds that a periodic multimedia
 * timer keeps filled. Open creates and fills the buffer, Play starts it with the timer, and each
 * Refill measures how far the play cursor has moved, then writes new sound behind what is still
 * queued. Timer callbacks and callers share the counters under m_lock; only m_stopSignal is read
 * without it. Start, stop and position are reported as messages posted to the device's window.
 */
#include "media/audio/AudioPlay.h"

#include <algorithm>
#include <cstring>

#include "platform/sound/MmTimer.h"
#include "platform/win/Window.h"

namespace {

constexpr UINT kRefillMs = 250;
// Must stay well above the refill period: Advance sees the cursor modulo the buffer, so a full
// round between two calls would go unnoticed.
constexpr DWORD kBufferMs = 2000;
constexpr double kEndSeconds = 0.25;

// The receiver has to take the 32 bits back as a float, not convert the number: 1.0 arrives as
// 0x3F800000.
WPARAM FloatBits(double seconds) {
    const float f = static_cast<float>(seconds);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

CAudioPlay2::CAudioPlay2(UINT positionMsg, UINT startedMsg, UINT stoppedMsg)
    : m_positionMsg(positionMsg), m_startedMsg(startedMsg), m_stoppedMsg(stoppedMsg) {}

CAudioPlay2::~CAudioPlay2() {
    Close();
}

void CAudioPlay2::SetMessages(UINT positionMsg, UINT startedMsg, UINT stoppedMsg) {
    CSingleLock lock(&m_lock, TRUE);
    m_positionMsg = positionMsg;
    m_startedMsg = startedMsg;
    m_stoppedMsg = stoppedMsg;
}

void CAudioPlay2::Post(UINT msg, WPARAM wParam) {
    // A message number of 0 switches that notice off. PostMessage does not wait for the window, so
    // this can be called with the lock held.
    if (msg && m_device)
        PostMessage(m_device->GetWindow(), msg, wParam, 0);
}

BOOL CAudioPlay2::Open(IAudioSrc* source, CDirectSound* device) {
    // m_source is tested too, because a failed Open leaves it set without a buffer. Close runs
    // before the lock is taken, as it kills timers whose callback may be waiting for it.
    if (m_buffer || m_source)
        Close();
    CSingleLock lock(&m_lock, TRUE);
    m_source = source;
    m_device = device;
    if (!source || !device || !device->GetDevice() || !source->Open())
        return FALSE;
    // Asked only after source->Open(), since decoders know their format from the opened file.
    const int channels = source->GetChannels();
    const int bits = source->GetBitsPerSample();
    const int rate = source->GetSampleRate();
    if ((bits != 8 && bits != 16) || channels < 1 || channels > 8 || rate <= 0)
        return FALSE;
    m_blockAlign = bits / 8 * channels;
    m_rate = rate;
    // 16-bit stereo at 44100 gives 4 * 44100 * 2000 / 1000 = 352800 bytes. Two seconds are a whole
    // number of frames, so the wrap does not split one. The product is 64-bit because many
    // channels at a high rate exceed 32 bits before the division.
    const std::int64_t size = std::int64_t(m_blockAlign) * rate * kBufferMs / 1000;
    if (size > DSBSIZE_MAX)
        return FALSE;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.nBlockAlign = static_cast<WORD>(m_blockAlign);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.wBitsPerSample = static_cast<WORD>(bits);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Global focus: the sound goes on while another window has the focus.
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | (device->GetFlag() == 0 ? DSBCAPS_GLOBALFOCUS : 0);
    desc.dwBufferBytes = static_cast<DWORD>(size);
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (device->GetDevice()->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK)
        return FALSE;
    m_buffer = buffer;
    m_bufferSize = desc.dwBufferBytes;
    m_playing = FALSE;
    return InitialFill();
}

// Collects the blocks in m_staging, because a source may reuse its memory at the next Read. A
// result of 0 means that nothing more came.
DWORD CAudioPlay2::ReadSource(DWORD frames) {
    m_staging.clear();
    DWORD got = 0;
    // A source may hand out less than asked without being at its end.
    while (got < frames) {
        int count = static_cast<int>(frames - got);
        const std::uint8_t* data = m_source->Read(&count);
        if (!data || count <= 0)
            break;
        m_staging.insert(m_staging.end(), data, data + std::size_t(count) * m_blockAlign);
        got += static_cast<DWORD>(count);
    }
    return got;
}

// Puts the first bytes of m_staging at offset and silence in the rest of span. The lock comes back
// in two parts when it crosses the buffer's end: in 352800 bytes, offset 340000, span 20000 and
// 16000 bytes of sound give a first part of 12800, then 3200 of sound and 4000 of silence at the
// start.
BOOL CAudioPlay2::Write(DWORD offset, DWORD bytes, DWORD span) {
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (m_buffer->Lock(offset, span, &part1, &bytes1, &part2, &bytes2, 0) != DS_OK)
        return FALSE;
    const std::uint8_t silence = m_source->GetBitsPerSample() == 8 ? 0x80 : 0;
    auto fill = [&](void* part, DWORD n, DWORD from) {
        auto* dst = static_cast<std::uint8_t*>(part);
        const DWORD data = from < bytes ? std::min(n, bytes - from) : 0;
        if (data)
            std::memcpy(dst, m_staging.data() + from, data);
        std::memset(dst + data, silence, n - data);
    };
    fill(part1, bytes1, 0);
    if (part2)
        fill(part2, bytes2, bytes1);
    m_buffer->Unlock(part1, bytes1, part2, bytes2);
    return TRUE;
}

BOOL CAudioPlay2::InitialFill() {
    if (!m_buffer || !m_source)
        return FALSE;
    const DWORD frames = ReadSource(m_bufferSize / m_blockAlign);
    if (!frames)
        return FALSE;
    const DWORD bytes = frames * m_blockAlign;
    // The rest of the buffer is silenced, so that a short sound never loops
    // into what an earlier fill left there.
    if (!Write(0, bytes, m_bufferSize))
        return FALSE;
    // A completely filled buffer wraps to 0, while m_queued keeps the full size and so tells full
    // from empty.
    m_writeOffset = bytes % m_bufferSize;
    m_queued = bytes;
    m_buffer->SetCurrentPosition(0);
    m_lastCursor = 0;
    return TRUE;
}

BOOL CAudioPlay2::Advance() {
    DWORD cursor = 0;
    if (m_buffer->GetCurrentPosition(&cursor, nullptr) != DS_OK)
        return FALSE;
    // The buffer size is added first to keep the unsigned difference from going below zero: from
    // 350000 to 5000 in 352800 bytes is 7800.
    const DWORD moved = (cursor + m_bufferSize - m_lastCursor) % m_bufferSize;
    m_lastCursor = cursor;
    if (moved >= m_queued) {
        // Ran dry: what comes next goes right at the cursor.
        m_queued = 0;
        m_writeOffset = cursor;
    } else {
        m_queued -= moved;
    }
    return TRUE;
}

BOOL CAudioPlay2::Play() {
    CSingleLock lock(&m_lock, TRUE);
    if (!m_buffer)
        return FALSE;
    if (m_playing)
        return TRUE;  // one refill timer per player
    if (m_buffer->Play(0, 0, DSBPLAY_LOOPING) != DS_OK)
        return FALSE;
    // Cleared before the timer starts, or the first tick would take itself for a stopped one and
    // end the timer.
    m_stopSignal = false;
    // A tick that comes before this call returns waits in Refill for the lock held here, so it
    // finds m_timerId and m_playing already set.
    m_timerId = timeSetEvent(kRefillMs, kRefillMs, RefillProc, reinterpret_cast<DWORD_PTR>(this),
                             TIME_PERIODIC);
    if (!m_timerId) {
        // Without refills the buffer would loop forever.
        m_buffer->Stop();
        return FALSE;
    }
    m_playing = TRUE;
    Post(m_startedMsg, 0);
    return TRUE;
}

void CAudioPlay2::RefillProc(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    reinterpret_cast<CAudioPlay2*>(user)->Refill(timerId);
}

void CAudioPlay2::Refill(UINT timerId) {
    // Checked before the lock, so that a late tick ends without waiting for it.
    if (m_stopSignal) {
        timeKillEvent(timerId);
        return;
    }
    CSingleLock lock(&m_lock, TRUE);
    // Catches a late tick of an old timer after a new Play has cleared the signal.
    if (timerId != m_timerId) {
        timeKillEvent(timerId);
        return;
    }
    if (!m_playing || !Advance())
        return;
    const std::int64_t position = m_source->GetPosition();
    const std::int64_t length = m_source->GetLength();
    // The source is ahead of the ear by what is queued: at position 100000 with 240000 bytes of
    // 4-byte frames queued, frame 40000 is heard. The refill below adds equally to both, so the
    // value still holds when posted.
    const std::int64_t heard = position - m_queued / m_blockAlign;
    const DWORD gap = m_bufferSize - m_queued;
    // An endless source reports a negative length and skips this branch; it ends only when a read
    // brings nothing.
    if (length >= 0 && position >= length) {
        if (double(length - heard) / m_rate < kEndSeconds) {
            Stop(kStopEnd);
            return;
        }
        // Past the end of the sound the buffer must not loop back into what
        // it played before: what comes after the sound is silence.
        if (gap)
            Write(m_writeOffset, 0, gap);
    } else if (gap) {
        const DWORD frames = ReadSource(gap / m_blockAlign);
        if (!frames) {
            Stop(kStopEnd);
            return;
        }
        const DWORD bytes = frames * m_blockAlign;
        // When the lock fails, the frames read are lost and the next tick
        // goes on from there.
        if (Write(m_writeOffset, bytes, gap)) {
            m_writeOffset = (m_writeOffset + bytes) % m_bufferSize;
            m_queued += bytes;
        }
    }
    Post(m_positionMsg, FloatBits(double(heard) / m_rate));
}

// Refill calls this with m_lock held, so the lock must let the same thread in again. The stopped
// message goes out once, since a second call finds m_playing cleared.
void CAudioPlay2::Stop(int reason) {
    UINT timer = 0;
    {
        CSingleLock lock(&m_lock, TRUE);
        if (!m_buffer || !m_playing)
            return;
        if (m_timerId) {
            m_stopSignal = true;
            timer = m_timerId;
            m_retiredTimer = m_timerId;
            m_timerId = 0;
        }
        m_buffer->Stop();
        m_playing = FALSE;
        Post(m_stoppedMsg, static_cast<WPARAM>(reason));
    }
    // Outside the lock, which a refill in progress may be waiting for; from
    // the refill itself this only ends its timer.
    if (timer)
        timeKillEvent(timer);
}

BOOL CAudioPlay2::SeekTime(double seconds) {
    CSingleLock lock(&m_lock, TRUE);
    if (!m_source)
        return FALSE;
    // Refilling from offset 0 drops the sound still queued from the old place; a playing buffer
    // simply runs on from there.
    if (m_source->SeekTime(seconds) >= 0)
        return InitialFill();
    m_source->Seek(0, 1);
    return FALSE;
}

BOOL CAudioPlay2::GetTime(double* seconds) {
    CSingleLock lock(&m_lock, TRUE);
    // Advance counts from the last cursor it saw, so calls between two ticks do not disturb the
    // refill.
    if (!seconds || !m_source || !m_buffer || !m_playing || !Advance())
        return FALSE;
    *seconds = double(m_source->GetPosition() - m_queued / m_blockAlign) / m_rate;
    return TRUE;
}

void CAudioPlay2::Close() {
    // Comes first because the stopped message needs m_device, which is cleared below.
    Stop(kStopProgram);
    UINT retired;
    {
        CSingleLock lock(&m_lock, TRUE);
        if (m_buffer)
            m_buffer->Release();
        m_buffer = nullptr;
        if (m_source)
            m_source->Close();
        m_source = nullptr;
        m_device = nullptr;
        m_bufferSize = 0;
        m_writeOffset = 0;
        m_timerId = 0;
        m_queued = 0;
        m_lastCursor = 0;
        retired = m_retiredTimer;
        m_retiredTimer = 0;
    }
    // A refill that stopped the sound itself may still be on its way out.
    if (retired)
        timeKillEvent(retired);
}

BOOL CAudioPlay2::IsPlaying() {
    CSingleLock lock(&m_lock, TRUE);
    return m_playing;
}

DWORD CAudioPlay2::GetBufferSize() {
    CSingleLock lock(&m_lock, TRUE);
    return m_bufferSize;
}
