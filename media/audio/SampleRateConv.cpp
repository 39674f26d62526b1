#include "media/audio/SampleRateConv.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>

#include "Simdora/CpuLevel.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// Taps on either side of the centre when the rate rises (more, in
// proportion, when it falls); the cutoff as a part of the lower rate's
// Nyquist frequency; the Kaiser window's beta (about 105 dB stop band).
// Flat within 0.002 dB to 18 kHz at 44.1 kHz, -0.12 dB at 19 kHz.
constexpr int kWing = 22;
constexpr double kCutoff = 0.96;
constexpr double kBeta = 10.5;
// A coefficient is hi * 2^low + lo, lo in [0, 2^low): hi carries the 16-bit
// tap, lo the bits below it, and the coefficients of a row sum to
// 1 << (shift + low). With a single 16-bit tap the rounding of the taps alone
// would leave a floor of about -84 dB. Shift and low are 15 and 8 unless a
// row's taps would let a sum leave 32 bits (long rows of steep falls).
constexpr int kShift = 15;
constexpr int kLowBits = 8;
constexpr int kMaxArray = 4096;

double Sinc(double x) {
    return x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
}

// One row as taps summing exactly to one: each rounded, the sum's remainder
// put on the taps that rounding moved the most. Writes the hi parts to hi
// and the lo parts to lo.
void QuantiseRow(const std::vector<double>& d, int shift, int low, std::int16_t* hi,
                 std::int16_t* lo) {
    const double sum = std::accumulate(d.begin(), d.end(), 0.0);
    const long one = 1L << (shift + low);
    const double scale = static_cast<double>(one) / sum;
    std::vector<long> q(d.size());
    std::vector<double> err(d.size());
    long total = 0;
    for (std::size_t j = 0; j < d.size(); ++j) {
        const double v = d[j] * scale;
        q[j] = std::lround(v);
        err[j] = v - static_cast<double>(q[j]);
        total += q[j];
    }
    for (long left = one - total; left != 0;) {
        const int dir = left > 0 ? 1 : -1;
        std::size_t best = 0;
        for (std::size_t j = 1; j < d.size(); ++j)
            if (err[j] * dir > err[best] * dir)
                best = j;
        q[best] += dir;
        err[best] -= dir;
        left -= dir;
    }
    for (std::size_t j = 0; j < d.size(); ++j) {
        hi[j] = static_cast<std::int16_t>(q[j] >> low);
        lo[j] = static_cast<std::int16_t>(q[j] & ((1 << low) - 1));
    }
}

// One output frame: for every channel, the sum of (hi * 2^low + lo) * s over
// the row's taps, rounded to a sample. Both sums fit 32 bits: the hi taps of
// a row add up to less than 2^16 in magnitude, the lo taps of a row to less
// than 2^16. The row's taps are loaded once for all channels.
struct Scale {
    int shift, low;
};

inline std::int16_t Finish(std::int32_t h, std::int32_t l, Scale k) {
    const std::int32_t v =
        (h + ((l + (1 << (k.low - 1))) >> k.low) + (1 << (k.shift - 1))) >> k.shift;
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

void FrameScalar(const std::int16_t* hi, const std::int16_t* lo, const std::int16_t* const* s,
                 int channels, int taps, Scale shift, std::int16_t* out) {
    for (int c = 0; c < channels; ++c) {
        std::int32_t h = 0, l = 0;
        for (int i = 0; i < taps; ++i) {
            h += static_cast<std::int32_t>(hi[i]) * s[c][i];
            l += static_cast<std::int32_t>(lo[i]) * s[c][i];
        }
        out[c] = Finish(h, l, shift);
    }
}

#if defined(__SSE2__)
inline std::int32_t Sum4(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

void FrameSse2(const std::int16_t* hi, const std::int16_t* lo, const std::int16_t* const* s,
               int channels, int taps, Scale shift, std::int16_t* out) {
    for (int c0 = 0; c0 < channels; c0 += 2) {
        const bool pair = c0 + 1 < channels;
        const std::int16_t* s0 = s[c0];
        const std::int16_t* s1 = pair ? s[c0 + 1] : s[c0];
        __m128i h0 = _mm_setzero_si128(), l0 = h0, h1 = h0, l1 = h0;
        for (int i = 0; i < taps; i += 8) {
            const __m128i th = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + i));
            const __m128i tl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + i));
            const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + i));
            const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + i));
            h0 = _mm_add_epi32(h0, _mm_madd_epi16(x0, th));
            l0 = _mm_add_epi32(l0, _mm_madd_epi16(x0, tl));
            h1 = _mm_add_epi32(h1, _mm_madd_epi16(x1, th));
            l1 = _mm_add_epi32(l1, _mm_madd_epi16(x1, tl));
        }
        out[c0] = Finish(Sum4(h0), Sum4(l0), shift);
        if (pair)
            out[c0 + 1] = Finish(Sum4(h1), Sum4(l1), shift);
    }
}

