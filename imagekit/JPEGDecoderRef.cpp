#include "imagekit/JPEGDecoderRef.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "imagekit/JpegUtil.h"

namespace {

struct Progress {
    jpeg_progress_mgr pub;
    PLDataSource* source;
};

void onProgress(j_common_ptr cinfo) {
    auto* p = reinterpret_cast<Progress*>(cinfo->progress);
    const jpeg_progress_mgr& m = p->pub;
    if (m.pass_limit <= 0 || m.total_passes <= 0)
        return;
    const double part =
        (double(m.pass_counter) / m.pass_limit + m.completed_passes) / m.total_passes;
    p->source->OProgressNotification(part);
}

bool decode(PLDataSource* src, PLBmp* bmp, bool fast, PLJpegErrorMgr* err) {
    jpeg_decompress_struct cinfo;
    Progress progress{};
    PLJpegInitErrorMgr(&cinfo, err);
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, src->GetBufferPtr(), static_cast<unsigned long>(src->GetFileSize()));
    if (src->HasProgressNotification()) {
        progress.pub.progress_monitor = onProgress;
        progress.source = src;
        cinfo.progress = &progress.pub;
    }
    jpeg_read_header(&cinfo, TRUE);
    const bool grey = cinfo.out_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.num_components == 4;
    if (!grey)
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    if (fast)
        cinfo.do_block_smoothing = FALSE;
    jpeg_start_decompress(&cinfo);
    if (int(cinfo.output_width) != bmp->GetWidth() ||
        int(cinfo.output_height) != bmp->GetHeight() || bmp->GetBitsPerPixel() != (grey ? 8 : 32)) {
        std::strcpy(err->message, "bitmap does not match the picture");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    std::uint8_t** lines = bmp->GetLineArray();
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION row = cinfo.output_scanline;
        const JDIMENSION batch = grey ? 1 : std::min<JDIMENSION>(32, cinfo.output_height - row);
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, lines + row, batch);
        if (cmyk) {
            // Adobe files store inverted CMYK: the colour is C * K / 255.
            for (JDIMENSION r = row; r < row + got; ++r) {
                std::uint8_t* p = lines[r];
                for (JDIMENSION x = 0; x < cinfo.output_width; ++x, p += 4) {
                    const int c = p[0], m = p[1], yy = p[2], k = p[3];
                    p[0] = std::uint8_t(yy * k / 255);
                    p[1] = std::uint8_t(m * k / 255);
                    p[2] = std::uint8_t(c * k / 255);
                    p[3] = 0xFF;
                }
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

PLJPEGDecoderRef::~PLJPEGDecoderRef() = default;

void PLJPEGDecoderRef::Open(PLDataSource* source) {
    setDataSrc(source);
    PLJpegErrorMgr err;
    PLJpegHeader h{};
    if (!PLJpegReadHeader(source, &h, &err))
        raiseInputError(err.message);
    m_Width = h.width;
    m_Height = h.height;
    m_bIsGreyscale = h.greyscale;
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
    PLJpegErrorMgr err;
    bmp.Lock(false, true);
    const bool ok = decode(m_pDataSrc, &bmp, m_bFast, &err);
    bmp.Unlock();
    if (!ok)
        raiseInputError(err.message);
}

void PLJPEGDecoderRef::Close() {
    PLPicDecoder::Close();
}
