// The burner plug-in over file-backed drives: discovery through the host's
// manager, medium checks, DVD-Video writing read back by lsdvd, udfinfo and
// isoinfo, progress, cancel and the result codes, erase, and the log texts.
// Where libburn's file drives cannot act as a CD or an erasable medium, the
// engine's stand-in describes the medium and runs the erase.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "burn/BurnPadus.h"
#include "output/plugin/BurnMgr.h"
#include "tests/platform/burnengine/DvdFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// The host's burn job: records what it is told and answers stop from the
// given report on (0: never).
class HostJob : public IProgress {
public:
    explicit HostJob(int stopAt = 0) : m_stopAt(stopAt) {}
    BOOL SetProgress(int percent) override {
        percents.push_back(percent);
        ++reports;
        return m_stopAt == 0 || int(percents.size()) < m_stopAt;
    }
    void SetDetail(const char* text) override { details.push_back(text); }
    std::vector<int> percents;
    std::vector<std::string> details;
    std::atomic<int> reports{0};  // read by an erase that waits for the host

private:
    int m_stopAt;
};

void UseDrives(const std::vector<fs::path>& files) {
    std::string list;
    for (const fs::path& f : files)
        list += f.string() + ";";
    ::setenv("PIXVANE_BURN_DRIVES", list.c_str(), 1);
}

// One burner with one open file-backed drive.
struct OneDrive {
    explicit OneDrive(const fs::path& file) {
        UseDrives({file});
        burner = std::make_unique<CBurnPadus>();
        IBurnDrive* d = nullptr;
        EXPECT_EQ(burner->EnumDrives(&d, 1), 1);
        drive = static_cast<CBurnPadusDrive*>(d);
        EXPECT_TRUE(drive != nullptr && drive->Open());
    }
    ~OneDrive() { burner->FreeDrives(reinterpret_cast<IBurnDrive**>(&drive), 1); }
    std::unique_ptr<CBurnPadus> burner;
    CBurnPadusDrive* drive = nullptr;
};

}  // namespace

TEST(BurnOrvo, TheHostLoadsItAndListsOnlyRecorders) {
    TempDir dir;
    std::vector<fs::path> files;
    for (int i = 0; i < 12; ++i)
        files.push_back(dir / ("d" + std::to_string(i) + ".img"));
    UseDrives(files);
    CBurnMgr mgr;
    mgr.Scan(PIXVANE_BURN_FOLDER);
    ASSERT_EQ(mgr.FindDriver(""), 0) << "the plug-in is the \"Native\" driver";
    IBurn* burner = mgr.CreateBurner(0);
    ASSERT_NE(burner, nullptr);
    EXPECT_EQ(burner->EnumDrives(nullptr, 0), 12);
    IBurnDrive* drives[10] = {};
    ASSERT_EQ(burner->EnumDrives(drives, 10), 10);
    char name[512];
    drives[9]->GetName(name, sizeof name);
    EXPECT_EQ(std::string(name), "File drive " + files[9].string());
    EXPECT_EQ(drives[0]->GetMediaCaps(), 2);
    // Closed: nothing is asked of the engine.
    EXPECT_FALSE(drives[0]->IsReady());
    EXPECT_FALSE(drives[0]->IsBlank());
    EXPECT_FALSE(drives[0]->MediumMatches(2));
    int speed = -1;
    EXPECT_EQ(drives[0]->GetSpeeds(&speed, 1), 0);
    EXPECT_EQ(drives[0]->WriteImage("x.iso", 0, 0, 0, nullptr), kBurnNotBlank);
    burner->FreeDrives(drives, 10);
    mgr.ReleaseBurner();

    // The image reader alone is no recorder.
    UseDrives({});
    CBurnPadus none;
    EXPECT_EQ(none.EnumDrives(nullptr, 0), 0);
}

