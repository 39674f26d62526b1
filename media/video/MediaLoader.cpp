#include "media/video/MediaLoader.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "Simdora/CPU.h"
#include "media/picture/AnyDecoder.h"
#include "media/picture/PicBmp.h"
#include "media/video/VideoReaders.h"
#include "util/FileUtil.h"

namespace {

// Rows start on 32-byte boundaries, as the image primitives lay out theirs.
constexpr std::int64_t kRowAlign = 32;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

CMediaLoader::~CMediaLoader() {
    freeImage();
}

void CMediaLoader::freeImage() {
    m_pView.reset();
    if (m_pPixels)
        munmap(m_pPixels, m_Mapped);
    m_pPixels = nullptr;
    m_Mapped = 0;
    m_PixelsWidth = m_PixelsHeight = m_Step = 0;
}

bool CMediaLoader::reservePixels(int width, int height) {
    if (m_pPixels && width == m_PixelsWidth && height == m_PixelsHeight)
        return true;
    freeImage();
    const std::int64_t step = (std::int64_t(width) * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
    if (width <= 0 || height <= 0 || step > INT_MAX)
        return false;
    // Large blocks are mapped in whole huge pages where the system offers
    // them: touching a 12-megapixel block page by page costs several times
    // its decoding in page faults.
    const std::size_t bytes = std::size_t(step) * std::size_t(height);
    const bool huge = bytes >= 2 * kHugePage;
    const std::size_t page = huge ? kHugePage : std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t length = (bytes + page - 1) / page * page;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    if (huge)
        madvise(p, length, MADV_HUGEPAGE);
    m_pPixels = static_cast<BYTE*>(p);
    m_Mapped = length;
    m_PixelsWidth = width;
    m_PixelsHeight = height;
    m_Step = int(step);
    return true;
}

CFileImgLoader::CFileImgLoader() {
    RegisterVideoReaders();
}

// Where the time goes: decoding. A still picture is decoded straight into the
// loader's pixels (no frame of the reader's, no copy), only the row padding
// the picture does not cover is cleared, and a picture of the last one's size
// reuses its block, so a reload touches no fresh pages.
BOOL CFileImgLoader::Load(const char* path) {
    m_pView.reset();
    PLAnyDecoder dec;
    if (!path || !dec.OpenFile2(path)) {
        freeImage();
        return FALSE;
    }
    const int w = dec.GetWidth(), h = dec.GetHeight();
    if (w <= 0 || h <= 0 || !reservePixels(w, h)) {
        freeImage();
        return FALSE;
    }
    const IppiSize size{w, h};
    int signedStep = 0;
    BOOL ok = TRUE;
    if (dec.IsVideo()) {
        int pitch = 0;
        const std::uint8_t* frame = dec.GetFrame(0, &pitch);
        ok = frame && std::abs(pitch) >= w * 4;
        // Both blocks have the same row order, so memory rows copy straight.
        if (ok)
            ok = CCPU::ippiCopy_8u_C4R(frame, std::abs(pitch), m_pPixels, m_Step, size) ==
                 ippStsNoErr;
        signedStep = pitch < 0 ? -m_Step : m_Step;
    } else {
        // Rows bottom-up, as the reader's own frame of a picture has them.
        PLWrapBmp target(m_pPixels, 32, w, h, -m_Step);
        try {
            dec.MakeBmp(&target, 32);
        } catch (const PLTextException&) {
            ok = FALSE;
        }
        signedStep = -m_Step;
    }
    if (ok && m_Step > 4 * w) {
        for (int y = 0; y < h; ++y)
            std::memset(m_pPixels + std::size_t(m_Step) * y + 4 * w, 0, m_Step - 4 * w);
    }
    if (ok && IsExtensionInList(path, "png;gif"))
        ok = CCPU::ippiAlphaPremul_8u_AC4IR(m_pPixels, m_Step, size) == ippStsNoErr;
    dec.Close();
    if (!ok) {
        freeImage();
        return FALSE;
    }
    m_pView = std::make_unique<ImageView>();
    m_pView->Attach(m_pPixels, w, h, signedStep);
    return TRUE;
}
