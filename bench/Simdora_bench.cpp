// Throughput of the frame primitives against pixman on the same frames, in
// megapixels of destination per second.

#include "Simdora/CPU.h"

#include <pixman.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct Frame {
    int w, h, step;
    Ipp8u* p;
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
    ~Frame() { CCPU::ippiFree(p); }
    pixman_image_t* Pix() const {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(p),
                                        step);
    }
};

// Seconds per call, best of a few rounds.
double Time(const std::function<void()>& f) {
    f();
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        int n = 0;
        auto t0 = std::chrono::steady_clock::now();
        double el = 0;
        do {
            f();
            ++n;
            el = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        } while (el < 0.1);
        best = std::min(best, el / n);
    }
    return best;
}

void Report(const char* name, int w, int h, double outPixels, double ours, double ref,
            const char* refName = "pixman") {
    const double mp = outPixels / ours / 1e6;
    if (ref > 0)
        std::printf("%-28s %4dx%-4d %9.1f MP/s   %-6s %9.1f MP/s   ratio %5.2f\n", name, w, h, mp,
                    refName, outPixels / ref / 1e6, ref / ours);
    else
        std::printf("%-28s %4dx%-4d %9.1f MP/s   (no pixman equivalent)\n", name, w, h, mp);
}

pixman_transform_t Scale(double f) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / f),
                                pixman_double_to_fixed(1.0 / f));
    return t;
}

