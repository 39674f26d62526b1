// Caption layer: the per-frame cost of a two-line outlined caption over a
// 720 x 576 frame, with its glyph pictures kept (every frame after the
// first) and on its first draw (the text rendered into its pictures, then
// the frame), against Qt doing the same work on the same frame:
//   - cached, ours: the offline clock moves one frame and the layer's
//     worker clears what it drew before, looks the caption up and lays its
//     kept picture on the frame; also the draw alone, without the clock's
//     hand-over to the worker;
//   - cached, Qt: the same rectangle cleared and a pre-rendered
//     premultiplied picture of the caption drawn over the frame with
//     QPainter (source-over, its best path for a premultiplied image);
//   - first draw, ours: a new caption (text measured, colour layer and
//     coverage drawn, premultiplied) and its first frame;
//   - first draw, Qt: the caption drawn straight onto the frame, letters
//     over a stroked and filled text path, as a layer without kept glyphs
//     would draw every frame.
// Rounds alternate ours and Qt; every figure is the median of the rounds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <unistd.h>

#include "core/render/TimerGenerate.h"
#include "core/render/TxtTracks.h"
#include "platform/gdi/TextLayout.h"
#include "util/FrameSet.h"
#include "bench/BenchUtil.h"

using bench::Median;
using bench::Ms;

namespace {

constexpr int kW = 720, kH = 576;
constexpr int kRounds = 9;
constexpr int kFramesPerRound = 200;
constexpr int kFirstPerRound = 10;
constexpr int kOutline = 3;
const char* const kText = "Summer at the lake\nwith everyone, 2009";

CStyledString Caption() {
    CStyledString s;
    s.SetText(kText);
    s.SetFontKey("Arial,20,544,16777215,3,0,");  // white, bottom centre, black outline
    return s;
}

// Ours: the layer on an offline clock over three bottom-up frames.
struct Ours {
    CTimerGenerate clock;
    PixelBlock images[3];
    CFrameSwap swap;
    FrameSet frames;
    std::unique_ptr<CTxtTracks> layer;
    int frame = 0;

    Ours() {
        clock.SetFrameRate(25);
        clock.SetFrameCount(1 << 30);
        ImageView* views[3];
        for (int i = 0; i < 3; ++i) {
            images[i].Alloc(kW, kH, true);
            views[i] = images[i].View();
        }
        frames.Create(&swap, views);
        layer = std::make_unique<CTxtTracks>(&frames, 1.0, &clock, TRUE, 1);
        layer->AddCaption(Caption(), 0, -0.4, 0, 1e6, -1, nullptr, 0, 0);
        layer->Start(0, 1);
    }
    void Frame() {
        clock.SetPosition(++frame, TRUE);
        frames.SwapFront();
    }
};

// Qt's pictures of the same caption: the font at our font's pixel size.
struct QtRef {
    QImage frame{kW, kH, QImage::Format_ARGB32_Premultiplied};
    QFont font{"Liberation Sans"};
    QImage picture;
    QRect rect;
    QPainterPath path;

