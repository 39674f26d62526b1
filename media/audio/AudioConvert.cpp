/*
 * Pulls frames from the source and reshapes them to the filter's own rate, channel count and
 * depth. Read passes the source's buffer straight on when all three match; otherwise ToWork makes
 * 16-bit samples, the converter resamples them if the rates differ, and Deliver writes them out in
 * the own format. Converted frames not yet asked for wait in m_pending between calls. A new
 * source, a new format or a seek elsewhere goes through ResetStream, so old frames don't run into
 * the new stream.
 */
#include "media/audio/AudioConvert.h"

#include <algorithm>
#include <cstring>

BOOL CAudioConvert::Open() {
    ResetStream();
    m_position = 0;
    return IAudioFilter::Open();
}

void CAudioConvert::Close() {
    IAudioFilter::Close();
    ResetStream();
    m_position = 0;
}

void CAudioConvert::AddSource(IAudioSrc* source) {
    IAudioFilter::AddSource(source);
    ResetStream();
}

void CAudioConvert::RemoveAllSources() {
    IAudioFilter::RemoveAllSources();
    ResetStream();
}

void CAudioConvert::SetFormat(int rate, int channels, int bits) {
    IAudioFilter::SetFormat(rate, channels, bits);
    ResetStream();
}

// Clearing m_convReady makes the next resampling Read set the converter up afresh, which is also
// how a changed m_rate reaches it. Clearing m_ended lets Read ask the source again.
void CAudioConvert::ResetStream() {
    m_convReady = false;
    m_pending.clear();
    m_pendingStart = 0;
    m_ended = false;
}

std::int64_t CAudioConvert::GetLength() {
    if (!m_source)
        return 0;
    const std::int64_t len = m_source->GetLength();
    const int srcRate = m_source->GetSampleRate();
    // An endless source stays endless at any rate.
    if (len < 0)
        return -1;
    if (srcRate <= 0)
        return 0;
    // In whole numbers: len / srcRate * rate in floating point can land a
    // hair below a whole count and lose a frame, even at an unchanged rate.
    return len * m_rate / srcRate;
}

std::int64_t CAudioConvert::GetPosition() {
    if (!m_source)
        return 0;
    const int srcRate = m_source->GetSampleRate();
    // At equal rates the source's own position is the answer; m_position counts delivered frames
    // for when the rates differ.
    if (srcRate == m_rate)
        return m_source->GetPosition();
    return m_position;
}

std::int64_t CAudioConvert::Seek(std::int64_t pos, int origin) {
    if (!m_source)
        return -1;
    const int srcRate = m_source->GetSampleRate();
    if (srcRate <= 0)
        return -1;
    if (srcRate != m_rate && m_convReady) {
        // Already there: keep the filter's history, no seam.
        std::int64_t target = origin == 0 ? pos : (origin == 2 ? m_position + pos : -1);
        if (target == m_position)
            return m_position;
    }
    // Pending frames and the end mark belong to the old place. At 44100 over a 22050 source, pos
    // 1000 asks for source frame 500, and m_position is worked back from the frame the source
    // reports. If the source refuses, the buffered frames are already gone.
    ResetStream();
    std::int64_t r = m_source->Seek(
        static_cast<std::int64_t>(srcRate * (static_cast<double>(pos) / m_rate) + 0.5), origin);
    if (r < 0)
        return -1;
    m_position = static_cast<std::int64_t>(static_cast<double>(r) / srcRate * m_rate + 0.5);
    return m_position;
}

bool CAudioConvert::PrepareConverter(int srcRate, int channels) {
    // m_rate needs no check here, since SetFormat drops the converter. A new setup discards
    // leftover frames, whose channel interleave may differ.
    if (m_convReady && m_convRate == srcRate && m_conv.Channels() == channels)
        return true;
    m_pending.clear();
    m_pendingStart = 0;
    m_convReady = m_conv.Init(channels, srcRate, m_rate);
    m_convRate = srcRate;
    return m_convReady;
}

void CAudioConvert::ToWork(const std::uint8_t* data, int frames, int srcChannels, int srcBits,
                           int workCh) {
    m_work.resize(static_cast<std::size_t>(frames) * workCh);
    std::int16_t* w = m_work.data();
    if (srcBits == 16) {
        const std::int16_t* s = reinterpret_cast<const std::int16_t*>(data);
        if (workCh == srcChannels) {
            std::memcpy(w, s, m_work.size() * sizeof(std::int16_t));
            return;
        }
        for (int f = 0; f < frames; ++f, s += srcChannels)
            for (int c = 0; c < workCh; ++c)
                *w++ = s[c];
    } else {
        // 8-bit unsigned, and any other width taken as 8-bit.
        const std::uint8_t* s = data;
        // Takes the first workCh samples of each frame. Byte 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        for (int f = 0; f < frames; ++f, s += srcChannels)
            for (int c = 0; c < workCh; ++c)
                *w++ = static_cast<std::int16_t>((s[c] - 128) * 256);
    }
}

