#pragma once

// The pictures of the start-up and About windows, drawn with Qt's painter
// (their lettering needs the desktop's fonts, so a QGuiApplication):
//
//   196  the banner: the program's name over a dusk sky (480 x 250)
//   223  a strip of four slides on film (152 x 36)
//
// and the icons by number, whose pixels of alpha 0 are transparent:
//
//   127  the tip of the day's light bulb (32 x 32)

#include "resources/Bitmaps.h"

class QImage;

namespace pixvane::res {

bool LoadStartupPicture(unsigned id, Bitmap& out);
// Also the album views' badges (AlbumPictures.h).
bool LoadIconPicture(unsigned id, Bitmap& out);

// A painted picture in the library's form; as an icon, every pixel is then
// either drawn (opaque) or transparent, since a mask has no half measures.
void StorePainted(const QImage& image, Bitmap& out);
void StorePaintedIcon(const QImage& image, Bitmap& out);

}  // namespace pixvane::res
