/*
 * Implements device contexts and the GDI calls on them: each call taking a DC looks its handle up
 * with Live and then works on the DeviceContext found. Drawing methods ask raster() for a target,
 * map logical coordinates through the origins to device units and on to physical pixels, and pass
 * the cached clip along. The state holds references to its selected objects, and each saved copy
 * holds its own. Whatever changes the bitmap or the clip must invalidate that cache. A path is
 * recorded between BeginPath and EndPath and used up by StrokeAndFillPath.
 */
#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include <QTransform>

#include "platform/gdi/Raster.h"

namespace {

LOGFONT StockLogFont(LONG height, LONG weight, const char* face) {
    LOGFONT f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    f.lfCharSet = ANSI_CHARSET;
    // Cuts a long face name to fit and always ends it with a null.
    std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", face);
    return f;
}

// Slots are indexed by the stock constants themselves. Indices without an object, such as 9 to 11,
// stay null, and GetStockObject returns that null.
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

// Built on first use, so it does not depend on the order in which static objects are initialised,
// and C++ makes that first use thread-safe.
StockObjects& Stock() {
    static StockObjects stock;
    return stock;
}

DeviceContext* Live(HDC dc) {
    return static_cast<DeviceContext*>(GdiObject::Lookup(dc, GdiKind::DeviceContext));
}

}  // namespace

// The pointers are first copied from the stock table, then hold() turns them into references,
// which the destructor gives back.
DeviceContext::DeviceContext(bool memory) : GdiObject(GdiKind::DeviceContext), m_memory(memory) {
    StockObjects& stock = Stock();
    if (memory)
        m_state.bitmap = stock.defaultBitmap;
    m_state.font = stock.objects[SYSTEM_FONT];
    m_state.pen = stock.objects[BLACK_PEN];
    m_state.brush = stock.objects[WHITE_BRUSH];
    hold(m_state);
}

DeviceContext::DeviceContext(std::shared_ptr<PixelRaster> raster, QRegion visible)
    : DeviceContext(false) {
    m_raster = std::move(raster);
    m_visible = std::move(visible);
    // Bitmaps made compatible with a window DC take the scale of the window's raster.
    m_compatibleScale = m_raster ? m_raster->scale() : 1;
}

DeviceContext::~DeviceContext() {
    release(m_state);
    for (State& s : m_saved)
        release(s);
}

// Stores what Acquire returns, so a state keeps only objects it has a reference to. A window DC's
// null bitmap is skipped.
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
            // Bitmaps go only into memory DCs; a window DC draws on the raster it was given.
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
    // The new object is acquired before the previous one is released, so selecting the same object
    // again never lets go of its reference in between.
    if (!GdiObject::Acquire(object, object->kind()))
        return nullptr;
    GdiObject* previous = *slot;
    *slot = object;
    GdiObject::Release(previous);
    // The bitmap's extent bounds the clip, so another bitmap makes the cached regions wrong.
    if (slot == &m_state.bitmap)
        clipChanged();
    return previous;
}

// The copy needs references of its own, since the current state may release its objects while the
// copy is still on the stack. The first save returns level 1.
int DeviceContext::Save() {
    State copy = m_state;
    hold(copy);
    m_saved.push_back(copy);
    return static_cast<int>(m_saved.size());
}

bool DeviceContext::Restore(int level) {
    const int count = static_cast<int>(m_saved.size());
    // Negative levels count back from the newest: with 3 saved, -1 becomes 3 and -3 becomes 1,
    // while -4 becomes 0 and is refused.
    if (level < 0)
        level = count + 1 + level;
    if (level < 1 || level > count)
        return false;
    release(m_state);
    // The saved state's references pass to m_state, so it is neither held again nor released. With
    // 3 saved and level 2, the second becomes current, the third is released and one stays on the
    // stack.
    m_state = m_saved[level - 1];
    for (int i = level; i < count; ++i)
        release(m_saved[i]);
    m_saved.resize(level - 1);
    clipChanged();
    return true;
}

// Gives a window DC its fixed raster and the screen DC null. A memory DC gets a raster over the
// selected bitmap's own pixels, kept until the bitmap changes.
PixelRaster* DeviceContext::raster() {
    if (!m_memory)
        return m_raster.get();
    auto* bitmap = static_cast<BitmapObject*>(m_state.bitmap);
    if (!bitmap || !bitmap->bits())
        return nullptr;
    // Made anew when another bitmap was selected.
    if (m_rasterBitmap != bitmap || !m_raster) {
        const QImage image = bitmap->memoryImage();
        m_raster = std::make_shared<ImageRaster>(image, bitmap->bottomUp(), QPoint(0, 0),
                                                 bitmap->scale(), QRegion(image.rect()), false);
        m_rasterBitmap = bitmap;
        // The clip was computed against the old raster's bounds and scale.
        m_clipValid = false;
    }
    return m_raster.get();
}

