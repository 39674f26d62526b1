// One pan-and-zoom clip of a 12-megapixel JPEG against FFmpeg's zoompan
// filter doing the same motion on the same picture, in alternating rounds,
// one thread each, every figure the median of the rounds:
//   - ours: the picture loaded once at the size the pan-and-zoom layer asks
//     for, then per frame the layer's work: clear the frame, look the key
//     frames up, warp the picture (and its shadow) onto the clip's canvas and
//     lay the canvas on the frame;
//   - the reference: ffmpeg -loop 1 -i pic.jpg -vf zoompan=... -f null -,
//     with -threads 1 -filter_threads 1; its start-up and decoding (the same
//     command for one frame) is measured in the same round and subtracted.
// Both at 720 x 576 and at 1920 x 1080 (the picture cut to 16:9 first, by
// the clip's crop and by ffmpeg's crop filter, so that neither stretches it).
//
// Smoothness: the picture has a white disc at its centre on a black ring;
// its centroid is measured in every frame of a slow pan, ours and ffmpeg's,
// and the largest second difference of that position (px/frame^2) tells
// whether the motion runs smoothly or in steps.
//
// The picture is made once and kept in $PIXVANE_BENCH_CACHE (default
// /tmp/pxvn-clip-bench).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/render/ClipEntry.h"
#include "bench/BenchUtil.h"

using bench::Median;
using bench::Seconds;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr int kFrames = 250;               // a 10-second slide at 25 frames/s
constexpr int kPicW = 3880, kPicH = 3104;  // 12 megapixels, 5:4 like a PAL frame
constexpr double kZoom = 1.5;
constexpr double kDiscR = 160;  // picture pixels

