// The burn page over the burner plug-in loaded by the host's manager, with
// file-backed drives as the recorders: the drive and speed lists, the
// radios and their settings, the test write and the speed in the project's
// burn settings, and the page as page 3 of the page host->
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/model/BurnInfo.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "output/plugin/BurnMgr.h"
#include "platform/ui/View.h"
#include "platform/win/Window.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/PanelBurn.h"
#include "shell/PanelMgr.h"
#include "tests/support/IdleDrive.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;

namespace {

std::string T(unsigned id) {
    return LoadDecoratedString(id, 0);
}

// Sets the page up over a real document with a listening view and two image files as its drives.
// The page's window is not created here: a test calls ShowPage when it is ready for the drives to
// be read, or builds a page or chooser of its own.
class BurnPage : public ::testing::Test {
public:
    void SetUp() override {
        RegisterModelClasses();
        doc.OnNewDocument();
        doc.AddView(&view);
        // Settings outlive a single test, so both are written here to start from DVD and NTSC
        // whatever ran before.
        WriteSettingInt("DiscType", 2);
        WriteSettingInt("PAL", 0);
        UseDrives({dir / "first.img", dir / "second.img"});
        ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 700, 400}, nullptr, 0));
    }
    void TearDown() override {
        // The drives go back to the burner before the manager lets it go.
        if (host)
            host->DestroyWindow();
        page.DestroyWindow();
        top.DestroyWindow();
        CBurnMgr::Get().ReleaseBurner();
        doc.RemoveView(&view);
    }
    // The plug-in learns its drives from an environment variable, their paths joined by
    // semicolons; an empty list sets it to an empty text. The variable is set before the scan, and
    // the burner in use is let go first, so that what is listed next follows the new value.
    // Passing another folder makes the scan look there for the plug-in.
    void UseDrives(const std::vector<fs::path>& files, const char* folder = PIXVANE_BURN_FOLDER) {
        std::string listed;
        for (const fs::path& f : files)
            listed += (listed.empty() ? "" : ";") + f.string();
        ::setenv("PIXVANE_BURN_DRIVES", listed.c_str(), 1);
        CBurnMgr::Get().ReleaseBurner();
        CBurnMgr::Get().Scan(folder);
    }
    // The page shown for the first time, which reads the drives.
    void ShowPage() {
        // Created without WS_VISIBLE, because the first show reads the drives and reports to the
        // handler. A handler set after the show would miss that first report.
        ASSERT_TRUE(page.Create(WS_CHILD, RECT{0, 0, 600, 360}, &top, 4132));
        page.GetDriveChooser().SetDrivesHandler([this](BOOL has) { told.push_back(has); });
        page.ShowWindow(SW_SHOW);
    }
    CPanelBurnDrive& D() { return page.GetDriveChooser(); }
    std::vector<std::string> Entries(CComboBox& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.GetCount(); ++i)
            out.push_back(list.GetLBText(i));
        return out;
    }
    // The text in brackets is the media the drive writes, the rest is the drive's own name.
    std::string DriveEntry(const fs::path& file) { return "( DVD ) File drive " + file.string(); }
    // A real mouse click on the widget, so the control's own handling and its notification to the
    // parent are part of what is checked.
    void Click(CWnd& wnd) { QTest::mouseClick(wnd.GetWidget(), Qt::LeftButton, {}, QPoint(6, 8)); }
    CBurnInfo& Burn() { return doc.GetProject()->GetBurnInfo(); }

    // The main view's part: every update reaches the page.
    struct Forward : CView {
        // Null until a test sets it. Until then updates are recorded in got but do not reach the
        // page.
        CPanelBurn* page = nullptr;
        std::vector<LPARAM> got;
        void OnUpdate(CView*, LPARAM hint, CObject* sender) override {
            got.push_back(hint);
            // An update may come while the page has no window, before it is created or after it is
            // destroyed; it is then recorded and not passed on.
            if (page != nullptr && page->GetSafeHwnd())
                page->OnUpdate(hint, sender);
        }
        void OnDraw(HDC) override {}
    } view;
    CMainDoc doc{TRUE};
    TempDir dir{"pxvn-burn-page"};
    CWnd top;
    CPanelBurn page;
    std::unique_ptr<CPanelMgr> host;  // its own burn page takes the panel slot
    std::vector<BOOL> told;
};

