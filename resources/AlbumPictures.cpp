/*
 * Draws the album's placeholder thumbnails and badges in code. LoadAlbumPicture and LoadAlbumIcon
 * choose a drawing function by number; it paints a QImage, ends the painter and hands the image on
 * with the caller's Bitmap, to StorePainted for pictures and StorePaintedIcon for badges.
 * Coordinates are absolute within a square of 96 or 16 pixels, so another size needs new numbers.
 */
#include "resources/AlbumPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "resources/StartupPictures.h"

namespace pixvane::res {
namespace {

// Also the light edge of the stroke in NoPicture, so a change here shows in both places.
const QColor kGround(246, 246, 248);
const QColor kFrame(196, 198, 206);
const QColor kInk(112, 116, 128);

// The light card the placeholders stand on, the size of a thumbnail.
void Card(QPainter& p, QImage& image) {
    // A new QImage holds undefined pixels, so it is filled before anything is painted.
    image.fill(Qt::white);
    // The painter stays active on image when Card returns; the caller goes on drawing with it and
    // must end it.
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kFrame, 1));
    p.setBrush(kGround);
    // The half-pixel offset puts the 1-pixel pen exactly on the outermost pixels: at a width of 96
    // the frame runs from 0.5 to 95.5.
    p.drawRect(QRectF(0.5, 0.5, image.width() - 1, image.height() - 1));
}

void Pending(Bitmap& out) {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    QPainter p;
    Card(p, image);
    // Two bulbs meeting at a narrow neck, between two plates.
    QPainterPath glass;
    // The outline is symmetric about 48 in both directions: 22 wide at the plates and 4 wide at
    // the neck, from 46 to 50.
    glass.moveTo(37, 31);
    glass.lineTo(59, 31);
    glass.cubicTo(59, 42, 50, 44, 50, 48);
    glass.cubicTo(50, 52, 59, 54, 59, 65);
    glass.lineTo(37, 65);
    glass.cubicTo(37, 54, 46, 52, 46, 48);
    glass.cubicTo(46, 44, 37, 42, 37, 31);
    glass.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(glass);
    // Sand: what is left above, the trickle, the heap below.
    const QColor sand(222, 178, 96);
    p.save();
    // The upper sand and the heap reach past the glass, and the clip trims them to its curve.
    p.setClipPath(glass);
    p.setBrush(sand);
    p.drawRect(QRectF(30, 39, 36, 10));
    p.drawRect(QRectF(47.2, 46, 1.6, 14));
    QPainterPath heap;
    heap.moveTo(36, 66);
    heap.cubicTo(40, 60, 44, 57, 48, 57);
    heap.cubicTo(52, 57, 56, 60, 60, 66);
    heap.closeSubpath();
    p.drawPath(heap);
    // Drops the clip, which would otherwise cut off the outer half of the outline and both plates.
    p.restore();
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(Qt::NoBrush);
    // Outlined after the sand, so the ink covers the sand's trimmed edge.
    p.drawPath(glass);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(33, 26, 30, 5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(33, 65, 30, 5), 1.5, 1.5);
    p.end();
    StorePainted(image, out);
}

void NoPicture(Bitmap& out) {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    QPainter p;
    Card(p, image);
    // A picture sign: a frame with hills and a sun...
    const QRectF frame(27, 31, 42, 34);
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(frame, 2, 2);
    QPainterPath hills;
    hills.moveTo(29, 63);
    hills.lineTo(40, 49);
    hills.lineTo(48, 57);
    hills.lineTo(54, 51);
    hills.lineTo(67, 63);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 174, 184));
    p.drawPath(hills);
    p.drawEllipse(QPointF(57, 41), 4, 4);
    // ...struck through, with a light edge so the stroke reads on it.
    p.setPen(QPen(kGround, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(25, 71), QPointF(71, 25));
    // The same line again at half the width: 3.5 on top of 7 leaves 1.75 pixels of light edge on
    // either side.
    p.setPen(QPen(QColor(196, 72, 60), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(25, 71), QPointF(71, 25));
    p.end();
    StorePainted(image, out);
}

// A slide without media: a grey screen crossed corner to corner, as the
// slide itself shows.
void DrawEmptySlide(QPainter& p, const QRectF& screen, double line) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(104, 106, 112));
    p.drawRect(screen);
    p.setPen(QPen(QColor(160, 162, 168), line));
    p.drawLine(screen.topLeft(), screen.bottomRight());
    p.drawLine(screen.topRight(), screen.bottomLeft());
    // Without this the border rectangle would be filled and hide the diagonals.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(72, 74, 80), line));
    const double in = line / 2;
    p.drawRect(screen.adjusted(in, in, -in, -in));
}

