#pragma once

// Test clips made with the ffmpeg command line from a synthetic picture with
// the frame number burned in, and ffmpeg's own view of them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pixvane::test {

struct ClipKind {
    const char* file;    // name with the extension that picks the reader
    const char* encode;  // ffmpeg output options
};

// MPEG-1, MPEG-2 (with B-frames and a short GOP), MJPEG AVI, H.264 MP4 and MOV.
inline const std::vector<ClipKind>& ClipKinds() {
    static const std::vector<ClipKind> kinds = {
        {"clip1.mpg", "-c:v mpeg1video -g 12 -bf 2 -q:v 4"},
        {"clip2.mpg", "-c:v mpeg2video -g 12 -bf 2 -q:v 4 -aspect 16:9"},
        {"clip.avi", "-c:v mjpeg -q:v 5"},
        {"clip.mp4", "-c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p"},
        {"clip.mov", "-c:v libx264 -preset veryfast -g 15 -bf 3 -pix_fmt yuv420p"},
    };
    return kinds;
}

inline int RunCommand(const std::string& cmd) {
    return std::system(cmd.c_str());
}

// A clip of `frames` pictures at `rate`; extra options go before the output
// (an audio input, for instance, is added with audio = true).
inline bool MakeClip(const std::string& path, const std::string& encode, int frames = 40,
                     const std::string& rate = "25", const std::string& size = "160x120",
                     bool audio = false) {
    std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"testsrc=size=" + size +
        ":rate=" + rate +
        ",drawtext=text='%{frame_num}':fontsize=40:fontcolor=white:box=1:"
        "boxcolor=black:x=8:y=8\" ";
    if (audio)
        cmd += "-f lavfi -i \"sine=frequency=440:sample_rate=44100\" -c:a mp2 -shortest ";
    cmd += "-frames:v " + std::to_string(frames) + " " + encode + " \"" + path + "\"";
    return RunCommand(cmd) == 0;
}

// Every picture of the clip as ffmpeg decodes it, top-down BGRA at w x h.
inline std::vector<std::string> ReferenceFrames(const std::string& path, int w, int h) {
    std::string raw = path + ".ref.raw";
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" + path +
                      "\" -vsync passthrough -sws_flags bilinear -f rawvideo -pix_fmt bgra -s " +
                      std::to_string(w) + "x" + std::to_string(h) + " \"" + raw + "\"";
    std::vector<std::string> frames;
    if (RunCommand(cmd) != 0)
        return frames;
    std::FILE* f = std::fopen(raw.c_str(), "rb");
    if (!f)
        return frames;
    std::string one(static_cast<std::size_t>(w) * h * 4, '\0');
    while (std::fread(one.data(), 1, one.size(), f) == one.size())
        frames.push_back(one);
    std::fclose(f);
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

}  // namespace pixvane::test