TEST_F(BurnPage, TheFirstShowListsTheRecordersWithTheMediaTheyWriteAndTheFirstOnesSpeeds) {
    // No window exists yet: constructing the page is enough to take the panel slot.
    EXPECT_EQ(GetAppContext()->GetPanel(PANEL_BURN), &page);
    EXPECT_FALSE(GetAppContext()->IsPanelRouted(PANEL_BURN));
    ShowPage();
    EXPECT_TRUE(D().IsWindowVisible());
    EXPECT_EQ(
        Entries(D().GetDriveList()),
        (std::vector<std::string>{DriveEntry(dir / "first.img"), DriveEntry(dir / "second.img")}));
    EXPECT_EQ(told, std::vector<BOOL>{TRUE});
    EXPECT_EQ(D().GetDriveCount(), 2);
    EXPECT_EQ(D().GetDriveList().GetCurSel(), 0);
    IBurnDrive* first = page.GetSelectedDrive();
    ASSERT_NE(first, nullptr);
    char name[512] = {};
    first->GetName(name, sizeof name);
    EXPECT_EQ(name, "File drive " + (dir / "first.img").string());

    // "Fastest" first, then what the drive says, fastest first, as "%dx".
    const std::vector<std::string> speeds = Entries(D().GetSpeedList());
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(speeds[0], T(10211));
    // Item data 0 stands for the fastest speed, and GetSelectedSpeed returns that 0 while the
    // first entry is chosen. The other entries carry their factor, 16 for "16x".
    EXPECT_EQ(D().GetSpeedList().GetItemData(0), 0u);
    for (size_t i = 1; i < speeds.size(); ++i)
        EXPECT_EQ(speeds[i], std::to_string(D().GetSpeedList().GetItemData(int(i))) + "x");
    EXPECT_EQ(D().GetSpeedList().GetCurSel(), 0);
    EXPECT_EQ(page.GetSelectedSpeed(), 0);

    // Showing again does not read the drives again; the refresh button
    // reads the selected drive's speeds.
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
    // Still the one report from the first show, and the same drive object as before, so the list
    // was not rebuilt.
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(page.GetSelectedDrive(), first);
    Click(D().GetRefreshButton());
    EXPECT_EQ(Entries(D().GetSpeedList()), speeds);
}

