#pragma once

// Picture fixtures for the image tests: patterns, PNM files, JPEG encoding
// through libjpeg and outside tools (netpbm, djpeg) as second opinions.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "tests/support/TempDir.h"

namespace pixvane::test {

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
    std::string app1;  // EXIF block written as an APP1 marker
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
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    cinfo.density_unit = UINT8(o.densityUnit);
    cinfo.X_density = UINT16(o.xDensity);
    cinfo.Y_density = UINT16(o.yDensity);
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

}  // namespace pixvane::test
