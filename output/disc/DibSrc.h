#pragma once
// One bitmap as a video source of one frame, and as the one sub-picture of a
// whole stream (a menu page's highlight mask). Neither owns its bitmap.

#include "core/render/VideoSrc.h"
#include "platform/gdi/Bitmap.h"

class CVideoSrcDIB : public IVideoSrc {
public:
    explicit CVideoSrcDIB(HBITMAP dib) : m_dib(dib) {}
    double GetFrameRate() override { return 1.0; }
    void GetFrameSize(int* width, int* height) override;
    int GetBitsPerPixel() override { return m_dib->bitCount(); }
    int GetFrameCount() override { return 1; }
    // The same frame for any index.
    const BYTE* GetFrame(int index, int* stride) override;

private:
    HBITMAP m_dib;
};

class CSubpicSrcDIB : public ISubpicSrc {
public:
    // menuMask: the build's "MenuMaskBlack" word.
    CSubpicSrcDIB(HBITMAP dib, int menuMask) : m_dib(dib), m_menuMask(menuMask) {}
    HBITMAP GetBitmap() const { return m_dib; }
    void SetSize(const SIZE*) override {}
    int GetCount() override { return 1; }
    // The low 8 bits of the menu mask word.
    int GetColorContrast() override { return m_menuMask & 0xFF; }
    const void* GetSubpic(int index, int* width, int* height, int* stride, double* start,
                          double* duration) override;

private:
    HBITMAP m_dib;
    int m_menuMask;
};
