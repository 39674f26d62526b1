// The burn bar beside the burn page, whose recorders are file-backed drives:
// the modes it offers and applies to the page and the rebuild box, the
// output folder chosen and reset, the job list each mode makes, and a run of
// the list in the progress dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/BurnInfo.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "output/cache/AssetMap.h"
#include "output/disc/DvdEngine.h"
#include "output/plugin/BurnMgr.h"
#include "resources/RawResource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/win/Window.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/BarBurn.h"
#include "shell/Burner.h"
#include "shell/PanelBurn.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/support/TempDir.h"
#include "wizards/DlgProcessListCtrl.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;

namespace {

std::string T(unsigned id) {
    return LoadDecoratedString(id, 0);
}

// A recorder that answers as told and counts what is asked of it; its calls
// come from the user-interface thread's helper and from the burn job.
class ScriptDrive : public IBurnDrive {
public:
    void GetName(char* buf, int len) override { snprintf(buf, len, "script"); }
    int GetMediaCaps() override { return 3; }
    BOOL Open() override { return ++opened, TRUE; }
    void Close() override {}
    BOOL IsReady() override { return TRUE; }
    void Eject(BOOL) override {}
    int GetSpeeds(int*, int) override { return 0; }
    BOOL MediumMatches(int) override { return TRUE; }
    BOOL IsBlank() override { return TRUE; }
    BOOL IsErasable() override { return FALSE; }
    int WriteImage(const char*, BOOL, BOOL, int, IProgress*) override { return written++, result; }
    int WriteDvdVideo(const char*, const char*, const char*, BOOL, int, IProgress*) override {
        return written++, result.load();
    }
    int Erase(BOOL, IProgress*) override { return 14; }

    std::atomic<int> opened{0}, written{0}, result{0};
};

class BurnBar : public ::testing::Test {
public:
    void SetUp() override {
        RegisterModelClasses();
        // The progress dialog's frame, as the program gives it.
        SetDialogFrameSource([](UINT id, std::string& text) {
            return pixvane::res::LoadRawResource("DIALOG", id, text);
        });
        doc.OnNewDocument();
        doc.AddView(&view);
        WriteSettingInt("DiscType", 2);
        WriteSettingInt("SaveOrigPic", 0);
        WriteSettingInt("RemoveTemp", 0);
        out = dir / "out";
        Burn().SetOutputPath(out.string());
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            shown.push_back(box.GetText());
            if (answers.empty())
                return (box.GetType() & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 900, 640}, nullptr, 0));
    }
    void TearDown() override {
        bar.DestroyWindow();
        page.DestroyWindow();
        top.DestroyWindow();
        CBurnMgr::Get().ReleaseBurner();
        doc.RemoveView(&view);
        CCtrlMsgBox::SetTestSeam(nullptr);
        ::unsetenv("PIXVANE_BURN_DRIVES");
    }
    // The page and bar as the main view makes them; the first show of the
    // page reads the recorders, which decide the modes offered.
    void Make(const std::vector<fs::path>& drives) {
        std::string listed;
        for (const fs::path& f : drives)
            listed += (listed.empty() ? "" : ";") + f.string();
        ::setenv("PIXVANE_BURN_DRIVES", listed.c_str(), 1);
        CBurnMgr::Get().ReleaseBurner();
        CBurnMgr::Get().Scan(PIXVANE_BURN_FOLDER);
        ASSERT_TRUE(page.Create(WS_CHILD, RECT{0, 0, 900, 360}, &top, 4132));
        ASSERT_TRUE(bar.Create(RECT{0, 370, 900, 640}, &top));
        bar.ShowWindow(SW_SHOW);
        bar.FollowDrives(page);
        view.page = &page;
        view.bar = &bar;
        page.ShowWindow(SW_SHOW);
    }
    // The script drive as the page's chosen recorder.
    void ChooseScriptDrive() {
        CCtrlComboWithDisabled& list = page.GetDriveChooser().GetDriveList();
        const int item = list.AddString("( VCD/SVCD DVD ) script");
        list.SetItemData(item, reinterpret_cast<UINT_PTR>(static_cast<IBurnDrive*>(&drive)));
        list.SetItemEnabled(item, TRUE);
        list.SetCurSel(item);
    }
    void ChooseMode(int mode) {
        bar.GetModeList().SetCurSel(mode);
        bar.SendMessage(WM_COMMAND, MAKEWPARAM(CBarBurn::kModeId, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(bar.GetModeList().GetSafeHwnd()));
    }
    void Click(CWnd& wnd) { QTest::mouseClick(wnd.GetWidget(), Qt::LeftButton, {}, QPoint(6, 8)); }
    void AddSlide() { project()->GetAlbum(0)->InsertPictureFile(maker.Solid(0xFF3060A0), -1); }
    // What burn only finds in the output folder: a DVD-Video build.
    void FinishedDvd() {
        fs::create_directories(out / "VIDEO_TS");
        fs::create_directories(out / "AUDIO_TS");
    }
    fs::path CacheFile() {
        std::string folder;
        GetCacheFolder(project(), &folder);
        return fs::path(folder) / "cache.map";
    }
    void FillCache() {
        fs::create_directories(CacheFile().parent_path());
        pixvane::test::WriteFileBytes(CacheFile(), "cached");
    }
    CProject* project() { return doc.GetProject(); }
    CBurnInfo& Burn() { return project()->GetBurnInfo(); }
    CBurner* BurnJob(const CBarBurn::Jobs& jobs) {
        return jobs.empty() ? nullptr : dynamic_cast<CBurner*>(jobs.back().get());
    }

    // The main view's part: pages first, then the bar.
    struct Forward : CView {
        CPanelBurn* page = nullptr;
        CBarBurn* bar = nullptr;
        void OnUpdate(CView*, LPARAM hint, CObject* sender) override {
            if (page != nullptr && page->GetSafeHwnd())
                page->OnUpdate(hint, sender);
            if (bar != nullptr && bar->GetSafeHwnd())
                bar->OnUpdate(hint, sender);
        }
        void OnDraw(HDC) override {}
    } view;
    albumtest::AlbumMaker maker;
    CMainDoc doc{TRUE};
    TempDir dir{"pxvn-burn-bar"};
    fs::path out;
    CWnd top;
    CPanelBurn page;
    CBarBurn bar;
    ScriptDrive drive;
    std::vector<std::string> shown;
    std::deque<int> answers;
};

