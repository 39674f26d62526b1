#pragma once

// A pixel block with padding around a region of interest, addressed top-down
// or bottom-up, so every primitive is run with the layouts callers use.

#include "Simdora/IppTypes.h"

#include <cstdint>
#include <vector>

struct Layout {
    int pad;         // extra pixels at the end of every row
    bool bottomUp;   // negative step, pointer at the lowest row in memory
    int roiX, roiY;  // offset of the ROI inside the block
};

class TestImage {
public:
    TestImage(int w, int h, int bpp, Layout l, std::uint32_t seed = 1)
        : w_(w), h_(h), bpp_(bpp), l_(l) {
        totalW_ = w + l.roiX + l.pad;
        totalH_ = h + l.roiY + 1;
        rowBytes_ = totalW_ * bpp;
        mem_.resize(static_cast<std::size_t>(rowBytes_) * totalH_);
        for (auto& b : mem_) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
    }
    // Step to pass with Ptr(): negative when bottom-up.
    int Step() const { return l_.bottomUp ? -rowBytes_ : rowBytes_; }
    // Address of ROI pixel (x, y) in ROI row order (row 0 is the first row the
    // primitive sees).
    std::uint8_t* At(int x, int y) {
        int memRow = l_.bottomUp ? (totalH_ - 1 - (l_.roiY + y)) : (l_.roiY + y);
        return &mem_[static_cast<std::size_t>(memRow) * rowBytes_ + (l_.roiX + x) * bpp_];
    }
    std::uint8_t* Ptr() { return At(0, 0); }
    IppiSize Size() const { return {w_, h_}; }
    std::vector<std::uint8_t>& Mem() { return mem_; }

private:
    int w_, h_, bpp_;
    Layout l_;
    int totalW_, totalH_, rowBytes_;
    std::vector<std::uint8_t> mem_;
};

inline const Layout kLayouts[] = {
    {0, false, 0, 0},
    {3, false, 2, 1},
    {5, true, 1, 2},
};
