/*
 * Provides image and sample-buffer memory, and fills, copies, mirrors and combines 8-bit images in
 * plain C++ loops, with two operations on sample arrays at the end. The image calls take a
 * pointer, a step in bytes between rows and a size in pixels; they check these first, then work
 * row by row and return a status. Many come in a variant that leaves the fourth byte of each
 * destination pixel alone, done by masking 32-bit pixels or by skipping that byte. Nothing is
 * remembered between calls, so the caller owns the buffers and pairs each allocation with its
 * free.
 */
#include "Simdora/CPU.h"
#include "Simdora/Detail.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

using namespace simdora;

// --- Memory -------------------------------------------------------------

namespace {

// Start addresses and image row lengths are multiples of this, the width of a 256-bit register.
constexpr std::size_t kAlign = 32;

// Returns uninitialised memory, or null on failure. When pStep is given, it is set to 0 before the
// checks, so a failed call leaves no stale step behind.
Ipp8u* AllocImage(int width, int height, int bytesPerPixel, int* pStep) {
    if (pStep)
        *pStep = 0;
    if (width <= 0 || height <= 0 || !pStep)
        return nullptr;
    // Rounds the row up to a multiple of 32 bytes, so every row starts aligned: 10 pixels of 4
    // bytes take 40 bytes and get a step of 64. The width is widened first because width * 4 can
    // exceed an int.
    long long row = (static_cast<long long>(width) * bytesPerPixel + kAlign - 1) /
                    static_cast<long long>(kAlign) * kAlign;
    // The step has to fit the int handed back. Testing that first also keeps row * height within
    // 64 bits for the second test, which caps an image at 2^40 bytes.
    if (row > INT_MAX || row * height > (1LL << 40))
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment; the rounded row makes it so
    // for any height.
    void* p = std::aligned_alloc(kAlign, static_cast<std::size_t>(row * height));
    if (!p)
        return nullptr;
    *pStep = static_cast<int>(row);
    return static_cast<Ipp8u*>(p);
}

}  // namespace

// The caller must use the returned step to move between rows, since rows can be longer than width
// * 4 bytes. Release with ippiFree.
Ipp8u* CCPU::ippiMalloc_8u_C4(int widthPixels, int heightPixels, int* pStepBytes) {
    return AllocImage(widthPixels, heightPixels, 4, pStepBytes);
}

Ipp8u* CCPU::ippiMalloc_8u_C1(int widthPixels, int heightPixels, int* pStepBytes) {
    return AllocImage(widthPixels, heightPixels, 1, pStepBytes);
}

// Memory from aligned_alloc goes back through plain free, and a null pointer is accepted.
void CCPU::ippiFree(void* ptr) {
    std::free(ptr);
}

// The length is rounded up to the alignment as aligned_alloc requires: 100 bytes take 128. A
// length of zero or less gives null, as does a lack of memory.
Ipp8u* CCPU::ippsMalloc_8u(int len) {
    if (len <= 0)
        return nullptr;
    std::size_t n = (static_cast<std::size_t>(len) + kAlign - 1) / kAlign * kAlign;
    return static_cast<Ipp8u*>(std::aligned_alloc(kAlign, n));
}

void CCPU::ippsFree(void* ptr) {
    std::free(ptr);
}

// --- Fill and copy ------------------------------------------------------

namespace {

// For calls with one image; bpp is the number of bytes per pixel that the step is checked against.
IppStatus CheckDst(const void* p, int step, IppiSize roi, int bpp) {
    if (!p)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roi));
    return CheckStep(step, roi.width, bpp);
}

// Both images share one size but may differ in bytes per pixel, as in the copy from four channels
// to three.
IppStatus CheckSrcDst(const void* s, int sStep, const void* d, int dStep, IppiSize roi, int sBpp,
                      int dBpp) {
    if (!s || !d)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roi));
    SIMDORA_CHECK(CheckStep(sStep, roi.width, sBpp));
    return CheckStep(dStep, roi.width, dBpp);
}

