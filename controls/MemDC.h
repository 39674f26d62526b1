#pragma once

// Flicker-free painting: drawing goes to an off-screen bitmap the size of
// the target's clip box, with the window origin moved so that callers keep
// the target's coordinates, and is copied back in one BitBlt when the
// object ends. The bitmap is compatible with the target, so at a device
// pixel ratio of 2 it holds device pixels and the copy back is 1:1.

#include "platform/gdi/DeviceContext.h"

class CMemDC {
public:
    explicit CMemDC(HDC target);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    operator HDC() const { return m_offScreen ? m_memDC : m_target; }
    const RECT& GetClipBox() const { return m_clip; }

private:
    HDC m_target;
    HDC m_memDC = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    RECT m_clip{};
    // No printer contexts exist here; an empty clip box draws straight through.
    bool m_offScreen = false;
};
