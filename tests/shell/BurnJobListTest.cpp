// The disc job list as the burn bar runs it: the real disc build and the
// burn job one after the other in the process-list dialog, over a small
// project (three pictures, music, a menu), the burner plug-in loaded by the
// host's manager and a file-backed drive as the recorder. The dialog is
// driven as a user drives it: its Cancel button and the question's own
// buttons, pressed from timers while the workers go on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/Album.h"
#include "core/model/BurnInfo.h"
#include "core/model/MainDoc.h"
#include "core/model/ProjMenu.h"
#include "output/cache/AssetMap.h"
#include "output/disc/DvdEngine.h"
#include "output/plugin/BurnMgr.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/BarBurnChecks.h"
#include "shell/Burner.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/output/author/AuthorFixtures.h"
#include "tests/platform/burnengine/DvdFixture.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"
#include "tests/wizards/WizardsTest.h"
#include "wizards/DlgProcessListCtrl.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// The list dialog with every worker report it handles counted, each with
// the task it belonged to; onHandled runs after the dialog has handled one
// (while a worker that sent it still waits).
class WatchedList : public CDlgProcessListCtrl {
public:
    using CDlgProcessListCtrl::CDlgProcessListCtrl;

    struct Report {
        WPARAM code;
        std::string text;
        int task;
    };
    std::vector<Report> reports;
    std::function<void(const Report&)> onHandled;
    int lastPercent = -1;  // as the dialog showed it

    // The percent the running row's bar shows, -1 without a bar.
    int ShownPercent() {
        const int row = GetList().GetCurrentRow();
        return row >= 0 && GetList().HasBar(row) ? GetList().GetBarValue(row) : -1;
    }
    bool TaskReported(int task) const {
        return std::any_of(reports.begin(), reports.end(),
                           [task](const Report& r) { return r.task == task; });
    }

protected:
    void OnTaskMessage(WPARAM code, LPARAM lParam) override {
        Report r{code, "", GetTaskIndex()};
        if (code != ASYNC_PERCENT && code != ASYNC_ENABLE_CANCEL && lParam != 0)
            r.text = reinterpret_cast<const char*>(lParam);
        reports.push_back(r);
        if (code == ASYNC_PERCENT && !IsRunClosed())
            lastPercent = std::clamp(int(lParam), 0, 100);
        CDlgProcessListCtrl::OnTaskMessage(code, lParam);
        if (onHandled)
            onHandled(reports.back());
    }
};

// What a run showed when it was over.
struct ListEnd {
    Rows rows;
    INT_PTR code = 0;
};

