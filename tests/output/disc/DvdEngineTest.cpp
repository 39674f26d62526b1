// The disc build on its worker: whole projects into a VIDEO_TS folder (read
// by lsdvd and played through in libdvdnav) and into VCD and SVCD images
// (read by vcd-info); the render cache on the second build; failures and a
// cancel, each with its end state and text and no disc left behind.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/BurnInfo.h"
#include "core/model/ProjMenu.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/Project.h"
#include "services/DecoratedString.h"
#include "output/cache/AssetMap.h"
#include "output/disc/DibSrc.h"
#include "output/disc/DvdEngine.h"
#include "output/author/AuthorVCD.h"
#include "platform/win/Window.h"
#include "tests/services/AsyncOwner.h"
#include "util/BitmapUtil.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/output/author/AuthorFixtures.h"
#include "tests/output/dvd/DvdChecks.h"
#include "tests/support/Ffmpeg.h"
#include "tests/vcd/VcdFixtures.h"

using albumtest::AlbumMaker;
using pixvane::test::TempDir;
namespace fs = std::filesystem;

namespace {

using Owner = pixvane::test::AsyncOwner;

// Runs whole projects through the disc build and reads the results back with ffprobe, lsdvd,
// vcd-info and a DVD player library. The fixture's helpers add one-slide albums and make sound
// files; Build starts a task on its worker and pumps messages until the owner window is told of
// the end, leaving the end text and exit code in the fixture. Tests that must act between those
// steps drive the task themselves. The output folder, which also holds the render cache, lives on
// between builds of one test, so a test deletes it where it needs streams made afresh.
bool Contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

class DiscBuild : public ::testing::Test {
public:
    // Besides the runner, the failure test calls this for each of its cases, after replacing the
    // project. It therefore has to put back whatever a case may have changed: the profile, the
    // output folder and the project's own settings.
    void SetUp() override {
        authortest::DiscSettings s;
        authortest::ApplySettings(s);
        WriteSettingInt("TVSafeFit", 0);
        out = dir / "disc";
        project->GetBurnInfo().SetOutputPath(out.string());
        project->SetSubtitleColor(0xFFFFFF);
        project->SetSubtitleOutlineColor(0x000000);
    }
    // Albums of one short slide each, in groups of their own.
    CAlbum* AddAlbum(const std::string& name, std::uint32_t colour,
                     const char* subtitle = nullptr) {
        auto* g = new CAlbumGrp;
        g->SetName(name);
        CAlbum* a = g->NewAlbum(name.c_str());
        project->AddGroup(g);
        CSlide* slide = AlbumMaker::Add(*a, maker.Solid(colour), 0.0, 0.6);
        if (subtitle) {
            slide->GetSubtitle().SetFontKey("Arial,20,288,0,0,0,");
            slide->GetSubtitle().SetFlags(0x120);
            slide->GetSubtitle().SetText(subtitle);
        }
        return a;
    }
    // Runs the build with those flags on a new task and waits for its end.
    WPARAM Build(Owner& owner, int flags = BUILD_PROGRAM | BUILD_DISC) {
        // The owner has to be a new one for each build: the wait below ends as soon as ended is
        // not 0, so a value left from an earlier run would end it at once. After a timeout the
        // function still returns, with ended as it stands.
        project->GetBurnInfo().SetFlags(flags);
        CDvdEngine task;
        task.SetEffectFolder(maker.Plugins());
        task.SetProject(project.get());
        EXPECT_TRUE(task.Start(owner.GetSafeHwnd()));
        // The worker reports through messages to the owner's window, so this thread has to pump
        // them; a plain sleep would leave the worker waiting on a text it sends. The limit is
        // 120000 ms, two minutes.
        EXPECT_TRUE(PumpMessagesUntil([&] { return owner.ended != 0; }, 120000));
        // Copied into the fixture because the task is gone when this function returns, and the
        // tests print the text when a check fails.
        endText = task.GetEndText();
        exitCode = task.GetExitCode();
        return owner.ended;
    }
    // A 1-s tone, made once per run.
    std::string Tone() {
        const fs::path wav = dir / "tone.wav";
        pixvane::test::FfmpegOnce(
            "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=1\" "
            "-ac 2 -c:a pcm_s16le ",
            wav);
        return wav.string();
    }
    // A WAV file of one sample: it opens, and holds nothing to hear.
    std::string EmptyWav() {
        const fs::path wav = dir / "empty.wav";
        // 0.00003 s at 44100 samples a second is 1.3 samples, which leaves one whole sample in the
        // file.
        pixvane::test::FfmpegOnce(
            "-f lavfi -i anullsrc=r=44100:cl=stereo -t 0.00003 -c:a pcm_s16le", wav);
        return wav.string();
    }
    // Looks for the files that make a disc usable, not for the VIDEO_TS folder: a failure case
    // puts a plain file of that name there itself, and that must not count as a disc. It reads
    // out, so a case that redirects the project's output has to set out to the same folder.
    bool DiscLooksFinished() const {
        return fs::exists(out / "VIDEO_TS" / "VIDEO_TS.IFO") || fs::exists(out / "videocd.bin") ||
               fs::exists(out / "videocd.cue");
    }

