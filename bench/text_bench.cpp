// Caption text: the drawing a caption of two outlined lines costs at
// 720 x 576 (font scaled by 576 / 240), against Qt's own text engine doing
// the same work on the same picture.
//
// One draw is what the caption layer does when a caption's text is set: the
// text box measured, the colour layer drawn (letters without the stroke)
// and the coverage drawn (letters filled and stroked with the outline
// width), each into a premultiplied 32-bit bitmap of the caption's size.
// The reference draws the same two lines in Qt's stand-in for Arial at the
// same pixel size: drawText for the colour layer (its glyph cache, the best
// path) and a text path filled and stroked for the coverage. The first draw
// (nothing cached, once per process) is given apart; repeated draws are
// timed in alternating rounds, every figure the median of the rounds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <unistd.h>

#include "core/model/StyledString.h"
#include "platform/gdi/TextLayout.h"
#include "bench/BenchUtil.h"

using bench::Median;
using bench::Ms;

namespace {

constexpr int kRounds = 9;
constexpr int kDrawsPerRound = 40;
constexpr int kOutline = 3;
const char* const kText = "Summer at the lake\nwith everyone, 2009";

CStyledString Caption() {
    CStyledString s;
    s.SetText(kText);
    s.SetFontKey("Arial,20,288,16777215,3,0,");
    s.ScaleFontSize(576.0 / 240.0, nullptr);
    return s;
}

HBITMAP Section(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // bottom-up, as the engine's frames
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
}

// Ours: measure, colour layer, coverage with the stroke.
void DrawOurs(const CStyledString& s) {
    RECT box;
    s.CalcRect(&box, nullptr, TRUE, 0);
    const int w = box.right - box.left + 2 * kOutline + 10;
    const int h = box.bottom - box.top + 2 * kOutline;
    HBITMAP colour = Section(w, h), coverage = Section(w, h);
    s.DrawInBitmap(colour, 5, TRUE, kOutline, FALSE);
    CStyledString white = s;
    white.SetTextColor(0xFFFFFF);
    white.SetOutlineColor(0xFFFFFF);
    white.DrawInBitmap(coverage, 5, TRUE, kOutline, TRUE);
    DeleteObject(colour);
    DeleteObject(coverage);
}

// Qt: the same lines, the same layers.
void DrawQt(const QFont& font, int lineHeight, int ascent) {
    const QStringList lines = QString::fromUtf8(kText).split('\n');
    QFontMetricsF fm(font);
    double wide = 0;
    for (const QString& l : lines)
        wide = std::max(wide, fm.horizontalAdvance(l));
    const int w = int(wide + 0.5) + 2 * kOutline + 10;
    const int h = lineHeight * int(lines.size()) + 2 * kOutline;
    QImage colour(w, h, QImage::Format_ARGB32_Premultiplied);
    QImage coverage(w, h, QImage::Format_ARGB32_Premultiplied);
    colour.fill(0);
    coverage.fill(0);
    {
        QPainter p(&colour);
        p.setFont(font);
        p.setPen(Qt::white);
        for (int i = 0; i < lines.size(); ++i) {
            const double x = (w - fm.horizontalAdvance(lines[i])) / 2;
            p.drawText(QPointF(x, kOutline + i * lineHeight + ascent), lines[i]);
        }
    }
    QPainterPath path;
    for (int i = 0; i < lines.size(); ++i) {
        const double x = (w - fm.horizontalAdvance(lines[i])) / 2;
        path.addText(QPointF(x, kOutline + i * lineHeight + ascent), font, lines[i]);
    }
    QPainter p(&coverage);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, Qt::white);
    p.strokePath(path, QPen(Qt::white, kOutline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt wants a runtime folder of its own.
    char runtime[] = "/tmp/text_bench-XXXXXX";
    const bool ownRuntime = !std::getenv("XDG_RUNTIME_DIR") && mkdtemp(runtime);
    if (ownRuntime)
        setenv("XDG_RUNTIME_DIR", runtime, 1);
    QGuiApplication app(argc, argv);

    const double firstOurs = Ms([] { DrawOurs(Caption()); });
    const CStyledString caption = Caption();
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT gdiFont = caption.CreateFont(TRUE, 0);
    SelectObject(dc, gdiFont);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    DeleteDC(dc);
    DeleteObject(gdiFont);
    // Qt's font at our font's character height, so both draw the same size.
    QFont font("Liberation Sans");
    font.setPixelSize(tm.tmHeight - tm.tmInternalLeading);
    const double firstQt = Ms([&] { DrawQt(font, tm.tmHeight, tm.tmAscent); });

    std::vector<double> ours, qt;
    for (int r = 0; r < kRounds; ++r) {
        ours.push_back(Ms([&] {
                           for (int i = 0; i < kDrawsPerRound; ++i)
                               DrawOurs(caption);
                       }) /
                       kDrawsPerRound);
        qt.push_back(Ms([&] {
                         for (int i = 0; i < kDrawsPerRound; ++i)
                             DrawQt(font, tm.tmHeight, tm.tmAscent);
                     }) /
                     kDrawsPerRound);
    }
    const double oursMs = Median(ours), qtMs = Median(qt);
    std::printf("caption of two outlined lines at 720x576, size %d pt (%d px lines)\n",
                caption.GetSize(), tm.tmHeight);
    std::printf("%-28s %10s %10s %8s\n", "ms per draw", "ours", "qt", "ratio");
    std::printf("%-28s %10.3f %10.3f %8s\n", "first (nothing cached)", firstOurs, firstQt, "-");
    std::printf("%-28s %10.3f %10.3f %8.2f\n", "repeated", oursMs, qtMs, qtMs / oursMs);
    std::printf("goal caption_repeat_ms: %.3f (target < 2)\n", oursMs);
    if (ownRuntime)
        rmdir(runtime);
    return 0;
}
