// Build step: draws the picture decorations the program ships in its borders
// folder. Each set is NAME_FRAME.png (drawn over the picture; transparent
// where the picture shows), NAME_MASK.png (white, its alpha the part of the
// picture kept: the engine multiplies the picture by it) and NAME_ICON.png
// (the frame and mask over a sample picture, as the chooser lists it).

#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// 4:3, as most photographs and the TV frame; the engine fits both files to
// the picture it decorates.
constexpr int kWidth = 800, kHeight = 600;
// Twice the chooser's 56 x 42 thumbnail, so it stays sharp at ratio 2.
constexpr int kIconWidth = 112, kIconHeight = 84;

QImage Blank() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage FullMask() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// A mask keeping what path covers.
QImage MaskOf(const QPainterPath& path) {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, Qt::white);
    return image;
}

// A rectangle whose edge fades out over feather pixels from inset inwards.
QImage FeatheredMask(int inset, int feather) {
    QImage image = Blank();
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int d = std::min(std::min(x, kWidth - 1 - x), std::min(y, kHeight - 1 - y));
            const double t = std::clamp((d - inset) / double(feather), 0.0, 1.0);
            // Smooth step, so the fade has no visible edge of its own.
            const int a = int(std::lround(255 * t * t * (3 - 2 * t)));
            row[x] = qRgba(a, a, a, a);
        }
    }
    return image;
}

// An ellipse that fades out over its outer feather pixels.
QImage OvalMask(double margin, double feather) {
    QImage image = Blank();
    const double cx = kWidth / 2.0, cy = kHeight / 2.0;
    const double rx = cx - margin, ry = cy - margin;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            // Distance inside the edge, roughly in pixels.
            const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry);
            const double t = std::clamp(inside / feather, 0.0, 1.0);
            const int a = int(std::lround(255 * t * t * (3 - 2 * t)));
            row[x] = qRgba(a, a, a, a);
        }
    }
    return image;
}

// A torn paper edge: the rectangle inset by about inset pixels, its outline
// wandering by up to amplitude. Fixed numbers, so every build draws the same.
QPainterPath DeckleEdge(double inset, double amplitude) {
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 214013u + 2531011u;
        return ((state >> 16) & 0x7FFF) / 32767.0;
    };
    QPainterPath path;
    const double l = inset, t = inset, r = kWidth - inset, b = kHeight - inset;
    const double step = 7;
    const auto wobble = [&] { return (next() - 0.5) * 2 * amplitude; };
    path.moveTo(l, t);
    for (double x = l + step; x < r; x += step)
        path.lineTo(x, t + wobble());
    for (double y = t; y < b; y += step)
        path.lineTo(r + wobble(), y);
    for (double x = r; x > l; x -= step)
        path.lineTo(x, b + wobble());
    for (double y = b; y > t; y -= step)
        path.lineTo(l + wobble(), y);
    path.closeSubpath();
    return path;
}

struct Set {
    QImage frame, mask;
};

Set Classic() {
    // A white photo border with a fine grey line on each side of it.
    Set s{Blank(), FullMask()};
    QPainter p(&s.frame);
    QPainterPath band;
    band.addRect(0, 0, kWidth, kHeight);
    band.addRect(36, 36, kWidth - 72, kHeight - 72);
    p.fillPath(band, QColor(250, 250, 247));
    p.setPen(QPen(QColor(170, 170, 170), 2));
    p.drawRect(QRectF(1, 1, kWidth - 2, kHeight - 2));
    p.setPen(QPen(QColor(140, 140, 140), 2));
    p.drawRect(QRectF(35, 35, kWidth - 70, kHeight - 70));
    return s;
}

Set Line() {
    // One thin black line a little inside the edge.
    Set s{Blank(), FullMask()};
    QPainter p(&s.frame);
    p.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(24, 24, kWidth - 48, kHeight - 48));
    return s;
}

Set Rounded() {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(4, 4, kWidth - 8, kHeight - 8), 70, 70);
    Set s{Blank(), MaskOf(outline)};
    QPainter p(&s.frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 230), 10));
    p.drawRoundedRect(QRectF(9, 9, kWidth - 18, kHeight - 18), 65, 65);
    return s;
}

Set Oval() {
    // A soft oval vignette with a fine light line where it starts to fade.
    Set s{Blank(), OvalMask(6, 60)};
    QPainter p(&s.frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 250, 235, 150), 3));
    p.drawEllipse(QRectF(40, 40, kWidth - 80, kHeight - 80));
    return s;
}