double DeviceContext::scale() {
    PixelRaster* r = raster();
    return r ? r->scale() : 1;
}

double DeviceContext::compatibleScale() {
    // The default bitmap is left out so that a fresh memory DC passes on the scale it inherited,
    // not that of the one-pixel bitmap.
    if (m_memory && m_state.bitmap != Stock().defaultBitmap)
        if (auto* bitmap = static_cast<BitmapObject*>(m_state.bitmap))
            return bitmap->scale();
    return m_compatibleScale;
}

// With a window origin of 4 and a viewport origin of 20, x = 10 becomes 26.
QPoint DeviceContext::toDevice(int x, int y) const {
    return QPoint(x - m_state.windowOrg.x + m_state.viewportOrg.x,
                  y - m_state.windowOrg.y + m_state.viewportOrg.y);
}

QRect DeviceContext::toDevice(const QRect& logical) const {
    return logical.translated(m_state.viewportOrg.x - m_state.windowOrg.x,
                              m_state.viewportOrg.y - m_state.windowOrg.y);
}

// Maps the edges and takes the size from their difference. Two rectangles that meet at 3 both map
// that edge by the same call, so they neither overlap nor leave a gap at fractional scales.
QRect DeviceContext::toPhysical(const QRect& device) {
    const double s = scale();
    if (s == 1)
        return device;
    const int l = ToPhysical(device.left(), s), t = ToPhysical(device.top(), s);
    // left() + width() is the excluded edge; QRect's right() would be one less.
    return QRect(l, t, ToPhysical(device.left() + device.width(), s) - l,
                 ToPhysical(device.top() + device.height(), s) - t);
}

// The device clip is filled in as a by-product of computing the physical one.
const QRegion& DeviceContext::deviceClip() {
    physicalClip(nullptr);
    return m_clipDevice;
}

const QRegion& DeviceContext::physicalClip(const QRect* logical) {
    // Must come before the test of m_clipValid, because raster() clears that flag when it builds a
    // new raster.
    PixelRaster* r = raster();
    if (!m_clipValid) {
        m_clipValid = true;
        // All cached regions are emptied first, so a DC without a raster ends up with an empty
        // clip.
        m_extraRect = QRect();
        m_extraClip = QRegion();
        m_clipDevice = QRegion();
        m_clipPhysical = QRegion();
        if (r) {
            if (m_memory) {
                // The bitmap's logical extent.
                const double s = r->scale();
                const QRect b = r->bounds();
                // Rounded up so that a partly covered logical pixel counts: 3 physical pixels at
                // scale 2 give an extent of 2.
                m_clipDevice = QRegion(
                    QRect(0, 0, int(std::ceil(b.width() / s)), int(std::ceil(b.height() / s))));
            } else {
                m_clipDevice = m_visible;
            }
            if (m_state.clipped)
                m_clipDevice &= m_state.clip;
            if (m_memory && !m_state.clipped) {
                // Taken directly from the raster, so the rounded-up logical extent plays no part
                // in the physical clip.
                m_clipPhysical = r->clip();
            } else if (r->scale() == 1) {
                m_clipPhysical = m_clipDevice & r->clip();
            } else {
                QRegion physical;
                // A region has no scaling of its own here, so its rectangles are mapped one by one
                // and the union is cut to the raster's clip.
                for (const QRect& d : m_clipDevice)
                    physical += toPhysical(d);
                m_clipPhysical = physical & r->clip();
            }
        }
    }
    if (!logical)
        return m_clipPhysical;
    // The last extra rectangle is kept: text draws many glyphs inside one.
    if (*logical != m_extraRect || m_extraClip.isNull()) {
        m_extraRect = *logical;
        m_extraClip = m_clipPhysical & toPhysical(toDevice(*logical));
    }
    return m_extraClip;
}

// clip is a logical rectangle that narrows the DC's clip. R2_NOP leaves the pixels as they are, so
// it returns before any clip work.
void DeviceContext::Fill(const QRect& logical, COLORREF colour, int mix, const QRect* clip) {
    PixelRaster* r = raster();
    if (!r || logical.isEmpty() || mix == R2_NOP)
        return;
    const QRegion& c = physicalClip(clip);
    r->Fill(toPhysical(toDevice(logical)), colour & 0xFFFFFF, mix, c);
}

void DeviceContext::Fill(const std::vector<QRect>& logical, COLORREF colour, int mix) {
    PixelRaster* r = raster();
    if (!r || mix == R2_NOP)
        return;
    // One clip serves the whole list; empty rectangles are skipped one by one.
    const QRegion& c = physicalClip(nullptr);
    for (const QRect& l : logical)
        if (!l.isEmpty())
            r->Fill(toPhysical(toDevice(l)), colour & 0xFFFFFF, mix, c);
}

