/*
 * Turns a styled text into glyph objects that an effect, or the plain path, places and draws on a
 * frame. SetText scales and renders the text, lays out one glyph for the whole string and, when
 * the effect wants them, one per character, then hands the effect raw pointers to them. Render
 * lends the target to the glyphs through m_target; each glyph warps its picture onto the shared
 * canvas, composites the canvas and adds the touched rectangle to m_drawn. Because the effect
 * keeps pointers, glyphs are withdrawn from it before they are destroyed.
 */
#include "core/render/TxtRender.h"

#include <cmath>
#include <string>

#include "core/render/ClipCanvas.h"
#include "core/render/ClipGeometry.h"

namespace {

EffectRect ToEffectRect(const RECT& r) {
    return EffectRect{r.left, r.top, r.right, r.bottom};
}

}  // namespace

// ---- glyphs ----

CTxtRender::CGlyphSrc::CGlyphSrc(CTxtRender* owner)
    : m_owner(owner), m_colour(owner->m_text.GetTextColor()) {}

CTxtRender::CGlyphSrc::~CGlyphSrc() = default;

// The parameters are copies that ToInternal converts in place. Home is already in internal units,
// so it is added after the conversion: a zero offset lands exactly on home. Opacity stays a
// double, so 0.5 is kept as 127.5.
void CTxtRender::CGlyphSrc::SetPlacement(double scaleX, double scaleY, double x, double y,
                                         double rotation, double opacity) {
    m_owner->GetGeometry()->ToInternal(&scaleX, &scaleY, &x, &y, &rotation);
    m_sx = scaleX;
    m_sy = scaleY;
    m_x = m_homeX + x;
    m_y = m_homeY + y;
    m_rotation = rotation;
    m_opacity = opacity * 255;
}

void CTxtRender::CGlyphSrc::GetPlacement(double* scaleX, double* scaleY, double* x, double* y,
                                         double* rotation, double* opacity) const {
    // Home comes off before the conversion, the reverse of SetPlacement's order, since user
    // offsets count from home. Locals are converted so that the placement itself stays untouched.
    double sx = m_sx, sy = m_sy, dx = m_x - m_homeX, dy = m_y - m_homeY, r = m_rotation;
    m_owner->GetGeometry()->ToUser(&sx, &sy, &dx, &dy, &r);
    *scaleX = sx;
    *scaleY = sy;
    *x = dx;
    *y = dy;
    *rotation = r;
    *opacity = m_opacity / 255;
}

void CTxtRender::CGlyphSrc::GetOrigin(double* x, double* y, EffectRect* rect) {
    // Scale and rotation are fillers that the conversion needs; their results are dropped. Each
    // output pointer may be null. The rectangle stays in pixels, unlike the point, which goes out
    // in user units.
    double sx = 1, sy = 1, hx = m_homeX, hy = m_homeY, r = 0;
    m_owner->GetGeometry()->ToUser(&sx, &sy, &hx, &hy, &r);
    if (x)
        *x = hx;
    if (y)
        *y = hy;
    if (rect)
        *rect = ToEffectRect(m_rect);
}

// The colour was read from the text when the glyph was built. SetText builds new glyphs, so they
// follow a change of colour.
int CTxtRender::CGlyphSrc::GetColor() {
    return int(m_colour);
}

BOOL CTxtRender::CGlyphSrc::GetImage(void** bits, int* stride) {
    ImageView* target = m_owner->m_target;
    // The target is set while CTxtRender::Render runs, so an effect that asks for the image at
    // another time gets FALSE and its outputs stay unwritten.
    if (!target || !target->GetBits())
        return FALSE;
    *bits = target->GetBits();
    *stride = target->GetSignedStride();
    // The effect may write anywhere in the target.
    m_owner->AddDrawn(RECT{0, 0, target->GetWidth(), target->GetHeight()});
    return TRUE;
}

BOOL CTxtRender::CGlyphSrc::Render(EffectRect* drawn) {
    ImageView* target = m_owner->m_target;
    if (!target)
        return FALSE;
    // A warp that cannot draw (the glyph lies outside the canvas) leaves the
    // canvas's dirty rectangle empty, and the composite then does nothing.
    Warp();
    RECT used{0, 0, 0, 0};
    const BOOL ok = m_owner->GetCanvas()->Composite(target, nullptr, FALSE, &used);
    m_owner->AddDrawn(used);
    if (drawn)
        *drawn = ToEffectRect(used);
    return ok;
}

