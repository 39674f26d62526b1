#pragma once

// Bitmap adapters of the program on top of the image kit.

#include "imagekit/Bmp.h"

// Memory bitmap whose rows lie bottom-up (line 0 has the highest address).
class PLAnyInvBmp : public PLAnyBmp {
public:
    PLAnyInvBmp() : PLAnyBmp(true) {}
};

// A view of a rectangle of another bitmap; it never allocates.
class PLSubBmp : public PLBmp {
public:
    PLSubBmp() = default;
    // The rectangle is clipped to the parent.
    PLSubBmp(PLBmp& parent, int x, int y, int width, int height);
    void Create(PLBmp& parent, int x, int y, int width, int height);

protected:
    void internalCreate(int width, int height, int bpp) override;
};

// Wraps an outside pixel buffer (signed stride: negative = rows bottom-up,
// pixels then at the lowest row in memory). Never frees the buffer.
class PLWrapBmp : public PLAnyBmp {
public:
    PLWrapBmp(std::uint8_t* pixels, int bpp, int width, int height, int stride);

protected:
    void internalCreate(int width, int height, int bpp) override;
    void freeMembers() override {}

private:
    void wrap();

    std::uint8_t* m_pPixels;
    int m_WrapBpp, m_WrapWidth, m_WrapHeight, m_WrapStride;
};
