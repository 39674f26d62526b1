// effect_strips: loads an effect plug-in library and writes, for every
// transition and caption effect it offers, a PNG strip of five frames for a
// person to look at: of a transition run between two photographs (first,
// 1/4, 1/2, 3/4, last), or of a two-line outlined caption drawn by the
// engine's caption layer over a grey backdrop (two frames of each moving
// phase and one held). For every multi-picture effect the strip has three
// rows of five frames: the effect run with 1, 4 and 12 photographs.
//
// The photographs come from the wallpaper package: picture k of 12 is the
// (k * count / 12)-th of its photographs in sorted order, scaled to cover the
// frame and centred; transitions run from picture 0 to picture 6. Pictures
// and frames reach the plug-ins as the program hands them over: rows stored
// bottom-up, the lowest address with a negative stride, so that effects whose
// output follows the memory order (masks) look as they do in the program.
//
//   effect_strips <library.so> <output folder> [width height frames]
//
// The strips are named "<index>_<effect name>.png". Effects of other kinds
// are listed and skipped. The exit status is 1 when the library cannot be
// used or no photographs are found, 2 when a strip could not be written,
// else 0.

#include <dlfcn.h>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Effects/IEffect.h"
#include "Simdora/CPU.h"
#include "core/render/KeyTrack.h"
#include "imagekit/AnyPicDecoder.h"
#include "imagekit/Bmp.h"
#include "tests/support/Wallpapers.h"
#ifdef PIXVANE_CAPTION_STRIPS
#include "tools/CaptionStrip.h"
#endif

namespace {

constexpr int kGap = 4;  // dark grey between the frames of a strip

// A photograph scaled to cover w x h and centred; null when it cannot be read.
// Decoded and scaled as the program does it (the image kit's JPEG front end
// at a reduced size, then Simdora's resize), not through Qt, whose image
// scaling and conversion run on a thread pool of its own.
QImage Photograph(const std::filesystem::path& file, int w, int h) {
    PLAnyBmp bmp;
    try {
        PLAnyPicDecoder decoder;
        decoder.SetRequestedSize(w, h);
        decoder.MakeBmpFromFile(file.c_str(), &bmp, 32);
    } catch (const PLTextException& e) {
        std::fprintf(stderr, "effect_strips: %s: %s", file.c_str(), e.what());
        return QImage();
    }
    const int sw = bmp.GetWidth(), sh = bmp.GetHeight();
    if (sw < 1 || sh < 1)
        return QImage();
    // The largest centred part of the picture with the frame's aspect.
    const double factor = std::max(double(w) / sw, double(h) / sh);
    const int rw = std::clamp(int(std::lround(w / factor)), 1, sw);
    const int rh = std::clamp(int(std::lround(h / factor)), 1, sh);
    std::uint8_t* const* lines = bmp.GetLineArray();
    const int step = sh > 1 ? int(lines[1] - lines[0]) : sw * 4;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const IppiRect roi{(sw - rw) / 2, (sh - rh) / 2, rw, rh};
    const double fx = double(w) / rw, fy = double(h) / rh;
    if (CCPU::ippiResize_8u_C4R(lines[0], IppiSize{sw, sh}, step, roi, image.bits(),
                                int(image.bytesPerLine()), IppiSize{w, h}, fx, fy,
                                fx <= 1 && fy <= 1 ? IPPI_INTER_SUPER : IPPI_INTER_LINEAR) !=
        ippStsNoErr)
        return QImage();
    for (int y = 0; y < h; ++y) {  // photographs are opaque
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] |= 0xFF000000u;
    }
    return image;
}

// One side of the run: a still picture, rows bottom-up as the program's
// frames are.
class Still : public IVeilshiftSrc {
public:
    Still(const QImage& picture) : m_w(picture.width()) {
        const int h = picture.height();
        m_pixels.resize(static_cast<std::size_t>(m_w) * h * 4);
        for (int r = 0; r < h; ++r)
            std::memcpy(&m_pixels[static_cast<std::size_t>(r) * m_w * 4],
                        picture.constScanLine(h - 1 - r), static_cast<std::size_t>(m_w) * 4);
    }
    BOOL GetFrame(void** bits, int* stride) override {
        *bits = m_pixels.data();
        *stride = -m_w * 4;
        return 1;
    }

private:
    int m_w;
    std::vector<BYTE> m_pixels;
};

// ---- multi-picture effects ----

const int kPictureCounts[] = {1, 4, 12};
constexpr std::size_t kPhotos = 12;  // the most a row shows

// Where a picture goes, in the units of the key-frame record.
struct Placement {
    double scaleX = 1, scaleY = 1, x = 0, y = 0, rotation = 0, opacity = 1;
};

