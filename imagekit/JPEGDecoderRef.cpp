/*
 * JPEG data is decoded by libjpeg straight into the rows of the caller's bitmap. Open reads the
 * header and announces 8-bit grey or 32-bit colour; GetImage then expects a bitmap of exactly that
 * size and depth. The decoding runs inside a session that turns libjpeg's errors into a false
 * result, which GetImage reports once the bitmap is unlocked.
 */
#include "imagekit/JPEGDecoderRef.h"

#include <algorithm>
#include <string>

#include "imagekit/JpegUtil.h"

namespace {

// pub has to stay the first member, because onProgress casts libjpeg's pointer to it back to the
// whole struct.
struct Progress {
    jpeg_progress_mgr pub;
    PLDataSource* source;
};

void onProgress(j_common_ptr cinfo) {
    auto* p = reinterpret_cast<Progress*>(cinfo->progress);
    const jpeg_progress_mgr& m = p->pub;
    if (m.pass_limit <= 0 || m.total_passes <= 0)
        return;
    // Halfway through the second of two passes this is (0.5 + 1) / 2 = 0.75.
    const double part =
        (double(m.pass_counter) / m.pass_limit + m.completed_passes) / m.total_passes;
    p->source->OProgressNotification(part);
}

// Decodes into bmp, whose size and depth must be the picture's. Runs inside
// a session: errors jump out.
void decode(jpeg_decompress_struct& cinfo, PLDataSource* src, PLBmp* bmp, bool fast,
            Progress* progress) {
    if (src->HasProgressNotification()) {
        progress->pub.progress_monitor = onProgress;
        progress->source = src;
        cinfo.progress = &progress->pub;
    }
    PLJpegReadHeader(cinfo, src->GetBufferPtr(), src->GetFileSize(), nullptr);
    const bool grey = cinfo.out_color_space == JCS_GRAYSCALE;
    const bool cmyk = !grey && PLJpegWantCmyk(cinfo);
    if (!grey && !cmyk)
        cinfo.out_color_space = JCS_EXT_BGRA;
    if (fast)
        cinfo.do_block_smoothing = FALSE;
    // Computes the output size without starting the decompression, so a bitmap that does not fit
    // is refused before a row is written.
    jpeg_calc_output_dimensions(&cinfo);
    if (int(cinfo.output_width) != bmp->GetWidth() ||
        int(cinfo.output_height) != bmp->GetHeight() || bmp->GetBitsPerPixel() != (grey ? 8 : 32))
        PLJpegFail(reinterpret_cast<j_common_ptr>(&cinfo), "bitmap does not match the picture");
    jpeg_start_decompress(&cinfo);
    std::uint8_t** lines = bmp->GetLineArray();
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION row = cinfo.output_scanline;
        const JDIMENSION batch = grey ? 1 : std::min<JDIMENSION>(32, cinfo.output_height - row);
        // libjpeg may deliver fewer rows than asked for. The loop goes on from output_scanline,
        // and the CMYK conversion covers just the rows received, so no row is converted twice.
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, lines + row, batch);
        if (cmyk)
            for (JDIMENSION r = row; r < row + got; ++r)
                PLJpegCmykToBgra(cinfo, lines[r], cinfo.output_width);
    }
    jpeg_finish_decompress(&cinfo);
}

}  // namespace

PLJPEGDecoderRef::~PLJPEGDecoderRef() = default;

void PLJPEGDecoderRef::Open(PLDataSource* source) {
    setDataSrc(source);
    PLJpegHeader h{};
    std::string message;
    if (!PLJpegReadHeader(source, &h, &message))
        raiseInputError(message);
    m_Width = h.width;
    m_Height = h.height;
    m_bIsGreyscale = h.greyscale;
    // decode checks the bitmap against this same choice of depth.
    m_bpp = h.greyscale ? 8 : 32;
    m_bAlphaChannel = false;
    m_XRes = h.xres;
    m_YRes = h.yres;
    if (!PLIsSaneSize(m_Width, m_Height))
        raiseInputError("picture too large");
}

void PLJPEGDecoderRef::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no JPEG file open");
    PLJpegDecompressor jpeg;
    Progress progress{};
    bmp.Lock(false, true);
    const bool ok = jpeg.Run([&](jpeg_decompress_struct& cinfo) {
        decode(cinfo, m_pDataSrc, &bmp, m_bFast, &progress);
    });
    // Run returns false on a libjpeg error instead of throwing, so the lock is released before the
    // error is raised.
    bmp.Unlock();
    if (!ok)
        raiseInputError(jpeg.Message());
}

void PLJPEGDecoderRef::Close() {
    PLPicDecoder::Close();
}
