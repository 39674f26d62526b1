// Decode time of large JPEG photos at 1/1, 1/2, 1/4 and 1/8 scale through the
// picture reader's JPEG front end, next to djpeg -scale on the same files in
// the same run (djpeg's time includes starting the process and writing its
// output to /dev/null).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>

#include "media/picture/AnyDecoder.h"
#include "media/picture/JPEGDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Photo-like content: smooth gradients with a little noise, so the file
// size per megapixel is that of a camera picture.
std::string MakeJpeg(int w, int h) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(w) * 3);
    unsigned seed = 12345;
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) & 15) - 8;
            row[3 * x] = static_cast<unsigned char>(std::clamp(x * 255 / w + noise, 0, 255));
            row[3 * x + 1] = static_cast<unsigned char>(std::clamp(y * 255 / h + noise, 0, 255));
            row[3 * x + 2] =
                static_cast<unsigned char>(std::clamp(((x ^ y) & 255) / 2 + 64 + noise, 0, 255));
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

template <class F>
double BestMs(F&& run, int repeats = 3) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pxvn-picture-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const bool haveDjpeg = std::system("djpeg -version >/dev/null 2>&1 </dev/null") == 0 ||
                           std::system("command -v djpeg >/dev/null 2>&1") == 0;

    struct Photo {
        const char* label;
        int w, h;
    } photos[] = {{"12 MP", 4000, 3000}, {"24 MP", 6000, 4000}};
    std::printf("%-6s %-6s %-11s %10s %10s %8s\n", "photo", "scale", "output", "ours ms",
                "djpeg ms", "ratio");
    for (const Photo& photo : photos) {
        const std::filesystem::path file = dir / (std::to_string(photo.w) + ".jpg");
        {
            std::ofstream out(file, std::ios::binary);
            const std::string bytes = MakeJpeg(photo.w, photo.h);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        for (int scale : {1, 2, 4, 8}) {
            int outW = 0, outH = 0;
            const double ours = BestMs([&] {
                PLJPEGDecoder dec;
                dec.SetRequestedSize(photo.w / scale, photo.h / scale);
                PLAnyBmp bmp;
                dec.MakeBmpFromFile(file.c_str(), &bmp);
                outW = bmp.GetWidth();
                outH = bmp.GetHeight();
            });
            double djpeg = 0;
            if (haveDjpeg) {
                const std::string cmd = "djpeg -scale 1/" + std::to_string(scale) +
                                        " -outfile /dev/null " + file.string();
                djpeg = BestMs([&] {
                    if (std::system(cmd.c_str()) != 0)
                        std::fprintf(stderr, "djpeg failed\n");
                });
            }
            char size[32];
            std::snprintf(size, sizeof size, "%dx%d", outW, outH);
            std::printf("%-6s 1/%-4d %-11s %10.1f %10.1f %8.2f\n", photo.label, scale, size, ours,
                        djpeg, djpeg > 0 ? ours / djpeg : 0.0);
        }
        // What a slide at screen size costs: the reader picks the scale itself.
        int shownW = 0, shownH = 0;
        const double screen = BestMs([&] {
            PLAnyDecoder dec;
            dec.SetRequestedSize(1920, 1080);
            if (!dec.OpenFile2(file.c_str()))
                return;
            int pitch = 0;
            dec.GetFrameAtTime(0, &pitch);
            shownW = dec.GetWidth();
            shownH = dec.GetHeight();
        });
        std::printf("%-6s screen 1920x1080 request -> %dx%d in %.1f ms\n", photo.label, shownW,
                    shownH, screen);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