TEST(BurnOrvo, WritesADvdVideoFolderThatPlayersRead) {
    TempDir dir;
    const fs::path src = dir / "disc";
    ASSERT_NO_FATAL_FAILURE(burntest::MakeDvdFolder(src));
    WriteFileBytes(src / "DATA" / "album" / "p1.jpg", "picture");
    WriteFileBytes(src / "_cache" / "cache.map", "not on the disc");
    const fs::path file = dir / "dvd.img";
    OneDrive one(file);
    CBurnPadusDrive& drive = *one.drive;
    ASSERT_TRUE(drive.IsReady());
    EXPECT_TRUE(drive.IsBlank());
    EXPECT_FALSE(drive.IsErasable());
    EXPECT_TRUE(drive.MediumMatches(2));
    EXPECT_FALSE(drive.MediumMatches(1));

    HostJob job;
    ASSERT_EQ(drive.WriteDvdVideo(src.c_str(), "DATA", "QORVELAN", FALSE, 0, &job), kBurnDone)
        << drive.GetErrorText();
    burntest::KeepImage(file);
    ASSERT_FALSE(job.percents.empty());
    EXPECT_EQ(job.percents.front(), 0);
    EXPECT_EQ(job.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(job.percents.begin(), job.percents.end()));
    EXPECT_EQ(job.details, (std::vector<std::string>{"Burning Disc...", "Finalizing disc...", ""}));

    const burntest::ImageReport r = burntest::ReadImage(file.string());
    EXPECT_EQ(r.lsdvdStatus, 0) << r.lsdvd;
    EXPECT_NE(r.lsdvd.find("Disc Title: QORVELAN"), std::string::npos) << r.lsdvd;
    EXPECT_NE(r.lsdvd.find("Title: 01"), std::string::npos) << r.lsdvd;
    EXPECT_NE(r.udf.find("udfrev=1.02"), std::string::npos) << r.udf;
    EXPECT_NE(r.isoListing.find("/AUDIO_TS/"), std::string::npos) << r.isoListing;
    EXPECT_NE(r.isoListing.find("/DATA/ALBUM/"), std::string::npos) << r.isoListing;
    EXPECT_EQ(r.isoListing.find("_CACHE"), std::string::npos) << r.isoListing;

    // The medium holds the disc now.
    EXPECT_FALSE(drive.IsBlank());
    EXPECT_EQ(drive.WriteDvdVideo(src.c_str(), "", "QORVELAN", FALSE, 0, &job), kBurnNotBlank);
}

TEST(BurnOrvo, FolderAndMediumFaultsGiveTheirCodes) {
    TempDir dir;
    const fs::path src = dir / "disc";
    ASSERT_NO_FATAL_FAILURE(burntest::MakeDvdFolder(src));
    OneDrive one(dir / "dvd.img");
    CBurnPadusDrive& drive = *one.drive;
    HostJob job;
    // A missing extra folder is left out.
    EXPECT_EQ(drive.WriteDvdVideo(src.c_str(), "NOPE", "QORVELAN", TRUE, 0, &job), kBurnDone)
        << drive.GetErrorText();
    // A test write leaves the medium as it was.
    EXPECT_TRUE(drive.IsBlank());
    EXPECT_FALSE(fs::exists(dir / "dvd.img") && fs::file_size(dir / "dvd.img") > 0);
    fs::remove_all(src / "AUDIO_TS");
    EXPECT_EQ(drive.WriteDvdVideo(src.c_str(), "", "QORVELAN", FALSE, 0, &job), kBurnNoFolder);
    EXPECT_NE(std::string(drive.GetErrorText()).find("AUDIO_TS"), std::string::npos);
    // A file drive is DVD-like: a CD image does not suit it.
    WriteFileBytes(dir / "vcd.cue", "FILE \"vcd.bin\" BINARY\n");
    EXPECT_EQ(drive.WriteImage((dir / "vcd.cue").c_str(), FALSE, FALSE, 0, &job), kBurnWrongMedium);
    // Nothing to erase, and no progress for it.
    HostJob eraseJob;
    EXPECT_EQ(drive.Erase(TRUE, &eraseJob), kBurnNotErasable);
    EXPECT_TRUE(eraseJob.percents.empty());
}

