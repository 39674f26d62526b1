#pragma once

// Test clips made with the ffmpeg command line from a synthetic picture with
// the frame number burned in, and ffmpeg's own view of them. Clips and
// ffmpeg's decoded frames are made once per test run (tests/support/Ffmpeg.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

namespace pixvane::test {

struct ClipKind {
    const char* file;    // name with the extension that picks the reader
    const char* encode;  // ffmpeg output options
    const char* times;   // presentation times (a setpts expression), or null for 25 frames/s
};

// Frame times at 25/s for ten frames, then growing gaps and a half-second jump.
inline constexpr const char* kIrregularTimes =
    "N/25/TB+if(gte(N,10),(N-10)*0.03/TB,0)+if(gte(N,25),0.5/TB,0)";

// MPEG-1, MPEG-2 (with B-frames and a short GOP), MJPEG AVI, H.264 MP4 and
// MOV; AVI files with B-frames, whose I and P pictures carry no times
// (MPEG-4 part 2 plain, tagged as Xvid, Xvid's packed B-frames, H.264); and
// clips with irregular frame times.
inline const std::vector<ClipKind>& ClipKinds() {
    static const std::vector<ClipKind> kinds = {
        {"clip1.mpg", "-c:v mpeg1video -g 12 -bf 2 -q:v 4", nullptr},
        {"clip2.mpg", "-c:v mpeg2video -g 12 -bf 2 -q:v 4 -aspect 16:9", nullptr},
        {"clip.avi", "-c:v mjpeg -q:v 5", nullptr},
        {"clip.mp4", "-c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p", nullptr},
        {"clip.mov", "-c:v libx264 -preset veryfast -g 15 -bf 3 -pix_fmt yuv420p", nullptr},
        {"mpeg4.avi", "-c:v mpeg4 -g 12 -bf 2 -q:v 4", nullptr},
        {"xvid.avi", "-c:v mpeg4 -g 12 -bf 2 -q:v 4 -vtag XVID", nullptr},
        {"libxvid.avi", "-c:v libxvid -g 12 -bf 2", nullptr},
        {"h264.avi", "-c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p", nullptr},
        {"vfr.mp4", "-c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p -fps_mode vfr",
         kIrregularTimes},
        {"vfr.mkv", "-c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p -fps_mode vfr",
         kIrregularTimes},
        {"vfr.avi", "-c:v mpeg4 -g 12 -bf 2 -q:v 4 -fps_mode vfr", kIrregularTimes},
    };
    return kinds;
}

// For parameterised tests: printed as its file name, named by it without the dot.
inline void PrintTo(const ClipKind& kind, std::ostream* os) {
    *os << kind.file;
}

inline std::string ClipKindName(const ::testing::TestParamInfo<ClipKind>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (c == '.')
            c = '_';
    return name;
}

inline int RunCommand(const std::string& cmd) {
    return std::system(cmd.c_str());
}

// ffmpeg's input of numbered pictures at `rate`.
inline std::string ClipSource(const std::string& rate, const std::string& size,
                              const char* times = nullptr) {
    std::string src = "-f lavfi -i \"testsrc=size=" + size + ":rate=" + rate +
                      ",drawtext=text='%{frame_num}':fontsize=40:fontcolor=white:box=1:"
                      "boxcolor=black:x=8:y=8";
    if (times)
        src += std::string(",setpts='") + times + "'";
    return src + "\"";
}

// A clip of `frames` pictures at `rate`, made once per run (a sound input is
// added with audio = true).
inline bool MakeClip(const std::string& path, const std::string& encode, int frames = 40,
                     const std::string& rate = "25", const std::string& size = "160x120",
                     bool audio = false, const char* times = nullptr) {
    std::string args = ClipSource(rate, size, times) + " ";
    if (audio)
        args += "-f lavfi -i \"sine=frequency=440:sample_rate=44100\" -c:a mp2 -shortest ";
    FfmpegOnce(args + "-frames:v " + std::to_string(frames) + " " + encode, path);
    return std::filesystem::exists(path);
}

inline bool MakeClip(const std::string& path, const ClipKind& kind, int frames = 40) {
    return MakeClip(path, kind.encode, frames, "25", "160x120", false, kind.times);
}

// Every picture of the clip as ffmpeg decodes it, top-down BGRA at w x h.
inline std::vector<std::string> ReferenceFrames(const std::string& path, int w, int h) {
    struct Job {
        std::string clip;
        int w, h;
    } job{path, w, h};
    // The clip's bytes name the frames: the same clip decodes once per run.
    const std::string bytes = ReadFileBytes(path);
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    const std::string raw = path + ".ref.raw";
    const bool made = MakeOnce(
        "reference " + std::to_string(hash) + " " + std::to_string(bytes.size()) + " " +
            std::to_string(w) + "x" + std::to_string(h),
        raw,
        [](const std::string& out, const void* ctx) {
            const auto& j = *static_cast<const Job*>(ctx);
            const std::string cmd =
                "ffmpeg -nostdin -hide_banner -loglevel quiet -y -i \"" + j.clip +
                "\" -vsync passthrough -sws_flags bilinear -f rawvideo "
                "-pix_fmt bgra -s " +
                std::to_string(j.w) + "x" + std::to_string(j.h) + " \"" + out + "\"";
            return std::system(cmd.c_str()) == 0;
        },
        &job);
    std::vector<std::string> frames;
    if (!made)
        return frames;
    const std::string all = ReadFileBytes(raw);
    const std::size_t one = static_cast<std::size_t>(w) * h * 4;
    for (std::size_t at = 0; one > 0 && at + one <= all.size(); at += one)
        frames.push_back(all.substr(at, one));
    std::remove(raw.c_str());
    return frames;
}

// One line of ffprobe's facts about the first video stream.
inline std::string Probe(const std::string& path, const std::string& entries) {
    std::string cmd =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" + entries +
        " -of csv=p=0 \"" + path + "\"";
    std::string out;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ','))
        out.pop_back();
    return out;
}

// Mean absolute difference of two top-down BGRA pictures of w x h, with the
// second given by its lowest address and signed stride; alpha ignored.
inline double FrameDiff(const std::string& ref, const std::uint8_t* pixels, int stride, int w,
                        int h) {
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = stride >= 0
                                      ? pixels + static_cast<std::ptrdiff_t>(y) * stride
                                      : pixels + static_cast<std::ptrdiff_t>(h - 1 - y) * -stride;
        const auto* r =
            reinterpret_cast<const std::uint8_t*>(ref.data()) + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w * 4; ++x)
            if (x % 4 != 3)
                sum += std::abs(int(row[x]) - int(r[x]));
    }
    return sum / (static_cast<double>(w) * h * 3);
}

// A rational "num/den" as ffprobe prints it; 0 when it is not one.
inline double ProbeRatio(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::atof(text.c_str());
    const double den = std::atof(text.c_str() + slash + 1);
    return den != 0 ? std::atof(text.c_str()) / den : 0.0;
}

}  // namespace pixvane::test
