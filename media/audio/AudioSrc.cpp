/*
 * Holds the default behaviour of sources and filters: a filter passes opening, closing and format
 * changes to its first source.
 */
#include "media/audio/AudioSrc.h"

void IAudioSrc::SetFormat(int rate, int channels, int bits) {
    m_rate = rate;
    m_channels = channels;
    m_bits = bits;
}

double IAudioSrc::SeekTime(double seconds) {
    const int rate = GetSampleRate();
    // Adding 0.5 rounds to the nearest frame for times from 0 up.
    std::int64_t reached = Seek(static_cast<std::int64_t>(rate * seconds + 0.5), 0);
    if (reached < 0 || rate <= 0)
        return -1.0;
    return static_cast<double>(reached) / rate;
}

IAudioFilter::~IAudioFilter() {
    if (m_source)
        m_source->Close();
    m_sources.clear();
}

BOOL IAudioFilter::Open() {
    return m_source ? m_source->Open() : FALSE;
}

void IAudioFilter::Close() {
    if (m_source)
        m_source->Close();
}

void IAudioFilter::SetFormat(int rate, int channels, int bits) {
    // Asked through the virtual getter before and after, as a derived class may report a rate
    // other than m_rate.
    const int oldRate = GetSampleRate();
    IAudioSrc::SetFormat(rate, channels, bits);
    if (m_source)
        m_source->SetFormat(rate, channels, bits);
    const int newRate = GetSampleRate();
    if (oldRate != newRate)
        OnRateChanged(oldRate, newRate);
}

void IAudioFilter::AddSource(IAudioSrc* source) {
    m_sources.push_back(source);
    source->SetFormat(m_rate, m_channels, m_bits);
    // Later sources are kept in the list, but the first stays the active one.
    m_source = m_sources.front();
}

void IAudioFilter::RemoveAllSources() {
    m_sources.clear();
    m_source = nullptr;
}

void IAudioFilter::OnRateChanged(int, int) {}