    AlbumMaker maker;
    // Declared before the project, so it is destroyed after it: members go in reverse order.
    TempDir dir{"pxvn-build"};
    fs::path out;
    std::unique_ptr<CProject> project = std::make_unique<CProject>();
    std::string endText;
    DWORD exitCode = 0;
    // The largest file, in bytes, that the build of a failure case may write. A case sets it while
    // it is arranged, and the test puts it back to 0 after the build so that the next case starts
    // without it.
    rlim_t fileLimit = 0;
};

}  // namespace

// The DVD-Video formats the build offers, read back from the title VOB by
// ffprobe against the standard's numbers.
TEST_F(DiscBuild, DvdFormatsStreamAtTheStandardsSizeRateAndAspect) {
    // The music gives the title an audio stream; without it the two audio checks below would have
    // nothing to read.
    ASSERT_TRUE(AddAlbum("Spring", 0xFF20A040)->InsertMusicFile(Tone(), -1));
    struct Row {
        bool pal, wide;
        const char* width;
        const char* height;
        const char* rate;
        double aspect;
    };
    // Width, height and rate are kept as the text ffprobe prints, so they compare without
    // conversion. 30000/1001 is the exact NTSC rate, about 29.97 frames a second.
    const Row rows[] = {
        {true, false, "720", "576", "25/1", 4.0 / 3},
        {true, true, "720", "576", "25/1", 16.0 / 9},
        {false, false, "720", "480", "30000/1001", 4.0 / 3},
        {false, true, "720", "480", "30000/1001", 16.0 / 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.pal ? "PAL" : "NTSC") + (r.wide ? " 16:9" : " 4:3"));
        authortest::DiscSettings s;
        s.pal = r.pal;
        s.wide = r.wide;
        authortest::ApplySettings(s);
        // Takes the previous format's disc away, so the VOB probed below can only come from this
        // pass.
        fs::remove_all(out);
        Owner owner;
        ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
        auto p = pixvane::test::ProbeStreams(out / "VIDEO_TS" / "VTS_01_1.VOB");
        EXPECT_EQ(p["video.codec_name"], "mpeg2video");
        EXPECT_EQ(p["video.width"], r.width);
        EXPECT_EQ(p["video.height"], r.height);
        EXPECT_EQ(p["video.r_frame_rate"], r.rate);
        // The aspect is compared as a number with some slack. 4:3 is 1.333 and 16:9 is 1.778, so
        // 0.01 cannot confuse the two.
        EXPECT_NEAR(pixvane::test::Ratio(p["video.display_aspect_ratio"]), r.aspect, 0.01);
        EXPECT_EQ(p["audio.codec_name"], "mp2");
        EXPECT_EQ(p["audio.sample_rate"], "48000");
    }
}

// The settings at the start make the whole disc: a profile changed while
// the build runs (once the first album is under way, the worker waiting on
// its status text) leaves a disc byte for byte like the one of an unchanged
// build, with no image of the other disc type and no copies of the pictures.
TEST_F(DiscBuild, SettingsChangedWhileItRunsDoNotReachTheDisc) {
    // Sends the changes while the worker waits on its first status text.
    class Changer : public Owner {
    public:
        // Lets the base class record the message first, then runs the change while the sender is
        // still blocked in its call. Clearing change afterwards keeps later status texts from
        // running it again, and gives the test a way to see that it ran.
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
            const LRESULT r = Owner::WindowProc(msg, wParam, lParam);
            if (msg == WM_ASYNC_PROGRESS && wParam == ASYNC_STATUS && change) {
                change();
                change = nullptr;
            }
            return r;
        }
        std::function<void()> change;
    };
    ASSERT_TRUE(AddAlbum("Spring", 0xFF20A040)->InsertMusicFile(Tone(), -1));
    // The album drawn after the change has a subtitle, for the sub-pictures'
    // aspect, colours and safe area, and gets the logo if it read its own.
    AddAlbum("Autumn", 0xFFC06020, "Leaves");
    const std::string logo = maker.Solid(0xFFFFFFFF);
    for (const bool menu : {true, false}) {
        SCOPED_TRACE(menu ? "menu" : "no menu");
        project->GetMenu().SetMenuType(menu ? CProjMenu::kMainPages : 0);
        // Indexed by changed: the first map holds the files of the undisturbed build, the second
        // those of the build whose settings moved. Each maps a file name to the file's bytes.
        std::map<std::string, std::string> discs[2];
        for (const bool changed : {false, true}) {
            // Set again before each build, because the pass before may have left the profile on
            // another disc type, format and aspect.
            authortest::DiscSettings s;
            s.pal = false;
            s.wide = true;
            authortest::ApplySettings(s);
            out = dir / (changed ? "changed" : "unchanged");
            // The two builds use different folders and so different caches, but the second menu
            // pass comes back to the same names. Without this it would find streams made earlier
            // and could reuse them instead of making them under the changed settings.
            fs::remove_all(out);
            project->GetBurnInfo().SetOutputPath(out.string());
            Changer owner;
            if (changed)
                owner.change = [menu, logo] {
                    // The new values contradict those the build started with, such as PAL against
                    // NTSC and a VCD against a DVD, so a setting read too late shows up in the
                    // bytes or as a stray file.
                    WriteSettingInt("DiscType", 0);
                    WriteSettingInt("PAL", 1);
                    WriteSettingInt("DVDAudioMp2", 0);
                    WriteSettingInt("TVSafeFit", 1);
                    WriteSettingInt("SaveOrigPic", 1);
                    WriteSettingInt("SubtitleClrCon", 0xF3F2F1);
                    WriteSettingInt("MenuMaskBlack", 0xF4F511);
                    WriteSettingInt("TVSafe", 70);
                    WriteSettingString("WmWide", logo.c_str());
                    WriteSettingInt("WmWidePos", 1);
                    // Menu buttons read the aspect from the profile themselves.
                    if (!menu)
                        WriteSettingInt("AspRatio", 0);
                };
            ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
            // An emptied function proves that the change took place. Without this check the test
            // could compare two undisturbed builds and pass.
            ASSERT_FALSE(owner.change) << "the build sent no status";
            for (const auto& e : fs::directory_iterator(out / "VIDEO_TS"))
                discs[changed][e.path().filename().string()] =
                    pixvane::test::ReadFileBytes(e.path());
            EXPECT_FALSE(fs::exists(out / "DATA"));
            EXPECT_FALSE(fs::exists(out / "videocd.bin"));
        }
        // Guards the loop below, which would pass without comparing anything if the first build
        // had left no files.
        ASSERT_FALSE(discs[0].empty());
        EXPECT_EQ(discs[0].size(), discs[1].size());
        // The sizes are compared before this loop because indexing the second map adds an empty
        // entry for a name it lacks; such a file then differs from the first build's bytes.
        // Testing a bool keeps a failure from printing whole binary files.
        for (const auto& [name, bytes] : discs[0])
            EXPECT_TRUE(discs[1][name] == bytes) << name << " differs";
    }
}

