/*
 * Shows the burn page with two child panels: one edits the TV system and disc type kept in
 * CBurnInfo, the other lists the recorders and their write speeds. A new disc type is broadcast as
 * kHintOutputChanged, and on that hint the page refreshes the radios and greys the drives that
 * cannot write that type. Slow device calls run inside WhilePumping, during which another fill can
 * be requested or the drive panel destroyed. A busy counter with pending flags therefore queues
 * the fills, and a shared Life record outlasts the panel to tell the waiting code whether it may
 * still touch it.
 */
#include "shell/PanelBurn.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "controls/FontMgr.h"
#include "core/model/BurnInfo.h"
#include "output/plugin/BurnMgr.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Static.h"
#include "platform/ui/SysColor.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/WhilePumping.h"

namespace {

constexpr int kDiscVcd = 0, kDiscSvcd = 1, kDiscDvd = 2;
constexpr COLORREF kGreyed = RGB(0xAA, 0xAA, 0xAA);
// A combo's window is its selection field here; its list drops below.
constexpr int kFieldHeight = 22;

std::string Text(unsigned id) {
    return LoadDecoratedString(id, 0);
}

// The page's own background: the window colour, white in a light theme.
HBRUSH PageBrush() {
    return GetSysColorBrush(COLOR_WINDOW);
}

// Shows the wait cursor while it lives.
}  // namespace

// ------------------------------------------------------------ video properties

CPanelBurnVidProp::CPanelBurnVidProp() : m_divider(std::make_unique<CStatic>()) {}

CPanelBurnVidProp::~CPanelBurnVidProp() {
    // The members are destroyed only after this body, so the window goes while the radios and tips
    // still exist.
    DestroyWindow();
}

BOOL CPanelBurnVidProp::Create(const RECT& rect, CWnd* parent, UINT id) {
    // Transparent, so the group box's frame shows around the radios; a
    // control parent, so the page's Tab walks into it.
    return CreateEx(WS_EX_TRANSPARENT | WS_EX_CONTROLPARENT, "Video generation properties",
                    WS_CHILD | WS_VISIBLE, rect, parent, id);
}

int CPanelBurnVidProp::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    // WS_GROUP on the PAL and VCD radios starts two separate groups, so picking a disc type does
    // not clear the TV system. The rectangles are empty because OnSize places the controls.
    const DWORD radio = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
    if (!m_divider->Create("", WS_CHILD | WS_VISIBLE, none, this, kDividerId) ||
        !m_pal.Create(Text(10222).c_str(), radio | WS_GROUP, none, this, kPalId) ||
        !m_ntsc.Create(Text(10215).c_str(), radio, none, this, kNtscId) ||
        !m_vcd.Create(Text(10266).c_str(), radio | WS_GROUP, none, this, kVcdId) ||
        !m_svcd.Create(Text(10254).c_str(), radio, none, this, kSvcdId) ||
        !m_dvd.Create(Text(10193).c_str(), radio, none, this, kDvdId))
        return -1;
    Refresh();

    // Loaded once for the process.
    static const std::string tips[4] = {Text(10344), Text(10346), Text(10345), Text(10343)};
    // Entry i of tools belongs to entry i of tips, so both arrays must keep the same order. NTSC
    // is left out here because it shares the tip of PAL.
    CWnd* tools[4] = {&m_pal, &m_vcd, &m_svcd, &m_dvd};
    for (int i = 0; i < 4; ++i) {
        m_tips[i].Create(this, 0x2);
        m_tips[i].AddTool(tools[i], tips[i].c_str(), nullptr, 0);
        // The delay is in milliseconds, so a tip stays up for 20 seconds.
        m_tips[i].SetDelayTime(TTDT_AUTOPOP, 20000);
        m_tips[i].Activate(TRUE);
    }
    // One tip covers both TV radios.
    m_tips[0].AddTool(&m_ntsc, tips[0].c_str(), nullptr, 0);
    return 0;
}

void CPanelBurnVidProp::Refresh() {
    const BOOL pal = CBurnInfo::IsPal();
    m_pal.SetCheck(pal ? 1 : 0);
    m_ntsc.SetCheck(pal ? 0 : 1);
    const int type = CBurnInfo::GetDiscType();
    // VCD is the fallback: a stored type that is neither SVCD nor DVD checks this radio, so
    // exactly one of the three is always set.
    m_vcd.SetCheck(type != kDiscSvcd && type != kDiscDvd ? 1 : 0);
    m_svcd.SetCheck(type == kDiscSvcd ? 1 : 0);
    m_dvd.SetCheck(type == kDiscDvd ? 1 : 0);
}