std::string CacheDir() {
    const char* env = std::getenv("PIXVANE_BENCH_CACHE");
    std::string dir = env && *env ? env : "/tmp/pxvn-clip-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

// A textured picture with the marker disc at its centre, written once.
bool MakePicture(const std::string& path) {
    if (std::filesystem::exists(path))
        return true;
    std::printf("making %s (once)\n", path.c_str());
    std::fflush(stdout);
    const std::string ppm = path + ".ppm";
    FILE* f = std::fopen(ppm.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", kPicW, kPicH);
    std::vector<unsigned char> row(std::size_t(kPicW) * 3);
    for (int y = 0; y < kPicH; ++y) {
        for (int x = 0; x < kPicW; ++x) {
            const double d = std::hypot(x + 0.5 - kPicW / 2.0, y + 0.5 - kPicH / 2.0);
            double v[3] = {80 + 40 * std::sin(x * 0.013) * std::cos(y * 0.021),
                           90 + 35 * std::sin((x + y) * 0.007),
                           70 + 50 * std::cos(x * 0.004 - y * 0.009)};
            // The disc with a soft edge, on a black ring out to 1.8 radii.
            const double disc = std::clamp(kDiscR - d + 0.5, 0.0, 1.0);
            const double ring = std::clamp(d - 1.8 * kDiscR + 0.5, 0.0, 1.0);
            for (int c = 0; c < 3; ++c) {
                const double value = 255 * disc + v[c] * ring;
                row[3 * std::size_t(x) + c] =
                    (unsigned char)std::clamp(std::lround(value), 0L, 255L);
            }
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
    const std::string part = path + ".part.jpg";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" + ppm +
                            "\" -q:v 2 \"" + part + "\"";
    const bool ok = std::system(cmd.c_str()) == 0;
    std::filesystem::remove(ppm);
    if (ok)
        std::filesystem::rename(part, path);
    return ok;
}

// The motion of one output size: the picture zoomed 1.5 times its fitted
// size, its centre panning slowly from (dx, dy) to (-dx, -dy) output pixels
// off the frame's centre (y downwards).
struct Motion {
    int w, h;
    double cropH;  // fraction of the picture's height kept (16:9 at 1080)
    double dx, dy;
    double OffsetX(int f) const { return dx - 2 * dx * f / (kFrames - 1); }
    double OffsetY(int f) const { return dy - 2 * dy * f / (kFrames - 1); }
};

// ffmpeg's filter for the motion: zoompan's window (iw/z x ih/z, top-left
// at x, y in input pixels) is chosen so that the picture's centre lands
// where ours does.
std::string ZoompanFilter(const Motion& m) {
    const double ih = kPicH * m.cropH;
    const double sx = kPicW / (m.w * kZoom), sy = ih / (m.h * kZoom);  // input px per output px
    const double x0 = kPicW / 2.0 - (m.w / 2.0 + m.dx) * sx, vx = 2 * m.dx * sx / (kFrames - 1);
    const double y0 = ih / 2.0 - (m.h / 2.0 + m.dy) * sy, vy = 2 * m.dy * sy / (kFrames - 1);
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "crop=iw:%d,zoompan=z=%.6f:x='%.6f+%.9f*on':y='%.6f+%.9f*on':d=%d:s=%dx%d:fps=25",
                  int(std::lround(ih)), kZoom, x0, vx, y0, vy, kFrames, m.w, m.h);
    return buf;
}

std::string FfmpegCommand(const std::string& pic, const Motion& m, int frames,
                          const std::string& output) {
    return "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -filter_threads 1 -loop 1 "
           "-threads 1 -i \"" +
           pic + "\" -vf \"" + ZoompanFilter(m) + "\" -frames:v " + std::to_string(frames) +
           " -threads 1 " + output;
}

double TimeCommand(const std::string& cmd) {
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0)
        return -1;
    return Seconds(t0);
}

// The centroid of the disc in a frame of grey values (top-down rows),
// within 1.4 radii of where it should be.
bool Centroid(const unsigned char* grey, int stride, int w, int h, double px, double py,
              double radius, double* cx, double* cy) {
    double sum = 0, sx = 0, sy = 0;
    const int x0 = std::max(0, int(px - radius) - 1), x1 = std::min(w, int(px + radius) + 2);
    const int y0 = std::max(0, int(py - radius) - 1), y1 = std::min(h, int(py + radius) + 2);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (std::hypot(x - px, y - py) > radius)
                continue;
            const double v = grey[std::size_t(y) * stride + x];
            sum += v;
            sx += v * x;
            sy += v * y;
        }
    if (sum <= 0)
        return false;
    *cx = sx / sum;
    *cy = sy / sum;
    return true;
}

// The largest |second difference| of a path of positions.
double Roughness(const std::vector<double>& xs, const std::vector<double>& ys) {
    double worst = 0;
    for (std::size_t i = 1; i + 1 < xs.size(); ++i)
        worst = std::max(worst, std::hypot(xs[i + 1] - 2 * xs[i] + xs[i - 1],
                                           ys[i + 1] - 2 * ys[i] + ys[i - 1]));
    return worst;
}

// Our clip as the pan-and-zoom layer builds and draws it.
class OurClip {
public:
    OurClip(const std::string& pic, const Motion& m, bool shadow) {
        const int size[2] = {m.w, m.h};
        m_entry = std::make_unique<CIntKFStoreImg>(kFrames, size, 1, 1.0);
        // The layer's load size: twice the frame relative to the crop.
        const double t = 2.0 / std::min(1.0, m.cropH);
        const int maxSize[2] = {int(t * m.w), int(t * m.h)};
        m_ok = m_entry->Source().LoadPicture(pic.c_str(), maxSize, 0, 0, 0);
        m_entry->Pipeline().SetFit(1, 0);
        m_entry->Pipeline().UpdateGeometry();
        m_ok = m_ok && m_entry->ResetKeys() && m_entry->SetCrop(0, 0, 1, m.cropH);
        const double s[2] = {kZoom, kZoom};
        // User positions: fractions of the frame, y upwards.
        const double p0[2] = {m.dx / m.w, -m.dy / m.h}, p1[2] = {-m.dx / m.w, m.dy / m.h};
        m_ok = m_ok && m_entry->ReplaceKey(0, 0, 0, p0, s, 0, 1) &&
               m_entry->ReplaceKey(1, 1, 0, p1, s, 0, 1);
        if (shadow)
            m_ok = m_ok && m_entry->Pipeline().SetShadow(TRUE);
        m_frame.Alloc(m.w, m.h, true);
    }
    bool Ok() const { return m_ok; }

    // The layer's work for frame f.
    void Draw(int f) {
        CClipPZImage& pz = m_entry->Pipeline();
        m_frame.View()->Fill(0xFF000000u);
        pz.Draw(f, 1.0);
        if (pz.GetShadowCanvas())
            pz.GetShadowCanvas()->Composite(m_frame.View(), nullptr, FALSE, nullptr);
        pz.GetCanvas()->Composite(m_frame.View(), nullptr, FALSE, nullptr);
    }
    double Run() {
        const auto t0 = Clock::now();
        for (int f = 0; f < kFrames; ++f)
            Draw(f);
        return Seconds(t0);
    }
    // The green channel as grey, top-down.
    void Grey(std::vector<unsigned char>& out) const {
        const ImageView& v = *m_frame.View();
        out.resize(std::size_t(v.GetWidth()) * v.GetHeight());
        for (int y = 0; y < v.GetHeight(); ++y) {
            const BYTE* row = v.GetRow(y);
            for (int x = 0; x < v.GetWidth(); ++x)
                out[std::size_t(y) * v.GetWidth() + x] = row[4 * x + 1];
        }
    }

private:
    std::unique_ptr<CIntKFStoreImg> m_entry;
    PixelBlock m_frame;
    bool m_ok = false;
};

double MarkerRadius(const Motion& m) {
    // Picture pixels to output pixels at the zoom, out to 1.4 disc radii.
    return 1.4 * kDiscR * kZoom * m.h / (kPicH * m.cropH);
}

double OurRoughness(const std::string& pic, const Motion& m) {
    OurClip clip(pic, m, false);
    if (!clip.Ok())
        return -1;
    std::vector<double> xs, ys;
    std::vector<unsigned char> grey;
    for (int f = 0; f < kFrames; ++f) {
        clip.Draw(f);
        clip.Grey(grey);
        double cx, cy;
        if (!Centroid(grey.data(), m.w, m.w, m.h, m.w / 2.0 + m.OffsetX(f),
                      m.h / 2.0 + m.OffsetY(f), MarkerRadius(m), &cx, &cy))
            return -1;
        xs.push_back(cx);
        ys.push_back(cy);
    }
    return Roughness(xs, ys);
}

double FfmpegRoughness(const std::string& pic, const Motion& m) {
    const std::string cmd = FfmpegCommand(pic, m, kFrames, "-f rawvideo -pix_fmt gray -");
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    std::vector<unsigned char> grey(std::size_t(m.w) * m.h);
    std::vector<double> xs, ys;
    for (int f = 0; f < kFrames; ++f) {
        if (std::fread(grey.data(), 1, grey.size(), p) != grey.size())
            break;
        double cx, cy;
        if (!Centroid(grey.data(), m.w, m.w, m.h, m.w / 2.0 + m.OffsetX(f),
                      m.h / 2.0 + m.OffsetY(f), MarkerRadius(m), &cx, &cy))
            break;
        xs.push_back(cx);
        ys.push_back(cy);
    }
    pclose(p);
    return xs.size() == std::size_t(kFrames) ? Roughness(xs, ys) : -1;
}

struct Figures {
    double ours = 0, shadow = 0, ref = 0, refStart = 0;
};

Figures Measure(const std::string& pic, const Motion& m) {
    OurClip plain(pic, m, false), shadowed(pic, m, true);
    if (!plain.Ok() || !shadowed.Ok()) {
        std::printf("cannot load %s\n", pic.c_str());
        std::exit(1);
    }
    std::vector<double> a, b, c, d;
    const std::string nul = "-f null -";
    for (int round = 0; round < kRounds; ++round) {
        auto ours = [&] {
            a.push_back(plain.Run());
            b.push_back(shadowed.Run());
        };
        auto ref = [&] {
            const double start = TimeCommand(FfmpegCommand(pic, m, 1, nul));
            const double all = TimeCommand(FfmpegCommand(pic, m, kFrames, nul));
            if (start < 0 || all < 0) {
                std::printf("ffmpeg failed\n");
                std::exit(1);
            }
            c.push_back(all - start);
            d.push_back(start);
        };
        if (round % 2 == 0) {
            ours();
            ref();
        } else {
            ref();
            ours();
        }
    }
    Figures r;
    r.ours = kFrames / Median(a);
    r.shadow = kFrames / Median(b);
    r.ref = (kFrames - 1) / Median(c);
    r.refStart = Median(d);
    return r;
}

}  // namespace

