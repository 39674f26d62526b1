/*
 * Decodes the first image of an in-memory TIFF into a 32-bit bitmap through libtiff's RGBA
 * interface. The small procs let libtiff read, seek and size the source's buffer as if it were a
 * file, with a Reader as their handle. Open checks the picture and records its properties;
 * GetImage must follow it and opens the same bytes afresh, as no libtiff handle outlives either
 * call. Error text from libtiff collects in the Reader for the raised error.
 */
#include "imagekit/TIFFDecoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

namespace {

// Handle for one open TIFF. It borrows the bytes, and pos stays at or below size, which the
// subtraction in readProc depends on.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    char message[256];
};

tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
    auto* r = static_cast<Reader*>(h);
    if (n < 0)
        return 0;
    const std::size_t take = std::min<std::size_t>(std::size_t(n), r->size - r->pos);
    std::memcpy(buf, r->data + r->pos, take);
    r->pos += take;
    return tmsize_t(take);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}
// A negative offset arrives as a huge unsigned value and works through wraparound: from pos 100,
// an offset of -20 gives 80. A target past the end fails and leaves pos as it was.
toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* r = static_cast<Reader*>(h);
    std::uint64_t base = whence == SEEK_CUR ? r->pos : whence == SEEK_END ? r->size : 0;
    const std::uint64_t pos = base + off;
    if (pos > r->size)
        return toff_t(-1);
    r->pos = std::size_t(pos);
    return pos;
}
int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t h) {
    return static_cast<Reader*>(h)->size;
}
int mapProc(thandle_t h, void** base, toff_t* size) {
    auto* r = static_cast<Reader*>(h);
    *base = const_cast<std::uint8_t*>(r->data);
    *size = r->size;
    return 1;
}
void unmapProc(thandle_t, void*, toff_t) {}

// Keeps the latest error, cut to fit. Returning 1 tells libtiff the message is handled, so its
// global handler stays silent.
int errorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* r = static_cast<Reader*>(user);
    char text[200];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::snprintf(r->message, sizeof r->message, "%s%s%s", module ? module : "", module ? ": " : "",
                  text);
    return 1;
}
int warningHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The TIFF keeps r as its handle, so r must outlive the returned pointer. The m in the mode turns
// off memory mapping, so data comes through readProc and seekProc.
TiffPtr openTiff(Reader* r) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, errorHandler, r);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, warningHandler, r);
    TiffPtr tif(TIFFClientOpenExt("memory", "rm", r, readProc, writeProc, seekProc, closeProc,
                                  sizeProc, mapProc, unmapProc, opts));
    TIFFOpenOptionsFree(opts);
    if (!tif && !r->message[0])
        std::strcpy(r->message, "not a TIFF file");
    return tif;
}

}  // namespace

void PLTIFFDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    Reader r{source->GetBufferPtr(), source->GetFileSize(), 0, {}};
    TiffPtr tif = openTiff(&r);
    if (!tif)
        raiseInputError(r.message);
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    if (!PLIsSaneSize(w, h))
        raiseInputError("bad TIFF picture size");
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), message))
        raiseInputError(message);
    std::uint16_t extra = 0;
    std::uint16_t* kinds = nullptr;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extra, &kinds);
    float xres = 0, yres = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    m_XRes = m_YRes = 0;
    // Both values must be present and in range, else the resolution stays 0. The upper bound keeps
    // the int casts in range; 100 per centimetre becomes 254 per inch.
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres) &&
        TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres) && xres > 0 && yres > 0 && xres < 1e6 &&
        yres < 1e6) {
        const double f = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        m_XRes = int(xres * f + 0.5);
        m_YRes = int(yres * f + 0.5);
    }
    m_Width = int(w);
    m_Height = int(h);
    m_bpp = 32;
    m_bAlphaChannel = extra > 0;
    m_bIsGreyscale = false;
}

void PLTIFFDecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no TIFF file open");
    Reader r{m_pDataSrc->GetBufferPtr(), m_pDataSrc->GetFileSize(), 0, {}};
    TiffPtr tif = openTiff(&r);
    if (!tif)
        raiseInputError(r.message);
    if (bmp.GetWidth() != m_Width || bmp.GetHeight() != m_Height || bmp.GetBitsPerPixel() != 32)
        raiseError(PL_ERRINTERNAL, "bitmap does not match the picture");
    char message[1024] = {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif.get(), 1, message))
        raiseInputError(message);
    // Begin sets a bottom-left default, so this must come after it and before Get; row 0 of the
    // raster is then the top row.
    img.req_orientation = ORIENTATION_TOPLEFT;
    std::vector<std::uint32_t> raster;
    raster.resize(std::size_t(m_Width) * m_Height);
    const int ok =
        TIFFRGBAImageGet(&img, raster.data(), std::uint32_t(m_Width), std::uint32_t(m_Height));
    // Released before the result is checked, so a failed decode frees it too.
    TIFFRGBAImageEnd(&img);
    if (!ok)
        raiseInputError(r.message[0] ? r.message : "TIFF data is broken");
    for (int y = 0; y < m_Height; ++y) {
        std::uint8_t* d = bmp.GetLine(y);
        const std::uint32_t* s = &raster[std::size_t(y) * m_Width];
        for (int x = 0; x < m_Width; ++x, d += 4) {
            // libtiff packs red in the lowest byte, while the bitmap takes blue first: 0x80332211
            // is stored as 33 22 11 80.
            const std::uint32_t v = s[x];
            d[0] = std::uint8_t(TIFFGetB(v));
            d[1] = std::uint8_t(TIFFGetG(v));
            d[2] = std::uint8_t(TIFFGetR(v));
            d[3] = std::uint8_t(TIFFGetA(v));
        }
    }
}
