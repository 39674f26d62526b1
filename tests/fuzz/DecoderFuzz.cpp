// Every picture decoder through the kit's format-sniffing decoder: any bytes
// must decode or fail with the kit's exception, never crash or run away with
// memory. The per-reader harnesses are in PictureFuzz.cpp.

#include <tiffio.h>

#include "imagekit/AnyPicDecoder.h"
#include "imagekit/Exif.h"
#include "media/picture/JPEGDecoder.h"
#include "tests/fuzz/PictureSeeds.h"

namespace pixvane::fuzz {

void Init() {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> out;
    for (PictureSeed& s : PictureSeeds())
        out.push_back(std::move(s.bytes));
    return out;
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    bool decoded = false;
    PLMemSource source;
    // The name only matters for formats without a signature (TGA).
    source.Open(data, size, "fuzz.tga");
    PLAnyPicDecoder dec([] { return std::make_unique<PLJPEGDecoder>(); });
    // Odd sizes ask for a reduced JPEG scale as well.
    if (size & 1)
        dec.SetRequestedSize(int(size % 97) + 1, int(size % 89) + 1);
    try {
        dec.Open(&source);
        PLAnyBmp bmp;
        dec.MakeBmp(&bmp, 32);
        PLExif exif;
        dec.GetExif(exif);
        decoded = bmp.GetWidth() > 0;
    } catch (const PLTextException&) {
    }
    PLExif raw;
    raw.ReadData(data, size);
    return decoded;
}

}  // namespace pixvane::fuzz