    explicit QtRef(const CStyledString& scaled) {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT f = scaled.CreateFont(TRUE, 0);
        SelectObject(dc, f);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        DeleteDC(dc);
        DeleteObject(f);
        font.setPixelSize(tm.tmHeight - tm.tmInternalLeading);
        frame.fill(0);
        const QStringList lines = QString::fromUtf8(kText).split('\n');
        QFontMetricsF fm(font);
        double wide = 0;
        for (const QString& l : lines)
            wide = std::max(wide, fm.horizontalAdvance(l));
        const int w = int(wide + 0.5) + 2 * kOutline + 10, h = tm.tmHeight * 2 + 2 * kOutline;
        for (int i = 0; i < lines.size(); ++i)
            path.addText(QPointF((w - fm.horizontalAdvance(lines[i])) / 2,
                                 kOutline + i * tm.tmHeight + tm.tmAscent),
                         font, lines[i]);
        rect = QRect((kW - w) / 2, int(kH * 0.9) - h, w, h);
        picture = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        picture.fill(0);
        QPainter p(&picture);
        Draw(p);
    }
    void Draw(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(path, QPen(Qt::black, kOutline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(path, Qt::white);
    }
    void Cached() {
        QPainter p(&frame);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(rect.topLeft(), picture);
    }
    void First() {
        QPainter p(&frame);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.translate(rect.topLeft());
        Draw(p);
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt wants a runtime folder of its own.
    char runtime[] = "/tmp/caption_bench-XXXXXX";
    const bool ownRuntime = !std::getenv("XDG_RUNTIME_DIR") && mkdtemp(runtime);
    if (ownRuntime)
        setenv("XDG_RUNTIME_DIR", runtime, 1);
    QGuiApplication app(argc, argv);

    Ours ours;
    CStyledString scaled = Caption();
    scaled.ScaleFontSize(kH / 240.0, nullptr);
    QtRef qt(scaled);
    CTxtRender* caption = ours.layer->GetCaption(0, 0);
    const RECT box = caption->GetStringGlyph()->GetRect();

    // The draw alone, on this thread: clear what was drawn, lay the caption.
    PixelBlock target;
    target.Alloc(kW, kH, true);
    auto drawAlone = [&] {
        target.View()->Fill(0, &caption->GetDrawn());
        caption->Render(1, target.View());
    };
    // A first draw: a new caption with its text rendered, then its frame.
    auto firstOurs = [&] {
        ours.layer->RemoveAll();
        ours.layer->AddCaption(Caption(), 0, -0.4, 0, 1e6, -1, nullptr, 0, 0);
        ours.layer->Start(0, 1);
        ours.Frame();
    };

    std::vector<double> cached, alone, cachedQt, first, firstQt;
    for (int r = 0; r < kRounds; ++r) {
        cached.push_back(Ms([&] {
                             for (int i = 0; i < kFramesPerRound; ++i)
                                 ours.Frame();
                         }) /
                         kFramesPerRound);
        cachedQt.push_back(Ms([&] {
                               for (int i = 0; i < kFramesPerRound; ++i)
                                   qt.Cached();
                           }) /
                           kFramesPerRound);
        alone.push_back(Ms([&] {
                            for (int i = 0; i < kFramesPerRound; ++i)
                                drawAlone();
                        }) /
                        kFramesPerRound);
        firstQt.push_back(Ms([&] {
                              for (int i = 0; i < kFirstPerRound; ++i)
                                  qt.First();
                          }) /
                          kFirstPerRound);
        first.push_back(Ms([&] {
                            for (int i = 0; i < kFirstPerRound; ++i)
                                firstOurs();
                        }) /
                        kFirstPerRound);
        caption = ours.layer->GetCaption(0, 0);
    }
    const double c = Median(cached), a = Median(alone), cq = Median(cachedQt);
    const double f = Median(first), fq = Median(firstQt);
    std::printf("two-line caption, outline %d, size %d pt, box %ld x %ld, over %d x %d\n", kOutline,
                scaled.GetSize(), long(box.right - box.left), long(box.bottom - box.top), kW, kH);
    std::printf("%-34s %10s %10s %8s\n", "ms per frame", "ours", "qt", "qt/ours");
    std::printf("%-34s %10.4f %10.4f %8.2f\n", "cached glyphs, through the clock", c, cq, cq / c);
    std::printf("%-34s %10.4f %10.4f %8.2f\n", "cached glyphs, the draw alone", a, cq, cq / a);
    std::printf("%-34s %10.4f %10.4f %8.2f\n", "first draw", f, fq, fq / f);
    std::printf("first draw / cached frame: %.1f\n", f / c);
    std::printf("goal caption_cached_frame_ms: %.4f (target < 1)\n", c);
    if (ownRuntime)
        rmdir(runtime);
    return 0;
}