__attribute__((target("avx2"))) void FrameAvx2(const std::int16_t* hi, const std::int16_t* lo,
                                               const std::int16_t* const* s, int channels, int taps,
                                               Scale shift, std::int16_t* out) {
    for (int c0 = 0; c0 < channels; c0 += 2) {
        const bool pair = c0 + 1 < channels;
        const std::int16_t* s0 = s[c0];
        const std::int16_t* s1 = pair ? s[c0 + 1] : s[c0];
        __m256i h0 = _mm256_setzero_si256(), l0 = h0, h1 = h0, l1 = h0;
        for (int i = 0; i < taps; i += 16) {
            const __m256i th = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + i));
            const __m256i tl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + i));
            const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + i));
            const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + i));
            h0 = _mm256_add_epi32(h0, _mm256_madd_epi16(x0, th));
            l0 = _mm256_add_epi32(l0, _mm256_madd_epi16(x0, tl));
            h1 = _mm256_add_epi32(h1, _mm256_madd_epi16(x1, th));
            l1 = _mm256_add_epi32(l1, _mm256_madd_epi16(x1, tl));
        }
#define PIXVANE_HALVES(v) _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1))
        out[c0] = Finish(Sum4(PIXVANE_HALVES(h0)), Sum4(PIXVANE_HALVES(l0)), shift);
        if (pair)
            out[c0 + 1] = Finish(Sum4(PIXVANE_HALVES(h1)), Sum4(PIXVANE_HALVES(l1)), shift);
#undef PIXVANE_HALVES
    }
}
#endif

using FrameFn = void (*)(const std::int16_t*, const std::int16_t*, const std::int16_t* const*, int,
                         int, Scale, std::int16_t*);

FrameFn FrameFunction() {
#if defined(__SSE2__)
    switch (simdora::ActiveCpuLevel()) {
        case simdora::CpuLevel::AVX2:
            return FrameAvx2;
        case simdora::CpuLevel::SSE2:
            return FrameSse2;
        case simdora::CpuLevel::Scalar:
            break;
    }
#endif
    return FrameScalar;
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
    m_table = BuildTable(m_inRate, m_outRate);
    m_taps = m_table->width;
    m_rows = m_table->rows;
    m_left = m_table->left;
    Reset();
    return true;
}

std::shared_ptr<const CSampleRateConv::Table> CSampleRateConv::BuildTable(int inRate, int outRate) {
    // Made once per pair of rates in the process: the window costs a Bessel
    // function per tap.
    static std::mutex lock;
    static std::map<std::pair<int, int>, std::weak_ptr<const Table>> made;
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = made[{inRate, outRate}];
    if (auto t = slot.lock())
        return t;

    auto t = std::make_shared<Table>();
    const double factor = static_cast<double>(outRate) / inRate;
    // Falling, the filter stretches to the lower rate's band.
    const double band = kCutoff * std::min(1.0, factor);
    const double reach = kWing / std::min(1.0, factor);
    t->left = static_cast<int>(std::floor(reach));
    t->width = (2 * t->left + 2 + 15) / 16 * 16;
    t->rows = std::min(outRate, kMaxRows);
    t->coef.assign(static_cast<std::size_t>(t->rows) * t->width * 2, 0);
    const double i0 = std::cyl_bessel_i(0.0, kBeta);
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(t->rows),
                                          std::vector<double>(static_cast<std::size_t>(t->width)));
    double worst = 0;  // largest sum of magnitudes of a row, against its sum
    for (int r = 0; r < t->rows; ++r) {
        const double f = static_cast<double>(r) / t->rows;
        auto& d = rows[r];
        for (int j = 0; j < t->width; ++j) {
            // Distance from the output instant to input frame x - left + j.
            const double u = f + t->left - j;
            const double q = u / reach;
            d[j] =
                std::abs(q) >= 1.0
                    ? 0.0
                    : Sinc(band * u) * std::cyl_bessel_i(0.0, kBeta * std::sqrt(1.0 - q * q)) / i0;
        }
        double sum = 0, mag = 0;
        for (double v : d) {
            sum += v;
            mag += std::abs(v);
        }
        worst = std::max(worst, mag / sum);
    }
    // A sum of hi * sample stays within 32 bits while the hi taps' magnitudes
    // add up to less than 2^16.
    t->shift = kShift;
    while (t->shift > 8 && worst * (1 << t->shift) + t->width >= 65536.0)
        --t->shift;
    t->low = kLowBits;
    while (t->low > 1 && static_cast<double>(t->width) * ((1 << t->low) - 1) >= 65536.0)
        --t->low;
    for (int r = 0; r < t->rows; ++r) {
        std::int16_t* row = t->coef.data() + static_cast<std::size_t>(r) * t->width * 2;
        QuantiseRow(rows[r], t->shift, t->low, row, row + t->width);
    }
    slot = t;
    return t;
}

