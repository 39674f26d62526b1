#pragma once

// Draws a frame view into a window 1:1 at its top-left corner, keeping the
// frame's format begun so that frame after frame of one size is drawn by
// one call without describing it again. Bottom-up views are shown the right
// way up. User-interface thread only.

#include "platform/gdi/DrawDib.h"
#include "util/ImageView.h"

class CWnd;

class DibDisplay {
public:
    DibDisplay() = default;
    ~DibDisplay();
    DibDisplay(const DibDisplay&) = delete;
    DibDisplay& operator=(const DibDisplay&) = delete;

    // Takes size, pixels and format from the view; FALSE when DrawDib cannot
    // be opened or the format not begun (the pixels are then forgotten).
    BOOL Begin(const ImageView* view);
    // With a view: its pixels in the begun format (or Begin when none is).
    // Draws the current pixels, or fills the window black without them.
    void Draw(CWnd* window, const ImageView* view);
    // The next Draw with a view begins again: after a change of frame size.
    void ResetFormat() { m_bits = nullptr; }
    void Realize(CWnd* window);

    const BITMAPINFOHEADER& GetHeader() const { return m_header; }
    BOOL HasFormat() const { return m_bits != nullptr; }

private:
    void Clear();
    bool Matches(const ImageView* view) const;

    int m_width = 0;
    int m_height = 0;
    const void* m_bits = nullptr;  // null: the format must be begun again
    BITMAPINFOHEADER m_header{};
    HDRAWDIB m_drawDib = nullptr;
};
