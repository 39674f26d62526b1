// The burn bar beside the burn page, whose recorders are file-backed drives:
// the modes it offers and applies to the page and the rebuild box, the job
// list each mode makes, and a run of the list in the progress dialog.
#include "tests/shell/BarBurnFixture.h"

using namespace pixvane::test::burnbar;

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
