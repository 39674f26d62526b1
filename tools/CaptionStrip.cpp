#include "tools/CaptionStrip.h"

#include <QRgb>

#include <algorithm>

#include "core/model/StyledString.h"
#include "core/render/FrameSrc.h"
#include "core/render/TimerGenerate.h"
#include "core/render/TxtTracks.h"
#include "util/FrameSet.h"
#include "util/FrameSwap.h"

namespace {

// Checks of two greys behind the caption, so its outline and fades show.
QRgb Backdrop(int x, int y) {
    return ((x / 12 + y / 12) % 2) != 0 ? qRgb(96, 104, 112) : qRgb(150, 156, 162);
}

CStyledString TwoLineCaption() {
    CStyledString s;
    s.SetFontKey("Arial,20,288,0,0,0,");
    s.SetText("Glyphra\nCaptions");
    s.SetFlags(0x120);  // centred on the anchor
    s.SetTextColor(RGB(255, 224, 64));
    s.SetOutlineWidth(3);
    s.SetOutlineColor(RGB(24, 40, 160));
    return s;
}

}  // namespace

bool DrawCaptionStrip(IGlyphra* effect, int w, int h, int n, int gap, QImage& strip) {
    CTimerGenerate clock;
    clock.SetFrameRate(25);
    clock.SetFrameCount(n + 1);
    PixelBlock images[3];
    ImageView* views[3];
    for (int i = 0; i < 3; ++i) {
        if (!images[i].Alloc(w, h, true))
            return false;
        views[i] = images[i].View();
    }
    CFrameSwap swap;
    FrameSet set;
    set.Create(&swap, views);
    CTxtTracks layer(&set, 1.0, &clock, TRUE, 1);
    CTxtRender* caption = layer.AddCaption(TwoLineCaption(), 0, 0, 0, n / 25.0, -1, effect, 0, 0);
    if (caption == nullptr)
        return false;
    layer.Start(0, 1);
    // A third and two thirds into the in phase, the middle of the hold, and
    // the same of the out phase: the ends of a phase show the text at rest
    // or gone.
    const int c = n / 3;
    const int frames[5] = {c / 3, 2 * c / 3, n / 2, n - c + c / 3, n - c + 2 * c / 3};
    for (int slot = 0; slot < 5; ++slot) {
        const int frame = frames[slot];
        clock.SetPosition(frame, TRUE);  // the layer draws before it returns
        set.SwapFront();
        const ImageView& v = *set.GetFront();
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y)) + slot * (w + gap);
            const BYTE* p = v.GetRow(y);
            for (int x = 0; x < w; ++x, p += 4) {
                // The caption's pixels are premultiplied.
                const QRgb b = Backdrop(x, y);
                const int keep = 255 - p[3];
                auto over = [keep](int c, int under) {
                    return std::min(255, c + under * keep / 255);
                };
                line[x] = qRgb(over(p[2], qRed(b)), over(p[1], qGreen(b)), over(p[0], qBlue(b)));
            }
        }
    }
    layer.Stop();
    return true;
}
