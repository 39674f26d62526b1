#pragma once

// The kit's own decoders for simple formats. Every one checks the declared
// sizes against the bytes present before allocating.

#include "imagekit/PicDecoder.h"

// Windows and OS/2 bitmaps: 1, 4, 8, 16, 24 and 32 bits, RLE4, RLE8 and
// bit fields; 32-bit output.
class PLBmpDecoder : public PLPicDecoder {
public:
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;

private:
    struct Header;
    void readHeader(Header& h) const;
};

// ZSoft PCX: 1-bit and 4-plane EGA, 8-bit with palette, 24 and 32 bits in
// planes; 32-bit output.
class PLPCXDecoder : public PLPicDecoder {
public:
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
};

// Portable grey map, plain (P2) or raw (P5), up to 16 bits; 8-bit greyscale output.
class PLPGMDecoder : public PLPicDecoder {
public:
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;

private:
    std::size_t m_DataPos = 0;
    int m_MaxVal = 255;
    bool m_bPlain = false;
};

// Truevision TGA: colour-mapped, true-colour and grey, plain or RLE, 8 to
// 32 bits; 32-bit output.
class PLTGADecoder : public PLPicDecoder {
public:
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
    // True when the bytes look like a TGA header (the format has no signature).
    static bool LooksLikeTga(const std::uint8_t* data, std::size_t size);
};
