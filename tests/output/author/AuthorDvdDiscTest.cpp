// Whole discs: albums and menu pages encoded by the built-in MPEG engine into
// the render cache, authored by CAuthorDVD, then read by outside programs:
// libdvdread's IFO parser, lsdvd, dvdunauthor's disassembly and a play-through
// in libdvdnav's virtual machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/model/ProjMenu.h"
#include "output/cache/AssetMap.h"
#include "output/author/AuthorDVD.h"
#include "output/dvd/Dvd.h"
#include "output/encode/McMpgEngine.h"
#include "tests/support/TestSources.h"
#include "tests/output/author/AuthorFixtures.h"
#include "tests/output/dvd/DvdChecks.h"
#include "tests/support/TempDir.h"

using namespace authortest;
using pixvane::test::TempDir;
namespace fs = std::filesystem;

namespace {

struct Row {
    const char* name;
    bool menu;
    int albums;  // one group each
    bool ntsc;
    bool wide;
    bool lpcm;
    bool subtitles;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

constexpr double kAlbumSeconds = 2.0;

// The highlight mask of a page: white, with the buttons black.
class ButtonMask : public ISubpicSrc {
public:
    ButtonMask(const CProjMenuPage& page, int width, int height)
        : m_w(width), m_h(height), m_pixels(std::size_t(width) * height, 0xFFFFFFFFu) {
        for (int j = 0; j < page.GetButtonCount(); ++j) {
            RECT r{};
            page.GetButton(j)->GetFittedRect(&r, width, height);
            for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height); ++y)
                for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, width); ++x)
                    m_pixels[std::size_t(height - 1 - y) * width + x] = 0xFF000000u;
        }
    }
    void SetSize(const SIZE*) override {}
    int GetCount() override { return 1; }
    int GetColorContrast() override { return GetSettingInt("MenuMaskBlack", 0xF4F500) & 0xFF; }
    const void* GetSubpic(int index, int* w, int* h, int* stride, double* start,
                          double* duration) override {
        if (index != 0)
            return nullptr;
        *w = m_w;
        *h = m_h;
        *stride = -m_w * 4;
        if (start)
            *start = -1.0;
        if (duration)
            *duration = -1.0;
        return m_pixels.data();
    }

private:
    int m_w, m_h;
    std::vector<uint32_t> m_pixels;
};

class AuthorDvdDisc : public ::testing::TestWithParam<Row> {
protected:
    // What the disc build does before it authors: every album and menu page
    // encoded into the cache, albums only when the cache has no valid copy.
    // Returns how many albums were encoded.
    int EncodeStreams(CAssetMap& cache) {
        const Row& r = GetParam();
        const int height = r.ntsc ? 480 : 576;
        const double rate = r.ntsc ? 30000.0 / 1001 : 25.0;
        CMcMpgEngine engine;
        engine.SetAudioMode(r.lpcm ? 1 : 0);
        engine.SetFormat(kFormatDvd, r.ntsc ? 0 : 1, r.wide);
        engine.SetElementaryStreams(FALSE);
        int encoded = 0;
        for (CAlbum* album = project.GetNextPlayableAlbum(nullptr); album;
             album = project.GetNextPlayableAlbum(album)) {
            std::string path;
            BOOL found = FALSE;
            cache.GetAssetPath(album, ASSET_PROGRAM, &path, &found);
            if (!found) {
                pixvane::test::MovingFrames frames(720, height, rate,
                                                   int(kAlbumSeconds * rate + 0.5), 0);
                pixvane::test::Tone tone(kAlbumSeconds);
                tone.SetFormat(48000, 2, 16);
                pixvane::test::Subpics subs(720, height, {{0.2, 1.0}});
                EXPECT_EQ(engine.Encode(&frames, &tone, r.subtitles ? &subs : nullptr, path.c_str(),
                                        nullptr),
                          0)
                    << engine.GetError();
                ++encoded;
            }
            cache.SetProgramStream(album, path);
        }
        CProjMenu& menu = project.GetMenu();
        for (int i = 0; i < menu.GetPageCount(3); ++i) {
            CProjMenuPage* page = menu.GetPageAt(i);
            std::string path;
            cache.MakeMenuStreamPath(page, &path);
            pixvane::test::MovingFrames still(720, height, rate, 1, 0);
            ButtonMask mask(*page, 720, height);
            EXPECT_EQ(engine.Encode(&still, nullptr, &mask, path.c_str(), nullptr), 0)
                << engine.GetError();
            cache.SetMenuStream(page, path);
        }
        return encoded;
    }