// Runs step on the progress dialog once its run is over, then presses its
// button; *seen tells whether one came at all.
void WhenRunClosed(std::function<void(CDlgProcessListCtrl&)> step, bool* seen) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, step, seen] {
        auto* dialog =
            dynamic_cast<CDlgProcessListCtrl*>(CWnd::FromWidget(QApplication::activeModalWidget()));
        if (dialog == nullptr || !dialog->IsRunClosed())
            return;
        timer->stop();
        timer->deleteLater();
        *seen = true;
        step(*dialog);
        QTest::mouseClick(dialog->GetCancelButton().GetWidget(), Qt::LeftButton, {}, QPoint(6, 6));
    });
    timer->start(10);
}

}  // namespace

TEST_F(BurnBar, RecordersDecideTheModesOffered) {
    Make({dir / "rec.img"});
    EXPECT_EQ(GetAppContext()->GetPanel(PANEL_BAR_BURN), &bar);
    EXPECT_TRUE(GetAppContext()->IsPanelRouted(PANEL_BAR_BURN));
    CCtrlComboWithDisabled& modes = bar.GetModeList();
    ASSERT_EQ(modes.GetCount(), 3);
    EXPECT_EQ(modes.GetLBText(0), T(10046));
    EXPECT_EQ(modes.GetLBText(1), T(10045));
    EXPECT_EQ(modes.GetLBText(2), T(10020));
    EXPECT_EQ(bar.GetMode(), CBarBurn::kBuildAndBurn);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(modes.IsItemEnabled(i)) << i;

    // No recorder: building only, whatever was chosen before.
    bar.SelectBurnOnly();
    bar.OfferBuildOnly();
    EXPECT_EQ(bar.GetMode(), CBarBurn::kBuildOnly);
    EXPECT_TRUE(modes.IsItemEnabled(0));
    EXPECT_FALSE(modes.IsItemEnabled(1));
    EXPECT_FALSE(modes.IsItemEnabled(2));
    EXPECT_TRUE(page.IsDriveGroupGreyed());
    // The burn switch selects burn only even then: its check names the
    // missing recorder.
    bar.SelectBurnOnly();
    EXPECT_EQ(bar.GetMode(), CBarBurn::kBurnOnly);
    EXPECT_FALSE(page.IsDriveGroupGreyed());
    bar.OfferAllModes();
    EXPECT_EQ(bar.GetMode(), CBarBurn::kBuildAndBurn);
    EXPECT_TRUE(modes.IsItemEnabled(1) && modes.IsItemEnabled(2));
}