class BurnJobList : public ::testing::Test {
public:
    void SetUp() override {
        UseResourceFrames();
        doc.OnNewDocument();
        authortest::ApplySettings({});
        out = dir / "out";
        project()->GetBurnInfo().SetOutputPath(out.string());
        CAlbum& album = *project()->GetAlbum(0);
        pictures = {maker.Pattern(), maker.Solid(0xFF2060C0), maker.Pattern(320, 400)};
        albumtest::AlbumMaker::Add(album, pictures[0], 0.0, 1.0);
        albumtest::AlbumMaker::Add(album, pictures[1], 0.4, 0.6);
        albumtest::AlbumMaker::Add(album, pictures[2], 0.4, 0.6);
        const fs::path music = dir / "tone.wav";
        pixvane::test::FfmpegOnce(
            "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=4\" -ac 2 -c:a pcm_s16le",
            music);
        ASSERT_TRUE(album.InsertMusicFile(music.string(), -1));
        project()->GetMenu().SetMenuType(CProjMenu::kMainPages);
        // The image and its sheet are named after the document.
        doc.SetPathName((dir / "Trip.jqz").string(), FALSE);
        AnswerChecks();
    }
    // The checks' boxes are answered Cancel and kept.
    void AnswerChecks() {
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            checkBoxes.push_back(box.GetText());
            return IDCANCEL;
        });
    }
    void TearDown() override {
        CCtrlMsgBox::SetTestSeam(nullptr);
        if (burner != nullptr && drive != nullptr)
            burner->FreeDrives(&drive, 1);
        mgr.ReleaseBurner();
    }
    CProject* project() { return doc.GetProject(); }
    CBurnInfo& burnInfo() { return project()->GetBurnInfo(); }
    bool Dvd() { return GetSettingInt("DiscType", 2) == 2; }

    // The recorder: a file-backed drive on that file.
    void UseDrive(const fs::path& file) {
        image = file;
        ::setenv("PIXVANE_BURN_DRIVES", file.c_str(), 1);
        mgr.Scan(PIXVANE_BURN_FOLDER);
        burner = mgr.CreateBurner(mgr.FindDriver(""));
        ASSERT_NE(burner, nullptr);
        ASSERT_EQ(burner->EnumDrives(&drive, 1), 1);
    }

    // The jobs as the burn bar makes them after its build checks: the disc
    // build, then, when asked, the burn of what it builds.
    void MakeJobs(bool burn, int testWrite = 0) {
        ASSERT_TRUE(checks.CheckBuild()) << (checkBoxes.empty() ? "" : checkBoxes.back());
        burnInfo().SetFlags(0x29);
        build = std::make_unique<CDvdEngine>();
        build->SetEffectFolder(maker.Plugins());
        build->SetProject(project());
        tasks = {build.get()};
        if (!burn)
            return;
        burnJob = CreateBurner(drive);
        ASSERT_NE(burnJob, nullptr);
        if (Dvd())
            burnJob->SetFolderJob(burnInfo().GetOutputPath(nullptr), "", 0, testWrite, 0);
        else
            burnJob->SetImageJob(burnInfo().GetCuePath(), 0, testWrite, 0, 0);
        tasks.push_back(burnJob.get());
    }

    // Runs the list modally until it is over, then presses its button.
    ListEnd Run(WatchedList& dialog, const std::string& picture = "") {
        ListEnd end;
        When([&] { return dialog.IsRunClosed(); },
             [&] {
                 CCtrlProgressList& list = dialog.GetList();
                 for (int i = 0; i < list.GetItemCount(); ++i)
                     end.rows.emplace_back(list.GetItemText(i, 0), list.GetItemText(i, 1));
                 if (!picture.empty())
                     KeepPicture(dialog, TestName(), picture);
                 Click(dialog.GetCancelButton());
             },
             [&] { dialog.EndDialog(-1); }, 12000);
        end.code = dialog.DoModal();
        return end;
    }
    ListEnd RunJobs(const std::string& picture = "") {
        WatchedList dialog(&tasks, nullptr);
        return Run(dialog, picture);
    }

    static std::string TestName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(info->test_suite_name()) + "." + info->name();
    }

    // What the build left reads as a disc: lsdvd on the folder, vcd-info
    // on the image and its sheet.
    void CheckBuilt(const std::string& sub = "") {
        if (Dvd()) {
            int status = 0;
            const std::string ls = burntest::Capture("lsdvd '" + out.string() + "'", &status);
            EXPECT_EQ(status, 0) << ls;
            EXPECT_NE(ls.find("Title: 01"), std::string::npos) << ls;
            pixvane::test::KeepForLooking(out / "VIDEO_TS", sub);
        } else {
            vcdtest::KeepImage(burnInfo().GetImagePath(), burnInfo().GetCuePath(), sub);
            int status = 0;
            const std::string info = vcdtest::RunTool(
                "vcd-info --no-banner -c '" + burnInfo().GetCuePath() + "'", &status);
            EXPECT_NE(info.find("SVCD detected"), std::string::npos) << info;
        }
    }
    // Nothing in the output folder passes for a finished build: only the
    // render cache's index and the streams it records.
    void CheckNothingLooksBuilt(bool menuDone) {
        // The build's cache writes its index when the job goes.
        tasks.clear();
        build.reset();
        std::vector<fs::path> kept = {"_cache", fs::path("_cache") / "cache.map"};
        {
            CAssetMap cache(project(), 1);
            std::string stream;
            BOOL found = FALSE;
            cache.GetAssetPath(project()->GetNextPlayableAlbum(nullptr), ASSET_PROGRAM, &stream,
                               &found);
            if (found)
                kept.push_back(fs::relative(stream, out));
            if (menuDone) {
                cache.MakeMenuStreamPath(project()->GetMenu().GetPageAt(0), &stream);
                kept.push_back(fs::relative(stream, out));
            }
        }
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(out, ec)) {
            const fs::path left = fs::relative(e.path(), out);
            EXPECT_NE(std::find(kept.begin(), kept.end(), left), kept.end()) << left;
        }
    }
    // The drive's file holds a DVD-Video disc with our volume name.
    void CheckBurnt() {
        pixvane::test::KeepForLooking(image);
        const burntest::ImageReport r = burntest::ReadImage(image.string());
        EXPECT_NE(r.isoVolume.find("Volume id: QORVELAN"), std::string::npos) << r.isoVolume;
        EXPECT_NE(r.isoListing.find("VIDEO_TS.IFO"), std::string::npos) << r.isoListing;
        EXPECT_NE(r.isoListing.find("VTS_01_1.VOB"), std::string::npos) << r.isoListing;
        EXPECT_EQ(r.lsdvdStatus, 0) << r.lsdvd;
        EXPECT_NE(r.lsdvd.find("Title: 01"), std::string::npos) << r.lsdvd;
    }
    bool DriveWritten() const {
        std::error_code ec;
        return fs::exists(image) && fs::file_size(image, ec) > 0;
    }

    albumtest::AlbumMaker maker;
    CMainDoc doc{TRUE};
    TempDir dir{"pxvn-joblist"};
    fs::path out, image;
    std::vector<std::string> pictures;
    std::vector<std::string> checkBoxes;
    CBarBurnChecks checks;
    CBurnMgr mgr;
    IBurn* burner = nullptr;
    IBurnDrive* drive = nullptr;
    std::unique_ptr<CDvdEngine> build;
    std::unique_ptr<CBurner> burnJob;
    CDlgProcessBase::TaskList tasks;
};