int main() {
    const std::string pic = CacheDir() + "/pic12mp.jpg";
    if (!MakePicture(pic)) {
        std::printf("cannot make %s\n", pic.c_str());
        return 1;
    }
    // Slow pans: a fifth of a pixel a frame across, a tenth down, at 720 x 576;
    // the same share of the frame at 1080.
    const Motion pal{720, 576, 1.0, 25, 12.5};
    const Motion hd{1920, 1080, (kPicW * 9.0 / 16) / kPicH, 25 * 1920 / 720.0, 12.5 * 1080 / 576.0};
    std::printf("one pan-and-zoom clip of a %dx%d JPEG, %d frames, zoom %.1f, one thread each\n",
                kPicW, kPicH, kFrames, kZoom);
    double ratios[2] = {0, 0};
    int i = 0;
    for (const Motion* m : {&pal, &hd}) {
        const Figures f = Measure(pic, *m);
        ratios[i++] = f.ours / f.ref;
        std::printf(
            "%dx%d: ours %.0f frames/s, with shadow %.0f; ffmpeg zoompan %.0f frames/s "
            "(start-up and decoding %.0f ms, subtracted); ours / ffmpeg %.2f\n",
            m->w, m->h, f.ours, f.shadow, f.ref, f.refStart * 1000, f.ours / f.ref);
    }
    const double ours = OurRoughness(pic, pal), ref = FfmpegRoughness(pic, pal);
    std::printf(
        "slow pan at 720x576, largest second difference of the picture's centre: "
        "ours %.4f px/frame^2, ffmpeg zoompan %.4f px/frame^2\n",
        ours, ref);
    std::printf("goal clip_720x576_vs_zoompan: %.2f (target >= 1.0)\n", ratios[0]);
    std::printf("goal clip_1920x1080_vs_zoompan: %.2f (target >= 1.0)\n", ratios[1]);
    std::printf("goal clip_pan_smoothness: %.4f (target < 0.05)\n", ours);
    return 0;
}