TEST_F(BurnBar, APageWithoutRecordersOffersBuildOnly) {
    Make({});
    EXPECT_EQ(bar.GetMode(), CBarBurn::kBuildOnly);
    EXPECT_FALSE(bar.GetModeList().IsItemEnabled(1));
}

TEST_F(BurnBar, EachModeSetsThePagesPartsTheDriveFilterAndTheRebuildBox) {
    Make({dir / "rec.img"});
    ChooseMode(CBarBurn::kBuildOnly);
    Click(bar.GetRebuildBox());
    ASSERT_TRUE(bar.GetRebuildFlag());
    const struct {
        int mode;
        bool video, drives;
        int mask;
        int box;
        bool boxOn;
    } rows[] = {
        {CBarBurn::kBuildOnly, true, false, 2, 1, true},
        {CBarBurn::kBurnOnly, false, true, 3, 0, false},  // shown cleared, flag kept
        {CBarBurn::kBuildAndBurn, true, true, 2, 1, true},
        {CBarBurn::kBurnOnly, false, true, 3, 0, false},
        {CBarBurn::kBuildOnly, true, false, 2, 1, true},
    };
    for (const auto& r : rows) {
        ChooseMode(r.mode);
        EXPECT_EQ(page.GetGroup(0).IsWindowEnabled() != FALSE, r.video) << r.mode;
        EXPECT_EQ(!page.IsDriveGroupGreyed(), r.drives) << r.mode;
        EXPECT_EQ(page.GetDriveChooser().GetKindMask(), r.mask) << r.mode;
        EXPECT_EQ(bar.GetRebuildBox().GetCheck(), r.box) << r.mode;
        EXPECT_EQ(bar.GetRebuildBox().IsWindowEnabled() != FALSE, r.boxOn) << r.mode;
        EXPECT_TRUE(bar.GetRebuildFlag()) << r.mode;
    }
    // A CD disc type filters for CD writers outside burn only.
    WriteSettingInt("DiscType", 1);
    ChooseMode(CBarBurn::kBuildAndBurn);
    EXPECT_EQ(page.GetDriveChooser().GetKindMask(), 1);
    Click(bar.GetRebuildBox());
    EXPECT_FALSE(bar.GetRebuildFlag());
}

