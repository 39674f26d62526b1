/*
 * Keeps one DrawDib handle open and paints 32-bit frames through it. Draw swaps in the new pixel
 * pointer when a view fits the begun format and otherwise runs Begin. Only the pointer is kept, so
 * a view's pixels must stay valid for as long as a later Draw without a view may repeat them.
 */
#include "core/display/DibDisplay.h"

#include "platform/ui/Wnd.h"

DibDisplay::~DibDisplay() {
    Clear();
    if (m_drawDib) {
        DrawDibEnd(m_drawDib);
        DrawDibClose(m_drawDib);
    }
}

// Leaves m_drawDib open, so that Begin can reuse the handle for the next format.
void DibDisplay::Clear() {
    m_width = m_height = 0;
    m_bits = nullptr;
    m_header = BITMAPINFOHEADER{};
}

BOOL DibDisplay::Begin(const ImageView* view) {
    Clear();
    if (m_drawDib)
        DrawDibEnd(m_drawDib);
    else
        m_drawDib = DrawDibOpen();
    if (!m_drawDib || !view)
        return FALSE;
    m_width = view->GetWidth();
    m_height = view->GetHeight();
    m_bits = view->GetBits();
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    // Row padding counts as part of the bitmap's width: a 640 pixel view with a stride of 2576
    // gives 644 here, while m_width stays 640 and keeps the padding off the screen.
    m_header.biWidth = view->GetStride() / 4;
    // DrawDib reads a positive height as bottom-up rows: a top-down view
    // says so with a negative one.
    m_header.biHeight = view->IsBottomUp() ? m_height : -m_height;
    m_header.biPlanes = 1;
    m_header.biBitCount = 32;
    m_header.biCompression = BI_RGB;
    m_header.biSizeImage = DWORD(m_height) * DWORD(view->GetStride());
    const BOOL ok = DrawDibBegin(m_drawDib, nullptr, m_width, m_height, &m_header, m_width,
                                 m_height, DDF_SAME_DRAW);
    if (!ok)
        m_bits = nullptr;
    return ok;
}

bool DibDisplay::Matches(const ImageView* view) const {
    // The sign carries the row order, so 480 and -480 differ even at equal size.
    const LONG height = view->IsBottomUp() ? view->GetHeight() : -view->GetHeight();
    return view->GetWidth() == m_width && view->GetStride() / 4 == m_header.biWidth &&
           height == m_header.biHeight;
}

void DibDisplay::Draw(CWnd* window, const ImageView* view) {
    HDC dc = window ? window->GetDC() : nullptr;
    if (!dc)
        return;
    if (view) {
        // A view of another size or row order would be read past its end in
        // the old format, so it begins its own.
        if (m_bits && Matches(view))
            m_bits = view->GetBits();
        else
            Begin(view);
    }
    if (!m_drawDib || !m_bits ||
        !DrawDibDraw(m_drawDib, dc, 0, 0, m_width, m_height, &m_header, m_bits, 0, 0, m_width,
                     m_height, DDF_SAME_DRAW)) {
        RECT client;
        window->GetClientRect(&client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    window->ReleaseDC(dc);
}

void DibDisplay::Realize(CWnd* window) {
    if (!m_drawDib || !window)
        return;
    HDC dc = window->GetDC();
    if (!dc)
        return;
    const UINT mapped = DrawDibRealize(m_drawDib, dc, FALSE);
    window->ReleaseDC(dc);
    // Repaints only when palette entries changed.
    if (mapped > 0)
        window->Invalidate(TRUE);
}
