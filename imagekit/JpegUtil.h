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

class PLDataSource;

// What a JPEG header says; resolutions in dots per inch (0 when unknown).
struct PLJpegHeader {
    int width, height, components, greyscale, cmyk, xres, yres;
};

// Reads the header of the JPEG in src's buffer; false with err->message on
// failure.
bool PLJpegReadHeader(PLDataSource* src, PLJpegHeader* h, PLJpegErrorMgr* err);

// Installs the manager on cinfo (before jpeg_create_decompress).
void PLJpegInitErrorMgr(jpeg_decompress_struct* cinfo, PLJpegErrorMgr* err);
void PLJpegInitErrorMgr(j_common_ptr cinfo, PLJpegErrorMgr* err);
