#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include <QTransform>

namespace {

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

LOGFONT StockLogFont(LONG height, LONG weight, const char* face) {
    LOGFONT f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    f.lfCharSet = ANSI_CHARSET;
    std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", face);
    return f;
}

struct StockObjects {
    GdiObject* objects[DEFAULT_GUI_FONT + 1] = {};
    GdiObject* defaultBitmap = nullptr;

    StockObjects() {
        auto brush = [&](int i, UINT style, COLORREF c) {
            objects[i] = GdiObject::RegisterStock(new BrushObject(style, c));
        };
        brush(WHITE_BRUSH, BS_SOLID, 0xFFFFFF);
        brush(LTGRAY_BRUSH, BS_SOLID, 0xC0C0C0);
        brush(GRAY_BRUSH, BS_SOLID, 0x808080);
        brush(DKGRAY_BRUSH, BS_SOLID, 0x404040);
        brush(BLACK_BRUSH, BS_SOLID, 0x000000);
        brush(NULL_BRUSH, BS_NULL, 0);
        objects[WHITE_PEN] = GdiObject::RegisterStock(new PenObject(PS_SOLID, 0, 0xFFFFFF));
        objects[BLACK_PEN] = GdiObject::RegisterStock(new PenObject(PS_SOLID, 0, 0x000000));
        objects[NULL_PEN] = GdiObject::RegisterStock(new PenObject(PS_NULL, 0, 0));
        objects[ANSI_VAR_FONT] =
            GdiObject::RegisterStock(new FontObject(StockLogFont(12, FW_NORMAL, "MS Sans Serif")));
        objects[SYSTEM_FONT] =
            GdiObject::RegisterStock(new FontObject(StockLogFont(16, FW_BOLD, "System")));
        objects[DEFAULT_GUI_FONT] =
            GdiObject::RegisterStock(new FontObject(StockLogFont(-11, FW_NORMAL, "MS Shell Dlg")));
        // A memory DC starts with a one-pixel bitmap, which drawing may touch.
        defaultBitmap = GdiObject::RegisterStock(new BitmapObject(1, 1, 32, false));
    }
};

StockObjects& Stock() {
    static StockObjects stock;
    return stock;
}

DeviceContext* Live(HDC dc) {
    return static_cast<DeviceContext*>(GdiObject::Lookup(dc, GdiKind::DeviceContext));
}

}  // namespace

DeviceContext::DeviceContext(bool memory) : GdiObject(GdiKind::DeviceContext), m_memory(memory) {
    StockObjects& stock = Stock();
    if (memory)
        m_state.bitmap = stock.defaultBitmap;
    m_state.font = stock.objects[SYSTEM_FONT];
    m_state.pen = stock.objects[BLACK_PEN];
    m_state.brush = stock.objects[WHITE_BRUSH];
    hold(m_state);
}

DeviceContext::~DeviceContext() {
    release(m_state);
    for (State& s : m_saved)
        release(s);
}

void DeviceContext::hold(State& s) {
    for (GdiObject** o : {&s.bitmap, &s.font, &s.pen, &s.brush})
        if (*o)
            *o = GdiObject::Acquire(*o, (*o)->kind());
}

void DeviceContext::release(State& s) {
    for (GdiObject* o : {s.bitmap, s.font, s.pen, s.brush})
        GdiObject::Release(o);
}

std::shared_ptr<const RealizedFont> DeviceContext::font() const {
    auto* font = static_cast<const FontObject*>(m_state.font);
    return font ? font->realized() : nullptr;
}

GdiObject* DeviceContext::Select(GdiObject* handle) {
    GdiObject* object = GdiObject::Lookup(handle);
    if (!object)
        return nullptr;
    GdiObject** slot = nullptr;
    switch (object->kind()) {
        case GdiKind::Bitmap: {
            auto* bitmap = static_cast<BitmapObject*>(object);
            if (!m_memory || (bitmap->bitCount() != 32 && bitmap->bitCount() != 24))
                return nullptr;
            slot = &m_state.bitmap;
            break;
        }
        case GdiKind::Font:
            slot = &m_state.font;
            break;
        case GdiKind::Pen:
            slot = &m_state.pen;
            break;
        case GdiKind::Brush:
            slot = &m_state.brush;
            break;
        default:
            return nullptr;
    }
    if (!GdiObject::Acquire(object, object->kind()))
        return nullptr;
    GdiObject* previous = *slot;
    *slot = object;
    GdiObject::Release(previous);
    return previous;
}

int DeviceContext::Save() {
    State copy = m_state;
    hold(copy);
    m_saved.push_back(copy);
    return static_cast<int>(m_saved.size());
}

bool DeviceContext::Restore(int level) {
    const int count = static_cast<int>(m_saved.size());
    if (level < 0)
        level = count + 1 + level;
    if (level < 1 || level > count)
        return false;
    release(m_state);
    m_state = m_saved[level - 1];
    for (int i = level; i < count; ++i)
        release(m_saved[i]);
    m_saved.resize(level - 1);
    return true;
}

