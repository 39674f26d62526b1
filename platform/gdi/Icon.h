#pragma once

// Icons: a colour image over an AND mask, drawn as Windows draws them (the
// target kept where the mask is white, then the colour XORed in), and the
// one-colour "ink" of an image that disabled and mono states paint.

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"

struct ICONINFO {
    BOOL fIcon;  // TRUE: an icon, its hot spot the centre
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;  // white where the icon is transparent
    HBITMAP hbmColor;
};

class IconObject : public GdiObject {
public:
    IconObject(QImage colour, QImage mask, POINT hotspot)
        : GdiObject(GdiKind::Icon),
          m_colour(std::move(colour)),
          m_mask(std::move(mask)),
          m_hotspot(hotspot) {}
    int Describe(int, void*) const override { return 0; }
    int width() const { return m_colour.width(); }
    int height() const { return m_colour.height(); }
    const QImage& colour() const { return m_colour; }  // RGB32
    const QImage& mask() const { return m_mask; }      // RGB32, same size
    POINT hotspot() const { return m_hotspot; }

private:
    QImage m_colour;
    QImage m_mask;
    POINT m_hotspot;
};
using HICON = IconObject*;

// Copies both bitmaps (24 or 32 bits); a null mask makes every pixel
// opaque. Null without a colour bitmap or when the mask's size differs.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL DestroyIcon(HICON icon);
// New 32-bit bitmaps of the colour image and the mask, the caller's to
// delete, and the hot spot.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// Paints in one colour the pixels of the icon (or, with a null icon, of the
// bitmap) that are not white once drawn on white, the image's top-left
// corner at (x, y), at most cx x cy of it. What DrawState's disabled look
// draws twice.
BOOL DrawImageInk(HDC dc, HICON icon, HBITMAP bitmap, int x, int y, int cx, int cy,
                  COLORREF colour);