namespace {

// Answers its speeds only once the user-interface thread has handled a
// timer while the drive waits for its medium, as a real drive may take
// 30 s to do.
class SlowDrive : public pixvane::test::IdleDrive {
public:
    void GetName(char* buf, int len) override { snprintf(buf, len, "slow"); }
    int GetMediaCaps() override { return 3; }
    BOOL Open() override { return calls.push_back("open"), TRUE; }
    void Close() override { calls.push_back("close"); }
    // Waits at most 400 * 5 ms = 2 s for the timer and then says not ready. If the caller blocked
    // the user-interface thread, the timer could not run, and the test would fail instead of
    // hanging.
    BOOL IsReady() override {
        calls.push_back("ready");
        offThread = std::this_thread::get_id() != uiThread;
        for (int i = 0; i < 400 && !ticked; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ticked.load();
    }
    void Eject(BOOL unlock) override { calls.push_back("eject " + std::to_string(unlock)); }
    // Twelve speeds: more than the first array holds.
    int GetSpeeds(int* out, int max) override {
        calls.push_back("speeds " + std::to_string(max));
        for (int i = 0; i < std::min(max, 12); ++i)
            out[i] = 48 - 4 * i;
        return 12;
    }

    // Taken when the object is built, so a SlowDrive has to be created on the user-interface
    // thread for offThread to mean anything.
    std::thread::id uiThread = std::this_thread::get_id();
    // Atomic because the timer sets it on the user-interface thread while IsReady polls it on the
    // helper thread.
    std::atomic<bool> ticked{false};
    bool offThread = false;
    std::vector<std::string> calls;  // helper thread, read after the join
};

}  // namespace

TEST_F(BurnPage, ADrivesSpeedsAreReadWhileTheWindowStaysLiveAndARefillWaitsForThem) {
    ShowPage();
    SlowDrive slow;
    CCtrlComboWithDisabled& drives = D().GetDriveList();
    const int item = drives.AddString("( VCD/SVCD DVD ) slow");
    // Cast to IBurnDrive first, since item data is read back as that type; the address of the
    // derived object need not be that of its base.
    drives.SetItemData(item, reinterpret_cast<UINT_PTR>(static_cast<IBurnDrive*>(&slow)));
    drives.SetCurSel(item);
    // This timer can fire only if messages are handled while the SendMessage below is still
    // waiting for the drive.
    QTimer::singleShot(30, [&slow] { slow.ticked = true; });
    // SetCurSel does not notify the parent, so the message a user's choice would cause is sent by
    // hand. It returns once the speeds are listed.
    D().SendMessage(WM_COMMAND, MAKEWPARAM(CPanelBurnDrive::kDriveListId, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(drives.GetSafeHwnd()));
    EXPECT_TRUE(slow.offThread);
    // The first call has room for 10 speeds, the answer 12 leads to a second one with room for 12.
    // The drive is open during both and closed at the end.
    EXPECT_EQ(slow.calls, (std::vector<std::string>{"open", "ready", "speeds 10", "speeds 12",
                                                    "eject 0", "close"}));
    std::vector<std::string> expected{T(10211)};
    for (int i = 0; i < 12; ++i)
        expected.push_back(std::to_string(48 - 4 * i) + "x");
    EXPECT_EQ(Entries(D().GetSpeedList()), expected);
    // Entry 0 is "fastest", so 48, 44 and 40 stand at 1, 2 and 3.
    EXPECT_EQ(D().GetSpeedList().GetItemData(3), 40u);
    EXPECT_EQ(D().GetSpeedList().GetCurSel(), 0);

    // A driver change meanwhile refills the list only once the drive is
    // closed again.
    slow.ticked = false;
    slow.calls.clear();
    // Runs while the refresh below waits in IsReady. The count of 3, two file drives and the slow
    // one, shows that the hint has not yet rebuilt the list. This must be checked before ticked is
    // set, because after that the drive may finish at any moment.
    QTimer::singleShot(30, [this, &slow] {
        page.OnUpdate(0x2108, nullptr);
        EXPECT_EQ(D().GetDriveList().GetCount(), 3);
        slow.ticked = true;
    });
    Click(D().GetRefreshButton());
    EXPECT_EQ(slow.calls.back(), "close");
    // The first report came from the first show, the second from the refill that had been put off.
    // The refill also drops the slow drive's entry, which the test had added by hand.
    EXPECT_EQ(told, (std::vector<BOOL>{TRUE, TRUE}));
    EXPECT_EQ(Entries(drives), (std::vector<std::string>{DriveEntry(dir / "first.img"),
                                                         DriveEntry(dir / "second.img")}));
}

TEST_F(BurnPage, AChooserClosedWhileADriveWaitsIsLeftAloneByTheReturningCall) {
    // A chooser of its own rather than the page's, so that it can be deleted while its call is
    // still running.
    auto chooser = std::make_unique<CPanelBurnDrive>();
    ASSERT_TRUE(chooser->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 600, 200}, &top, 4133));
    SlowDrive slow;
    CCtrlComboWithDisabled& drives = chooser->GetDriveList();
    // Leaves the slow drive as the sole entry, so index 0 is certain to be it.
    drives.ResetContent();
    drives.SetItemData(drives.AddString("slow"),
                       reinterpret_cast<UINT_PTR>(static_cast<IBurnDrive*>(&slow)));
    drives.SetCurSel(0);
    QTimer::singleShot(30, [&] {
        // The chooser is deleted before the drive is released from its wait, so the call is bound
        // to return to an object that no longer exists. The other order could let the call finish
        // first and prove nothing.
        chooser.reset();
        slow.ticked = true;
    });
    drives.GetParent()->SendMessage(WM_COMMAND,
                                    MAKEWPARAM(CPanelBurnDrive::kDriveListId, CBN_SELCHANGE),
                                    reinterpret_cast<LPARAM>(drives.GetSafeHwnd()));
    // The reference drives points into the deleted chooser by now, so just the pointer and the
    // slow drive are looked at.
    EXPECT_EQ(chooser, nullptr);
    // The drive must be closed even though nobody is left to show its speeds.
    EXPECT_EQ(slow.calls.back(), "close");
}