// Puts v[0] in the lowest byte, which on little-endian x86 is the first in memory. The fourth
// channel ends up in the top byte, where the 0xFF000000 masks expect it.
std::uint32_t Pack4(const Ipp8u v[4]) {
    return static_cast<std::uint32_t>(v[0]) | static_cast<std::uint32_t>(v[1]) << 8 |
           static_cast<std::uint32_t>(v[2]) << 16 | static_cast<std::uint32_t>(v[3]) << 24;
}

// Writes (d & keep) | (value & ~keep) over a 32-bit ROI.
void FillMasked(Ipp8u* pDst, int step, IppiSize roi, std::uint32_t value, std::uint32_t keep) {
    for (int y = 0; y < roi.height; ++y) {
        u32u* d = reinterpret_cast<u32u*>(Row(pDst, step, y));
        // Without bits to keep, the destination need not be read, which leaves a plain store loop.
        if (keep == 0) {
            for (int x = 0; x < roi.width; ++x)
                d[x] = value;
        } else {
            // Clears the kept bits so that the OR below cannot disturb them. Repeating this for
            // later rows changes nothing.
            value &= ~keep;
            for (int x = 0; x < roi.width; ++x)
                d[x] = (d[x] & keep) | value;
        }
    }
}

// Bits set in keep stay as they are in the destination, the others come from the source. The
// 0xFF000000 passed by ippiCopy_8u_AC4R thus keeps alpha.
void CopyMasked(const Ipp8u* pSrc, int sStep, Ipp8u* pDst, int dStep, IppiSize roi,
                std::uint32_t keep) {
    for (int y = 0; y < roi.height; ++y) {
        const u32u* s = reinterpret_cast<const u32u*>(Row(pSrc, sStep, y));
        u32u* d = reinterpret_cast<u32u*>(Row(pDst, dStep, y));
        for (int x = 0; x < roi.width; ++x)
            d[x] = (d[x] & keep) | (s[x] & ~keep);
    }
}

}  // namespace

IppStatus CCPU::ippiSet_8u_C1R(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    SIMDORA_CHECK(CheckDst(pDst, dstStep, roiSize, 1));
    for (int y = 0; y < roiSize.height; ++y)
        std::memset(Row(pDst, dstStep, y), value, static_cast<std::size_t>(roiSize.width));
    return ippStsNoErr;
}

// Writes all four channels, alpha included; ippiSet_8u_AC4R is the variant that keeps alpha.
IppStatus CCPU::ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    if (!value)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckDst(pDst, dstStep, roiSize, 4));
    FillMasked(pDst, dstStep, roiSize, Pack4(value), 0);
    return ippStsNoErr;
}

// Sets one channel of a four-channel image. The caller picks the channel by where pDst points:
// pDst + 3 of the image start sets alpha.
IppStatus CCPU::ippiSet_8u_C4CR(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    if (!pDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    // pDst addresses one channel: the last pixel needs only one byte.
    SIMDORA_CHECK(CheckStep(dstStep, roiSize.width, 4));
    for (int y = 0; y < roiSize.height; ++y) {
        Ipp8u* d = Row(pDst, dstStep, y);
        for (int x = 0; x < roiSize.width; ++x)
            d[4 * x] = value;
    }
    return ippStsNoErr;
}

IppStatus CCPU::ippiSet_8u_AC4R(const Ipp8u value[3], Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    if (!value)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckDst(pDst, dstStep, roiSize, 4));
    // The zero only fills the slot; the mask passed to FillMasked keeps the destination's own
    // fourth byte.
    const Ipp8u v4[4] = {value[0], value[1], value[2], 0};
    FillMasked(pDst, dstStep, roiSize, Pack4(v4), 0xFF000000u);
    return ippStsNoErr;
}