// Draws a picture at a placement: scale 1 fills the frame, x and y the
// centre's offset in frame sizes (y upwards), rotation in half turns
// counter-clockwise. After that, device maps the frame onto the image.
void DrawPlaced(QPainter& painter, const QImage& picture, const Placement& at, int w, int h,
                const QTransform& device = QTransform()) {
    QTransform t;
    t.translate(w / 2.0 + at.x * w, h / 2.0 - at.y * h);
    t.rotate(-at.rotation * 180);
    t.scale(at.scaleX * w / picture.width(), at.scaleY * h / picture.height());
    t.translate(-picture.width() / 2.0, -picture.height() / 2.0);
    painter.setTransform(t * device);
    painter.setOpacity(std::clamp(at.opacity, 0.0, 1.0));
    painter.drawImage(0, 0, picture);
    painter.resetTransform();
    painter.setOpacity(1);
}

// A picture as a self-composing effect sees it: its placement, and the
// placed picture drawn on a canvas of the frame's size, bottom-up.
class Source : public IMosaroiSrc {
public:
    Source(QImage picture, int w, int h)
        : m_picture(std::move(picture)), m_canvas(w, h, QImage::Format_ARGB32_Premultiplied) {}
    void SetPlacement(double scaleX, double scaleY, double x, double y, double rotation,
                      double opacity) override {
        m_at = Placement{scaleX, scaleY, x, y, rotation, opacity};
    }
    void GetPlacement(double* scaleX, double* scaleY, double* x, double* y, double* rotation,
                      double* opacity) override {
        const double values[6] = {m_at.scaleX, m_at.scaleY,   m_at.x,
                                  m_at.y,      m_at.rotation, m_at.opacity};
        double* outs[6] = {scaleX, scaleY, x, y, rotation, opacity};
        for (int i = 0; i < 6; ++i)
            if (outs[i] != nullptr)
                *outs[i] = values[i];
    }
    BOOL GetImage(int, void** bits, int* stride, EffectRect* rect) override {
        m_canvas.fill(Qt::transparent);
        QPainter painter(&m_canvas);
        const int w = m_canvas.width(), h = m_canvas.height();
        // The canvas's first row in memory is the frame's bottom row.
        DrawPlaced(painter, m_picture, m_at, w, h, QTransform(1, 0, 0, -1, 0, h));
        painter.end();
        *bits = m_canvas.bits();
        *stride = -static_cast<int>(m_canvas.bytesPerLine());
        if (rect != nullptr)
            *rect = EffectRect{0, 0, m_canvas.width(), m_canvas.height()};
        return 1;
    }
    const QImage& Picture() const { return m_picture; }

private:
    QImage m_picture;
    QImage m_canvas;
    Placement m_at;
};

// A picture's place at time u (0..1) of its key frames, eased between keys
// as the program's tracks ease them (the opacity always linearly), held
// before the first and after the last.
Placement AtTime(const KeyFrame* keys, int count, double u) {
    auto place = [](const UserKey& k) {
        return Placement{k.scale.x, k.scale.y, k.position.x, k.position.y, k.rotation, k.opacity};
    };
    if (u <= keys[0].time)
        return place(UserKeyOf(keys[0]));
    for (int i = 1; i < count; ++i) {
        if (u > keys[i].time)
            continue;
        const UserKey a = UserKeyOf(keys[i - 1]), b = UserKeyOf(keys[i]);
        const double g = b.time > a.time ? (u - a.time) / (b.time - a.time) : 1;
        const double e = EaseFraction(a.easing, g);
        const KeyPair scale = LerpKey(a.scale, b.scale, e);
        const KeyPair at = LerpKey(a.position, b.position, e);
        return Placement{scale.x,
                         scale.y,
                         at.x,
                         at.y,
                         LerpKey(a.rotation, b.rotation, e),
                         LerpKey(a.opacity, b.opacity, g)};
    }
    return place(UserKeyOf(keys[count - 1]));
}