void DeviceContext::FillBrush(const QRect& logical, const BrushObject& brush, int mix) {
    FillBrush(std::vector<QRect>{logical}, brush, mix);
}

// A null brush draws nothing, a solid one goes through Fill, and only a pattern brush reaches the
// raster's FillPattern.
void DeviceContext::FillBrush(const std::vector<QRect>& logical, const BrushObject& brush,
                              int mix) {
    if (brush.style() == BS_NULL)
        return;
    if (brush.style() != BS_PATTERN) {
        Fill(logical, brush.colour(), mix);
        return;
    }
    PixelRaster* r = raster();
    if (!r || mix == R2_NOP)
        return;
    const QRegion& c = physicalClip(nullptr);
    const std::shared_ptr<const RasterPattern> pattern = brush.pattern();
    for (const QRect& l : logical)
        if (!l.isEmpty())
            r->FillPattern(toPhysical(toDevice(l)), pattern, mix, c);
}

void DeviceContext::DrawGlyph(const RealizedFont& font, char32_t c, int x, int y, int stroke,
                              COLORREF colour, const QRect* clip) {
    PixelRaster* r = raster();
    if (!r)
        return;
    const double s = r->scale();
    const QPoint d = toDevice(x, y);
    // The pen position is mapped to physical pixels before drawing, and the mask and the outline
    // below both start from that same point.
    const int px = ToPhysical(d.x(), s), py = ToPhysical(d.y(), s);
    const QRegion& area = physicalClip(clip);
    if (area.isEmpty())
        return;
    // The mask depends on the glyph, stroke and scale but not on the position, so it is asked for
    // without px and py.
    const std::shared_ptr<const GlyphMask> mask = font.mask(c, stroke, s);
    if (mask) {
        r->Glyph(mask, px, py, colour & 0xFFFFFF, area);
        return;
    }
    // Too large to keep as coverage: from the outline.
    QPainterPath path = QTransform::fromScale(s, s).map(font.glyph(c).path);
    // The path was already scaled, so the offset is in physical pixels and must not be scaled
    // again.
    path.translate(px, py);
    r->Path(path, colour & 0xFFFFFF, stroke * s, font.antialiased(), area);
}

void DeviceContext::FillPath(const QPainterPath& logical, COLORREF colour, double stroke,
                             bool antialias) {
    PixelRaster* r = raster();
    if (!r || logical.isEmpty())
        return;
    const double s = r->scale();
    const QPoint o = toDevice(0, 0);
    // Qt applies the left factor first: the origin is added, then the sum is scaled. With an
    // origin of 10 and scale 2, x = 3 lands on 26; the other order would give 16.
    QTransform t = QTransform::fromTranslate(o.x(), o.y()) * QTransform::fromScale(s, s);
    r->Path(t.map(logical), colour & 0xFFFFFF, stroke * s, antialias, physicalClip(nullptr));
}

void DeviceContext::Draw(const QImage& picture, const QRect& from, const QRect& to,
                         const RasterCopy& how) {
    PixelRaster* r = raster();
    if (!r || picture.isNull() || to.isEmpty())
        return;
    // Only the target is mapped; from stays in the picture's own pixels.
    r->Copy(picture, from, toPhysical(toDevice(to)), how, physicalClip(nullptr));
}

bool DeviceContext::Source(const QRect& logical, QImage* picture, QRect* from, bool* bottomUp) {
    PixelRaster* r = raster();
    if (!r)
        return false;
    const QRect physical = toPhysical(toDevice(logical));
    // An image raster hands over its whole picture, so the rectangle is moved by the raster's
    // offset and not cut to the picture.
    if (auto* image = dynamic_cast<ImageRaster*>(r)) {
        *picture = image->image();
        *from = physical.translated(image->offset());
        *bottomUp = image->bottomUp();
        return true;
    }
    // A window's pixels as shown.
    const QRect area = physical & r->bounds();
    // Only the part inside the window is read, and from is then given relative to it. If the
    // rectangle starts at -5 and the readable area at 0, from starts at -5, which keeps the full
    // size and the alignment.
    if (area.isEmpty() || !r->Read(area, picture))
        return false;
    *from = QRect(physical.topLeft() - area.topLeft(), physical.size());
    *bottomUp = false;
    return true;
}

