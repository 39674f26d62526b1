/*
 * Pairs three views with the swap's slot indexes, so an index names the same image on both sides.
 * The writer takes the back view, draws and commits; the reader swaps, then takes the front view.
 * Create must run first, since those calls go through the swap pointer.
 */
#include "util/FrameSet.h"

void FrameSet::Create(CFrameSwap* swap, ImageView images[3], const RECT* sub) {
    ImageView* pointers[3] = {&images[0], &images[1], &images[2]};
    Create(swap, pointers, sub);
}

void FrameSet::Create(CFrameSwap* swap, ImageView* const images[3], const RECT* sub) {
    m_swap = swap;
    m_width = images[0]->GetWidth();
    m_height = images[0]->GetHeight();
    m_stride = images[0]->GetStride();
    m_bottomUp = images[0]->IsBottomUp();
    if (sub) {
        m_width = sub->right - sub->left;
        m_height = sub->bottom - sub->top;
    }
    for (int i = 0; i < 3; ++i) {
        BYTE* bits = sub ? images[i]->GetPixelPtr(*sub) : images[i]->GetBits();
        m_images[i] = std::make_unique<ImageView>();
        // m_stride is a magnitude, so the row direction goes back in as the sign Attach reads: a
        // bottom-up stride of 400 is passed as -400.
        m_images[i]->Attach(bits, m_width, m_height, m_bottomUp ? -m_stride : m_stride);
        m_drawn[i] = RECT{0, 0, 0, 0};
    }
}

ImageView* FrameSet::GetBack(RECT** drawn) {
    int back = m_swap->GetBack();
    if (drawn)
        *drawn = &m_drawn[back];
    return m_images[back].get();
}

void FrameSet::ClearBack(DWORD colour, const RECT* r) {
    if (ImageView* view = GetBack())
        view->Fill(colour, r);
}

void FrameSet::Commit() {
    m_swap->PublishBack();
}

BOOL FrameSet::SwapFront() {
    return m_swap->TakeReady();
}

ImageView* FrameSet::GetFront(RECT* out) {
    int front = m_swap->GetFront();
    if (out)
        *out = m_drawn[front];
    return m_images[front].get();
}

void FrameSet::FreeImages() {
    for (auto& image : m_images)
        image.reset();
}
