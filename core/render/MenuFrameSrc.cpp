/*
 * Renders a menu page into one 32-bit image that it owns and hands to the caller frame by frame.
 * SetPage makes the renderers and Open makes the image; whichever comes second lays the renderers
 * out, as that needs both. GetFrame then clears the image, draws the background and the items over
 * it, and turns the rows over if a top-down frame was asked for.
 */
#include "core/render/MenuFrameSrc.h"

#include <cmath>
#include <cstring>

#include "Simdora/CPU.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/ProjMenuPageItem.h"

CMenuFrameSrc::~CMenuFrameSrc() {
    FreeImage();
    DeleteRenderers();
}

// The page pointer is kept and read again by later calls, so the page must outlive its use here.
BOOL CMenuFrameSrc::SetPage(CProjMenuPage* page, int still) {
    DeleteRenderers();
    m_page = page;
    m_still = still;
    const BOOL created = CreateRenderers();
    if (created && m_view)
        return LayoutRenderers();
    return created;
}

// Renderers survive a reopening at the same frame rate and are only laid out anew; a changed rate
// discards them, and they are made again below.
BOOL CMenuFrameSrc::Open(const SIZE* size, double pixelAspect, double frameRate, int bottomUp,
                         const RECT* /*visible*/) {
    FreeImage();
    m_width = size ? int(size->cx) : 0;
    m_height = size ? int(size->cy) : 0;
    m_pixelAspect = pixelAspect;
    // Every clip takes the frame rate when it is made.
    if (std::fabs(m_frameRate - frameRate) > 0.000001)
        DeleteRenderers();
    m_frameRate = frameRate;
    m_bottomUp = bottomUp;
    if (!AllocImage())
        return FALSE;
    BOOL ok = TRUE;
    if (!m_background)
        ok = CreateRenderers();
    if (ok && m_background)
        return LayoutRenderers();
    return ok;
}

double CMenuFrameSrc::GetFrameRate() {
    return m_still ? 1.0 : m_frameRate;
}

void CMenuFrameSrc::GetFrameSize(int* width, int* height) {
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
}

int CMenuFrameSrc::GetFrameCount() {
    if (m_still)
        return 1;
    if (!m_page)
        return 0;
    // Part frames are dropped: 10 seconds at 29.97 give 299.7, so 299 frames.
    return int(m_page->GetDuration() * m_frameRate);
}

// The returned rows belong to this object: the next call overwrites them and Open frees them. The
// stride is stored even when the result is null.
const BYTE* CMenuFrameSrc::GetFrame(int index, int* stride) {
    if (stride)
        *stride = m_stride;
    if (!m_view || !m_background)
        return nullptr;
    const int frame = m_still ? 0 : index;
    // Without a background picture the items go over black rather than
    // leaving the page without frames.
    BOOL ok = TRUE;
    // Cleared first because the image still holds the previous frame, possibly with its rows
    // turned over.
    if (m_background->GetClip()) {
        m_view->Fill(0);
        ok = m_background->Draw(m_view.get(), frame);
    } else {
        m_view->Fill(0xFF000000);
    }
    for (std::size_t n = 0; ok && n < m_items.size(); ++n)
        ok = m_items[n]->Draw(m_view.get(), frame);
    if (!ok) {
        m_view->Fill(0);
        return nullptr;
    }
    if (!m_bottomUp)
        FlipRows();
    return m_pixels;
}

// Overwrites m_pixels without freeing it, so FreeImage has to run first, as Open does.
BOOL CMenuFrameSrc::AllocImage() {
    if (m_width < 1 || m_height < 1)
        return FALSE;
    int step = 0;
    m_pixels = CCPU::ippiMalloc_8u_C4(m_width, m_height, &step);
    if (!m_pixels)
        return FALSE;
    std::memset(m_pixels, 0, std::size_t(m_height) * std::size_t(step));
    // Only the sign of the stride tells the caller the row order; the pointer is the start of the
    // block either way.
    m_stride = m_bottomUp ? -step : step;
    // Clips and captions draw in the engine's bottom-up order; a top-down
    // frame is the same picture with its rows turned over afterwards.
    m_view = std::make_unique<ImageView>();
    if (!m_view->Attach(m_pixels, m_width, m_height, -step)) {
        FreeImage();
        return FALSE;
    }
    return TRUE;
}

// Swaps rows from the outside inwards. With 5 rows, 0 and 4 then 1 and 3 change places and row 2
// stays; padding is not copied.
void CMenuFrameSrc::FlipRows() {
    const std::size_t bytes = std::size_t(m_width) * 4;
    std::vector<BYTE> spare(bytes);
    const std::size_t step = std::size_t(m_stride < 0 ? -m_stride : m_stride);
    for (int top = 0, bottom = m_height - 1; top < bottom; ++top, --bottom) {
        BYTE* a = m_pixels + std::size_t(top) * step;
        BYTE* b = m_pixels + std::size_t(bottom) * step;
        std::memcpy(spare.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, spare.data(), bytes);
    }
}

void CMenuFrameSrc::FreeImage() {
    // The view goes before the block it points into.
    m_view.reset();
    if (m_pixels)
        CCPU::ippiFree(m_pixels);
    m_pixels = nullptr;
}

BOOL CMenuFrameSrc::CreateRenderers() {
    if (!m_page)
        return TRUE;
    m_background = std::make_unique<CMenuBkgndRenderer>(m_frameRate);
    m_items.clear();
    BOOL ok = m_background->SetSource(m_page);
    // Items are kept in page order, which is also the drawing order, so later items cover earlier
    // ones. One failure discards all renderers, the background included.
    for (int n = 0; ok && n < m_page->GetItemCount(); ++n) {
        CProjMenuPageItem* item = m_page->GetItem(n);
        if (!item || item->IsHidden())
            continue;
        auto renderer = std::make_unique<CMenuItemRenderer>(m_frameRate, nullptr);
        ok = renderer->SetItem(item);
        m_items.push_back(std::move(renderer));
    }
    if (!ok) {
        DeleteRenderers();
        return FALSE;
    }
    return TRUE;
}

void CMenuFrameSrc::DeleteRenderers() {
    m_items.clear();
    m_background.reset();
}

// SetFit has to follow Layout: Layout may build the clip, and building sets the fit mode from the
// content, which these calls then replace. Row order 1 matches the view, whatever order the caller
// asked for.
BOOL CMenuFrameSrc::LayoutRenderers() {
    const RECT frame{0, 0, m_width, m_height};
    // The background is stretched over the whole frame, every button
    // picture covers its rectangle. A background that cannot be opened
    // leaves the page over black, like a page without one.
    m_background->Layout(&frame, 1, m_pixelAspect);
    if (!m_background->SetFit(3, 0))
        return FALSE;
    for (auto& item : m_items) {
        item->Layout(&frame, 1, m_pixelAspect);  // a failed picture draws none
        if (!item->SetFit(2, 0))
            return FALSE;
    }
    return TRUE;
}