// Copies whole pixels, but not the padding after them. memmove allows the two rows of one step to
// overlap, as when a picture is shifted sideways within itself.
IppStatus CCPU::ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                IppiSize roiSize) {
    SIMDORA_CHECK(CheckSrcDst(pSrc, srcStep, pDst, dstStep, roiSize, 4, 4));
    const std::size_t n = static_cast<std::size_t>(roiSize.width) * 4;
    for (int y = 0; y < roiSize.height; ++y)
        std::memmove(Row(pDst, dstStep, y), Row(pSrc, srcStep, y), n);
    return ippStsNoErr;
}

IppStatus CCPU::ippiCopy_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                 IppiSize roiSize) {
    SIMDORA_CHECK(CheckSrcDst(pSrc, srcStep, pDst, dstStep, roiSize, 4, 4));
    CopyMasked(pSrc, srcStep, pDst, dstStep, roiSize, 0xFF000000u);
    return ippStsNoErr;
}

// Copies one channel and leaves the other three. The source and destination pointers choose their
// channels independently, so a colour channel can be copied into alpha.
IppStatus CCPU::ippiCopy_8u_C4CR(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                 IppiSize roiSize) {
    SIMDORA_CHECK(CheckSrcDst(pSrc, srcStep, pDst, dstStep, roiSize, 4, 4));
    for (int y = 0; y < roiSize.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        Ipp8u* d = Row(pDst, dstStep, y);
        for (int x = 0; x < roiSize.width; ++x)
            d[4 * x] = s[4 * x];
    }
    return ippStsNoErr;
}

// Drops the fourth byte, so source and destination offsets advance by 4 and 3: pixel 2 is read
// from byte 8 and written to byte 6.
IppStatus CCPU::ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize) {
    SIMDORA_CHECK(CheckSrcDst(pSrc, srcStep, pDst, dstStep, roiSize, 4, 3));
    for (int y = 0; y < roiSize.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        Ipp8u* d = Row(pDst, dstStep, y);
        for (int x = 0; x < roiSize.width; ++x) {
            d[3 * x] = s[4 * x];
            d[3 * x + 1] = s[4 * x + 1];
            d[3 * x + 2] = s[4 * x + 2];
        }
    }
    return ippStsNoErr;
}

// Places the source at the given offset in a larger image and repeats its edge pixels outwards to
// fill the rest. The right and bottom borders are whatever remains. Alpha in the destination is
// kept throughout.
IppStatus CCPU::ippiCopyReplicateBorder_8u_AC4R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoiSize,
                                                Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                                int topBorderHeight, int leftBorderWidth) {
    SIMDORA_CHECK(CheckSrcDst(pSrc, srcStep, pDst, dstStep, srcRoiSize, 4, 4));
    SIMDORA_CHECK(CheckSize(dstRoiSize));
    // The destination step was checked against the source width above; it also has to hold the
    // full destination width.
    SIMDORA_CHECK(CheckStep(dstStep, dstRoiSize.width, 4));
    if (topBorderHeight < 0 || leftBorderWidth < 0 ||
        topBorderHeight + srcRoiSize.height > dstRoiSize.height ||
        leftBorderWidth + srcRoiSize.width > dstRoiSize.width)
        return ippStsSizeErr;
    const int sw = srcRoiSize.width, sh = srcRoiSize.height;
    for (int y = 0; y < dstRoiSize.height; ++y) {
        // Rows above the picture take its first row and rows below take its last. With a top
        // border of 2 and 5 source rows, y = 0 and 1 read row 0, y = 2 to 6 read rows 0 to 4, and
        // y = 7 onwards reads row 4.
        const int sy = std::clamp(y - topBorderHeight, 0, sh - 1);
        const u32u* s = reinterpret_cast<const u32u*>(Row(pSrc, srcStep, sy));
        u32u* d = reinterpret_cast<u32u*>(Row(pDst, dstStep, y));
        // The edge pixels of the clamped row fill the sides, so the corners get the source's
        // corner pixels.
        const std::uint32_t first = s[0], last = s[sw - 1];
        int x = 0;
        for (; x < leftBorderWidth; ++x)
            d[x] = (d[x] & 0xFF000000u) | (first & 0x00FFFFFFu);
        for (int i = 0; i < sw; ++i, ++x)
            d[x] = (d[x] & 0xFF000000u) | (s[i] & 0x00FFFFFFu);
        // x carries on from the loops before, so the three together write each destination pixel
        // of the row once.
        for (; x < dstRoiSize.width; ++x)
            d[x] = (d[x] & 0xFF000000u) | (last & 0x00FFFFFFu);
    }
    return ippStsNoErr;
}

