#include "resources/ButtonPictures.h"

#include <QImage>
#include <QPainter>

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
    return false;
}

}  // namespace pixvane::res