std::string T(UINT id) {
    return ResText(id);
}

// A row's name as a folder name for what is kept.
std::string KeepName(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            out += char(std::tolower(static_cast<unsigned char>(*p)));
        else if (!out.empty() && out.back() != '-')
            out += '-';
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out;
}

}  // namespace

TEST_F(BurnJobList, ADvdFolderIsBuiltThenBurntOneAfterTheOther) {
    UseDrive(dir / "disc.img");
    MakeJobs(true);
    const ListEnd end = RunJobs("done");
    EXPECT_EQ(end.code, IDOK);
    ASSERT_GE(end.rows.size(), 4u);
    // Every step of both jobs done, the burn's after the build's.
    const auto burning = std::find_if(end.rows.begin(), end.rows.end(),
                                      [](const auto& r) { return r.first == "Burning Disc..."; });
    ASSERT_NE(burning, end.rows.end());
    EXPECT_NE(std::find(end.rows.begin(), burning, Rows::value_type{T(10144), T(10191)}), burning)
        << "the disc files were written before the burn";
    for (auto r = end.rows.begin(); r + 1 != end.rows.end(); ++r)
        EXPECT_TRUE(r->second == T(10191) || r->second.empty()) << r->first << ": " << r->second;
    EXPECT_EQ(end.rows.back(), (Rows::value_type{LoadDecoratedString(10569, 0x20), ""}));
    CheckBuilt();
    CheckBurnt();
}

