// effect_strips: loads an effect plug-in library and writes, for every
// transition and caption effect it offers, a PNG strip of five frames for a
// person to look at: of a transition run between two generated pictures
// (first, 1/4, 1/2, 3/4, last), or of a two-line outlined caption drawn by
// the engine's caption layer over a grey backdrop (two frames of each
// moving phase and one held).
//
//   effect_strips <library.so> <output folder> [width height frames]
//
// The strips are named "<index>_<effect name>.png". Effects of other kinds
// are listed and skipped. The exit status is 1 when the library cannot be
// used, 2 when a strip could not be written, else 0.

#include <dlfcn.h>

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Effects/IEffect.h"
#ifdef PIXVANE_CAPTION_STRIPS
#include "tools/CaptionStrip.h"
#endif

namespace {

constexpr int kGap = 4;  // dark grey between the frames of a strip

// One side of the run: a still picture, rows top-down.
class Still : public IVeilshiftSrc {
public:
    Still(int w, int h, bool coming) : m_w(w), m_pixels(static_cast<std::size_t>(w) * h * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE* p = &m_pixels[(static_cast<std::size_t>(y) * w + x) * 4];
                const double u = double(x) / w, v = double(y) / h;
                if (!coming) {
                    // Cool colour gradient with a white grid and a dark diagonal.
                    const bool grid = x % 20 == 0 || y % 20 == 0;
                    const bool diagonal = std::abs(x * h - y * w) < 2 * w;
                    p[0] = grid ? 255 : diagonal ? 30 : static_cast<BYTE>(120 + 135 * u);
                    p[1] = grid ? 255 : diagonal ? 30 : static_cast<BYTE>(60 + 150 * v);
                    p[2] = grid ? 255 : diagonal ? 30 : static_cast<BYTE>(40 + 60 * (1 - u));
                } else {
                    // Warm rings around the centre with a dark cross.
                    const double r = std::hypot(u - 0.5, (v - 0.5) * h / w);
                    const bool ring = static_cast<int>(r * 24) % 2 == 0;
                    const bool cross = std::abs(x - w / 2) < 2 || std::abs(y - h / 2) < 2;
                    p[0] = cross ? 20 : ring ? 30 : 90;
                    p[1] = cross ? 20 : static_cast<BYTE>(ring ? 120 + 100 * v : 200);
                    p[2] = cross ? 20 : ring ? 240 : 255;
                }
                p[3] = 255;
            }
    }
    BOOL GetFrame(void** bits, int* stride) override {
        *bits = m_pixels.data();
        *stride = m_w * 4;
        return 1;
    }

private:
    int m_w;
    std::vector<BYTE> m_pixels;
};

std::string FileSafe(const std::string& name) {
    std::string s;
    for (char c : name)
        s += c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                     c == '>' || c == '|'
                 ? '_'
                 : c;
    return s;
}

// "<folder>/<index>_<name>.png"; false (and said) when it cannot be written.
bool SaveStrip(const QImage& strip, const char* folder, int index, const char* name,
               bool incomplete = false) {
    const std::string file =
        (std::filesystem::path(folder) / (std::to_string(index) + "_" + FileSafe(name) + ".png"))
            .string();
    if (!strip.save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "effect_strips: cannot write %s\n", file.c_str());
        return false;
    }
    std::printf("%3d: %s%s\n", index, file.c_str(),
                incomplete ? " (some frames not rendered)" : "");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr, "usage: %s <library.so> <output folder> [width height frames]\n",
                     argv[0]);
        return 1;
    }
    const int w = argc == 6 ? std::atoi(argv[3]) : 160;
    const int h = argc == 6 ? std::atoi(argv[4]) : 120;
    const int n = argc == 6 ? std::atoi(argv[5]) : 25;
    if (w < 1 || h < 1 || w > 4096 || h > 4096 || n < 2 || n > 10000) {
        std::fprintf(stderr, "effect_strips: bad size or frame count\n");
        return 1;
    }
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "effect_strips: %s\n", ::dlerror());
        return 1;
    }
    auto count = reinterpret_cast<GetNumEffectsProc>(::dlsym(library, "GetNumEffects"));
    auto create = reinterpret_cast<CreateEffectProc>(::dlsym(library, "CreateEffect"));
    if (count == nullptr || create == nullptr) {
        std::fprintf(stderr, "effect_strips: %s exports no effects\n", argv[1]);
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[2], ec);

    Still from(w, h, false), to(w, h, true);
    const int stripWidth = 5 * w + 4 * kGap;
    std::vector<BYTE> frame(static_cast<std::size_t>(w) * h * 4);
    int status = 0, written = 0;
    const int effects = count();
    for (int index = 0; index < effects; ++index) {
        IEffect* effect = create(index);
        if (effect == nullptr) {
            std::printf("%3d: no object\n", index);
            continue;
        }
        char name[257] = {};
        effect->GetName(name, 256);
#ifdef PIXVANE_CAPTION_STRIPS
        if (effect->GetKind() == 2) {
            auto* caption = static_cast<IGlyphraDLL*>(effect);
            QImage strip(stripWidth, h, QImage::Format_ARGB32);
            strip.fill(qRgb(64, 64, 64));
            const bool drawn = DrawCaptionStrip(caption, w, h, n, kGap, strip);
            caption->Release();
            if (!drawn) {
                std::fprintf(stderr, "effect_strips: %s: no caption could be made\n", name);
                status = 2;
                continue;
            }
            if (!SaveStrip(strip, argv[2], index, name))
                status = 2;
            else
                ++written;
            continue;
        }
#endif
        if (effect->GetKind() != 0) {
            std::printf("%3d: %s is not a transition, skipped\n", index, name);
            continue;  // not ours to end: only a transition's Release is known here
        }
        auto* transition = static_cast<IVeilshiftDLL*>(effect);
        QImage strip(stripWidth, h, QImage::Format_ARGB32);
        strip.fill(qRgb(64, 64, 64));
        transition->SetSize(w, h);
        transition->SetFrameCount(n);
        transition->SetSources(&from, &to);
        transition->Begin();
        int failed = 0;
        for (int f = 0, slot = 0; f < n && slot < 5; ++f) {
            std::memset(frame.data(), 0, frame.size());  // as the host clears it
            if (transition->Render(f, frame.data(), w * 4) != 0)
                ++failed;
            if (f != (n - 1) * slot / 4)
                continue;
            for (int y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y)) + slot * (w + kGap);
                const BYTE* p = &frame[static_cast<std::size_t>(y) * w * 4];
                for (int x = 0; x < w; ++x, p += 4)
                    line[x] = qRgb(p[2], p[1], p[0]);  // the fourth byte is no alpha here
            }
            ++slot;
        }
        transition->Release();
        if (!SaveStrip(strip, argv[2], index, name, failed != 0)) {
            status = 2;
            continue;
        }
        ++written;
    }
    std::printf("%d strips of %dx%d, %d frames each run\n", written, w, h, n);
    // The library stays loaded: objects of other kinds were not ended.
    return status;
}
