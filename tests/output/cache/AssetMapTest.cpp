// The render cache: where streams go, when a stream of an earlier build is
// reused, and the bytes of "cache.map".
#include "output/cache/AssetMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ProjMenu.h"
#include "core/model/Slide.h"
#include "platform/win/AtomicFile.h"
#include "tests/output/author/AuthorFixtures.h"
#include "tests/support/TempDir.h"
#include "util/MD5.h"

using namespace authortest;
using pixvane::test::ReadFileBytes;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// An archive string of fewer than 255 bytes.
std::string ArString(const std::string& s) {
    return std::string(1, char(s.size())) + s;
}

// The content key as the index names it, computed from its definition.
std::string ContentKey(const CAlbum& album, const DiscSettings& s, int tvSafe = -1,
                       int subtitleWord = 0xF200F3) {
    MD5 md5;
    const unsigned char head[2] = {static_cast<unsigned char>(s.pal),
                                   static_cast<unsigned char>(s.wide)};
    md5.update(head, 2);
    md5.update(s.type);
    const unsigned char lpcm = s.lpcm ? 1 : 0;
    md5.update(&lpcm, 1);
    if (tvSafe >= 0)
        md5.update(tvSafe);
    if (s.type == 2)
        md5.update(subtitleWord);
    album.AddToDigest(md5);
    md5.update(kStreamForm);
    return md5.hex_string();
}

std::string Identity(const std::string& path) {
    std::string key;
    EXPECT_TRUE(MakeFileKey(path.c_str(), key)) << path;
    return key;
}

class AssetMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplySettings(settings);
        project.GetBurnInfo().SetOutputPath(dir.str());
        a = AddGroupAlbum(project, "Summer", "Day", 2);
        b = AddGroupAlbum(project, "Winter", "Day", 1);
    }

    // One build: every album not found in the cache gets a new stream file
    // of `bytes`; returns how many were reused.
    int Build(const std::string& bytes = "stream") {
        CAssetMap cache(&project, 1);
        int reused = 0;
        for (CAlbum* album : {a, b}) {
            std::string path;
            BOOL found = TRUE;
            cache.GetAssetPath(album, ASSET_PROGRAM, &path, &found);
            if (found)
                ++reused;
            else
                WriteFileBytes(path, bytes);
            cache.SetProgramStream(album, path);
        }
        return reused;
    }

    std::string Folder() const { return (dir / "_cache/").string(); }

    TempDir dir;
    DiscSettings settings;
    CProject project;
    CAlbum* a = nullptr;
    CAlbum* b = nullptr;
};

}  // namespace

TEST_F(AssetMapTest, StreamPathsAreSafeUniqueNamesInTheHiddenCacheFolder) {
    CAlbumGrp* trip = project.GetGroup(0);
    CAlbum* c = AddAlbum(trip, "day 1", 1);
    CAlbum* d = AddAlbum(trip, "Day-1", 1);
    // An old project's folder with '\' separators means the same folder.
    std::string folder = dir.str();
    for (char& ch : folder)
        if (ch == '/')
            ch = '\\';
    project.GetBurnInfo().SetOutputPath(folder);
    CAssetMap cache(&project, 1);
    EXPECT_EQ(cache.GetFolder(), Folder());
    EXPECT_TRUE(fs::is_directory(Folder()));

    struct Row {
        CAlbum* album;
        int kind;
        std::string name;
    } rows[] = {
        {a, ASSET_PROGRAM, "SUMMER_DAY.MPG"},    {c, ASSET_PROGRAM, "SUMMER_DAY_1.MPG"},
        {d, ASSET_PROGRAM, "SUMMER_DAY_11.MPG"}, {b, ASSET_PROGRAM, "WINTER.MPG"},
        {b, ASSET_VIDEO, "WINTER.MPV"},          {b, ASSET_MPEG_AUDIO, "WINTER.MPA"},
        {b, ASSET_PCM_AUDIO, "WINTER.WAV"},
    };
    for (const Row& r : rows) {
        std::string path;
        BOOL found = TRUE;
        cache.GetAssetPath(r.album, r.kind, &path, &found);
        EXPECT_EQ(path, Folder() + r.name);
        EXPECT_FALSE(found) << r.name;
    }

    CProjMenu& menu = project.GetMenu();
    CProjMenuPage* main = menu.AddPage(CProjMenuPage::kMainPage, 0);
    main->SetPageNumber(2, 2);
    CProjMenuPage* group = menu.AddPage(CProjMenuPage::kGroupPage, 1);
    group->SetPageNumber(3, 3);
    std::string path;
    cache.MakeMenuStreamPath(main, &path);
    EXPECT_EQ(path, Folder() + "MENU2.VOB");
    cache.MakeMenuStreamPath(group, &path);
    EXPECT_EQ(path, Folder() + "MENU1T3.VOB");
    // Menu streams are known for this build only.
    EXPECT_FALSE(cache.GetMenuStream(main, &path));
    cache.SetMenuStream(main, "menu.vob");
    ASSERT_TRUE(cache.GetMenuStream(main, &path));
    EXPECT_EQ(path, "menu.vob");
}

