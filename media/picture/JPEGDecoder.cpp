/*
 * Opens JPEG files at a reduced size, decodes them to 32-bit rows and hands over to a second
 * decoder when the fast one declines a file. Opening reads the EXIF record and the header, picks
 * the scale and publishes the reduced size; GetImage then decodes from the source's buffer into a
 * bitmap of that size. The source must therefore stay open between the two calls, and the
 * requested size must be set before Open, where the scale is fixed. The front decoder forwards its
 * calls to the active decoder and copies that decoder's picture facts.
 */
#include "media/picture/JPEGDecoder.h"

#include <algorithm>
#include <string>

#include "imagekit/JpegUtil.h"

namespace {

// Decodes at 1/scale into bmp, whose size must be the scaled picture's. Runs
// inside a session: errors jump out.
void decodeScaled(jpeg_decompress_struct& cinfo, PLDataSource* src, int scale, PLBmp* bmp) {
    PLJpegReadHeader(cinfo, src->GetBufferPtr(), src->GetFileSize(), nullptr);
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(scale);
    // Three channels are converted straight to B, G, R, A; four (CMYK or
    // YCCK) come as CMYK and are turned into B, G, R, A row by row.
    const bool cmyk = PLJpegWantCmyk(cinfo);
    if (!cmyk)
        cinfo.out_color_space = JCS_EXT_BGRA;
    // libjpeg derives the output size and components from the scale and colour space, so both are
    // set before this call. Either colour path must give 4 bytes a pixel, because the rows are
    // written straight into the bitmap's lines.
    jpeg_calc_output_dimensions(&cinfo);
    if (int(cinfo.output_width) != bmp->GetWidth() ||
        int(cinfo.output_height) != bmp->GetHeight() || cinfo.output_components != 4 ||
        bmp->GetBitsPerPixel() != 32)
        PLJpegFail(reinterpret_cast<j_common_ptr>(&cinfo), "bitmap does not match the picture");
    jpeg_start_decompress(&cinfo);
    std::uint8_t** lines = bmp->GetLineArray();
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION row = cinfo.output_scanline;
        // libjpeg may return fewer rows than asked for, so the conversion below covers got rows
        // and the loop goes on from output_scanline.
        const JDIMENSION got = jpeg_read_scanlines(
            &cinfo, lines + row, std::min<JDIMENSION>(32, cinfo.output_height - row));
        // Converted while the rows are still in the cache.
        if (cmyk)
            for (JDIMENSION r = row; r < row + got; ++r)
                PLJpegCmykToBgra(cinfo, lines[r], cinfo.output_width);
    }
    jpeg_finish_decompress(&cinfo);
}

}  // namespace

PLJPEGDecoderIPP::PLJPEGDecoderIPP() = default;
PLJPEGDecoderIPP::~PLJPEGDecoderIPP() = default;

void PLJPEGDecoderIPP::Open(PLDataSource* source) {
    setDataSrc(source);
    m_pExif.reset();
    auto exif = std::make_unique<PLExif>();
    // A picture without a readable EXIF record still opens; GetExif then returns false.
    if (exif->ReadData(source->GetBufferPtr(), source->GetFileSize()))
        m_pExif = std::move(exif);

    PLJpegHeader h{};
    std::string message;
    if (!PLJpegReadHeader(source, &h, &message)) {
        const std::string name = source->GetName();
        raiseError(PL_ERRINTERNAL,
                   (name.empty() ? "" : name + ": ") + "JPEG header error: " + message);
    }
    const double rw = m_RequestedWidth > 0 ? double(h.width) / m_RequestedWidth : 1.0;
    const double rh = m_RequestedHeight > 0 ? double(h.height) / m_RequestedHeight : 1.0;
    // The smaller ratio keeps both sides at least as large as requested: 4000 x 3000 for 900 x 900
    // gives 4.44 and 3.33, so the scale is 2 and the picture 2000 x 1500. If only one side is
    // requested, the other counts as 1.0 and the picture stays full size.
    const double r = std::min(rw, rh);
    m_Scale = r >= 8 ? 8 : r >= 4 ? 4 : r >= 2 ? 2 : 1;
    m_Channels = h.components;
    // Greyscale is left to the libjpeg decoder.
    if (h.components == 1)
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "");
    if (h.components != 3 && h.components != 4)
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "unsupported JPEG channel count");
    // Rounded up as libjpeg does, or decodeScaled would refuse the bitmap: a width of 1001 at 1/2
    // gives 501.
    m_Width = (h.width + m_Scale - 1) / m_Scale;
    m_Height = (h.height + m_Scale - 1) / m_Scale;
    m_bpp = 32;
    m_XRes = m_YRes = 0;
    m_bAlphaChannel = true;
    m_bIsGreyscale = false;
    if (!PLIsSaneSize(m_Width, m_Height))
        raiseError(PL_ERRINTERNAL, "JPEG picture too large");
}

void PLJPEGDecoderIPP::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no JPEG file open");
    PLJpegDecompressor jpeg;
    bmp.Lock(false, true);
    const bool ok = jpeg.Run(
        [&](jpeg_decompress_struct& cinfo) { decodeScaled(cinfo, m_pDataSrc, m_Scale, &bmp); });
    // Reached after success and failure alike, so the bitmap is unlocked before an error is
    // raised.
    bmp.Unlock();
    if (!ok) {
        const std::string name = m_pDataSrc->GetName();
        raiseError(PL_ERRINTERNAL,
                   (name.empty() ? "" : name + ": ") + "JPEG read error: " + jpeg.Message());
    }
}

bool PLJPEGDecoderIPP::GetExif(PLExif& exif) {
    if (!m_pExif)
        return false;
    exif = *m_pExif;
    return true;
}

void PLJPEGDecoderIPP::Close() {
    PLPicDecoder::Close();
    m_pExif.reset();
}

PLJPEGDecoder::PLJPEGDecoder() : m_pActive(&m_Fast) {}
PLJPEGDecoder::~PLJPEGDecoder() = default;

void PLJPEGDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    try {
        m_pActive->Open(source);
    } catch (const PLTextException& e) {
        // Only the unsupported-format code leads to the fallback; damaged headers and oversized
        // pictures carry another code and go to the caller.
        if (e.GetCode() != PL_ERRFORMAT_NOT_SUPPORTED || m_pActive != &m_Fast)
            throw;
        // The switch lasts for the object's life.
        m_Fast.Close();
        m_pActive = &m_Ref;
        m_Ref.Open(source);
    }
    SetBmpInfo(m_pActive->GetBmpInfo());
}

void PLJPEGDecoder::GetImage(PLBmp& bmp) {
    m_pActive->GetImage(bmp);
}

bool PLJPEGDecoder::GetExif(PLExif& exif) {
    return m_pActive->GetExif(exif);
}

void PLJPEGDecoder::Close() {
    m_pActive->Close();
    PLPicDecoder::Close();
}

void PLJPEGDecoder::SetRequestedSize(int width, int height) {
    // Both decoders get the size because the choice between them can still change in Open.
    PLPicDecoder::SetRequestedSize(width, height);
    m_Ref.SetRequestedSize(width, height);
    m_Fast.SetRequestedSize(width, height);
}
