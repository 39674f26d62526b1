#pragma once

// Picture fixtures and checks shared by the image kit's and the picture
// reader's tests: patterns, PNM files, JPEG encoding through libjpeg, outside
// tools (netpbm, djpeg) as second opinions, decoding bytes through the kit's
// sniffing decoder, and the kit-error checks over every cut of a file.
// Header only: the suites that include it link the image kit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "imagekit/AnyPicDecoder.h"
#include "tests/support/TempDir.h"

namespace pixvane::test {

inline std::string le16(int v) {
    return {char(v), char(v >> 8)};
}
inline std::string le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

struct Raster {
    int width = 0, height = 0, comps = 3;
    std::vector<std::uint8_t> data;  // top-down rows, comps bytes a pixel
    const std::uint8_t* at(int x, int y) const {
        return &data[(std::size_t(y) * width + x) * comps];
    }
};

// Sixteen distinct colours in a pattern that differs along both axes, so
// palette formats hold it and row or channel mix-ups show.
inline Raster PalettePattern(int w, int h) {
    static const std::uint8_t colours[16][3] = {
        {0, 0, 0},      {255, 0, 0},     {0, 255, 0},    {0, 0, 255}, {255, 255, 0}, {0, 255, 255},
        {255, 0, 255},  {255, 255, 255}, {128, 0, 0},    {0, 128, 0}, {0, 0, 128},   {128, 128, 0},
        {200, 100, 50}, {50, 100, 200},  {10, 220, 130}, {90, 90, 90}};
    Raster r{w, h, 3, {}};
    r.data.resize(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto& c = colours[(x + 3 * y + x * y) % 16];
            std::uint8_t* p = &r.data[(std::size_t(y) * w + x) * 3];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    return r;
}

// Smooth photo-like content (compresses like a photo, decodes without surprises).
inline Raster SmoothPattern(int w, int h, int comps = 3) {
    Raster r{w, h, comps, {}};
    r.data.resize(std::size_t(w) * h * comps);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &r.data[(std::size_t(y) * w + x) * comps];
            const int v[4] = {x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h), 64 + x * 127 / w};
            for (int c = 0; c < comps; ++c)
                p[c] = std::uint8_t(comps == 1 ? (v[0] + v[1]) / 2 : v[c]);
        }
    return r;
}

inline void WritePnm(const std::filesystem::path& file, const Raster& r) {
    std::string bytes = (r.comps == 1 ? "P5\n" : "P6\n") + std::to_string(r.width) + " " +
                        std::to_string(r.height) + "\n255\n";
    bytes.append(reinterpret_cast<const char*>(r.data.data()), r.data.size());
    WriteFileBytes(file, bytes);
}

// Binary PGM or PPM with maximum 255; empty raster when the file is not one.
inline Raster ReadPnm(const std::filesystem::path& file) {
    const std::string bytes = ReadFileBytes(file);
    Raster r;
    int max = 0, used = 0;
    char kind = 0;
    if (std::sscanf(bytes.c_str(), "P%c %d %d %d%n", &kind, &r.width, &r.height, &max, &used) !=
            4 ||
        max != 255)
        return Raster{};
    r.comps = kind == '5' ? 1 : 3;
    const std::size_t n = std::size_t(r.width) * r.height * r.comps;
    if (bytes.size() < used + 1 + n)
        return Raster{};
    r.data.assign(bytes.begin() + used + 1, bytes.begin() + used + 1 + n);
    return r;
}

inline int RunTool(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str());
}

struct JpegOptions {
    int quality = 90;
    J_COLOR_SPACE space = JCS_RGB;
    int densityUnit = 0;
    int xDensity = 1, yDensity = 1;
    std::string app1;         // EXIF block written as an APP1 marker
    int restartInterval = 0;  // MCUs between restart markers; 0: none
    bool adobeMarker = true;  // four channels: written with Adobe's APP14 marker
};

