// Feeds mutated clips to the video readers: each run makes a few seed clips
// with ffmpeg, then mutates them with a fixed generator for the given time.
// A crash, a hang (the test's time limit) or a sanitizer report is a failure.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "media/picture/AnyDecoder.h"
#include "media/video/ClipDecoder.h"
#include "media/video/VideoReaders.h"
#include "platform/media/VideoFileReader.h"

namespace {

struct Seed {
    std::string ext;
    std::string bytes;
};

std::uint32_t g_state = 12345;
std::uint32_t Next() {
    g_state = g_state * 1664525u + 1013904223u;
    return g_state >> 8;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Mutate(std::string s) {
    if (s.empty())
        return s;
    const int edits = 1 + Next() % 8;
    for (int e = 0; e < edits; ++e) {
        // Headers sit at the start: aim half of the edits there.
        const std::size_t span = (Next() & 1) ? std::min<std::size_t>(s.size(), 512) : s.size();
        const std::size_t at = Next() % span;
        switch (Next() % 5) {
            case 0:  // flip bits
                s[at] = static_cast<char>(s[at] ^ (1u << (Next() % 8)));
                break;
            case 1:  // a large or extreme 32-bit number
                for (int i = 0; i < 4 && at + i < s.size(); ++i)
                    s[at + i] = static_cast<char>((Next() & 1) ? 0xFF : 0x7F);
                break;
            case 2:  // truncate
                s.resize(at + 1);
                break;
            case 3:  // duplicate a block
                s.insert(at, s.substr(Next() % s.size(), Next() % 256));
                break;
            default:  // random bytes
                for (std::size_t i = at; i < s.size() && i < at + Next() % 64; ++i)
                    s[i] = static_cast<char>(Next());
                break;
        }
        if (s.empty())
            break;
    }
    return s;
}

void Exercise(const std::string& path) {
    {
        pixvane::media::VideoFileReader r;
        if (r.Open(path)) {
            int stride = 0;
            const int n = r.FrameCount();
            for (int i : {0, 1, n / 2, n - 1, n, 3})
                (void)r.GetFrame(i, stride);
            for (int k = 0; k < 4; ++k)
                (void)r.GetFrame(static_cast<int>(Next() % (n + 2)), stride);
        }
    }
    PLClipDecoder clip;
    clip.SetOutputRate(25.0);
    if (clip.Open(path.c_str(), 0.1, -1, 0.2, -1, Next() & 1, 0)) {
        for (int n : {0, 3, 10, 40, 1000}) {
            int frame = n;
            (void)clip.GetFrameImage(&frame);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
    RegisterVideoReaders();

    char tmpl[] = "/tmp/pxvn-video-fuzz-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    const struct {
        const char* ext;
        const char* encode;
    } kinds[] = {
        {"mpg", "-c:v mpeg2video -g 6 -bf 2"},
        {"avi", "-c:v mjpeg"},
        {"mp4", "-c:v libx264 -preset ultrafast -g 5 -bf 2 -pix_fmt yuv420p"},
    };
    std::vector<Seed> seeds;
    for (const auto& k : kinds) {
        const std::string path = dir + "/seed." + k.ext;
        const std::string cmd =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=48x32:rate=25 "
            "-f lavfi -i sine=duration=1 -frames:v 12 -c:a mp2 -shortest " +
            std::string(k.encode) + " " + path;
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", path.c_str());
            return 1;
        }
        seeds.push_back({k.ext, ReadAll(path)});
    }

    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        const Seed& seed = seeds[runs % seeds.size()];
        const std::string path = dir + "/case." + seed.ext;
        WriteAll(path, Mutate(seed.bytes));
        Exercise(path);
        ++runs;
    }
    std::system(("rm -rf " + dir).c_str());
    std::printf("%ld mutated clips read\n", runs);
    return 0;
}