// No: the job goes on to the end and so does the run. Yes: the run ends
// cancelled and nothing after the job starts. Either way the worker goes
// on reporting while the question is open.
TEST_F(BurnJobList, CancelIsAskedWhileTheBuildOrTheBurnGoesOn) {
    struct Case {
        const char* name;
        int task;         // the job during which Cancel is pressed
        int answer;       // the question's button
        int reportsOpen;  // reports the dialog handles before the answer
    } cases[] = {
        {"build, No", 0, IDNO, 5},
        {"build, Yes", 0, IDYES, 5},
        // The burn ends while its question is open.
        {"burn, No", 1, IDNO, 0},
        // A test write first: Yes in it means no real write.
        {"burn, Yes", 1, IDYES, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseDrive(dir / ("disc" + std::to_string(++n) + ".img"));
        fs::remove_all(out);
        MakeJobs(true, c.task == 1 ? 1 : 0);
        WatchedList dialog(&tasks, nullptr);
        size_t openedAt = 0, answeredAt = 0;
        bool burnEndedOpen = false, gaveUp = false;
        std::vector<std::string> questions;
        CCtrlMsgBox* open = nullptr;
        bool pressed = false;
        const auto answer = [&] {
            answeredAt = dialog.reports.size();
            burnEndedOpen = dialog.IsRunClosed();
            CCtrlMsgBox* box = std::exchange(open, nullptr);
            Click(*box->GetButton(c.answer));
        };
        // Whether the question has seen what it waits for.
        const auto due = [&] {
            if (c.reportsOpen == 0)  // the burn's end, handled meanwhile
                return bool(dialog.IsRunClosed());
            return dialog.reports.size() - openedAt >= size_t(c.reportsOpen);
        };
        auto boxes = std::make_unique<BoxAnswers>([&](CCtrlMsgBox& box) {
            questions.push_back(box.GetText());
            openedAt = dialog.reports.size();
            open = &box;
            // A build reports often: polled. A burn is over within moments:
            // answered as the dialog handles its reports, while the job
            // that sent one still waits.
            if (c.task == 0)
                When([&] { return open != nullptr && due(); }, answer, [&] {
                    gaveUp = true;
                    std::exchange(open, nullptr)->EndDialog(IDNO);
                });
            return 0;
        });
        if (c.task == 0) {
            When([&] { return dialog.GetTaskIndex() == 0 && dialog.ShownPercent() >= 10; },
                 [&] { Click(dialog.GetCancelButton()); });
        } else {
            dialog.onHandled = [&](const WatchedList::Report& r) {
                if (open != nullptr) {
                    if (due())
                        answer();
                } else if (!pressed && r.task == 1 && r.text.rfind("Burning Disc...", 0) == 0) {
                    // Pressed once this handler is done, before the burn's
                    // next report comes in.
                    pressed = true;
                    QMetaObject::invokeMethod(
                        qApp, [&] { Click(dialog.GetCancelButton()); }, Qt::QueuedConnection);
                }
            };
        }
        const ListEnd end = Run(dialog);
        boxes.reset();
        AnswerChecks();
        EXPECT_FALSE(gaveUp) << "the worker stopped reporting while the question was open";
        ASSERT_EQ(questions, std::vector<std::string>{T(10378)});
        EXPECT_GE(answeredAt - openedAt, size_t(std::max(c.reportsOpen, 1)));
        ASSERT_FALSE(end.rows.empty());
        if (c.answer == IDNO) {
            EXPECT_EQ(end.code, IDOK);
            EXPECT_EQ(end.rows.back().first, LoadDecoratedString(10569, 0x20));
            if (c.task == 1) {
                EXPECT_TRUE(burnEndedOpen);
            }
            CheckBuilt(KeepName(c.name));
            CheckBurnt();
        } else {
            EXPECT_EQ(end.code, IDCANCEL);
            EXPECT_EQ(end.rows.back().first, T(10566));
            EXPECT_EQ(dialog.TaskReported(1), c.task == 1) << "the burn started";
            EXPECT_FALSE(DriveWritten()) << "a stopped burn left a disc";
            if (c.task == 0)
                CheckNothingLooksBuilt(false);
        }
        if (burner != nullptr && drive != nullptr)
            burner->FreeDrives(&drive, 1);
        drive = nullptr;
        mgr.ReleaseBurner();
    }
}

// A job that fails ends the run with its text as the last row; the jobs
// after it never start.
TEST_F(BurnJobList, AFailingJobEndsTheRunWithItsText) {
    struct Case {
        const char* name;
        int discType;
        const char* drive;  // below the test's folder
        // Breaks the world once the jobs are made; whether the build still
        // finishes.
        std::function<void(BurnJobList&)> breakIt;
        bool built;
        std::function<std::string(BurnJobList&)> text;  // the last row starts so
    } cases[] = {
        {"a picture gone", 2, "disc1.img",
         [](BurnJobList& t) { fs::rename(t.pictures[1], t.pictures[1] + ".gone"); }, false,
         [](BurnJobList& t) {
             const std::string album = t.project()->GetAlbum(0)->GetDisplayName(FALSE);
             return FillTextArgs(LoadDecoratedString(10147, 0),
                                 {t.pictures[1], "\"" + album + "\""});
         }},
        // Nothing written, and the engine's words after the text.
        {"the drive's file in a folder that is a file", 2, "plain/disc.img", nullptr, true,
         [](BurnJobList&) { return T(10018) + ": "; }},
        // File-backed drives hold DVD media; a CD image is refused.
        {"an SVCD image on the file drive", 1, "disc3.img", nullptr, true,
         [](BurnJobList&) { return T(10056); }},
    };
    pixvane::test::WriteFileBytes(dir / "plain", "not a folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingInt("DiscType", c.discType);
        fs::remove_all(out);
        UseDrive(dir / c.drive);
        MakeJobs(true);
        if (c.breakIt)
            c.breakIt(*this);
        WatchedList dialog(&tasks, nullptr);
        const ListEnd end = Run(dialog);
        EXPECT_EQ(end.code, CDlgProcessListCtrl::kFailed);
        ASSERT_FALSE(end.rows.empty());
        const std::string text = c.text(*this);
        EXPECT_EQ(end.rows.back().first.rfind(text, 0), 0u)
            << end.rows.back().first << "\nwanted: " << text;
        EXPECT_EQ(dialog.TaskReported(1), c.built) << "the burn started after a failed build";
        EXPECT_FALSE(DriveWritten());
        if (c.built)
            CheckBuilt(KeepName(c.name));
        else
            CheckNothingLooksBuilt(false);
        if (fs::exists(pictures[1] + ".gone"))
            fs::rename(pictures[1] + ".gone", pictures[1]);
        burner->FreeDrives(&drive, 1);
        drive = nullptr;
        mgr.ReleaseBurner();
    }
}

// Cancel confirmed as the build passes 10 % and 50 % (in the album), and at
// 99 %, while it sends the report that the disc files are written: the run
// ends cancelled, the burn never starts, nothing in the output folder
// passes for a finished disc, and the next build of the project succeeds.
TEST_F(BurnJobList, ACancelledBuildLeavesNothingThatLooksFinished) {
    struct Case {
        const char* name;
        int discType;
        int percent;      // Cancel once the dialog shows this, or
        bool lastReport;  // in the build's report that its disc is written
    } cases[] = {
        {"DVD, 10 %", 2, 10, false},
        {"DVD, 50 %", 2, 50, false},
        {"DVD, 99 %", 2, 99, true},
        {"SVCD, 99 %", 1, 99, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingInt("DiscType", c.discType);
        fs::remove_all(out);
        UseDrive(dir / ("disc" + std::to_string(++n) + ".img"));
        MakeJobs(true);
        WatchedList dialog(&tasks, nullptr);
        std::vector<std::string> questions;
        int shown = -1;
        {
            BoxAnswers yes([&](CCtrlMsgBox& box) {
                questions.push_back(box.GetText());
                return IDYES;
            });
            const auto cancel = [&] {
                shown = dialog.lastPercent;
                Click(dialog.GetCancelButton());
            };
            if (c.lastReport) {
                dialog.onHandled = [&](const WatchedList::Report& r) {
                    const auto& rows = dialog.reports;
                    const auto status = std::find_if(rows.rbegin(), rows.rend(), [](const auto& s) {
                        return s.code == ASYNC_STATUS;
                    });
                    if (shown < 0 && r.task == 0 && r.code == ASYNC_MESSAGE &&
                        status != rows.rend() && status->text == T(10144))
                        cancel();
                };
            } else {
                When(
                    [&] {
                        return dialog.GetTaskIndex() == 0 && dialog.ShownPercent() >= c.percent;
                    },
                    cancel);
            }
            const ListEnd end = Run(dialog);
            EXPECT_EQ(questions, std::vector<std::string>{T(10378)});
            EXPECT_GE(shown, c.lastReport ? 90 : c.percent);
            EXPECT_EQ(end.code, IDCANCEL);
            ASSERT_FALSE(end.rows.empty());
            EXPECT_EQ(end.rows.back().first, T(10566));
        }
        AnswerChecks();
        EXPECT_FALSE(dialog.TaskReported(1)) << "the burn started";
        EXPECT_FALSE(DriveWritten());
        CheckNothingLooksBuilt(c.lastReport);

        // The next build, of the same project into the same folder.
        MakeJobs(false);
        const ListEnd again = RunJobs();
        EXPECT_EQ(again.code, IDOK);
        CheckBuilt(KeepName(c.name));
        burner->FreeDrives(&drive, 1);
        drive = nullptr;
        mgr.ReleaseBurner();
    }
}
