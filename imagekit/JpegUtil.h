#pragma once

// libjpeg plumbing shared by the kit's JPEG decoder and the program's JPEG
// front end: an error manager that jumps back instead of exiting, and that
// treats data ending early as an error rather than padding the picture grey.

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

struct PLJpegErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// Installs the manager on cinfo (before jpeg_create_decompress).
void PLJpegInitErrorMgr(jpeg_decompress_struct* cinfo, PLJpegErrorMgr* err);
void PLJpegInitErrorMgr(j_common_ptr cinfo, PLJpegErrorMgr* err);
