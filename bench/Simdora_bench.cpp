// The frame primitives against reference libraries doing the same work on the
// same frames, one thread each (cv::setNumThreads(1)): the same sizes, taps,
// border, interpolation and pixel format, each reference in its fastest form
// for that work. Ours and the reference run in alternating rounds (which goes
// first alternates too); every figure is the median of the rounds.
//
// ratio = reference time / our time (above 1: ours is faster). The goal lines
// at the end carry the ratios with a target each, to be met or passed.

#include "Simdora/CPU.h"

#include <pixman.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "bench/BenchUtil.h"

using bench::Median;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 9;
constexpr double kRoundSeconds = 0.02;

struct Frame {
    int w, h, step;
    Ipp8u* p;
    // Premultiplied B, G, R, A with alpha varying from pixel to pixel, so no
    // group of pixels is all opaque or all clear.
    Frame(int w_, int h_) : w(w_), h(h_) {
        p = CCPU::ippiMalloc_8u_C4(w, h, &step);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Ipp8u* q = p + static_cast<std::size_t>(y) * step + 4 * x;
                const Ipp8u a = static_cast<Ipp8u>((x * 7 + y * 3) & 0xFF);
                q[3] = a;
                q[0] = static_cast<Ipp8u>(((x * 13) & 0xFF) * a / 255);
                q[1] = static_cast<Ipp8u>(((y * 5) & 0xFF) * a / 255);
                q[2] = static_cast<Ipp8u>(((x + y) & 0xFF) * a / 255);
            }
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() { CCPU::ippiFree(p); }
    cv::Mat Mat() const { return cv::Mat(h, w, CV_8UC4, p, static_cast<std::size_t>(step)); }
    pixman_image_t* Pix() const {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(p),
                                        step);
    }
};

double Seconds(const std::function<void()>& f, int calls) {
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    return std::chrono::duration<double>(Clock::now() - t0).count() / calls;
}

int CallsPerRound(const std::function<void()>& f) {
    f();
    const double once = std::max(Seconds(f, 1), 1e-7);
    return std::max(1, static_cast<int>(kRoundSeconds / once));
}

struct Times {
    double ours, ref;  // seconds per call
    double Ratio() const { return ref / ours; }
};

Times Compare(const std::function<void()>& ours, const std::function<void()>& ref) {
    const int n0 = CallsPerRound(ours), n1 = CallsPerRound(ref);
    std::vector<double> a, b;
    for (int r = 0; r < kRounds; ++r) {
        if (r % 2 == 0) {
            a.push_back(Seconds(ours, n0));
            b.push_back(Seconds(ref, n1));
        } else {
            b.push_back(Seconds(ref, n1));
            a.push_back(Seconds(ours, n0));
        }
    }
    return {Median(a), Median(b)};
}

std::vector<std::string> g_goals;

Times Report(const std::string& name, int w, int h, double outPixels, const char* refName,
             const std::function<void()>& ours, const std::function<void()>& ref) {
    const Times t = Compare(ours, ref);
    std::printf("%-30s %4dx%-4d %8.1f MP/s  %-10s %8.1f MP/s  ratio %5.2f\n", name.c_str(), w, h,
                outPixels / t.ours / 1e6, refName, outPixels / t.ref / 1e6, t.Ratio());
    std::fflush(stdout);
    return t;
}

void Goal(const std::string& name, int w, int h, double value, double target) {
    char line[128];
    std::snprintf(line, sizeof line, "goal %s_%dx%d: %.2f (target %.2f)", name.c_str(), w, h, value,
                  target);
    g_goals.push_back(line);
}

