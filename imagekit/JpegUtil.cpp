/*
 * libjpeg's error handling is replaced here by a jump back into the session that started the work,
 * with the reason left in the error manager's message. The warning callback decides which damage
 * ends a decompression, using a budget that PLJpegReadHeader derives from the picture size. Header
 * reading, the check for enough data and the CMYK conversion are shared by the callers. Code that
 * can fail through libjpeg has to run inside Run or the session's constructor, where the jump
 * target is set.
 */
#include "imagekit/JpegUtil.h"

#include <cstring>

#include <jerror.h>

#include "imagekit/DataSource.h"

namespace {

// The cast works because pub is the first member of PLJpegErrorMgr, so libjpeg's pointer to it is
// also a pointer to the whole struct.
[[noreturn]] void jumpBack(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<PLJpegErrorMgr*>(cinfo->err)->jump, 1);
}

void errorExit(j_common_ptr cinfo) {
    (*cinfo->err->format_message)(cinfo, reinterpret_cast<PLJpegErrorMgr*>(cinfo->err)->message);
    jumpBack(cinfo);
}

bool isDamage(int code) {
    return code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_ARITH_BAD_CODE ||
           code == JWRN_MUST_RESYNC;
}

void emitMessage(j_common_ptr cinfo, int level) {
    // libjpeg passes -1 for warnings and 0 or more for trace messages.
    if (level >= 0 || !cinfo->is_decompressor)
        return;  // trace messages, and nothing an encoder warns about matters
    auto* err = reinterpret_cast<PLJpegErrorMgr*>(cinfo->err);
    err->pub.num_warnings++;
    const int code = err->pub.msg_code;
    if (code == JWRN_JPEG_EOF)
        PLJpegFail(cinfo, "JPEG data ends early");
    if (!isDamage(code))
        return;  // extraneous bytes, unknown JFIF versions, ...: the picture is whole
    const unsigned interval = reinterpret_cast<j_decompress_ptr>(cinfo)->restart_interval;
    // A warning is charged as one whole restart interval. With a budget of 37 MCUs and an interval
    // of 10, three warnings pass and the fourth, at 40, ends the decoding.
    err->lostMCUs += long(interval);
    if (interval == 0 || err->lostMCUs > err->lossBudget) {
        char text[JMSG_LENGTH_MAX];
        (*err->pub.format_message)(cinfo, text);
        std::snprintf(err->message, sizeof err->message, "JPEG data is damaged (%.160s)", text);
        jumpBack(cinfo);
    }
}

// Replaces libjpeg's default, which prints to stderr.
void outputMessage(j_common_ptr) {}

// The overloads give the session template one name for both kinds of libjpeg object.
void create(jpeg_decompress_struct& cinfo) {
    jpeg_create_decompress(&cinfo);
}
void create(jpeg_compress_struct& cinfo) {
    jpeg_create_compress(&cinfo);
}

}  // namespace

void PLJpegFail(j_common_ptr cinfo, const char* message) {
    auto* err = reinterpret_cast<PLJpegErrorMgr*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", message);
    jumpBack(cinfo);
}

template <class Info>
PLJpegSession<Info>::PLJpegSession() {
    // The error manager has to be in place before create, which can already fail. Such a failure
    // jumps to the setjmp below and leaves m_bCreated false, so Run refuses to work and the
    // destructor has nothing to destroy.
    m_Info.err = jpeg_std_error(&m_Err.pub);
    m_Err.pub.error_exit = errorExit;
    m_Err.pub.emit_message = emitMessage;
    m_Err.pub.output_message = outputMessage;
    std::strcpy(m_Err.message, "cannot start libjpeg");
    if (setjmp(m_Err.jump))
        return;
    create(m_Info);
    m_bCreated = true;
    m_Err.message[0] = 0;
}

template <class Info>
PLJpegSession<Info>::~PLJpegSession() {
    if (m_bCreated)
        jpeg_destroy(reinterpret_cast<j_common_ptr>(&m_Info));
}

template <class Info>
void PLJpegSession<Info>::abort() {
    jpeg_abort(reinterpret_cast<j_common_ptr>(&m_Info));
}

// The header declares these two instantiations extern, so the member bodies above are generated
// here.
template class PLJpegSession<jpeg_decompress_struct>;
template class PLJpegSession<jpeg_compress_struct>;

