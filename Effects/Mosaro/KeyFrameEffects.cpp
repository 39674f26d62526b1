// The seventeen key-frame effects: for picture a of n, a short list of key
// frames on the slide's time line; the host animates the pictures itself.

#include <algorithm>
#include <new>
#include <vector>

#include "Effects/Mosaro/MosaroiDLL.h"

namespace {

using mosaro::Place;
using Keys = std::vector<KeyFrame>;

KeyFrame Key(double time, double x, double y, double scale, double opacity = 1,
             double rotation = 0) {
    KeyFrame k;
    k.time = time;
    k.x = x;
    k.y = y;
    k.scale = scale;
    k.opacity = opacity;
    k.rotation = rotation;
    return k;
}

KeyFrame At(double time, const Place& p, double opacity = 1) {
    return Key(time, p.x, p.y, p.scale, opacity, p.rotation);
}

// A random turn in -1/6 .. 1/6 half turns.
double Rho() {
    return mosaro::Rand() / 98301.0 - 1.0 / 6;
}

// The common frame of the family: the effect's list as the record array
// the host frees.
class CEffKfList : public CEffKf {
public:
    using CEffKf::CEffKf;

    KeyFrame* MakeKeyFrames(int picture, int count, int* keyCount) override {
        *keyCount = 0;
        if (picture < 0 || count < 1 || picture >= count)
            return nullptr;
        Keys keys;
        Make(picture, count, keys);
        if (keys.empty())
            return nullptr;
        auto* out = new KeyFrame[keys.size()];
        std::copy(keys.begin(), keys.end(), out);
        *keyCount = static_cast<int>(keys.size());
        return out;
    }

protected:
    virtual void Make(int a, int n, Keys& keys) = 0;
};

// ---- appearing one after another ----

class CEffKfTile : public CEffKfList {
public:
    CEffKfTile() : CEffKfList("Simple Tile", 107) {}
    void Make(int a, int n, Keys& k) override {
        const Place p = mosaro::GridPlace(a, n);
        const double t = 0.8 * a / n;
        k = {At(t, p, 0), At(t + 0.4 / n, p), At(0.8, p), At(1.0, p)};
    }
};

class CEffKfRndOver : public CEffKfList {
public:
    CEffKfRndOver() : CEffKfList("Random Overlap", 108) {}
    void Make(int a, int n, Keys& k) override {
        const double rho = Rho();
        const double t = double(a) / n;
        k = {Key(t, 0, 0, 0.8, 0, rho), Key(t + 0.5 / n, 0, 0, 0.8, 1, rho),
             Key(1, 0, 0, 0.8, 1, rho)};
    }
};

class CEffKfRndOver2 : public CEffKfList {
public:
    CEffKfRndOver2() : CEffKfList("Random Overlap with Rotate", 109) {}
    void Make(int a, int n, Keys& k) override {
        const double rho = Rho();
        const double o = double(n - a) / n;  // the last picture leaves first
        k = {Key(0, 0, 0, 0.8, 1, rho), Key(o - 0.5 / n, 0, 0, 0.8, 1, 0), Key(o, 0, 0, 0.8, 0, 0)};
    }
};

// Fades in at its turn and stays, at one place.
void AppearAt(int a, int n, const Place& p, Keys& k) {
    const double t = double(a) / n;
    k = {At(t, p, 0), At(t + 0.5 / n, p), At(1, p)};
}

class CEffKfRndPos : public CEffKfList {
public:
    CEffKfRndPos() : CEffKfList("Random Position", 113) {}
    void Make(int a, int n, Keys& k) override { AppearAt(a, n, mosaro::RandomPlace(0.5, 0.8), k); }
};

class CEffKfCardSpread : public CEffKfList {
public:
    CEffKfCardSpread() : CEffKfList("Card Spread", 120) {}
    void Make(int a, int n, Keys& k) override {
        AppearAt(a, n, mosaro::FanPlace(a, n, 0.2, 0.5), k);
    }
};

class CEffKfCardSpread3 : public CEffKfList {
public:
    CEffKfCardSpread3() : CEffKfList("Card Spread with Rotate", 122) {}
    void Make(int a, int n, Keys& k) override {
        // Six slots of the fan; each card turns on from its slot to the next.
        const double e0 = (5 - a % 6) * 0.3 / 5 - 0.15;
        const double e1 = (5 - (a + 1) % 6) * 0.3 / 5 - 0.15;
        const Place p0 = mosaro::FanAngle(e0, 0.75), p1 = mosaro::FanAngle(e1, 0.75);
        const double t = double(a) / n;
        k = {At(t, p0, 0), At(t + 0.5 / n, p1), At(1, p1)};
    }
};

class CEffKfCardSpread2 : public CEffKfList {
public:
    CEffKfCardSpread2() : CEffKfList("Card Spread and Tile", 121) {}
    void Make(int a, int n, Keys& k) override {
        const double rho = Rho();
        const Place fan = mosaro::FanPlace(a, n, 0.2, 0.5), grid = mosaro::GridPlace(a, n);
        k = {Key(0, 0, 0, 0.5, 1, rho), At(0.25, fan), At(0.5, fan), At(0.75, grid), At(1.0, grid)};
    }
};

// ---- sliding across ----

// Row effects move along x, column effects along y; (u, v) = (x, y) of a
// row effect.
KeyFrame Axis(bool columns, double time, double u, double v, double scale, double opacity = 1,
              double rotation = 0) {
    return columns ? Key(time, v, u, scale, opacity, rotation)
                   : Key(time, u, v, scale, opacity, rotation);
}

class CEffKfRowShift : public CEffKfList {
public:
    CEffKfRowShift(const char* name = "Row Shift", int text = 115, bool columns = false)
        : CEffKfList(name, text), m_columns(columns) {}
    void Make(int a, int n, Keys& k) override {
        const double d = 0.5 * n + 1;
        k = {Axis(m_columns, 0.5 * a / d, 0.75, 0, 0.5),
             Axis(m_columns, (0.5 * a + 1.25) / d, -0.75, 0, 0.5)};
    }

private:
    bool m_columns;
};

class CEffKfColShift : public CEffKfRowShift {
public:
    CEffKfColShift() : CEffKfRowShift("Column Shift", 116, true) {}
};

class CEffKfRowShiftFade : public CEffKfList {
public:
    CEffKfRowShiftFade() : CEffKfList("Row Shift with Fade", 117) {}
    void Make(int a, int n, Keys& k) override {
        const double c = 0.5 * (n + 1) + 2, s = 0.5 * a / c, e = s + 1.25 / c, f = s + 2.5 / c;
        k = {Key(s, 0.75, 0, 0.5), Key(e, -0.75, 0, 0.5), Key(e + 0.01, -0.75, -0.125, 0.5, 0.5),
             Key(f, 0.75, -0.125, 0.5)};
    }
};

class CEffKfColShiftFade : public CEffKfList {
public:
    CEffKfColShiftFade() : CEffKfList("Column Shift with Fade", 118) {}
    void Make(int a, int n, Keys& k) override {
        // The second pass runs to the right of the first.
        const double c = 0.5 * (n + 1) + 2, s = 0.5 * a / c, e = s + 1.25 / c, f = s + 2.5 / c;
        k = {Key(s, 0, 0.75, 0.5), Key(e, 0, -0.75, 0.5), Key(e + 0.01, 0.125, -0.75, 0.5, 0.5),
             Key(f, 0.125, 0.75, 0.5)};
    }
};

class CEffKfRowShiftBy2 : public CEffKfList {
public:
    CEffKfRowShiftBy2(const char* name = "Row Shift by 2", int text = 111, bool columns = false)
        : CEffKfList(name, text), m_columns(columns) {}
    void Make(int a, int n, Keys& k) override {
        // Pictures travel in pairs; the second of a pair a step behind.
        const double d = 1.0 / ((n + 1) / 2), e = d / 3, f = (d - e) / 4;
        const int g = a % 2;
        const double t = d * (a / 2) + f * g, h = 0.25 - 0.5 * g;
        k = {Axis(m_columns, t, -0.75, 0, 0.5), Axis(m_columns, t + f, h, 0, 0.5),
             Axis(m_columns, t + 2 * f + e, h, 0, 0.5),
             Axis(m_columns, t + 3 * f + e, 0.75, 0, 0.5)};
    }

private:
    bool m_columns;
};

class CEffKfColShiftBy2 : public CEffKfRowShiftBy2 {
public:
    CEffKfColShiftBy2() : CEffKfRowShiftBy2("Column Shift by 2", 112, true) {}
};

class CEffKfRowZoom : public CEffKfList {
public:
    CEffKfRowZoom(const char* name = "Row Zoom", int text = 114, bool columns = false)
        : CEffKfList(name, text), m_columns(columns) {}
    void Make(int a, int n, Keys& k) override {
        const double rho = Rho();
        k = {Axis(m_columns, double(a) / (n + 1), 0.5, 0, 0.4, 1, rho),
             Axis(m_columns, double(a + 1) / (n + 1), 0, 0, 0.8, 1, 0),
             Axis(m_columns, double(a + 2) / (n + 1), -0.5, 0, 0.4, 1, -rho)};
    }

private:
    bool m_columns;
};

class CEffKfColZoom : public CEffKfRowZoom {
public:
    CEffKfColZoom() : CEffKfRowZoom("Column Zoom", 119, true) {}
};

// Just beyond the frame edge on the side of v, for a picture of that scale.
double Beyond(double v, double scale) {
    return v < 0 ? -0.5 - scale / 2 : 0.5 + scale / 2;
}

class CEffKfFloat : public CEffKfList {
public:
    CEffKfFloat() : CEffKfList("Float Two", 110) {}
    void Make(int a, int n, Keys& k) override {
        Place p[4];
        for (Place& q : p)
            q = mosaro::RandomPlace(0.25, 0.5);
        // In from beyond the edge nearest its first place, out beyond the
        // edge nearest its last.
        p[0].x = Beyond(p[1].x, p[0].scale);
        p[0].y = Beyond(p[1].y, p[0].scale);
        p[3].x = Beyond(p[2].x, p[3].scale);
        p[3].y = Beyond(p[2].y, p[3].scale);
        const double l = 1.0 / ((n + 1) / 2), m = l * (a / 2);
        k = {At(m, p[0]), At(m + l / 4, p[1]), At(m + l - l / 4, p[2]), At(m + l, p[3])};
    }
};

// ---- queueing along a grid ----

class CEffKfFlowZoom : public CEffKfList {
public:
    CEffKfFlowZoom() : CEffKfList("Flow Zoom", 123) {}
    void Make(int a, int n, Keys& k) override {
        const int q = n - a - 1, m = n - a;
        int count = 3 * m + 1;
        const double c = 1.0 / (3 * n + 1);
        double g = 0;
        if (q > 9) {
            // Only the last ten places of a long queue are shown.
            count = 31;
            g = c * (3 * m - 30);
        }
        k.clear();
        k.reserve(static_cast<std::size_t>(count));
        if (q < 9) {
            k.push_back(At(g, Cell(q)));
        } else {
            Place p = Cell(8);
            p.x = 0.5 + 1.0 / 6;
            k.push_back(At(g, p));
        }
        int i = 1;
        for (int place = std::min(q, 9) - 1; place >= 0; --place, i += 3) {
            const Place p = Cell(place);
            k.push_back(At(g + c * i, p, 0.5));
            k.push_back(At(g + c * (i + 1), p, 0.5));
            k.push_back(At(g + c * (i + 2), p, 1));
        }
        k.push_back(Key(g + c * i, 0, 0, 0.75));
        k.push_back(Key(g + c * (i + 1), 0, 0, 0.75));
        k.push_back(Key(g + c * (i + 2), 0.875, 0.875, 0.75, 1, -0.5));
    }

private:
    // Place p of the queue: rows of the 3 x 3 grid run left to right and
    // right to left in turn.
    static Place Cell(int p) {
        const int r = p / 3;
        return mosaro::GridPlace(r % 2 == 0 ? p : 6 * r - p + 2, 9);
    }
};

template <class T>
IEffect* Make() {
    return new (std::nothrow) T();
}

using MakeFn = IEffect* (*)();
const MakeFn kKeyFrameEffects[] = {
    Make<CEffKfTile>,        Make<CEffKfRndOver>,     Make<CEffKfRndOver2>,
    Make<CEffKfCardSpread>,  Make<CEffKfCardSpread2>, Make<CEffKfCardSpread3>,
    Make<CEffKfRndPos>,      Make<CEffKfRowShift>,    Make<CEffKfRowShiftFade>,
    Make<CEffKfRowShiftBy2>, Make<CEffKfColShift>,    Make<CEffKfColShiftFade>,
    Make<CEffKfColShiftBy2>, Make<CEffKfRowZoom>,     Make<CEffKfColZoom>,
    Make<CEffKfFloat>,       Make<CEffKfFlowZoom>,
};
static_assert(sizeof kKeyFrameEffects / sizeof kKeyFrameEffects[0] == 17);

}  // namespace

IEffect* MakeKeyFrameEffect(int index) {
    if (index < 0 || index >= 17)
        return nullptr;
    return kKeyFrameEffects[index]();
}