TEST_F(BurnPage, HeldDrivesOutliveARefillAskedForMeanwhile) {
    ShowPage();
    IBurnDrive* held = page.GetSelectedDrive();
    ASSERT_NE(held, nullptr);
    // A burn job needs its drive object to stay valid. While the drives are held, neither the
    // refresh button nor the driver change hint may free them, so the pointer taken before is
    // still good and still selected.
    D().HoldDrives();
    Click(D().GetRefreshButton());
    page.OnUpdate(0x2108, nullptr);
    char name[256] = {};
    held->GetName(name, int(sizeof name));  // still the listed drive, not freed
    EXPECT_EQ("( DVD ) " + std::string(name), DriveEntry(dir / "first.img"));
    EXPECT_EQ(page.GetSelectedDrive(), held);
    D().ReleaseDrives();
    EXPECT_EQ(Entries(D().GetDriveList()), (std::vector<std::string>{DriveEntry(dir / "first.img"),
                                                                     DriveEntry(dir / "second.img")}));
}

TEST_F(BurnPage, WithoutRecorderOrPlugInTheListSaysSoAndNoDriveIsChosen) {
    const struct {
        const char* what;
        bool plugIn;
    } cases[] = {{"plug-in without recorders", true}, {"no plug-in library", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With the plug-in's folder the plug-in is found but has no drives to offer; the temporary
        // folder holds no plug-in at all. The page has to look the same in both cases.
        UseDrives({}, c.plugIn ? PIXVANE_BURN_FOLDER : dir.path().c_str());
        told.clear();
        CPanelBurn lonely;
        ASSERT_TRUE(lonely.Create(WS_CHILD, RECT{0, 0, 600, 360}, &top, 4133));
        lonely.GetDriveChooser().SetDrivesHandler([this](BOOL has) { told.push_back(has); });
        lonely.ShowWindow(SW_SHOW);
        CPanelBurnDrive& d = lonely.GetDriveChooser();
        EXPECT_EQ(Entries(d.GetDriveList()), std::vector<std::string>{T(10340)});
        // The message is an ordinary selected row with no drive behind it, so code that needs a
        // drive must go by GetSelectedDrive or HasDrives and not by the list's selection.
        EXPECT_EQ(d.GetDriveList().GetCurSel(), 0);
        EXPECT_EQ(lonely.GetSelectedDrive(), nullptr);
        EXPECT_FALSE(d.HasDrives());
        EXPECT_EQ(told, std::vector<BOOL>{FALSE});
        EXPECT_EQ(Entries(d.GetSpeedList()), std::vector<std::string>{T(10211)});
        // Closed in every pass, because the next pass releases the burner.
        lonely.DestroyWindow();
    }
}

TEST_F(BurnPage, TheDiscTypeFiltersTheRecordersAndADriverChangeRefillsThem) {
    // The page hears of its own radios through the document's views, so the view has to forward
    // the updates here.
    view.page = &page;
    WriteSettingInt("DiscType", 0);
    ShowPage();
    // The file drives write DVDs only: usable for any kind (mask 3) until
    // the disc type says VCD.
    page.OnUpdate(0x2107, nullptr);
    // Bit 1 of the mask takes recorders for VCD and SVCD, bit 2 those for DVD. The file drives
    // have just the DVD bit, so with disc type 0 both rows stay in the list but neither can be
    // used, and no drive counts as selected.
    EXPECT_EQ(D().GetKindMask(), 1);
    EXPECT_FALSE(D().GetDriveList().IsItemEnabled(0));
    EXPECT_FALSE(D().GetDriveList().IsItemEnabled(1));
    EXPECT_EQ(page.GetSelectedDrive(), nullptr);

    // The DVD radio tells every view; the page filters again and picks the
    // first usable drive.
    Click(page.GetVidProp().GetRadio(CPanelBurnVidProp::kDvdId));
    EXPECT_EQ(GetSettingInt("DiscType", -1), 2);
    // One click, one hint. It travels from the radio through the document to the view and back to
    // the page, where it changes the mask from 1 to 2.
    EXPECT_EQ(view.got, std::vector<LPARAM>{0x2107});
    EXPECT_EQ(D().GetKindMask(), 2);
    EXPECT_TRUE(D().GetDriveList().IsItemEnabled(0));
    EXPECT_EQ(D().GetDriveList().GetCurSel(), 0);
    EXPECT_NE(page.GetSelectedDrive(), nullptr);

    // Every drive in burn-only mode.
    page.FilterDrives(3);
    EXPECT_EQ(D().GetKindMask(), 3);
    EXPECT_TRUE(D().GetDriveList().IsItemEnabled(1));

    // A new driver setting lists the recorders anew, with the kind mask.
    page.FilterDrives(1);
    page.OnUpdate(0x2108, nullptr);
    EXPECT_EQ(told, (std::vector<BOOL>{TRUE, TRUE}));
    EXPECT_EQ(D().GetDriveCount(), 2);
    // The refill has made new rows, and they are disabled like the old ones: the mask set before
    // it still applies.
    EXPECT_FALSE(D().GetDriveList().IsItemEnabled(0));
}

TEST_F(BurnPage, TheRadiosWriteTheSettingsAndFollowThemOnEveryOutputChange) {
    view.page = &page;
    ShowPage();
    CPanelBurnVidProp& v = page.GetVidProp();
    // The first show takes both radios from the settings written in SetUp.
    EXPECT_EQ(v.GetRadio(CPanelBurnVidProp::kDvdId).GetCheck(), 1);
    EXPECT_EQ(v.GetRadio(CPanelBurnVidProp::kNtscId).GetCheck(), 1);
    // One tip over both TV radios, one over each disc type.
    const struct {
        int tip;
        UINT radio;
        unsigned text;
    } tips[] = {{0, CPanelBurnVidProp::kPalId, 10344},
                {0, CPanelBurnVidProp::kNtscId, 10344},
                {1, CPanelBurnVidProp::kVcdId, 10346},
                {2, CPanelBurnVidProp::kSvcdId, 10345},
                {3, CPanelBurnVidProp::kDvdId, 10343}};
    for (const auto& t : tips) {
        std::string text;
        EXPECT_TRUE(v.GetTip(t.tip).GetToolInfo(&v.GetRadio(t.radio), 0, &text, nullptr));
        EXPECT_EQ(text, T(t.text)) << t.radio;
    }

    // Cleared so that the next check sees the click's own effect.
    doc.SetModifiedFlag(FALSE);
    Click(v.GetRadio(CPanelBurnVidProp::kPalId));
    EXPECT_EQ(GetSettingInt("PAL", -1), 1);
    EXPECT_EQ(v.GetRadio(CPanelBurnVidProp::kNtscId).GetCheck(), 0);
    EXPECT_TRUE(doc.IsModified());
    // The TV system changes the setting and marks the document but sends no update, unlike the
    // disc type below.
    EXPECT_TRUE(view.got.empty());

    const struct {
        UINT radio;
        int type;
    } types[] = {{CPanelBurnVidProp::kVcdId, 0},
                 {CPanelBurnVidProp::kSvcdId, 1},
                 {CPanelBurnVidProp::kDvdId, 2}};
    // DVD is checked at the start and comes last here, so every click really changes the choice.
    for (const auto& t : types) {
        view.got.clear();
        Click(v.GetRadio(t.radio));
        EXPECT_EQ(GetSettingInt("DiscType", -1), t.type) << t.radio;
        EXPECT_EQ(view.got, std::vector<LPARAM>{0x2107}) << t.radio;
    }

    // Changed elsewhere (the burn bar's checks, the preferences): the radios
    // follow on the output hint.
    WriteSettingInt("DiscType", 1);
    WriteSettingInt("PAL", 0);
    // This hint leaves the radios alone: DVD stays checked although the setting already says 1.
    // The output hint 0x2107 then makes them read both settings again.
    page.OnUpdate(0x2103, nullptr);
    EXPECT_EQ(v.GetRadio(CPanelBurnVidProp::kDvdId).GetCheck(), 1);
    page.OnUpdate(0x2107, nullptr);
    EXPECT_EQ(v.GetRadio(CPanelBurnVidProp::kSvcdId).GetCheck(), 1);
    EXPECT_EQ(v.GetRadio(CPanelBurnVidProp::kDvdId).GetCheck(), 0);
    EXPECT_EQ(v.GetRadio(CPanelBurnVidProp::kVcdId).GetCheck(), 0);
    EXPECT_EQ(v.GetRadio(CPanelBurnVidProp::kNtscId).GetCheck(), 1);
    EXPECT_EQ(v.GetRadio(CPanelBurnVidProp::kPalId).GetCheck(), 0);

    // Greyed with the part, and back.
    page.EnablePart(0, FALSE);
    EXPECT_FALSE(page.GetGroup(0).IsWindowEnabled());
    EXPECT_FALSE(v.GetRadio(CPanelBurnVidProp::kPalId).IsWindowEnabled());
    page.EnablePart(0, TRUE);
    EXPECT_TRUE(v.GetRadio(CPanelBurnVidProp::kDvdId).IsWindowEnabled());
}

TEST_F(BurnPage, TestWriteAndSpeedLandInTheBurnSettings) {
    // Write mode 2 is the normal write, 4 the test write, and speed 0 the fastest.
    EXPECT_EQ(Burn().GetWriteMode(), 2);
    EXPECT_EQ(Burn().GetWriteSpeed(), 0);
    ShowPage();
    doc.SetModifiedFlag(FALSE);
    Click(D().GetTestBox());
    EXPECT_TRUE(page.IsTestWrite());
    EXPECT_EQ(Burn().GetWriteMode(), 4);
    EXPECT_TRUE(doc.IsModified());
    // Any later update shows the write mode.
    Burn().SetWriteMode(2);
    page.OnUpdate(0, nullptr);
    EXPECT_FALSE(page.IsTestWrite());
    Burn().SetWriteMode(4);
    page.OnUpdate(0x2103, nullptr);
    EXPECT_TRUE(page.IsTestWrite());

    // The chosen speed is what the burn job is given; reading the speeds
    // again keeps it while the drive offers it, else starts from the fastest.
    SlowDrive offering;  // 48x down to 4x
    // Set beforehand, so IsReady returns at once and no timer is needed.
    offering.ticked = true;
    CCtrlComboWithDisabled& drives = D().GetDriveList();
    drives.SetCurSel(drives.AddString("offering"));
    drives.SetItemData(drives.GetCurSel(),
                       reinterpret_cast<UINT_PTR>(static_cast<IBurnDrive*>(&offering)));
    // Stands in for the message a user's choice would send, as SetCurSel alone changes nothing in
    // the burn settings.
    const auto notify = [this](CWnd& list, UINT id) {
        D().SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(list.GetSafeHwnd()));
    };
    CCtrlComboBox& speeds = D().GetSpeedList();
    notify(drives, CPanelBurnDrive::kDriveListId);
    ASSERT_EQ(speeds.GetItemData(3), 40u);
    speeds.SetCurSel(3);
    notify(speeds, CPanelBurnDrive::kSpeedListId);
    EXPECT_EQ(Burn().GetWriteSpeed(), 40);
    // Reads the speeds again. The drive still offers 40, so that entry is selected again and the
    // project keeps its value.
    notify(drives, CPanelBurnDrive::kDriveListId);
    EXPECT_EQ(Burn().GetWriteSpeed(), 40);
    EXPECT_EQ(page.GetSelectedSpeed(), 40);
    // A speed the drive does not offer, added by hand. It can be chosen, but the next reading no
    // longer finds 999 in the list, so both the selection and the project's speed go back to 0,
    // the fastest.
    speeds.SetItemData(speeds.AddString("999x"), 999);
    speeds.SetCurSel(speeds.GetCount() - 1);
    notify(speeds, CPanelBurnDrive::kSpeedListId);
    EXPECT_EQ(Burn().GetWriteSpeed(), 999);
    notify(drives, CPanelBurnDrive::kDriveListId);
    EXPECT_EQ(Burn().GetWriteSpeed(), 0);
    EXPECT_EQ(speeds.GetCurSel(), 0);

    // Greyed labels and lists with the drive part; the refresh button stays.
    page.EnablePart(1, FALSE);
    EXPECT_FALSE(D().GetDriveList().IsWindowEnabled());
    EXPECT_FALSE(D().GetTestBox().IsWindowEnabled());
    EXPECT_TRUE(D().GetRefreshButton().IsWindowEnabled());
    EXPECT_TRUE(page.IsDriveGroupGreyed());
    page.EnablePart(1, TRUE);
    EXPECT_TRUE(D().GetSpeedList().IsWindowEnabled());
    EXPECT_FALSE(page.IsDriveGroupGreyed());
}