// Works in place by exchanging pairs of pixels. The horizontal axis turns the picture upside down,
// the vertical axis swaps left and right, and both together rotate it by 180 degrees.
IppStatus CCPU::ippiMirror_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                    IppiAxis flip) {
    SIMDORA_CHECK(CheckDst(pSrcDst, srcDstStep, roiSize, 4));
    if (flip != ippAxsHorizontal && flip != ippAxsVertical && flip != ippAxsBoth)
        return ippStsMirrorFlipErr;
    const int w = roiSize.width, h = roiSize.height;
    // Exchanges the three colour bytes only; each position keeps its own alpha. Both pixels are
    // read before either is written.
    auto swap = [](u32u* a, u32u* b) {
        std::uint32_t pa = *a, pb = *b;
        *a = (pa & 0xFF000000u) | (pb & 0x00FFFFFFu);
        *b = (pb & 0xFF000000u) | (pa & 0x00FFFFFFu);
    };
    if (flip == ippAxsHorizontal || flip == ippAxsBoth) {
        // Stopping at half the height matters, since going on would swap the rows back. The middle
        // row of an odd height stays where it is.
        for (int y = 0; y < h / 2; ++y) {
            u32u* a = reinterpret_cast<u32u*>(Row(pSrcDst, srcDstStep, y));
            u32u* b = reinterpret_cast<u32u*>(Row(pSrcDst, srcDstStep, h - 1 - y));
            for (int x = 0; x < w; ++x)
                swap(a + x, b + x);
        }
    }
    if (flip == ippAxsVertical || flip == ippAxsBoth) {
        for (int y = 0; y < h; ++y) {
            u32u* r = reinterpret_cast<u32u*>(Row(pSrcDst, srcDstStep, y));
            // Half the width for the same reason: with w = 5, pixels 0 and 4 and pixels 1 and 3
            // trade places and pixel 2 stays.
            for (int x = 0; x < w / 2; ++x)
                swap(r + x, r + w - 1 - x);
        }
    }
    return ippStsNoErr;
}

// --- Arithmetic and logic -----------------------------------------------