void PLJpegReadHeader(jpeg_decompress_struct& cinfo, const std::uint8_t* data, std::size_t size,
                      PLJpegHeader* h) {
    auto* err = reinterpret_cast<PLJpegErrorMgr*>(cinfo.err);
    // With a budget of 0, damage reported while the header is read is an error; the real budget
    // needs the picture size and is set further down.
    err->lostMCUs = 0;
    err->lossBudget = 0;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Arithmetic coding can squeeze a flat picture below any floor.
    if (!cinfo.arith_code) {
        std::uint64_t blocks = 0;
        for (int i = 0; i < cinfo.num_components; ++i)
            blocks += std::uint64_t(cinfo.comp_info[i].width_in_blocks) *
                      cinfo.comp_info[i].height_in_blocks;
        // After the header, bytes_in_buffer counts what follows it. A 640 x 480 picture with
        // colour halved both ways has 4800 + 1200 + 1200 = 7200 blocks and so needs at least 900
        // bytes.
        if (cinfo.src->bytes_in_buffer < (blocks + 7) / 8) {
            char text[96];
            std::snprintf(text, sizeof text, "JPEG data too short for a %ux%u picture",
                          cinfo.image_width, cinfo.image_height);
            PLJpegFail(reinterpret_cast<j_common_ptr>(&cinfo), text);
        }
    }
    const long mcuW = 8L * cinfo.max_h_samp_factor, mcuH = 8L * cinfo.max_v_samp_factor;
    // Partial MCUs at the right and bottom edges count as whole ones. For 640 x 480 with 16 x 16
    // MCUs this is 40 * 30 = 1200, which gives a budget of 37.
    const long mcus = (long(cinfo.image_width) + mcuW - 1) / mcuW *
                      ((long(cinfo.image_height) + mcuH - 1) / mcuH);
    err->lossBudget = mcus / 32;
    if (!h)
        return;
    h->width = static_cast<int>(cinfo.image_width);
    h->height = static_cast<int>(cinfo.image_height);
    h->greyscale = cinfo.out_color_space == JCS_GRAYSCALE;
    h->components = cinfo.num_components;
    h->cmyk = cinfo.num_components == 4;
    int x = cinfo.X_density, y = cinfo.Y_density;
    // A density of 1 is taken as an aspect ratio and not a resolution, so both values become
    // unknown.
    if (x == 1 || y == 1)
        x = y = 0;
    // Unit 2 means dots per centimetre: 118 becomes 299 after truncation.
    if (cinfo.density_unit == 2) {
        x = static_cast<int>(x * 2.54);
        y = static_cast<int>(y * 2.54);
    }
    h->xres = x;
    h->yres = y;
}

// Runs the other overload in a session of its own. That one fills h after its last check, so h is
// unchanged on failure; message may be null.
bool PLJpegReadHeader(PLDataSource* src, PLJpegHeader* h, std::string* message) {
    PLJpegDecompressor jpeg;
    const bool ok = jpeg.Run([&](jpeg_decompress_struct& cinfo) {
        PLJpegReadHeader(cinfo, src->GetBufferPtr(), src->GetFileSize(), h);
    });
    if (!ok && message)
        *message = jpeg.Message();
    return ok;
}

bool PLJpegWantCmyk(jpeg_decompress_struct& cinfo) {
    if (cinfo.num_components != 4)
        return false;
    cinfo.out_color_space = JCS_CMYK;
    return true;
}

void PLJpegCmykToBgra(const jpeg_decompress_struct& cinfo, std::uint8_t* pixels,
                      std::size_t count) {
    // Each channel as the share of light it lets through, 255 for none.
    const int flip = cinfo.saw_Adobe_marker ? 0 : 255;
    for (std::uint8_t* p = pixels; count > 0; --count, p += 4) {
        // All four channels are read before p is overwritten. Bytes 255, 128, 0, 255 with Adobe's
        // marker, or 0, 127, 255, 0 without it, both give red 255, green 128 and blue 0; the 127
        // added below rounds to nearest.
        const int c = p[0] ^ flip, m = p[1] ^ flip, y = p[2] ^ flip, k = p[3] ^ flip;
        p[0] = std::uint8_t((y * k + 127) / 255);
        p[1] = std::uint8_t((m * k + 127) / 255);
        p[2] = std::uint8_t((c * k + 127) / 255);
        p[3] = 0xFF;
    }
}
