#include "media/audio/SampleRateConv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

constexpr int kTableSize = 1536;
constexpr int kPerSample = 256;
constexpr int kMaxArray = 4096;

// Right wing of a Kaiser-windowed sinc, cutoff at 0.9 of the Nyquist rate.
const std::array<std::int16_t, kTableSize>& Table() {
    static const std::array<std::int16_t, kTableSize> table = [] {
        std::array<std::int16_t, kTableSize> t{};
        const double beta = 5.0;
        const double i0beta = std::cyl_bessel_i(0.0, beta);
        for (int i = 0; i < kTableSize; ++i) {
            double x = 0.9 * i / kPerSample;
            double sinc = i == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            double r = static_cast<double>(i) / kTableSize;
            double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / i0beta;
            t[i] = static_cast<std::int16_t>(std::lround(32767.0 * sinc * w));
        }
        return t;
    }();
    return table;
}

inline std::int32_t Term(std::int32_t c, std::int32_t s) {
    return (c * s + 8192) >> 14;
}

}  // namespace

bool CSampleRateConv::Init(int channels, int inRate, int outRate) {
    m_channels = 0;
    if (channels < 1 || channels > 16 || inRate < 1 || outRate < 1)
        return false;
    const double factor = static_cast<double>(outRate) / inRate;
    const int xoff = static_cast<int>(7.0 * std::max(1.0, 1.0 / factor) + 10);
    if (2 * xoff > kMaxArray)
        return false;
    const int g = std::gcd(inRate, outRate);
    m_inRate = inRate / g;
    m_outRate = outRate / g;
    m_channels = channels;
    m_reach = xoff;
    m_decimate = factor < 1.0;
    m_dh = static_cast<int>(std::min(256.0, 256.0 * factor) * 128 + 0.5);

    // Scale for unity gain: the filter's own sum at zero frequency and phase 0.
    const auto& t = Table();
    std::int64_t sum = 0;
    if (!m_decimate) {
        for (int i = 0; i < kTableSize; i += kPerSample)
            sum += t[i];
        for (int i = kPerSample; i < kTableSize - 1; i += kPerSample)
            sum += t[i];
    } else {
        for (int h = 0; (h >> 7) < kTableSize; h += m_dh)
            sum += t[h >> 7];
        for (int h = m_dh; (h >> 7) < kTableSize - 1; h += m_dh)
            sum += t[h >> 7];
    }
    m_scale = static_cast<int>(std::lround(std::ldexp(1.0, 29) / static_cast<double>(sum)));
    Reset();
    return true;
}

void CSampleRateConv::Reset() {
    m_hist.assign(static_cast<std::size_t>(m_reach) * m_channels, 0);
    m_histStart = -m_reach;
    m_inFrames = 0;
    m_outFrames = 0;
    m_x = 0;
    m_frac = 0;
    m_flushed = false;
}

template <int kChannels>
void CSampleRateConv::Produce(std::vector<std::int16_t>& out, std::int64_t limit) {
    const int ch = kChannels > 0 ? kChannels : m_channels;
    const auto& t = Table();
    const std::int64_t histEnd = m_histStart + static_cast<std::int64_t>(m_hist.size() / ch);
    while (m_outFrames < limit && m_x + m_reach < histEnd) {
        const std::int32_t p = static_cast<std::int32_t>((m_frac << 15) / m_outRate);
        const std::int32_t q = (-p) & 0x7FFF;
        const std::int16_t* centre = m_hist.data() + (m_x - m_histStart) * ch;
        std::int32_t acc[kChannels > 0 ? kChannels : 16] = {};
        if (!m_decimate) {
            const std::int16_t* s = centre;
            for (int i = p >> 7; i < kTableSize; i += kPerSample, s -= ch)
                for (int c = 0; c < ch; ++c)
                    acc[c] += Term(t[i], s[c]);
            s = centre + ch;
            for (int i = q == 0 ? kPerSample : q >> 7; i < kTableSize - 1; i += kPerSample, s += ch)
                for (int c = 0; c < ch; ++c)
                    acc[c] += Term(t[i], s[c]);
        } else {
            const std::int16_t* s = centre;
            for (int h = (p * m_dh) >> 15; (h >> 7) < kTableSize; h += m_dh, s -= ch)
                for (int c = 0; c < ch; ++c)
                    acc[c] += Term(t[h >> 7], s[c]);
            s = centre + ch;
            int h = (q * m_dh) >> 15;
            if (q == 0)
                h += m_dh;
            for (; (h >> 7) < kTableSize - 1; h += m_dh, s += ch)
                for (int c = 0; c < ch; ++c)
                    acc[c] += Term(t[h >> 7], s[c]);
        }
        for (int c = 0; c < ch; ++c) {
            std::int64_t v = static_cast<std::int64_t>(acc[c] >> 2) * m_scale;
            v = (v + 4096) >> 13;
            out.push_back(static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)));
        }
        ++m_outFrames;
        m_frac += m_inRate;
        m_x += m_frac / m_outRate;
        m_frac %= m_outRate;
    }
}

void CSampleRateConv::ProduceAny(std::vector<std::int16_t>& out, std::int64_t limit) {
    if (m_channels == 1)
        Produce<1>(out, limit);
    else if (m_channels == 2)
        Produce<2>(out, limit);
    else
        Produce<0>(out, limit);
}

void CSampleRateConv::Trim() {
    // Keep the history the next output needs on its left.
    const std::int64_t keepFrom = m_x - m_reach;
    const std::int64_t drop = keepFrom - m_histStart;
    if (drop > 4096) {
        m_hist.erase(m_hist.begin(),
                     m_hist.begin() + static_cast<std::ptrdiff_t>(drop * m_channels));
        m_histStart = keepFrom;
    }
}

void CSampleRateConv::Process(const std::int16_t* in, int frames, std::vector<std::int16_t>& out) {
    if (m_channels < 1 || frames < 1 || m_flushed)
        return;
    m_hist.insert(m_hist.end(), in, in + static_cast<std::size_t>(frames) * m_channels);
    m_inFrames += frames;
    out.reserve(out.size() + static_cast<std::size_t>(
                                 (frames * static_cast<std::int64_t>(m_outRate)) / m_inRate + 2) *
                                 m_channels);
    ProduceAny(out, INT64_MAX);
    Trim();
}

void CSampleRateConv::Flush(std::vector<std::int16_t>& out) {
    if (m_channels < 1 || m_flushed)
        return;
    m_flushed = true;
    const std::int64_t planned = (m_inFrames * m_outRate * 2 + m_inRate) / (2 * m_inRate);
    m_hist.insert(m_hist.end(), static_cast<std::size_t>(m_reach + 2) * m_channels, 0);
    ProduceAny(out, planned);
}

bool CSampleRateConv::ConvertBlock(const std::int16_t* in, int frames, int channels, int inRate,
                                   int outRate, std::vector<std::int16_t>& out) {
    out.clear();
    CSampleRateConv conv;
    if (frames < 1 || !conv.Init(channels, inRate, outRate))
        return false;
    conv.Process(in, frames, out);
    conv.Flush(out);
    return true;
}
