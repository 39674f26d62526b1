/*
 * Renders a styled text into one premultiplied 32-bit picture, bottom-up, which the caption later
 * warps without drawing text again. RenderText runs the steps in a fixed order: Measure sizes the
 * bitmap, DrawText draws into a GDI section for colour and again for coverage, and Allocate builds
 * what depends on the finished picture. The string source adds a highlight of the same size; the
 * character source gives each character its own cell in the line picture and a view onto it.
 */
#include "core/render/TxtSrc.h"

#include <algorithm>
#include <cstring>

#include "Simdora/CPU.h"
#include "core/render/ClipCanvas.h"
#include "platform/gdi/Bitmap.h"

namespace {

constexpr int kMargin = 5;  // inside the bitmap's left and right edges

// A bottom-up 32-bit DIB section to draw the text into, deleted with it.
class Section {
public:
    Section(int w, int h) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;  // bottom-up, as the text pixels
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        // On failure the handle stays null, and the accessors below dereference it, so get() must
        // be tested before they are used.
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    }
    ~Section() {
        if (m_bitmap)
            DeleteObject(m_bitmap);
    }
    // A copy would delete the same bitmap twice.
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    HBITMAP get() const { return m_bitmap; }
    Ipp8u* bits() const { return m_bitmap->bits(); }
    int stride() const { return m_bitmap->stride(); }
    IppiSize size() const { return IppiSize{m_bitmap->width(), m_bitmap->height()}; }
    bool Fill(const Ipp8u value[4]) const {
        return CCPU::ippiSet_8u_C4R(value, bits(), stride(), size()) == ippStsNoErr;
    }

private:
    HBITMAP m_bitmap = nullptr;
};

// COLORREF 0x00BBGGRR as B, G, R, A bytes, opaque.
void OpaqueBytes(COLORREF c, Ipp8u out[4]) {
    // For example, 0x00112233 becomes the bytes 0x11, 0x22, 0x33, 0xFF.
    out[0] = Ipp8u(c >> 16);
    out[1] = Ipp8u(c >> 8);
    out[2] = Ipp8u(c);
    out[3] = 0xFF;
}

// The outline width a text is drawn with: none unless it has an outline.
int OutlineOf(const CStyledString& text, COLORREF* colour) {
    int width = 0;
    return text.GetOutline(colour, &width) ? width : 0;
}

}  // namespace

CTxtSrc::~CTxtSrc() = default;

// The argument is ignored: the crop is the measured text, without outline or margins.
void CTxtSrc::SetCropRect(const RECT*) {
    m_crop = RECT{0, 0, m_textWidth, m_textHeight};
}

BOOL CTxtSrc::RenderText(const CStyledString& source) {
    CStyledString text = source;
    if (text.GetText().empty())
        text.SetText(std::string(1, ' '));
    COLORREF outlineColour = 0;
    const int o = OutlineOf(text, &outlineColour);
    // Must be set before Measure, which adds it to the bitmap's size.
    m_outline = o;
    const SIZE size = Measure(text);
    Section section(size.cx, size.cy);
    PixelBlock block;
    if (!section.get() || !block.Alloc(size.cx, size.cy, true))
        return FALSE;
    const IppiSize roi{size.cx, size.cy};
    bool ok = true;

    // Colour layer: the text colour, or the text over its outline colour.
    Ipp8u colour[4];
    // Without an outline a flat fill is enough, since the letter shapes come from the alpha made
    // below. With one, the letters are drawn over the outline colour, so their soft edges blend
    // into it.
    if (o <= 0) {
        OpaqueBytes(text.GetTextColor(), colour);
        ok = CCPU::ippiSet_8u_C4R(colour, block.pixels, block.stride, roi) == ippStsNoErr;
    } else {
        OpaqueBytes(outlineColour, colour);
        ok = section.Fill(colour);
        ok = DrawText(text, TRUE, o, FALSE, section.get()) && ok;
        ok = ok && CCPU::ippiCopy_8u_AC4R(section.bits(), section.stride(), block.pixels,
                                          block.stride, roi) == ippStsNoErr;
    }

    // Coverage: the letters (and the outline stroke) in white; their blue
    // channel becomes the alpha.
    const Ipp8u clear[4] = {0, 0, 0, 0};
    ok = section.Fill(clear) && ok;
    // Text and outline are both white on black, so every channel holds the same coverage and
    // reading one is enough. Premultiplying comes last because it needs that alpha: a colour byte
    // of 200 under alpha 128 becomes about 100.
    CStyledString white = text;
    white.SetTextColor(0xFFFFFF);
    white.SetOutlineColor(0xFFFFFF);
    ok = DrawText(white, TRUE, o, o > 0, section.get()) && ok;
    ok = ok &&
         CCPU::ippiCopy_8u_C4CR(section.bits(), section.stride(), block.pixels + 3, block.stride,
                                roi) == ippStsNoErr &&
         CCPU::ippiAlphaPremul_8u_AC4IR(block.pixels, block.stride, roi) == ippStsNoErr;

    // The old pixels move into the local block. m_sourceView still points at them and must be
    // attached again to the new ones.
    std::swap(m_text.pixels, block.pixels);
    std::swap(m_text.stride, block.stride);
    std::swap(m_text.view, block.view);
    m_sourceView.Attach(m_text.pixels, size.cx, size.cy, m_text.View()->GetSignedStride());
    SetCrop(0, 0, 1, 1);
    // Allocate stands first so that it runs even after a failed drawing step: the highlight or the
    // cells must fit the pixels just swapped in.
    return Allocate() && ok;
}