void CTxtRender::CGlyphSrc::SetHome(double x, double y, double halfW, double halfH, double sx,
                                    double sy, double rotation) {
    // Drawn at its own size and upright, a glyph's picture lands on whole
    // pixels of the canvas, so text at rest stays as sharp as it was drawn;
    // a move from home still goes by fractions of a pixel.
    const CClipCanvas& canvas = *m_owner->GetCanvas();
    // The snap moves home itself, not just the first placement, so later offsets, GetOrigin and
    // the rectangle all start from the whole-pixel position. The scale test is exact: a glyph
    // scaled by even a little keeps its fractional home.
    const ImageView* picture = Picture();
    if (picture && std::fabs(sx) == m_owner->GetPixelAspect() && std::fabs(sy) == 1 &&
        rotation == 0) {
        // t is the picture's near edge on the canvas. With a canvas of 720, a picture of 101 and v
        // = 0, t is 309.5 and rounds to 310, so v becomes 0.5. An odd picture on an even canvas
        // therefore gets a centre at half a pixel.
        auto snap = [](double v, int canvasSize, int pictureSize) {
            const double t = canvasSize / 2.0 + v - pictureSize / 2.0;
            return v + std::round(t) - t;
        };
        x = snap(x, canvas.GetWidth(), picture->GetWidth());
        y = snap(y, canvas.GetHeight(), picture->GetHeight());
    }
    m_homeX = m_x = x;
    m_homeY = m_y = y;
    m_halfW = halfW;
    m_halfH = halfH;
    m_sx = sx;
    m_sy = sy;
    m_rotation = rotation;
    m_opacity = 255;
    UpdateRect();
}

// The rectangle covers the glyph at home and does not follow its placement. Its y runs downwards,
// hence the minus before m_homeY. Edges round outwards to take in partly covered pixels: W = 720,
// home 10.2 and half width 50 give 319 to 421.
void CTxtRender::CGlyphSrc::UpdateRect() {
    const double W = m_owner->GetCanvas()->GetWidth(), H = m_owner->GetCanvas()->GetHeight();
    m_rect = RECT{
        LONG(std::floor(W / 2 + m_homeX - m_halfW)), LONG(std::floor(H / 2 - m_homeY - m_halfH)),
        LONG(std::ceil(W / 2 + m_homeX + m_halfW)), LONG(std::ceil(H / 2 - m_homeY + m_halfH))};
}

void CTxtRender::CGlyphSrc::WarpPicture(ImageView* picture) {
    m_owner->GetWarp()->Draw(picture, m_x, m_y, m_sx, m_sy, m_rotation, m_opacity);
}

const ImageView* CTxtRender::CGlyphSrcString::Picture() const {
    return m_owner->m_textSrc.GetTextView();
}

// Goes through the text source's cached warp, while WarpPicture draws directly and leaves that
// cache unaware of what the canvas holds.
void CTxtRender::CGlyphSrcString::Warp() {
    m_owner->m_textSrc.WarpText(m_owner->GetWarp(), m_x, m_y, m_sx, m_sy, m_rotation, m_opacity);
}

CTxtRender::CGlyphSrcChar::CGlyphSrcChar(CTxtRender* owner, int line, int index)
    : CGlyphSrc(owner), m_line(line), m_index(index) {}

const ImageView* CTxtRender::CGlyphSrcChar::Picture() const {
    return m_owner->m_lines[std::size_t(m_line)]->GetCharView(m_index);
}

void CTxtRender::CGlyphSrcChar::Warp() {
    ImageView* cell = m_owner->m_lines[std::size_t(m_line)]->GetCharView(m_index);
    m_owner->GetWarp()->Draw(cell, m_x, m_y, m_sx, m_sy, m_rotation, m_opacity);
}

// ---- caption ----

CTxtRender::CTxtRender(const int size[2], int bottomUp, double pixelAspect, double x, double y,
                       int referenceHeight)
    : CClipPipeline(size, bottomUp, pixelAspect, &m_textSrc, 4, 0, 0),
      m_x(x),
      m_y(y),
      m_referenceHeight(referenceHeight > 0 ? referenceHeight : 240) {
    // Renders a blank, so that a new caption already has a string glyph to place before its first
    // real text.
    SetText(CStyledString());
}

