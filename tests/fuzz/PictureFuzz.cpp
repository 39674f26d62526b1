// One picture reader without the format sniffing in front, so that coverage
// guidance spends its time inside that reader. Built once per reader with
// PIXVANE_FUZZ_FORMAT naming it: bmp, tga, pcx, pict or jpeg (the program's
// JPEG front end at the scale the input asks for, and the EXIF reader).

#include <memory>
#include <string>

#include "imagekit/Exif.h"
#include "imagekit/OwnDecoders.h"
#include "imagekit/PictDecoder.h"
#include "media/picture/JPEGDecoder.h"
#include "tests/fuzz/PictureSeeds.h"

#ifndef PIXVANE_FUZZ_FORMAT
#error "PIXVANE_FUZZ_FORMAT names the reader"
#endif

namespace pixvane::fuzz {

namespace {

const std::string kFormat = PIXVANE_FUZZ_FORMAT;

std::unique_ptr<PLPicDecoder> MakeDecoder() {
    if (kFormat == "bmp")
        return std::make_unique<PLBmpDecoder>();
    if (kFormat == "tga")
        return std::make_unique<PLTGADecoder>();
    if (kFormat == "pcx")
        return std::make_unique<PLPCXDecoder>();
    if (kFormat == "pict")
        return std::make_unique<PLPictDecoder>();
    if (kFormat == "jpeg")
        return std::make_unique<PLJPEGDecoder>();
    return nullptr;
}

}  // namespace

void Init() {}

std::vector<Bytes> Seeds() {
    return PictureSeeds(kFormat);
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<PLPicDecoder> dec = MakeDecoder();
    PLMemSource source;
    source.Open(data, size, ("fuzz." + kFormat).c_str());
    // The last byte picks a reduced size for the JPEG front end's scales.
    if (size > 0 && (data[size - 1] & 1))
        dec->SetRequestedSize(data[size - 1] + 1, (data[size - 1] >> 1) + 1);
    bool decoded = false;
    try {
        dec->Open(&source);
        PLAnyBmp bmp;
        dec->MakeBmp(&bmp, 32);
        decoded = bmp.GetWidth() > 0 && bmp.GetHeight() > 0;
        PLExif exif;
        dec->GetExif(exif);
    } catch (const PLTextException&) {
    }
    if (kFormat == "jpeg") {
        PLExif raw;
        raw.ReadData(data, size);
    }
    return decoded;
}

}  // namespace pixvane::fuzz