Set Deckle() {
    // Cream paper with a torn outer edge around the picture.
    const QPainterPath edge = DeckleEdge(14, 6);
    Set s{Blank(), MaskOf(edge)};
    QPainter p(&s.frame);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath band = edge;
    band.addRect(52, 52, kWidth - 104, kHeight - 104);
    band.setFillRule(Qt::OddEvenFill);
    p.fillPath(band, QColor(244, 236, 214));
    p.setPen(QPen(QColor(150, 130, 100, 160), 2));
    p.drawRect(QRectF(52, 52, kWidth - 104, kHeight - 104));
    return s;
}

Set Film() {
    // Black bands above and below with sprocket holes cut through them.
    QPainterPath kept;
    kept.addRect(0, 0, kWidth, kHeight);
    QPainterPath holes;
    const double holeW = 28, holeH = 20, pitch = 50;
    for (double x = 12; x + holeW <= kWidth; x += pitch) {
        holes.addRoundedRect(QRectF(x, 18, holeW, holeH), 4, 4);
        holes.addRoundedRect(QRectF(x, kHeight - 18 - holeH, holeW, holeH), 4, 4);
    }
    Set s{Blank(), MaskOf(kept.subtracted(holes))};
    QPainter p(&s.frame);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bands;
    bands.addRect(0, 0, kWidth, 56);
    bands.addRect(0, kHeight - 56, kWidth, 56);
    p.fillPath(bands.subtracted(holes), QColor(18, 18, 18));
    return s;
}

Set Gold() {
    // Two gold lines, a broad one outside and a fine one within.
    Set s{Blank(), FullMask()};
    QPainter p(&s.frame);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gold(0, 0, kWidth, kHeight);
    gold.setColorAt(0.0, QColor(250, 226, 140));
    gold.setColorAt(0.35, QColor(196, 150, 50));
    gold.setColorAt(0.65, QColor(238, 204, 110));
    gold.setColorAt(1.0, QColor(168, 124, 36));
    p.setPen(QPen(QBrush(gold), 14, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(16, 16, kWidth - 32, kHeight - 32));
    p.setPen(QPen(QBrush(gold), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(38, 38, kWidth - 76, kHeight - 76));
    return s;
}

Set Soft() {
    // The picture fades out towards every edge; nothing is drawn over it.
    return Set{Blank(), FeatheredMask(4, 70)};
}

// A small sunny landscape to show a decoration on.
QImage SamplePicture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(70, 130, 210));
    sky.setColorAt(1, QColor(190, 220, 245));
    p.fillRect(0, 0, w, h, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 214, 90));
    p.drawEllipse(QPointF(w * 0.72, h * 0.3), h * 0.13, h * 0.13);
    QPainterPath hills;
    hills.moveTo(0, h * 0.7);
    hills.cubicTo(w * 0.25, h * 0.45, w * 0.45, h * 0.8, w * 0.7, h * 0.6);
    hills.cubicTo(w * 0.85, h * 0.5, w * 0.95, h * 0.6, w, h * 0.62);
    hills.lineTo(w, h);
    hills.lineTo(0, h);
    hills.closeSubpath();
    p.setBrush(QColor(70, 150, 70));
    p.drawPath(hills);
    return image;
}

QImage Icon(const Set& s) {
    QImage picture = SamplePicture(kIconWidth, kIconHeight);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect all(0, 0, kIconWidth, kIconHeight);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(all, s.mask);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(all, s.frame);
    }
    // On the list's white, as the decoration sits on a plain background.
    QImage icon(kIconWidth, kIconHeight, QImage::Format_RGB32);
    icon.fill(Qt::white);
    QPainter p(&icon);
    p.drawImage(0, 0, picture);
    return icon;
}

// A finished file or none: written beside the target, then renamed.
bool Save(const QImage& image, const std::string& path) {
    const QString target = QString::fromStdString(path), temp = target + ".part";
    QFile::remove(temp);
    if (!image.save(temp, "PNG")) {
        QFile::remove(temp);
        return false;
    }
    QFile::remove(target);
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        Set (*draw)();
    } sets[] = {{"Classic", Classic}, {"Deckle", Deckle}, {"Film", Film},       {"Gold", Gold},
                {"Line", Line},       {"Oval", Oval},     {"Rounded", Rounded}, {"Soft", Soft}};
    for (const auto& set : sets) {
        const Set s = set.draw();
        const std::string base = folder + "/" + set.name;
        for (const auto& [suffix, image] : {std::pair<const char*, QImage>{"_FRAME.png", s.frame},
                                            {"_MASK.png", s.mask},
                                            {"_ICON.png", Icon(s)}}) {
            if (!Save(image, base + suffix)) {
                std::fprintf(stderr, "cannot write %s%s\n", base.c_str(), suffix);
                return 1;
            }
        }
    }
    return 0;
}
