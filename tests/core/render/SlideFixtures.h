#pragma once

// The slide layer tests' own model of a drawn slide: pictures whose colour
// is a straight line in their pixel position (so any resampling of them gives
// the line's value at the sampled point), key frames interpolated by the
// closed form, and each frame pixel worked out from the background and every
// active clip in list order. Pixels within two frame pixels of any picture's
// edge are left out; every other pixel must match within two levels the
// model's colour at its centre or at a point half a pixel from it (where a
// pixel's centre lies is the warp's own choice).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/core/render/ClipFixtures.h"
#include "tests/core/render/KeyFixtures.h"

namespace slidetest {

// colour = (r0 + ru * x, g0 + gv * y, b) at the pixel (x, y), y from the top.
struct Gradient {
    int w, h;
    double r0, ru, g0, gv;
    int b;
    std::uint32_t At(int x, int y) const {
        return 0xFF000000u | std::uint32_t(std::lround(r0 + ru * x)) << 16 |
               std::uint32_t(std::lround(g0 + gv * y)) << 8 | std::uint32_t(b);
    }
    // At a point of the picture's plane, pixel centres at +0.5.
    void Value(double u, double v, double out[3]) const {
        out[0] = r0 + ru * (u - 0.5);
        out[1] = g0 + gv * (v - 0.5);
        out[2] = b;
    }
};

inline std::string WriteGradient(const cliptest::TempDir& dir, const std::string& name,
                                 const Gradient& g) {
    return cliptest::WritePng(dir, name, g.w, g.h, [&](int x, int y) { return g.At(x, y); })
        .string();
}

using keytest::Key;

// A field of the keys at slide frame f of n frames. Opacity always changes
// linearly, whatever the keys' easing.
inline double Track(const std::vector<KeyFrame>& keys, int n, int f, double KeyFrame::*field) {
    auto frameOf = [&](double t) { return int((n - 1) * t + 0.5); };
    if (f <= frameOf(keys.front().time))
        return keys.front().*field;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const int a = frameOf(keys[i].time), b = frameOf(keys[i + 1].time);
        if (f < b) {
            const double g = double(f - a) / (b - a);
            const double e = field == &KeyFrame::opacity ? g : keytest::Eased(keys[i].easing, g);
            return keys[i].*field + (keys[i + 1].*field - keys[i].*field) * e;
        }
    }
    return keys.back().*field;
}

// A clip shows from its first key's time to its last's.
struct ClipModel {
    Gradient picture;
    std::vector<KeyFrame> keys;  // at least two
};

struct Scene {
    int width, height, frames;
    std::uint32_t colour;  // 0xRRGGBB
    const Gradient* background = nullptr;
    int backgroundFit = 0;  // 0 contain, 3 stretch
    std::vector<ClipModel> clips;
    int selected = -1;
    int editMode = 0;
};

// Where a picture lands: its centre in frame pixels (y down), frame pixels
// per picture pixel across and down, and the turn counter-clockwise as seen.
struct Placed {
    const Gradient* picture;
    double cx, cy, kx, ky, angle, opacity;
    // 1 inside by two frame pixels (value set), -1 outside by two, 0 between.
    int Sample(double X, double Y, double value[3], double* margin = nullptr) const {
        const double ox = X + 0.5 - cx, oy = Y + 0.5 - cy;
        const double c = std::cos(angle), s = std::sin(angle);
        const double u = picture->w / 2.0 + (ox * c - oy * s) / kx;
        const double v = picture->h / 2.0 + (ox * s + oy * c) / ky;
        const double m = std::min({u, picture->w - u, v, picture->h - v});
        const double k = std::min(kx, ky);
        if (margin)
            *margin = m;
        if (m < 0)
            return -m * k >= 2 ? -1 : 0;
        if (m * k < 2 || m < 1)
            return 0;
        picture->Value(u, v, value);
        return 1;
    }
};

inline Placed PlaceClip(const Scene& s, const ClipModel& c, int f) {
    const Gradient& p = c.picture;
    const double fit = std::min(double(s.width) / p.w, double(s.height) / p.h);
    const double zoom = Track(c.keys, s.frames, f, &KeyFrame::scale) * fit;
    return Placed{&p,
                  s.width / 2.0 + Track(c.keys, s.frames, f, &KeyFrame::x) * s.width,
                  s.height / 2.0 - Track(c.keys, s.frames, f, &KeyFrame::y) * s.height,
                  zoom,
                  zoom,
                  Track(c.keys, s.frames, f, &KeyFrame::rotation) * M_PI,
                  Track(c.keys, s.frames, f, &KeyFrame::opacity)};
}

