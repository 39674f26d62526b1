#pragma once

// One caption: a clip pipeline whose frame source is its rendered text, and
// the glyph sources through which a caption effect places the whole string
// or each character. Text is rendered when it is set; drawing a frame only
// warps the kept pictures onto the caption's canvas and lays the canvas on
// the target.
//
// A caption has no lock: its layer draws it on the clock's worker under the
// layer's lock, and its setters run on the owner's thread under the same
// lock. The layer's frames are bottom-up, as every frame of the engine, so
// y grows upwards in both user and internal units.

#include <memory>
#include <utility>
#include <vector>

#include "Effects/IEffect.h"
#include "core/model/StyledString.h"
#include "core/render/ClipPipeline.h"
#include "core/render/TxtSrc.h"
#include "platform/win/Types.h"
#include "util/ImageView.h"

// Holds the text source ahead of the pipeline, which reads it while it is
// built.
struct CTxtRenderSource {
    CTxtSrcString m_textSrc;
};

class CTxtRender : private CTxtRenderSource, public CClipPipeline {
public:
    // Placement of a glyph: user units as effects give them (fractions of
    // the frame from the glyph's home, y upwards, half turns, 0..1), kept in
    // internal units (pixels, radians, 0..255).
    class CGlyphSrc : public IEffectGlyphSrc {
    public:
        explicit CGlyphSrc(CTxtRender* owner);
        virtual ~CGlyphSrc();
        CGlyphSrc(const CGlyphSrc&) = delete;
        CGlyphSrc& operator=(const CGlyphSrc&) = delete;

        void SetPlacement(double scaleX, double scaleY, double x, double y, double rotation,
                          double opacity) override;
        void GetOrigin(double* x, double* y, EffectRect* rect) override;
        int GetColor() override;
        BOOL GetImage(void** bits, int* stride) override;
        // A glyph wholly outside the frame draws nothing and succeeds.
        BOOL Render(EffectRect* drawn) override;

        // The placement in user units, as SetPlacement took it.
        void GetPlacement(double* scaleX, double* scaleY, double* x, double* y, double* rotation,
                          double* opacity) const;
        // Home at (x, y) in internal units with the glyph's half size; the
        // placement goes home with the given scale, rotation and full opacity.
        void SetHome(double x, double y, double halfW, double halfH, double sx, double sy,
                     double rotation);
        // Scale 1, offset 0, rotation 0, opacity 1.
        void ResetPlacement() { SetPlacement(1, 1, 0, 0, 0, 1); }
        // Draws another picture with the glyph's placement onto the canvas.
        void WarpPicture(ImageView* picture);
        const RECT& GetRect() const { return m_rect; }
        double GetHomeX() const { return m_homeX; }
        double GetHomeY() const { return m_homeY; }

        // The offset of the placement from home, internal units.
        void GetOffset(double* dx, double* dy) const {
            *dx = m_x - m_homeX;
            *dy = m_y - m_homeY;
        }
        void SetOffset(double dx, double dy) {
            m_x = m_homeX + dx;
            m_y = m_homeY + dy;
        }

    protected:
        // Draws the glyph's picture onto the caption's canvas.
        virtual void Warp() = 0;
        // The picture the glyph warps.
        virtual const ImageView* Picture() const = 0;
        void UpdateRect();

        CTxtRender* m_owner;
        double m_homeX = 0, m_homeY = 0;
        double m_halfW = 0, m_halfH = 0;
        RECT m_rect{0, 0, 0, 0};
        COLORREF m_colour;
        double m_x = 0, m_y = 0, m_sx = 1, m_sy = 1, m_rotation = 0, m_opacity = 255;
    };

    class CGlyphSrcString : public CGlyphSrc {
    public:
        using CGlyphSrc::CGlyphSrc;

    protected:
        void Warp() override;
        const ImageView* Picture() const override;
    };

    class CGlyphSrcChar : public CGlyphSrc {
    public:
        CGlyphSrcChar(CTxtRender* owner, int line, int index);
        int GetLine() const { return m_line; }
        int GetIndex() const { return m_index; }

    protected:
        void Warp() override;
        const ImageView* Picture() const override;

    private:
        int m_line;
        int m_index;
    };

    // x, y: the anchor in fractions of the frame from its centre, y upwards.
    // Text sizes are authored for referenceHeight lines (0 = 240).
    CTxtRender(const int size[2], int bottomUp, double pixelAspect, double x, double y,
               int referenceHeight = 240);
    ~CTxtRender() override;

    // Renders the text (an empty one as a blank) with its font scaled to the
    // frame; FALSE, with the caption cleared, when it cannot be rendered.
    BOOL SetText(const CStyledString& text);
    // Attaches a caption effect (not owned; null for none) and hands it the
    // glyphs; a negative ratio keeps the effect's own.
    void SetEffect(IGlyphra* effect, double phaseRatio);
    // A selected caption is drawn still, in every frame, over a highlight.
    void SetSelected(BOOL flag);
    void Move(double x, double y);
    // Draws frame (counted like the pipeline's range) onto target; TRUE
    // when nothing was to be drawn.
    BOOL Render(int frame, ImageView* target);
    // Drops glyphs and text; the text becomes a blank.
    void Clear();

    const CStyledString& GetText() const { return m_text; }
    IGlyphra* GetEffect() const { return m_effect; }
    BOOL IsSelected() const { return m_selected; }
    void GetAnchor(double* x, double* y) const {
        *x = m_x;
        *y = m_y;
    }
    // The part of the last target that the last Render wrote.
    const RECT& GetDrawn() const { return m_drawn; }

    CGlyphSrcString* GetStringGlyph() const { return m_string.get(); }
    // The first node of the character list, null without character glyphs.
    EffectGlyphNode* GetFirstNode() { return m_nodes.empty() ? nullptr : &m_nodes.front(); }
    int GetCharGlyphCount() const { return int(m_chars.size()); }
    CGlyphSrcChar* GetCharGlyph(int n) const { return m_chars[std::size_t(n)].get(); }
    int GetLineSourceCount() const { return int(m_lines.size()); }
    CTxtSrcChar* GetLineSource(int n) const { return m_lines[std::size_t(n)].get(); }
    CTxtSrcString& GetTextSource() { return m_textSrc; }

private:
    void LayoutString();
    BOOL MakeCharGlyphs();
    void LayoutChars();
    void DeleteCharGlyphs();
    BOOL PlainDraw();
    void AddDrawn(const RECT& r);

    CStyledString m_text;
    double m_x;
    double m_y;
    BOOL m_selected = FALSE;
    ImageView* m_target = nullptr;  // while drawing
    IGlyphra* m_effect = nullptr;
    std::vector<std::unique_ptr<CTxtSrcChar>> m_lines;  // one per text line
    std::unique_ptr<CGlyphSrcString> m_string;
    std::vector<std::unique_ptr<CGlyphSrcChar>> m_chars;
    std::vector<EffectGlyphNode> m_nodes;              // in reading order, linked both ways
    std::vector<std::pair<double, double>> m_offsets;  // kept across a move
    int m_referenceHeight;
    RECT m_drawn{0, 0, 0, 0};
};
