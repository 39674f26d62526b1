/*
 * Paints the storyboard's buttons and effect cards anew on each request. LoadStoryboardPicture
 * turns a number into a sign and a pressed flag for Button, or hands the number on to EffectCard;
 * both store their result through StorePainted. Both start from a white ground, so the pictures
 * are opaque throughout, including the corners outside a button's rounded face.
 */
#include "resources/StoryboardPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "resources/StartupPictures.h"

namespace pixvane::res {
namespace {

enum Sign { kPlay, kPause, kToStart, kToEnd };

// A rounded button face with its sign; pressed faces are darker and the
// sign sits one pixel lower and to the right.
void Button(Sign sign, bool pressed, Bitmap& out) {
    QImage image(28, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 24);
    // The normal face gets darker towards the bottom and the pressed one lighter, so the pressed
    // button looks sunken.
    face.setColorAt(0, pressed ? QColor(188, 192, 202) : QColor(252, 252, 253));
    face.setColorAt(1, pressed ? QColor(214, 217, 224) : QColor(222, 225, 232));
    p.setPen(QPen(QColor(140, 146, 160), 1));
    p.setBrush(face);
    // The half-pixel inset centres the one-pixel pen on the border pixels: the left line covers x
    // = 0 to 1 and the right one 27 to 28. On whole coordinates smoothing would spread each line
    // over two pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, 27, 23), 4, 4);
    const qreal d = pressed ? 1 : 0;
    // Moves only what is drawn from here on; the face is already painted and stays in place.
    p.translate(d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(52, 60, 78));
    QPainterPath path;
    switch (sign) {
        case kPlay:
            path.moveTo(10, 6);
            path.lineTo(20, 12);
            path.lineTo(10, 18);
            path.closeSubpath();
            break;
        case kPause:
            // The bars cover 9 to 12.5 and 15.5 to 19, so the sign is centred on x = 14, half the
            // button's width.
            path.addRect(QRectF(9, 6, 3.5, 12));
            path.addRect(QRectF(15.5, 6, 3.5, 12));
            break;
        case kToStart:
            path.addRect(QRectF(7, 6, 2.5, 12));
            path.moveTo(20, 6);
            path.lineTo(10.5, 12);
            path.lineTo(20, 18);
            path.closeSubpath();
            break;
        // The mirror image of kToStart about x = 14: the bar at 7 to 9.5 becomes 18.5 to 21, and
        // the triangle's tip moves from 10.5 to 17.5.
        case kToEnd:
            path.addRect(QRectF(18.5, 6, 2.5, 12));
            path.moveTo(8, 6);
            path.lineTo(17.5, 12);
            path.lineTo(8, 18);
            path.closeSubpath();
            break;
    }
    p.drawPath(path);
    p.end();
    StorePainted(image, out);
}

// The fixed effect images: a small framed card with a sign.
void EffectCard(unsigned id, Bitmap& out) {
    QImage image(32, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(236, 238, 242));
    p.drawRect(QRectF(0.5, 0.5, 31, 23));
    switch (id) {
        case 172:  // no effect: a straight cut, two halves meeting
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(120, 150, 200));
            // The halves run from 1 to 16 and from 16 to 31, filling the card but leaving its
            // one-pixel black frame visible.
            p.drawRect(QRectF(1, 1, 15, 22));
            p.setBrush(QColor(200, 160, 110));
            p.drawRect(QRectF(16, 1, 15, 22));
            break;
        case 171:  // no thumbnail: a soft blend of the two
        {
            // Both points have the same y, so the colours change only from left to right. They are
            // the two colours of the straight cut.
            QLinearGradient blend(1, 0, 31, 0);
            blend.setColorAt(0, QColor(120, 150, 200));
            blend.setColorAt(1, QColor(200, 160, 110));
            p.setPen(Qt::NoPen);
            p.setBrush(blend);
            p.drawRect(QRectF(1, 1, 30, 22));
            break;
        }
        case 170:  // not loaded: a question mark
            p.setPen(QPen(QColor(170, 40, 40), 1));
            p.setFont(QFont("Liberation Sans", 12, QFont::Bold));
            p.drawText(QRectF(0, 0, 32, 24), Qt::AlignCenter, "?");
            break;
        default:  // 169, the empty key: a grey dash
            p.setPen(QPen(QColor(140, 140, 140), 2));
            p.drawLine(QPointF(10, 12), QPointF(22, 12));
            break;
    }
    p.end();
    StorePainted(image, out);
}

}  // namespace

bool LoadStoryboardPicture(unsigned id, Bitmap& out) {
    // An unknown number therefore returns false with a fresh Bitmap, not the caller's old picture.
    out = Bitmap{};
    switch (id) {
        case 187:
        case 188:
            Button(kPlay, id == 188, out);
            return true;
        // In this pair the pressed picture has the lower number; in the other three it has the
        // higher one.
        case 198:
        case 197:
            Button(kPause, id == 197, out);
            return true;
        case 189:
        case 190:
            Button(kToStart, id == 190, out);
            return true;
        case 177:
        case 178:
            Button(kToEnd, id == 178, out);
            return true;
        case 169:
        case 170:
        case 171:
        case 172:
            EffectCard(id, out);
            return true;
        default:
            return false;
    }
}

}  // namespace pixvane::res