TEST(BurnOrvo, ACancelStopsTheWriteUntilTheDriveIsOpenedAgain) {
    TempDir dir;
    const fs::path src = dir / "disc";
    ASSERT_NO_FATAL_FAILURE(burntest::MakeDvdFolder(src));
    const fs::path file = dir / "dvd.img";
    OneDrive one(file);
    CBurnPadusDrive& drive = *one.drive;
    HostJob stop(1);
    EXPECT_EQ(drive.WriteDvdVideo(src.c_str(), "", "QORVELAN", FALSE, 0, &stop), kBurnCancelled);
    EXPECT_TRUE(drive.IsBlank()) << "nothing may be written after the first answer";
    HostJob job;
    EXPECT_EQ(drive.WriteDvdVideo(src.c_str(), "", "QORVELAN", FALSE, 0, &job), kBurnCancelled);
    EXPECT_TRUE(job.percents.empty());
    ASSERT_TRUE(drive.Open());
    EXPECT_EQ(drive.WriteDvdVideo(src.c_str(), "", "QORVELAN", FALSE, 0, &job), kBurnDone)
        << drive.GetErrorText();
    burntest::KeepImage(file);
}

// A disc image of sectors whose bytes tell their place.
std::string PatternImage(int sectors) {
    std::string bytes(size_t(sectors) * 2048, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    return bytes;
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A drive whose "disc" is a pipe read slowly, so a write takes seconds.
class SlowReader {
public:
    SlowReader(const fs::path& fifo, int bytesPerSecond) {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        m_thread = std::thread([=, this] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            if (fd < 0)
                return;
            std::vector<char> buf(size_t(bytesPerSecond / 10));
            for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) {
                m_bytes += n;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(fd);
        });
    }
    ~SlowReader() { m_thread.join(); }
    long long Bytes() const { return m_bytes; }

private:
    std::atomic<long long> m_bytes{0};
    std::thread m_thread;
};

TEST(BurnOrvo, ProgressComesAboutOnceASecondAndACancelStopsARunningWrite) {
    TempDir dir;
    const fs::path src = dir / "disc";
    ASSERT_NO_FATAL_FAILURE(burntest::MakeDvdFolder(src));
    WriteFileBytes(src / "DATA" / "big.bin", std::string(6 << 20, 'b'));
    const fs::path fifo = dir / "pipe";
    const auto start = std::chrono::steady_clock::now();
    long long written = 0;
    HostJob job(4);
    {
        SlowReader reader(fifo, 1 << 20);
        OneDrive one(fifo);
        EXPECT_EQ(one.drive->WriteDvdVideo(src.c_str(), "DATA", "QORVELAN", FALSE, 0, &job),
                  kBurnCancelled);
        written = reader.Bytes();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(job.percents.size(), 4u);
    EXPECT_EQ(job.percents[0], 0);
    EXPECT_GT(job.percents[3], job.percents[1]);
    EXPECT_LT(job.percents[3], 100);
    // Three reports after the first, a second or more apart, then the stop.
    EXPECT_GE(seconds, 3.0);
    EXPECT_LT(written, 6 << 20) << "the write went on after the cancel";
}

TEST(BurnOrvo, AFailingTrackFailsTheWriteWithTheEngineText) {
    // Not a cancel: the write ends with its own code and the engine's reason.
    TempDir dir;
    OneDrive one(dir / "dvd.img");
    CBurnPadusDrive& drive = *one.drive;
    CCdxCDReader* reader = one.burner->Manager()->CDReaderOpen(1, 16, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    CCdxDeviceInfo info;
    CCdxTOC target;
    CCdxTrack track;
    track.m_length = 10;
    track.m_process = TRUE;
    track.m_source = (dir / "gone.iso").string();
    target.m_sessions.resize(1);
    target.m_sessions[0].m_tracks.push_back(track);
    CCdxQueue queue{856, 0x9900};
    HostJob job;
    EXPECT_EQ(drive.CopyRun(reader, target, &queue, &job, FALSE, 0, 0, -1, -1), kBurnEngineFailed);
    EXPECT_NE(std::string(drive.GetErrorText()).find("gone.iso"), std::string::npos)
        << drive.GetErrorText();
    EXPECT_FALSE(fs::exists(dir / "dvd.img"));
    one.burner->Manager()->CDReaderClose(reader, nullptr);
    // The drive can still write: the failure did not set the cancel event.
    const fs::path src = dir / "disc";
    ASSERT_NO_FATAL_FAILURE(burntest::MakeDvdFolder(src));
    EXPECT_EQ(drive.WriteDvdVideo(src.c_str(), "", "QORVELAN", FALSE, 0, &job), kBurnDone)
        << drive.GetErrorText();
    burntest::KeepImage(dir / "dvd.img");
}

TEST(BurnOrvo, ImageAndFolderFaultsGiveTheirCodes) {
    // The file drive stands in for a blank CD-R (or the DVD it is), with the
    // TOC it reports and its queue edited per case.
    TempDir dir;
    const std::string image = PatternImage(300);
    WriteFileBytes(dir / "image.iso", image);
    WriteFileBytes(dir / "part.iso", image + "x");
    const fs::path src = dir / "disc";
    fs::create_directories(src / "VIDEO_TS");
    fs::create_directories(src / "AUDIO_TS");
    ASSERT_EQ(::mkfifo((src / "VIDEO_TS" / "VIDEO_TS.IFO").c_str(), 0600), 0);
    const auto limit = [](LONGLONG sectors) {
        return [=](CCdxTOC& toc) {
            toc.m_leadOutLimit = sectors;
            return true;
        };
    };
    constexpr DWORD kCdR = 0x100010, kDvdRam = 0x380000;
    const struct {
        const char* what;
        bool folder;  // WriteDvdVideo of src, else WriteImage of source
        DWORD type;
        const char* source;
        std::function<bool(CCdxTOC&)> editToc;
        bool refuseQueue;
        int code;
        const char* text;  // in GetErrorText
    } cases[] = {
        {"exactly fits", false, kCdR, "image.iso", limit(300), false, kBurnDone, ""},
        {"one sector short", false, kCdR, "image.iso", limit(299), false, kBurnTooLarge, ""},
        {"missing image", false, kCdR, "gone.iso", nullptr, false, kBurnNoSource, "gone.iso"},
        {"part sector", false, kCdR, "part.iso", nullptr, false, kBurnNoSource, "2048"},
        {"TOC unreadable", false, kCdR, "image.iso", [](CCdxTOC&) { return false; }, false,
         kBurnBadTarget, ""},
        {"no session", false, kCdR, "image.iso",
         [](CCdxTOC& toc) {
             toc.m_sessions.clear();
             return true;
         },
         false, kBurnBadTarget, ""},
        {"holds a track", false, kCdR, "image.iso",
         [](CCdxTOC& toc) {
             toc.m_sessions[0].m_tracks.resize(1);
             toc.m_sessions[0].m_tracks[0].m_length = 1;
             return true;
         },
         false, kBurnBadTarget, ""},
        {"last session closed", false, kCdR, "image.iso",
         [](CCdxTOC& toc) {
             toc.m_sessions.back().m_state = 2;
             return true;
         },
         false, kBurnBadTarget, ""},
        {"no queue", false, kCdR, "image.iso", nullptr, true, kBurnNoQueue, ""},
        {"folder to a CD", true, kCdR, "", nullptr, false, kBurnWrongMedium, ""},
        {"pipe in VIDEO_TS", true, kDvdRam, "", nullptr, false, kBurnNoFileSystem,
         "VIDEO_TS.IFO: not a readable file"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCdxStandIn standIn;
        standIn.mediumType = c.type;
        standIn.mediumFlags = c.type == kCdR ? kMediumFlagCd : 0;
        standIn.rewritable = FALSE;
        standIn.editToc = c.editToc;
        standIn.refuseQueue = c.refuseQueue;
        const fs::path file = dir / ("drive" + std::to_string(n++) + ".img");
        OneDrive one(file);
        one.burner->Manager()->SetStandIn(&standIn);
        HostJob job;
        const int code =
            c.folder ? one.drive->WriteDvdVideo(src.c_str(), "", "QORVELAN", FALSE, 0, &job)
                     : one.drive->WriteImage((dir / c.source).c_str(), FALSE, FALSE, 0, &job);
        EXPECT_EQ(code, c.code) << one.drive->GetErrorText();
        EXPECT_NE(std::string(one.drive->GetErrorText()).find(c.text), std::string::npos)
            << one.drive->GetErrorText();
        if (c.code == kBurnDone) {
            EXPECT_TRUE(pixvane::test::ReadFileBytes(file) == image) << "not the image's bytes";
            ASSERT_FALSE(job.percents.empty());
            EXPECT_EQ(job.percents.front(), 0);
            EXPECT_EQ(job.percents.back(), 100);
            EXPECT_EQ(job.details,
                      (std::vector<std::string>{"Burning Disc...", "Finalizing disc...", ""}));
        } else {
            EXPECT_FALSE(fs::exists(file) && fs::file_size(file) > 0) << "written on a failure";
            EXPECT_TRUE(job.percents.empty());
        }
    }
}

TEST(BurnOrvo, EraseReportsByElapsedTimeAndEndsByTheMediumState) {
    // The erase runs until the host has had 122 reports: past the 240 steps
    // of a quick erase, so its percent stays at 100 until the end.
    constexpr int kReleaseAt = 122;
    const struct {
        BOOL quick;
        BOOL rewritable;
        bool blanks;       // the erase leaves the medium blank
        int engineResult;  // non-zero: the engine says it erased
        int code;
        bool endsAt100;  // a last report of 100 after the erase ended
    } cases[] = {
        {TRUE, TRUE, true, 1, kBurnDone, true},
        {FALSE, TRUE, true, 1, kBurnDone, true},
        // Still holding data: a failure, even after 100 %.
        {FALSE, TRUE, false, 1, kBurnEraseFailed, true},
        // The engine's result only keeps 100 % back; the medium decides.
        {FALSE, TRUE, true, 0, kBurnDone, false},
        // Write-once: no erase and no progress.
        {TRUE, FALSE, true, 1, kBurnNotErasable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quick " << c.quick << " blanks " << c.blanks
                                        << " engine " << c.engineResult);
        TempDir dir;
        const fs::path file = dir / "cd.img";
        WriteFileBytes(file, std::string(4096, 'x'));
        HostJob job;
        std::atomic<int> mode{-1};
        CCdxStandIn standIn;
        standIn.rewritable = c.rewritable;
        standIn.erase = [&](int m) {
            mode = m;
            while (job.reports < kReleaseAt)
                SleepMs(1);
            if (c.blanks)
                ::truncate(file.c_str(), 0);
            return c.engineResult;
        };
        OneDrive one(file);
        one.burner->Manager()->SetStandIn(&standIn);
        one.drive->m_erasePollMs = 1;
        EXPECT_EQ(one.drive->IsErasable(), c.rewritable);
        EXPECT_EQ(one.drive->Erase(c.quick, &job), c.code);
        if (c.code == kBurnNotErasable) {
            EXPECT_EQ(mode, -1);
            EXPECT_TRUE(job.percents.empty());
            EXPECT_TRUE(job.details.empty());
            continue;
        }
        EXPECT_EQ(mode, c.quick ? 1 : 0);
        EXPECT_EQ(job.details, (std::vector<std::string>{"Erasing Disc...", ""}));
        const int expected = c.quick ? 240 : 4800;
        const size_t timed = job.percents.size() - (c.endsAt100 ? 1 : 0);
        ASSERT_GE(timed, size_t(kReleaseAt));
        // Two seconds of the expected time a poll, whatever the poll interval.
        for (size_t k = 0; k < timed; ++k)
            ASSERT_EQ(job.percents[k], std::min(2 * int(k + 1), expected) * 100 / expected) << k;
        if (c.endsAt100)
            EXPECT_EQ(job.percents.back(), 100);
        else
            EXPECT_LT(job.percents.back(), 100);
    }
}

TEST(BurnOrvo, ACancelledEraseIsWaitedForBeforeTheDriveWritesOrCloses) {
    TempDir dir;
    const fs::path file = dir / "cd.img";
    WriteFileBytes(file, std::string(4096, 'x'));
    const std::string image = PatternImage(300);
    WriteFileBytes(dir / "image.iso", image);
    std::atomic<bool> release{false}, erased{false};
    CCdxStandIn standIn;  // a CD-RW
    standIn.erase = [&](int) {
        while (!release)
            SleepMs(1);
        ::truncate(file.c_str(), 0);
        erased = true;
        return 1;
    };
    // Lets the engine's erase end a while after the host has stopped waiting.
    const auto releaseLater = [&] {
        release = false;
        erased = false;
        return std::thread([&] {
            SleepMs(500);
            release = true;
        });
    };
    OneDrive one(file);
    one.burner->Manager()->SetStandIn(&standIn);
    CBurnPadusDrive& drive = *one.drive;
    drive.m_erasePollMs = 10;

    std::thread releaser = releaseLater();
    HostJob stop(2);
    EXPECT_EQ(drive.Erase(TRUE, &stop), kBurnCancelled);
    EXPECT_FALSE(erased) << "the cancel waited for the erase";
    EXPECT_EQ(stop.percents, (std::vector<int>{0, 1}));
    // The write waits for the erase, which blanks the medium, then writes.
    HostJob job;
    EXPECT_EQ(drive.WriteImage((dir / "image.iso").c_str(), FALSE, FALSE, 0, &job), kBurnDone)
        << drive.GetErrorText();
    EXPECT_TRUE(erased);
    EXPECT_TRUE(pixvane::test::ReadFileBytes(file) == image) << "not the image's bytes";
    releaser.join();

    // Closing waits too: the writer is not closed under the erase thread.
    ASSERT_TRUE(drive.Open());
    releaser = releaseLater();
    HostJob stopAgain(1);
    EXPECT_EQ(drive.Erase(FALSE, &stopAgain), kBurnCancelled);
    EXPECT_FALSE(erased);
    drive.Close();
    EXPECT_TRUE(erased);
    releaser.join();
}

TEST(BurnPadusLog, TextsOfTheReports) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    CBurnPadusLog log(out);
    HostJob job(1);
    HANDLE cancel = CdxCreateEvent();
    log.Attach(cancel, &job);
    log.Report(0);  // nothing measured yet
    log.m_percent = 40;
    log.m_speed = 80;
    log.m_seconds = 125;
    log.Report(0);  // the host answers stop
    log.Detach();
    log.Report(1);  // no sink attached: nothing to tell
    log.m_fileName = "/x/y/album one.mpg";
    log.PhaseProgress(1, 41);
    log.PhaseProgress(1, 41);  // unchanged: no line
    log.PhaseProgress(7, 50);  // not a phase of ours
    log.Message(new CCdxLog::Record{3, "drive busy"});
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += char(c);
    std::fclose(out);
    EXPECT_EQ(text,
              "UPDATE 0: Progress: N/A, speed: N/A, ETC: N/A.\n"
              "UPDATE 0: Progress: 40%, speed: 8.0X, ETC: 2:05 min.\n"
              "UPDATE 1: "
              "UPDATE 2: Progress: 41% scanning album one.mpg."
              "PFC Message: 3, drive busy\n\n");
    EXPECT_TRUE(CdxEventIsSet(cancel));
    EXPECT_EQ(job.percents, (std::vector<int>{0, 40}));
    CdxCloseEvent(cancel);
}

TEST(BurnPadusErase, TheJobOutlivesAWaitThatGaveUp) {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    BOOL ended = TRUE, failed = TRUE;
    {
        CBurnPadusErase job([&] {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            finished = true;
            return 1;
        });
        job.Wait(20, ended, failed);
        EXPECT_FALSE(ended);
        std::thread later([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release = true;
        });
        later.detach();
        // Going out of scope waits for the engine's erase to end.
    }
    EXPECT_TRUE(finished);
    CBurnPadusErase failing([] { return 0; });
    failing.Wait(INFINITE, ended, failed);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(failed);
}

TEST(CopyRun, SpeedAndTimeShown) {
    const struct {
        ULONGLONG sectors, ms;
        bool dvd;
        int requested, shown;
    } cases[] = {
        {6648, 1000, true, 8, 80},  // 9.6X measured, 8X asked
        {6648, 1000, true, 0, 96},   {6648, 1000, true, 10, 96},
        {75, 1000, false, 0, 10},     // 1X on a CD
        {1125, 1500, false, 0, 100},  // 10X over a longer sample
        {0, 1200, true, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownSpeed(c.sectors, c.ms, c.dvd, c.requested), c.shown) << c.sectors;
    EXPECT_EQ(CBurnPadusLog::SpeedText(ShownSpeed(6648, 1000, true, 8)), "8.0X");
    EXPECT_EQ(RemainingSeconds(86500, 10, true), 125);  // 692 sectors a second
    EXPECT_EQ(CBurnPadusLog::TimeText(RemainingSeconds(86500, 10, true)), "2:05 min");
    // An hour and more stays in minutes; no estimate yet is not a time.
    EXPECT_EQ(CBurnPadusLog::TimeText(3725), "62:05 min");
    EXPECT_EQ(CBurnPadusLog::TimeText(-1), "N/A");
    EXPECT_EQ(RemainingSeconds(750, 20, false), 5);
}

TEST(CopyRun, SourceTocsAreMadeWritable) {
    CCdxTOC toc;
    toc.m_leadOutLimit = 1000;
    toc.m_sessions.resize(3);
    CCdxTrack audio;
    audio.m_data = FALSE;
    audio.m_control = 0xF;
    audio.m_length = 400;
    audio.m_indices = {150, 160};
    CCdxTrack data;
    data.m_control = 0x3;
    data.m_length = 400;  // 250 after its first index
    data.m_indices = {150, 160};
    toc.m_sessions[0].m_state = 2;
    toc.m_sessions[0].m_tracks = {audio, data};
    toc.m_sessions[1].m_state = kSessionOpen;
    toc.m_sessions[1].m_tracks = {audio};  // sectors 800 to 1200, past the limit
    toc.m_sessions[2].m_tracks = {audio};
    NormalizeSourceToc(toc);
    ASSERT_EQ(toc.SessionTot(), 1);
    const CCdxTrack& a = toc.m_sessions[0].m_tracks[0];
    const CCdxTrack& d = toc.m_sessions[0].m_tracks[1];
    EXPECT_EQ(a.m_control, 0xB);
    EXPECT_EQ(d.m_control, 0x6);
    EXPECT_EQ(a.m_length, 452);
    EXPECT_EQ(a.m_indices, (std::vector<LONGLONG>{150, 212}));
    EXPECT_EQ(d.m_length, 452);

    // A track of one index ends the length pass: later tracks stay as they are.
    CCdxTOC image;
    image.m_sessions.resize(1);
    CCdxTrack single;
    single.m_length = 10;
    single.m_indices = {0};
    image.m_sessions[0].m_tracks = {single, data};
    NormalizeSourceToc(image);
    EXPECT_EQ(image.m_sessions[0].m_tracks[0].m_length, 10);
    EXPECT_EQ(image.m_sessions[0].m_tracks[1].m_length, 400);
}