// Premultiplied "over" as plainly as AVX2 writes it: the same loads, store and
// arithmetic as ours, without ours' tests for opaque and clear groups.
__attribute__((target("avx2"))) void PlainOverAVX2(const Ipp8u* a, int as, const Ipp8u* b, int bs,
                                                   Ipp8u* d, int ds, int w, int h) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k255 = _mm256_set1_epi16(255), k128 = _mm256_set1_epi16(128);
    const __m256i k257 = _mm256_set1_epi16(257);
    for (int y = 0; y < h; ++y) {
        const Ipp8u* pa = a + static_cast<std::ptrdiff_t>(y) * as;
        const Ipp8u* pb = b + static_cast<std::ptrdiff_t>(y) * bs;
        Ipp8u* pd = d + static_cast<std::ptrdiff_t>(y) * ds;
        for (int x = 0; x + 8 <= w; x += 8) {
            const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + 4 * x));
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + 4 * x));
            const __m256i alo = _mm256_unpacklo_epi8(va, zero),
                          ahi = _mm256_unpackhi_epi8(va, zero);
            const __m256i ilo = _mm256_sub_epi16(
                k255, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(alo, 0xFF), 0xFF));
            const __m256i ihi = _mm256_sub_epi16(
                k255, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(ahi, 0xFF), 0xFF));
            __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), ilo);
            __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), ihi);
            lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, k128), k257);
            hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, k128), k257);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pd + 4 * x),
                                _mm256_adds_epu8(va, _mm256_packus_epi16(lo, hi)));
        }
    }
}

// The least any "over" of two frames into a third can cost from memory: two
// streams read, one written, nothing computed.
__attribute__((target("avx2"))) void StreamAVX2(const Ipp8u* a, int as, const Ipp8u* b, int bs,
                                                Ipp8u* d, int ds, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const Ipp8u* pa = a + static_cast<std::ptrdiff_t>(y) * as;
        const Ipp8u* pb = b + static_cast<std::ptrdiff_t>(y) * bs;
        Ipp8u* pd = d + static_cast<std::ptrdiff_t>(y) * ds;
        for (int x = 0; x + 8 <= w; x += 8)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(pd + 4 * x),
                _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + 4 * x)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + 4 * x))));
    }
}

void Over(int w, int h) {
    Frame a(w, h), b(w, h);
    const IppiSize size{w, h};
    // pixman composites in place, so both run in place here: the caption is
    // laid over the frame it is shown on.
    pixman_image_t *pa = a.Pix(), *pb = b.Pix();
    Report(
        "over (premultiplied)", w, h, double(w) * h, "pixman",
        [&] {
            CCPU::ippiAlphaComp_8u_AC4R(a.p, a.step, b.p, b.step, b.p, b.step, size,
                                        ippAlphaOverPremul);
        },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, pa, nullptr, pb, 0, 0, 0, 0, 0, 0, w, h); });
    pixman_image_unref(pa);
    pixman_image_unref(pb);
}

// From main memory: enough frame triples, used in turn, that none is still
// cached when its turn comes again. The bound is a copy of the same shape.
void OverFromMemory(int w, int h) {
    const double frameBytes = 4.0 * w * h;
    const int sets = std::max(2, static_cast<int>(std::ceil(128e6 / (3 * frameBytes))));
    std::vector<std::unique_ptr<Frame>> f;
    for (int i = 0; i < 3 * sets; ++i)
        f.push_back(std::make_unique<Frame>(w, h));
    int next0 = 0, next1 = 0;
    const Times t = Report(
        "over vs 3-stream copy (memory)", w, h, double(w) * h, "stream",
        [&] {
            const Frame &a = *f[3 * next0], &b = *f[3 * next0 + 1], &d = *f[3 * next0 + 2];
            next0 = (next0 + 1) % sets;
            CCPU::ippiAlphaComp_8u_AC4R(a.p, a.step, b.p, b.step, d.p, d.step, {w, h},
                                        ippAlphaOverPremul);
        },
        [&] {
            const Frame &a = *f[3 * next1], &b = *f[3 * next1 + 1], &d = *f[3 * next1 + 2];
            next1 = (next1 + 1) % sets;
            StreamAVX2(a.p, a.step, b.p, b.step, d.p, d.step, w, h);
        });
    Goal("over_memory", w, h, t.Ratio(), 0.9);
}

