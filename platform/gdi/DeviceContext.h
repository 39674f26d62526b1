#pragma once

// Device contexts: memory DCs drawing into the DIB section selected into
// them, and the screen DC, which only measures (nothing here has a screen).
// A DC keeps GDI's state: selected bitmap, font, pen and brush, text and
// background colours, background mode, text alignment, the saved states of
// SaveDC and an open or closed path. Drawing goes through QPainter on the
// bitmap's pixels, keeping GDI's rule that a rectangle excludes its right
// and bottom edge.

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
    };

    explicit DeviceContext(bool memory);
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

    // The pixels drawn into, null when the DC has none (the screen DC).
    // bottomUp: picture row 0 is the last row in memory.
    QImage* surface(bool& bottomUp);
    // A painter over the surface in picture coordinates; false when there
    // is nothing to draw into.
    bool BeginPaint(QPainter& painter);
    // Draws a glyph in the colour with its pen at (x, y), filled or, with
    // stroke above 0, stroked that wide; or fills a rectangle with it;
    // inside clip only, when given.
    void DrawGlyph(const RealizedFont& font, char32_t c, int x, int y, int stroke, COLORREF colour,
                   const QRect* clip);
    void FillSolid(const QRect& rect, COLORREF colour, const QRect* clip);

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

    bool m_memory;
    State m_state;
    std::vector<State> m_saved;
    QImage m_image;
};

// A memory DC compatible with the screen (whatever dc is given), with the
// default one-pixel bitmap, the system font, black pen and white brush.
HDC CreateCompatibleDC(HDC dc);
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
