#pragma once

// The ffmpeg command line for tests that make their media fixtures.
//
// Every test case runs in a process of its own, so a fixture made in a suite's
// set-up would be made again for every case. FfmpegOnce makes each distinct
// fixture once per test run in the run's shared cache folder (the CTest
// fixture "media_cache" empties it at the start of a run) and copies it to
// where the test wants it. The folder is in the build tree; the environment
// variable PIXVANE_FIXTURE_CACHE moves it (empty: no cache, always make).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace pixvane::test {

inline void Ffmpeg(const std::string& args) {
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The run's shared fixture folder, or empty when switched off.
std::filesystem::path FixtureCacheDir();

// Makes `out` by running `make(path)`, which must write the file `path` (its
// extension is out's), once per run for each distinct `key`: later calls with
// the same key copy the cached file. `key` must describe everything that
// decides the file's content, and must not name per-process folders.
// Returns false (after a test failure) when making fails.
bool MakeOnce(const std::string& key, const std::filesystem::path& out,
              bool (*make)(const std::string& path, const void* ctx), const void* ctx);

// ffmpeg with `args` (its inputs and options, without the output) writing
// `out`, made once per run. The args must not name per-process files.
void FfmpegOnce(const std::string& args, const std::filesystem::path& out);

// What ffprobe reads of a file's first video and first audio stream, by
// "video." or "audio." and ffprobe's field name: codec_name, width, height,
// r_frame_rate, display_aspect_ratio, sample_rate.
std::map<std::string, std::string> ProbeStreams(const std::filesystem::path& file);

// A ratio as ffprobe prints it ("16:9") as a number; 0 when it is none.
inline double Ratio(const std::string& text) {
    const auto colon = text.find(':');
    const double below = colon == std::string::npos ? 0 : std::atof(text.c_str() + colon + 1);
    return below == 0 ? 0 : std::atof(text.c_str()) / below;
}

}  // namespace pixvane::test