namespace {

// Table of saturate(round_half_even((v +/- c) * 2^-sf)) for every byte v.
void BuildConstTable(Ipp8u table[256], int c, int sign, int scaleFactor) {
    for (int v = 0; v < 256; ++v) {
        // sign is 1 or -1, so r lies between -255 and 510; the scaling below relies on values this
        // small.
        long long r = v + sign * c;
        if (scaleFactor > 0) {
            // At such a shift every possible r rounds to 0. Handling it apart also avoids shifts
            // beyond the width of the type.
            if (scaleFactor > 31) {
                r = 0;
            } else {
                long long q = r >> scaleFactor;  // floor
                // The remainder is never negative, since q is the floor even for negative r.
                long long rem = r - (q << scaleFactor);
                long long half = 1LL << (scaleFactor - 1);
                // A tie goes to the even neighbour. With scaleFactor 2, r = 6 gives q = 1 and a
                // remainder of exactly half, so 1.5 becomes 2; r = 10 gives q = 2 with the same
                // remainder, and 2.5 stays 2.
                if (rem > half || (rem == half && (q & 1)))
                    ++q;
                r = q;
            }
        } else if (scaleFactor < 0) {
            // A negative factor scales up: r = 3 with -2 becomes 12. Below -16 any positive r
            // would saturate anyway, so 256 stands in for it and the shift stays small.
            // Multiplying avoids left-shifting a negative r.
            r = scaleFactor < -16 ? (r > 0 ? 256 : 0) : r * (1LL << -scaleFactor);
        }
        table[v] = static_cast<Ipp8u>(r < 0 ? 0 : (r > 255 ? 255 : r));
    }
}

// Adds or subtracts a constant per channel; channels = 3 leaves the fourth byte.
IppStatus ArithC(const Ipp8u* pSrc, int srcStep, const Ipp8u* value, int channels, int sign,
                 Ipp8u* pDst, int dstStep, IppiSize roi, int scaleFactor) {
    if (!value)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSrcDst(pSrc, srcStep, pDst, dstStep, roi, 4, 4));
    // An unscaled sum needs only clamping: 200 + 100 gives 255, and 50 - 80 gives 0. Other factors
    // go through the tables.
    if (scaleFactor == 0) {
        // Saturating byte arithmetic: a form the compiler vectorises well.
        Ipp8u v[4] = {value[0], value[1], value[2], channels == 4 ? value[3] : Ipp8u(0)};
        for (int y = 0; y < roi.height; ++y) {
            const Ipp8u* s = Row(pSrc, srcStep, y);
            Ipp8u* d = Row(pDst, dstStep, y);
            const int n = roi.width * 4;
            for (int i = 0; i < n; ++i) {
                // Bytes are walked singly, so the low two bits of the index give the channel.
                int c = i & 3;
                int r = sign > 0 ? s[i] + v[c] : s[i] - v[c];
                Ipp8u out = Sat8(r);
                // With three channels the fourth byte is written back unchanged, which keeps the
                // loop free of a skipped store.
                d[i] = (channels == 3 && c == 3) ? d[i] : out;
            }
        }
        return ippStsNoErr;
    }
    // Scaling and rounding are worked out once per byte value and channel, and pixels then cost
    // one lookup per byte. With channels = 3 the fourth table stays unfilled and is not read.
    // Adding 100 to 200 with factor 1 finds 150 here, since clamping comes after the scaling.
    Ipp8u table[4][256];
    for (int c = 0; c < channels; ++c)
        BuildConstTable(table[c], value[c], sign, scaleFactor);
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        Ipp8u* d = Row(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x)
            for (int c = 0; c < channels; ++c)
                d[4 * x + c] = table[c][s[4 * x + c]];
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus CCPU::ippiAddC_8u_C4RSfs(const Ipp8u* pSrc, int srcStep, const Ipp8u value[4],
                                   Ipp8u* pDst, int dstStep, IppiSize roiSize, int scaleFactor) {
    return ArithC(pSrc, srcStep, value, 4, 1, pDst, dstStep, roiSize, scaleFactor);
}

// Passing one image as source and destination works because each output byte depends only on the
// byte at the same place.
IppStatus CCPU::ippiAddC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep,
                                    IppiSize roiSize, int scaleFactor) {
    return ArithC(pSrcDst, srcDstStep, value, 4, 1, pSrcDst, srcDstStep, roiSize, scaleFactor);
}

IppStatus CCPU::ippiSubC_8u_C4RSfs(const Ipp8u* pSrc, int srcStep, const Ipp8u value[4],
                                   Ipp8u* pDst, int dstStep, IppiSize roiSize, int scaleFactor) {
    return ArithC(pSrc, srcStep, value, 4, -1, pDst, dstStep, roiSize, scaleFactor);
}

IppStatus CCPU::ippiSubC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep,
                                    IppiSize roiSize, int scaleFactor) {
    return ArithC(pSrcDst, srcDstStep, value, 4, -1, pSrcDst, srcDstStep, roiSize, scaleFactor);
}

// Passes three channels, so value needs only three entries and the alpha of the image stays.
IppStatus CCPU::ippiSubC_8u_AC4IRSfs(const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep,
                                     IppiSize roiSize, int scaleFactor) {
    return ArithC(pSrcDst, srcDstStep, value, 3, -1, pSrcDst, srcDstStep, roiSize, scaleFactor);
}

