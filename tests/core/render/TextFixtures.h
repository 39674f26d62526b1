#pragma once

// The caption layer's fixtures: bottom-up frames of the engine's kind on an
// offline clock, what a drawn frame holds (the box of covered pixels and the
// colours left), where the styled text says a caption's box lies, and the
// test caption effects loaded as the host loads plug-ins.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/model/StyledString.h"
#include "core/render/EffectMgr.h"
#include "core/render/FrameSrc.h"
#include "core/render/TimerGenerate.h"
#include "tests/Effects/PluginFolder.h"
#include "util/FrameSet.h"

namespace texttest {

// Three frames (bottom-up unless told) turned by a frame swap, on an
// offline clock.
class Frames {
public:
    explicit Frames(int w = 720, int h = 576, double fps = 25, int count = 1000,
                    bool bottomUp = true) {
        clock.SetFrameRate(fps);
        clock.SetFrameCount(count);
        ImageView* views[3];
        for (int i = 0; i < 3; ++i) {
            m_images[i].Alloc(w, h, bottomUp);
            views[i] = m_images[i].View();
        }
        set.Create(&m_swap, views);
    }
    // Moves the clock (the layer draws before it returns) and hands out the
    // newest published frame.
    const ImageView& Show(int frame) {
        clock.SetPosition(frame, TRUE);
        set.SwapFront();
        return *set.GetFront();
    }
    const ImageView& Front() {
        set.SwapFront();
        return *set.GetFront();
    }

    CTimerGenerate clock;
    FrameSet set;

private:
    PixelBlock m_images[3];
    CFrameSwap m_swap;
};

inline std::uint32_t At(const ImageView& v, int x, int y) {
    const BYTE* p = v.GetRow(y) + 4 * x;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline int AlphaOf(std::uint32_t v) {
    return int(v >> 24);
}
// An opaque pixel of that colour (COLORREF), within a step of rounding.
inline bool Solid(std::uint32_t v, COLORREF c) {
    auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    return AlphaOf(v) == 255 && near(int(v >> 16 & 0xFF), int(c & 0xFF)) &&
           near(int(v >> 8 & 0xFF), int(c >> 8 & 0xFF)) && near(int(v & 0xFF), int(c >> 16 & 0xFF));
}

// A pixel at least half covered whose colour, taken out of its
// premultiplied form, is that colour within antialiasing's mix.
inline bool Near(std::uint32_t v, COLORREF c) {
    const int a = AlphaOf(v);
    if (a < 128)
        return false;
    auto near = [&](int premultiplied, int want) {
        return std::abs(premultiplied * 255 / a - want) <= 24;
    };
    return near(int(v >> 16 & 0xFF), int(c & 0xFF)) &&
           near(int(v >> 8 & 0xFF), int(c >> 8 & 0xFF)) && near(int(v & 0xFF), int(c >> 16 & 0xFF));
}

// What a frame holds inside area: the box of pixels with alpha of at least
// minAlpha, how many there are, how many show each colour (Near).
struct Ink {
    RECT box{0, 0, 0, 0};
    int covered = 0;
    int solidText = 0;
    int solidOutline = 0;
    int maxAlpha = 0;
    bool empty() const { return covered == 0; }
    int width() const { return box.right - box.left; }
    int height() const { return box.bottom - box.top; }
};

inline Ink Read(const ImageView& v, COLORREF text = 0, COLORREF outline = 0,
                const RECT* area = nullptr, int minAlpha = 1) {
    RECT a = area ? *area : RECT{0, 0, v.GetWidth(), v.GetHeight()};
    a.left = std::max<LONG>(a.left, 0);
    a.top = std::max<LONG>(a.top, 0);
    a.right = std::min<LONG>(a.right, v.GetWidth());
    a.bottom = std::min<LONG>(a.bottom, v.GetHeight());
    Ink ink;
    ink.box = RECT{a.right, a.bottom, a.left, a.top};
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x) {
            const std::uint32_t p = At(v, x, y);
            ink.maxAlpha = std::max(ink.maxAlpha, AlphaOf(p));
            if (AlphaOf(p) < minAlpha)
                continue;
            ++ink.covered;
            ink.solidText += Near(p, text);
            ink.solidOutline += Near(p, outline);
            ink.box.left = std::min<LONG>(ink.box.left, x);
            ink.box.top = std::min<LONG>(ink.box.top, y);
            ink.box.right = std::max<LONG>(ink.box.right, x + 1);
            ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
        }
    if (ink.covered == 0)
        ink.box = RECT{0, 0, 0, 0};
    return ink;
}

// The text's box in the frame as the styled text measures it: its font
// scaled to the frame, placed at the anchor (fractions from the centre, y
// upwards) by its alignment flags. The line height goes to lineHeight.
inline RECT ExpectedBox(const CStyledString& s, double x, double y, int W, int H,
                        double pixelAspect = 1.0, int* lineHeight = nullptr) {
    CStyledString t = s;
    t.ScaleFontSize(H / 240.0, nullptr);
    RECT r;
    t.CalcRect(&r, nullptr, TRUE, 0);
    const double w = (r.right - r.left) / pixelAspect, h = r.bottom - r.top;
    const double ax = W / 2.0 + x * W, ay = H / 2.0 - y * H;
    double left = ax - w / 2, top = ay - h / 2;
    switch (s.GetFlags() & CStyledString::SS_HMASK) {
        case CStyledString::SS_LEFT:
            left = ax;
            break;
        case CStyledString::SS_RIGHT:
            left = ax - w;
            break;
    }
    switch (s.GetFlags() & CStyledString::SS_VMASK) {
        case CStyledString::SS_TOP:
            top = ay;
            break;
        case CStyledString::SS_BOTTOM:
            top = ay - h;
            break;
    }
    if (lineHeight)
        *lineHeight = int(h / t.GetLineCount());
    return RECT{LONG(left), LONG(top), LONG(left + w), LONG(top + h)};
}

inline CStyledString Text(const char* text, int flags, COLORREF colour = RGB(255, 255, 255),
                          int outline = 0, COLORREF outlineColour = RGB(0, 0, 255)) {
    CStyledString s;
    s.SetFontKey("Arial,20,288,0,0,0,");
    s.SetText(text);
    s.SetFlags(flags);
    s.SetTextColor(colour);
    s.SetOutlineWidth(outline);
    s.SetOutlineColor(outlineColour);
    return s;
}

// A plug-ins folder without effects, for builders that need none.
class NoEffects {
public:
    const char* Folder() const { return m_path.c_str(); }

private:
    pixvane::test::TempDir m_dir{"pxvn-no-fx"};
    std::string m_path = m_dir.str();
};

// A plug-ins folder with the test caption effects ("Lift" by characters,
// "Slide" as a whole) and a manager over it.
class CaptionEffects {
public:
    CaptionEffects() {
        m_folder.Add("CaptionPlugin", "CaptionPlugin.so");
        m_mgr = std::make_unique<CEffectMgr>(m_folder.str().c_str());
    }
    std::string Folder() const { return m_folder.str(); }
    // A fresh object of that effect, owned by the manager.
    IGlyphra* Clone(const char* name) {
        CEffect* effect = m_mgr->FindEffect(2, name, FALSE);
        CEffect* clone = effect ? effect->Clone() : nullptr;
        return clone ? clone->AsText() : nullptr;
    }

private:
    pixvane::test::PluginFolder m_folder{"pxvn-caption-fx"};
    std::unique_ptr<CEffectMgr> m_mgr;
};

}  // namespace texttest
