#pragma once

// The frames of one disc-menu page for the encoders: the page's background,
// then every visible item's picture and caption. A still page is one frame
// at 1 frame per second; a moving page plays its length at the frame rate.
// A page without a background picture is drawn over black.
//
// No lock: one thread (the encoder's) uses a frame source at a time.

#include <memory>
#include <vector>

#include "core/render/MenuRenderer.h"
#include "core/render/VideoSrc.h"
#include "util/ImageView.h"

class CMenuFrameSrc : public IVideoSrc {
public:
    CMenuFrameSrc() = default;
    ~CMenuFrameSrc() override;
    CMenuFrameSrc(const CMenuFrameSrc&) = delete;
    CMenuFrameSrc& operator=(const CMenuFrameSrc&) = delete;

    // May come before or after Open; replaces every renderer.
    BOOL SetPage(CProjMenuPage* page, int still);

    BOOL Open(const SIZE* size, double pixelAspect, double frameRate, int bottomUp,
              const RECT* visible) override;
    double GetFrameRate() override;
    void GetFrameSize(int* width, int* height) override;
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override;
    const BYTE* GetFrame(int index, int* stride) override;

    CMenuBkgndRenderer* GetBackground() const { return m_background.get(); }
    int GetItemRendererCount() const { return int(m_items.size()); }
    CMenuItemRenderer* GetItemRenderer(int n) const { return m_items[std::size_t(n)].get(); }

private:
    BOOL AllocImage();
    void FreeImage();
    void FlipRows();
    BOOL CreateRenderers();
    void DeleteRenderers();
    BOOL LayoutRenderers();

    CProjMenuPage* m_page = nullptr;  // not owned
    int m_still = 0;
    int m_width = 0, m_height = 0;
    double m_pixelAspect = 1.0;
    double m_frameRate = 0;
    int m_bottomUp = 1;
    std::unique_ptr<ImageView> m_view;  // always bottom-up over the block
    BYTE* m_pixels = nullptr;           // from the image primitives' allocator
    int m_stride = 0;                   // negative for bottom-up rows
    std::unique_ptr<CMenuBkgndRenderer> m_background;
    std::vector<std::unique_ptr<CMenuItemRenderer>> m_items;
};