// Multiplies the images as fractions of 255, alpha included. A source byte of 255 leaves the
// destination as it is, 0 clears it, and 128 on 128 gives 64.
IppStatus CCPU::ippiMulScale_8u_C4IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                                     IppiSize roiSize) {
    SIMDORA_CHECK(CheckSrcDst(pSrc, srcStep, pSrcDst, srcDstStep, roiSize, 4, 4));
    const int n = roiSize.width * 4;
    for (int y = 0; y < roiSize.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        Ipp8u* d = Row(pSrcDst, srcDstStep, y);
        for (int i = 0; i < n; ++i)
            d[i] = static_cast<Ipp8u>(Div255(static_cast<unsigned>(d[i]) * s[i]));
    }
    return ippStsNoErr;
}

// Like ippiMulScale_8u_C4IR with one factor per channel for the whole image. Setting value to
// {255, 255, 255, 128} halves alpha and leaves the colours.
IppStatus CCPU::ippiMulCScale_8u_C4IR(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep,
                                      IppiSize roiSize) {
    if (!value)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckDst(pSrcDst, srcDstStep, roiSize, 4));
    const int n = roiSize.width * 4;
    for (int y = 0; y < roiSize.height; ++y) {
        Ipp8u* d = Row(pSrcDst, srcDstStep, y);
        for (int i = 0; i < n; ++i)
            d[i] = static_cast<Ipp8u>(Div255(static_cast<unsigned>(d[i]) * value[i & 3]));
    }
    return ippStsNoErr;
}

// The source's alpha is masked to zero, and an OR with zero leaves the destination's alpha
// unchanged.
IppStatus CCPU::ippiOr_8u_AC4IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                                IppiSize roiSize) {
    SIMDORA_CHECK(CheckSrcDst(pSrc, srcStep, pSrcDst, srcDstStep, roiSize, 4, 4));
    for (int y = 0; y < roiSize.height; ++y) {
        const u32u* s = reinterpret_cast<const u32u*>(Row(pSrc, srcStep, y));
        u32u* d = reinterpret_cast<u32u*>(Row(pSrcDst, srcDstStep, y));
        for (int x = 0; x < roiSize.width; ++x)
            d[x] |= s[x] & 0x00FFFFFFu;
    }
    return ippStsNoErr;
}

// Masks the source's alpha as the OR does. Applying the same source a second time restores the
// destination.
IppStatus CCPU::ippiXor_8u_AC4IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                                 IppiSize roiSize) {
    SIMDORA_CHECK(CheckSrcDst(pSrc, srcStep, pSrcDst, srcDstStep, roiSize, 4, 4));
    for (int y = 0; y < roiSize.height; ++y) {
        const u32u* s = reinterpret_cast<const u32u*>(Row(pSrc, srcStep, y));
        u32u* d = reinterpret_cast<u32u*>(Row(pSrcDst, srcDstStep, y));
        for (int x = 0; x < roiSize.width; ++x)
            d[x] ^= s[x] & 0x00FFFFFFu;
    }
    return ippStsNoErr;
}

// Mixes one run of samples into another. len counts samples, not bytes, and zero is reported as a
// size error.
IppStatus CCPU::ippsAdd_16s_I(const Ipp16s* pSrc, Ipp16s* pSrcDst, int len) {
    if (!pSrc || !pSrcDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int i = 0; i < len; ++i) {
        // The sum is formed in int, so it can be clamped: 30000 + 10000 becomes 32767, where
        // 16-bit arithmetic would wrap to a negative sample.
        int r = pSrc[i] + pSrcDst[i];
        pSrcDst[i] = static_cast<Ipp16s>(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
    }
    return ippStsNoErr;
}

// Flips the bits of val in every byte; the same call again restores the buffer. With 0x80 only the
// top bit changes, which converts 8-bit samples between signed and unsigned.
IppStatus CCPU::ippsXorC_8u_I(Ipp8u val, Ipp8u* pSrcDst, int len) {
    if (!pSrcDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int i = 0; i < len; ++i)
        pSrcDst[i] ^= val;
    return ippStsNoErr;
}
