// DVD authoring time: our library against dvdauthor on the same MPEG streams
// and menus (a 2-album, 20-minute project with a menu page), in alternating
// rounds of the same run. The streams come from ffmpeg's DVD target with
// their navigation packs filled in, and are kept between runs.
//
//   bench_author [work folder] [rounds]

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/dvd/Dvd.h"
#include "tests/output/dvd/DvdDiscs.h"
#include "tests/output/dvd/DvdStreams.h"
#include "bench/BenchUtil.h"

using bench::Median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool Run(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

// An album of `seconds` of moving 720x576 pictures with AC-3 sound, or the
// one-second still of the menu page with its highlight sub-picture.
bool MakeStream(const fs::path& out, int seconds, bool menu) {
    if (fs::exists(out))
        return true;
    const fs::path raw = out.string() + ".raw.mpg";
    const std::string src = menu ? "-f lavfi -i color=c=navy:size=720x576:rate=25 "
                                   "-f lavfi -i anullsrc=r=48000:cl=stereo"
                                 : "-f lavfi -i testsrc2=size=720x576:rate=25 "
                                   "-f lavfi -i sine=frequency=440:sample_rate=48000";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + src + " -t " +
                            std::to_string(seconds) +
                            " -target pal-dvd -aspect 4:3 -b:v 2500k -ac 2 -b:a 192k -threads 0 '" +
                            raw.string() + "'";
    std::printf("making %s (%d s)...\n", out.filename().c_str(), seconds);
    std::fflush(stdout);
    if (!Run(cmd))
        return false;
    dvdtest::Bytes ps = dvdtest::ReadBytes(raw.string());
    if (menu)
        dvdtest::InsertSubpicPack(ps, 0, 0, dvdtest::MakeSpu(60, 100, 600, 300, true));
    if (!dvdtest::FillNavPacks(ps, 25))
        return false;
    fs::remove(raw);
    return dvdtest::WriteBytes(out.string(), ps);
}

double Ours(const std::vector<std::string>& albums, const std::string& menu, const fs::path& out) {
    fs::remove_all(out);
    const auto t0 = Clock::now();
    LDvd dvd;
    dvdtest::DiscSpec shape;
    shape.titleTracks = albums;
    shape.menuTrack = menu;
    if (!dvdtest::BuildDisc(dvd, shape))
        return -1;
    int r = dvd.Prepare(nullptr);
    if (r == 0)
        r = dvd.WriteAll((out / "VIDEO_TS").string(), nullptr);
    if (r) {
        std::printf("authoring failed: %d\n", r);
        return -1;
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Reference(const fs::path& xml, const fs::path& out) {
    fs::remove_all(out);
    const auto t0 = Clock::now();
    if (!Run("dvdauthor -x '" + xml.string() + "' > /dev/null 2>&1"))
        return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? argv[1] : fs::temp_directory_path() / "pxvn-author-bench";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    fs::create_directories(work);
    // The same ten-minute stream is both albums.
    const fs::path album = work / "album.mpg", menu = work / "menu.mpg";
    if (!MakeStream(album, 600, false) || !MakeStream(menu, 1, true)) {
        std::printf("cannot make the streams (ffmpeg)\n");
        return 1;
    }
    const std::vector<std::string> albums = {album.string(), album.string()};

    // The same disc for dvdauthor: one menu page with a button per album,
    // each album returning to it.
    const fs::path refOut = work / "dvdauthor", ourOut = work / "ours";
    const fs::path xml = work / "disc.xml";
    {
        std::ofstream x(xml);
        x << "<dvdauthor dest=\"" << refOut.string()
          << "\">\n <vmgm>\n  <fpc>jump vmgm menu 1;</fpc>\n"
          << "  <menus>\n   <pgc entry=\"title\">\n    <vob file=\"" << menu.string()
          << "\" pause=\"inf\"/>\n";
        for (std::size_t i = 0; i < albums.size(); ++i)
            x << "    <button>jump title " << i + 1 << ";</button>\n";
        x << "   </pgc>\n  </menus>\n </vmgm>\n";
        for (const std::string& a : albums)
            x << " <titleset><titles><pgc><vob file=\"" << a
              << "\"/><post>call vmgm menu 1;</post></pgc></titles></titleset>\n";
        x << "</dvdauthor>\n";
    }

    const double mb = double(2 * fs::file_size(album) + fs::file_size(menu)) / 1e6;
    std::vector<double> ours, ref;
    for (int i = 0; i < rounds; ++i) {
        const double a = Ours(albums, menu.string(), ourOut);
        const double b = Reference(xml, refOut);
        if (a < 0 || b < 0) {
            std::printf("round %d failed\n", i + 1);
            return 1;
        }
        ours.push_back(a);
        ref.push_back(b);
        std::printf("round %d: ours %.3f s, dvdauthor %.3f s\n", i + 1, a, b);
    }
    const double o = Median(ours), r = Median(ref);
    std::printf("project: 2 albums of 600 s and a menu page, %.0f MB of streams\n", mb);
    std::printf("ours      %.3f s  (%.0f MB/s)\n", o, mb / o);
    std::printf("dvdauthor %.3f s  (%.0f MB/s)\n", r, mb / r);
    std::printf("ratio ours/dvdauthor %.2f\n", o / r);
    std::printf("goal author_time_vs_dvdauthor: %.2fx (target 2.00x or less)\n", o / r);
    fs::remove_all(ourOut);
    fs::remove_all(refOut);
    return 0;
}