// An id that is none of the first four yields the DVD radio, so the caller gets a valid reference
// for any number.
CCtrlBtnMacRadio& CPanelBurnVidProp::GetRadio(UINT id) {
    switch (id) {
        case kPalId:
            return m_pal;
        case kNtscId:
            return m_ntsc;
        case kVcdId:
            return m_vcd;
        case kSvcdId:
            return m_svcd;
        default:
            return m_dvd;
    }
}

void CPanelBurnVidProp::EnableAll(BOOL enable) {
    for (CWnd* radio : std::initializer_list<CWnd*>{&m_pal, &m_ntsc, &m_vcd, &m_svcd, &m_dvd})
        radio->EnableWindow(enable);
}

BOOL CPanelBurnVidProp::PreTranslateMessage(MSG* msg) {
    // Mouse messages over a radio go to the radio and not to this panel, so the tips have to see
    // them here, before they are dispatched.
    for (CToolTipCtrl& tip : m_tips)
        tip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

void CPanelBurnVidProp::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A size message can arrive before OnCreate has made the children, when there is nothing to
    // place.
    if (!m_pal.GetSafeHwnd())
        return;
    // The radios are spread around one fifth and three fifths of the width, with the divider just
    // past two fifths. At cx = 423 PAL starts at 24, NTSC at 104, the divider at 174, VCD at 193,
    // SVCD at 273 and DVD at 353, ending at 413.
    m_divider->MoveWindow(2 * cx / 5 + 5, 15, 2, std::max(0, cy - 22));
    m_pal.MoveWindow(cx / 5 - 60, 20, 70, 20);
    m_ntsc.MoveWindow(cx / 5 + 20, 20, 70, 20);
    m_vcd.MoveWindow(3 * cx / 5 - 60, 20, 70, 20);
    m_svcd.MoveWindow(3 * cx / 5 + 20, 20, 70, 20);
    m_dvd.MoveWindow(3 * cx / 5 + 100, 20, 60, 20);
}

BOOL CPanelBurnVidProp::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The range test needs the five radio ids to lie between kPalId and kDvdId; other ids and
    // notifications go to the base class.
    if (HIWORD(wParam) != BN_CLICKED || id < kPalId || id > kDvdId)
        return CWnd::OnCommand(wParam, lParam);
    if (id == kPalId || id == kNtscId) {
        // The TV system is a static setting, so it is stored even without a current burn info;
        // only the notification needs the object.
        CBurnInfo::SetPal(id == kPalId ? 1 : 0);
        if (CBurnInfo* burn = CurrentBurnInfo())
            burn->NotifyOwner();
    } else {
        ChooseDiscType(id == kVcdId ? kDiscVcd : id == kSvcdId ? kDiscSvcd : kDiscDvd);
    }
    return TRUE;
}

void CPanelBurnVidProp::ChooseDiscType(int type) {
    // The type is stored before the broadcast, because the receivers read it back with GetDiscType
    // to filter the drives and set the radios.
    CBurnInfo::SetDiscType(type);
    UpdateAllViewsOfMainDoc(kHintOutputChanged, &m_sender);
}

HBRUSH CPanelBurnVidProp::OnCtlColor(HDC dc, CWnd* wnd, UINT) {
    // The divider is a thin grey line, seen on light and dark pages.
    if (wnd == m_divider.get())
        return GetSysColorBrush(COLOR_GRAYTEXT);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return PageBrush();
}

// ------------------------------------------------------------ drive chooser

CPanelBurnDrive::CPanelBurnDrive()
    : m_driveLabel(std::make_unique<CStatic>()),
      m_testLabel(std::make_unique<CStatic>()),
      m_speedLabel(std::make_unique<CStatic>()) {}

CPanelBurnDrive::~CPanelBurnDrive() {
    // With a device call still running, the drives cannot be freed here, as the call may be using
    // one. They are handed to the Life record, and FreeDrives below returns at once because m_busy
    // is raised; Survived frees them when the call is over. Without a running call FreeDrives
    // releases them now.
    m_life->alive = false;
    if (m_busy > 0) {
        m_life->burner = m_burner;
        m_life->left.assign(m_drives, m_drives + m_count);
    }
    FreeDrives();
    DestroyWindow();
}

