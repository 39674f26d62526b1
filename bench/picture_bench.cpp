// Decode time of large JPEG photos at 1/1, 1/2, 1/4 and 1/8 scale through the
// picture reader's JPEG front end, against libjpeg-turbo doing the same work
// in the same process: the same bytes from memory, the same scale_num/denom,
// B, G, R, A output into a kit bitmap allocated per decode like ours, one
// thread. Rounds alternate which side goes first; every figure is the median.
// Then CFileImgLoader::Load against the decode of the same file.
// Goals: decode_* is our time over libjpeg's, load_* the loader's time over
// the full-size decode's.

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

#include "imagekit/Bmp.h"
#include "media/picture/AnyDecoder.h"
#include "media/picture/JPEGDecoder.h"
#include "media/video/MediaLoader.h"
#include "bench/BenchUtil.h"

using bench::Median;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;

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

// libjpeg-turbo's own best path for the same output.
int ReferenceDecode(const std::string& bytes, int scale, PLAnyBmp& out) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(scale);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    out.Create(int(cinfo.output_width), int(cinfo.output_height), 32, false);
    std::uint8_t** lines = out.GetLineArray();
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, lines + cinfo.output_scanline,
                            cinfo.output_height - cinfo.output_scanline);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out.GetWidth();
}

template <class F>
double Ms(F&& run) {
    const auto t0 = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Medians of a and b over rounds in which they take turns going first.
template <class A, class B>
std::pair<double, double> Alternate(A&& a, B&& b) {
    std::vector<double> ta, tb;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            ta.push_back(Ms(a));
            tb.push_back(Ms(b));
        } else {
            tb.push_back(Ms(b));
            ta.push_back(Ms(a));
        }
    }
    return {Median(ta), Median(tb)};
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pxvn-picture-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    struct Photo {
        const char* label;
        const char* tag;
        int w, h;
    } photos[] = {{"12 MP", "12mp", 4000, 3000}, {"24 MP", "24mp", 6000, 4000}};
    std::vector<std::string> goals;
    char line[160];
    std::printf("%-6s %-6s %-11s %10s %12s %8s\n", "photo", "scale", "output", "ours ms",
                "libjpeg ms", "ratio");
    for (const Photo& photo : photos) {
        const std::string bytes = MakeJpeg(photo.w, photo.h);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        for (int scale : {1, 2, 4, 8}) {
            int outW = 0, outH = 0;
            auto ours = [&] {
                PLJPEGDecoder dec;
                dec.SetRequestedSize(photo.w / scale, photo.h / scale);
                PLAnyBmp bmp;
                dec.MakeBmpFromMemory(data, bytes.size(), &bmp);
                outW = bmp.GetWidth();
                outH = bmp.GetHeight();
            };
            int refW = 0;
            auto reference = [&] {
                PLAnyBmp bmp;
                refW = ReferenceDecode(bytes, scale, bmp);
            };
            const auto [oursMs, refMs] = Alternate(ours, reference);
            if (refW != outW)
                std::fprintf(stderr, "scale 1/%d: widths differ (%d, %d)\n", scale, outW, refW);
            char size[32];
            std::snprintf(size, sizeof size, "%dx%d", outW, outH);
            std::printf("%-6s 1/%-4d %-11s %10.1f %12.1f %8.2f\n", photo.label, scale, size, oursMs,
                        refMs, oursMs / refMs);
            std::snprintf(line, sizeof line, "goal decode_%s_scale%d: %.2f (target 1.0)", photo.tag,
                          scale, oursMs / refMs);
            goals.push_back(line);
        }

        // The loader against the full-size decode of the same file.
        const std::filesystem::path file = dir / (std::string(photo.tag) + ".jpg");
        {
            std::ofstream out(file, std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        bool loaded = true;
        auto load = [&] {
            CFileImgLoader loader;
            loaded = loader.Load(file.c_str()) && loaded;
        };
        auto decode = [&] {
            PLJPEGDecoder dec;
            PLAnyBmp bmp;
            dec.MakeBmpFromFile(file.c_str(), &bmp);
        };
        const auto [loadMs, decodeMs] = Alternate(load, decode);
        CFileImgLoader kept;
        std::vector<double> reload;
        for (int round = 0; round < kRounds; ++round)
            reload.push_back(Ms([&] { loaded = kept.Load(file.c_str()) && loaded; }));
        const double reloadMs = Median(reload);
        if (!loaded)
            std::fprintf(stderr, "%s: the loader failed\n", photo.label);
        std::printf(
            "%-6s loader %.1f ms (%.1f ms again with the same loader), decode %.1f ms: "
            "%.2f\n",
            photo.label, loadMs, reloadMs, decodeMs, loadMs / decodeMs);
        std::snprintf(line, sizeof line, "goal load_%s: %.2f (target 1.1)", photo.tag,
                      loadMs / decodeMs);
        goals.push_back(line);

        // What a slide at screen size costs: the reader picks the scale itself.
        int shownW = 0, shownH = 0;
        std::vector<double> screen;
        for (int round = 0; round < kRounds; ++round)
            screen.push_back(Ms([&] {
                PLAnyDecoder dec;
                dec.SetRequestedSize(1920, 1080);
                if (!dec.OpenFile2(file.c_str()))
                    return;
                int pitch = 0;
                dec.GetFrameAtTime(0, &pitch);
                shownW = dec.GetWidth();
                shownH = dec.GetHeight();
            }));
        std::printf("%-6s screen 1920x1080 request -> %dx%d in %.1f ms\n", photo.label, shownW,
                    shownH, Median(screen));
    }
    std::filesystem::remove_all(dir);
    for (const std::string& g : goals)
        std::printf("%s\n", g.c_str());
    return 0;
}
