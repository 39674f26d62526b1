#include "imagekit/JPEGEncoder.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "imagekit/JpegUtil.h"
#include "imagekit/TextException.h"

namespace {

struct MemFree {
    void operator()(unsigned char* p) const { std::free(p); }
};

// The compressed bytes in out/size; false with err->message on failure.
bool compress(const PLBmp& bmp, bool grey, int quality, unsigned char** out, unsigned long* size,
              PLJpegErrorMgr* err) {
    jpeg_compress_struct cinfo;
    PLJpegInitErrorMgr(reinterpret_cast<j_common_ptr>(&cinfo), err);
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(bmp.GetWidth());
    cinfo.image_height = JDIMENSION(bmp.GetHeight());
    cinfo.input_components = grey ? 1 : 4;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::uint8_t** lines = bmp.GetLineArray();
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, lines + cinfo.next_scanline, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

void PLJPEGEncoder::SaveBmp(const PLBmp& bmp, PLDataSink* sink) const {
    if (bmp.GetWidth() <= 0 || bmp.GetHeight() <= 0)
        throw PLTextException(PL_ERRINTERNAL, "Encoder error: empty picture\n");
    PLAnyBmp converted;
    const PLBmp* source = &bmp;
    if (bmp.GetBitsPerPixel() == 8 && !bmp.IsGreyscale()) {
        converted.CreateCopy(bmp, 32);
        source = &converted;
    }
    PLJpegErrorMgr err;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = compress(*source, source->GetBitsPerPixel() == 8, m_Quality, &out, &size, &err);
    std::unique_ptr<unsigned char, MemFree> owned(out);
    if (!ok)
        throw PLTextException(PL_ERRINTERNAL, std::string("Encoder error: ") + err.message + "\n");
    if (sink->WriteNBytes(size, out) != size)
        throw PLTextException(
            PL_ERRINTERNAL, std::string("Encoder error: ") + sink->GetName() + ": write failed\n");
}

void PLJPEGEncoder::MakeFileFromBmp(const char* path, const PLBmp& bmp) const {
    PLFileSink sink;
    if (sink.Open(path) != PL_ERROK)
        throw PLTextException(PL_ERRACCESS_DENIED,
                              std::string("Encoder error: ") + path + ": cannot create the file\n");
    SaveBmp(bmp, &sink);
    if (!sink.Finish())
        throw PLTextException(PL_ERRINTERNAL,
                              std::string("Encoder error: ") + path + ": write failed\n");
}
