/*
 * Two filters that change which frames of a source are heard: one limits it to a window, the other
 * repeats it. Neither copies sound on the way: Read passes on the source's own block and at most
 * shortens its count, except for the silence a loop makes over an empty source. Both keep an
 * m_position beside the source's own position, and Seek brings the two back together after a
 * shortened block. The crop counts m_position in source frames, the loop in frames of the repeated
 * output.
 */
#include "media/audio/AudioCrop.h"

#include <algorithm>

// ---- CAudioCrop

void CAudioCrop::SetRange(double start, double length) {
    const int rate = m_source ? m_source->GetSampleRate() : m_rate;
    // Rounded to the nearest frame: 0.5 s at 44100 gives 22050.5, cut to 22050.
    m_start = static_cast<std::int64_t>(rate * start + 0.5);
    m_length = static_cast<std::int64_t>(rate * length + 0.5);
}

BOOL CAudioCrop::Open() {
    if (!IAudioFilter::Open())
        return FALSE;
    Seek(0, 0);
    return TRUE;
}

std::int64_t CAudioCrop::GetLength() {
    const std::int64_t s = m_source ? m_source->GetLength() : 0;
    // The asked length holds only if it ends before the source does. With a start of 22050 and a
    // source of 100000 frames, 44100 stays, while 88200 would end at 110250 and becomes the
    // remaining 77950.
    if (m_length > 0 && (s < 0 || m_start + m_length < s))
        return m_length;
    return std::max<std::int64_t>(s - m_start, 0);
}

std::int64_t CAudioCrop::Seek(std::int64_t pos, int origin) {
    if (!m_source)
        return -1;
    const std::int64_t len = GetLength();
    std::int64_t target = m_start + pos;
    if (origin == 2)
        target = m_position + pos;
    else if (origin == 1)
        target = m_start + len + pos;
    // std::clamp needs ordered bounds; they are, because GetLength does not go below 0.
    target = std::clamp(target, m_start, m_start + len);
    std::int64_t r = m_source->Seek(target, 0);
    if (r == -1)
        return -1;
    m_position = r;
    return m_position - m_start;
}

std::uint8_t* CAudioCrop::Read(int* count) {
    if (!m_source) {
        *count = 0;
        return nullptr;
    }
    const std::int64_t len = GetLength();
    if (m_position - m_start >= len) {
        *count = 0;
        return nullptr;
    }
    std::uint8_t* data = m_source->Read(count);
    if (!data || *count < 1)
        return nullptr;
    // Only the count is cut, the source has already read on. In a window from 22050 to 66150, a
    // block of 500 at 66000 is handed out as 150.
    if (m_position - m_start + *count > len) {
        *count = static_cast<int>(m_start + len - m_position);
        m_position = m_start + len;
    } else {
        m_position += *count;
    }
    return data;
}

void CAudioCrop::OnRateChanged(int oldRate, int newRate) {
    if (oldRate <= 0)
        return;
    m_start = static_cast<std::int64_t>(static_cast<double>(m_start) / oldRate * newRate + 0.5);
    m_length = static_cast<std::int64_t>(static_cast<double>(m_length) / oldRate * newRate + 0.5);
}

// ---- CAudioLoop

std::int64_t CAudioLoop::GetLength() {
    const std::int64_t s = m_source ? m_source->GetLength() : 0;
    if (s < 0)
        return m_maxLength >= 0 ? m_maxLength : -1;
    // A source of 1000 frames played three times makes 3000: a limit of 2500 wins over that, a
    // limit of 5000 does not.
    const std::int64_t c = s * m_count;
    if (m_maxLength < 0)
        return m_count >= 0 ? c : -1;
    if (m_count < 0 || c > m_maxLength)
        return m_maxLength;
    return c;
}

std::uint8_t* CAudioLoop::Silence(int* count) {
    const std::size_t bytes = static_cast<std::size_t>(*count) * std::max(GetBlockAlign(), 1);
    // 8-bit samples are unsigned, with silence in the middle of their range.
    m_silence.assign(bytes, GetBitsPerSample() <= 8 ? 0x80 : 0);
    return m_silence.data();
}

std::uint8_t* CAudioLoop::Read(int* count) {
    const int requested = *count;
    const std::int64_t len = GetLength();
    if (!m_source || requested < 1 || (len >= 0 && m_position >= len)) {
        *count = 0;
        return nullptr;
    }
    const std::int64_t srcLen = m_source->GetLength();
    std::uint8_t* data = nullptr;
    if (srcLen == 0) {
        // Nothing to repeat: silence to the loop's length.
        if (len >= 0)
            *count = static_cast<int>(std::min<std::int64_t>(requested, len - m_position));
        data = Silence(count);
    } else {
        data = m_source->Read(count);
        if (!data || *count < 1) {
            // The source is at its end: rewind and try once more with the full request, since the
            // failed read may have changed the count. A block therefore does not run across the
            // seam.
            m_source->Seek(0, 0);
            *count = requested;
            data = m_source->Read(count);
            if (!data || *count < 1) {
                *count = 0;
                return nullptr;
            }
        }
    }
    m_position += *count;
    if (len < 0) {
        if (srcLen > 0)
            m_position %= srcLen;
    } else if (m_position > len) {
        *count -= static_cast<int>(m_position - len);
        m_position = len;
    }
    return data;
}

std::int64_t CAudioLoop::Seek(std::int64_t pos, int origin) {
    const std::int64_t len = GetLength();
    if (origin == 0)
        m_position = pos;
    else if (origin == 2)
        m_position += pos;
    else
        m_position = len + pos;
    if (len >= 0 && m_position > len)
        m_position = len;
    if (m_position < 0)
        m_position = 0;
    if (!m_source)
        return m_position;
    const std::int64_t srcLen = m_source->GetLength();
    // No wrap over an empty or endless source.
    const std::int64_t r = srcLen > 0 ? m_position % srcLen : (srcLen < 0 ? m_position : 0);
    // An endless loop keeps its position within one pass, as Read does. A finite one keeps the
    // whole count: 2300 over a source of 1000 frames puts the source at 300 and stays 2300.
    if (len < 0)
        m_position = r;
    m_source->Seek(r, 0);
    return m_position;
}

void CAudioLoop::OnRateChanged(int oldRate, int newRate) {
    if (m_maxLength >= 0 && oldRate > 0)
        m_maxLength =
            static_cast<std::int64_t>(static_cast<double>(m_maxLength) / oldRate * newRate + 0.5);
}