CTxtRender::~CTxtRender() {
    // The effect is not owned and may outlive the caption, so it must drop its glyph pointers
    // before the members go.
    if (m_effect)
        m_effect->SetGlyphs(nullptr, nullptr);
}

void CTxtRender::Clear() {
    if (m_effect)
        m_effect->SetGlyphs(nullptr, nullptr);
    // Nodes point at character glyphs, and those look up their pictures in m_lines, so users go
    // before what they use. With m_string gone too, Render returns FALSE for an active frame until
    // a SetText succeeds.
    m_nodes.clear();
    m_chars.clear();
    m_lines.clear();
    m_string.reset();
    m_textSrc.RenderText(CStyledString());
    m_text.SetText(std::string(1, ' '));
}

BOOL CTxtRender::SetText(const CStyledString& text) {
    Clear();
    m_text = text;
    if (m_text.GetText().empty())
        m_text.SetText(std::string(1, ' '));
    // A floating-point quotient: 576 lines for 240 scale by 2.4.
    m_text.ScaleFontSize(double(GetCanvas()->GetHeight()) / m_referenceHeight, nullptr);
    // The text must be rendered before the layout, which reads the measured size and, through
    // SetHome, the size of the picture. A failure is acted on after the layout; Clear then drops
    // the new glyph as well.
    const BOOL rendered = m_textSrc.RenderText(m_text);
    UpdateGeometry();
    m_string = std::make_unique<CGlyphSrcString>(this);
    LayoutString();
    if (!rendered) {
        Clear();
        return FALSE;
    }
    // A selected caption is drawn as a whole, so its character glyphs wait until
    // SetSelected(FALSE).
    if (!m_selected && m_effect && m_effect->WantsGlyphs() && !MakeCharGlyphs()) {
        Clear();
        return FALSE;
    }
    // Clear took the old glyphs from the effect, so it gets the new ones here. The node pointer is
    // null when no character glyphs were made.
    if (m_effect)
        m_effect->SetGlyphs(m_string.get(), GetFirstNode());
    return TRUE;
}

void CTxtRender::LayoutString() {
    double sx = 1, sy = 1, x = m_x, y = m_y, r = 0;
    GetGeometry()->ToInternal(&sx, &sy, &x, &y, &r);
    // Dividing by the pixel aspect undoes the part of the x scale that stands for it: with |sx|
    // equal to the aspect, a text 200 pixels wide gets a half width of 100.
    const double halfW = m_textSrc.GetTextWidth() * std::fabs(sx) * 0.5 / GetPixelAspect();
    const double halfH = m_textSrc.GetTextHeight() * std::fabs(sy) * 0.5;
    const int flags = m_text.GetFlags();
    // Home is the text's centre, so the anchor shifts by half the width: a left-aligned text with
    // half width 100 and its anchor at -300 is centred at -200. Centred text matches no case and
    // keeps the anchor.
    switch (flags & CStyledString::SS_HMASK) {
        case CStyledString::SS_LEFT:
            x += halfW;  // the text starts at the anchor
            break;
        case CStyledString::SS_RIGHT:
            x -= halfW;
            break;
    }
    switch (flags & CStyledString::SS_VMASK) {
        case CStyledString::SS_TOP:
            y -= halfH;  // the text hangs from the anchor
            break;
        case CStyledString::SS_BOTTOM:
            y += halfH;
            break;
    }
    m_string->SetHome(x, y, halfW, halfH, sx, sy, r);
}