void Run(int w, int h) {
    Frame a(w, h), b(w, h), d(w, h);
    pixman_image_t *pa = a.Pix(), *pd = d.Pix();
    const IppiSize size{w, h};

    // Over-composition: ours writes a third image, pixman composites in place.
    double ours = Time([&] {
        CCPU::ippiAlphaComp_8u_AC4R(a.p, a.step, b.p, b.step, d.p, d.step, size,
                                    ippAlphaOverPremul);
    });
    double ref = Time(
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, pa, nullptr, pd, 0, 0, 0, 0, 0, 0, w, h); });
    Report("over (premultiplied)", w, h, double(w) * h, ours, ref);

    for (double f : {1 / 2.5, 1.6}) {
        const int dw = static_cast<int>(w * f), dh = static_cast<int>(h * f);
        Frame out(dw, dh);
        pixman_image_t* po = out.Pix();
        pixman_transform_t t = Scale(f);
        pixman_image_set_transform(pa, &t);
        pixman_image_set_repeat(pa, PIXMAN_REPEAT_PAD);
        for (int kind : {IPPI_INTER_LINEAR, IPPI_INTER_CUBIC}) {
            ours = Time([&] {
                CCPU::ippiResize_8u_C4R(a.p, size, a.step, {0, 0, w, h}, out.p, out.step, {dw, dh},
                                        f, f, kind);
            });
            if (kind == IPPI_INTER_LINEAR) {
                pixman_image_set_filter(pa, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            } else {
                int n = 0;
                pixman_fixed_t* params = pixman_filter_create_separable_convolution(
                    &n, pixman_double_to_fixed(1.0 / f), pixman_double_to_fixed(1.0 / f),
                    PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_CUBIC,
                    PIXMAN_KERNEL_CUBIC, 4, 4);
                pixman_image_set_filter(pa, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
                free(params);
            }
            ref = Time([&] {
                pixman_image_composite32(PIXMAN_OP_SRC, pa, nullptr, po, 0, 0, 0, 0, 0, 0, dw, dh);
            });
            char name[64];
            std::snprintf(name, sizeof name, "resize %s x%.2f",
                          kind == IPPI_INTER_LINEAR ? "linear" : "cubic", f);
            Report(name, w, h, double(dw) * dh, ours, ref);
        }
        pixman_image_set_transform(pa, nullptr);
        pixman_image_set_filter(pa, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(pa, PIXMAN_REPEAT_NONE);
        pixman_image_unref(po);
    }

    // Linear resize of 3- and 1-channel pictures (24-bit bitmaps, masks)
    // against pixman's r8g8b8 and a8 formats.
    for (int ch : {3, 1}) {
        auto plane = [&](int pw, int ph, int& step) {
            step = (pw * ch + 3) & ~3;  // pixman wants rows of whole 32-bit words
            std::vector<uint32_t> m(static_cast<std::size_t>(step / 4) * ph);
            Ipp8u* b = reinterpret_cast<Ipp8u*>(m.data());
            for (std::size_t i = 0; i < m.size() * 4; ++i)
                b[i] = static_cast<Ipp8u>((i * 7) ^ (i >> 9));
            return m;
        };
        const pixman_format_code_t fmt = ch == 3 ? PIXMAN_r8g8b8 : PIXMAN_a8;
        int sStep;
        std::vector<uint32_t> sMem = plane(w, h, sStep);
        pixman_image_t* ps = pixman_image_create_bits(fmt, w, h, sMem.data(), sStep);
        pixman_image_set_repeat(ps, PIXMAN_REPEAT_PAD);
        pixman_image_set_filter(ps, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        for (double f : {1 / 2.5, 1.6}) {
            const int dw = static_cast<int>(w * f), dh = static_cast<int>(h * f);
            int dStep;
            std::vector<uint32_t> dMem = plane(dw, dh, dStep);
            pixman_image_t* po = pixman_image_create_bits(fmt, dw, dh, dMem.data(), dStep);
            pixman_transform_t t = Scale(f);
            pixman_image_set_transform(ps, &t);
            const Ipp8u* sp = reinterpret_cast<const Ipp8u*>(sMem.data());
            Ipp8u* dp = reinterpret_cast<Ipp8u*>(dMem.data());
            ours = Time([&] {
                if (ch == 3)
                    CCPU::ippiResize_8u_C3R(sp, size, sStep, {0, 0, w, h}, dp, dStep, {dw, dh}, f,
                                            f, IPPI_INTER_LINEAR);
                else
                    CCPU::ippiResize_8u_C1R(sp, size, sStep, {0, 0, w, h}, dp, dStep, {dw, dh}, f,
                                            f, IPPI_INTER_LINEAR);
            });
            ref = Time([&] {
                pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, po, 0, 0, 0, 0, 0, 0, dw, dh);
            });
            char name[64];
            std::snprintf(name, sizeof name, "resize linear C%d x%.2f", ch, f);
            Report(name, w, h, double(dw) * dh, ours, ref);
            pixman_image_unref(po);
        }
        pixman_image_unref(ps);
    }

    // Affine warp: 20 degree turn at 0.8 scale about the centre, smoothed edges.
    {
        const double r = 20 * M_PI / 180, s = 0.8;
        double c[2][3] = {{std::cos(r) * s, -std::sin(r) * s, 0},
                          {std::sin(r) * s, std::cos(r) * s, 0}};
        c[0][2] = w / 2.0 - (c[0][0] * w / 2.0 + c[0][1] * h / 2.0);
        c[1][2] = h / 2.0 - (c[1][0] * w / 2.0 + c[1][1] * h / 2.0);
        ours = Time([&] {
            CCPU::ippiWarpAffine_8u_C4R(a.p, size, a.step, {0, 0, w, h}, d.p, d.step, {0, 0, w, h},
                                        c, IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE);
        });
        // pixman takes the inverse map (destination to source).
        const double det = c[0][0] * c[1][1] - c[0][1] * c[1][0];
        const double ia = c[1][1] / det, ib = -c[0][1] / det, ic = -c[1][0] / det,
                     id = c[0][0] / det;
        pixman_transform_t t = {{{pixman_double_to_fixed(ia), pixman_double_to_fixed(ib),
                                  pixman_double_to_fixed(-(ia * c[0][2] + ib * c[1][2]))},
                                 {pixman_double_to_fixed(ic), pixman_double_to_fixed(id),
                                  pixman_double_to_fixed(-(ic * c[0][2] + id * c[1][2]))},
                                 {0, 0, pixman_fixed_1}}};
        pixman_image_set_transform(pa, &t);
        pixman_image_set_filter(pa, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        ref = Time([&] {
            pixman_image_composite32(PIXMAN_OP_OVER, pa, nullptr, pd, 0, 0, 0, 0, 0, 0, w, h);
        });
        pixman_image_set_transform(pa, nullptr);
        pixman_image_set_filter(pa, PIXMAN_FILTER_NEAREST, nullptr, 0);
        Report("warp affine (rotation)", w, h, double(w) * h, ours, ref);
    }

    // Box filter 21 x 21 over the inner part (the border comes from the frame).
    {
        const int iw = w - 20, ih = h - 20;
        ours = Time([&] {
            CCPU::ippiFilterBox_8u_C4R(a.p + 10 * a.step + 40, a.step, d.p, d.step, {iw, ih},
                                       {21, 21}, {10, 10});
        });
        // pixman's box kernel as a separable convolution of the same width.
        int n = 0;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, pixman_int_to_fixed(21), pixman_int_to_fixed(21), PIXMAN_KERNEL_BOX,
            PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, 0, 0);
        pixman_image_set_filter(pa, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        free(params);
        ref = Time([&] {
            pixman_image_composite32(PIXMAN_OP_SRC, pa, nullptr, pd, 10, 10, 0, 0, 0, 0, iw, ih);
        });
        pixman_image_set_filter(pa, PIXMAN_FILTER_NEAREST, nullptr, 0);
        Report("box filter 21x21", w, h, double(iw) * ih, ours, ref);
    }

    // Premultiply in place; the cost does not depend on the values it leaves.
    // pixman has no straight-alpha input, so OpenCV's premultiply is the
    // reference (channel order does not matter to it).
    ours = Time([&] { CCPU::ippiAlphaPremul_8u_AC4IR(d.p, d.step, size); });
    cv::Mat cvSrc(h, w, CV_8UC4, a.p, static_cast<size_t>(a.step));
    cv::Mat cvDst(h, w, CV_8UC4);
    ref = Time([&] { cv::cvtColor(cvSrc, cvDst, cv::COLOR_RGBA2mRGBA); });
    Report("premultiply", w, h, double(w) * h, ours, ref, "OpenCV");

    pixman_image_unref(pa);
    pixman_image_unref(pd);
}

}  // namespace

int main() {
    cv::setNumThreads(1);  // every figure here is one thread
    std::printf(
        "Simdora primitives, single thread; ratio = reference time / our time (>1 is faster)\n");
    Run(720, 576);
    Run(1920, 1080);
    return 0;
}
