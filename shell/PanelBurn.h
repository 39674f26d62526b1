#pragma once

// The burn page, shown while the burn bar is the active bar: the video
// properties (TV system and disc type, kept in the settings) and the drive
// chooser (the burner plug-in's recorders with the media they write, the
// test-write box and the write speed, kept in the project's burn settings).
// The burn bar reads the chosen drive, test write and speed from here.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlPanel.h"
#include "output/plugin/IBurn.h"
#include "platform/mfc/Object.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/Wnd.h"

class CBurnInfo;
// Static.h is kept out of this header: its style names clash with the
// caption styles of the project model.
class CStatic;

// The current project's burn settings (null without a project), and the
// main document's update of all views; kept apart from the page's windows.
CBurnInfo* CurrentBurnInfo();
void UpdateAllViewsOfMainDoc(LPARAM hint, CObject* sender);

class CPanelBurnVidProp : public CWnd {
public:
    enum : UINT {
        kPalId = 8464,
        kNtscId = 8465,
        kVcdId = 8466,
        kSvcdId = 8467,
        kDvdId = 8468,
        kDividerId = 8469,
    };
    static constexpr LPARAM kHintOutputChanged = 0x2107;

    CPanelBurnVidProp();
    ~CPanelBurnVidProp() override;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void EnableAll(BOOL enable);
    // The radios as the settings are now.
    void Refresh();
    CCtrlBtnMacRadio& GetRadio(UINT id);
    CToolTipCtrl& GetTip(int index) { return m_tips[index]; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    void ChooseDiscType(int type);

    std::unique_ptr<CStatic> m_divider;
    CCtrlBtnMacRadio m_pal, m_ntsc, m_vcd, m_svcd, m_dvd;
    CToolTipCtrl m_tips[4];
    struct Sender : CObject {};
    Sender m_sender;  // the hint object of the disc-type broadcast
};

class CPanelBurnDrive : public CWnd {
public:
    enum : UINT {
        kDriveListId = 8337,
        kDriveLabelId = 8338,
        kTestBoxId = 8339,
        kTestLabelId = 8340,
        kSpeedListId = 8341,
        kSpeedLabelId = 8342,
        kRefreshId = 8343,
    };
    static constexpr int kMaxDrives = 10;
    static constexpr LPARAM kHintOutputChanged = 0x2107;
    static constexpr LPARAM kHintDriverChanged = 0x2108;

    CPanelBurnDrive();
    ~CPanelBurnDrive() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The burner's recorders, each enabled when it writes a kind of the
    // kind mask; the first usable one selected with its speeds.
    void FillDriveList();
    void FilterDrives(int mask);
    BOOL SelectFirstUsable();
    // The selected drive's speeds, fastest first, after "fastest".
    void FillSpeedList();
    void SetHasDrives(BOOL has);
    // While a burn's checks and jobs use a listed drive, a refill asked for
    // meanwhile waits, so that the drive is not freed under them.
    void HoldDrives() { ++m_busy; }
    void ReleaseDrives() { EndBusy(); }
    void OnUpdate(LPARAM hint);
    // Lists, check box and label colours; not the refresh button.
    void EnableChoices(BOOL enable);

    // The chosen drive (null when none), borrowed by the burn bar and the
    // burn job; it lives until the list is refilled.
    IBurnDrive* GetSelectedDrive() const;
    // 0: the drive's fastest.
    int GetSelectedSpeed() const;
    BOOL IsTestWrite() const;
    BOOL HasDrives() const { return m_hasDrives; }
    int GetKindMask() const { return m_kindMask; }
    int GetDriveCount() const { return m_count; }
    // Told whether recorders exist after each fill; the burn bar offers its
    // modes by it.
    void SetDrivesHandler(std::function<void(BOOL has)> handler) {
        m_onDrives = std::move(handler);
    }

    CCtrlComboWithDisabled& GetDriveList() { return m_driveList; }
    CCtrlComboBox& GetSpeedList() { return m_speedList; }
    CCtrlCheckBoxMac& GetTestBox() { return m_testBox; }
    CCtrlBtnMac& GetRefreshButton() { return m_refresh; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnShowWindow(BOOL show, UINT status) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    void OnTestWrite();
    void FreeDrives();
    // Device calls wait on a helper thread while messages are handled; a
    // fill asked for meanwhile runs once the running one has ended.
    bool Busy();
    void EndBusy();
    void DoFillDriveList();
    void DoFillSpeedList();

    // Outlives the page while a device call is out: a page closed meanwhile
    // hands its drives here, and the returning call frees them.
    struct Life {
        bool alive = true;
        IBurn* burner = nullptr;
        std::vector<IBurnDrive*> left;
    };
    // After a device call: false when the page went meanwhile.
    static bool Survived(const std::shared_ptr<Life>& life);

    CBurnInfo* m_burn = nullptr;  // the project's, not owned
    std::shared_ptr<Life> m_life = std::make_shared<Life>();
    IBurn* m_burner = nullptr;    // the burner manager's
    IBurnDrive* m_drives[kMaxDrives] = {};
    int m_caps[kMaxDrives] = {};  // of drive i, the list's entry i
    int m_count = 0;
    int m_kindMask = 3;
    BOOL m_hasDrives = FALSE;
    BOOL m_enabled = TRUE;
    int m_busy = 0;
    bool m_drivesPending = false;
    bool m_speedsPending = false;
    std::function<void(BOOL)> m_onDrives;

    CCtrlComboWithDisabled m_driveList;
    std::unique_ptr<CStatic> m_driveLabel, m_testLabel, m_speedLabel;
    CCtrlCheckBoxMac m_testBox;
    CCtrlComboBox m_speedList;
    CCtrlBtnMac m_refresh;
};

class CPanelBurn : public CCtrlPanel {
public:
    enum : UINT {
        kBackgroundId = 8480,
        kVidGroupId = 8482,
        kVidPropId = 8483,
        kDriveGroupId = 8484,
        kDriveId = 8485,
    };

    CPanelBurn();
    ~CPanelBurn() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // part 0 the video properties, 1 the drive choice.
    void EnablePart(int part, BOOL enable);
    void FilterDrives(int mask);
    IBurnDrive* GetSelectedDrive() const { return m_drive.GetSelectedDrive(); }
    int GetSelectedSpeed() const { return m_drive.GetSelectedSpeed(); }
    BOOL IsTestWrite() const { return m_drive.IsTestWrite(); }
    void OnUpdate(LPARAM hint, CObject* sender);

    CPanelBurnVidProp& GetVidProp() { return m_vidProp; }
    CPanelBurnDrive& GetDriveChooser() { return m_drive; }
    CGroupBox& GetGroup(int part) { return part == 0 ? m_vidGroup : m_driveGroup; }
    bool IsDriveGroupGreyed() const { return m_driveGreyed; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnShowWindow(BOOL show, UINT status) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    std::unique_ptr<CStatic> m_background;
    CGroupBox m_vidGroup, m_driveGroup;
    CPanelBurnVidProp m_vidProp;
    CPanelBurnDrive m_drive;
    // The drive chooser shows, and reads the drives, with the first show.
    bool m_firstShow = true;
    bool m_driveGreyed = false;
};
