// Renders the first album of a saved project to a PAL DVD MPEG stream with
// the program's own engine, then reads the stream back through ffmpeg and
// checks what a viewer sees in it, for the journeys:
//   render_album <project> <out.mpg>
// - the slide with the most pan-and-zoom key frames passes through each of
//   them: some frame of the stream matches that slide drawn held still at the
//   key frame far better than held at any other key frame;
// - the first caption with an effect shows, and shows with its effect: some
//   frames match the album drawn with the caption far better than without,
//   and some far better than the caption drawn without its effect;
// - every frame of the stream is the frame the album draws, encoded.
// One line per check; exit status 1 when a check failed, 2 when the project
// or the stream cannot be made or read.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/AlbumFrameSrc.h"
#include "output/encode/MpgEngine.h"

extern char** environ;

namespace {

constexpr int kW = 720, kH = 576;
constexpr double kRate = 25.0;
constexpr double kAspect = 16.0 / 15.0;

std::string g_bytes;

// A fresh copy of the project, so each way of drawing changes its own.
std::unique_ptr<CMainDoc> Load() {
    return std::unique_ptr<CMainDoc>(LoadProjectFromMemory(g_bytes.data(), int(g_bytes.size())));
}

CAlbum* FirstAlbum(CMainDoc* doc) {
    CProject* project = doc->GetProject();
    return project->GetAlbumCount() > 0 ? project->GetAlbum(0) : nullptr;
}

// The album of one copy of the project, drawn at the stream's format.
struct Drawing {
    std::unique_ptr<CMainDoc> doc = Load();
    CAlbumFrameSrc frames;
    explicit Drawing(BOOL captions) : frames(captions) {}
    BOOL Open() {
        const SIZE size{kW, kH};
        return doc && frames.Open(&size, kAspect, kRate, 1, nullptr) &&
               frames.SetAlbum(FirstAlbum(doc.get()), nullptr, 0, -1, TRUE);
    }
};

// Luma PSNR of a decoded top-down BGRA frame against a drawn bottom-up one.
double Psnr(const std::vector<unsigned char>& shown, const BYTE* bits, int stride) {
    double sum = 0;
    for (int y = 0; y < kH; ++y) {
        const unsigned char* a = shown.data() + std::size_t(y) * kW * 4;
        const BYTE* b = bits + std::ptrdiff_t(stride < 0 ? kH - 1 - y : y) * std::abs(stride);
        for (int x = 0; x < kW; ++x, a += 4, b += 4) {
            const double d = 0.114 * (a[0] - b[0]) + 0.587 * (a[1] - b[1]) + 0.299 * (a[2] - b[2]);
            sum += d * d;
        }
    }
    const double mse = sum / (double(kW) * kH);
    return mse < 1e-9 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The stream's frames, one at a time, from ffmpeg's raw output.
class Decoder {
public:
    explicit Decoder(const char* path) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args{"ffmpeg", "-loglevel", "error", "-i", path, "-fps_mode",
                                      "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", "-"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "ffmpeg", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_in = fdopen(fds[0], "rb");
    }
    ~Decoder() {
        if (m_in)
            std::fclose(m_in);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    bool Next(std::vector<unsigned char>& frame) {
        frame.resize(std::size_t(kW) * kH * 4);
        return m_in && std::fread(frame.data(), 1, frame.size(), m_in) == frame.size();
    }

private:
    pid_t m_pid = 0;
    FILE* m_in = nullptr;
};

int g_failed = 0;
void Check(bool ok, const std::string& what, const std::string& detail) {
    std::printf("%s: %s%s\n", what.c_str(), ok ? "ok: " : "FAILED: ", detail.c_str());
    if (!ok)
        ++g_failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_album <project> <out.mpg>\n");
        return 2;
    }
    {
        std::ifstream in(argv[1], std::ios::binary);
        g_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    RegisterModelClasses();
    std::unique_ptr<CMainDoc> doc = Load();
    CAlbum* album = doc ? FirstAlbum(doc.get()) : nullptr;
    if (!album || album->GetSlideCount() == 0) {
        std::fprintf(stderr, "render_album: %s holds no album with slides\n", argv[1]);
        return 2;
    }

    // The slide with the most key frames, and the first caption with an effect.
    int moving = -1, keys = 0, titled = -1, caption = -1;
    for (int s = 0; s < album->GetSlideCount(); ++s) {
        CSlide* slide = album->GetSlide(s);
        const CAlbumItem* item = slide->GetMainItem();
        if (item && item->GetKeyFrameCount() > keys) {
            moving = s;
            keys = item->GetKeyFrameCount();
        }
        for (int c = 0; titled < 0 && c < slide->GetCaptionCount(); ++c)
            if (!slide->GetCaption(c)->GetEffect(nullptr).empty()) {
                titled = s;
                caption = c;
            }
    }
    std::printf("slide %d has %d key frames; slide %d caption %d has an effect\n", moving + 1, keys,
                titled + 1, caption + 1);

    Drawing full(TRUE);
    if (!full.Open()) {
        std::fprintf(stderr, "render_album: the album cannot be drawn: %s\n", full.frames.GetError());
        return 2;
    }
    {
        CMpgEngine engine;
        engine.SetFormat(kFormatDvd, 1, FALSE);
        engine.SetAudioMode(2);
        if (engine.Encode(&full.frames, nullptr, nullptr, argv[2], nullptr) != 0) {
            std::fprintf(stderr, "render_album: the encode failed: %s\n", engine.GetError());
            return 2;
        }
    }

    // The moving slide held still at each of its key frames.
    std::vector<std::unique_ptr<Drawing>> held;
    for (int k = 0; k < keys; ++k) {
        auto d = std::make_unique<Drawing>(TRUE);
        if (d->doc) {
            CAlbumItem* item = FirstAlbum(d->doc.get())->GetSlide(moving)->GetMainItem();
            const KeyFrame at = *item->GetKeyFrame(k);
            for (int j = 0; j < keys; ++j) {
                KeyFrame* key = item->GetKeyFrame(j);
                const double time = key->time;
                *key = at;
                key->time = time;
            }
        }
        if (!d->Open())
            return 2;
        held.push_back(std::move(d));
    }
    Drawing bare(FALSE), plain(TRUE);
    if (titled >= 0 && plain.doc)
        FirstAlbum(plain.doc.get())->GetSlide(titled)->GetCaption(caption)->SetEffect("", nullptr);
    if (!bare.Open() || !plain.Open())
        return 2;

    // Per key frame: the best margin of "held at it" over "held elsewhere".
    std::vector<double> keyMargin(keys, -99.0);
    std::vector<int> keyFrameAt(keys, -1);
    double worst = 99.0, shownMargin = -99.0, effectMargin = -99.0;
    int worstAt = -1, frames = 0;
    Decoder decoder(argv[2]);
    std::vector<unsigned char> shown;
    for (int i = 0; decoder.Next(shown); ++i, ++frames) {
        int stride = 0;
        const BYTE* bits = full.frames.GetFrame(i, &stride);
        if (!bits)
            break;
        const double own = Psnr(shown, bits, stride);
        if (own < worst) {
            worst = own;
            worstAt = i;
        }
        if (keys > 1) {
            std::vector<double> p(keys);
            for (int k = 0; k < keys; ++k) {
                const BYTE* b = held[k]->frames.GetFrame(i, &stride);
                p[k] = b ? Psnr(shown, b, stride) : 0;
            }
            for (int k = 0; k < keys; ++k) {
                double other = 0;
                for (int j = 0; j < keys; ++j)
                    if (j != k)
                        other = std::max(other, p[j]);
                if (p[k] - other > keyMargin[k]) {
                    keyMargin[k] = p[k] - other;
                    keyFrameAt[k] = i;
                }
            }
        }
        if (titled >= 0) {
            const BYTE* b = bare.frames.GetFrame(i, &stride);
            if (b)
                shownMargin = std::max(shownMargin, own - Psnr(shown, b, stride));
            b = plain.frames.GetFrame(i, &stride);
            if (b)
                effectMargin = std::max(effectMargin, own - Psnr(shown, b, stride));
        }
    }

    char detail[160];
    const int expected = full.frames.GetFrameCount();
    std::snprintf(detail, sizeof detail, "%d of %d frames decoded", frames, expected);
    Check(frames == expected && frames > 0, "the stream holds every frame of the album", detail);
    std::snprintf(detail, sizeof detail, "frame %d at %.1f dB", worstAt, worst);
    Check(worst >= 30.0, "every frame is the album's frame, encoded", detail);
    std::snprintf(detail, sizeof detail, "slide %d has %d key frames", moving + 1, keys);
    Check(keys >= 2, "a slide moves through key frames", detail);
    for (int k = 0; k < keys && keys >= 2; ++k) {
        std::snprintf(detail, sizeof detail, "frame %d, %.1f dB clear of the others", keyFrameAt[k],
                      keyMargin[k]);
        Check(keyMargin[k] >= 3.0 && (k == 0 || keyFrameAt[k] > keyFrameAt[k - 1]),
              "the motion passes through key frame " + std::to_string(k + 1) + " in its turn",
              detail);
    }
    std::snprintf(detail, sizeof detail, "%.1f dB better with it than without at best", shownMargin);
    Check(titled >= 0 && shownMargin >= 3.0, "the caption shows", detail);
    std::snprintf(detail, sizeof detail, "%.1f dB better with it than without at best", effectMargin);
    Check(titled >= 0 && effectMargin >= 3.0, "the caption shows with its effect", detail);
    return g_failed ? 1 : 0;
}