// Frames small enough to stay in the second-level cache.
void OverInCache() {
    const int w = 256, h = 64;
    Frame a(w, h), b(w, h), d(w, h);
    const Times t = Report(
        "over in cache vs plain AVX2", w, h, double(w) * h, "plain",
        [&] {
            CCPU::ippiAlphaComp_8u_AC4R(a.p, a.step, b.p, b.step, d.p, d.step, {w, h},
                                        ippAlphaOverPremul);
        },
        [&] { PlainOverAVX2(a.p, a.step, b.p, b.step, d.p, d.step, w, h); });
    Goal("over_cache", w, h, t.Ratio(), 1.0);
}

int CvType(int ch) {
    return ch == 1 ? CV_8UC1 : ch == 3 ? CV_8UC3 : CV_8UC4;
}

void Resizes(int w, int h) {
    for (int ch : {4, 3, 1}) {
        cv::Mat src(h, w, CvType(ch));
        cv::randu(src, 0, 256);
        auto call = ch == 1   ? CCPU::ippiResize_8u_C1R
                    : ch == 3 ? CCPU::ippiResize_8u_C3R
                              : CCPU::ippiResize_8u_C4R;
        for (int kind : {IPPI_INTER_LINEAR, IPPI_INTER_CUBIC}) {
            if (kind == IPPI_INTER_CUBIC && ch != 4)
                continue;
            for (double f : {1 / 2.5, 1.6}) {
                const int dw = static_cast<int>(w * f), dh = static_cast<int>(h * f);
                cv::Mat dst(dh, dw, CvType(ch)), ref(dh, dw, CvType(ch));
                const bool cubic = kind == IPPI_INTER_CUBIC;
                char name[64];
                std::snprintf(name, sizeof name, "resize %s C%d x%.2f", cubic ? "cubic" : "linear",
                              ch, f);
                const Times t = Report(
                    name, w, h, double(dw) * dh, "OpenCV",
                    [&] {
                        call(src.data, {w, h}, static_cast<int>(src.step), {0, 0, w, h}, dst.data,
                             static_cast<int>(dst.step), {dw, dh}, f, f, kind);
                    },
                    [&] {
                        cv::resize(src, ref, ref.size(), f, f,
                                   cubic ? cv::INTER_CUBIC : cv::INTER_LINEAR);
                    });
                if (cubic)
                    Goal(f > 1 ? "cubic_up" : "cubic_down", w, h, t.Ratio(), 1.0);
            }
        }
    }
}

// Pan-and-zoom's warp: a 20 degree turn at 0.8 scale about the centre, linear
// with smoothed edges, into the bounding box on a cleared canvas. OpenCV
// warps the same box with a transparent border (its faster border here),
// which leaves the canvas showing outside the picture as ours does.
void Warp(int w, int h) {
    Frame a(w, h), d(w, h), r(w, h);
    const double turn = 20 * M_PI / 180, s = 0.8;
    double c[2][3] = {{std::cos(turn) * s, -std::sin(turn) * s, 0},
                      {std::sin(turn) * s, std::cos(turn) * s, 0}};
    c[0][2] = w / 2.0 - (c[0][0] * w / 2.0 + c[0][1] * h / 2.0);
    c[1][2] = h / 2.0 - (c[1][0] * w / 2.0 + c[1][1] * h / 2.0);
    double bound[2][2];
    CCPU::ippiGetAffineBound({0, 0, w, h}, bound, c);
    const int left = std::max(0, static_cast<int>(bound[0][0]));
    const int top = std::max(0, static_cast<int>(bound[0][1]));
    const int right = std::min(w, static_cast<int>(bound[1][0] + 1));
    const int bottom = std::min(h, static_cast<int>(bound[1][1] + 1));
    const IppiRect box{left, top, right - left, bottom - top};
    CCPU::ippiSet_8u_C4R(std::array<Ipp8u, 4>{}.data(), d.p, d.step, {w, h});
    CCPU::ippiSet_8u_C4R(std::array<Ipp8u, 4>{}.data(), r.p, r.step, {w, h});
    const cv::Mat src = a.Mat();
    cv::Mat out = r.Mat()(cv::Rect(box.x, box.y, box.width, box.height));
    // The same map with the box's corner as the origin.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << c[0][0], c[0][1], c[0][2] - left, c[1][0], c[1][1],
                       c[1][2] - top);
    const Times t = Report(
        "warp affine (turn, smooth)", w, h, double(box.width) * box.height, "OpenCV",
        [&] {
            CCPU::ippiWarpAffine_8u_C4R(a.p, {w, h}, a.step, {0, 0, w, h}, d.p, d.step, box, c,
                                        IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE);
        },
        [&] { cv::warpAffine(src, out, m, out.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT); });
    Goal("warp", w, h, t.Ratio(), 1.2);
}