BOOL CTxtRender::MakeCharGlyphs() {
    DeleteCharGlyphs();
    std::vector<std::string> lines;
    std::string line;
    // Runs until SplitFirstLine returns null. The start is never null, so even an empty text
    // yields one line.
    for (const char* p = m_text.GetText().c_str(); p != nullptr;) {
        p = SplitFirstLine(p, line);
        lines.push_back(line);
    }
    for (std::size_t j = 0; j < lines.size(); ++j) {
        auto source = std::make_unique<CTxtSrcChar>();
        // RenderText would turn an empty line into a blank and so give it a character. It is left
        // unrendered, but its source is still stored, so that an index in m_lines equals the line
        // number.
        if (!lines[j].empty()) {
            CStyledString one = m_text;
            one.SetText(lines[j]);
            if (!source->RenderText(one)) {
                DeleteCharGlyphs();
                return FALSE;
            }
            for (int i = 0; i < source->GetCharCount(); ++i)
                m_chars.push_back(std::make_unique<CGlyphSrcChar>(this, int(j), i));
        }
        m_lines.push_back(std::move(source));
    }
    // Sized once before linking, because the nodes hold pointers into this vector and a later
    // growth would leave them dangling.
    m_nodes.resize(m_chars.size());
    for (std::size_t i = 0; i < m_chars.size(); ++i) {
        m_nodes[i].glyph = m_chars[i].get();
        m_nodes[i].prev = i > 0 ? &m_nodes[i - 1] : nullptr;
        m_nodes[i].next = i + 1 < m_nodes.size() ? &m_nodes[i + 1] : nullptr;
    }
    LayoutChars();
    return TRUE;
}

void CTxtRender::LayoutChars() {
    const CClipGeometry& g = *GetGeometry();
    double sx = 1, sy = 1, ax = m_x, ay = m_y, r = 0;
    g.ToInternal(&sx, &sy, &ax, &ay, &r);
    // The first line with characters sets the height for all lines. If there is none, the height
    // stays 0 and there are no glyphs to place.
    int lineHeight = 0;
    for (const auto& source : m_lines)
        if (source->GetCharCount() > 0) {
            lineHeight = source->GetLineHeight();
            break;
        }
    // h is half a line. Two lines of 40 pixels centred on ay = 0 give h = 20 and a top of 40; the
    // line centres below come out at 20 and -20. An empty line still takes its full height.
    const double h = lineHeight * std::fabs(g.GetFitY()) * 0.5;
    const double fx = std::fabs(g.GetFitX()) / GetPixelAspect();
    const double lines = m_text.GetLineCount();
    double top = ay;  // the block's top edge
    switch (m_text.GetFlags() & CStyledString::SS_VMASK) {
        case CStyledString::SS_TOP:
            break;
        case CStyledString::SS_BOTTOM:
            top += 2 * lines * h;
            break;
        default:
            top += lines * h;
            break;
    }
    std::size_t n = 0;
    for (std::size_t j = 0; j < m_lines.size(); ++j) {
        const CTxtSrcChar& source = *m_lines[j];
        // Advances are summed without outline or margin, so neighbouring pictures overlap by their
        // borders and the letters keep their spacing. Widths 10 and 20 centred on 0 start at -15
        // and give centres -10 and 5.
        double width = 0;
        for (int i = 0; i < source.GetCharCount(); ++i)
            width += source.GetCharWidth(i) * fx;
        double x = ax - width / 2;
        switch (m_text.GetFlags() & CStyledString::SS_HMASK) {
            case CStyledString::SS_LEFT:
                x = ax;
                break;
            case CStyledString::SS_RIGHT:
                x = ax - width;
                break;
        }
        const double y = top - (2.0 * double(j) + 1) * h;
        // n runs on across lines in the order in which MakeCharGlyphs filled m_chars. x advances
        // by the unsnapped width, so rounding in SetHome does not add up along a line.
        for (int i = 0; i < source.GetCharCount(); ++i, ++n) {
            const double w = source.GetCharWidth(i) * fx;
            m_chars[n]->SetHome(x + w / 2, y, w / 2, h, g.GetFitX(), g.GetFitY(), g.GetBaseAngle());
            x += w;
        }
    }
}

void CTxtRender::DeleteCharGlyphs() {
    // The effect lets go of the list before it goes.
    if (m_effect && !m_nodes.empty())
        m_effect->SetGlyphs(m_string.get(), nullptr);
    m_nodes.clear();
    m_chars.clear();
    m_lines.clear();
}

