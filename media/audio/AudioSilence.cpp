/*
 * Serves silence from one reusable buffer; Read advances the position and stops at the length,
 * while Seek keeps the position between 0 and the length.
 */
#include "media/audio/AudioSilence.h"

#include <algorithm>

void CAudioSilence::Close() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_capacity = 0;
}

std::int64_t CAudioSilence::Seek(std::int64_t pos, int origin) {
    std::int64_t target = pos;
    if (origin == 1)
        target = m_length + pos;
    else if (origin == 2)
        target = m_position + pos;
    // A negative length is treated as 0, which also keeps the clamp's bounds in order.
    target = std::clamp<std::int64_t>(target, 0, std::max<std::int64_t>(m_length, 0));
    m_position = target;
    return m_position;
}

std::uint8_t* CAudioSilence::Read(int* count) {
    if (*count < 1) {
        *count = 0;
        return nullptr;
    }
    // Refilled also when the format changed since the buffer was made: a
    // wider frame would otherwise reach past its end.
    const std::size_t bytes = static_cast<std::size_t>(*count) * std::max(GetBlockAlign(), 1);
    if (m_capacity < *count || m_filledBits != m_bits || m_buffer.size() < bytes) {
        m_buffer.assign(bytes, m_bits <= 8 ? 0x80 : 0);
        m_capacity = *count;
        m_filledBits = m_bits;
    }
    // Cut to what is left: at position 90 of 100, a request for 20 delivers 10.
    std::int64_t n = std::min<std::int64_t>(*count, m_length - m_position);
    if (n <= 0) {
        *count = 0;
        return nullptr;
    }
    *count = static_cast<int>(n);
    m_position += n;
    return m_buffer.data();
}