void EmptySlide(Bitmap& out) {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred in the square: 10 pixels are left on both sides, 18 above and below.
    DrawEmptySlide(p, QRectF(10, 18, 76, 60), 2);
    p.end();
    StorePainted(image, out);
}

void EmptySlideSmall(Bitmap& out) {
    // Clear around the screen, so it sits on the row's own colour.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Antialiasing stays off here, so pixels are either opaque or clear and no half-transparent
    // fringe mixes with the row.
    DrawEmptySlide(p, QRectF(1, 3, 14, 11), 1);
    p.end();
    StorePainted(image, out);
}

// Badges stand on any picture: dark ink with a light edge.
const QColor kBadgeInk(40, 42, 52);

void CaptionBadge(Bitmap& out) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(0.5, 0.5, 15, 11), 3, 3);
    QPainterPath tail;
    tail.moveTo(3, 11);
    tail.lineTo(3, 15.5);
    tail.lineTo(8, 11);
    tail.closeSubpath();
    p.setPen(QPen(kBadgeInk, 1));
    p.setBrush(Qt::white);
    // United into one shape so that no line runs between bubble and tail. The tail starts at 11,
    // just inside the bubble's lower edge at 11.5.
    p.drawPath(bubble.united(tail));
    // Smoothing is off for the letter: its whole-number rectangles fill whole pixels and stay
    // sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kBadgeInk);
    p.drawRect(4, 3, 8, 2);  // the T's bar
    p.drawRect(7, 5, 2, 5);  // and its stem
    p.end();
    StorePaintedIcon(image, out);
}

void SoundBadge(Bitmap& out) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Two quavers joined by a beam.
    QPainterPath note;
    note.addEllipse(QPointF(4.2, 12.4), 2.7, 2.1);
    note.addEllipse(QPointF(11.4, 11.0), 2.7, 2.1);
    note.addRect(QRectF(5.7, 3.4, 1.4, 9.0));
    note.addRect(QRectF(12.9, 2.0, 1.4, 9.0));
    QPainterPath beam;
    // The beam follows the stem tops, from 3.4 on the left to 2.0 at 14.3, the right edge of the
    // second stem (12.9 + 1.4).
    beam.moveTo(5.7, 3.4);
    beam.lineTo(14.3, 2.0);
    beam.lineTo(14.3, 4.6);
    beam.lineTo(5.7, 6.0);
    beam.closeSubpath();
    note = note.united(beam);
    // Half of the 2-pixel stroke lies outside the note. The fill must come second: it covers the
    // inner half and leaves a white edge 1 pixel wide.
    p.strokePath(note, QPen(Qt::white, 2.0));
    p.fillPath(note, kBadgeInk);
    p.end();
    StorePaintedIcon(image, out);
}

}  // namespace

bool LoadAlbumPicture(unsigned id, Bitmap& out) {
    // Cleared first, so an unknown number leaves an empty picture along with the false result.
    out = Bitmap{};
    switch (id) {
        case 173:
            Pending(out);
            return true;
        case 182:
            EmptySlide(out);
            return true;
        case 183:
            EmptySlideSmall(out);
            return true;
        case 206:
            NoPicture(out);
            return true;
        default:
            return false;
    }
}

bool LoadAlbumIcon(unsigned id, Bitmap& out) {
    // Badge numbers are answered here and refused by LoadAlbumPicture, so a caller must know which
    // kind it asks for.
    out = Bitmap{};
    switch (id) {
        case 229:
            CaptionBadge(out);
            return true;
        case 230:
            SoundBadge(out);
            return true;
        default:
            return false;
    }
}

}  // namespace pixvane::res