TEST_F(BurnBar, TheChosenOrResetFolderIsShownAndSavedWithTheProject) {
    Make({dir / "rec.img"});
    BOOL usedDefault = FALSE;
    EXPECT_EQ(bar.GetFolderEdit().GetWindowText(), Burn().GetOutputPath(&usedDefault));
    EXPECT_FALSE(usedDefault);
    EXPECT_TRUE(bar.GetResetButton().IsWindowEnabled());

    // Reset: the default folder, and the project knows it changed.
    doc.SetModifiedFlag(FALSE);
    Click(bar.GetResetButton());
    EXPECT_EQ(Burn().GetStoredOutputPath(), "");
    EXPECT_EQ(bar.GetFolderEdit().GetWindowText(), Burn().GetOutputPath(&usedDefault));
    EXPECT_TRUE(usedDefault);
    EXPECT_FALSE(bar.GetResetButton().IsWindowEnabled());
    EXPECT_TRUE(doc.IsModified()) << "a reset folder is saved with the project";

    // Browse: the dialog starts at the folder shown; the choice is stored
    // with its separator.
    const fs::path chosen = dir / "discs";
    fs::create_directories(chosen);
    const std::string start = dir.str() + "/";
    Burn().SetOutputPath(start);
    bar.OnUpdate(0, nullptr);
    doc.SetModifiedFlag(FALSE);
    QString startedIn, title;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (d == nullptr || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        startedIn = d->directory().absolutePath();
        title = d->windowTitle();
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(chosen.string()));
        QTest::keyClick(name, Qt::Key_Return);
    });
    timer->start(10);
    Click(bar.GetBrowseButton());
    EXPECT_EQ(startedIn.toStdString(), dir.str());
    EXPECT_EQ(title.toStdString(), T(10062));
    EXPECT_EQ(Burn().GetStoredOutputPath(), chosen.string() + "/");
    EXPECT_EQ(bar.GetFolderEdit().GetWindowText(), chosen.string() + "/");
    EXPECT_TRUE(bar.GetResetButton().IsWindowEnabled());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(BurnBar, EachModeMakesItsJobs) {
    Make({dir / "rec.img"});
    AddSlide();
    ChooseScriptDrive();
    Burn().SetWriteSpeed(8);
    Burn().SetWriteMode(4);

    // Build only: the disc build alone; no recorder is asked.
    CBarBurn::Jobs jobs;
    EXPECT_TRUE(bar.BuildJobList(TRUE, FALSE, &jobs));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(dynamic_cast<CDvdEngine*>(jobs[0].get()), nullptr);
    EXPECT_EQ(drive.opened, 0);

    // Build and burn a DVD: the build, then the DVD-Video folder to the
    // chosen drive at the chosen speed, test write first; the media copies'
    // folder goes along when they are asked for.
    for (int copies : {1, 0}) {
        WriteSettingInt("SaveOrigPic", copies);
        jobs.clear();
        EXPECT_TRUE(bar.BuildJobList(TRUE, TRUE, &jobs)) << copies;
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_NE(dynamic_cast<CDvdEngine*>(jobs[0].get()), nullptr);
        CBurner* burn = BurnJob(jobs);
        ASSERT_NE(burn, nullptr);
        EXPECT_EQ(burn->GetDrive(), &drive);
        EXPECT_EQ(burn->GetKind(), 1);
        EXPECT_EQ(burn->GetSource(), Burn().GetOutputPath(nullptr));
        EXPECT_EQ(burn->GetExtraFolder(), copies ? "DATA" : "");
        EXPECT_EQ(burn->GetSpeed(), 8);
        EXPECT_EQ(burn->GetTest(), 1);
    }

    // Build and burn a VCD: the image the checks named.
    WriteSettingInt("DiscType", 0);
    Burn().SetWriteMode(2);
    jobs.clear();
    EXPECT_TRUE(bar.BuildJobList(TRUE, TRUE, &jobs));
    ASSERT_EQ(jobs.size(), 2u);
    ASSERT_NE(BurnJob(jobs), nullptr);
    EXPECT_EQ(BurnJob(jobs)->GetKind(), 0);
    EXPECT_EQ(BurnJob(jobs)->GetSource(), Burn().GetCuePath());
    EXPECT_FALSE(Burn().GetCuePath().empty());
    EXPECT_EQ(BurnJob(jobs)->GetTest(), 0);

    // Burn only: no build; the DVD-Video folder found in the output folder.
    FinishedDvd();
    jobs.clear();
    EXPECT_TRUE(bar.BuildJobList(FALSE, TRUE, &jobs));
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_NE(BurnJob(jobs), nullptr);
    EXPECT_EQ(BurnJob(jobs)->GetKind(), 1);
    EXPECT_EQ(CBurnInfo::GetDiscType(), 2);
    EXPECT_TRUE(shown.empty()) << shown.front();
}

TEST_F(BurnBar, BurningOnlyKeepsTheChosenDriveAndSpeedWhenTheSourceChangesTheDiscType) {
    WriteSettingInt("DiscType", 0);
    Make({dir / "first.img", dir / "second.img"});
    bar.SelectBurnOnly();
    CCtrlComboWithDisabled& drives = page.GetDriveChooser().GetDriveList();
    ASSERT_GE(drives.GetCount(), 2);
    drives.SetCurSel(1);
    IBurnDrive* chosen = page.GetSelectedDrive();
    Burn().SetWriteSpeed(4);
    FinishedDvd();  // a DVD build, where the settings said VCD
    CBarBurn::Jobs jobs;
    EXPECT_TRUE(bar.BuildJobList(FALSE, TRUE, &jobs));
    EXPECT_EQ(CBurnInfo::GetDiscType(), 2);
    ASSERT_NE(BurnJob(jobs), nullptr);
    EXPECT_EQ(BurnJob(jobs)->GetDrive(), chosen);
    EXPECT_EQ(BurnJob(jobs)->GetSpeed(), 4);
    EXPECT_EQ(page.GetSelectedDrive(), chosen);
    EXPECT_EQ(page.GetDriveChooser().GetKindMask(), 3);
    EXPECT_EQ(Burn().GetWriteSpeed(), 4);
}

