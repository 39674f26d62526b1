// Mutated clips through the video readers: the file reader (frame count and
// random frames) and the clip reader (frames on a 25/s timeline). The first
// byte of an input picks the container by extension, which chooses the
// reader; the rest is the file. Seeds are tiny clips made with ffmpeg.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "media/video/ClipDecoder.h"
#include "media/video/VideoReaders.h"
#include "platform/media/VideoFileReader.h"
#include "tests/fuzz/Fuzz.h"
#include "tests/support/Ffmpeg.h"

namespace pixvane::fuzz {

namespace {

namespace fs = std::filesystem;

const struct Kind {
    const char* ext;
    const char* encode;
} kKinds[] = {
    {"mpg", "-c:v mpeg2video -g 6 -bf 2"},
    {"avi", "-c:v mjpeg"},
    {"mp4", "-c:v libx264 -preset ultrafast -g 5 -bf 2 -pix_fmt yuv420p"},
};
constexpr std::size_t kKindCount = std::size(kKinds);

fs::path g_dir;

void RemoveDir() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
}

// Frame choices that depend only on the input, so a finding replays.
struct Picks {
    std::uint32_t state;
    int below(int n) {
        state = state * 1664525u + 1013904223u;
        return n > 0 ? static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n)) : 0;
    }
};

}  // namespace

void Init() {
    char tmpl[] = "/tmp/pxvn-video-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_dir = tmpl;
    std::atexit(RemoveDir);
    RegisterVideoReaders();
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> out;
    for (std::size_t k = 0; k < kKindCount; ++k) {
        const fs::path path = g_dir / (std::string("seed.") + kKinds[k].ext);
        test::FfmpegOnce(
            "-f lavfi -i testsrc=size=48x32:rate=25 -f lavfi -i sine=duration=1 -frames:v 12 "
            "-c:a mp2 -shortest " +
                std::string(kKinds[k].encode),
            path);
        std::ifstream in(path, std::ios::binary);
        Bytes bytes = {static_cast<std::uint8_t>(k)};
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), {});
        if (bytes.size() > 1)
            out.push_back(std::move(bytes));
    }
    return out;
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return false;
    const fs::path path = g_dir / (std::string("case.") + kKinds[data[0] % kKindCount].ext);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    Picks picks{static_cast<std::uint32_t>(size) * 2654435761u};
    bool read = false;
    {
        pixvane::media::VideoFileReader r;
        if (r.Open(path.string())) {
            int stride = 0;
            const int n = r.FrameCount();
            for (int i : {0, 1, n / 2, n - 1, n, 3})
                read = r.GetFrame(i, stride) != nullptr || read;
            for (int k = 0; k < 4; ++k)
                (void)r.GetFrame(picks.below(n + 2), stride);
        }
    }
    PLClipDecoder clip;
    clip.SetOutputRate(25.0);
    if (clip.Open(path.c_str(), 0.1, -1, 0.2, -1, picks.below(2), 0)) {
        for (int n : {0, 3, 10, 40, 1000}) {
            int frame = n;
            (void)clip.GetFrameImage(&frame);
        }
    }
    return read;
}

}  // namespace pixvane::fuzz