// The radios and the recorder's controls sit in windows inside the group
// boxes; Tab still walks them all, landing on a group's checked radio.
TEST_F(BurnPage, TabWalksTheRadiosAndTheRecordersControlsRound) {
    ShowPage();
    // Keyboard focus needs an active window, and the keys below are sent to whichever widget has
    // the focus.
    top.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top.GetWidget()));
    CPanelBurnVidProp& v = page.GetVidProp();
    CWnd* ntsc = &v.GetRadio(CPanelBurnVidProp::kNtscId);
    CWnd* dvd = &v.GetRadio(CPanelBurnVidProp::kDvdId);
    // The checked radio of each group is its one stop, so the walk is NTSC, DVD, the drive list,
    // the test box, the speeds and the refresh button, then NTSC again. Shift reverses it, also
    // across the wrap.
    const struct {
        CWnd* from;
        Qt::KeyboardModifiers mods;
        CWnd* to;
    } steps[] = {{ntsc, {}, dvd},
                 {dvd, {}, &D().GetDriveList()},
                 {&D().GetDriveList(), {}, &D().GetTestBox()},
                 {&D().GetTestBox(), {}, &D().GetSpeedList()},
                 {&D().GetSpeedList(), {}, &D().GetRefreshButton()},
                 {&D().GetRefreshButton(), {}, ntsc},
                 {ntsc, Qt::ShiftModifier, &D().GetRefreshButton()},
                 {&D().GetDriveList(), Qt::ShiftModifier, dvd},
                 {dvd, Qt::ShiftModifier, ntsc}};
    for (const auto& s : steps) {
        // Every step sets its own start, so a wrong landing does not upset the steps after it.
        s.from->SetFocus();
        ASSERT_EQ(CWnd::GetFocus(), s.from);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, s.mods);
        EXPECT_EQ(CWnd::GetFocus(), s.to)
            << s.from->GetDlgCtrlID() << " to " << s.to->GetDlgCtrlID();
    }
}

