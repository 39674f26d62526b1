// The five effects that place the slide's pictures on every frame and
// compose them, later pictures over earlier ones.
//
// Where the time goes: in the host's warps of the placed pictures (each
// GetImage) and in the composites of their rectangles; the effects
// themselves only do arithmetic and allocate nothing per frame.

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <new>
#include <vector>

#include "Effects/Mosaro/MosaroiDLL.h"

namespace {

using mosaro::Place;

// A step of n frames at frame k of it; a step of no frames is already done.
double Share(double k, double n) {
    return n > 0 ? k / n : 1.0;
}

// The tile effects' period: frames per picture, at least one, so that a
// slide with fewer frames than pictures still shows a picture per frame.
struct Period {
    Period(int f, int frames, int pictures) {
        p = std::max(frames / pictures, 1);
        k = f % p;
        number = f / p;
        current = number < pictures ? number : -1;  // none in a last partial period
        t = static_cast<int>(p / 3.0);
    }
    int p, k, number, current, t;
};

IMosaroiSrc* PictureAt(const std::list<IMosaroiSrc*>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    return *std::next(list.begin(), index);
}

// ---- Zoom Tile ----

class CEffZoomTile : public CMosaroiDLL {
public:
    CEffZoomTile() : CMosaroiDLL("Zoom Tile", 101, 4, -1) {
        m_setting.FillRange("NumCols", mosaro::Text(102), 2, 2, 4);
        m_hasSetting = true;
    }

protected:
    void Draw(int f, BYTE* dst, int stride) override {
        const int n = GetPictureCount();
        const Period per(f, m_frames, n);
        const int c = std::max(m_setting.m_nValue, 1), cells = c * c;
        const int u = static_cast<int>(per.p * 0.7), d = static_cast<int>(per.p * 0.3);
        const bool zoomed = per.k < u;
        const int current = per.current;
        const int earlier = per.number;
        int i = 0;
        for (IMosaroiSrc* source : m_pictures) {
            if (i >= earlier)
                break;
            if (i >= earlier - cells) {
                const Place p = Cell(i % cells, c);
                double opacity = 1;
                // The picture whose cell the current one takes fades out.
                if (current >= 0 && i == current - cells && !zoomed)
                    opacity = 1 - Share(per.k - u, per.p - 1 - u);
                source->SetPlacement(p.scale, p.scale, p.x, p.y, 0, opacity);
                Compose(source, f, dst, stride);
            }
            ++i;
        }
        IMosaroiSrc* source = PictureAt(m_pictures, current);
        if (source == nullptr)
            return;
        double scale = 1, x = 0, y = 0;
        if (!zoomed) {
            const double t = Share(per.k - u, per.p - u - 1);
            const Place p = Cell(current % cells, c);
            scale = 1 - (1 - 1.0 / c) * t;
            x = t * p.x;
            y = t * p.y;
        }
        const double opacity = per.k <= d ? Share(per.k, d) : 1.0;
        source->SetPlacement(scale, scale, x, y, 0, opacity);
        Compose(source, f, dst, stride);
    }

private:
    static Place Cell(int w, int c) {
        Place p;
        p.scale = 1.0 / c;
        p.x = double(w % c) / c + 0.5 / c - 0.5;
        p.y = 0.5 - 0.5 / c - double(w / c) / c;
        return p;
    }
};

// ---- Zoom Tile2 ----

class CEffZoomTile2 : public CMosaroiDLL {
public:
    CEffZoomTile2() : CMosaroiDLL("Zoom Tile2", 103, 2, 30) {
        const char* choices[] = {mosaro::Text(106), mosaro::Text(105)};
        m_setting.FillChoice("BkgFade", mosaro::Text(104), 0, choices, 2);
        m_hasSetting = true;
    }

protected:
    void Draw(int f, BYTE* dst, int stride) override {
        const Period per(f, m_frames, GetPictureCount());
        const int p = per.p, k = per.k, t = per.t;
        const double e = m_setting.m_nValue == 1 ? 0.5 : 1.0;
        IMosaroiSrc* current = PictureAt(m_pictures, per.current);
        double wall = e;
        if (current == nullptr)
            wall = 1;
        else if (k < t)
            wall = 1 + (e - 1) * k / t;
        else if (k > p - t)
            wall = e + (k - (p - t)) * (1 - e) / t;
        PlaceGrid(0, wall, dst, stride, f, current);
        if (current == nullptr)
            return;
        double s = 1, x = 0, y = 0;
        current->GetPlacement(&s, nullptr, &x, &y, nullptr, nullptr);
        // Out to the centre in the first third, back in the last.
        double scale = 0.75, cx = 0, cy = 0;
        if (k < t) {
            scale = s + k * (0.75 - s) / t;
            cx = x - k * x / t;
            cy = y - k * y / t;
        } else if (k > p - t) {
            const double g = double(k - (p - t)) / t;
            scale = 0.75 + (k - (p - t)) * (s - 0.75) / t;
            cx = g * x;
            cy = g * y;
        }
        current->SetPlacement(scale, scale, cx, cy, 0, 1);
        Compose(current, f, dst, stride);
    }
};

// ---- the carousels ----

struct Carousel {
    double scale, x, y, opacity;
};

// Phase 0 is the front (lowest, largest, opaque), phase 1 the back.
Carousel CarouselAt(double p, double radius) {
    p = std::fmod(p, 2.0);
    if (p < 0)
        p += 2;
    const double theta = (p - 0.5) * M_PI;
    Carousel c;
    c.scale = p <= 1 ? 0.5 - 0.3 * p : 0.2 + 0.3 * (p - 1);
    c.opacity = p <= 1 ? 1 - 0.75 * p : 0.25 + 0.75 * (p - 1);
    c.x = radius * std::cos(theta) / 4;
    c.y = std::sin(theta) / 8;
    return c;
}

class CEffCircle : public CMosaroiDLL {
public:
    CEffCircle(const char* name = "Circle Rotate") : CMosaroiDLL(name, 0, 2, -1) {
        m_setting.FillRange("Radius", mosaro::Text(124), 2, 1, 3);
        m_hasSetting = true;
    }

protected:
    void Draw(int f, BYTE* dst, int stride) override {
        const int n = GetPictureCount();
        const double radius = Radius();
        Begin();
        int i = 0;
        for (IMosaroiSrc* source : m_pictures) {
            // Evenly on the ring, one turn over the effect.
            Show(source, CarouselAt(2.0 * i / n + 2.0 * f / m_frames, radius));
            ++i;
        }
        ComposeBackToFront(f, dst, stride);
    }