QImage* DeviceContext::surface(bool& bottomUp) {
    auto* bitmap = static_cast<BitmapObject*>(m_state.bitmap);
    if (!bitmap || !bitmap->bits())
        return nullptr;
    // Made anew each time: the bitmap may have been swapped since.
    m_image = bitmap->memoryImage();
    bottomUp = bitmap->bottomUp();
    return &m_image;
}

bool DeviceContext::BeginPaint(QPainter& painter) {
    bool bottomUp = false;
    QImage* image = surface(bottomUp);
    if (!image || !painter.begin(image))
        return false;
    if (bottomUp)
        painter.setTransform(QTransform(1, 0, 0, -1, 0, image->height()));
    return true;
}

namespace {

// Where a mask or a rectangle meets the bitmap (and the clip).
QRect Visible(const QRect& area, const BitmapObject& bitmap, const QRect* clip) {
    QRect r = area.intersected(QRect(0, 0, bitmap.width(), bitmap.height()));
    return clip ? r.intersected(*clip) : r;
}

// Source-over of an opaque colour at coverage a onto premultiplied pixels
// (B, G, R and, for 32 bits, A).
inline void Over(std::uint8_t* px, const std::uint8_t bgr[3], unsigned a, int bytes) {
    if (a == 255) {
        px[0] = bgr[0];
        px[1] = bgr[1];
        px[2] = bgr[2];
        if (bytes == 4)
            px[3] = 255;
        return;
    }
    const unsigned keep = 255 - a;
    auto mix = [&](unsigned src, unsigned dst) {
        const unsigned v = src * a + dst * keep + 128;
        return std::uint8_t((v + (v >> 8)) >> 8);
    };
    px[0] = mix(bgr[0], px[0]);
    px[1] = mix(bgr[1], px[1]);
    px[2] = mix(bgr[2], px[2]);
    if (bytes == 4)
        px[3] = mix(255, px[3]);
}

}  // namespace