// The returned frames lie in m_out, so the next call overwrites them. workCh must be at least 1,
// as it divides the sample count.
std::uint8_t* CAudioConvert::Deliver(int* count, int workCh) {
    // Maps work channels to the own count (extra channels copy the first)
    // and the depth to the own one.
    const std::size_t have = (m_pending.size() - m_pendingStart) / workCh;
    const int n = static_cast<int>(std::min<std::size_t>(have, static_cast<std::size_t>(*count)));
    if (n < 1) {
        *count = 0;
        return nullptr;
    }
    const std::int16_t* s = m_pending.data() + m_pendingStart;
    m_out.resize(static_cast<std::size_t>(n) * GetBlockAlign());
    if (m_bits == 16) {
        std::int16_t* d = reinterpret_cast<std::int16_t*>(m_out.data());
        if (workCh == m_channels) {
            std::memcpy(d, s, static_cast<std::size_t>(n) * workCh * sizeof(std::int16_t));
        } else {
            for (int f = 0; f < n; ++f, s += workCh)
                for (int c = 0; c < m_channels; ++c)
                    *d++ = s[c < workCh ? c : 0];
        }
    } else {
        std::uint8_t* d = m_out.data();
        for (int f = 0; f < n; ++f, s += workCh)
            for (int c = 0; c < m_channels; ++c) {
                // Adding 128 rounds to the nearest step: 32767 gives 128, which the clamp brings
                // back to 127, stored as 255.
                int v = (s[c < workCh ? c : 0] + 128) >> 8;
                *d++ = static_cast<std::uint8_t>(std::clamp(v, -128, 127) + 128);
            }
    }
    m_pendingStart += static_cast<std::size_t>(n) * workCh;
    if (m_pendingStart == m_pending.size()) {
        m_pending.clear();
        m_pendingStart = 0;
    }
    *count = n;
    m_position += n;
    return m_out.data();
}

std::uint8_t* CAudioConvert::Read(int* count) {
    if (!m_source || *count < 1) {
        *count = 0;
        return nullptr;
    }
    const int srcRate = m_source->GetSampleRate();
    const int srcCh = m_source->GetChannels();
    const int srcBits = m_source->GetBitsPerSample();
    if (srcRate <= 0 || srcCh <= 0) {
        *count = 0;
        return nullptr;
    }
    if (srcRate == m_rate && srcCh == m_channels && srcBits == m_bits)
        return m_source->Read(count);

    const int workCh = std::min(srcCh, m_channels);
    if (srcRate == m_rate) {
        // Only channels or depth change: no filtering.
        const std::uint8_t* data = m_source->Read(count);
        if (!data || *count < 1) {
            *count = 0;
            return nullptr;
        }
        ToWork(data, *count, srcCh, srcBits, workCh);
        m_pending.assign(m_work.begin(), m_work.end());
        m_pendingStart = 0;
        m_position -= *count;  // Deliver counts it again
        return Deliver(count, workCh);
    }

    if (!PrepareConverter(srcRate, workCh)) {
        *count = 0;
        return nullptr;
    }
    const std::size_t wanted = static_cast<std::size_t>(*count);
    // Moves the leftover to the front, so the size tests below count just the frames still to be
    // delivered.
    if (m_pendingStart > 0) {
        m_pending.erase(m_pending.begin(),
                        m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingStart));
        m_pendingStart = 0;
    }
    while (m_pending.size() / workCh < wanted && !m_ended) {
        const std::int64_t missing = static_cast<std::int64_t>(wanted - m_pending.size() / workCh);
        // For 1000 missing frames at 44100 from a 22050 source this asks for 500 plus a tenth,
        // 550. The lower limit of 10 keeps the loop moving when the division gives 0; a short
        // yield means another round.
        std::int64_t want =
            static_cast<std::int64_t>(static_cast<double>(srcRate) * missing / m_rate);
        int toRead = static_cast<int>(std::clamp<std::int64_t>(want + want / 10, 10, 1 << 20));
        const std::uint8_t* data = m_source->Read(&toRead);
        if (!data || toRead < 1) {
            // The flush adds what the converter still holds, and m_ended keeps later calls from
            // flushing again; they hand out the rest until Deliver returns null.
            m_conv.Flush(m_pending);
            m_ended = true;
            break;
        }
        ToWork(data, toRead, srcCh, srcBits, workCh);
        m_conv.Process(m_work.data(), toRead, m_pending);
    }
    return Deliver(count, workCh);
}
