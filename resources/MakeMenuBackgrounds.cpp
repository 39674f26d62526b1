// Build step: writes the disc-menu backgrounds of the bitmap library as JPEG
// files into the folder given (the program's templates folder).

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "resources/Bitmaps.h"

namespace {

// Each name becomes the file name, with .jpg added. An id that LoadBitmap does not know makes the
// whole build step fail.
const struct {
    unsigned id;
    const char* name;
} kBackgrounds[] = {{900, "Dusk"}, {901, "Linen"}, {902, "Meadow"}, {903, "Slate"}};

bool WriteJpeg(const pixvane::res::Bitmap& bmp, const std::string& path) {
    // A finished file or none: written beside the target, then renamed.
    const std::string temp = path + ".part";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // Must be set before jpeg_create_compress, which may already report errors through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(bmp.width);
    cinfo.image_height = static_cast<JDIMENSION>(bmp.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Picks its defaults from in_color_space, so that field has to be filled in first; the quality
    // is set afterwards because this call would reset it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> line(static_cast<std::size_t>(bmp.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        // The bitmap keeps its bottom row first.
        const int row = bmp.height - 1 - static_cast<int>(cinfo.next_scanline);
        const std::uint32_t* src = &bmp.pixels[static_cast<std::size_t>(row) * bmp.width];
        for (int x = 0; x < bmp.width; ++x) {
            // The cast keeps the low 8 bits and alpha is dropped: 0xFFFFD65A is written as 255,
            // 214, 90.
            line[std::size_t(x) * 3 + 0] = JSAMPLE(src[x] >> 16);
            line[std::size_t(x) * 3 + 1] = JSAMPLE(src[x] >> 8);
            line[std::size_t(x) * 3 + 2] = JSAMPLE(src[x]);
        }
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes the buffered bytes, so a full disk may show only here; the rename must wait
    // for this result.
    const bool ok = std::fclose(file) == 0;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const auto& b : kBackgrounds) {
        pixvane::res::Bitmap bmp;
        const std::string path = folder + "/" + b.name + ".jpg";
        // Stops at the first failure with exit code 1; backgrounds already written stay in the
        // folder.
        if (!pixvane::res::LoadBitmap(b.id, bmp) || !WriteJpeg(bmp, path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
