// The road from project to disc as the burn bar runs it: the checks, then
// the disc build and the burn job one after the other on their workers,
// with the burner plug-in loaded by the host's manager and a file-backed
// drive as the recorder. The written disc is read back by lsdvd, the SVCD
// image by vcd-info.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/MainDoc.h"
#include "output/disc/DvdEngine.h"
#include "output/plugin/BurnMgr.h"
#include "platform/win/Window.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/BarBurnChecks.h"
#include "shell/Burner.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/output/author/AuthorFixtures.h"
#include "tests/platform/burnengine/DvdFixture.h"
#include "tests/services/AsyncOwner.h"
#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"

namespace fs = std::filesystem;
using pixvane::test::AsyncOwner;
using pixvane::test::TempDir;

namespace {

class BurnRoad : public ::testing::Test {
public:
    void SetUp() override {
        doc.OnNewDocument();
        authortest::ApplySettings({});
        out = dir / "out";
        project()->GetBurnInfo().SetOutputPath(out.string());
        albumtest::AlbumMaker::Add(*project()->GetAlbum(0), maker.Solid(0xFF2060C0), 0.0, 0.6);
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            boxes.push_back(box.GetText());
            return IDCANCEL;
        });
        image = dir / "disc.img";
        ::setenv("PIXVANE_BURN_DRIVES", image.c_str(), 1);
        mgr.Scan(PIXVANE_BURN_FOLDER);
        burner = mgr.CreateBurner(mgr.FindDriver(""));
        ASSERT_NE(burner, nullptr);
        ASSERT_EQ(burner->EnumDrives(&drive, 1), 1);
    }
    void TearDown() override {
        if (burner != nullptr && drive != nullptr)
            burner->FreeDrives(&drive, 1);
        mgr.ReleaseBurner();
        CCtrlMsgBox::SetTestSeam(nullptr);
    }
    CProject* project() { return doc.GetProject(); }

    // The disc build on its worker, as the first job of the list.
    WPARAM Build() {
        project()->GetBurnInfo().SetFlags(BUILD_PROGRAM | BUILD_DISC);
        CDvdEngine engine;
        engine.SetEffectFolder(maker.Plugins());
        engine.SetProject(project());
        AsyncOwner owner;
        EXPECT_TRUE(engine.Start(owner.GetSafeHwnd()));
        EXPECT_TRUE(owner.WaitEnd(120000));
        buildText = engine.GetEndText();
        return owner.ended;
    }
    // The burn job after it; onPercent runs at each of its percents.
    WPARAM Burn(CBurner& job, AsyncOwner& owner) {
        EXPECT_TRUE(job.Start(owner.GetSafeHwnd()));
        EXPECT_TRUE(owner.WaitEnd(120000));
        return owner.ended;
    }

    albumtest::AlbumMaker maker;
    CMainDoc doc{TRUE};
    TempDir dir{"pxvn-road"};
    fs::path out, image;
    std::vector<std::string> boxes;
    std::string buildText;
    CBurnMgr mgr;
    IBurn* burner = nullptr;
    IBurnDrive* drive = nullptr;
    CBarBurnChecks checks;
};

}  // namespace

TEST_F(BurnRoad, ADvdVideoFolderIsBuiltThenTestWrittenAndBurnt) {
    ASSERT_TRUE(checks.CheckBuild());
    int erase = -1;
    ASSERT_TRUE(checks.CheckDrive(drive, &erase));
    EXPECT_EQ(erase, 0);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(Build(), ASYNC_FINISHED) << buildText;
    pixvane::test::KeepForLooking(out / "VIDEO_TS");

    auto job = CreateBurner(drive);
    job->SetFolderJob(project()->GetBurnInfo().GetOutputPath(nullptr),
                      CBurnInfo::GetDataFolderName(), 0, 1, erase);
    AsyncOwner owner;
    ASSERT_EQ(Burn(*job, owner), ASYNC_FINISHED) << job->GetEndText();
    EXPECT_EQ(owner.MaxPercent(), 100);
    const std::string test = " " + LoadDecoratedString(10063, 0x01);
    const auto details = owner.Texts(ASYNC_DETAIL);
    ASSERT_FALSE(details.empty());
    EXPECT_EQ(details.front(), "Burning Disc..." + test) << "the test write comes first";
    EXPECT_NE(std::find(details.begin(), details.end(), "Burning Disc..."), details.end());
    pixvane::test::KeepForLooking(image);
    const burntest::ImageReport r = burntest::ReadImage(image.string());
    EXPECT_EQ(r.lsdvdStatus, 0) << r.lsdvd;
    EXPECT_NE(r.lsdvd.find("Disc Title: QORVELAN"), std::string::npos) << r.lsdvd;
    EXPECT_NE(r.lsdvd.find("Title: 01"), std::string::npos) << r.lsdvd;
}