    virtual double Radius() const { return m_setting.m_nValue; }

    void Begin() { m_shown.clear(); }
    void Show(IMosaroiSrc* source, const Carousel& c) {
        source->SetPlacement(c.scale, c.scale, c.x, c.y, 0, c.opacity);
        m_shown.push_back({source, c.y});
    }
    // Highest first; equal heights in list order.
    void ComposeBackToFront(int f, BYTE* dst, int stride) {
        std::stable_sort(m_shown.begin(), m_shown.end(),
                         [](const Shown& a, const Shown& b) { return a.y > b.y; });
        for (const Shown& s : m_shown)
            Compose(s.source, f, dst, stride);
    }

private:
    struct Shown {
        IMosaroiSrc* source;
        double y;
    };
    // Kept between frames so that drawing allocates only when the list grows.
    std::vector<Shown> m_shown;
};

class CEffCircle2 : public CEffCircle {
public:
    CEffCircle2() : CEffCircle("Circle with Changing Pic") {
        m_settings[0].FillRange("Radius", mosaro::Text(124), 2, 1, 3);
        m_settings[1].FillRange("NumShow", mosaro::Text(125), 6, 2, 10);
    }
    CEffectSetting* GetSettings(int* count) override {
        if (count != nullptr)
            *count = 2;
        return m_settings.data();
    }

protected:
    void Draw(int f, BYTE* dst, int stride) override {
        const int n = GetPictureCount();
        const int shown = std::max(m_settings[1].m_nValue, 1);
        const double e = double(f) / m_frames, w = double(shown) / (n + shown - 1),
                     step = w / shown;
        Begin();
        int i = 0;
        for (IMosaroiSrc* source : m_pictures) {
            // In at the back, past the front, out at the back.
            if (i * step <= e && e < i * step + w)
                Show(source, CarouselAt((e - i * step) * 2 / w + 1, Radius()));
            ++i;
        }
        ComposeBackToFront(f, dst, stride);
    }
    double Radius() const override { return m_settings[0].m_nValue; }

private:
    std::array<CEffectSetting, 2> m_settings;
};

// ---- Tile to Random ----

class CEffTileToRnd : public CMosaroiDLL {
public:
    CEffTileToRnd() : CMosaroiDLL("Tile to Random", 0, 2, -1) {}

protected:
    void Draw(int f, BYTE* dst, int stride) override {
        const int n = GetPictureCount();
        const Period per(f, m_frames, n);
        const int p = per.p, k = per.k, t = per.t;
        IMosaroiSrc* current = PictureAt(m_pictures, per.current);
        if (current == nullptr) {
            PlaceGrid(0, 1, dst, stride, f, nullptr);
            return;
        }
        // One scatter per period, the same on each of its frames.
        mosaro::Srand(static_cast<std::uint32_t>(per.current));
        PlaceRandom(0.5, 0.75, -0.2, 0.2, nullptr, 0, f);
        current->SetPlacement(0.75, 0.75, 0, 0, 0, 1);
        if (k < t || k > p - t) {
            m_kept.resize(static_cast<std::size_t>(n));
            int i = 0;
            for (IMosaroiSrc* source : m_pictures) {
                Kept& v = m_kept[static_cast<std::size_t>(i++)];
                source->GetPlacement(&v.scale, nullptr, &v.x, &v.y, &v.rotation, nullptr);
            }
            PlaceGrid(0, 1, nullptr, 0, f, nullptr);
            i = 0;
            for (IMosaroiSrc* source : m_pictures) {
                const Kept& v = m_kept[static_cast<std::size_t>(i)];
                const Place g = mosaro::GridPlace(i++, n);
                // From the wall to the scatter, and back at the end.
                const double a = k < t ? double(k) / t : 1 - double(k - (p - t)) / t;
                const double scale = g.scale + a * (v.scale - g.scale);
                source->SetPlacement(scale, scale, g.x + a * (v.x - g.x), g.y + a * (v.y - g.y),
                                     a * v.rotation, 1);
            }
        }
        for (IMosaroiSrc* source : m_pictures)
            if (source != current)
                Compose(source, f, dst, stride);
        Compose(current, f, dst, stride);
    }

private:
    struct Kept {
        double scale = 1, x = 0, y = 0, rotation = 0;
    };
    std::vector<Kept> m_kept;
};

template <class T>
IEffect* Make() {
    return new (std::nothrow) T();
}

using MakeFn = IEffect* (*)();
const MakeFn kComposeEffects[] = {Make<CEffZoomTile>, Make<CEffZoomTile2>, Make<CEffCircle>,
                                  Make<CEffCircle2>, Make<CEffTileToRnd>};

}  // namespace

IEffect* MakeComposeEffect(int index) {
    if (index < 17 || index > 21)
        return nullptr;
    try {
        return kComposeEffects[index - 17]();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
