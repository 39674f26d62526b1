#include "resources/ButtonPictures.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <utility>

#include "resources/StartupPictures.h"

namespace pixvane::res {
namespace {

void Cross(Bitmap& out) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A dark rim under the red strokes keeps the cross apart from a face
    // of any colour.
    for (const auto& [colour, width] :
         {std::pair{QColor(110, 20, 20), 4.2}, std::pair{QColor(220, 50, 44), 2.4}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    p.end();
    StorePaintedIcon(image, out);
}

// A green plus: the music bar's add button, beside the remove cross.
void Plus(Bitmap& out) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& [colour, width] :
         {std::pair{QColor(20, 80, 30), 4.2}, std::pair{QColor(60, 170, 70), 2.4}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    }
    p.end();
    StorePaintedIcon(image, out);
}

// A disc with its centre hole: the burn bar's menu button.
void Disc(Bitmap& out) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 96, 104), 1.0));
    p.setBrush(QColor(196, 204, 214));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(QColor(120, 150, 200));
    p.drawEllipse(QRectF(5, 5, 6, 6));
    p.setBrush(Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
    p.end();
    StorePaintedIcon(image, out);
}

// Play (a triangle), stop (a square), zoom in and out (a lens with a plus
// or a minus): the sound buttons, dark glyphs with a light rim so that they
// read on a light and a dark face.
QImage Blank() {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Play(Bitmap& out) {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 90, 30), 1.0));
    p.setBrush(QColor(60, 170, 70));
    p.drawPolygon(QPolygonF({QPointF(4.5, 2.5), QPointF(13.5, 8), QPointF(4.5, 13.5)}));
    p.end();
    StorePaintedIcon(image, out);
}

void StopSquare(Bitmap& out) {
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(QPen(QColor(110, 20, 20), 1.0));
    p.setBrush(QColor(210, 55, 45));
    p.drawRect(QRectF(3.5, 3.5, 9, 9));
    p.end();
    StorePaintedIcon(image, out);
}

void Lens(Bitmap& out, bool plus) {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 64, 72), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
    p.setPen(QPen(QColor(60, 64, 72), 1.4));
    p.setBrush(QColor(220, 232, 246));
    p.drawEllipse(QRectF(1.5, 1.5, 10, 10));
    p.setPen(QPen(QColor(30, 60, 130), 1.6));
    p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
    if (plus)
        p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
    p.end();
    StorePaintedIcon(image, out);
}

}  // namespace

bool LoadButtonIcon(unsigned id, Bitmap& out) {
    out = Bitmap{};
    if (id == 212) {
        Cross(out);
        return true;
    }
    if (id == 214) {
        Disc(out);
        return true;
    }
    switch (id) {
        case 209:
            Plus(out);
            return true;
        case 211:
            Play(out);
            return true;
        case 215:
            StopSquare(out);
            return true;
        case 216:
        case 217:
            Lens(out, id == 216);
            return true;
        default:
            break;
    }
    return false;
}

}  // namespace pixvane::res