// Called after each WhilePumping with the caller's own copy of the record, since the panel may be
// gone by then; it reads nothing but that record. After a false result the caller must return
// without touching a member. Clearing the list keeps a second call from freeing the same drives
// again.
bool CPanelBurnDrive::Survived(const std::shared_ptr<Life>& life) {
    if (life->alive)
        return true;
    if (life->burner != nullptr && !life->left.empty())
        life->burner->FreeDrives(life->left.data(), int(life->left.size()));
    life->left.clear();
    return false;
}

BOOL CPanelBurnDrive::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(WS_EX_TRANSPARENT | WS_EX_CONTROLPARENT, "PanelBurnDrive", style, rect, parent,
                    id);
}

int CPanelBurnDrive::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // This may be null, so each use of m_burn below is guarded.
    m_burn = CurrentBurnInfo();
    const RECT none{0, 0, 0, 0};
    const DWORD label = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
    if (!m_driveList.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST |
                                CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                            RECT{0, 0, 350, kFieldHeight}, this, kDriveListId) ||
        !m_driveLabel->Create(Text(10339).c_str(), label, none, this, kDriveLabelId) ||
        !m_testBox.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, none, this,
                          kTestBoxId) ||
        !m_testLabel->Create(Text(10342).c_str(), label | SS_RIGHT, none, this, kTestLabelId) ||
        !m_speedList.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                            RECT{0, 0, 70, kFieldHeight}, this, kSpeedListId) ||
        !m_speedLabel->Create(Text(10348).c_str(), label, none, this, kSpeedLabelId) ||
        !m_refresh.Create(Text(10230).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                          kRefreshId))
        return -1;
    CFontMgr& fonts = CFontMgr::Instance();
    m_driveList.SetFont(fonts.GetFont(1, 8, false, false));
    m_speedList.SetFont(fonts.GetFont(1, 8, false, false));
    m_driveLabel->SetFont(fonts.GetFont(2, 10, false, false));
    m_testLabel->SetFont(fonts.GetFont(2, 9, false, false));
    m_speedLabel->SetFont(fonts.GetFont(2, 10, false, false));
    m_refresh.SetFont(fonts.GetFont(0, 8, false, false));
    // The first entry carries speed 0, the value stored in the burn info while no speed reported
    // by the drive is selected.
    m_speedList.AddString(Text(10211).c_str());
    m_speedList.SetItemData(0, 0);
    m_speedList.SetCurSel(0);
    if (m_burn != nullptr)
        m_testBox.SetCheck(m_burn->GetWriteMode() == 4 ? 1 : 0);
    return 0;
}

void CPanelBurnDrive::OnDestroy() {
    FreeDrives();
    CWnd::OnDestroy();
}

void CPanelBurnDrive::FreeDrives() {
    if (m_busy > 0)
        return;  // a device call still holds one; the refill frees them
    if (m_burner != nullptr && m_count > 0)
        m_burner->FreeDrives(m_drives, m_count);
    // Emptying the array and the count makes a repeated call harmless, as when OnDestroy is
    // followed by the destructor.
    std::fill(std::begin(m_drives), std::end(m_drives), nullptr);
    m_count = 0;
}

void CPanelBurnDrive::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!m_refresh.GetSafeHwnd())
        return;
    // The block is laid out from the centre. At cx = 423 and cy = 140, x is 36 and y is 70: the
    // drive list spans 46 to 396, and the test box ends at 396 too, flush with its right edge.
    const int x = (cx - 350) / 2, y = cy / 2;
    m_driveLabel->MoveWindow(x - 10, y - 50, 100, 20);
    m_driveList.MoveWindow(x + 10, y - 25, 350, kFieldHeight);
    m_testLabel->MoveWindow(x + 240, y + 40, 100, 20);
    m_testBox.MoveWindow(x + 345, y + 40, 15, 20);
    m_speedLabel->MoveWindow(x - 10, y + 10, 100, 20);
    m_speedList.MoveWindow(x + 10, y + 35, 70, kFieldHeight);
    m_refresh.MoveWindow(x + 90, y + 35, 80, 22);
}