    TempDir dir;
    CProject project;
};

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST_P(AuthorDvdDisc, OutsideReadersAgreeWithWhatWasAuthored) {
    const Row& r = GetParam();
    DiscSettings s;
    s.pal = !r.ntsc;
    s.wide = r.wide;
    s.lpcm = r.lpcm;
    ApplySettings(s);
    const fs::path disc = dir / "disc";
    project.GetBurnInfo().SetOutputPath(disc.string());
    project.SetSubtitleColor(0xFFFFFF);
    project.SetSubtitleOutlineColor(0x000000);
    for (int i = 0; i < r.albums; ++i)
        AddGroupAlbum(project, "Album " + std::to_string(i + 1), "Day " + std::to_string(i + 1), 1);
    if (r.menu)
        project.GetMenu().SetMenuType(CProjMenu::kMainPages);

    {
        CAssetMap cache(&project, 1);
        ASSERT_EQ(EncodeStreams(cache), r.albums);
        // The colours as the disc build gives them to the author.
        const DiscBuildSettings settings = BuildSettings(project);
        CAuthorDVD author(settings);
        if (r.menu) {
            CProjMenuPage* page = project.GetMenu().GetPageAt(0);
            author.SetMenuPaletteColor(0, page->GetSelectColor());
            author.SetMenuPaletteColor(1, page->GetActiveColor());
            author.SetHighlightEntry(0xF1F000, 3);
        }
        const int word = settings.subtitleColours;
        author.SetTitlePaletteColor(word & 0xF, project.GetSubtitleColor());
        author.SetTitlePaletteColor((word >> 16) & 0xF, project.GetSubtitleOutlineColor());
        ASSERT_TRUE(author.Prepare(&project, &cache, 1));
        ASSERT_TRUE(author.Write(nullptr));
    }
    dvdtest::KeepForInspection(disc.string());
    EXPECT_TRUE(fs::is_directory(disc / "AUDIO_TS"));
    EXPECT_TRUE(fs::is_empty(disc / "AUDIO_TS"));
    {
        // The next build of the unchanged project takes every album from the cache.
        CAssetMap cache(&project, 1);
        EXPECT_EQ(EncodeStreams(cache), 0);
    }

    // Every IFO parses without a complaint, and every BUP is its IFO.
    for (const std::string& line : dvdtest::IfoOpenAll(disc.string(), r.albums))
        ADD_FAILURE() << line;
    int ifos = 0;
    for (const auto& e : fs::directory_iterator(disc / "VIDEO_TS")) {
        if (e.path().extension() != ".IFO")
            continue;
        ++ifos;
        fs::path bup = e.path();
        bup.replace_extension(".BUP");
        EXPECT_EQ(pixvane::test::ReadFileBytes(e.path()), pixvane::test::ReadFileBytes(bup))
            << e.path();
    }
    EXPECT_EQ(ifos, r.albums + 1);

    // Every navigation pack, field by field, against the cell tables.
    const dvdtest::NavReport nav = dvdtest::CheckNavPacks(disc.string(), r.albums);
    EXPECT_TRUE(nav.faults.empty()) << dvdtest::FirstLines(nav.faults);
    EXPECT_GE(nav.navPacks, r.albums * 2);  // 2 s albums in VOBUs of at most 1 s
    if (r.menu)
        EXPECT_GE(nav.buttons, r.albums + 1);  // each album and play all
    else
        EXPECT_EQ(nav.buttons, 0);

    int status = 0;
    const std::string ls =
        dvdtest::RunCapture("lsdvd -x '" + disc.string() + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << ls;
    const std::regex title(
        R"(Title: (\d+), Length: (\d+):(\d+):([\d.]+) Chapters: (\d+), Cells: (\d+), Audio streams: (\d+), Subpictures: (\d+))");
    int titles = 0;
    for (std::sregex_iterator it(ls.begin(), ls.end(), title), end; it != end; ++it) {
        const std::smatch& m = *it;
        ++titles;
        const double len = std::stoi(m[2]) * 3600 + std::stoi(m[3]) * 60 + std::stod(m[4]);
        EXPECT_NEAR(len, kAlbumSeconds, 0.2) << m[0];
        EXPECT_EQ(std::stoi(m[5]), 1) << m[0];
        EXPECT_EQ(std::stoi(m[6]), 1) << m[0];
        EXPECT_EQ(std::stoi(m[7]), 1) << m[0];
        EXPECT_EQ(std::stoi(m[8]), r.subtitles ? 1 : 0) << m[0];
    }
    EXPECT_EQ(titles, r.albums) << ls;
    const std::string video = std::string("FPS: ") +
                              (r.ntsc ? "29.97, Format: NTSC" : "25.00, Format: PAL") +
                              ", Aspect ratio: " + (r.wide ? "16/9" : "4/3") +
                              ", Width: 720, Height: " + (r.ntsc ? "480" : "576");
    EXPECT_EQ(Count(ls, video), r.albums) << video << "\n" << ls;
    const std::string audio =
        std::string("Format: ") + (r.lpcm ? "lpcm " : "mpeg1") + ", Frequency: 48000";
    EXPECT_EQ(Count(ls, audio), r.albums) << audio << "\n" << ls;
    EXPECT_EQ(Count(ls, "Channels: 2"), r.albums) << ls;
    // The default palette with the subtitle outline (2) and text (3) colours.
    EXPECT_EQ(Count(ls, "Palette: 218080 bf8080 108080 eb8080"), r.albums) << ls;

    // dvdunauthor takes the disc apart into the navigation that was built.
    TempDir un;
    const std::string log = dvdtest::RunCapture(
        "cd '" + un.str() + "' && dvdunauthor '" + (disc / "VIDEO_TS").string() + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("ERR:"), std::string::npos) << log;
    // Whitespace made single spaces, so that statements read on one line.
    const std::string xml = std::regex_replace(pixvane::test::ReadFileBytes(un / "dvdauthor.xml"),
                                               std::regex("\\s+"), " ");
    EXPECT_EQ(Count(xml, "<titleset>"), r.albums);
    // Each title and its set's root menu pick the preset streams.
    EXPECT_EQ(Count(xml, "audio = g8; subtitle = g9; g8 = 0; g9 = 0;"), 2 * r.albums);
    EXPECT_EQ(Count(xml, "g13 = g14; g14 = 0; g11 = 0;"), r.albums);
    EXPECT_EQ(Count(xml, "if (g11 == 0) { jump pgc 2; }"), r.albums);
    EXPECT_EQ(Count(xml, "<post> g10 = 0; if (g13 gt g10) { call vmgm menu "), r.albums);
    // Play all.
    std::string dispatcher = "<pre> g14 = 1; g15 = g15 + 1;";
    for (int t = 1; t <= r.albums; ++t)
        dispatcher += " g13 = " + std::to_string(t) + "; if (g15 == g13) { jump title " +
                      std::to_string(t) + "; }";
    dispatcher += " g14 = 0;";
    EXPECT_EQ(Count(xml, dispatcher), 1) << dispatcher << "\n" << xml;
    if (r.menu) {
        EXPECT_EQ(Count(xml, "g12 = 1024; jump vmgm menu 2; </fpc>"), 1);
        EXPECT_EQ(Count(xml, dispatcher + " g12 = 1024; jump pgc 2; </pre>"), 1);
        EXPECT_EQ(Count(xml, "<button name="), r.albums + 1);  // and play all
        EXPECT_EQ(Count(xml, "pause=\"inf\""), 1);
        // Every album ends on the page with its button lit, as does its set's
        // root menu.
        for (int t = 1; t <= r.albums; ++t) {
            const std::string lit = "g12 = " + std::to_string(1024 * t) + ";";
            EXPECT_EQ(Count(xml, lit + " call vmgm menu 2 resume 1; </post>"), 1) << lit;
            EXPECT_EQ(Count(xml, "<post> " + lit + " jump vmgm menu 2; </post>"), 1) << lit;
        }
    } else {
        EXPECT_EQ(Count(xml, "g15 = 0; jump title 1; </fpc>"), 1);
        EXPECT_EQ(Count(xml, "<button"), 0);
    }
    dvdtest::KeepForInspection(un.str());

    // Played from first play: every button, every title to its end, the
    // root menu's way back.
    dvdtest::PlayReport play = dvdtest::PlayThrough(disc.string(), true);
    for (const std::string& e : play.errors)
        ADD_FAILURE() << e;
    EXPECT_TRUE(play.stopped);
    std::vector<int> order;
    for (const auto& [t, c] : play.cellsEntered) {
        EXPECT_EQ(c, 1);
        order.push_back(t);
    }
    // The first title twice: once left at once through its root menu.
    std::vector<int> want = {1};
    for (int t = 1; t <= r.albums; ++t)
        want.push_back(t);
    if (r.menu) {
        for (int t = 1; t <= r.albums; ++t)  // play all
            want.push_back(t);
        EXPECT_TRUE(play.rootReturned);
        EXPECT_EQ(play.buttonsActivated, r.albums + 2);
    }
    EXPECT_EQ(order, want);
}

INSTANTIATE_TEST_SUITE_P(
    Discs, AuthorDvdDisc,
    ::testing::Values(Row{"PalOneAlbum", false, 1, false, false, false, false},
                      Row{"PalWideMenuSubtitles", true, 2, false, true, false, true},
                      Row{"NtscMenuThreeAlbumsLpcm", true, 3, true, false, true, false},
                      Row{"NtscWideSubtitlesNoMenu", false, 2, true, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// What each button of a page does, by its number on the page.
struct PageButtons {
    std::map<int, int> albums;  // album index -> button
    int next = 0, previous = 0, playAll = 0;
};

std::vector<PageButtons> ButtonsOf(const CProjMenu& menu) {
    std::vector<PageButtons> pages;
    for (int i = 0; i < menu.GetPageCount(3); ++i) {
        const CProjMenuPage* page = menu.GetPageAt(i);
        PageButtons b;
        for (int j = 0; j < page->GetButtonCount(); ++j) {
            int type = 0, value = 0, extra = 0;
            page->GetButton(j)->GetAction(&type, &value, &extra);
            if (type == CProjMenu::kActionPlayAlbum)
                b.albums[value] = j + 1;
            else if (type == CProjMenu::kActionMainPage)
                (value > i ? b.next : b.previous) = j + 1;
            else if (type == CProjMenu::kActionPlayAll)
                b.playAll = j + 1;
        }
        pages.push_back(b);
    }
    return pages;
}

}  // namespace

// A menu of two pages walked as a viewer would walk it: every album, the
// next and the previous page, play all from either page, and the root and
// title menus called from inside a title.
class AuthorDvdMenuWalk : public AuthorDvdDisc {};

TEST_P(AuthorDvdMenuWalk, EveryWayThroughTwoPagesLeadsWhereItSays) {
    using dvdtest::WalkStep;
    const Row& r = GetParam();
    DiscSettings s;
    s.pal = !r.ntsc;
    s.wide = r.wide;
    s.lpcm = r.lpcm;
    ApplySettings(s);
    const fs::path disc = dir / "disc";
    project.GetBurnInfo().SetOutputPath(disc.string());
    for (int i = 0; i < r.albums; ++i)
        AddGroupAlbum(project, "Album " + std::to_string(i + 1), "Day " + std::to_string(i + 1), 1);
    project.GetMenu().SetMenuType(CProjMenu::kMainPages);
    const std::vector<PageButtons> pages = ButtonsOf(project.GetMenu());
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_TRUE(pages[0].next && !pages[0].previous && pages[1].previous && !pages[1].next);
    ASSERT_TRUE(pages[0].playAll && pages[1].playAll);
    ASSERT_EQ(pages[0].albums.size() + pages[1].albums.size(), std::size_t(r.albums));
    {
        CAssetMap cache(&project, 1);
        ASSERT_EQ(EncodeStreams(cache), r.albums);
        CAuthorDVD author(BuildSettings(project));
        ASSERT_TRUE(author.Prepare(&project, &cache, 1));
        ASSERT_TRUE(author.Write(nullptr)) << author.GetError();
    }
    dvdtest::KeepForInspection(disc.string());
    for (const std::string& line : dvdtest::IfoOpenAll(disc.string(), r.albums))
        ADD_FAILURE() << line;
    // Both pages' navigation packs, each page its own VOB of the menu VOB file.
    const dvdtest::NavReport nav = dvdtest::CheckNavPacks(disc.string(), r.albums);
    EXPECT_TRUE(nav.faults.empty()) << dvdtest::FirstLines(nav.faults);

    // The walk, the titles it must play and the pages (menu VOB id, button
    // highlighted) it must come to; first play shows page 1 with button 1.
    std::vector<WalkStep> walk;
    std::vector<int> titles;
    std::vector<std::pair<int, int>> shown = {{1, 1}};
    auto press = [&](int button) { walk.push_back({WalkStep::kButton, button}); };
    auto playAll = [&] {
        for (int t = 1; t <= r.albums; ++t)
            titles.push_back(t);
    };
    // Each album plays to its end and comes back to its button.
    for (int p = 0; p < 2; ++p) {
        if (p == 1) {
            press(pages[0].next);
            shown.push_back({2, 1});
        }
        for (const auto& [album, button] : pages[p].albums) {
            press(button);
            titles.push_back(album + 1);
            shown.push_back({p + 1, button});
        }
    }
    press(pages[1].previous);
    shown.push_back({1, 1});
    press(pages[0].playAll);
    playAll();
    shown.push_back({1, 1});
    press(pages[0].next);
    shown.push_back({2, 1});
    press(pages[1].playAll);
    playAll();
    shown.push_back({1, 1});
    // The root menu from inside a title is its album's page and button.
    const auto [lastAlbum, lastButton] = *pages[1].albums.rbegin();
    press(pages[0].next);
    shown.push_back({2, 1});
    press(lastButton);
    walk.push_back({WalkStep::kRootMenu, 0});
    titles.push_back(lastAlbum + 1);
    shown.push_back({2, lastButton});
    // The title menu is the first page.
    press(lastButton);
    walk.push_back({WalkStep::kTitleMenu, 0});
    titles.push_back(lastAlbum + 1);
    shown.push_back({1, 1});
    // Left through the root menu, an album that play all started on the other
    // page lights its own button, not the play-all button last pressed.
    press(pages[0].next);
    shown.push_back({2, 1});
    press(pages[1].playAll);
    walk.push_back({WalkStep::kRootMenu, 0});
    titles.push_back(1);
    shown.push_back({1, pages[0].albums.at(0)});

    const dvdtest::PlayReport play = dvdtest::PlayThrough(disc.string(), false, &walk);
    for (const std::string& e : play.errors)
        ADD_FAILURE() << e;
    EXPECT_TRUE(play.stopped);
    std::vector<int> order;
    for (const auto& [t, c] : play.cellsEntered)
        order.push_back(t);
    EXPECT_EQ(order, titles);
    EXPECT_EQ(play.pagesShown, shown);
    EXPECT_EQ(play.buttonsActivated, int(std::count_if(walk.begin(), walk.end(), [](auto& w) {
                  return w.kind == WalkStep::kButton;
              })));
}

INSTANTIATE_TEST_SUITE_P(
    Discs, AuthorDvdMenuWalk,
    ::testing::Values(Row{"NtscFiveAlbums", true, 5, true, false, false, false},
                      Row{"PalWideSixAlbumsLpcm", true, 6, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });
