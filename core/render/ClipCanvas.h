#pragma once

// The transparent canvas of one clip, of the output's size, and the affine
// drawer that places a picture on it.

#include <memory>

#include "platform/win/Types.h"
#include "util/ImageView.h"

class CClipCanvas {
public:
    CClipCanvas(const int size[2], int bottomUp);
    ~CClipCanvas();
    CClipCanvas(const CClipCanvas&) = delete;
    CClipCanvas& operator=(const CClipCanvas&) = delete;

    BOOL GetView(ImageView** view, RECT* dirty);
    // The view and the dirty rectangle, for the warp to write.
    BOOL GetViewRef(ImageView** view, RECT** dirty);
    // Lays the canvas (its dirty rectangle, or all of it over an under-image)
    // on target, premultiplied over (or plus); used receives the rectangle.
    BOOL Composite(ImageView* target, ImageView* under, BOOL plus, RECT* used);
    void Free();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    BOOL IsBottomUp() const { return m_bottomUp; }
    const RECT& GetDirty() const { return m_dirty; }

    // Fills with 0 whatever may hold pixels (the canvas is clear elsewhere)
    // and empties the dirty rectangle. Pixels inside keep are left as they
    // are: the caller overwrites every one of them next.
    BOOL ClearAll(const RECT* keep = nullptr);
    // The canvas outside this rectangle is known to be clear.
    void Touch(const RECT& r);
    // Counts the clears (every warp begins with one), so a source can tell
    // whether the canvas still holds what it drew last.
    unsigned GetGeneration() const { return m_generation; }

private:
    int m_width = 0;
    int m_height = 0;
    int m_bottomUp = 0;
    std::unique_ptr<ImageView> m_view;
    BYTE* m_pixels = nullptr;
    int m_stride = 0;
    RECT m_dirty{0, 0, 0, 0};
    RECT m_touched{0, 0, 0, 0};  // where pixels may be non-zero
    bool m_everCleared = false;  // the block is not cleared at creation
    unsigned m_generation = 0;
};

class CClipWarp {
public:
    CClipWarp(CClipCanvas* canvas, double pixelAspect);

    BOOL Clear();
    // Draws source's area of interest: x, y in pixels from the canvas centre
    // (y towards higher memory rows), rotation in radians counter-clockwise,
    // opacity 0..255. area: the picture's own pixels inside the area of
    // interest when the rest of it is a clear margin (none: all of it).
    BOOL Draw(ImageView* source, double x, double y, double sx, double sy, double rotation,
              double opacity, const RECT* area = nullptr);

    const double (&GetCoefficients() const)[2][3] { return m_coeffs; }
    CClipCanvas* GetCanvas() const { return m_canvas; }

private:
    CClipCanvas* m_canvas;
    double m_inverseAspect;
    double m_centreX;
    double m_centreY;
    double m_coeffs[2][3] = {{1, 0, 0}, {0, 1, 0}};
};

// Rectangle helpers (top-down, right and bottom exclusive).
inline bool RectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
RECT RectUnion(const RECT& a, const RECT& b);
RECT RectIntersect(const RECT& a, const RECT& b);