// A project bound under one format and built after the settings changed
// files its streams under the format they were made for: under the other
// one a later build would take an NTSC stream for a PAL disc.
TEST_F(DiscBuild, StreamsAreKeyedByTheFormatTheyWereMadeFor) {
    CAlbum* album = AddAlbum("Spring", 0xFF20A040);
    authortest::DiscSettings pal;
    authortest::DiscSettings ntsc;
    ntsc.pal = false;
    authortest::ApplySettings(pal);
    project->GetBurnInfo().SetFlags(BUILD_PROGRAM);
    Owner owner;
    {
        // Written out instead of calling Build because the settings have to change between
        // SetProject and Start. The project is bound under PAL and the stream is made under NTSC.
        CDvdEngine task;
        task.SetEffectFolder(maker.Plugins());
        task.SetProject(project.get());
        authortest::ApplySettings(ntsc);
        ASSERT_TRUE(task.Start(owner.GetSafeHwnd()));
        ASSERT_TRUE(PumpMessagesUntil([&] { return owner.ended != 0; }, 120000));
        ASSERT_EQ(owner.ended, ASYNC_FINISHED) << task.GetEndText();
    }
    // The same album is looked up under both formats. It has to be found under NTSC and be 480
    // lines high, and has to be missing under PAL, where a hit would put a 480-line picture on a
    // 576-line disc.
    for (const auto& [settings, cached] : {std::pair{ntsc, true}, std::pair{pal, false}}) {
        authortest::ApplySettings(settings);
        std::string path;
        BOOL found = FALSE;
        CAssetMap(project.get(), 1).GetAssetPath(album, ASSET_PROGRAM, &path, &found);
        EXPECT_EQ(found != FALSE, cached) << (settings.pal ? "PAL" : "NTSC");
        if (cached) {
            EXPECT_EQ(pixvane::test::ProbeStreams(path)["video.height"], "480");
        }
    }
}

TEST(DiscBuildFormats, BitmapSourcesHandOutTheirBitmap) {
    BITMAPINFO info{};
    FillBitmapInfoHeader(8, 4, &info, 32, TRUE);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    ASSERT_NE(dib, nullptr);
    CVideoSrcDIB video(dib);
    int w = 0, h = 0, stride = 0;
    video.GetFrameSize(&w, &h);
    // Packs both sizes into one check: 8 * 100 + 4 = 804.
    EXPECT_EQ(w * 100 + h, 804);
    EXPECT_EQ(video.GetFrameCount(), 1);
    EXPECT_EQ(video.GetBitsPerPixel(), 32);
    EXPECT_DOUBLE_EQ(video.GetDuration(), 1.0);
    // The source has one frame, and an index past it still yields the same pixels.
    EXPECT_EQ(video.GetFrame(5, &stride), bits);
    // A row is 8 pixels of 4 bytes, 32 bytes; the sign is negative, so a reader steps backwards
    // through memory from row to row.
    EXPECT_EQ(stride, -32);
    CSubpicSrcDIB mask(dib, 0xF4F5A7);
    EXPECT_EQ(mask.GetCount(), 1);
    // Of the value 0xF4F5A7 given to the constructor, the low byte comes back.
    EXPECT_EQ(mask.GetColorContrast(), 0xA7);
    double start = 0, duration = 0;
    EXPECT_EQ(mask.GetSubpic(0, &w, &h, &stride, &start, &duration), bits);
    EXPECT_EQ(w * 100 + h, 804);
    EXPECT_EQ(stride, -32);
    // The mask has no times of its own, and the source reports -1 for both.
    EXPECT_EQ(start, -1.0);
    EXPECT_EQ(duration, -1.0);
    DeleteObject(dib);
}

