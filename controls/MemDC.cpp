/*
 * Sets up the off-screen bitmap in the constructor and copies it back in the destructor, or leaves
 * the caller drawing on the target when the bitmap or its context cannot be made.
 */
#include "controls/MemDC.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Drawing.h"

CMemDC::CMemDC(HDC target) : m_target(target) {
    ::GetClipBox(target, &m_clip);
    const int width = m_clip.right - m_clip.left;
    const int height = m_clip.bottom - m_clip.top;
    if (width <= 0 || height <= 0)
        return;
    m_memDC = CreateCompatibleDC(target);
    m_bitmap = CreateCompatibleBitmap(target, width, height);
    if (!m_memDC || !m_bitmap) {
        if (m_bitmap)
            DeleteObject(m_bitmap);
        if (m_memDC)
            DeleteDC(m_memDC);
        m_memDC = nullptr;
        m_bitmap = nullptr;
        return;
    }
    m_oldBitmap = SelectObject(m_memDC, m_bitmap);
    // With a clip box starting at (40, 30), drawing at (40, 30) lands on bitmap pixel (0, 0).
    SetWindowOrgEx(m_memDC, m_clip.left, m_clip.top, nullptr);
    m_offScreen = true;
}

CMemDC::~CMemDC() {
    if (!m_offScreen)
        return;
    BitBlt(m_target, m_clip.left, m_clip.top, m_clip.right - m_clip.left,
           m_clip.bottom - m_clip.top, m_memDC, m_clip.left, m_clip.top, SRCCOPY);
    // The bitmap must leave the context before it is deleted.
    SelectObject(m_memDC, m_oldBitmap);
    DeleteObject(m_bitmap);
    DeleteDC(m_memDC);
}
