/*
 * Lets the user pick what to build or burn and turns that choice into a list of jobs run in a
 * modal dialog. A mode set by the user, by the drive report or by SelectBurnOnly goes through
 * ApplyMode, which adjusts the burn page to match. Start leads from OnStart through RunJobList to
 * BuildJobList, which asks the checks before it makes a job. The burn info is the state these
 * steps share: output folder, write speed and image paths pass through it. Project, burn info and
 * burn page are looked up when needed and can be null.
 */
#include "shell/BarBurn.h"

#include "controls/CtrlLabel.h"
#include "controls/DlgFolder.h"
#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "core/model/BurnInfo.h"
#include "output/cache/AssetMap.h"
#include "output/disc/DvdEngine.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/SysColor.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/Burner.h"
#include "shell/PanelBurn.h"
#include "wizards/DlgProcessListCtrl.h"

namespace {

constexpr int kDiscDvd = 2;
// Program streams, the disc, and the build's own 0x20.
constexpr int kBuildFlags = 0x29;
constexpr COLORREF kFrameColour = RGB(0xA1, 0xA5, 0xA9);
constexpr UINT kResetIcon = 212, kMenuIcon = 214;
// A combo's window is its selection field here; its list drops below.
constexpr int kFieldHeight = 22;

std::string Text(unsigned id, unsigned char flags = 0) {
    return LoadDecoratedString(id, flags);
}

// A static inside the function is built on first use, so the chooser can be set at any point of
// the start-up. OnCreate reads it once: a bar whose window already exists is not handed a chooser
// set later.
CBarBurnChecks::SourceChooser& SharedChooser() {
    static CBarBurnChecks::SourceChooser chooser;
    return chooser;
}

}  // namespace

// The bar is registered before its window exists, so whoever fetches the panel early gets an
// object without a window.
CBarBurn::CBarBurn() : m_label(std::make_unique<CCtrlLabel>()) {
    GetAppContext()->SetPanel(PANEL_BAR_BURN, this, TRUE);
}

// The slot is cleared only if it still holds this bar, so that a bar registered since then stays
// registered.
CBarBurn::~CBarBurn() {
    if (GetAppContext()->GetPanel(PANEL_BAR_BURN) == this)
        GetAppContext()->SetPanel(PANEL_BAR_BURN, nullptr, FALSE);
    // Destroyed here, while the members and this class's overrides still exist; OnDestroy would
    // not be reached from a base destructor. The icons go after the window whose buttons show
    // them.
    DestroyWindow();
    if (m_resetIcon)
        DestroyIcon(m_resetIcon);
    if (m_menuIcon)
        DestroyIcon(m_menuIcon);
}

// Created without WS_VISIBLE, so the bar stays hidden until it is shown.
BOOL CBarBurn::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("BarBurn", WS_CHILD, rect, parent, id);
}

void CBarBurn::SetSourceChooser(CBarBurnChecks::SourceChooser chooser) {
    SharedChooser() = std::move(chooser);
}

// The handler keeps a plain pointer to this bar and must not be called after the bar is gone. Each
// report also resets the mode: with recorders present the list returns to build and burn, even if
// the user had picked something else.
void CBarBurn::FollowDrives(CPanelBurn& page) {
    page.GetDriveChooser().SetDrivesHandler([this](BOOL has) {
        if (has)
            OfferAllModes();
        else
            OfferBuildOnly();
    });
}

CWnd& CBarBurn::GetLabel() {
    return *m_label;
}

// Asked for at each use and not stored, so the bar holds no pointer to a project that has since
// been replaced.
CProject* CBarBurn::Project() const {
    return GetAppContext()->GetProject();
}

CBurnInfo* CBarBurn::Burn() const {
    return CurrentBurnInfo();
}

// The cast gives null both for an empty slot and for a panel of another class, so callers test the
// result.
CPanelBurn* CBarBurn::BurnPage() const {
    return dynamic_cast<CPanelBurn*>(GetAppContext()->GetPanel(PANEL_BURN));
}