TEST_F(AssetMapTest, ASecondBuildReusesEveryAlbumFromTheIndexFile) {
    EXPECT_EQ(Build(), 0);
    const std::string pa = Folder() + "SUMMER.MPG", pb = Folder() + "WINTER.MPG";

    // "cache.map": a 16-bit count, then key and value strings; two entries
    // per stream, in key order.
    std::map<std::string, std::string> want;
    for (auto [album, path] : {std::pair{a, pa}, std::pair{b, pb}}) {
        const std::string key = "M" + ContentKey(*album, settings);
        want[key] = path;
        want[key + "h"] = Identity(path);
    }
    std::string bytes("\x04\x00", 2);
    for (const auto& [k, v] : want)
        bytes += ArString(k) + ArString(v);
    EXPECT_EQ(ReadFileBytes(Folder() + "cache.map"), bytes);

    EXPECT_EQ(Build(), 2);
    {
        // The program streams of a build are those it recorded itself.
        CAssetMap cache(&project, 1);
        std::string path;
        EXPECT_FALSE(cache.GetProgramStream(a, &path));
        cache.SetProgramStream(a, pa);
        ASSERT_TRUE(cache.GetProgramStream(a, &path));
        EXPECT_EQ(path, pa);
    }

    // A stream file that changed since it was recorded is made again.
    WriteFileBytes(pb, "a longer stream");
    EXPECT_EQ(Build(), 1);

    // Without content digests nothing is reused or recorded.
    {
        CAssetMap cache(&project, 0);
        std::string path;
        BOOL found = TRUE;
        cache.GetAssetPath(a, ASSET_PROGRAM, &path, &found);
        EXPECT_FALSE(found);
    }
    EXPECT_EQ(Build(), 2);

    // A deleted cache folder: everything is made again, and a new index.
    ASSERT_TRUE(RemoveProjectCache(&project));
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_EQ(Build(), 0);
    EXPECT_EQ(Build(), 2);
}

TEST_F(AssetMapTest, EverySettingInTheKeyMakesTheStreamAgain) {
    struct Row {
        const char* key;
        int value;
        bool remade;
    } rows[] = {
        {"PAL", 0, true},
        {"AspRatio", 1, true},
        {"AspRatio", 2, false},  // any value but 1 is 4:3
        {"DiscType", 1, true},
        {"DVDAudioMp2", 0, true},
        {"TVSafeFit", 1, true},
        {"TVSafe", 80, false},  // counts only while fitting to it
        // The colour word is written into every subtitle of a DVD stream.
        {"SubtitleClrCon", 0xF100F2, true},
        {"MenuMaskBlack", 0xF1F000, false},  // menus are never cached
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key) + "=" + std::to_string(r.value));
        fs::remove_all(Folder());
        ApplySettings(settings);
        ASSERT_EQ(Build(), 0);
        WriteSettingInt(r.key, r.value);
        EXPECT_EQ(Build(), r.remade ? 0 : 2);
    }

    // With TV-safe fitting on, the percentage counts too.
    fs::remove_all(Folder());
    ApplySettings(settings);
    WriteSettingInt("TVSafeFit", 1);
    ASSERT_EQ(Build(), 0);
    WriteSettingInt("TVSafe", 80);
    EXPECT_EQ(Build(), 0);
    {
        std::string index = ReadFileBytes(Folder() + "cache.map");
        EXPECT_NE(index.find("M" + ContentKey(*a, settings, 80)), std::string::npos);
    }

    // The subtitle colours only shape DVD streams.
    fs::remove_all(Folder());
    ApplySettings(settings);
    WriteSettingInt("DiscType", 0);
    ASSERT_EQ(Build(), 0);
    WriteSettingInt("SubtitleClrCon", 0xF100F2);
    EXPECT_EQ(Build(), 2);

    // And an edit of the album itself.
    fs::remove_all(Folder());
    ApplySettings(settings);
    ASSERT_EQ(Build(), 0);
    a->GetSlide(0)->SetPictureTime(7.5);
    EXPECT_EQ(Build(), 1);
}

TEST_F(AssetMapTest, ADamagedIndexLoadsEmptyAndIsRewrittenWhole) {
    ASSERT_EQ(Build(), 0);
    const std::string index = Folder() + "cache.map";
    const std::string good = ReadFileBytes(index);
    ASSERT_GT(good.size(), 40u);
    const std::string damaged[] = {
        "",
        good.substr(0, good.size() / 2),                         // cut inside an entry
        good.substr(0, good.size() - 1),                         // the last byte missing
        std::string("\x05\x00", 2) + good.substr(2),             // one entry more than there are
        std::string("\xFF\xFF\xF0\xFF\xFF\x0F", 6),              // a vast count
        std::string("\x01\x00\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 9),  // a vast string
        std::string("\x01\x00\xFF\xFE\xFF\x03\x00\x41", 8),      // short UTF-16 text
        "not an index at all",
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 12)));
        WriteFileBytes(index, bytes);
        const auto before = pixvane::GetAtomicFileSyncs();
        EXPECT_EQ(Build(), 0);  // nothing trusted, both streams made again
        EXPECT_GT(pixvane::GetAtomicFileSyncs().files, before.files);
        EXPECT_EQ(ReadFileBytes(index).size(), good.size());
        EXPECT_EQ(Build(), 2);  // and the new index is read back whole
        // No temporary is left beside it.
        int files = 0;
        for (const auto& e : fs::directory_iterator(Folder()))
            files += e.path().filename().string().rfind("cache.map", 0) == 0 ? 1 : 0;
        EXPECT_EQ(files, 1);
    }
}