// The recorders are looked up when the panel is shown and not in OnCreate, so creating the page
// does not wait for devices.
void CPanelBurnDrive::OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    if (show)
        FillDriveList();
}

bool CPanelBurnDrive::Busy() {
    return m_busy > 0;
}

void CPanelBurnDrive::EndBusy() {
    if (--m_busy > 0)
        return;
    // What was asked for meanwhile, the drives before their speeds.
    if (m_drivesPending) {
        // Both flags are dropped before the fill, since it may raise them again while it runs. A
        // pending speed request is covered by the drive fill, which asks for the speeds itself
        // once it has selected a usable drive.
        m_drivesPending = m_speedsPending = false;
        DoFillDriveList();
    } else if (m_speedsPending) {
        m_speedsPending = false;
        DoFillSpeedList();
    }
}

// Requests that arrive during a device call collapse into one flag, so several of them cause a
// single refill from EndBusy.
void CPanelBurnDrive::FillDriveList() {
    if (Busy()) {
        m_drivesPending = true;
        return;
    }
    DoFillDriveList();
}

void CPanelBurnDrive::DoFillDriveList() {
    // The entries hold raw drive pointers as item data, so the list is emptied before FreeDrives
    // releases what they point to.
    m_driveList.ResetContent();
    CBurnMgr& mgr = CBurnMgr::Get();
    if (mgr.GetDriverCount() == 0) {
        SetHasDrives(FALSE);
        return;
    }
    // The saved driver is tried first, then a lookup with an empty name, then index 0, which
    // exists because the count was just found not to be zero.
    int driver = mgr.FindDriver(GetSettingString("BurnDriver", "").c_str());
    if (driver < 0)
        driver = mgr.FindDriver("");
    if (driver < 0)
        driver = 0;
    FreeDrives();

    // The call collects its results here and not in members, because the panel may be destroyed
    // before it returns.
    struct Found {
        IBurn* burner = nullptr;
        IBurnDrive* drives[kMaxDrives] = {};
        int count = 0;
        int caps[kMaxDrives] = {};
        std::string names[kMaxDrives];
    };
    // The counter goes up before the wait, so a fill requested meanwhile is only noted. From here
    // on, each path on which the panel survives must end in EndBusy, or later fills would stay
    // pending.
    ++m_busy;
    const std::shared_ptr<Life> life = m_life;
    // Making the burner and listing its recorders can take a while.
    Found found = WhilePumping([&mgr, driver] {
        Found f;
        f.burner = mgr.CreateBurner(driver);
        if (f.burner == nullptr)
            return f;
        // The count is forced into the array's range: a negative answer becomes 0, and one above
        // kMaxDrives is cut to it.
        f.count = std::clamp(f.burner->EnumDrives(f.drives, kMaxDrives), 0, kMaxDrives);
        for (int i = 0; i < f.count; ++i) {
            // A null drive keeps its slot, so the indexes stay aligned. Its capabilities remain 0,
            // which leaves its entry greyed under any mask.
            if (f.drives[i] == nullptr)
                continue;
            f.caps[i] = f.drives[i]->GetMediaCaps();
            char name[512] = {};
            f.drives[i]->GetName(name, int(sizeof name));
            f.names[i] = name;
        }
        return f;
    });
    // The drives just listed have not reached the members yet, so Survived cannot know of them and
    // they are freed here through the burner that listed them.
    if (!Survived(life)) {
        if (found.burner != nullptr && found.count > 0)
            found.burner->FreeDrives(found.drives, found.count);
        return;
    }
    // Burner, count and drives are taken over together, because FreeDrives must return the drives
    // to the burner they came from.
    m_burner = found.burner;
    m_count = found.count;
    std::copy(std::begin(found.drives), std::end(found.drives), std::begin(m_drives));
    if (m_count == 0) {
        SetHasDrives(FALSE);
        EndBusy();
        return;
    }
    SetHasDrives(TRUE);
    for (int i = 0; i < m_count; ++i) {
        // Bit 1 stands for VCD and SVCD, bit 2 for DVD. A drive named X with value 3 reads "(
        // VCD/SVCD DVD ) X" and one with value 2 reads "( DVD ) X".
        const int caps = m_caps[i] = found.caps[i];
        std::string text = "( ";
        if (caps & 1)
            text += "VCD/SVCD ";
        if (caps & 2)
            text += "DVD ";
        text += ") " + found.names[i];
        // The list is created without CBS_SORT, so entry i stays drive i, which FilterDrives and
        // SelectFirstUsable rely on.
        const int item = m_driveList.AddString(text.c_str());
        m_driveList.SetItemData(item, reinterpret_cast<UINT_PTR>(m_drives[i]));
        m_driveList.SetItemEnabled(item, (caps & m_kindMask) != 0);
    }
    if (SelectFirstUsable())
        m_speedsPending = true;  // read once this fill has ended
    EndBusy();
}

