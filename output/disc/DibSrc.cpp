#include "output/disc/DibSrc.h"

// Both hand the bitmap out by its lowest address with a negative stride: the
// bitmaps are bottom-up DIBs.

void CVideoSrcDIB::GetFrameSize(int* width, int* height) {
    *width = m_dib->width();
    *height = m_dib->height();
}

const BYTE* CVideoSrcDIB::GetFrame(int, int* stride) {
    if (stride)
        *stride = -m_dib->stride();
    return m_dib->bits();
}

const void* CSubpicSrcDIB::GetSubpic(int index, int* width, int* height, int* stride, double* start,
                                     double* duration) {
    if (index != 0)
        return nullptr;
    *width = m_dib->width();
    *height = m_dib->height();
    *stride = -m_dib->stride();
    if (start)
        *start = -1.0;
    if (duration)
        *duration = -1.0;
    return m_dib->bits();
}