// One row of a multi-picture strip: the effect run with that many pictures.
// The number of frames the effect did not draw.
int MultiRow(IMosaroiDLL* effect, const std::vector<QImage>& photos, int pictures, int w, int h,
             int n, QImage& strip, int row) {
    std::vector<std::unique_ptr<Source>> sources;
    effect->Reset();
    effect->SetFrameCount(n);
    effect->SetSize(w, h);
    for (int k = 0, at = -1; k < pictures; ++k) {
        sources.push_back(std::make_unique<Source>(photos[std::size_t(k) % photos.size()], w, h));
        at = effect->InsertPicture(at, sources.back().get());
    }
    int keyCount = 0;
    CEffectSetting* keys = effect->GetKeyFrameSettings(pictures, &keyCount);
    const bool keyFrames =
        keys != nullptr && keyCount > 0 && keys[0].m_nType == CEffectSetting::kKeyFrames;
    QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
    int failed = 0;
    for (int slot = 0; slot < 5; ++slot) {
        const int f = (n - 1) * slot / 4;
        frame.fill(Qt::black);
        bool bottomUp = false;
        if (keyFrames) {
            // What the host does with a key-frame effect: it animates the
            // pictures itself, in list order.
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            for (int k = 0; k < pictures && k < keyCount; ++k)
                if (const KeyFrame* list = keys[k].GetKeyFrames())
                    DrawPlaced(painter, sources[std::size_t(k)]->Picture(),
                               AtTime(list, keys[k].m_nCount, double(f) / (n - 1)), w, h);
        } else {
            // The effect draws the frame bottom-up, from its lowest address.
            bottomUp = true;
            if (effect->Render(f, frame.bits(), -static_cast<int>(frame.bytesPerLine())) != 0)
                ++failed;
        }
        QPainter out(&strip);
        out.drawImage(slot * (w + kGap), row * (h + kGap),
                      bottomUp ? frame.mirrored(false, true) : frame);
    }
    effect->Reset();  // the sources go now
    return failed;
}

// A transition's strip: five frames of one run from "from" to "to". The
// number of frames it did not draw.
int Transition(IVeilshiftDLL* transition, Still& from, Still& to, int w, int h, int n,
               std::vector<BYTE>& frame, QImage& strip) {
    strip = QImage(5 * w + 4 * kGap, h, QImage::Format_ARGB32);
    strip.fill(qRgb(64, 64, 64));
    transition->SetSize(w, h);
    transition->SetFrameCount(n);
    transition->SetSources(&from, &to);
    transition->Begin();
    int failed = 0;
    for (int f = 0, slot = 0; f < n && slot < 5; ++f) {
        std::memset(frame.data(), 0, frame.size());  // as the host clears it
        // Bottom-up, from the lowest address, as the program passes it.
        if (transition->Render(f, frame.data(), -w * 4) != 0)
            ++failed;
        if (f != (n - 1) * slot / 4)
            continue;
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y)) + slot * (w + kGap);
            const BYTE* p = &frame[static_cast<std::size_t>(h - 1 - y) * w * 4];
            for (int x = 0; x < w; ++x, p += 4)
                line[x] = qRgb(p[2], p[1], p[0]);  // the fourth byte is no alpha here
        }
        ++slot;
    }
    transition->Release();
    return failed;
}

std::string FileSafe(const std::string& name) {
    std::string s;
    for (char c : name)
        s += c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                     c == '>' || c == '|'
                 ? '_'
                 : c;
    return s;
}

}  // namespace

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

    // The photographs, read when the first effect that shows them comes.
    std::vector<QImage> photos;
    auto loadPhotos = [&]() {
        if (!photos.empty())
            return true;
        const std::vector<std::filesystem::path> all = pixvane::test::Wallpapers();
        for (std::size_t k = 0; k < kPhotos && !all.empty(); ++k) {
            QImage photo = Photograph(all[k * all.size() / kPhotos], w, h);
            if (photo.isNull())
                break;
            photos.push_back(std::move(photo));
        }
        if (photos.size() == kPhotos)
            return true;
        std::fprintf(stderr, "effect_strips: no photographs to show in %s\n",
                     pixvane::test::kWallpapers);
        photos.clear();
        return false;
    };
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
        const int kind = effect->GetKind();
        if (kind != 0 && kind != 1) {
            std::printf("%3d: %s is of another kind, skipped\n", index, name);
            continue;  // not ours to end: its Release is not known here
        }
        if (!loadPhotos())
            return 1;
        int failed = 0;
        QImage strip;
        if (kind == 1) {
            auto* multi = static_cast<IMosaroiDLL*>(effect);
            const int rows = static_cast<int>(std::size(kPictureCounts));
            strip = QImage(stripWidth, rows * h + (rows - 1) * kGap, QImage::Format_ARGB32);
            strip.fill(qRgb(64, 64, 64));
            for (int row = 0; row < rows; ++row)
                failed += MultiRow(multi, photos, kPictureCounts[row], w, h, n, strip, row);
            multi->Release();
        } else {
            Still from(photos[0]), to(photos[6]);
            failed =
                Transition(static_cast<IVeilshiftDLL*>(effect), from, to, w, h, n, frame, strip);
        }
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