void CSampleRateConv::Reset() {
    m_hist.assign(static_cast<std::size_t>(m_channels),
                  std::vector<std::int16_t>(static_cast<std::size_t>(m_left), 0));
    m_histStart = -m_left;
    m_inFrames = 0;
    m_outFrames = 0;
    m_x = 0;
    m_frac = 0;
    m_flushed = false;
}

void CSampleRateConv::Produce(std::vector<std::int16_t>& out, std::int64_t limit) {
    // Time goes into the dot products of one row (its hi and its lo taps)
    // with each channel's history: 2 x m_taps multiply-adds per channel and
    // output frame, 16 at a time.
    const int ch = m_channels;
    const std::int64_t have = static_cast<std::int64_t>(m_hist[0].size());
    const bool exact = m_rows == m_outRate;
    const FrameFn frame = FrameFunction();
    // Room for every frame the history allows; trimmed to what was made.
    const std::int64_t room = std::min<std::int64_t>(
        limit - m_outFrames,
        std::max<std::int64_t>(0, (m_histStart + have - m_x) * m_outRate / m_inRate + 2));
    if (room <= 0)
        return;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(room) * ch);
    std::int16_t* dst = out.data() + start;
    const std::int16_t* at[16];
    const std::int64_t step = m_inRate / m_outRate;
    const std::int64_t rem = m_inRate % m_outRate;
    std::int64_t made = 0;
    while (made < room) {
        std::int64_t x = m_x;
        std::int64_t row = m_frac;
        if (!exact) {
            row = (m_frac * m_rows * 2 + m_outRate) / (2 * m_outRate);
            if (row == m_rows) {
                row = 0;
                ++x;
            }
        }
        const std::int64_t first = x - m_left - m_histStart;
        if (first + m_taps > have)
            break;
        for (int c = 0; c < ch; ++c)
            at[c] = m_hist[c].data() + first;
        const std::int16_t* taps = m_table->coef.data() + row * m_taps * 2;
        frame(taps, taps + m_taps, at, ch, m_taps, Scale{m_table->shift, m_table->low},
              dst + made * ch);
        ++made;
        m_x += step;
        m_frac += rem;
        if (m_frac >= m_outRate) {
            m_frac -= m_outRate;
            ++m_x;
        }
    }
    m_outFrames += made;
    out.resize(start + static_cast<std::size_t>(made) * ch);
}

void CSampleRateConv::Trim() {
    // Keep the history the next output needs on its left.
    const std::int64_t keepFrom = m_x - m_left;
    const std::int64_t drop = keepFrom - m_histStart;
    if (drop > 4096) {
        for (auto& h : m_hist)
            h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(drop));
        m_histStart = keepFrom;
    }
}

void CSampleRateConv::Process(const std::int16_t* in, int frames, std::vector<std::int16_t>& out) {
    if (m_channels < 1 || frames < 1 || m_flushed)
        return;
    // The filter runs on each channel's own run of samples, with room for
    // the zero taps that pad the last row past the history's end.
    for (int c = 0; c < m_channels; ++c) {
        auto& h = m_hist[c];
        const std::size_t old = h.size();
        h.resize(old + static_cast<std::size_t>(frames));
        for (int f = 0; f < frames; ++f)
            h[old + f] = in[static_cast<std::size_t>(f) * m_channels + c];
    }
    m_inFrames += frames;
    Produce(out, INT64_MAX);
    Trim();
}

void CSampleRateConv::Flush(std::vector<std::int16_t>& out) {
    if (m_channels < 1 || m_flushed)
        return;
    m_flushed = true;
    const std::int64_t planned = (m_inFrames * m_outRate * 2 + m_inRate) / (2 * m_inRate);
    for (auto& h : m_hist)
        h.insert(h.end(), static_cast<std::size_t>(m_taps + 2), 0);
    Produce(out, planned);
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
