/*
 * Bitmaps are compressed by libjpeg into a memory buffer, which is then written to a sink in one
 * piece. SaveBmp picks grey or colour, converting palette pictures to 32 bits first, and
 * MakeFileFromBmp wraps it with a file sink. Since the sink is touched after the compression has
 * succeeded, a libjpeg error leaves nothing written to it.
 */
#include "imagekit/JPEGEncoder.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "imagekit/JpegUtil.h"
#include "imagekit/TextException.h"

namespace {

// The buffer comes from libjpeg's malloc, so it needs free and not delete.
struct MemFree {
    void operator()(unsigned char* p) const { std::free(p); }
};

// Compresses bmp into out/size (malloc'ed by libjpeg). Runs inside a session:
// errors jump out.
void compress(jpeg_compress_struct& cinfo, const PLBmp& bmp, bool grey, int quality,
              unsigned char** out, unsigned long* size) {
    // With a null buffer and size 0, as SaveBmp passes them, libjpeg allocates the memory itself.
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(bmp.GetWidth());
    cinfo.image_height = JDIMENSION(bmp.GetHeight());
    cinfo.input_components = grey ? 1 : 4;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    // The defaults depend on in_color_space, so this call has to follow it and precede the quality
    // setting.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::uint8_t** lines = bmp.GetLineArray();
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, lines + cinfo.next_scanline, 1);
    // Flushes the remaining data and sets the final buffer and size; before this they are not
    // valid as a result.
    jpeg_finish_compress(&cinfo);
}

}  // namespace

void PLJPEGEncoder::SaveBmp(const PLBmp& bmp, PLDataSink* sink) const {
    if (bmp.GetWidth() <= 0 || bmp.GetHeight() <= 0)
        throw PLTextException(PL_ERRINTERNAL, "Encoder error: empty picture\n");
    PLAnyBmp converted;
    const PLBmp* source = &bmp;
    // An 8-bit picture that is not greyscale holds palette indexes, which would be encoded as grey
    // levels without this conversion.
    if (bmp.GetBitsPerPixel() == 8 && !bmp.IsGreyscale()) {
        converted.CreateCopy(bmp, 32);
        source = &converted;
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    bool ok;
    std::string message;
    {
        PLJpegCompressor jpeg;
        ok = jpeg.Run([&](jpeg_compress_struct& cinfo) {
            compress(cinfo, *source, source->GetBitsPerPixel() == 8, m_Quality, &out, &size);
        });
        // Copied because Message points into the session, which ends with this block.
        message = jpeg.Message();
    }
    // The destination buffer outlives the compressor, and a failed run may
    // leave one behind.
    std::unique_ptr<unsigned char, MemFree> owned(out);
    if (!ok)
        throw PLTextException(PL_ERRINTERNAL, "Encoder error: " + message + "\n");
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
    // Finish is checked separately, as a failure may show up after the writes were accepted.
    if (!sink.Finish())
        throw PLTextException(PL_ERRINTERNAL,
                              std::string("Encoder error: ") + path + ": write failed\n");
}