// With mask 2 and drives of capabilities 1 and 3, the first is greyed and the second selected.
// When there are no drives m_count is 0, so the placeholder entry is left alone.
void CPanelBurnDrive::FilterDrives(int mask) {
    // Entry i is drive i while there are drives.
    for (int i = 0; i < std::min(m_count, m_driveList.GetCount()); ++i)
        m_driveList.SetItemEnabled(i, (m_caps[i] & mask) != 0);
    // The mask is kept for drive fills still to come; one that is running now applies it when it
    // adds its entries.
    m_kindMask = mask & 3;
    if (SelectFirstUsable())
        FillSpeedList();
    else if (m_count > 0)
        m_driveList.SetCurSel(-1);  // a greyed drive is no choice for the burn
}

BOOL CPanelBurnDrive::SelectFirstUsable() {
    for (int i = 0; i < std::min(m_count, m_driveList.GetCount()); ++i)
        if ((m_caps[i] & m_kindMask) != 0) {
            m_driveList.SetCurSel(i);
            return TRUE;
        }
    return FALSE;
}

// Null means no selection, a failed lookup, or the placeholder entry, whose item data is 0.
IBurnDrive* CPanelBurnDrive::GetSelectedDrive() const {
    const int selected = m_driveList.GetCurSel();
    if (selected < 0)
        return nullptr;
    const UINT_PTR data = m_driveList.GetItemData(selected);
    return data == UINT_PTR(CB_ERR) ? nullptr : reinterpret_cast<IBurnDrive*>(data);
}

// Falls back to 0, the first entry's speed, when nothing is selected or the lookup fails.
int CPanelBurnDrive::GetSelectedSpeed() const {
    const int selected = m_speedList.GetCurSel();
    const UINT_PTR data = selected >= 0 ? m_speedList.GetItemData(selected) : 0;
    return data == UINT_PTR(CB_ERR) ? 0 : int(data);
}

BOOL CPanelBurnDrive::IsTestWrite() const {
    return m_testBox.GetCheck() != 0;
}

void CPanelBurnDrive::FillSpeedList() {
    if (Busy()) {
        m_speedsPending = true;
        return;
    }
    DoFillSpeedList();
}

void CPanelBurnDrive::DoFillSpeedList() {
    // Without a drive the speed list stays as it is; SetHasDrives resets it when the drives are
    // gone.
    IBurnDrive* drive = GetSelectedDrive();
    if (drive == nullptr)
        return;
    const CWaitCursor wait;
    // A speed chosen before stays chosen while the drive offers it.
    const int chosen = m_burn != nullptr ? m_burn->GetWriteSpeed() : 0;
    m_speedList.ResetContent();
    m_speedList.AddString(Text(10211).c_str());
    m_speedList.SetItemData(0, 0);
    m_speedList.SetCurSel(0);
    // The stored speed is 0 until the drive confirms the earlier choice. With 8 chosen and speeds
    // 4, 8 and 16 reported, entry 2 is selected and 8 stored again; with only 4 and 16 it stays 0.
    if (m_burn != nullptr)
        m_burn->SetWriteSpeed(0);
    // While this is raised FreeDrives does nothing, and the destructor leaves the drives to the
    // Life record, so the pointer used by the call below stays valid throughout.
    ++m_busy;
    const std::shared_ptr<Life> life = m_life;
    // Opening waits for the drive's readiness, up to 30 s without a medium.
    const std::vector<int> speeds = WhilePumping([drive] {
        std::vector<int> list;
        // A drive that does not open gives an empty list, and one that opens but is not ready is
        // closed again unread; either way only the first entry remains.
        if (!drive->Open())
            return list;
        if (drive->IsReady()) {
            // The first request offers kMaxDrives slots. If the drive reports more speeds, the
            // list grows to that number, at most 256, and is asked for again.
            list.resize(kMaxDrives);
            int n = drive->GetSpeeds(list.data(), int(list.size()));
            if (n > int(list.size())) {
                list.resize(std::min(n, 256));
                n = drive->GetSpeeds(list.data(), int(list.size()));
            }
            // The last count may be negative or still exceed the list, so it is limited to the
            // entries that exist.
            list.resize(std::clamp(n, 0, int(list.size())));
            drive->Eject(FALSE);
        }
        drive->Close();
        return list;
    });
    // By now Survived has freed the drives, including the one just read, and EndBusy must not run
    // because it uses members.
    if (!Survived(life))
        return;
    for (int speed : speeds) {
        char text[32];
        std::snprintf(text, sizeof text, "%dx", speed);
        const int item = m_speedList.AddString(text);
        m_speedList.SetItemData(item, UINT_PTR(speed));
        if (speed == chosen && chosen > 0) {
            m_speedList.SetCurSel(item);
            if (m_burn != nullptr)
                m_burn->SetWriteSpeed(chosen);
        }
    }
    EndBusy();
}