TEST_F(BurnPage, ThePageHostShowsItAsPageThree) {
    host = std::make_unique<CPanelMgr>();
    ASSERT_TRUE(host->Create(RECT{0, 0, 700, 400}, &top, 4000));
    CPanelBurn& burn = host->GetBurnPage();
    // The host brings its own burn page, which takes the panel slot over from the fixture's page.
    EXPECT_EQ(GetAppContext()->GetPanel(PANEL_BURN), &burn);
    EXPECT_EQ(host->GetPage(3), &burn);
    EXPECT_FALSE(burn.IsWindowVisible());
    host->ShowPage(3);
    EXPECT_EQ(host->GetCurrentPage(), &burn);
    EXPECT_TRUE(burn.IsWindowVisible());
    // The page was hidden until now, so it is this first show that has read the two drives.
    EXPECT_EQ(burn.GetDriveChooser().GetDriveCount(), 2);
    RECT r{};
    burn.GetClientRect(&r);
    // Wider than 400 in a host of 700, which shows that the host has given the page its size.
    EXPECT_GT(r.right, 400);
    // Updates pass through the host to the page.
    WriteSettingInt("PAL", 1);
    host->OnUpdate(0x2107, nullptr);
    EXPECT_EQ(burn.GetVidProp().GetRadio(CPanelBurnVidProp::kPalId).GetCheck(), 1);
    host->ShowPage(0);
    EXPECT_FALSE(burn.IsWindowVisible());
}

}  // namespace
