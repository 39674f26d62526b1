/*
 * Checks picture views and the exchange of three images between a drawing and a showing side. An
 * ImageView is laid over a block that it is given and turns picture coordinates, top row first,
 * into addresses; a negative stride at Attach says that the bottom row comes first in memory.
 * FrameSet draws into the back image, hands it over with Commit and brings it to the front with
 * SwapFront. Many results are read from the Frame's memory, not through the view, so that a wrong
 * row order in the view cannot hide itself.
 */
#include "util/FrameSet.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Simdora/CPU.h"

namespace {

// An engine frame: zeroed, from the primitives' allocator.
struct Frame {
    // The allocator sets stride, which may be more than 4 * w, so rows have to be addressed by it
    // and not by the width. The Frame owns the block, and views on it are good only while it
    // lives.
    Frame(int w, int h) : width(w), height(h) {
        bits = CCPU::ippiMalloc_8u_C4(w, h, &stride);
        std::memset(bits, 0, static_cast<size_t>(stride) * h);
    }
    ~Frame() { CCPU::ippiFree(bits); }
    // memoryRow counts from the start of the block: in a bottom-up picture of height h, picture
    // row y is memory row h - 1 - y. Copying the four bytes avoids reading them through a pointer
    // of another type.
    DWORD Pixel(int x, int memoryRow) const {
        DWORD v;
        std::memcpy(&v, bits + memoryRow * stride + 4 * x, 4);
        return v;
    }
    int width, height, stride = 0;
    Ipp8u* bits;
};

}  // namespace

TEST(ImageView, AttachBuildsRowsInPictureOrder) {
    Frame f(5, 4);
    ImageView up;
    // The block's lowest address is passed even with a negative stride. The sign only selects the
    // row order, and GetStride returns the positive size.
    EXPECT_TRUE(up.Attach(f.bits, 5, 4, -f.stride));
    EXPECT_TRUE(up.IsBottomUp());
    EXPECT_EQ(up.GetStride(), f.stride);
    EXPECT_EQ(up.GetRow(0), f.bits + 3 * f.stride);
    EXPECT_EQ(up.GetRow(3), f.bits);
    EXPECT_EQ(up.GetRect()->right, 5);
    EXPECT_EQ(up.GetRect()->bottom, 4);

    ImageView down;
    down.Attach(f.bits, 5, 4, f.stride);
    EXPECT_FALSE(down.IsBottomUp());
    EXPECT_EQ(down.GetRow(1), f.bits + f.stride);

    ImageView flat;
    // With a stride of 0 the first and last rows share one address, and the view counts as
    // bottom-up.
    flat.Attach(f.bits, 5, 4, 0);
    EXPECT_TRUE(flat.IsBottomUp());
    EXPECT_EQ(flat.GetRow(0), f.bits);
    EXPECT_EQ(flat.GetRow(3), f.bits);
}

