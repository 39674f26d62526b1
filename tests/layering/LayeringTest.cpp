// Dependencies point down: a source folder includes only from folders below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bottom up. Sub-folders of media are ordered among themselves: the video readers
// register into the picture reader, the filters work on its bitmaps.
const std::vector<std::string> kOrder = {
    "Simdora",  // includes nothing of ours: the CPU level is shared with the codecs
    "platform/win",
    "platform/mfc",
    "platform/gdi",
    "platform/media",
    "platform/codec",
    "platform/sound",
    "platform/zip",
    "platform/http",
    "platform/burnengine",
    "resources",    // texts, menus and images by number, which the windows load
    "platform/ui",  // windows: Qt widgets over the message core and GDI
    "Loudmere",
    "imagekit",
    "common/util",
    "util",
    "services",  // settings, folders, texts, workers and progress, which media stands on
    "media/audio",
    "media/picture",
    "media/filter",
    "media/video",
    "core/model",
    "core/render",
    "core/display",  // shows the engine's frames in a window of platform/ui
    "core",
    "output/dvd",         // the DVD-Video authoring library
    "output/frameserve",  // the frame-server channel
    "output/encode",      // encode engines and the byte streams they write
    "output/cache",       // the render cache
    "output/plugin",      // exporter, uploader and burner plug-in managers
    "output/pack",        // project packing
    "vcd",
    "output/author",  // the disc authors; the VCD author drives the image writer
    "output/disc",    // the disc build drives the encoders and both authors
    "Effects",
    "burn",
    "upload",
    "import",
    "filterinst",
    "controls",
    "editors",  // the players and editors that the shell's pages host
    "wizards",  // the wizard base and the task progress dialogs the shell runs jobs through
    "shell",
    "dialogs",
    "app",
};

// May be included from any folder, so they include no project header themselves.
const std::vector<std::string> kSharedEffectHeaders = {"Effects/IEffect.h", "Effects/WinRand.h"};
// The one progress interface sits in services but includes only the Win32
// types, so the platform stand-ins above those (the burning engine) report
// through it too.
const std::string kProgressInterface = "services/IProgress.h";
const std::string kProgressInterfaceBase = "platform/win/Types.h";

// The folder of kOrder a project path belongs to (the longest match), or -1.
int AreaOf(const std::string& path) {
    int best = -1;
    size_t bestLen = 0;
    for (size_t i = 0; i < kOrder.size(); ++i) {
        const std::string& a = kOrder[i];
        if (path.size() > a.size() && path.compare(0, a.size(), a) == 0 && path[a.size()] == '/' &&
            a.size() > bestLen) {
            best = int(i);
            bestLen = a.size();
        }
    }
    return best;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);)
        out.push_back(part);
    return out;
}

}  // namespace

TEST(Layering, BuildListsTheFoldersInTheSameOrder) {
    // Every folder the build knows is in the table, and in the same order.
    std::vector<int> ranks;
    for (const std::string& area : Split(PIXVANE_AREA_ORDER, ',')) {
        if (area == "media") {
            ranks.push_back(AreaOf("media/audio/x"));
            continue;
        }
        auto it = std::find(kOrder.begin(), kOrder.end(), area);
        ASSERT_NE(it, kOrder.end()) << area << " is built but not in the layering table";
        ranks.push_back(int(it - kOrder.begin()));
    }
    EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end()));
}

TEST(Layering, NoFolderIncludesFromAFolderAboveIt) {
    const fs::path root = PIXVANE_SOURCE_DIR;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> faults;
    size_t files = 0;
    for (const std::string& area : kOrder) {
        const fs::path dir = root / area;
        if (!fs::is_directory(dir))
            continue;
        for (auto it = fs::recursive_directory_iterator(dir);
             it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            const std::string ext = p.extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".c" && ext != ".inc")
                continue;
            const std::string rel = fs::relative(p, root).generic_string();
            const int own = AreaOf(rel);
            if (own < 0 || kOrder[own] != area)
                continue;  // belongs to a nested area
            ++files;
            std::ifstream in(p);
            int lineNo = 0;
            for (std::string line; std::getline(in, line);) {
                ++lineNo;
                std::smatch m;
                if (!std::regex_search(line, m, include))
                    continue;
                // The effect plug-in interface and the Windows generator are
                // shared by the host and the plug-ins; nothing else of Effects/ is.
                if (std::find(kSharedEffectHeaders.begin(), kSharedEffectHeaders.end(),
                              m[1].str()) != kSharedEffectHeaders.end())
                    continue;
                const int target =
                    AreaOf(m[1].str() == kProgressInterface ? kProgressInterfaceBase : m[1].str());
                if (target > own)
                    faults.push_back(rel + ":" + std::to_string(lineNo) + " (" + kOrder[own] +
                                     ") includes " + m[1].str() + " (" + kOrder[target] + ")");
            }
        }
    }
    EXPECT_GT(files, 100u);
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
}