inline bool ActiveAt(const Scene& s, const ClipModel& c, int f) {
    const int first = int(c.keys.front().time * (s.frames - 1) + 0.5);
    const int end = int(c.keys.back().time * (s.frames - 1) + 0.5) + 1;
    return f >= first && f < end;
}

struct Compared {
    int worst = 0;
    int checked = 0;
    int worstX = -1, worstY = -1;
};

// The frame drawn at slide frame f against the scene.
inline Compared Compare(const ImageView& frame, const Scene& s, int f) {
    std::vector<Placed> placed;
    std::vector<int> index;
    for (int i = 0; i < int(s.clips.size()); ++i)
        if (ActiveAt(s, s.clips[i], f)) {
            placed.push_back(PlaceClip(s, s.clips[i], f));
            index.push_back(i);
        }
    Placed back{};
    if (s.background) {
        const Gradient& p = *s.background;
        double kx = double(s.width) / p.w, ky = double(s.height) / p.h;
        if (s.backgroundFit != 3)
            kx = ky = std::min(kx, ky);
        back = Placed{&p, s.width / 2.0, s.height / 2.0, kx, ky, 0, 1};
    }
    // The model's colour at a point of the frame; false near an edge.
    auto expected = [&](double X, double Y, double value[3]) {
        value[0] = double(s.colour >> 16 & 0xFF);
        value[1] = double(s.colour >> 8 & 0xFF);
        value[2] = double(s.colour & 0xFF);
        double v[3];
        if (s.background) {
            const int at = back.Sample(X, Y, v);
            if (at == 0)
                return false;
            if (at > 0)
                std::copy(v, v + 3, value);
        }
        for (std::size_t j = 0; j < placed.size(); ++j) {
            const bool selected = index[j] == s.selected;
            const double a = placed[j].opacity * (s.editMode == 2 && !selected ? 0.1 : 1.0);
            const int at = placed[j].Sample(X, Y, v);
            if (at == 0)
                return false;
            if (at > 0)
                for (int k = 0; k < 3; ++k)
                    value[k] = a * v[k] + (1 - a) * value[k];
        }
        // The selected clip's red band at half strength, over everything.
        for (std::size_t j = 0; j < placed.size() && s.editMode; ++j) {
            if (index[j] != s.selected)
                continue;
            double m = 0;
            if (placed[j].Sample(X, Y, v, &m) == 0)
                return false;
            const Gradient& p = *placed[j].picture;
            const double band = std::ceil(std::min(p.w, p.h) * 0.05);
            if (m >= 0 && std::abs(m - band) * std::min(placed[j].kx, placed[j].ky) < 2)
                return false;
            if (m >= 0 && m < band) {
                for (int c = 0; c < 3; ++c)
                    value[c] *= 127.0 / 255;
                value[0] += 128;
            }
        }
        return true;
    };
    Compared out;
    static const double kNear[5][2] = {{0, 0}, {-0.5, 0}, {0.5, 0}, {0, -0.5}, {0, 0.5}};
    for (int Y = 0; Y < s.height; ++Y)
        for (int X = 0; X < s.width; ++X) {
            double value[3];
            const bool sure = expected(X, Y, value);
            const std::uint32_t got = cliptest::PixelAt(frame, X, Y);
            if (!sure)
                continue;
            int d = 255;
            for (const auto& n : kNear) {
                if (!expected(X + n[0], Y + n[1], value))
                    continue;
                d = std::min(
                    d,
                    std::max({std::abs(cliptest::Channel(got, 16) - int(std::lround(value[0]))),
                              std::abs(cliptest::Channel(got, 8) - int(std::lround(value[1]))),
                              std::abs(cliptest::Channel(got, 0) - int(std::lround(value[2])))}));
            }
            d = std::max(d, 255 - cliptest::Alpha(got));
            ++out.checked;
            if (d > out.worst) {
                out.worst = d;
                out.worstX = X;
                out.worstY = Y;
            }
        }
    return out;
}

}  // namespace slidetest