TEST(ImageView, PixelPointerOfSubRectangles) {
    Frame f(5, 4);
    ImageView up, down;
    up.Attach(f.bits, 5, 4, -f.stride);
    down.Attach(f.bits, 5, 4, f.stride);
    struct Case {
        const char* what;
        ImageView* view;
        RECT r;
        BYTE* expected;
    };
    // The result points at the rectangle's first row in memory. For {1, 1, 3, 3} in the bottom-up
    // view that is picture row 2, memory row 4 - 1 - 2 = 1; in the top-down view it is picture row
    // 1, also memory row 1. Left 1 adds 4 bytes. Right and bottom are exclusive, so left 5 in a
    // width of 5 is already outside and gives null.
    const Case cases[] = {
        {"whole", &up, {0, 0, 5, 4}, f.bits},
        {"bottom-up: its bottom row", &up, {1, 1, 3, 3}, f.bits + 1 * f.stride + 4},
        {"top-down: its top row", &down, {1, 1, 3, 3}, f.bits + 1 * f.stride + 4},
        {"bottom-up lowest row", &up, {2, 0, 4, 4}, f.bits + 8},
        {"left outside", &up, {5, 0, 6, 1}, nullptr},
        {"row beyond height", &down, {0, 4, 1, 5}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.view->GetPixelPtr(c.r), c.expected) << c.what;

    // Without a row table the same addresses come from the geometry.
    up.SetBits(f.bits);
    EXPECT_EQ(up.GetPixelPtr(RECT{1, 1, 3, 3}), f.bits + 1 * f.stride + 4);
}

TEST(ImageView, FillStaysInsideTheRectangleAndTheBlock) {
    Frame f(4, 3);
    ImageView up;
    up.Attach(f.bits, 4, 3, -f.stride);
    up.Fill(0x11223344);
    EXPECT_EQ(f.Pixel(0, 0), 0x11223344u);
    EXPECT_EQ(f.bits[0], 0x44);  // blue first in memory
    EXPECT_EQ(f.Pixel(3, 2), 0x11223344u);

    RECT topRight{2, 0, 4, 1};
    up.Fill(0xFF0000FF, &topRight);
    EXPECT_EQ(f.Pixel(2, 2), 0xFF0000FFu);  // top row lies last in memory
    EXPECT_EQ(f.Pixel(3, 2), 0xFF0000FFu);
    // The neighbours to the left and in the picture row below must keep the first colour.
    EXPECT_EQ(f.Pixel(1, 2), 0x11223344u);
    EXPECT_EQ(f.Pixel(2, 1), 0x11223344u);

    // A rectangle reaching past the block is clipped, not written beyond it.
    std::vector<Ipp8u> guarded(4 * 4 * 3 + 64, 0xAB);
    ImageView small;
    small.Attach(guarded.data(), 4, 3, 16);
    RECT wide{-2, -2, 10, 10};
    small.Fill(0, &wide);
    // The picture takes 4 * 4 * 3 = 48 bytes, so byte 47 is its last and must be cleared, while
    // byte 48 is the first guard byte and must keep 0xAB.
    EXPECT_EQ(guarded[4 * 4 * 3 - 1], 0);
    EXPECT_EQ(guarded[4 * 4 * 3], 0xAB);
}

TEST(ImageView, ClipRectIntersectsWithTheView) {
    Frame f(6, 4);
    ImageView view;
    view.Attach(f.bits, 6, 4, -f.stride);
    struct Case {
        const char* what;
        bool given;
        RECT r;
        RECT clipped;
    };
    // Overlapping: {-2, 1, 3, 9} against 6 x 4 leaves {0, 1, 3, 4}. An empty or inverted result
    // becomes all zeros, so no rectangle with crossed edges is kept.
    const Case cases[] = {
        {"none", false, {}, {0, 0, 6, 4}},
        {"overlapping", true, {-2, 1, 3, 9}, {0, 1, 3, 4}},
        {"outside", true, {7, 0, 9, 2}, {0, 0, 0, 0}},
        {"inverted", true, {4, 3, 2, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        view.ClipRect(c.given ? &c.r : nullptr);
        const RECT* got = view.GetRect();
        EXPECT_TRUE(got->left == c.clipped.left && got->top == c.clipped.top &&
                    got->right == c.clipped.right && got->bottom == c.clipped.bottom)
            << c.what << ": " << got->left << "," << got->top << "," << got->right << ","
            << got->bottom;
    }
}

TEST(FrameSet, HandsOverCommittedFramesOnly) {
    Frame a(4, 2), b(4, 2), c(4, 2);
    ImageView images[3];
    images[0].Attach(a.bits, 4, 2, -a.stride);
    images[1].Attach(b.bits, 4, 2, -b.stride);
    images[2].Attach(c.bits, 4, 2, -c.stride);
    CFrameSwap swap;
    FrameSet set;
    set.Create(&swap, images);
    EXPECT_EQ(set.GetWidth(), 4);

    ImageView* front = set.GetFront();
    EXPECT_TRUE(set.SwapFront());  // nothing committed: front kept
    EXPECT_EQ(set.GetFront(), front);

    RECT* drawn = nullptr;
    // The pointer leads to the rectangle kept with the back image. What is written there travels
    // with the image and comes out of GetFront after the swap.
    ImageView* back = set.GetBack(&drawn);
    ASSERT_NE(back, front);
    set.ClearBack(0xFF000001);
    *drawn = RECT{0, 0, 4, 1};
    set.Commit();
    set.SwapFront();
    RECT got{};
    ImageView* shown = set.GetFront(&got);
    EXPECT_EQ(shown, back);
    EXPECT_EQ(got.bottom, 1);
    // The low byte of 0xFF000001 is blue and lies first in memory, so it serves as the frame's
    // number.
    EXPECT_EQ(shown->GetRow(0)[0], 1);
    EXPECT_TRUE(shown->IsBottomUp());

    // Two commits before one swap: only the newer frame is seen.
    set.ClearBack(0xFF000002);
    set.Commit();
    // Drawing goes on without waiting for a swap; the frame numbered 2 is replaced before it was
    // ever shown.
    set.ClearBack(0xFF000003);
    set.Commit();
    set.SwapFront();
    EXPECT_EQ(set.GetFront()->GetRow(1)[0], 3);
    EXPECT_NE(set.GetBack(), set.GetFront());
    set.FreeImages();
    EXPECT_EQ(set.GetFront(), nullptr);
}

TEST(FrameSet, SubRectangleViewsShareTheBlocks) {
    Frame a(6, 4), b(6, 4), c(6, 4);
    ImageView v0, v1, v2;
    v0.Attach(a.bits, 6, 4, -a.stride);
    v1.Attach(b.bits, 6, 4, -b.stride);
    v2.Attach(c.bits, 6, 4, -c.stride);
    ImageView* const images[3] = {&v0, &v1, &v2};
    CFrameSwap swap;
    FrameSet set;
    RECT sub{1, 1, 4, 3};
    // This form takes pointers to separate views, and the rectangle narrows the set to 4 - 1 = 3
    // by 3 - 1 = 2 pixels.
    set.Create(&swap, images, &sub);
    EXPECT_EQ(set.GetWidth(), 3);
    EXPECT_EQ(set.GetHeight(), 2);
    set.ClearBack(0xFFFFFFFF);  // back is image 2
    // Picture rows 1..2 are memory rows 2..1 of the bottom-up block.
    EXPECT_EQ(c.Pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(c.Pixel(3, 2), 0xFFFFFFFFu);
    // The pixels just left, right, below and above the rectangle must still hold the zeros from
    // Frame, so clearing went by the narrowed view and not the whole block.
    EXPECT_EQ(c.Pixel(0, 1), 0u);
    EXPECT_EQ(c.Pixel(4, 1), 0u);
    EXPECT_EQ(c.Pixel(1, 0), 0u);
    EXPECT_EQ(c.Pixel(1, 3), 0u);
}
