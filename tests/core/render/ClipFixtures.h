#pragma once

// Pictures and pixel checks for the clip tests: pictures written as JPEG
// (in this process) or PNG with alpha (through netpbm), pixels read back as
// the picture is seen, and an affine warp of the test's own to compare with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/render/FrameSrc.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDir.h"
#include "util/ImageView.h"

namespace cliptest {

using pixvane::test::TempDir;

// 0xAARRGGBB of the pixel at (x, y), y from the top.
inline std::uint32_t PixelAt(const ImageView& v, int x, int y) {
    const int row = v.IsBottomUp() ? v.GetHeight() - 1 - y : y;
    const BYTE* p = v.GetBits() + std::ptrdiff_t(row) * v.GetStride() + 4 * x;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline int Channel(std::uint32_t argb, int shift) {
    return int((argb >> shift) & 0xFF);
}
inline int Alpha(std::uint32_t argb) {
    return Channel(argb, 24);
}

// A frame source over a block of our own, of either row order and any
// pixel aspect.
class ViewSrc : public CFrameSrc {
public:
    ViewSrc(int w, int h, bool bottomUp, double pixelAspect = 1.0, int orientation = 0) {
        block.Alloc(w, h, bottomUp);
        m_sourceView.Attach(block.pixels, w, h, block.View()->GetSignedStride());
        m_pixelAspect = pixelAspect;
        m_orientation = orientation;
        SetCrop(0, 0, 1, 1);
    }
    void SetCropRect(const RECT* crop) override { m_crop = *crop; }
    PixelBlock block;
};

// A picture from (x, y) -> straight 0xAARRGGBB, y from the top.
using Painter = std::function<std::uint32_t(int x, int y)>;

inline pixvane::test::Raster RasterOf(int w, int h, const Painter& paint) {
    pixvane::test::Raster r{w, h, 3, {}};
    r.data.resize(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = paint(x, y);
            std::uint8_t* p = &r.data[(std::size_t(y) * w + x) * 3];
            p[0] = std::uint8_t(c >> 16);
            p[1] = std::uint8_t(c >> 8);
            p[2] = std::uint8_t(c);
        }
    return r;
}

// An opaque JPEG at the best quality.
inline std::filesystem::path WriteJpeg(const TempDir& dir, const std::string& name, int w, int h,
                                       const Painter& paint) {
    pixvane::test::JpegOptions best;
    best.quality = 100;
    const auto path = dir / name;
    pixvane::test::WriteFileBytes(path, pixvane::test::EncodeJpeg(RasterOf(w, h, paint), best));
    return path;
}

// A PNG with its alpha channel.
inline std::filesystem::path WritePng(const TempDir& dir, const std::string& name, int w, int h,
                                      const Painter& paint) {
    using namespace pixvane::test;
    WritePnm(dir / (name + ".ppm"), RasterOf(w, h, paint));
    Raster alpha{w, h, 1, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha.data.push_back(std::uint8_t(paint(x, y) >> 24));
    WritePnm(dir / (name + ".pgm"), alpha);
    const auto path = dir / name;
    EXPECT_EQ(RunTool("cd " + dir.str() + " && pnmtopng -alpha=" + name + ".pgm " + name +
                      ".ppm > " + name),
              0);
    return path;
}

// Smooth colours with a few sharp features, so that misplaced pixels show.
inline std::uint32_t TestPattern(int x, int y) {
    const int r = (x * 7 + y * 3) % 256, g = (y * 9) % 256, b = ((x / 8 + y / 8) % 2) ? 230 : 40;
    return 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

// The warp of the test's own: each canvas pixel (memory coordinates) maps
// back through the inverse of c to the source's memory coordinates and
// takes the bilinear mix of its four taps; taps outside roi count as clear,
// and pixels further than one pixel outside roi stay clear.
inline std::uint32_t ReferenceSample(const ImageView& src, int rx, int ry, int rw, int rh,
                                     const double c[2][3], double X, double Y) {
    const double det = c[0][0] * c[1][1] - c[0][1] * c[1][0];
    const double dx = X - c[0][2], dy = Y - c[1][2];
    const double u = (c[1][1] * dx - c[0][1] * dy) / det;
    const double v = (-c[1][0] * dx + c[0][0] * dy) / det;
    if (u <= rx - 1 || u >= rx + rw || v <= ry - 1 || v >= ry + rh)
        return 0;
    const int bx = int(std::floor(u)), by = int(std::floor(v));
    const double fx = u - bx, fy = v - by;
    double acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const int px = bx + i, py = by + j;
            if (px < rx || px >= rx + rw || py < ry || py >= ry + rh)
                continue;
            const double w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            const BYTE* p = src.GetBits() + std::ptrdiff_t(py) * src.GetStride() + 4 * px;
            for (int k = 0; k < 4; ++k)
                acc[k] += w * p[k];
        }
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
        out |= std::uint32_t(std::lround(acc[k])) << (8 * k);
    return out;
}

// The largest channel difference between a canvas (memory rows) and the
// reference warp of src's area of interest. inner, when given, is the
// picture's own pixels (the rest is a clear margin): where their area
// reaches past a canvas edge of a picture square to the frame, the canvas
// shows the outer pixels up to that edge instead of the smoothed fade.
inline int MaxWarpError(const ImageView& canvas, const ImageView& src, const double c[2][3],
                        const RECT* inner = nullptr) {
    const RECT& a = *const_cast<ImageView&>(src).GetRect();
    const int ry = src.IsBottomUp() ? src.GetHeight() - a.bottom : a.top;
    const int W = canvas.GetWidth(), H = canvas.GetHeight();
    double lo[2] = {-1e300, -1e300}, hi[2] = {1e300, 1e300};  // clamp of (u, v)
    if (inner && std::fabs(c[0][1]) < 1e-12 && std::fabs(c[1][0]) < 1e-12) {
        const int iy = src.IsBottomUp() ? src.GetHeight() - inner->bottom : inner->top;
        const double first[2] = {double(inner->left), double(iy)};
        const double last[2] = {inner->right - 1.0, iy + (inner->bottom - inner->top) - 1.0};
        const int n[2] = {W, H};
        for (int k = 0; k < 2; ++k) {
            const double s = c[k][k], e0 = s * (first[k] - 0.5) + c[k][2],
                         e1 = s * (last[k] + 0.5) + c[k][2];
            if (std::min(e0, e1) <= 1e-6)  // reaches past the low edge
                (s > 0 ? lo[k] : hi[k]) = s > 0 ? first[k] : last[k];
            if (std::max(e0, e1) >= n[k] - 1e-6)
                (s > 0 ? hi[k] : lo[k]) = s > 0 ? last[k] : first[k];
        }
    }
    int worst = 0;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            double PX = X, PY = Y;
            if (lo[0] > -1e300 || hi[0] < 1e300 || lo[1] > -1e300 || hi[1] < 1e300) {
                const double u = std::clamp((X - c[0][2]) / c[0][0], lo[0], hi[0]);
                const double v = std::clamp((Y - c[1][2]) / c[1][1], lo[1], hi[1]);
                PX = c[0][0] * u + c[0][2];
                PY = c[1][1] * v + c[1][2];
            }
            const std::uint32_t want =
                ReferenceSample(src, a.left, ry, a.right - a.left, a.bottom - a.top, c, PX, PY);
            const BYTE* p = canvas.GetBits() + std::ptrdiff_t(Y) * canvas.GetStride() + 4 * X;
            for (int k = 0; k < 4; ++k)
                worst = std::max(worst, std::abs(int(p[k]) - int((want >> (8 * k)) & 0xFF)));
        }
    return worst;
}

// The box around every pixel with any non-zero byte (top-down rows).
inline RECT DrawnBox(const ImageView& v) {
    RECT r{v.GetWidth(), v.GetHeight(), 0, 0};
    for (int y = 0; y < v.GetHeight(); ++y)
        for (int x = 0; x < v.GetWidth(); ++x)
            if (PixelAt(v, x, y)) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r.right > r.left ? r : RECT{0, 0, 0, 0};
}

inline bool Inside(const RECT& inner, const RECT& outer) {
    return inner.right <= inner.left ||
           (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
            inner.bottom <= outer.bottom);
}

inline std::string Str(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

}  // namespace cliptest