TEST(Layering, TheSharedEffectHeadersIncludeOnlyTheStandardLibrary) {
    for (const std::string& header : kSharedEffectHeaders) {
        std::ifstream in(fs::path(PIXVANE_SOURCE_DIR) / header);
        ASSERT_TRUE(in.is_open()) << header;
        const std::regex include(R"re(^\s*#\s*include\s*(\S+))re");
        const std::regex standard(R"re(^<[a-z_]+>$)re");  // <cstdint>, not "x.h" or <QtCore/x>
        int includes = 0;
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            ++includes;
            EXPECT_TRUE(std::regex_match(m[1].str(), standard)) << header << ": " << line;
        }
        EXPECT_GT(includes, 0) << header;
    }
}

TEST(Layering, TheProgressInterfaceIncludesOnlyTheWin32Types) {
    std::ifstream in(fs::path(PIXVANE_SOURCE_DIR) / kProgressInterface);
    ASSERT_TRUE(in.is_open());
    const std::regex include(R"re(^\s*#\s*include\s*(\S+))re");
    std::vector<std::string> includes;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, include))
            includes.push_back(m[1].str());
    }
    EXPECT_EQ(includes, std::vector<std::string>{"\"" + kProgressInterfaceBase + "\""});
}

TEST(Layering, NoSourceFolderIsNamedBuild) {
    // "build" is what tools and ignore patterns take for a build folder.
    const fs::path root = PIXVANE_SOURCE_DIR;
    for (const std::string& area : kOrder) {
        const fs::path dir = root / area;
        if (!fs::is_directory(dir))
            continue;
        EXPECT_NE(dir.filename(), "build") << area;
        for (auto it = fs::recursive_directory_iterator(dir);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory()) {
                EXPECT_NE(it->path().filename(), "build") << fs::relative(it->path(), root);
            }
        }
    }
}

TEST(Layering, TheBurnerPlugInSeesOnlyItsInterfaceHeader) {
    // The burner is a plug-in: of the program it sees the interface it
    // implements (and what that header includes), the platform stand-ins it
    // calls and the one duration formatter it shares, never the engine.
    const fs::path root = PIXVANE_SOURCE_DIR;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    const std::vector<std::string> allowed = {"output/plugin/IBurn.h", "services/IProgress.h",
                                              "util/Duration.h"};
    size_t files = 0;
    for (auto it = fs::recursive_directory_iterator(root / "burn");
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string ext = it->path().extension().string();
        if (ext != ".h" && ext != ".cpp")
            continue;
        ++files;
        std::ifstream in(it->path());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string h = m[1].str();
            const bool ok = h.rfind("burn/", 0) == 0 || h.rfind("platform/", 0) == 0 ||
                            std::find(allowed.begin(), allowed.end(), h) != allowed.end();
            EXPECT_TRUE(ok) << fs::relative(it->path(), root).generic_string() << " includes " << h;
        }
    }
    EXPECT_GT(files, 3u);
    // The interface headers themselves include no more of the program.
    for (const std::string& h :
         {std::string("output/plugin/IBurn.h"), std::string("services/IProgress.h")}) {
        std::ifstream in(root / h);
        ASSERT_TRUE(in.is_open()) << h;
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, include)) {
                EXPECT_TRUE(m[1].str().rfind("platform/win/", 0) == 0 ||
                            std::find(allowed.begin(), allowed.end(), m[1].str()) != allowed.end())
                    << h << " includes " << m[1].str();
            }
        }
    }
}
