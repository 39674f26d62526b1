#include "imagekit/JpegUtil.h"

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