// The shadow blur: a 21 x 21 box over the inner part of a frame, the border
// read from the frame around it (OpenCV reads a sub-matrix's surroundings
// the same way).
void Box(int w, int h) {
    Frame a(w, h), d(w, h);
    const int iw = w - 20, ih = h - 20;
    const cv::Mat inner = a.Mat()(cv::Rect(10, 10, iw, ih));
    cv::Mat ref(ih, iw, CV_8UC4);
    const Times t = Report(
        "box filter 21x21", w, h, double(iw) * ih, "OpenCV",
        [&] {
            CCPU::ippiFilterBox_8u_C4R(a.p + 10 * a.step + 40, a.step, d.p, d.step, {iw, ih},
                                       {21, 21}, {10, 10});
        },
        [&] { cv::blur(inner, ref, cv::Size(21, 21)); });
    Goal("box", w, h, t.Ratio(), 1.0);
}

// Premultiply of straight alpha. The cost does not depend on the values it
// leaves (alpha is never changed, so no group turns opaque or clear), so ours
// works in place on the same frame again and again.
void Premultiply(int w, int h) {
    Frame a(w, h), d(w, h);
    const cv::Mat src = a.Mat();
    cv::Mat ref(h, w, CV_8UC4);
    const Times t = Report(
        "premultiply", w, h, double(w) * h, "OpenCV",
        [&] {
            CCPU::ippiAlphaPremul_8u_AC4IR(d.p, d.step, {w, h});
        },
        [&] { cv::cvtColor(src, ref, cv::COLOR_RGBA2mRGBA); });
    Goal("premultiply", w, h, t.Ratio(), 1.0);
}

// The cross-fade: two opaque pictures weighted by constant alphas that sum to
// 255, into a third frame. OpenCV's weighted sum does the same blend of all
// four bytes.
void CrossFade(int w, int h) {
    Frame a(w, h), b(w, h), d(w, h);
    const cv::Mat ma = a.Mat(), mb = b.Mat();
    cv::Mat ref(h, w, CV_8UC4);
    const int k = 96;
    const Times t = Report(
        "alpha comp const (plus)", w, h, double(w) * h, "OpenCV",
        [&] {
            CCPU::ippiAlphaCompC_8u_AC4R(a.p, a.step, Ipp8u(255 - k), b.p, b.step, Ipp8u(k), d.p,
                                         d.step, {w, h}, ippAlphaPlus);
        },
        [&] { cv::addWeighted(ma, (255 - k) / 255.0, mb, k / 255.0, 0, ref); });
    Goal("alphacompc", w, h, t.Ratio(), 1.0);
}

