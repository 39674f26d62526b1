#include "imagekit/JpegUtil.h"

#include "imagekit/DataSource.h"

#include <cstring>

#include <jerror.h>

namespace {

void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<PLJpegErrorMgr*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<PLJpegErrorMgr*>(cinfo->err);
    if (level < 0) {
        cinfo->err->num_warnings++;
        // libjpeg pads a file that stops early; for us that is a broken file.
        if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
            err->truncated = true;
            std::strcpy(err->message, "JPEG data ends early");
            std::longjmp(err->jump, 1);
        }
    }
}

void outputMessage(j_common_ptr) {}

}  // namespace

void PLJpegInitErrorMgr(jpeg_decompress_struct* cinfo, PLJpegErrorMgr* err) {
    PLJpegInitErrorMgr(reinterpret_cast<j_common_ptr>(cinfo), err);
}

void PLJpegInitErrorMgr(j_common_ptr cinfo, PLJpegErrorMgr* err) {
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = errorExit;
    err->pub.emit_message = emitMessage;
    err->pub.output_message = outputMessage;
    err->message[0] = 0;
    err->truncated = false;
}

bool PLJpegReadHeader(PLDataSource* src, PLJpegHeader* h, PLJpegErrorMgr* err) {
    jpeg_decompress_struct cinfo;
    PLJpegInitErrorMgr(&cinfo, err);
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, src->GetBufferPtr(), static_cast<unsigned long>(src->GetFileSize()));
    jpeg_read_header(&cinfo, TRUE);
    h->width = static_cast<int>(cinfo.image_width);
    h->height = static_cast<int>(cinfo.image_height);
    h->greyscale = cinfo.out_color_space == JCS_GRAYSCALE;
    h->components = cinfo.num_components;
    h->cmyk = cinfo.num_components == 4;
    int x = cinfo.X_density, y = cinfo.Y_density;
    if (x == 1 || y == 1)
        x = y = 0;
    if (cinfo.density_unit == 2) {
        x = static_cast<int>(x * 2.54);
        y = static_cast<int>(y * 2.54);
    }
    h->xres = x;
    h->yres = y;
    jpeg_destroy_decompress(&cinfo);
    return true;
}
