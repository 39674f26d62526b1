/*
 * Paints button backgrounds as strips of three equal cells, one for each button state.
 * LoadBarPicture turns a number into a shape and a cell size, Strip lays out the cells on a white
 * image, and DrawFace paints one cell in the colours of its state. The order of kShades is
 * therefore the order of the cells.
 */
#include "resources/BarPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "resources/StartupPictures.h"

namespace pixvane::res {
namespace {

enum class Face { kTab, kButton, kChevronDown, kChevronUp };

struct Shade {
    // The fill runs from top to bottom. The pressed shade is darker at the top, the reverse of the
    // other two.
    QColor top, bottom, edge;
};

// Normal, pressed, lit. Captions are dark on all three.
const Shade kShades[3] = {
    {QColor(250, 250, 252), QColor(224, 227, 234), QColor(150, 156, 170)},
    {QColor(196, 200, 210), QColor(220, 223, 230), QColor(120, 126, 140)},
    {QColor(255, 236, 190), QColor(250, 204, 112), QColor(196, 142, 40)},
};

void DrawFace(QPainter& p, Face face, const QRectF& r, const Shade& s) {
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, s.top);
    fill.setColorAt(1, s.bottom);
    p.setPen(QPen(s.edge, 1));
    p.setBrush(fill);
    if (face == Face::kTab) {
        // Rounded on top, open at the bottom where the bar below begins.
        QPainterPath path;
        const qreal k = 6;
        // The path starts and ends one unit below the face and is not closed, so no edge is drawn
        // along the bottom. At a height of 24 that is 24.5, outside the image.
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + k);
        path.quadTo(r.left(), r.top(), r.left() + k, r.top());
        path.lineTo(r.right() - k, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + k);
        path.lineTo(r.right(), r.bottom() + 1);
        p.drawPath(path);
        return;
    }
    p.drawRoundedRect(r, 4, 4);
    if (face == Face::kButton)
        return;
    // The chevron sits at the left end, clear of the centred caption.
    const qreal cx = r.left() + 10, cy = r.center().y();
    // The sign flips the chevron. In a strip 12 high cy is 6, so the down form goes from 4 to 8
    // and back, the up form from 8 to 4 and back.
    const qreal dy = face == Face::kChevronDown ? 2 : -2;
    QPainterPath chevron;
    chevron.moveTo(cx - 4, cy - dy);
    chevron.lineTo(cx, cy + dy);
    chevron.lineTo(cx + 4, cy - dy);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(52, 60, 78), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
}

void Strip(Face face, int w, int h, Bitmap& out) {
    QImage image(3 * w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel edge sharp and inside its own cell: with w = 104 the
    // second face runs from 104.5 to 207.5.
    for (int i = 0; i < 3; ++i)
        DrawFace(p, face, QRectF(i * w + 0.5, 0.5, w - 1, h - 1), kShades[i]);
    p.end();
    StorePainted(image, out);
}

}  // namespace

bool LoadBarPicture(unsigned id, Bitmap& out) {
    out = Bitmap{};
    switch (id) {
        // These five numbers get the same picture.
        case 199:
        case 200:
        case 201:
        case 202:
        case 203:
            Strip(Face::kTab, 104, 24, out);
            return true;
        case 191:
            Strip(Face::kButton, 96, 24, out);
            return true;
        case 179:
            Strip(Face::kChevronDown, 104, 12, out);
            return true;
        case 195:
            Strip(Face::kChevronUp, 104, 12, out);
            return true;
        default:
            return false;
    }
}

}  // namespace pixvane::res
