/*
 * Paints a few fixed pictures in code and hands them out as Bitmap pixels. The two loaders pick a
 * painting function by number; that function draws into a QImage, ends its painter and passes the
 * image to StorePainted, or to StorePaintedIcon when the edges must be hard. StorePaintedIcon
 * itself finishes through StorePainted, so the pictures painted here share one pixel layout.
 * LoadIconPicture also asks the button and album pictures for numbers that are not its own.
 */
#include "resources/StartupPictures.h"

#include <cmath>
#include <cstring>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "resources/AlbumPictures.h"
#include "resources/ButtonPictures.h"

namespace pixvane::res {

// Bottom row first, as the library keeps its pictures.
void StorePainted(const QImage& image, Bitmap& out) {
    // The copy below counts on 4 bytes a pixel, so other formats are converted first.
    // Premultiplied images get their plain colours back in this step.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    out.width = argb.width();
    out.height = argb.height();
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    // Rows are copied in reverse: for a picture 250 high, image row 0 lands in row 249 of out and
    // image row 249 in row 0.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[size_t(out.height - 1 - y) * size_t(out.width)],
                    argb.constScanLine(y), size_t(out.width) * 4);
}

// The conversion to plain ARGB has to come before the alpha test: raising the alpha of a
// premultiplied colour would leave a smoothed edge too dark. The work is done on a converted
// image, and the caller's stays as it was.
void StorePaintedIcon(const QImage& image, Bitmap& out) {
    QImage hard = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < hard.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(hard.scanLine(y));
        // An edge pixel of alpha 127 becomes 0, colour included; one of alpha 128 keeps its colour
        // and becomes fully opaque.
        for (int x = 0; x < hard.width(); ++x)
            row[x] = qAlpha(row[x]) < 128 ? 0 : (row[x] | 0xFF000000u);
    }
    StorePainted(hard, out);
}

