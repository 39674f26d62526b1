#pragma once

// QuickDraw pictures (PICT), version 1 and 2, with or without the 512-byte
// application header. Only the raster opcodes are drawn (indexed 1 to 8 bits
// with colour tables, 16- and 32-bit direct pixels), placed into the picture
// frame on white; every other opcode is skipped by its length. A picture
// without any raster opcode cannot be shown.

#include "imagekit/PicDecoder.h"

class PLPictDecoder : public PLPicDecoder {
public:
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;

    // Where the picture (its size word) starts in the bytes: 512 behind an
    // application header, or 0. Returns false when neither place holds a
    // picture frame followed by a version opcode; version gets 1 or 2.
    static bool FindPicture(const std::uint8_t* data, std::size_t size, std::size_t& start,
                            int& version);

    class Reader;

private:
    struct Frame {
        int top = 0, left = 0, bottom = 0, right = 0;
    };
    // Walks the opcodes; draws into bmp when given, else only checks them.
    // Returns the number of raster opcodes met.
    int play(PLBmp* bmp);
    void drawRaster(Reader& r, int opcode, PLBmp* bmp);

    std::size_t m_Start = 0;
    int m_Version = 0;
    Frame m_Frame;
    // Pixels the raster opcodes may still paint: bounds the work a small
    // file can ask for by scaling many rasters onto a large frame.
    std::int64_t m_Budget = 0;
};
