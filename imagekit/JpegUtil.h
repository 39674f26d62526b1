#pragma once

// The one libjpeg set-up of the kit, used by its JPEG decoder, its encoder and
// the program's JPEG front end: a session owns a compressor or decompressor
// whose error manager jumps back instead of exiting, and applies the rules
// for damaged data when decompressing:
// - data ending early is an error (libjpeg would pad the picture grey);
// - before anything is allocated for the picture, the entropy-coded data
//   must hold at least one bit per 8 x 8 block of every component, the least
//   any Huffman-coded file can take at any scale, so a small file claiming a
//   huge size fails at once (arithmetic coding has no such floor);
// - data libjpeg finds corrupt (a segment ending early, a bad code, a lost
//   restart marker) is an error when the file has no restart markers, since
//   the rest of the picture would be grey; with restart markers each such
//   warning costs one restart interval, and the picture may lose at most a
//   32nd of its MCUs.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <jpeglib.h>

class PLDataSource;

struct PLJpegErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    long lostMCUs;    // MCUs lost to damaged restart intervals so far
    long lossBudget;  // how many the picture may lose; set by PLJpegReadHeader
};

// What a JPEG header says; resolutions in dots per inch (0 when unknown).
struct PLJpegHeader {
    int width, height, components, greyscale, cmyk, xres, yres;
};

template <class Info>
class PLJpegSession {
public:
    PLJpegSession();
    ~PLJpegSession();
    PLJpegSession(const PLJpegSession&) = delete;
    PLJpegSession& operator=(const PLJpegSession&) = delete;

    // Runs body(info) with libjpeg's errors caught: false with Message() set
    // and the session aborted, ready for another Run. An error jumps out of
    // body, so body must hold nothing that needs destroying.
    template <class Body>
    bool Run(Body&& body) {
        if (!m_bCreated)
            return false;
        if (setjmp(m_Err.jump)) {
            abort();
            return false;
        }
        body(m_Info);
        return true;
    }
    const char* Message() const { return m_Err.message; }

private:
    void abort();

    Info m_Info{};
    PLJpegErrorMgr m_Err{};
    bool m_bCreated = false;
};

using PLJpegDecompressor = PLJpegSession<jpeg_decompress_struct>;
using PLJpegCompressor = PLJpegSession<jpeg_compress_struct>;

extern template class PLJpegSession<jpeg_decompress_struct>;
extern template class PLJpegSession<jpeg_compress_struct>;

// Inside Run: ends it with message as the error.
[[noreturn]] void PLJpegFail(j_common_ptr cinfo, const char* message);

// Inside Run: reads the header of the JPEG in data (which must outlive the
// decompression) and checks that the data can hold the declared picture;
// fills h when given.
void PLJpegReadHeader(jpeg_decompress_struct& cinfo, const std::uint8_t* data, std::size_t size,
                      PLJpegHeader* h);

// The header of the JPEG in src's buffer; false with the reason in message.
bool PLJpegReadHeader(PLDataSource* src, PLJpegHeader* h, std::string* message);

// Four-channel pictures: after the header, asks libjpeg for CMYK (it turns
// YCCK into CMYK itself); true when the picture has four channels.
bool PLJpegWantCmyk(jpeg_decompress_struct& cinfo);

// Turns count decoded CMYK pixels in place into B, G, R and an opaque A.
// Files with Adobe's marker (Photoshop's, ImageMagick's, libjpeg's own) store
// the channels inverted, 255 meaning no ink; others store the ink itself.
void PLJpegCmykToBgra(const jpeg_decompress_struct& cinfo, std::uint8_t* pixels, std::size_t count);