inline std::string EncodeJpeg(const Raster& r, const JpegOptions& o = {}) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(r.width);
    cinfo.image_height = JDIMENSION(r.height);
    cinfo.input_components = r.comps;
    cinfo.in_color_space = r.comps == 1 ? JCS_GRAYSCALE : r.comps == 4 ? JCS_CMYK : o.space;
    jpeg_set_defaults(&cinfo);
    if (r.comps == 4) {
        // Stored as CMYK or, with space JCS_YCCK, as YCCK (which needs the marker).
        jpeg_set_colorspace(&cinfo, o.space == JCS_YCCK ? JCS_YCCK : JCS_CMYK);
        cinfo.write_Adobe_marker = o.adobeMarker || o.space == JCS_YCCK;
    }
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    cinfo.density_unit = UINT8(o.densityUnit);
    cinfo.X_density = UINT16(o.xDensity);
    cinfo.Y_density = UINT16(o.yDensity);
    cinfo.restart_interval = unsigned(o.restartInterval);
    jpeg_start_compress(&cinfo, TRUE);
    if (!o.app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(o.app1.data()),
                          unsigned(o.app1.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(r.at(0, int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

// The JPEG with the size in its frame header replaced: a file that lies
// about its size.
inline std::string WithJpegSize(std::string jpeg, int width, int height) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        const auto m = std::uint8_t(jpeg[i + 1]);
        if (std::uint8_t(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC1 || m == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width);
            break;
        }
    }
    return jpeg;
}

// Bytes that end right before an unreadable page, so that a decoder reading
// past the end of its input faults at once instead of reading what follows.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::string& bytes) : m_Size(bytes.size()) {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        m_Length = (bytes.size() + page - 1) / page * page + page;
        void* base =
            mmap(nullptr, m_Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            std::abort();
        m_Base = static_cast<std::uint8_t*>(base);
        mprotect(m_Base + m_Length - page, page, PROT_NONE);
        m_Data = m_Base + m_Length - page - bytes.size();
        if (!bytes.empty())
            std::memcpy(m_Data, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap(m_Base, m_Length); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const std::uint8_t* data() const { return m_Data; }
    std::size_t size() const { return m_Size; }

private:
    std::uint8_t* m_Base = nullptr;
    std::uint8_t* m_Data = nullptr;
    std::size_t m_Size = 0, m_Length = 0;
};

// The code of the kit exception f throws; 0 when it throws none.
inline int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PLTextException& e) {
        return e.GetCode();
    }
    return 0;
}

struct Decoded {
    std::string error;  // empty on success
    int code = 0;
    bool opened = false;  // Open succeeded (the bitmap is made only after it)
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// Decodes bytes under the name (which may choose the format, as for TGA) at
// 32 bits through the kit's sniffing decoder; the bytes sit right before an
// unreadable page.
inline Decoded Decode(const std::string& bytes, const char* name) {
    const GuardedBytes guarded(bytes);
    Decoded out;
    PLMemSource src;
    src.Open(guarded.data(), guarded.size(), name);
    PLAnyPicDecoder dec;
    PLAnyBmp bmp;
    try {
        dec.Open(&src);
        out.opened = true;
        dec.MakeBmp(&bmp, 32);
    } catch (const PLTextException& e) {
        out.error = e.what();
        out.code = e.GetCode();
        return out;
    }
    out.width = bmp.GetWidth();
    out.height = bmp.GetHeight();
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, bmp.GetLine(y) + 4 * x, 4);
            out.pixels.push_back(v);
        }
    return out;
}

// The kit's error text: "Decoder error: ", the file's name, a closing newline.
inline void ExpectKitError(const Decoded& d, const char* name) {
    EXPECT_EQ(d.error.rfind("Decoder error: ", 0), 0u) << d.error;
    EXPECT_NE(d.error.find(name), std::string::npos) << d.error;
    EXPECT_TRUE(!d.error.empty() && d.error.back() == '\n') << d.error;
}

// Decodes every step-th prefix of bytes: each either decodes or fails with
// the kit's error; those shorter than mustFailBelow must fail.
inline void ExpectCutsHandled(const std::string& bytes, const char* name,
                              std::size_t mustFailBelow = 0, std::size_t step = 1) {
    for (std::size_t cut = 0; cut < bytes.size(); cut += step) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Decoded d = Decode(bytes.substr(0, cut), name);
        if (cut < mustFailBelow) {
            EXPECT_NE(d.error, "");
        }
        if (!d.error.empty())
            ExpectKitError(d, name);
    }
}

}  // namespace pixvane::test