// The clip fade: every byte of the drawn rectangle scaled by the opacity, in
// place. OpenCV has two forms of it, a scale of every byte and a product with
// a constant per channel; the faster sets the goal.
void Fade(int w, int h) {
    Frame d(w, h);
    cv::Mat m = d.Mat();
    const Ipp8u k = 160;
    const Ipp8u k4[4] = {k, k, k, k};
    auto ours = [&] { CCPU::ippiMulCScale_8u_C4IR(k4, d.p, d.step, {w, h}); };
    const Times s = Report("mul const scale", w, h, double(w) * h, "OpenCV cSA", ours,
                           [&] { cv::convertScaleAbs(m, m, k / 255.0); });
    const Times p = Report("mul const scale", w, h, double(w) * h, "OpenCV mul", ours,
                           [&] { cv::multiply(m, cv::Scalar(k, k, k, k), m, 1 / 255.0); });
    Goal("mulcscale", w, h, std::min(s.Ratio(), p.Ratio()), 1.0);
}

// A mask over a video frame: the product of two frames, in place.
void Mask(int w, int h) {
    Frame mask(w, h), d(w, h);
    const cv::Mat mm = mask.Mat();
    cv::Mat md = d.Mat();
    const Times t = Report(
        "mul scale (mask)", w, h, double(w) * h, "OpenCV",
        [&] {
            CCPU::ippiMulScale_8u_C4IR(mask.p, mask.step, d.p, d.step, {w, h});
        },
        [&] { cv::multiply(md, mm, md, 1 / 255.0); });
    Goal("mulscale", w, h, t.Ratio(), 1.0);
}

// A decoded video frame made opaque: 255 into every alpha byte. For 255 that
// is an OR of every pixel with the alpha bit pattern.
void OpaqueAlpha(int w, int h) {
    Frame d(w, h);
    cv::Mat md = d.Mat();
    const Times t = Report(
        "set channel (alpha)", w, h, double(w) * h, "OpenCV",
        [&] {
            CCPU::ippiSet_8u_C4CR(255, d.p + 3, d.step, {w, h});
        },
        [&] { cv::bitwise_or(md, cv::Scalar(0, 0, 0, 255), md); });
    Goal("set_alpha", w, h, t.Ratio(), 1.0);
}

// Brightness: a constant added to the colour bytes with saturation.
void Brighten(int w, int h) {
    Frame a(w, h), d(w, h);
    const cv::Mat ma = a.Mat();
    cv::Mat md = d.Mat();
    const Ipp8u v[4] = {40, 40, 40, 0};
    const Times t = Report(
        "add const", w, h, double(w) * h, "OpenCV",
        [&] {
            CCPU::ippiAddC_8u_C4RSfs(a.p, a.step, v, d.p, d.step, {w, h}, 0);
        },
        [&] { cv::add(ma, cv::Scalar(40, 40, 40, 0), md); });
    Goal("addc", w, h, t.Ratio(), 1.0);
}

// Mixing one sound into another: a block of a few frames' samples, in cache.
void MixSound() {
    const int n = 8192;
    cv::Mat a(1, n, CV_16SC1), b(1, n, CV_16SC1);
    cv::randu(a, -20000, 20000);
    cv::randu(b, -20000, 20000);
    const Times t = Report(
        "add 16s (sound mix)", n, 1, n, "OpenCV",
        [&] { CCPU::ippsAdd_16s_I(a.ptr<Ipp16s>(), b.ptr<Ipp16s>(), n); },
        [&] { cv::add(a, b, b); });
    Goal("add16s", n, 1, t.Ratio(), 1.0);
}

}  // namespace

int main() {
    cv::setNumThreads(1);
    std::printf("Simdora primitives, one thread; ratio = reference time / our time\n");
    for (const auto& [w, h] : {std::pair{720, 576}, std::pair{1920, 1080}}) {
        Over(w, h);
        OverFromMemory(w, h);
        Resizes(w, h);
        Warp(w, h);
        Box(w, h);
        Premultiply(w, h);
        CrossFade(w, h);
        Fade(w, h);
        Mask(w, h);
        OpaqueAlpha(w, h);
        Brighten(w, h);
    }
    OverInCache();
    MixSound();
    for (const std::string& g : g_goals)
        std::printf("%s\n", g.c_str());
    return 0;
}
