#pragma once

#include <memory>

#include "util/ImageView.h"
#include "util/FrameSwap.h"

// Three images turned by a frame swap: one writer draws the back image and
// commits it, one reader swaps the newest committed image to the front.
// Neither copies pixels; only the swap's lock is taken.
class FrameSet {
public:
    FrameSet() = default;
    FrameSet(const FrameSet&) = delete;
    FrameSet& operator=(const FrameSet&) = delete;

    // The swap and the pixels stay the caller's. With sub, every view covers
    // that rectangle of its image.
    void Create(CFrameSwap* swap, ImageView images[3], const RECT* sub = nullptr);
    void Create(CFrameSwap* swap, ImageView* const images[3], const RECT* sub = nullptr);

    ImageView* GetBack(RECT** drawn = nullptr);
    void ClearBack(DWORD colour, const RECT* r = nullptr);
    void Commit();
    BOOL SwapFront();
    ImageView* GetFront(RECT* out = nullptr);
    void FreeImages();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    CFrameSwap* m_swap = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_bottomUp = 0;
    std::unique_ptr<ImageView> m_images[3];
    RECT m_drawn[3]{};
};
