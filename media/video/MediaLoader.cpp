#include "media/video/MediaLoader.h"

#include <cstdlib>

#include "Simdora/CPU.h"
#include "media/picture/AnyDecoder.h"
#include "media/video/VideoReaders.h"
#include "util/FileUtil.h"

CMediaLoader::~CMediaLoader() {
    freeImage();
}

void CMediaLoader::freeImage() {
    m_pView.reset();
    CCPU::ippiFree(m_pPixels);
    m_pPixels = nullptr;
}

CFileImgLoader::CFileImgLoader() {
    RegisterVideoReaders();
}

BOOL CFileImgLoader::Load(const char* path) {
    freeImage();
    PLAnyDecoder dec;
    if (!path || !dec.OpenFile2(path))
        return FALSE;
    int pitch = 0;
    const std::uint8_t* frame = dec.GetFrame(0, &pitch);
    const int w = dec.GetWidth(), h = dec.GetHeight();
    if (!frame || w <= 0 || h <= 0 || std::abs(pitch) < w * 4)
        return FALSE;

    int step = 0;
    m_pPixels = CCPU::ippiMalloc_8u_C4(w, h, &step);
    if (!m_pPixels)
        return FALSE;
    m_pView = std::make_unique<ImageView>();
    m_pView->Attach(m_pPixels, w, h, pitch < 0 ? -step : step);
    m_pView->Fill(0);
    // Both blocks have the same row order, so memory rows copy straight.
    const IppiSize size{w, h};
    BOOL ok = CCPU::ippiCopy_8u_C4R(frame, std::abs(pitch), m_pPixels, step, size) == ippStsNoErr;
    if (ok && IsExtensionInList(path, "png;gif"))
        ok = CCPU::ippiAlphaPremul_8u_AC4IR(m_pPixels, step, size) == ippStsNoErr;
    dec.Close();
    if (!ok)
        freeImage();
    return ok;
}