BOOL CTxtSrc::WarpText(CClipWarp* warp, double x, double y, double sx, double sy, double rotation,
                       double opacity) {
    return WarpCached(m_text.View(), warp, x, y, sx, sy, rotation, opacity);
}

SIZE CTxtSrcString::Measure(const CStyledString& text) {
    RECT r;
    text.CalcRect(&r, nullptr, TRUE, 0);
    m_textWidth = r.right - r.left;
    m_textHeight = r.bottom - r.top;
    // The stored text size leaves out the borders, as the layout needs it. A text of 100 x 40 with
    // an outline of 2 gets a bitmap of 114 x 44.
    return SIZE{m_textWidth + 2 * m_outline + 2 * kMargin, m_textHeight + 2 * m_outline};
}

BOOL CTxtSrcString::DrawText(const CStyledString& text, BOOL antialiased, int outlineWidth,
                             BOOL outline, HBITMAP bitmap) {
    return text.DrawInBitmap(bitmap, kMargin, antialiased, outlineWidth, outline);
}

BOOL CTxtSrcString::Allocate() {
    const ImageView* v = m_text.View();
    if (!v || !m_highlightPicture.Alloc(v->GetWidth(), v->GetHeight(), v->IsBottomUp()))
        return FALSE;
    // In premultiplied form this is white at about half opacity.
    m_highlightPicture.View()->Fill(0x80808080u);
    return TRUE;
}

SIZE CTxtSrcChar::Measure(const CStyledString& text) {
    const int n = text.GetCharCount();
    // The widths start at zero and are filled in by DrawText. The views go now because they point
    // into the previous picture.
    m_widths.assign(std::size_t(n), 0);
    m_views.clear();
    m_views.resize(std::size_t(n));
    RECT r;
    text.CalcRect(&r, nullptr, TRUE, 0);
    m_textWidth = r.right - r.left;
    m_textHeight = r.bottom - r.top;
    m_lineHeight = m_textHeight;
    // Each character gets a border on both sides: 3 characters measuring 60 with an outline of 2
    // need 60 + 7 * 3 * 2 = 102 pixels.
    return SIZE{m_textWidth + (m_outline + kMargin) * n * 2, m_textHeight + 2 * m_outline};
}

BOOL CTxtSrcChar::DrawText(const CStyledString& text, BOOL antialiased, int outlineWidth,
                           BOOL outline, HBITMAP bitmap) {
    return text.DrawCharsInBitmap(bitmap, m_widths.data(), int(m_widths.size()), kMargin,
                                  antialiased, outlineWidth, outline);
}

BOOL CTxtSrcChar::Allocate() {
    ImageView* line = m_text.View();
    if (!line)
        return FALSE;
    const int h = line->GetHeight(), w = line->GetWidth();
    int left = 0;
    // Cells lie side by side, borders included: widths 10 and 20 with an outline of 2 give cells 0
    // to 24 and 24 to 58. The views share the line's pixels and copy nothing.
    for (std::size_t i = 0; i < m_widths.size(); ++i) {
        // A cell never reaches past the line bitmap, whatever the advances
        // added up to against the measured line.
        const int right = std::min(w, left + m_widths[i] + 2 * m_outline + 2 * kMargin);
        const RECT cell{std::min(left, w), 0, right, h};
        // Made even for an empty cell, so each index has a view; one that starts at or past the
        // bitmap's right edge stays unattached.
        m_views[i] = std::make_unique<ImageView>();
        if (cell.right > cell.left)
            m_views[i]->Attach(line->GetPixelPtr(cell), cell.right - cell.left, h,
                               line->GetSignedStride());
        left += m_widths[i] + 2 * m_outline + 2 * kMargin;
    }
    return TRUE;
}
