#pragma once

// Device contexts: memory DCs drawing into the bitmap selected into them,
// window DCs drawing on a raster the window gives (its backing store during
// a paint, at the screen's device pixel ratio), and the screen DC, which
// only measures. A DC keeps GDI's state: selected bitmap, font, pen and
// brush, text and background colours, background mode, text alignment, mix
// mode, stretch mode, window and viewport origins, the clip region, the
// saved states of SaveDC and an open or closed path. Coordinates are the
// Parts' logical pixels; a DC maps them to device units by its origins and
// on to the raster's physical pixels, keeping GDI's rule that a rectangle
// excludes its right and bottom edge.

#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/Pen.h"
#include "platform/gdi/Raster.h"

constexpr int TRANSPARENT = 1, OPAQUE = 2;

constexpr UINT TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6;
constexpr UINT TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;

constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, ANSI_VAR_FONT = 12,
              SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17;

constexpr UINT CLR_INVALID = 0xFFFFFFFF;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

class DeviceContext : public GdiObject {
public:
    struct State {
        GdiObject* bitmap = nullptr;  // memory DCs only
        GdiObject* font = nullptr;
        GdiObject* pen = nullptr;
        GdiObject* brush = nullptr;
        COLORREF textColour = 0x000000;
        COLORREF bkColour = 0xFFFFFF;
        int bkMode = OPAQUE;
        UINT textAlign = TA_LEFT | TA_TOP;
        POINT position{0, 0};  // the pen's, for MoveToEx and LineTo
        int mix = R2_COPYPEN;  // SetROP2
        int stretchMode = 1;   // SetStretchBltMode, BLACKONWHITE
        POINT windowOrg{0, 0}, viewportOrg{0, 0};
        bool clipped = false;
        QRegion clip;  // device units, when clipped
    };

    // A memory DC (with the default bitmap) or the screen's, which only
    // measures.
    explicit DeviceContext(bool memory);
    // A window's DC drawing on raster, inside visible (device units; the
    // update region of a paint).
    DeviceContext(std::shared_ptr<PixelRaster> raster, QRegion visible);
    ~DeviceContext() override;
    int Describe(int, void*) const override { return 0; }

    bool memory() const { return m_memory; }
    State& state() { return m_state; }
    const State& state() const { return m_state; }

    // The font selected, realised; null when no outline font is installed.
    std::shared_ptr<const RealizedFont> font() const;
    // Replaces the object of its kind; the previous one, or null when the
    // object cannot be selected here.
    GdiObject* Select(GdiObject* object);
    int Save();
    bool Restore(int level);

    // Where drawing lands, null when nowhere (the screen DC, a memory DC
    // without pixels).
    PixelRaster* raster();
    // Physical pixels per logical one.
    double scale();
    // The scale of bitmaps and DCs made compatible with this one.
    double compatibleScale();
    void setCompatibleScale(double scale) { m_compatibleScale = scale; }

    // Logical coordinates to device units (the origins) and on to the
    // raster's physical pixels.
    QPoint toDevice(int x, int y) const;
    QRect toDevice(const QRect& logical) const;
    QRect toPhysical(const QRect& device);
    // The clip in device units: the DC's clip region within what the
    // window shows (or the bitmap); empty when nothing can be drawn.
    const QRegion& deviceClip();
    // The clip changed (a region selected, a state restored).
    void clipChanged() { m_clipValid = false; }

    // Drawing in logical coordinates, inside the clip and, when given,
    // inside clip as well.
    void Fill(const QRect& logical, COLORREF colour, int mix, const QRect* clip = nullptr);
    void Fill(const std::vector<QRect>& logical, COLORREF colour, int mix);
    // With a solid or pattern brush (nothing for the null brush).
    void FillBrush(const QRect& logical, const BrushObject& brush, int mix);
    void FillBrush(const std::vector<QRect>& logical, const BrushObject& brush, int mix);
    // Draws a glyph in the colour with its pen at (x, y), filled or, with
    // stroke above 0, stroked that wide; or fills a rectangle with it.
    void DrawGlyph(const RealizedFont& font, char32_t c, int x, int y, int stroke, COLORREF colour,
                   const QRect* clip);
    void FillSolid(const QRect& rect, COLORREF colour, const QRect* clip) {
        Fill(rect, colour, R2_COPYPEN, clip);
    }
    // A path in logical coordinates, filled or stroked.
    void FillPath(const QPainterPath& path, COLORREF colour, double stroke, bool antialias);
    // The picture's from rectangle (its own pixels) onto the logical
    // rectangle to.
    void Draw(const QImage& picture, const QRect& from, const QRect& to, const RasterCopy& how);
    // The pixels of a logical rectangle as a copy's source: the picture, its
    // rectangle there and how its rows lie. False when nothing can be read.
    bool Source(const QRect& logical, QImage* picture, QRect* from, bool* bottomUp);
    // The colour of a logical pixel, CLR_INVALID outside the pixels.
    COLORREF Pixel(int x, int y);

    // Path bracket: while open, text adds its glyphs (and other figures to
    // path) here instead of drawing. antialiased: they came from
    // antialiased fonts.
    struct PathGlyph {
        std::shared_ptr<const RealizedFont> font;
        char32_t code = 0;
        int x = 0, y = 0;  // the pen on the baseline
    };
    bool pathOpen = false;
    bool pathClosed = false;
    bool pathAntialiased = false;
    std::vector<PathGlyph> pathGlyphs;
    QPainterPath path;

private:
    void hold(State& s);
    void release(State& s);
    // The physical clip, cut further to a logical rectangle when given.
    const QRegion& physicalClip(const QRect* logical);

    bool m_memory;
    State m_state;
    std::vector<State> m_saved;
    std::shared_ptr<PixelRaster> m_raster;  // a window's; a memory DC's over its bitmap
    GdiObject* m_rasterBitmap = nullptr;
    QRegion m_visible;  // a window DC's, device units
    double m_compatibleScale = 1;
    bool m_clipValid = false;
    QRegion m_clipDevice;
    QRegion m_clipPhysical;
    QRect m_extraRect;
    QRegion m_extraClip;
};

// A memory DC compatible with dc (the screen for null), with the default
// one-pixel bitmap, the system font, black pen and white brush; bitmaps
// made compatible with it have dc's pixels per logical pixel.
HDC CreateCompatibleDC(HDC dc);
// A window's DC over raster, drawing inside visible (device units).
HDC CreateRasterDC(std::shared_ptr<PixelRaster> raster, QRegion visible);
BOOL DeleteDC(HDC dc);
// The screen's DC for a null window; window DCs come with the windows.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

HGDIOBJ GetStockObject(int index);
// GetStockObject(index) gives a font of that description from now on (the
// desktop's GUI font); the font it gave before stays valid.
void SetStockFont(int index, const LOGFONT& font);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// The new level, 0 on failure. RestoreDC takes a level or, negative, how
// many levels back.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

COLORREF SetTextColor(HDC dc, COLORREF colour);  // the previous, CLR_INVALID on failure
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);  // the previous, 0 on failure
int GetBkMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);  // the previous, GDI_ERROR on failure
UINT GetTextAlign(HDC dc);
int GetDeviceCaps(HDC dc, int index);  // LOGPIXELSX and LOGPIXELSY

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Drawing is done when a call returns.
BOOL GdiFlush();

BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
// Fills the closed path with the brush and strokes it with the pen, then
// discards it.
BOOL StrokeAndFillPath(HDC dc);