int CBarBurn::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // The order must follow kBuildOnly, kBuildAndBurn, kBurnOnly, because the index in the list is
    // used directly as the mode.
    m_modeTexts[0] = Text(10046);
    m_modeTexts[1] = Text(10045);
    m_modeTexts[2] = Text(10020);
    m_checks.SetOwner(GetSafeHwnd());
    m_checks.SetHintSender(&m_sender);
    if (SharedChooser())
        m_checks.SetSourceChooser(SharedChooser());

    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    // Creation stops at the first control that fails, and -1 then makes the whole bar fail. The
    // empty rectangles are filled in by OnSize. The reset button must stay last: OnSize takes its
    // handle as the sign that the others exist.
    if (!m_mode.Create(child | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                       RECT{0, 0, 100, kFieldHeight}, this, kModeId) ||
        !m_rebuildBox.Create(Text(10572).c_str(), child | BS_AUTOCHECKBOX, none, this,
                             kRebuildId) ||
        !m_start.Create(Text(10247).c_str(), child | BS_PUSHBUTTON, none, this, kStartId) ||
        !m_menuButton.Create(kMenu, Text(10219).c_str(), child | BS_PUSHBUTTON | BS_LEFT, none,
                             this, kMenuButtonId, 13) ||
        !m_label->Create(Text(10554, DS_COLON).c_str(), WS_CHILD | WS_VISIBLE, none, this,
                         kLabelId) ||
        !m_folder.Create(child | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, none, this, kFolderId) ||
        !m_browse.Create("...", child | BS_PUSHBUTTON | BS_OWNERDRAW, none, this, kBrowseId) ||
        !m_reset.Create("", child | BS_PUSHBUTTON, none, this, kResetId))
        return -1;
    for (const std::string& text : m_modeTexts)
        m_mode.AddString(text.c_str());
    m_mode.SetCurSel(kBuildAndBurn);

    CFontMgr& fonts = CFontMgr::Instance();
    m_mode.SetFont(fonts.GetFont(1, 8, false, false));
    m_rebuildBox.SetFont(fonts.GetFont(4, 8, false, false));
    m_menuButton.SetFont(fonts.GetFont(0, 9, true, false));
    m_label->SetTextFont(fonts.GetFont(2, 9, true, false));
    m_label->SetBkColor(GetSysColor(COLOR_WINDOW)).SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    m_label->SetBorder(FALSE);
    m_folder.SetFont(fonts.GetFont(6, 8, false, false));
    m_browse.SetFont(fonts.GetFont(0, 8, false, false));
    m_menuIcon = LoadResourceIcon(kMenuIcon);
    m_menuButton.SetIcon(m_menuIcon);
    m_menuButton.SetMenuModifier(this);
    m_resetIcon = LoadResourceIcon(kResetIcon);
    m_reset.SetIcon(m_resetIcon);
    ShowOutputFolder();
    return 0;
}

// The bar is the button's menu modifier, so the button lets go of it before the window is torn
// down.
void CBarBurn::OnDestroy() {
    m_menuButton.SetMenuModifier(nullptr);
    CWnd::OnDestroy();
}

void CBarBurn::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Sizes can arrive before OnCreate has made the controls; the last one made stands for them
    // all.
    if (!m_reset.GetSafeHwnd())
        return;
    // A client area of 800 by 200 gives l 52, t 40, r 748 and b 160. The mode list is then 346
    // wide and ends at 398, 50 before the start button at 448; the folder field is 628 wide and
    // ends at 680, 10 before the browse button. Below a width of 454 the mode list would turn
    // negative, hence the lower bound of 0.
    const int l = 52, t = 40, r = cx - 52, b = cy - 40;
    const int w = std::max(0, r - l - 350), wide = std::max(0, r - l - 68);
    m_menuButton.MoveWindow(r - 100, t, 100, 32);
    m_start.MoveWindow(r - 300, t, 100, 32);
    m_mode.MoveWindow(l, t, w, kFieldHeight);
    m_rebuildBox.MoveWindow(l, t + 30, w, 20);
    m_reset.MoveWindow(r - 24, b - 24, 24, 24);
    m_browse.MoveWindow(r - 58, b - 24, 24, 24);
    m_folder.MoveWindow(l, b - 24, wide, 22);
    m_label->MoveWindow(l, b - 44, wide, 20);
}

HBRUSH CBarBurn::OnCtlColor(HDC dc, CWnd*, UINT) {
    // The theme's window colours, as the burn page beside it.
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // A system colour brush belongs to Windows, so nobody has to delete it.
    return GetSysColorBrush(COLOR_WINDOW);
}