namespace {

// Painted from back to front, each step over the last: sky, sun, hills, stars, arrow, lettering. A
// new QImage holds undefined pixels, so the sky has to cover the whole rectangle first.
void Banner(Bitmap& out) {
    QImage image(480, 250, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 250);
    sky.setColorAt(0, QColor(22, 32, 74));
    sky.setColorAt(0.62, QColor(86, 62, 128));
    sky.setColorAt(1, QColor(214, 128, 108));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(390, 198, 120);
    sun.setColorAt(0, QColor(255, 214, 150, 220));
    sun.setColorAt(0.25, QColor(255, 190, 130, 110));
    // The outer stop has alpha 0, so the glow fades out 120 pixels from its centre and filling the
    // whole picture adds nothing beyond that.
    sun.setColorAt(1, QColor(255, 170, 120, 0));
    p.fillRect(image.rect(), sun);
    // Hills in three layers.
    const QColor hills[] = {QColor(70, 52, 104), QColor(48, 38, 82), QColor(30, 26, 58)};
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath path;
        // The bases are 196, 214 and 232, so each nearer layer sits lower. The two sines move a
        // ridge by at most 16 + 9 = 25 pixels, which keeps every ridge at y = 171 or below.
        const double base = 196 + layer * 18;
        path.moveTo(0, 250);
        // 480 is a multiple of 8, so the last point falls exactly on the right edge and the
        // outline closes straight down from there.
        for (int x = 0; x <= 480; x += 8) {
            const double t = x / 480.0;
            const double y =
                base - 16 * std::sin(t * 6.3 + layer * 1.7) - 9 * std::sin(t * 14.1 + layer * 0.9);
            path.lineTo(x, y);
        }
        path.lineTo(480, 250);
        path.closeSubpath();
        p.fillPath(path, hills[layer]);
    }
    // A few stars.
    p.setPen(Qt::NoPen);
    const int stars[][2] = {{40, 22},  {118, 14}, {204, 30}, {262, 12}, {330, 40},
                            {420, 20}, {452, 58}, {176, 66}, {300, 78}, {80, 92}};
    for (const auto& s : stars) {
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawEllipse(QPointF(s[0], s[1]), 1.2, 1.2);
    }
    // The vane: a weather vane's arrow over the name.
    p.setBrush(QColor(255, 236, 200));
    // The arrow is symmetrical about y = 43: the shaft spans 40 to 46, the head 34 to 52 and the
    // notched tail 32 to 54.
    QPainterPath vane;
    vane.moveTo(36, 40);
    vane.lineTo(150, 40);
    vane.lineTo(150, 34);
    vane.lineTo(166, 43);
    vane.lineTo(150, 52);
    vane.lineTo(150, 46);
    vane.lineTo(36, 46);
    vane.lineTo(26, 54);
    vane.lineTo(30, 43);
    vane.lineTo(26, 32);
    vane.closeSubpath();
    p.drawPath(vane);
    // Without an application object the banner is still painted and stored, only without its
    // lettering.
    if (qGuiApp) {
        QFont name("Liberation Serif");
        name.setPixelSize(52);
        name.setBold(true);
        p.setFont(name);
        p.setPen(QColor(255, 250, 240));
        p.drawText(QRect(28, 50, 420, 64), Qt::AlignLeft | Qt::AlignVCenter, "Pixvane");
        QFont line("Liberation Sans");
        line.setPixelSize(15);
        p.setFont(line);
        p.setPen(QColor(232, 222, 246));
        p.drawText(QRect(32, 112, 420, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   "Photographs, video and music into slideshows on disc");
    }
    p.end();
    StorePainted(image, out);
}

void FilmStrip(Bitmap& out) {
    QImage image(152, 36, QImage::Format_RGB32);
    image.fill(QColor(24, 22, 30));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Sprocket holes along both edges.
    p.setBrush(QColor(230, 226, 236));
    // The holes start at x = 3, 11, 19 and so on; the last starts at 147 and ends at 151, just
    // inside the 152 pixels.
    for (int x = 3; x < 152; x += 8) {
        p.drawRoundedRect(QRectF(x, 1.5, 4, 3), 1, 1);
        p.drawRoundedRect(QRectF(x, 31.5, 4, 3), 1, 1);
    }
    // Four slides: sea, meadow, dusk and snow.
    const QColor tops[] = {QColor(120, 180, 230), QColor(150, 200, 240), QColor(90, 60, 130),
                           QColor(200, 215, 235)};
    const QColor grounds[] = {QColor(40, 110, 170), QColor(80, 150, 70), QColor(220, 120, 90),
                              QColor(245, 245, 250)};
    for (int i = 0; i < 4; ++i) {
        // A step of 37 with a width of 33 leaves 4 pixels between slides. They start at 4, 41, 78
        // and 115, and the last ends at 148, 4 short of the right edge.
        const QRectF frame(4 + i * 37, 7, 33, 22);
        // Gradient points are in picture coordinates, so each slide needs a gradient built from
        // its own corners.
        QLinearGradient g(frame.topLeft(), frame.bottomLeft());
        g.setColorAt(0, tops[i]);
        g.setColorAt(1, grounds[i]);
        p.setBrush(g);
        p.drawRect(frame);
        p.setBrush(QColor(255, 230, 150));
        p.drawEllipse(QPointF(frame.right() - 8, frame.top() + 6), 3, 3);
    }
    p.end();
    StorePainted(image, out);
}

void Bulb(Bitmap& out) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // Clears the undefined pixels of the new image; what stays untouched is transparent in the
    // icon.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glass(14, 11, 13);
    glass.setColorAt(0, QColor(255, 255, 220));
    glass.setColorAt(0.6, QColor(255, 226, 90));
    glass.setColorAt(1, QColor(230, 170, 30));
    p.setPen(QPen(QColor(120, 80, 0), 1.2));
    p.setBrush(glass);
    QPainterPath shape;
    shape.addEllipse(QRectF(6, 2, 20, 20));
    QPainterPath neck;
    neck.moveTo(11, 18);
    neck.lineTo(21, 18);
    neck.lineTo(20, 24);
    neck.lineTo(12, 24);
    neck.closeSubpath();
    // Glass and neck are joined into one outline; drawn one by one, the pen would leave a line
    // across the bulb where they overlap.
    p.drawPath(shape.united(neck));
    p.setBrush(QColor(150, 150, 160));
    p.setPen(QPen(QColor(70, 70, 80), 1));
    p.drawRoundedRect(QRectF(11.5, 24, 9, 6), 1.5, 1.5);
    p.drawLine(QPointF(12, 27), QPointF(20, 27));
    p.end();
    StorePaintedIcon(image, out);
}

}  // namespace

bool LoadStartupPicture(unsigned id, Bitmap& out) {
    out = Bitmap{};
    switch (id) {
        case 196:
            Banner(out);
            return true;
        case 223:
            FilmStrip(out);
            return true;
        default:
            return false;
    }
}

bool LoadIconPicture(unsigned id, Bitmap& out) {
    out = Bitmap{};
    // Button icons come first: a number that LoadButtonIcon accepts reaches neither the bulb nor
    // the album icons.
    if (LoadButtonIcon(id, out))
        return true;
    if (id != 127)
        return LoadAlbumIcon(id, out);
    Bulb(out);
    return true;
}

}  // namespace pixvane::res