void CTxtRender::SetEffect(IGlyphra* effect, double phaseRatio) {
    if (m_string)
        m_string->ResetPlacement();
    // Attaching the same effect again, for instance with another phase ratio, keeps the character
    // glyphs it already has.
    const bool hadGlyphs = m_effect == effect && !m_nodes.empty();
    if (m_effect && m_effect != effect) {
        m_effect->Reset();
        m_effect = nullptr;  // it holds none of our glyphs any more
    }
    if (!m_selected && effect && effect->WantsGlyphs()) {
        // If the characters cannot be made, the effect is still attached and gets the string glyph
        // with a null list.
        if (!hadGlyphs && !MakeCharGlyphs())
            DeleteCharGlyphs();
    } else {
        DeleteCharGlyphs();
    }
    m_effect = effect;
    if (!effect)
        return;
    if (phaseRatio >= 0)
        effect->SetPhaseRatio(phaseRatio);
    // Matches Render, which counts the effect's frames from m_start: a range of 30 to 90 gives 60.
    // An empty or reversed range gives 0.
    effect->SetFrameCount(m_end > m_start ? m_end - m_start : 0);
    effect->SetGlyphs(m_string.get(), GetFirstNode());
}

void CTxtRender::SetSelected(BOOL flag) {
    // Compared as bool, so any nonzero flag counts as selected and a repeated call does not
    // rebuild the glyphs.
    if (bool(flag) == bool(m_selected))
        return;
    m_selected = flag ? TRUE : FALSE;
    if (m_selected) {
        if (m_string)
            m_string->ResetPlacement();
        DeleteCharGlyphs();
        return;
    }
    // An effect that wants no characters needs nothing here, since it kept the string glyph
    // throughout the selection.
    if (m_effect && m_effect->WantsGlyphs()) {
        if (!MakeCharGlyphs())
            DeleteCharGlyphs();
        m_effect->SetGlyphs(m_string.get(), GetFirstNode());
    }
}

void CTxtRender::Move(double x, double y) {
    m_x = x;
    m_y = y;
    if (!m_string)
        return;
    // Laid out again from the new anchor; the effect's offsets stay.
    double dx, dy;
    // LayoutString resets the placement through SetHome, so the offset is saved first. Scale,
    // rotation and opacity are not saved: they return to their values at rest until the effect
    // sets them again.
    m_string->GetOffset(&dx, &dy);
    LayoutString();
    m_string->SetOffset(dx, dy);
    if (m_selected || m_chars.empty())
        return;
    m_offsets.resize(m_chars.size());
    for (std::size_t i = 0; i < m_chars.size(); ++i)
        m_chars[i]->GetOffset(&m_offsets[i].first, &m_offsets[i].second);
    LayoutChars();
    for (std::size_t i = 0; i < m_chars.size(); ++i)
        m_chars[i]->SetOffset(m_offsets[i].first, m_offsets[i].second);
}

void CTxtRender::AddDrawn(const RECT& r) {
    m_drawn = RectUnion(m_drawn, r);
}

// Where the time goes, per frame of a caption whose glyphs do not move (a
// two-line outlined caption over a 720 x 576 frame): nearly all of it in
// laying the caption's canvas on the frame (one premultiplied over of the
// text's rectangle) and in the layer clearing what it drew the frame before;
// the text was drawn into its picture when it was set and the warp is
// skipped while the placement stays. A moving glyph adds one bilinear warp
// of its own picture. Nothing here allocates.
BOOL CTxtRender::Render(int frame, ImageView* target) {
    // Emptied before the early returns, so a frame outside the caption's range reports nothing
    // drawn.
    m_drawn = RECT{0, 0, 0, 0};
    if (!m_selected && !IsActiveAt(frame))
        return TRUE;
    if (!m_string)
        return FALSE;
    m_target = target;
    const BOOL ok =
        !m_selected && m_effect ? m_effect->RenderFrame(frame - m_start) != 0 : PlainDraw();
    m_target = nullptr;
    return ok;
}

BOOL CTxtRender::PlainDraw() {
    if (m_selected) {
        // The highlight is as large as the text picture and takes the string's placement, so it
        // covers the same area. It is composited before the text, which then lies over it.
        m_string->WarpPicture(m_textSrc.GetHighlightPicture());
        RECT used;
        if (!GetCanvas()->Composite(m_target, nullptr, FALSE, &used))
            return FALSE;
        AddDrawn(used);
        // The placement has not changed since the last text warp, so without this the warp would
        // be skipped and the highlight laid on the target a second time.
        m_textSrc.Invalidate();  // the canvas holds the highlight now
    }
    return m_string->Render(nullptr);
}