BOOL CBarBurn::OnEraseBkgnd(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    HPEN pen = CreatePen(PS_SOLID, 1, kFrameColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
    RoundRect(dc, client.left + 32, client.top + 20, client.right - 32, client.bottom - 20, 10, 10);
    // The old objects go back first, because a pen still selected into a device context cannot be
    // deleted. The brush is a system one and is not deleted at all.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return TRUE;
}

// The base draws first and the caption is painted over its result, so the order matters. With an
// image 16 wide and the item starting at 0, the caption starts at 21. Without an image or a
// caption nothing is added.
void CBarBurn::CBtn::DrawItem(DRAWITEMSTRUCT* item) {
    CCtrlBtnMenu::DrawItem(item);
    const std::string caption = GetWindowText();
    if ((m_icon == nullptr && m_bitmap == nullptr) || caption.empty())
        return;
    RECT r = item->rcItem;
    r.left += m_imageWidth + 5;
    DrawCaption(item->hDC, &r, caption, GetStyle(), item->itemState);
}

void CBarBurn::ModifyMenu(UINT, CMenu* popup) {
    // The preferences dialog is not part of the program yet.
    popup->EnableMenuItem(kPrefOutputCmd, MF_BYCOMMAND | MF_GRAYED);
    popup->EnableMenuItem(kPrefBurnerCmd, MF_BYCOMMAND | MF_GRAYED);
}

// ------------------------------------------------------------ modes

int CBarBurn::GetMode() const {
    return m_mode.GetCurSel();
}

// Part 0 of the page is live when something is built, part 1 when something is burned. The drive
// filter is 2 for DVD and 1 for the other disc types. Burn only passes 3, which lists every drive,
// because the source picked after Start may still change the disc type.
void CBarBurn::ApplyMode(int mode) {
    const int kinds = CBurnInfo::GetDiscType() == kDiscDvd ? 2 : 1;
    if (CPanelBurn* page = BurnPage()) {
        page->EnablePart(0, mode != kBurnOnly);
        page->EnablePart(1, mode != kBuildOnly);
        page->FilterDrives(mode == kBurnOnly ? 3 : kinds);
    }
    if (mode == kBurnOnly) {
        // Burning only rebuilds nothing; the choice comes back with the
        // other modes.
        m_rebuildBox.SetCheck(0);
        m_rebuildBox.EnableWindow(FALSE);
    } else {
        // m_rebuild still holds the user's choice: setting the check from code sends no
        // BN_CLICKED, so clearing the box for burn only did not pass through OnRebuildToggled.
        m_rebuildBox.SetCheck(m_rebuild ? 1 : 0);
        m_rebuildBox.EnableWindow(TRUE);
    }
}

void CBarBurn::OfferBuildOnly() {
    m_mode.SetItemEnabled(kBuildOnly, TRUE);
    m_mode.SetItemEnabled(kBuildAndBurn, FALSE);
    m_mode.SetItemEnabled(kBurnOnly, FALSE);
    // Selecting from code sends no CBN_SELCHANGE, so ApplyMode has to be called by hand, here as
    // in the two methods below.
    m_mode.SetCurSel(kBuildOnly);
    ApplyMode(kBuildOnly);
}

void CBarBurn::OfferAllModes() {
    for (int i = 0; i < 3; ++i)
        m_mode.SetItemEnabled(i, TRUE);
    m_mode.SetCurSel(kBuildAndBurn);
    ApplyMode(kBuildAndBurn);
}

void CBarBurn::SelectBurnOnly() {
    m_mode.SetCurSel(kBurnOnly);
    ApplyMode(kBurnOnly);
}

void CBarBurn::OnModeChanged() {
    const int mode = GetMode();
    // The list returns -1 when nothing is selected, which is not a mode.
    if (mode >= 0)
        ApplyMode(mode);
}

void CBarBurn::OnRebuildToggled() {
    m_rebuild = m_rebuildBox.GetCheck() != 0;
}

// ------------------------------------------------------------ output folder

void CBarBurn::OnUpdate(LPARAM, CObject*) {
    ShowOutputFolder();
}

void CBarBurn::ShowOutputFolder() {
    CBurnInfo* burn = Burn();
    if (burn == nullptr)
        return;
    // The reset button is live only while a folder other than the default is in use. Starting from
    // TRUE keeps it grey if the flag is left untouched.
    BOOL usedDefault = TRUE;
    m_folder.SetWindowText(burn->GetOutputPath(&usedDefault).c_str());
    m_reset.EnableWindow(!usedDefault);
}

void CBarBurn::OnBrowseFolder() {
    CBurnInfo* burn = Burn();
    if (burn == nullptr)
        return;
    const std::string start = m_folder.GetWindowText();
    CDlgFolder dialog(Text(10062).c_str(), start.c_str(), nullptr,
                      BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE);
    if (dialog.DoModal() != IDOK || dialog.GetPath().empty())
        return;
    // Stored with its trailing separator.
    burn->SetOutputPath(dialog.GetPath());
    burn->NotifyOwner();
    // The field is filled from the burn info and not from the dialog, so it shows the folder the
    // jobs will use.
    ShowOutputFolder();
}

void CBarBurn::OnResetFolder() {
    CBurnInfo* burn = Burn();
    if (burn == nullptr)
        return;
    burn->SetOutputPath("");
    // Saved with the project, as a chosen folder is.
    burn->NotifyOwner();
    ShowOutputFolder();
}

// ------------------------------------------------------------ the jobs

void CBarBurn::RemoveCache() {
    if (CProject* project = Project())
        RemoveProjectCache(project);
}

// Mode 0 sets only build, 1 sets both flags and 2 only burn. With no selection both stay false and
// BuildJobList returns FALSE. The flags for the burn info and the rebuild choice are handled here,
// so a direct call of RunJobList applies neither.
void CBarBurn::OnStart() {
    const int mode = GetMode();
    const BOOL build = mode == kBuildOnly || mode == kBuildAndBurn;
    const BOOL burn = mode == kBuildAndBurn || mode == kBurnOnly;
    // Burning only builds nothing: a cache thrown away there would only
    // cost the next build its time.
    if (m_rebuild && mode != kBurnOnly)
        RemoveCache();
    if (CBurnInfo* info = Burn())
        info->SetFlags(kBuildFlags);
    RunJobList(build, burn);
}

void CBarBurn::RunJobList(BOOL build, BOOL burn) {
    // The drive checks wait with the window live, where the user may refresh
    // the page's drives; the burn job holds one to its end.
    struct DriveHold {
        CPanelBurnDrive* chooser;
        explicit DriveHold(CPanelBurn* page)
            : chooser(page != nullptr ? &page->GetDriveChooser() : nullptr) {
            if (chooser != nullptr)
                chooser->HoldDrives();
        }
        ~DriveHold() {
            if (chooser != nullptr)
                chooser->ReleaseDrives();
        }
    };
    // Declared before the jobs and therefore destroyed after them: on every way out the jobs are
    // gone before the drives they may use are released. For a build without a burn the chooser is
    // null and nothing is held.
    const DriveHold hold(burn ? BurnPage() : nullptr);
    Jobs jobs;
    if (!BuildJobList(build, burn, &jobs))
        return;  // the jobs made so far go with the list
    m_start.SetWindowText(Text(10059).c_str());
    {
        // The list only borrows the pointers; jobs owns the objects. The inner block ends the
        // dialog and the list before jobs.clear deletes what they point to.
        CDlgProcessBase::TaskList tasks;
        for (const auto& job : jobs)
            tasks.push_back(job.get());
        CDlgProcessListCtrl dialog(&tasks, this);
        dialog.DoModal();
    }
    jobs.clear();
    // Runs whatever became of the jobs, since the result of DoModal is not read. The jobs are
    // deleted first, so none is alive while the cache goes.
    if (GetSettingInt("RemoveTemp", 0) != 0)
        RemoveCache();
    m_start.SetWindowText(Text(10247).c_str());
}

// The checks for building and burning are all done here, before a single job runs. The build goes
// into the list first because the burn needs its output.
BOOL CBarBurn::BuildJobList(BOOL build, BOOL burn, Jobs* jobs) {
    CProject* project = Project();
    CBurnInfo* info = Burn();
    if (project == nullptr || info == nullptr)
        return FALSE;
    if (build) {
        if (!m_checks.CheckBuild())
            return FALSE;
        auto engine = std::make_unique<CDvdEngine>();
        engine->SetProject(project);
        jobs->push_back(std::move(engine));
    }
    if (burn) {
        CPanelBurn* page = BurnPage();
        // Taken before the source choice: a disc type it changes makes the
        // page filter its drives anew and select the first usable one.
        IBurnDrive* drive = page != nullptr ? page->GetSelectedDrive() : nullptr;
        // Read before the source choice for the same reason as the drive; KeepDriveChoice writes
        // it back.
        const int speed = info->GetWriteSpeed();
        if (!build) {
            if (!m_checks.ChooseBurnSource())
                return FALSE;
            // The page is touched only if the source choice really moved the selection.
            if (page != nullptr && drive != nullptr && page->GetSelectedDrive() != drive)
                KeepDriveChoice(*page, drive, speed);
        }
        int erase = 0;
        // A null drive, also the result of a missing burn page, is reported by this check. It sets
        // erase to 1 when the user agrees to erase the disc.
        if (!m_checks.CheckDrive(drive, &erase))
            return FALSE;
        std::unique_ptr<CBurner> burner = CreateBurner(drive);
        if (!burner)
            return FALSE;
        const int test = info->GetWriteMode() == 4 ? 1 : 0;
        // The disc type is read only now, because ChooseBurnSource may have changed it: a folder
        // that holds just an image is burned as an image even if DVD was set before.
        if (CBurnInfo::GetDiscType() == kDiscDvd) {
            const std::string extra =
                GetSettingInt("SaveOrigPic", 0) != 0 ? CBurnInfo::GetDataFolderName() : "";
            burner->SetFolderJob(info->GetOutputPath(nullptr), extra, speed, test, erase);
        } else {
            // The checks have set the image paths by now: CheckImageFiles when building, UseImage
            // when only burning.
            burner->SetImageJob(info->GetCuePath(), speed, test, 0, erase);
        }
        jobs->push_back(std::move(burner));
    }
    // With both flags false no check has run and the empty list gives FALSE.
    return !jobs->empty();
}

void CBarBurn::KeepDriveChoice(CPanelBurn& page, IBurnDrive* drive, int speed) {
    // Burn only lists every drive; the user's drive and speed stay chosen.
    page.FilterDrives(3);
    CCtrlComboWithDisabled& list = page.GetDriveChooser().GetDriveList();
    // The drive is found by its pointer, since its index depends on the filter: first in a list of
    // DVD drives, it may be third among all.
    for (int i = 0; i < list.GetCount(); ++i)
        if (reinterpret_cast<IBurnDrive*>(list.GetItemData(i)) == drive) {
            list.SetCurSel(i);
            // Must come before the search below, which looks for the speed in the list of the
            // drive just selected.
            page.GetDriveChooser().FillSpeedList();
            break;
        }
    CCtrlComboBox& speeds = page.GetDriveChooser().GetSpeedList();
    for (int i = 0; i < speeds.GetCount(); ++i)
        if (int(speeds.GetItemData(i)) == speed)
            speeds.SetCurSel(i);
    // Stored directly, as selecting a speed from code sends no change notice.
    if (CBurnInfo* info = Burn())
        info->SetWriteSpeed(speed);
}

// ------------------------------------------------------------ commands

BOOL CBarBurn::OnCommand(WPARAM wParam, LPARAM lParam) {
    // For the bar's own controls TRUE is returned even for codes not acted on, so those notices
    // end here; other ids go to the base class.
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kModeId:
            if (code == CBN_SELCHANGE)
                OnModeChanged();
            return TRUE;
        case kRebuildId:
            if (code == BN_CLICKED)
                OnRebuildToggled();
            return TRUE;
        case kStartId:
            if (code == BN_CLICKED)
                OnStart();
            return TRUE;
        case kBrowseId:
            if (code == BN_CLICKED)
                OnBrowseFolder();
            return TRUE;
        case kResetId:
            if (code == BN_CLICKED)
                OnResetFolder();
            return TRUE;
        case kRemoveCacheCmd:
            RemoveCache();
            return TRUE;
        default:
            return CCtrlPanel::OnCommand(wParam, lParam);
    }
}

BOOL CBarBurn::OnCmdMsg(UINT id, int code, void* extra) {
    // The main view offers every command; the bar takes its menu's own.
    if (id != kRemoveCacheCmd)
        return CCmdTarget::OnCmdMsg(id, code, extra);
    // With extra set, the caller only learns that the command is handled here; the cache is
    // removed only when extra is null.
    if (code == CN_COMMAND) {
        if (extra == nullptr)
            RemoveCache();
        return TRUE;
    }
    if (code == CN_UPDATE_COMMAND_UI) {
        static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return TRUE;
    }
    return FALSE;
}