COLORREF DeviceContext::Pixel(int x, int y) {
    PixelRaster* r = raster();
    if (!r)
        return CLR_INVALID;
    // A logical pixel can cover several physical ones; the top left one is sampled. At scale 2,
    // pixel (1, 1) reads physical (2, 2).
    const QRect p = toPhysical(toDevice(QRect(x, y, 1, 1)));
    if (!r->bounds().contains(p.topLeft()))
        return CLR_INVALID;
    QImage one;
    if (!r->Read(QRect(p.topLeft(), QSize(1, 1)), &one))
        return CLR_INVALID;
    const QRgb c = one.pixel(0, 0);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

HDC CreateCompatibleDC(HDC dc) {
    auto* memory = new DeviceContext(true);
    // Without a live dc the new one keeps a compatible scale of 1.
    if (DeviceContext* like = Live(dc))
        memory->setCompatibleScale(like->compatibleScale());
    return static_cast<HDC>(GdiObject::Register(memory));
}

HDC CreateRasterDC(std::shared_ptr<PixelRaster> raster, QRegion visible) {
    return static_cast<HDC>(
        GdiObject::Register(new DeviceContext(std::move(raster), std::move(visible))));
}

BOOL DeleteDC(HDC dc) {
    DeviceContext* live = Live(dc);
    // The object is deleted only once Unregister has succeeded, so its handle is withdrawn before
    // the destructor runs.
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

// Memory DCs are refused here and must go to DeleteDC. Other DCs are destroyed, not returned to a
// pool.
int ReleaseDC(HWND, HDC dc) {
    DeviceContext* live = Live(dc);
    if (!live || live->memory())
        return 0;
    return DeleteDC(live);
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index > DEFAULT_GUI_FONT)
        return nullptr;
    // Pairs with the release store in SetStockFont: a thread that sees the new pointer also sees
    // the finished font.
    return std::atomic_ref<GdiObject*>(Stock().objects[index]).load(std::memory_order_acquire);
}

// Only the three font slots can be replaced. DCs that selected the earlier font keep it until
// another is selected.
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
    // The mask clears the top byte, so a colour stored here can never equal CLR_INVALID when it is
    // returned later.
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
    // Valid modes are 1 and 2, which leaves 0 free to report failure.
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
    // The same resolution for every DC, whatever its scale; other indices give 0.
    return index == LOGPIXELSX || index == LOGPIXELSY ? kGdiDpi : 0;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    DeviceContext* live = Live(dc);
    auto* b = static_cast<BrushObject*>(GdiObject::Lookup(brush, GdiKind::Brush));
    if (!live || !rect || !b)
        return 0;
    // An empty or inverted rectangle counts as success but draws nothing. The handles are checked
    // first, so a bad one still gives 0.
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    live->FillBrush(
        QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top), *b,
        R2_COPYPEN);
    return 1;
}

BOOL GdiFlush() {
    return TRUE;
}

BOOL BeginPath(HDC dc) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    // Starting again discards whatever an earlier bracket recorded, closed or not.
    live->path = QPainterPath();
    // With the winding rule, overlapping figures that run the same way stay filled where they
    // cross.
    live->path.setFillRule(Qt::WindingFill);
    live->pathGlyphs.clear();
    live->pathOpen = true;
    live->pathClosed = false;
    live->pathAntialiased = false;
    return TRUE;
}

BOOL EndPath(HDC dc) {
    DeviceContext* live = Live(dc);
    // A bracket that was never opened, or was already ended, fails and leaves the recorded path
    // alone.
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
    // Path and glyphs are moved out before drawing, so the bracket is used up even when both brush
    // and pen are null, and a second call fails.
    const QPainterPath path = std::exchange(live->path, QPainterPath());
    const std::vector<DeviceContext::PathGlyph> glyphs = std::exchange(live->pathGlyphs, {});
    live->pathClosed = false;
    const auto* brush = static_cast<const BrushObject*>(live->state().brush);
    const auto* pen = static_cast<const PenObject*>(live->state().pen);
    const bool fill = brush && brush->style() != BS_NULL;
    const bool stroke = pen && pen->style() != PS_NULL;
    // A pen of width 0, such as the stock pens, strokes one unit wide. Passing 0 on would make
    // DrawGlyph fill instead of stroke.
    const int width = pen ? std::max(1, pen->width()) : 1;
    // Every fill before any stroke: a glyph's fill never covers the
    // stroke of the one before it.
    if (fill) {
        for (const DeviceContext::PathGlyph& g : glyphs)
            live->DrawGlyph(*g.font, g.code, g.x, g.y, 0, brush->colour(), nullptr);
        live->FillPath(path, brush->colour(), 0, live->pathAntialiased);
    }
    if (stroke) {
        for (const DeviceContext::PathGlyph& g : glyphs)
            live->DrawGlyph(*g.font, g.code, g.x, g.y, width, pen->colour(), nullptr);
        live->FillPath(path, pen->colour(), width, live->pathAntialiased);
    }
    return TRUE;
}