TEST_F(BurnRoad, ACancelledBurnLeavesNoDiscThatLooksFinished) {
    ASSERT_TRUE(checks.CheckBuild());
    ASSERT_EQ(Build(), ASYNC_FINISHED) << buildText;
    auto job = CreateBurner(drive);
    job->SetFolderJob(project()->GetBurnInfo().GetOutputPath(nullptr), "", 0, 0, 0);
    // Cancelled when the write begins: its first text is sent, so the
    // worker waits while the owner answers it.
    struct Canceller : AsyncOwner {
        CBurner* job = nullptr;
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
            if (msg == WM_ASYNC_PROGRESS && wParam == ASYNC_DETAIL && job != nullptr)
                job->Abort();
            return AsyncOwner::WindowProc(msg, wParam, lParam);
        }
    } owner;
    owner.job = job.get();
    ASSERT_EQ(Burn(*job, owner), ASYNC_CANCELLED) << job->GetEndText();
    EXPECT_EQ(job->GetEndText(), "");
    const burntest::ImageReport r = burntest::ReadImage(image.string());
    EXPECT_NE(r.lsdvdStatus, 0) << "a stopped write reads as a disc:\n" << r.lsdvd;
}

// The image and its sheet are named after the document, the build writes
// them under those names, and the burn of a CD image on a drive that holds
// a DVD ends as failed with its text.
TEST_F(BurnRoad, AnSvcdImageIsBuiltUnderTheDocumentsNameAndItsBurnFailsWithItsText) {
    WriteSettingInt("DiscType", 1);
    doc.SetPathName((dir / "Our trip.jqz").string(), FALSE);
    ASSERT_TRUE(checks.CheckBuild());
    const fs::path cue = project()->GetBurnInfo().GetCuePath();
    const fs::path bin = project()->GetBurnInfo().GetImagePath();
    EXPECT_EQ(cue, out / "Our_trip.cue");
    ASSERT_EQ(Build(), ASYNC_FINISHED) << buildText;
    ASSERT_TRUE(fs::exists(bin));
    EXPECT_FALSE(fs::exists(out / "videocd.bin"));
    vcdtest::KeepImage(bin, cue);
    int status = 0;
    const std::string info =
        vcdtest::RunTool("vcd-info --no-banner -c '" + cue.string() + "'", &status);
    EXPECT_NE(info.find("SVCD detected"), std::string::npos) << info;
    EXPECT_EQ(CBarBurnChecks::ImageDiscType(bin.string(), 0), 1);

    // The checks say so before a burn; the job, run anyway, fails.
    int erase = -1;
    EXPECT_FALSE(checks.CheckDrive(drive, &erase));
    EXPECT_EQ(boxes, std::vector<std::string>{LoadDecoratedString(10039, 0)});
    auto job = CreateBurner(drive);
    job->SetImageJob(cue.string(), 0, 0, 0, 0);
    AsyncOwner owner;
    ASSERT_EQ(Burn(*job, owner), ASYNC_FAILED);
    EXPECT_EQ(job->GetEndText().rfind(LoadDecoratedString(10056, 0), 0), 0u) << job->GetEndText();
    EXPECT_EQ(owner.Texts(ASYNC_FAILED), std::vector<std::string>{job->GetEndText()});
    EXPECT_FALSE(fs::exists(image) && fs::file_size(image) > 0);
}