void DeviceContext::DrawGlyph(const RealizedFont& font, char32_t c, int x, int y, int stroke,
                              COLORREF colour, const QRect* clip) {
    auto* bitmap = static_cast<BitmapObject*>(m_state.bitmap);
    if (!bitmap || !bitmap->bits())
        return;
    const std::shared_ptr<const GlyphMask> cached = font.mask(c, stroke);
    if (!cached) {
        // Too large to keep as coverage: from the outline.
        QPainter painter;
        if (!BeginPaint(painter))
            return;
        if (clip)
            painter.setClipRect(*clip);
        painter.setRenderHint(QPainter::Antialiasing, font.antialiased());
        // A copy of its own: painting fills caches inside the shared glyph.
        QPainterPath path;
        path.addPath(font.glyph(c).path);
        path.translate(x, y);
        if (stroke > 0)
            painter.strokePath(
                path, QPen(ToQColor(colour), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        else
            painter.fillPath(path, ToQColor(colour));
        return;
    }
    const GlyphMask& mask = *cached;
    if (mask.width <= 0)
        return;
    const QRect area(x + mask.left, y + mask.top, mask.width, mask.height);
    const QRect r = Visible(area, *bitmap, clip);
    const std::uint8_t bgr[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    const int bytes = bitmap->bitCount() / 8;
    for (int py = r.top(); py <= r.bottom(); ++py) {
        const std::uint8_t* cover = mask.alpha.data() + std::size_t(py - area.top()) * mask.width;
        std::uint8_t* row = bitmap->row(py);
        for (int px = r.left(); px <= r.right(); ++px)
            if (const unsigned a = cover[px - area.left()])
                Over(row + px * bytes, bgr, a, bytes);
    }
}

void DeviceContext::FillSolid(const QRect& rect, COLORREF colour, const QRect* clip) {
    auto* bitmap = static_cast<BitmapObject*>(m_state.bitmap);
    if (!bitmap || !bitmap->bits())
        return;
    const QRect r = Visible(rect, *bitmap, clip);
    const std::uint8_t bgr[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    const int bytes = bitmap->bitCount() / 8;
    for (int py = r.top(); py <= r.bottom(); ++py) {
        std::uint8_t* row = bitmap->row(py);
        for (int px = r.left(); px <= r.right(); ++px)
            Over(row + px * bytes, bgr, 255, bytes);
    }
}

HDC CreateCompatibleDC(HDC) {
    return static_cast<HDC>(GdiObject::Register(new DeviceContext(true)));
}

BOOL DeleteDC(HDC dc) {
    DeviceContext* live = Live(dc);
    if (!live || !GdiObject::Unregister(live))
        return FALSE;
    delete live;
    return TRUE;
}

HDC GetDC(HWND window) {
    if (window)
        return nullptr;
    return static_cast<HDC>(GdiObject::Register(new DeviceContext(false)));
}

int ReleaseDC(HWND, HDC dc) {
    DeviceContext* live = Live(dc);
    if (!live || live->memory())
        return 0;
    return DeleteDC(live);
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index > DEFAULT_GUI_FONT)
        return nullptr;
    return std::atomic_ref<GdiObject*>(Stock().objects[index]).load(std::memory_order_acquire);
}

void SetStockFont(int index, const LOGFONT& font) {
    if (index != ANSI_VAR_FONT && index != SYSTEM_FONT && index != DEFAULT_GUI_FONT)
        return;
    GdiObject* made = GdiObject::RegisterStock(new FontObject(font));
    std::atomic_ref<GdiObject*>(Stock().objects[index]).store(made, std::memory_order_release);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContext* live = Live(dc);
    return live ? live->Select(object) : nullptr;
}

int SaveDC(HDC dc) {
    DeviceContext* live = Live(dc);
    return live ? live->Save() : 0;
}

BOOL RestoreDC(HDC dc, int saved) {
    DeviceContext* live = Live(dc);
    return live && live->Restore(saved) ? TRUE : FALSE;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    DeviceContext* live = Live(dc);
    if (!live)
        return CLR_INVALID;
    return std::exchange(live->state().textColour, colour & 0xFFFFFF);
}

COLORREF GetTextColor(HDC dc) {
    DeviceContext* live = Live(dc);
    return live ? live->state().textColour : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    DeviceContext* live = Live(dc);
    if (!live)
        return CLR_INVALID;
    return std::exchange(live->state().bkColour, colour & 0xFFFFFF);
}

COLORREF GetBkColor(HDC dc) {
    DeviceContext* live = Live(dc);
    return live ? live->state().bkColour : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
    DeviceContext* live = Live(dc);
    if (!live || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(live->state().bkMode, mode);
}

int GetBkMode(HDC dc) {
    DeviceContext* live = Live(dc);
    return live ? live->state().bkMode : 0;
}

UINT SetTextAlign(HDC dc, UINT align) {
    DeviceContext* live = Live(dc);
    if (!live)
        return GDI_ERROR;
    return std::exchange(live->state().textAlign, align);
}

UINT GetTextAlign(HDC dc) {
    DeviceContext* live = Live(dc);
    return live ? live->state().textAlign : GDI_ERROR;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!Live(dc))
        return 0;
    return index == LOGPIXELSX || index == LOGPIXELSY ? kGdiDpi : 0;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    DeviceContext* live = Live(dc);
    auto* b = static_cast<BrushObject*>(GdiObject::Lookup(brush, GdiKind::Brush));
    if (!live || !rect || !b)
        return 0;
    if (b->style() == BS_NULL || rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    if (b->style() == BS_PATTERN) {
        bool bottomUp = false;
        QImage* image = live->surface(bottomUp);
        if (!image)
            return 1;
        const QRect r =
            QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top)
                .intersected(image->rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                live->FillSolid(QRect(x, y, 1, 1), b->colourAt(x, y), nullptr);
        return 1;
    }
    QPainter painter;
    if (live->BeginPaint(painter)) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(rect->left, rect->top, double(rect->right) - rect->left,
                                double(rect->bottom) - rect->top),
                         ToQColor(b->colour()));
    }
    return 1;
}

BOOL GdiFlush() {
    return TRUE;
}

BOOL BeginPath(HDC dc) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    live->path = QPainterPath();
    live->path.setFillRule(Qt::WindingFill);
    live->pathGlyphs.clear();
    live->pathOpen = true;
    live->pathClosed = false;
    live->pathAntialiased = false;
    return TRUE;
}

BOOL EndPath(HDC dc) {
    DeviceContext* live = Live(dc);
    if (!live || !live->pathOpen)
        return FALSE;
    live->pathOpen = false;
    live->pathClosed = true;
    return TRUE;
}

BOOL StrokeAndFillPath(HDC dc) {
    DeviceContext* live = Live(dc);
    if (!live || !live->pathClosed)
        return FALSE;
    const QPainterPath path = std::exchange(live->path, QPainterPath());
    const std::vector<DeviceContext::PathGlyph> glyphs = std::exchange(live->pathGlyphs, {});
    live->pathClosed = false;
    const auto* brush = static_cast<const BrushObject*>(live->state().brush);
    const auto* pen = static_cast<const PenObject*>(live->state().pen);
    const bool fill = brush && brush->style() != BS_NULL;
    const bool stroke = pen && pen->style() != PS_NULL;
    const int width = pen ? std::max(1, pen->width()) : 1;
    // Every fill before any stroke: a glyph's fill never covers the
    // stroke of the one before it.
    auto figures = [&](bool stroking) {
        QPainter painter;
        if (path.isEmpty() || !live->BeginPaint(painter))
            return;
        painter.setRenderHint(QPainter::Antialiasing, live->pathAntialiased);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (stroking)
            painter.strokePath(path, QPen(ToQColor(pen->colour()), width, Qt::SolidLine,
                                          Qt::RoundCap, Qt::RoundJoin));
        else
            painter.fillPath(path, ToQColor(brush->colour()));
    };
    if (fill) {
        for (const DeviceContext::PathGlyph& g : glyphs)
            live->DrawGlyph(*g.font, g.code, g.x, g.y, 0, brush->colour(), nullptr);
        figures(false);
    }
    if (stroke) {
        for (const DeviceContext::PathGlyph& g : glyphs)
            live->DrawGlyph(*g.font, g.code, g.x, g.y, width, pen->colour(), nullptr);
        figures(true);
    }
    return TRUE;
}