// Without drives the list shows one placeholder that is enabled, so it is not greyed, and carries
// 0, so GetSelectedDrive returns null. The callback comes last, when lists and stored speed
// already match the new state.
void CPanelBurnDrive::SetHasDrives(BOOL has) {
    m_hasDrives = has;
    if (!has) {
        FreeDrives();
        m_driveList.ResetContent();
        m_driveList.AddString(Text(10340).c_str());
        m_driveList.SetItemData(0, 0);
        m_driveList.SetItemEnabled(0, TRUE);
        m_driveList.SetCurSel(0);
        // No drive, so no speeds of one either.
        m_speedList.ResetContent();
        m_speedList.AddString(Text(10211).c_str());
        m_speedList.SetItemData(0, 0);
        m_speedList.SetCurSel(0);
        if (m_burn != nullptr)
            m_burn->SetWriteSpeed(0);
    }
    if (m_onDrives)
        m_onDrives(has);
}

void CPanelBurnDrive::OnUpdate(LPARAM hint) {
    if (m_burn != nullptr) {
        // Mode 4 is a test write and 2 a real one, as OnTestWrite stores them; with another mode
        // the box keeps its state.
        if (m_burn->GetWriteMode() == 2)
            m_testBox.SetCheck(0);
        else if (m_burn->GetWriteMode() == 4)
            m_testBox.SetCheck(1);
    }
    // A driver change is ignored while no driver is current. For an output change, DVD asks for
    // drives with bit 2, and VCD and SVCD both for bit 1.
    if (hint == kHintDriverChanged && CBurnMgr::Get().GetCurrentDriver() != -1)
        FillDriveList();
    else if (hint == kHintOutputChanged)
        FilterDrives(CBurnInfo::GetDiscType() == kDiscDvd ? 2 : 1);
}

void CPanelBurnDrive::EnableChoices(BOOL enable) {
    // The labels are not disabled but repainted, as OnCtlColor picks their colour from this flag.
    // The refresh button is left out and stays usable.
    m_enabled = enable;
    m_driveList.EnableWindow(enable);
    m_speedList.EnableWindow(enable);
    m_testBox.EnableWindow(enable);
    for (CWnd* label :
         std::initializer_list<CWnd*>{m_driveLabel.get(), m_testLabel.get(), m_speedLabel.get()})
        label->Invalidate();
}

void CPanelBurnDrive::OnTestWrite() {
    if (m_burn == nullptr)
        return;
    m_burn->SetWriteMode(m_testBox.GetCheck() ? 4 : 2);
    m_burn->NotifyOwner();
}

BOOL CPanelBurnDrive::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kTestBoxId && code == BN_CLICKED) {
        OnTestWrite();
        return TRUE;
    }
    // The refresh button reads the selected drive's speeds again, just as a new selection does; it
    // does not look for recorders.
    if ((id == kRefreshId && code == BN_CLICKED) || (id == kDriveListId && code == CBN_SELCHANGE)) {
        FillSpeedList();
        return TRUE;
    }
    if (id == kSpeedListId && code == CBN_SELCHANGE) {
        // The burn job writes at the chosen speed.
        if (m_burn != nullptr)
            m_burn->SetWriteSpeed(GetSelectedSpeed());
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

HBRUSH CPanelBurnDrive::OnCtlColor(HDC dc, CWnd*, UINT) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, m_enabled ? GetSysColor(COLOR_WINDOWTEXT) : kGreyed);
    return PageBrush();
}

