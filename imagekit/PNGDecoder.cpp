/*
 * Turns a PNG held in memory into a 32-bit bitmap by driving libpng. Both entry points go through
 * run, which starts at the first byte with a fresh Reader: Open passes no bitmap and stops after
 * the header, GetImage passes one and decodes the pixels as well. No libpng state survives between
 * the two calls. A libpng error comes back as text in Reader and a false return, and becomes an
 * exception once run has returned.
 */
#include "imagekit/PNGDecoder.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    char message[200];
};

void readFn(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // pos stays at or below size, so this subtraction cannot wrap, whereas pos + n could.
    if (n > r->size - r->pos)
        png_error(png, "PNG data ends early");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

void errorFn(png_structp png, png_const_charp msg) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    png_longjmp(png, 1);
}

void warningFn(png_structp, png_const_charp) {}

struct Facts {
    png_uint_32 width, height;
    int alpha;
    int xres, yres;
};

// Reads the header, and with bmp also the pixels. False with r->message on failure.
bool run(Reader* r, Facts* f, PLBmp* bmp) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, errorFn, warningFn);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Errors in the libpng calls below jump back here, so run must hold no C++ object whose
    // destructor the jump would skip.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, kPLMaxSide, kPLMaxSide);
    png_set_chunk_malloc_max(png, 64u << 20);
    png_set_read_fn(png, r, readFn);
    png_read_info(png, info);
    f->width = png_get_image_width(png, info);
    f->height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    f->alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    f->xres = f->yres = 0;
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        // pHYs counts pixels per metre and an inch is 0.0254 m: 2835 gives 72.009, which rounds to
        // 72.
        f->xres = static_cast<int>(rx * 0.0254 + 0.5);
        f->yres = static_cast<int>(ry * 0.0254 + 0.5);
    }
    if (!bmp) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    // libpng writes full rows through the bitmap's line pointers, so a smaller bitmap would be
    // overrun.
    if (bmp->GetWidth() != int(f->width) || bmp->GetHeight() != int(f->height) ||
        bmp->GetBitsPerPixel() != 32)
        png_error(png, "bitmap does not match the picture");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // Gives pictures without alpha an opaque fourth byte; alpha from the file, or made from tRNS
    // by the expansion, is kept.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_read_image(png, bmp->GetLineArray());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

void PLPNGDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    Reader r{source->GetBufferPtr(), source->GetFileSize(), 0, {}};
    Facts f{};
    if (!run(&r, &f, nullptr))
        raiseInputError(r.message);
    if (!PLIsSaneSize(f.width, f.height))
        raiseInputError("picture too large");
    m_Width = int(f.width);
    m_Height = int(f.height);
    m_bpp = 32;
    m_bAlphaChannel = f.alpha != 0;
    m_bIsGreyscale = false;
    m_XRes = f.xres;
    m_YRes = f.yres;
}

void PLPNGDecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no PNG file open");
    Reader r{m_pDataSrc->GetBufferPtr(), m_pDataSrc->GetFileSize(), 0, {}};
    Facts f{};
    if (!run(&r, &f, &bmp))
        raiseInputError(r.message);
}