TEST_F(BurnBar, ACheckFailingAfterTheBuildJobWasMadeRunsNothing) {
    Make({});  // no recorder to burn with
    AddSlide();
    CBarBurn::Jobs jobs;
    EXPECT_FALSE(bar.BuildJobList(TRUE, TRUE, &jobs));
    ASSERT_EQ(jobs.size(), 1u) << "the build job made before the drive check";
    ASSERT_EQ(shown, std::vector<std::string>{T(10054)});

    // Through Start the list goes with its job and no dialog comes.
    shown.clear();
    bar.SelectBurnOnly();
    ChooseMode(CBarBurn::kBuildAndBurn);
    bool dialog = false;
    WhenRunClosed([](CDlgProcessListCtrl&) {}, &dialog);
    Click(bar.GetStartButton());
    PumpMessages(50);
    EXPECT_FALSE(dialog);
    EXPECT_EQ(shown, std::vector<std::string>{T(10054)});
    EXPECT_EQ(bar.GetStartButton().GetWindowText(), T(10247));
    EXPECT_EQ(Burn().GetFlags(), 0x29);
}

TEST_F(BurnBar, StartRunsTheListAndTheCacheGoesAfterwardsWhenAskedWhateverTheOutcome) {
    Make({dir / "rec.img"});
    ChooseScriptDrive();
    FinishedDvd();
    // Ticked in a building mode, then burn only: burning rebuilds nothing,
    // so the cache stays.
    ChooseMode(CBarBurn::kBuildOnly);
    Click(bar.GetRebuildBox());
    ChooseMode(CBarBurn::kBurnOnly);
    ChooseScriptDrive();  // the burn-only filter refilled the choice
    const struct {
        int removeTemp;
        int result;  // the plug-in's: 0 written, 15 nothing written
        bool cacheLeft;
    } rows[] = {{0, 0, true}, {1, 0, false}, {1, 15, false}};
    for (const auto& r : rows) {
        WriteSettingInt("RemoveTemp", r.removeTemp);
        drive.result = r.result;
        FillCache();
        std::string during;
        int rows_ = 0;
        bool seen = false;
        WhenRunClosed(
            [&](CDlgProcessListCtrl& d) {
                during = bar.GetStartButton().GetWindowText();
                rows_ = d.GetList().GetItemCount();
            },
            &seen);
        const int written = drive.written;
        Click(bar.GetStartButton());
        EXPECT_TRUE(seen) << r.result;
        EXPECT_GT(rows_, 0);
        EXPECT_EQ(drive.written, written + 1);
        EXPECT_EQ(during, T(10059));
        EXPECT_EQ(bar.GetStartButton().GetWindowText(), T(10247));
        EXPECT_EQ(fs::exists(CacheFile()), r.cacheLeft) << r.removeTemp << " " << r.result;
    }
    EXPECT_TRUE(shown.empty()) << shown.front();
}

TEST_F(BurnBar, TheMenuRemovesTheCacheAtOnceAndGreysThePreferences) {
    Make({dir / "rec.img"});
    FillCache();
    // The menu button's menu: the cache command picked, the preferences
    // greyed until their dialog exists.
    std::vector<std::pair<UINT, bool>> items;
    CMenu::SetTestSeam([&](const CMenu& menu, POINT) {
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            if (const UINT id = menu.GetMenuItemID(i); id != 0)
                items.emplace_back(id, (menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0);
        return CBarBurn::kRemoveCacheCmd;
    });
    Click(bar.GetMenuButton());
    CMenu::SetTestSeam(nullptr);
    EXPECT_EQ(items, (std::vector<std::pair<UINT, bool>>{{CBarBurn::kRemoveCacheCmd, false},
                                                         {CBarBurn::kPrefOutputCmd, true},
                                                         {CBarBurn::kPrefBurnerCmd, true}}));
    EXPECT_FALSE(fs::exists(CacheFile()));

    // Routed from the main view, the bar takes its menu's command only.
    FillCache();
    CCmdUI state;
    state.m_nID = CBarBurn::kRemoveCacheCmd;
    EXPECT_TRUE(bar.OnCmdMsg(CBarBurn::kRemoveCacheCmd, CN_UPDATE_COMMAND_UI, &state));
    EXPECT_FALSE(bar.OnCmdMsg(CBarBurn::kPrefOutputCmd, CN_COMMAND, nullptr));
    EXPECT_TRUE(bar.OnCmdMsg(CBarBurn::kRemoveCacheCmd, CN_COMMAND, nullptr));
    EXPECT_FALSE(fs::exists(CacheFile()));
    EXPECT_TRUE(shown.empty());
}
