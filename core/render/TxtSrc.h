#pragma once

// Frame sources of rendered caption text: styled text drawn once into a
// premultiplied 32-bit picture, which the caption's pipeline then only warps
// and composites. CTxtSrcString holds the whole text, CTxtSrcChar one line
// as a row of separate character cells.
//
// Text is rendered on the owner's thread when a caption's text changes; the
// layer's worker only reads the pictures.

#include <memory>
#include <vector>

#include "core/model/StyledString.h"
#include "core/render/FrameSrc.h"
#include "platform/win/Types.h"
#include "util/ImageView.h"

class CClipWarp;

class CTxtSrc : public CFrameSrc {
public:
    CTxtSrc() = default;
    ~CTxtSrc() override;

    // The crop is always the text's own box, whatever is asked: the margins
    // of the bitmap are no part of the picture's size.
    void SetCropRect(const RECT* crop) override;

    // The bitmap size the text needs; sets the text's own width and height.
    virtual SIZE Measure(const CStyledString& text) = 0;
    virtual BOOL DrawText(const CStyledString& text, BOOL antialiased, int outlineWidth,
                          BOOL outline, HBITMAP bitmap) = 0;
    // Whatever the kind keeps beside the pixels, once they are complete.
    virtual BOOL Allocate() = 0;

    // Draws text into a new picture: the text colour inside the letters, the
    // outline colour around them, alpha from the letters' coverage with the
    // outline stroke. TRUE only when every step succeeded.
    BOOL RenderText(const CStyledString& text);

    // The cached draw of the text picture (no warp when nothing changed).
    BOOL WarpText(CClipWarp* warp, double x, double y, double sx, double sy, double rotation,
                  double opacity);

    ImageView* GetTextView() const { return m_text.View(); }
    int GetTextWidth() const { return m_textWidth; }
    int GetTextHeight() const { return m_textHeight; }
    int GetOutlineWidth() const { return m_outline; }

protected:
    PixelBlock m_text;
    int m_textWidth = 0;
    int m_textHeight = 0;
    int m_outline = 0;
};

// The whole text, with a half-transparent grey highlight of its size.
class CTxtSrcString : public CTxtSrc {
public:
    SIZE Measure(const CStyledString& text) override;
    BOOL DrawText(const CStyledString& text, BOOL antialiased, int outlineWidth, BOOL outline,
                  HBITMAP bitmap) override;
    BOOL Allocate() override;

    ImageView* GetHighlightPicture() const { return m_highlightPicture.View(); }

private:
    PixelBlock m_highlightPicture;
};

// One line of text as a row of cells, one per character: each cell is the
// character's advance plus the margins, with the glyph inside it.
class CTxtSrcChar : public CTxtSrc {
public:
    SIZE Measure(const CStyledString& text) override;
    BOOL DrawText(const CStyledString& text, BOOL antialiased, int outlineWidth, BOOL outline,
                  HBITMAP bitmap) override;
    BOOL Allocate() override;

    int GetCharCount() const { return int(m_widths.size()); }
    // The advance of character i in the line bitmap's pixels.
    int GetCharWidth(int i) const { return m_widths[std::size_t(i)]; }
    // Character i's cell of the line bitmap.
    ImageView* GetCharView(int i) const { return m_views[std::size_t(i)].get(); }
    int GetLineHeight() const { return m_lineHeight; }

private:
    std::vector<int> m_widths;
    std::vector<std::unique_ptr<ImageView>> m_views;
    int m_lineHeight = 0;
};
