#pragma once

// The reference the disc-build benchmarks time ours against: the DVD a user
// would make with ffmpeg and dvdauthor instead. A shell runs ffmpeg once per
// album (each picture scaled once, repeated for its slide, zoomed and panned
// with zoompan, clips scaled and cut to their slide, all cross-faded with
// xfade, the album's music under it, -target pal-dvd or ntsc-dvd), once for
// a menu from one still, then dvdauthor with a small XML of the menu and the
// titles. On one core it runs pinned (bench::OneCpu) with -threads 1.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "services/Settings.h"

namespace bench {

// Our side's disc settings for the disc the pipeline makes: a PAL 4:3 DVD with
// MPEG layer II sound, no TV-safe fit, no logo and no copies of the pictures.
inline void UsePipelineDiscSettings() {
    WriteSettingInt("DiscType", 2);
    WriteSettingInt("PAL", 1);
    WriteSettingInt("AspRatio", 0);
    WriteSettingInt("DVDAudioMp2", 1);
    WriteSettingInt("TVSafeFit", 0);
    WriteSettingInt("TVSafe", 90);
    WriteSettingInt("SaveOrigPic", 0);
    WriteSettingString("WmStd", "");
    WriteSettingString("WmWide", "");
}

struct PipelineItem {
    std::string path;
    bool clip = false;
    double seconds = 0;  // a clip's length; a picture lasts transition + picture + transition
};

struct PipelineAlbum {
    std::vector<PipelineItem> items;
    std::string music;  // a sound file, or empty
};

struct PipelineProject {
    std::vector<PipelineAlbum> albums;
    double transition = 1.0, picture = 3.0;
    bool pal = true;
    std::string menuPicture;
    double Fps() const { return pal ? 25.0 : 30000.0 / 1001; }
};

// One album's graph, into the pad [out].
inline std::string PipelineAlbumGraph(const PipelineProject& p, const PipelineAlbum& album,
                                      const std::string& path) {
    const std::string size = p.pal ? "720x576" : "720x480";
    const std::string big = p.pal ? "1440:1152" : "1440:960";
    const std::string fps = p.pal ? "25" : "30000/1001";
    std::string g;
    std::vector<double> lengths;
    for (std::size_t s = 0; s < album.items.size(); ++s) {
        const PipelineItem& item = album.items[s];
        const std::string in = "[" + std::to_string(s) + ":v]";
        const std::string outPad = "[v" + std::to_string(s) + "];\n";
        if (item.clip) {
            g += in + "scale=" + size + ",setsar=1,fps=" + fps +
                 ",format=yuv420p,trim=duration=" + std::to_string(item.seconds) +
                 ",setpts=PTS-STARTPTS" + outPad;
            lengths.push_back(item.seconds);
            continue;
        }
        const double length = p.transition + p.picture + p.transition;
        const int frames = int(length * p.Fps() + 0.5);
        const std::string dx = s % 2 ? "+0.1*iw*on/" : "-0.1*iw*on/";
        g += in + "scale=" + big + ",setsar=1,loop=loop=" + std::to_string(frames - 1) +
             ":size=1:start=0,setpts=N/(" + fps + ")/TB,zoompan=z='1+0.5*on/" +
             std::to_string(frames) + "':x='iw/2-(iw/zoom/2)" + dx + std::to_string(frames) +
             "':y='ih/2-(ih/zoom/2)':d=1:s=" + size + ":fps=" + fps + ",format=yuv420p" + outPad;
        lengths.push_back(length);
    }
    std::string last = "v0";
    double offset = 0;
    for (std::size_t s = 1; s < album.items.size(); ++s) {
        offset += lengths[s - 1] - p.transition;
        const std::string next = "x" + std::to_string(s);
        g += "[" + last + "][v" + std::to_string(s) +
             "]xfade=transition=fade:duration=" + std::to_string(p.transition) +
             ":offset=" + std::to_string(offset) + "[" + next + "];\n";
        last = next;
    }
    g += "[" + last + "]null[out]\n";
    std::ofstream(path) << g;
    return path;
}

inline std::string PipelineScript(const PipelineProject& p, const std::string& work, bool oneCore) {
    const std::string ffmpeg =
        std::string("ffmpeg -nostdin -hide_banner -loglevel error -y") +
        (oneCore ? " -threads 1 -filter_threads 1 -filter_complex_threads 1" : "");
    const std::string threads = oneCore ? " -threads 1" : "";
    const std::string target = p.pal ? " -target pal-dvd" : " -target ntsc-dvd";
    std::string script = "set -e\n";
    std::string xml = "<dvdauthor dest=\"" + work + "/theirs\">\n";
    xml += "  <vmgm><menus><pgc entry=\"title\"><vob file=\"" + work +
           "/menu.mpg\" pause=\"inf\"/></pgc></menus></vmgm>\n  <titleset><titles>\n";
    for (std::size_t a = 0; a < p.albums.size(); ++a) {
        const PipelineAlbum& album = p.albums[a];
        script += ffmpeg;
        for (const PipelineItem& item : album.items)
            script += " -i \"" + item.path + "\"";
        if (!album.music.empty())
            script += " -stream_loop -1 -i \"" + album.music + "\"";
        const std::string graph =
            PipelineAlbumGraph(p, album, work + "/graph" + std::to_string(a) + ".txt");
        script += " -filter_complex_script \"" + graph + "\" -map '[out]'";
        if (!album.music.empty())
            script += " -map " + std::to_string(album.items.size()) + ":a -shortest";
        const std::string mpg = work + "/album" + std::to_string(a) + ".mpg";
        script += target + threads + " \"" + mpg + "\"\n";
        xml += "    <pgc><vob file=\"" + mpg + "\"/><post>call vmgm menu;</post></pgc>\n";
    }
    xml += "  </titles></titleset>\n</dvdauthor>\n";
    std::ofstream(work + "/dvd.xml") << xml;
    script += ffmpeg + " -loop 1 -framerate " + (p.pal ? "25" : "30000/1001") + " -i \"" +
              p.menuPicture + "\" -frames:v 1" + target + threads + " \"" + work + "/menu.mpg\"\n";
    script += std::string("VIDEO_FORMAT=") + (p.pal ? "PAL" : "NTSC") + " dvdauthor -x \"" + work +
              "/dvd.xml\" >/dev/null 2>&1\n";
    const std::string path = work + "/pipeline.sh";
    std::ofstream(path) << script;
    return path;
}

// Seconds of one whole pipeline run into work/theirs, or -1 when it fails.
inline double TimePipeline(const PipelineProject& p, const std::string& work, bool oneCore) {
    namespace fs = std::filesystem;
    fs::remove_all(work + "/theirs");
    const std::string cmd = PinPrefix(oneCore) + "sh \"" + PipelineScript(p, work, oneCore) + "\"";
    const auto start = Clock::now();
    const int status = std::system(cmd.c_str());
    const double seconds = Seconds(start);
    const bool ok =
        status == 0 && fs::exists(fs::path(work) / "theirs" / "VIDEO_TS" / "VIDEO_TS.IFO");
    fs::remove_all(work + "/theirs");
    for (std::size_t a = 0; a < p.albums.size(); ++a)
        fs::remove(work + "/album" + std::to_string(a) + ".mpg");
    fs::remove(work + "/menu.mpg");
    return ok ? seconds : -1;
}

}  // namespace bench