// ------------------------------------------------------------ the page

CPanelBurn::CPanelBurn() : m_background(std::make_unique<CStatic>()) {
    // Registers the page in the application context, so the destructor has to take it out again.
    GetAppContext()->SetPanel(PANEL_BURN, this, FALSE);
}

CPanelBurn::~CPanelBurn() {
    // The slot is cleared only if it still holds this page, so another page registered since then
    // is kept.
    if (GetAppContext()->GetPanel(PANEL_BURN) == this)
        GetAppContext()->SetPanel(PANEL_BURN, nullptr, FALSE);
    // The inner panels lose their windows first, while they are whole objects, so the drive
    // panel's OnDestroy can still release its drives.
    m_drive.DestroyWindow();
    m_vidProp.DestroyWindow();
    DestroyWindow();
}

BOOL CPanelBurn::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("Burn Panel", style, rect, parent, id);
}

int CPanelBurn::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    // Each group box is created before the panel that has it as parent. The drive panel is made
    // without WS_VISIBLE, so it stays hidden until OnShowWindow shows it.
    if (!m_background->Create("", WS_CHILD | WS_VISIBLE, none, this, kBackgroundId) ||
        !m_vidGroup.Create(Text(10347).c_str(), WS_CHILD | WS_VISIBLE, none, this, kVidGroupId) ||
        !m_vidProp.Create(none, &m_vidGroup, kVidPropId) ||
        !m_driveGroup.Create(Text(10341).c_str(), WS_CHILD | WS_VISIBLE, none, this,
                             kDriveGroupId) ||
        !m_drive.Create(WS_CHILD, none, &m_driveGroup, kDriveId))
        return -1;
    // The controls live inside the group boxes: Tab walks through them.
    m_vidGroup.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    m_driveGroup.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    return 0;
}

void CPanelBurn::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The drive panel is created last, so its handle means that all the other children exist.
    if (!m_drive.GetSafeHwnd())
        return;
    m_background->MoveWindow(0, 0, cx, cy);
    // The width follows the page down to 444, where it is 424, and stays at 423 below that; the
    // height likewise stops shrinking at 140 once cy is 220 or less. Each inner panel gets the
    // full size of its group box.
    const int w = cx < 444 ? 423 : cx - 20;
    m_vidGroup.MoveWindow(10, 10, w, 50);
    m_vidProp.MoveWindow(0, 0, w, 50);
    const int h = cy > 220 ? cy - 80 : 140;
    m_driveGroup.MoveWindow(10, 70, w, h);
    m_drive.MoveWindow(0, 0, w, h);
}

void CPanelBurn::OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    if (!show || !m_firstShow)
        return;
    // Cleared before the drive panel is shown, because its fill can let other messages in, and a
    // second show must not start this again.
    m_firstShow = false;
    const CWaitCursor wait;
    m_drive.ShowWindow(SW_SHOW);
}

HBRUSH CPanelBurn::OnCtlColor(HDC dc, CWnd* wnd, UINT) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc,
                 wnd == &m_driveGroup && m_driveGreyed ? kGreyed : GetSysColor(COLOR_WINDOWTEXT));
    return PageBrush();
}

void CPanelBurn::EnablePart(int part, BOOL enable) {
    // Part 0 is the video group and part 1 the drive group; other numbers change nothing.
    if (part == 0) {
        m_vidGroup.EnableWindow(enable);
        m_vidProp.EnableAll(enable);
    } else if (part == 1) {
        // Greyed by its caption's colour alone: a disabled group box would
        // take the refresh button inside it down with it.
        m_driveGreyed = !enable;
        // The repaint makes OnCtlColor pick up the new caption colour.
        m_driveGroup.Invalidate();
        m_drive.EnableChoices(enable);
    }
}

void CPanelBurn::FilterDrives(int mask) {
    m_drive.FilterDrives(mask);
}

void CPanelBurn::OnUpdate(LPARAM hint, CObject*) {
    // The settings may have been changed by the burn bar's checks or the
    // preferences.
    if (hint == CPanelBurnVidProp::kHintOutputChanged)
        m_vidProp.Refresh();
    // The drive panel gets every hint, since it also follows driver changes and the write mode.
    m_drive.OnUpdate(hint);
}