// One album has music and the other none, so the disc must hold a title with an audio stream and a
// title without. The second half builds the same project again with nothing deleted, to see the
// cache at work.
TEST_F(DiscBuild, TwoAlbumsIntoAFolderThatPlaysThenFromTheCache) {
    ASSERT_TRUE(AddAlbum("Spring", 0xFF20A040)->InsertMusicFile(Tone(), -1));
    AddAlbum("Autumn", 0xFFC06020);
    {
        Owner owner;
        ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
        EXPECT_EQ(exitCode, 0u);
        EXPECT_EQ(owner.MaxPercent(), 100);
        const auto status = owner.Texts(ASYNC_STATUS);
        EXPECT_TRUE(Contains(status, "Spring"));
        EXPECT_TRUE(Contains(status, "Autumn"));
        EXPECT_TRUE(Contains(status, LoadDecoratedString(10144, 0)));
        EXPECT_EQ(owner.Texts(ASYNC_MESSAGE_KIND).size(), 0u);  // no step failed
    }
    dvdtest::KeepForInspection(out.string());
    for (const std::string& line : dvdtest::IfoOpenAll(out.string(), 2))
        ADD_FAILURE() << line;
    int status = 0;
    // The path is quoted for the shell, and error output is dropped so that ls holds the listing
    // alone.
    const std::string ls = dvdtest::RunCapture("lsdvd '" + out.string() + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << ls;
    EXPECT_NE(ls.find("Title: 02"), std::string::npos) << ls;
    // The music lasts as long as the album's frames.
    EXPECT_NE(ls.find("Audio streams: 01"), std::string::npos) << ls;
    // Autumn has no music, and on a DVD its title goes without an audio stream; the VCD build
    // gives a silent album one.
    EXPECT_NE(ls.find("Audio streams: 00"), std::string::npos) << ls;
    const dvdtest::PlayReport play = dvdtest::PlayThrough(out.string(), false);
    for (const std::string& e : play.errors)
        ADD_FAILURE() << e;
    EXPECT_TRUE(play.stopped);
    EXPECT_EQ(play.titleBlocks.size(), 2u);

    // Unchanged albums come from the render cache the first task left.
    Owner again;
    ASSERT_EQ(Build(again), ASYNC_FINISHED) << endText;
    // The message is compared whole, so it has to be loaded with the same flags the build uses for
    // it.
    const std::string reused = LoadDecoratedString(10552, DS_PERIOD);
    int reuses = 0;
    for (const std::string& t : again.Texts(ASYNC_MESSAGE))
        reuses += t == reused;
    EXPECT_EQ(reuses, 2);
}

// The whole build is one range, shared by expected work in frames: the
// albums', a still menu page's (10) and the author's (a tenth of the rest).
// Percents never go back, and each stage starts at its share.
TEST_F(DiscBuild, ProgressRunsOnceOverAlbumsMenuAndAuthor) {
    // Makes the first album longer than the second, so the album stage is large enough to tell its
    // share from those of the menu and the author.
    AddAlbum("Spring", 0xFF20A040)->GetSlide(0)->SetPictureTime(3.0);
    AddAlbum("Autumn", 0xFFC06020);
    project->GetMenu().SetMenuType(CProjMenu::kMainPages);
    double albums = 0;
    // Passing null asks for the first playable album, and a null result ends the walk. The default
    // settings are PAL, hence 25 frames a second.
    for (CAlbum* a = project->GetNextPlayableAlbum(nullptr); a;
         a = project->GetNextPlayableAlbum(a))
        albums += a->GetDuration() * 25;
    // With albums of 3.0 s and 0.6 s this gives 75 + 15 = 90 frames. The menu's 10 make 100 and
    // the author's tenth makes 110, so the menu starts at 90 / 110 = 81.8 percent and the author
    // at 100 / 110 = 90.9.
    const double whole = (albums + 10) * 1.1;
    const double menuAt = 100 * albums / whole, authorAt = 100 * (albums + 10) / whole;
    Owner owner;
    ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;

    // Percents are posted and texts sent ahead of them: a stage's start is
    // the first percent posted after its status, and every percent that
    // arrived before the status belongs to earlier stages.
    const std::string menuStatus = LoadDecoratedString(10553, 0).substr(0, 19);
    const std::string authorStatus = LoadDecoratedString(10144, 0);
    struct Stage {
        const char* name;
        double at;
        std::string status;
        bool seen = false;
        LPARAM before = -1;  // largest percent before the status
        std::vector<LPARAM> after;
    } stages[] = {{"menu", menuAt, menuStatus, false, -1, {}},
                  {"author", authorAt, authorStatus, false, -1, {}}};
    // Starts below 0 so that a first percent of 0 counts as a step forward.
    LPARAM last = -1;
    // Goes through the messages in the order they arrived. A status text that begins with a
    // stage's text marks that stage as seen for good, and a percent is then filed per stage as
    // before or after that point.
    for (const auto& r : owner.got) {
        if (r.code == ASYNC_STATUS)
            for (Stage& st : stages)
                st.seen = st.seen || r.text.rfind(st.status, 0) == 0;
        if (r.code != ASYNC_PERCENT)
            continue;
        EXPECT_GE(r.value, last) << "percents went back";
        last = r.value;
        for (Stage& st : stages) {
            if (st.seen)
                st.after.push_back(r.value);
            else
                st.before = std::max(st.before, r.value);
        }
    }
    EXPECT_EQ(last, 100);
    for (const Stage& st : stages) {
        SCOPED_TRACE(st.name);
        // Without its status a stage would have an empty after list, and the checks below would
        // say nothing useful about where it started.
        ASSERT_TRUE(st.seen);
        // Percents are whole numbers while the share is a fraction, so one point of slack is
        // allowed here and below. The next check takes any later percent near the share, not the
        // first, because percents of the stage before may still arrive after the text that
        // overtook them.
        EXPECT_LE(st.before, st.at + 1);
        EXPECT_TRUE(std::any_of(st.after.begin(), st.after.end(),
                                [&](LPARAM v) { return std::abs(v - st.at) <= 1; }))
            << "no percent near " << st.at;
    }
}

TEST_F(DiscBuild, FailuresEndAsFailedWithTheirCauseAndLeaveNoDisc) {
    // One way to make a build fail. arrange changes the fixture it is given, inText lists parts
    // that must all occur in the end text, and flags choose what to build; a case that leaves them
    // out gets the program and the disc.
    struct Case {
        const char* name;
        std::function<void(DiscBuild&)> arrange;
        std::vector<std::string> inText;
        int flags = BUILD_PROGRAM | BUILD_DISC;
    };
    const Case cases[] = {
        {"missing picture",
         [](DiscBuild& t) {
             // A good album stands before the bad one, so the end text has to name the album that
             // failed and not just the first.
             t.AddAlbum("Spring", 0xFF20A040);
             CAlbum* a = t.AddAlbum("Winter", 0xFF2040C0);
             a->InsertPictureFile((t.dir / "gone.png").string(), -1);
         },
         {"Winter", "gone.png"}},
        {"music gone after it was added",
         [](DiscBuild& t) {
             t.out = t.dir / "music-gone";
             t.project->GetBurnInfo().SetOutputPath(t.out.string());
             const fs::path music = t.dir / "gone.wav";
             // Works on a copy, because the tone is made once and later cases still need it. The
             // file has to exist while it is added, or the insertion would fail instead of the
             // build.
             fs::copy_file(t.Tone(), music, fs::copy_options::overwrite_existing);
             ASSERT_TRUE(t.AddAlbum("Spring", 0xFF20A040)->InsertMusicFile(music.string(), -1));
             fs::remove(music);
         },
         {"Spring", "gone.wav", "cannot be read"}},
        {"music emptied after it was added",
         [](DiscBuild& t) {
             t.out = t.dir / "music-emptied";
             t.project->GetBurnInfo().SetOutputPath(t.out.string());
             const fs::path music = t.dir / "emptied.wav";
             fs::copy_file(t.Tone(), music, fs::copy_options::overwrite_existing);
             ASSERT_TRUE(t.AddAlbum("Spring", 0xFF20A040)->InsertMusicFile(music.string(), -1));
             // The file is still there and still a WAV, so this reaches the check for sound and
             // not the one for a file that cannot be read.
             fs::copy_file(t.EmptyWav(), music, fs::copy_options::overwrite_existing);
         },
         {"Spring", "emptied.wav", "no sound"}},
        {"music empty when added",
         [](DiscBuild& t) {
             t.out = t.dir / "music-empty";
             t.project->GetBurnInfo().SetOutputPath(t.out.string());
             ASSERT_TRUE(t.AddAlbum("Spring", 0xFF20A040)->InsertMusicFile(t.EmptyWav(), -1));
         },
         {"Spring", "empty.wav", "no sound"}},
        {"disc type without a frame size, no album",
         [](DiscBuild&) { WriteSettingInt("DiscType", 7); },
         {LoadDecoratedString(10560, 0)},
         BUILD_PROGRAM},
        {"output folder is a file",
         [](DiscBuild& t) {
             t.AddAlbum("Spring", 0xFF20A040);
             // A plain file stands where the output path needs a folder, so nothing can be created
             // below it.
             std::ofstream(t.dir / "blocked") << "x";
             t.out = t.dir / "blocked" / "disc";
             t.project->GetBurnInfo().SetOutputPath(t.out.string());
         },
         {"Spring", "blocked"}},
        {"picture cut in half",
         [](DiscBuild& t) {
             t.out = t.dir / "half";
             t.project->GetBurnInfo().SetOutputPath(t.out.string());
             const fs::path whole = t.dir / "whole.jpg", half = t.dir / "half.jpg";
             pixvane::test::FfmpegOnce("-f lavfi -i testsrc2=s=640x480 -frames:v 1 -q:v 3", whole);
             const std::string bytes = pixvane::test::ReadFileBytes(whole);
             // The first half keeps the start of the JPEG, while its picture data breaks off,
             // which the build has to report and not draw as a partial picture.
             pixvane::test::WriteFileBytes(half, bytes.substr(0, bytes.size() / 2));
             t.AddAlbum("Winter", 0xFF2040C0)->InsertPictureFile(half.string(), -1);
         },
         {"Winter", "half.jpg", "JPEG data ends early"}},
        {"disk full",
         [](DiscBuild& t) {
             t.AddAlbum("Spring", 0xFF20A040);
             t.fileLimit = 200000;
         },
         {"Spring", (dir / "disc" / "_cache").string(), "File too large"}},
        {"menu stream blocked",
         [](DiscBuild& t) {
             t.AddAlbum("Spring", 0xFF20A040);
             t.project->GetMenu().SetMenuType(CProjMenu::kMainPages);
             t.out = t.dir / "menu";
             t.project->GetBurnInfo().SetOutputPath(t.out.string());
             std::string stream;
             // Asks the cache for the name the build will give the first page's stream, then makes
             // a folder of that name. A folder cannot be opened as a file for writing, so the menu
             // step fails after the album has been made.
             CAssetMap(t.project.get(), 1)
                 .MakeMenuStreamPath(t.project->GetMenu().GetPageAt(0), &stream);
             fs::create_directories(stream);
         },
         {LoadDecoratedString(10553, 0).substr(0, 19) + "1", "MENU1.VOB", "cannot be written"}},
        {"VIDEO_TS is a file",
         [](DiscBuild& t) {
             t.AddAlbum("Spring", 0xFF20A040);
             t.out = t.dir / "author";
             t.project->GetBurnInfo().SetOutputPath(t.out.string());
             // The folder has to exist first, since opening a file for writing does not create its
             // parents.
             fs::create_directories(t.out);
             std::ofstream(t.out / "VIDEO_TS") << "x";
         },
         // The author's reason follows.
         {(dir / "author").string(), LoadDecoratedString(10140, 0).substr(0, 32),
          "VIDEO_TS\" cannot be made: Not a directory."}},
        {"disk fills while authoring",
         [](DiscBuild& t) {
             // The album's stream comes from the cache: only the disc files
             // meet the limit.
             t.AddAlbum("Spring", 0xFF20A040);
             t.out = t.dir / "full";
             t.project->GetBurnInfo().SetOutputPath(t.out.string());
             Owner first;
             ASSERT_EQ(t.Build(first), ASYNC_FINISHED) << t.endText;
             // Removes the finished disc but leaves the cache folder. Otherwise the first build's
             // files would make DiscLooksFinished true after the second build has failed.
             fs::remove_all(t.out / "VIDEO_TS");
             fs::remove_all(t.out / "AUDIO_TS");
             std::string stream;
             BOOL found = FALSE;
             CAssetMap(t.project.get(), 1)
                 .GetAssetPath(t.project->GetNextPlayableAlbum(nullptr), ASSET_PROGRAM, &stream,
                               &found);
             // A failed ASSERT here leaves this lambda, not the test, so the loop would go on to
             // run the case without its limit.
             ASSERT_TRUE(found);
             // The title's VOB has to carry the whole stream, so half the stream's size is sure to
             // stop it: a stream of 400000 bytes would get a limit of 200000.
             t.fileLimit = fs::file_size(stream) / 2;
         },
         {(dir / "full").string(), LoadDecoratedString(10140, 0).substr(0, 32),
          "Writing a disc file failed (the disk may be full)."}},
        // Even flags that ask for nothing end with a text naming the cause.
        {"nothing chosen",
         [](DiscBuild& t) { t.AddAlbum("Spring", 0xFF20A040); },
         {LoadDecoratedString(10600, 0)},
         0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new project has to come before SetUp, which writes the output path and colours into
        // it, and arrange has to follow SetUp, which would undo its changes.
        project = std::make_unique<CProject>();
        SetUp();
        c.arrange(*this);
        Owner owner;
        {
            // The limit covers the build alone. The arranging before it and the checks after it
            // may write files of any size.
            const pixvane::test::FileSizeLimit full(fileLimit);
            EXPECT_EQ(Build(owner, c.flags), ASYNC_FAILED);
        }
        fileLimit = 0;
        // A failed build ends with -1, seen as 0xFFFFFFFF in the unsigned exit code; a finished
        // one ends with 0.
        EXPECT_EQ(exitCode, DWORD(-1));
        EXPECT_FALSE(endText.empty());
        for (const std::string& part : c.inText)
            EXPECT_NE(endText.find(part), std::string::npos) << endText;
        EXPECT_FALSE(DiscLooksFinished());
        // Streams of albums that finished stay in the cache for the next
        // build; a stream that did not finish is not there.
        CAssetMap cache(project.get(), 1);
        // For an album it does not know, the cache hands out the path a new stream would get.
        // Either the stream is recorded and found, or no file may lie at that path, so a
        // half-written stream fails the check.
        for (CAlbum* a = project->GetNextPlayableAlbum(nullptr); a;
             a = project->GetNextPlayableAlbum(a)) {
            std::string path;
            BOOL found = FALSE;
            cache.GetAssetPath(a, ASSET_PROGRAM, &path, &found);
            EXPECT_TRUE(found || !fs::exists(path)) << path;
        }
    }
}

// Builds separate video and sound streams and no disc, so the results are looked for in the cache
// folder.
TEST_F(DiscBuild, ElementaryStreamsWithoutADisc) {
    ASSERT_TRUE(AddAlbum("Spring", 0xFF20A040)->InsertMusicFile(Tone(), -1));
    Owner owner;
    ASSERT_EQ(Build(owner, BUILD_ELEMENTARY), ASYNC_FINISHED) << endText;
    EXPECT_TRUE(fs::exists(out / "_cache" / "SPRING.MPV"));
    EXPECT_TRUE(fs::exists(out / "_cache" / "SPRING.MPA"));
    EXPECT_TRUE(Contains(owner.Texts(ASYNC_STATUS), LoadDecoratedString(10145, 0).substr(0, 10)));
    EXPECT_FALSE(DiscLooksFinished());
    int status = 0;
    const std::string probe = dvdtest::RunCapture(
        "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
            (out / "_cache" / "SPRING.MPV").string() + "'",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(probe.rfind("mpeg2video,720,576", 0), 0u) << probe;
    // The sound stream is cut to the album's frames (to within an MPEG
    // audio frame).
    const auto probeNumber = [](const std::string& what, const fs::path& file) {
        int st = 0;
        // The leading zero keeps stod from throwing when the tool prints nothing: the text is then
        // "0" and the checks below fail with a plain 0. In front of a number it changes nothing,
        // so "015" is still 15.
        return std::stod(
            "0" + dvdtest::RunCapture(
                      "ffprobe -v error " + what + " -of csv=p=0 '" + file.string() + "'", &st));
    };
    // Counts the decoded frames and divides by PAL's 25 a second; 15 frames make 0.6 s.
    const double video = probeNumber("-count_frames -show_entries stream=nb_read_frames",
                                     out / "_cache" / "SPRING.MPV") /
                         25.0;
    EXPECT_GT(video, 0.5);
    // An MPEG audio frame of 1152 samples at 48000 Hz lasts 0.024 s, which is why the slack is
    // 0.03.
    EXPECT_NEAR(probeNumber("-show_entries format=duration", out / "_cache" / "SPRING.MPA"), video,
                0.03);
}

// A white picture that fills the frame: with the TV-safe setting the built
// frame keeps it inside the safe area (90 %: 36 and 28 pixels off each side
// of 720 x 576), the border showing the black background; without it the
// picture reaches the edges.
TEST_F(DiscBuild, TheTvSafeSettingKeepsThePictureOffTheFrameMargins) {
    // 4:3 like the frame as shown (720 x 576 of 16:15 pixels).
    const std::string white = cliptest::WritePng(dir, "white.png", 240, 180, [](int, int) {
                                  return 0xFFFFFFFFu;
                              }).string();
    auto* g = new CAlbumGrp;
    g->SetName("Spring");
    AlbumMaker::Add(*g->NewAlbum("Spring"), white, 0.0, 0.6);
    project->AddGroup(g);
    for (int fit : {1, 0}) {
        SCOPED_TRACE(fit);
        WriteSettingInt("TVSafeFit", fit);
        // Written in both passes, so the switch alone makes the difference between the two builds.
        WriteSettingInt("TVSafe", 90);
        fs::remove_all(out);
        Owner owner;
        ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
        const fs::path vob = out / "VIDEO_TS" / "VTS_01_1.VOB";
        pixvane::test::KeepForLooking(vob, fit ? "safe" : "full");
        const fs::path frame = dir / "frame.gray";
        // Decodes the first frame to bare brightness values, one byte a pixel and row after row
        // without a header. The file must therefore hold 720 * 576 = 414720 bytes, and a pixel
        // lies at row * 720 + x.
        pixvane::test::Ffmpeg("-i '" + vob.string() + "' -frames:v 1 -f rawvideo -pix_fmt gray '" +
                              frame.string() + "'");
        std::ifstream in(frame, std::ios::binary);
        const std::vector<char> y((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(y.size(), 720u * 576u);
        auto luma = [&](int x, int row) {
            // char may be signed, and a bright value such as 235 would then read as -21; the cast
            // prevents that.
            return int(static_cast<unsigned char>(y[row * 720 + x]));
        };
        // Inside the safe area the picture shows either way.
        for (auto [x, row] : {std::pair{360, 288}, {50, 40}, {670, 536}})
            EXPECT_GT(luma(x, row), 200) << x << "," << row;
        // In the margins: the background with the setting, the picture without.
        for (auto [x, row] : {std::pair{6, 288}, {713, 288}, {360, 6}, {360, 569}, {16, 14}}) {
            // The safe area runs from about 36 to 684 across and 28 to 548 down, and the points
            // tested lie outside it at each side and in one corner. Video black is near 16 and
            // white near 235, so the bounds 60 and 200 leave room for coding losses.
            if (fit) {
                EXPECT_LT(luma(x, row), 60) << x << "," << row;
            } else {
                EXPECT_GT(luma(x, row), 200) << x << "," << row;
            }
        }
    }
}

TEST_F(DiscBuild, CancelStopsTheBuildAndLeavesNoDisc) {
    CAlbum* a = AddAlbum("Long", 0xFF20A040);
    // 20 s are 500 frames at 25 a second, so plenty of the album is still to come when the first
    // percent arrives.
    a->GetSlide(0)->SetPictureTime(20.0);
    AddAlbum("Next", 0xFFC06020);
    project->GetBurnInfo().SetFlags(BUILD_PROGRAM | BUILD_DISC);
    Owner owner;
    CDvdEngine task;
    task.SetEffectFolder(maker.Plugins());
    task.SetProject(project.get());
    bool asked = false;
    // Runs on this thread while messages are pumped. It holds a reference to the task, which is
    // why this test makes its own task instead of calling Build. The flag keeps further percents
    // from asking again.
    owner.onPercent = [&] {
        if (!asked) {
            asked = true;
            task.Abort();
        }
    };
    ASSERT_TRUE(task.Start(owner.GetSafeHwnd()));
    ASSERT_TRUE(PumpMessagesUntil([&] { return owner.ended != 0; }, 60000));
    EXPECT_EQ(owner.ended, ASYNC_CANCELLED);
    // A cancel is not a failure, so there is no cause to show and the text stays empty.
    EXPECT_EQ(task.GetEndText(), "");
    EXPECT_FALSE(DiscLooksFinished());
    // The stopped stream is neither kept nor recorded.
    std::string path;
    // Starts as TRUE so that the check below passes only if the lookup itself clears it.
    BOOL found = TRUE;
    task.GetCache()->GetAssetPath(a, ASSET_PROGRAM, &path, &found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(DiscBuild, MenuAndSubtitlesPlayThroughEveryButton) {
    AddAlbum("Spring", 0xFF20A040, "In the garden");
    AddAlbum("Autumn", 0xFFC06020);
    project->GetMenu().SetMenuType(CProjMenu::kMainPages);
    Owner owner;
    ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
    EXPECT_TRUE(Contains(owner.Texts(ASYNC_STATUS), "1"));
    dvdtest::KeepForInspection(out.string());
    for (const std::string& line : dvdtest::IfoOpenAll(out.string(), 2))
        ADD_FAILURE() << line;
    int status = 0;
    const std::string ls =
        dvdtest::RunCapture("lsdvd -x '" + out.string() + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << ls;
    // One title has a subtitle stream and the other none, so both counts have to appear in the
    // listing.
    EXPECT_NE(ls.find("Subpictures: 01"), std::string::npos) << ls;  // Spring's subtitle
    EXPECT_NE(ls.find("Subpictures: 00"), std::string::npos) << ls;
    const dvdtest::NavReport nav = dvdtest::CheckNavPacks(out.string(), 2);
    EXPECT_TRUE(nav.faults.empty()) << dvdtest::FirstLines(nav.faults);
    EXPECT_GE(nav.buttons, 3);  // each album and play all
    const dvdtest::PlayReport play = dvdtest::PlayThrough(out.string(), false);
    for (const std::string& e : play.errors)
        ADD_FAILURE() << e;
    EXPECT_TRUE(play.stopped);
    // The player has to get through both album buttons and the one that plays all, and so reach
    // both titles.
    EXPECT_EQ(play.buttonsActivated, 3);
    EXPECT_EQ(play.titleBlocks.size(), 2u);
}

TEST_F(DiscBuild, AMenuPageWithMusicSounds) {
    AddAlbum("Spring", 0xFF20A040);
    project->GetMenu().SetMenuType(CProjMenu::kMainPages);
    // The page comes from setting the menu type above, so that has to happen first.
    CProjMenuPage* page = project->GetMenu().GetPageAt(0);
    ASSERT_NE(page, nullptr);
    page->GetMusic().SetFile(Tone(), TRUE);
    ASSERT_TRUE(page->GetMusic().IsValid());
    Owner owner;
    ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
    dvdtest::KeepForInspection(out.string());
    for (const std::string& line : dvdtest::IfoOpenAll(out.string(), 1))
        ADD_FAILURE() << line;
    // The page's picture and its looped music.
    int status = 0;
    // VIDEO_TS.VOB holds the menu. sort -u folds repeated lines and tr joins them, leaving a short
    // line with the kinds of stream found.
    const std::string probe = dvdtest::RunCapture(
        "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
            (out / "VIDEO_TS" / "VIDEO_TS.VOB").string() + "' | sort -u | tr '\\n' ' '",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(probe.find("audio"), std::string::npos) << probe;
    EXPECT_NE(probe.find("video"), std::string::npos) << probe;
    // One picture under many seconds of sound: the VOBUs of sound alone still
    // link up and time as a menu player reads them, and its button works.
    const dvdtest::NavReport nav = dvdtest::CheckNavPacks(out.string(), 1);
    EXPECT_TRUE(nav.faults.empty()) << dvdtest::FirstLines(nav.faults);
    EXPECT_GE(nav.buttons, 2);  // the album and play all
    const dvdtest::PlayReport play = dvdtest::PlayThrough(out.string(), false);
    for (const std::string& e : play.errors)
        ADD_FAILURE() << e;
    EXPECT_TRUE(play.stopped);
    // With a single album the menu has two buttons, the album's and the one that plays all.
    EXPECT_EQ(play.buttonsActivated, 2);
    EXPECT_EQ(play.titleBlocks.size(), 1u);
}

TEST_F(DiscBuild, VcdAndSvcdImagesWithMenusReadBack) {
    AddAlbum("Spring", 0xFF20A040);
    AddAlbum("Autumn", 0xFFC06020);
    project->GetMenu().SetMenuType(CProjMenu::kMainPages);
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        // Both passes share the project and its output folder. The disc type is part of the key a
        // stream is cached under, so the SVCD pass does not take the VCD's streams.
        WriteSettingInt("DiscType", type);
        Owner owner;
        ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
        EXPECT_EQ(owner.MaxPercent(), 100);
        const std::string folder = project->GetBurnInfo().GetOutputPath(nullptr);
        const fs::path bin = CAuthorVCD::ImagePath(folder);
        const fs::path cue = CAuthorVCD::CueSheetPath(folder);
        ASSERT_TRUE(fs::exists(bin));
        vcdtest::KeepImage(bin, cue, type ? "svcd" : "vcd");
        int status = 0;
        const std::string info =
            vcdtest::RunTool("vcd-info --no-banner -c " + cue.string(), &status);
        EXPECT_NE(info.find(type ? "SVCD detected" : "VCD 2.0 detected"), std::string::npos)
            << info;
        // The selection list is what makes the menu work on these discs, and the two entries
        // checked next match the two albums.
        EXPECT_NE(info.find("selection list descriptor"), std::string::npos) << info;
        EXPECT_NE(info.find("entries: 2"), std::string::npos) << info;
        // Removed so that the existence check in the next pass cannot be met by this pass's image.
        fs::remove(bin);
        fs::remove(cue);
    }
}
