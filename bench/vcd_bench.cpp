// Time to write a 70-minute VCD 2.0 image (.bin and .cue) with our writer
// and with vcdimager, from the same MPEG tracks, in alternating rounds.
// Both figures include the MPEG scan and getting the image onto the disk:
// ours syncs when it commits its files, vcdimager's output is synced after
// it ends (its time alone is printed too).
//
// The tracks (seven of ten minutes, ffmpeg -target pal-vcd) are made once
// and kept in /tmp/pixvane-vcd-bench/ between runs (about 730 MB).
//
//   bench_vcd [rounds]      default 3

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vcd/AuthorVCDObj.h"
#include "bench/BenchUtil.h"

using bench::Median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kDir = "/tmp/pixvane-vcd-bench";
constexpr int kTracks = 7;
constexpr int kTrackSeconds = 600;

bool Run(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

// One ten-minute track from a flat colour and a tone encodes in seconds; the
// others are copies of it under their own names, so that each is a track of
// its own. The writers copy packets and never look at the pictures, so the
// content does not change what is timed.
std::vector<std::string> MakeTracks() {
    fs::create_directories(kDir);
    std::vector<std::string> tracks;
    for (int i = 0; i < kTracks; ++i)
        tracks.push_back((kDir / ("flat-track" + std::to_string(i + 1) + ".mpg")).string());
    const fs::path first = tracks[0];
    if (!fs::exists(first) || fs::file_size(first) == 0) {
        std::printf("making %s (once)...\n", first.c_str());
        std::fflush(stdout);
        const fs::path part = kDir / "part-track.mpg";
        const std::string cmd =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "color=c=0x3060a0:size=352x288:rate=25 -f lavfi -i sine=frequency=330:sample_rate="
            "44100 -t " +
            std::to_string(kTrackSeconds) + " -ac 2 -target pal-vcd -f vcd \"" + part.string() +
            "\"";
        if (!Run(cmd)) {
            std::fprintf(stderr, "ffmpeg failed\n");
            std::exit(1);
        }
        fs::rename(part, first);
    }
    for (int i = 1; i < kTracks; ++i)
        if (!fs::exists(tracks[i]) || fs::file_size(tracks[i]) != fs::file_size(first)) {
            const fs::path part = kDir / "part-copy.mpg";
            fs::copy_file(first, part, fs::copy_options::overwrite_existing);
            fs::rename(part, tracks[i]);
        }
    return tracks;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double Ours(const std::vector<std::string>& tracks, const fs::path& bin, const fs::path& cue) {
    const auto t0 = Clock::now();
    CVcd vcd(2);
    vcd.SetInfo("PXVN", "VIDEOCD", "TALVEX", "", 1, 1);
    CMediaIdMap ids;
    std::vector<std::unique_ptr<CAuthorVCD_Trk>> items;
    for (const std::string& t : tracks) {
        items.push_back(std::make_unique<CAuthorVCD_Trk>(t.c_str()));
        if (!items.back()->AddMedia(&vcd, ids)) {
            std::fprintf(stderr, "cannot add %s\n", t.c_str());
            std::exit(1);
        }
    }
    if (!vcd.WriteImage(bin.c_str(), cue.c_str(), nullptr)) {
        std::fprintf(stderr, "our write failed\n");
        std::exit(1);
    }
    return Seconds(t0, Clock::now());
}

// The reference's own time, and with its output synced.
void Reference(const std::vector<std::string>& tracks, const fs::path& bin, const fs::path& cue,
               double* alone, double* synced) {
    std::string cmd =
        "vcdimager -q -t vcd2 -c \"" + cue.string() + "\" -b \"" + bin.string() + "\"";
    for (const std::string& t : tracks)
        cmd += " \"" + t + "\"";
    cmd += " > /dev/null";
    const auto t0 = Clock::now();
    if (!Run(cmd)) {
        std::fprintf(stderr, "vcdimager failed\n");
        std::exit(1);
    }
    const auto t1 = Clock::now();
    Run("sync \"" + bin.string() + "\" \"" + cue.string() + "\"");
    const auto t2 = Clock::now();
    *alone = Seconds(t0, t1);
    *synced = Seconds(t0, t2);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!Run("command -v vcdimager > /dev/null")) {
        std::fprintf(stderr, "vcdimager is not installed\n");
        return 1;
    }
    const std::vector<std::string> tracks = MakeTracks();
    const fs::path out = kDir / "out";
    fs::create_directories(out);
    const fs::path bin = out / "videocd.bin", cue = out / "videocd.cue";

    std::vector<double> ours, ref, refAlone;
    uintmax_t ourBytes = 0, refBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const bool mine = (r + k) % 2 == 0;  // alternate which goes first
            fs::remove(bin);
            fs::remove(cue);
            if (mine) {
                ours.push_back(Ours(tracks, bin, cue));
                ourBytes = fs::file_size(bin);
                std::printf("round %d  ours       %6.2f s\n", r + 1, ours.back());
            } else {
                double alone = 0, synced = 0;
                Reference(tracks, bin, cue, &alone, &synced);
                refAlone.push_back(alone);
                ref.push_back(synced);
                refBytes = fs::file_size(bin);
                std::printf("round %d  vcdimager  %6.2f s (%.2f s before its sync)\n", r + 1,
                            synced, alone);
            }
            std::fflush(stdout);
        }
    }
    fs::remove(bin);
    fs::remove(cue);

    const double mo = Median(ours), mr = Median(ref), ma = Median(refAlone);
    std::printf("\n70-minute VCD 2.0 image, %d tracks, %d rounds (medians)\n", kTracks, rounds);
    std::printf("  ours       %7.2f s  %7.1f MB/s  (%ju bytes)\n", mo, ourBytes / mo / 1e6,
                ourBytes);
    std::printf("  vcdimager  %7.2f s  %7.1f MB/s  (%ju bytes; %.2f s before its sync)\n", mr,
                refBytes / mr / 1e6, refBytes, ma);
    std::printf("  ratio vcdimager / ours: %.2f\n", mr / mo);
    std::printf("goal vcd_image_70min_speed_vs_vcdimager: %.2f (target 1.00)\n", mr / mo);
    return 0;
}
