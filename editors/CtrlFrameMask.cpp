/*
 * Lets the user pick a frame and mask pair from a scrolling list of sets or from a file dialog.
 * ScanBorders fills the list and three parallel vectors that share its row numbers. List clicks,
 * the browse button and the clear button all end in SetChoice, which stores the pair, redraws
 * through ShowChoice and tells the parent. Select stores and redraws without telling anyone, so a
 * parent can call it while handling a change.
 */
#include "editors/CtrlFrameMask.h"

#include <map>

#include "controls/CtrlPanel.h"
#include "controls/CtrlTabPanelPg_Bkg.h"
#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "core/model/ExtThumbCache.h"
#include "editors/CtrlPicList.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/SysColor.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "util/FileUtil.h"

namespace {

constexpr unsigned kHeadingText = 10571, kSetText = 10095, kNoneText = 10214;
constexpr UINT kClearIcon = 212, kNoId = 0xFFFF;
// The sets' icons as thumbnails, and the list's cells around them.
constexpr int kThumbWidth = 56, kThumbHeight = 42, kCellWidth = 66, kCellHeight = 52;
constexpr int kCacheEntries = 2000;
constexpr int kInset = 10;

const char kFrameSuffix[] = "_FRAME", kMaskSuffix[] = "_MASK", kIconSuffix[] = "_ICON";

// A static inside the function exists from its first use, whatever order the program's other
// statics are built in.
std::string& BordersFolderOverride() {
    static std::string folder;
    return folder;
}

// The length test comes first because size() is unsigned and the subtraction would wrap for a
// short text. Case matters, so "_frame" does not match "_FRAME".
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The index of path in paths, without regard to case; -1 when absent. An
// empty path names no set, even one that lacks that file.
int FindPath(const std::vector<std::string>& paths, const std::string& path) {
    if (path.empty())
        return -1;
    for (size_t i = 0; i < paths.size(); ++i)
        if (!paths[i].empty() && IsSamePath(paths[i], path))
            return int(i);
    return -1;
}

}  // namespace

void CCtrlFrameMask::SetBordersFolder(const std::string& folder) {
    BordersFolderOverride() = folder;
}

CCtrlFrameMask::CCtrlFrameMask()
    : m_cache(std::make_unique<CExtThumbCache>(kCacheEntries, kThumbWidth, kThumbHeight)),
      m_list(std::make_unique<CCtrlPicList>(m_cache.get())) {}

CCtrlFrameMask::~CCtrlFrameMask() {
    // The list's loader draws through the cache: the list goes first.
    m_list.reset();
    m_cache.reset();
    DestroyWindow();
    if (m_clearIcon)
        DestroyIcon(m_clearIcon);
}

BOOL CCtrlFrameMask::Create(DWORD style, CWnd* parent, const RECT& rect, UINT id) {
    // A control parent, so that a dialog's manager walks through our children.
    return CWnd::CreateEx(WS_EX_CONTROLPARENT, "CCtrlFrameMask", style | WS_CLIPCHILDREN, rect,
                          parent, id);
}

int CCtrlFrameMask::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    CFontMgr& fonts = CFontMgr::Instance();
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE;
    const DWORD tab = child | WS_TABSTOP;
    // The chain stops at the first control that fails, and -1 then makes the whole window fail.
    if (!m_heading.Create(LoadDecoratedString(kHeadingText, DS_COLON).c_str(), child, none, this,
                          kNoId) ||
        !m_path.Create(tab | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, none, this, kPathId) ||
        !m_browse.Create("...", tab, none, this, kBrowseId) ||
        !m_clear.Create("", tab, none, this, kClearId) ||
        !m_list->Create(tab | WS_BORDER | WS_HSCROLL | LVS_SINGLESEL | LVS_AUTOARRANGE, none, this,
                        kListId, CCtrlPicList::kNoCaptions | CCtrlPicList::kNoDrag))
        return -1;
    m_heading.SetBkColor(GetSysColor(COLOR_WINDOW));
    // Measured in the font it is drawn in.
    m_heading.SetTextFont(fonts.GetFont(0, 8, false, false));
    m_heading.SizeToText();
    m_path.SetFont(fonts.GetFont(6, 8, false, false));
    m_browse.SetFont(fonts.GetFont(0, 8, false, false));
    m_clearIcon = LoadResourceIcon(kClearIcon);
    m_clear.SetIcon(m_clearIcon);
    m_list->SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(kCellWidth, kCellHeight));
    m_list->SetExtendedStyle(m_list->GetExtendedStyle() | LVS_EX_BORDERSELECT |
                             LVS_EX_ONECLICKACTIVATE);
    // The order matters: the scan inserts rows, so the list must exist, and ShowChoice looks the
    // choice up among the scanned sets. A pair given to Select before creation becomes visible
    // here.
    ScanBorders();
    ShowChoice();
    return 0;
}

// Empties the vectors but not the list's rows, so it expects a list that is still empty, as it is
// during creation.
void CCtrlFrameMask::ScanBorders() {
    m_frames.clear();
    m_masks.clear();
    m_icons.clear();
    std::string folder = BordersFolderOverride();
    // Without a folder there are no sets, but browsing still works.
    if (folder.empty() && !GetAppFolder(1, folder))
        return;
    std::map<std::string, std::vector<std::string>> groups{
        {kFrameSuffix, {}}, {kMaskSuffix, {}}, {kIconSuffix, {}}};
    // Entry i of the three groups belongs to the same base name, with an empty string where a file
    // is lacking. A set with just "Oak_FRAME" and "Oak_ICON" has an empty mask path.
    ScanSuffixedFiles(folder, kPictureExtensions, groups);
    const auto& frames = groups[kFrameSuffix];
    const auto& masks = groups[kMaskSuffix];
    const auto& icons = groups[kIconSuffix];
    for (size_t i = 0; i < icons.size(); ++i) {
        // A set goes only with a line of its own, so that line i is set i:
        // one without an icon, or whose icon the list refuses (a link, a
        // folder), is left out.
        if (icons[i].empty() || m_list->InsertItem(icons[i].c_str(), -1, TRUE) < 0)
            continue;
        // Pushed only after the row was accepted, which keeps the vectors and the rows in step for
        // OnNotify.
        m_frames.push_back(frames[i]);
        m_masks.push_back(masks[i]);
        m_icons.push_back(icons[i]);
    }
    m_list->LoadThumbnails(FALSE);
    if (m_list->GetItemCount() > 0)
        m_list->EnsureVisible(0, FALSE);
}

void CCtrlFrameMask::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_list->GetSafeHwnd())
        return;
    const int left = kInset, top = kInset, right = cx - kInset, bottom = cy - kInset;
    RECT label{};
    m_heading.GetClientRect(&label);
    // The heading was sized to its text at creation, and its width decides where the path field
    // starts.
    const int labelWidth = label.right - label.left;
    m_heading.MoveWindow(left, top + 4, labelWidth, label.bottom - label.top);
    m_clear.MoveWindow(right - 24, top, 24, 24);
    m_browse.MoveWindow(right - 54, top, 24, 24);
    // With cx = 400 and a heading 80 wide, right is 390 and the path runs from 100 to 330, 6
    // pixels short of the browse button at 336. The lower bound of 0 covers a window too narrow
    // for that.
    m_path.MoveWindow(labelWidth + 20, top, std::max(right - 60 - (labelWidth + 20), 0), 24);
    m_list->MoveWindow(left, top + 32, std::max(right - left, 0), std::max(bottom - (top + 32), 0));
}

void CCtrlFrameMask::Select(const char* frame, const char* mask) {
    m_frame = frame ? frame : "";
    m_mask = mask ? mask : "";
    // Before creation the paths are just stored, and OnCreate shows them.
    if (GetSafeHwnd())
        ShowChoice();
}

void CCtrlFrameMask::GetSelection(std::string* frame, std::string* mask) const {
    if (frame)
        *frame = m_frame;
    if (mask)
        *mask = m_mask;
}

void CCtrlFrameMask::ShowChoice() {
    // The frame decides when there is one; the mask is looked up only for a choice without a
    // frame.
    const int found = !m_frame.empty() ? FindPath(m_frames, m_frame) : FindPath(m_masks, m_mask);
    const std::string& path = !m_frame.empty() ? m_frame : m_mask;
    // A path that belongs to a set shows a general text in parentheses, another picture its path,
    // and an empty choice the text for none.
    if (found >= 0)
        m_path.SetWindowText(LoadDecoratedString(kSetText, DS_PARENS).c_str());
    else if (!path.empty())
        m_path.SetWindowText(path.c_str());
    else
        m_path.SetWindowText(LoadDecoratedString(kNoneText, DS_PARENS).c_str());
    const int count = m_list->GetItemCount();
    // Every row is written, so the former selection is cleared too; with found at -1 no row stays
    // selected.
    for (int i = 0; i < count; ++i)
        m_list->SetItemState(i, i == found ? LVIS_SELECTED : 0, LVIS_SELECTED);
    if (count > 0)
        m_list->EnsureVisible(found >= 0 ? found : 0, FALSE);
}

void CCtrlFrameMask::SetChoice(const std::string& frame, const std::string& mask) {
    // Choosing the same pair again is no change and sends nothing.
    if (frame == m_frame && mask == m_mask)
        return;
    m_frame = frame;
    m_mask = mask;
    if (GetSafeHwnd())
        ShowChoice();
    // Sent after the members are updated, so the parent can call GetSelection from its handler and
    // get the new pair.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, WPARAM(GetDlgCtrlID()), 0);
}

void CCtrlFrameMask::OnBrowse() {
    const std::string chosen = ChoosePictureFile();
    if (chosen.empty())
        return;
    std::string folder, title, ext;
    SplitPath(chosen, folder, title, ext);
    // Looks in the folder of the chosen file for a picture with the given base name.
    const auto partner = [&](const std::string& name) {
        return FindFirstMediaFile(folder, name, kPictureExtensions);
    };
    std::string frame, mask;
    if (EndsWith(title, kFrameSuffix)) {
        frame = chosen;
        // sizeof counts the closing zero, hence the - 1. "Oak_FRAME" has 9 characters and loses 6,
        // so the mask looked for is "Oak_MASK".
        mask = partner(title.substr(0, title.size() - (sizeof kFrameSuffix - 1)) + kMaskSuffix);
    } else if (EndsWith(title, kMaskSuffix)) {
        const std::string base = title.substr(0, title.size() - (sizeof kMaskSuffix - 1));
        frame = partner(base + kFrameSuffix);
        // A mask may also belong to a picture without a suffix: for "Oak_MASK" the frame is
        // "Oak_FRAME" if that exists, else "Oak".
        if (frame.empty())
            frame = partner(base);
        mask = chosen;
    } else {
        // Any other picture serves as a frame, with a mask of its name plus "_MASK" if there is
        // one.
        frame = chosen;
        mask = partner(title + kMaskSuffix);
    }
    SetChoice(frame, mask);
}

BOOL CCtrlFrameMask::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case kBrowseId:
                OnBrowse();
                return TRUE;
            case kClearId:
                SetChoice(std::string(), std::string());
                return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CCtrlFrameMask::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kListId && hdr->code == NM_CLICK) {
        const int i = reinterpret_cast<const NMITEMACTIVATE*>(hdr)->iItem;
        // A click beside the items comes with item -1 and is swallowed without a change. The row
        // number is also the index into the vectors.
        if (i >= 0 && i < GetSetCount() && i < m_list->GetItemCount())
            SetChoice(m_frames[size_t(i)], m_masks[size_t(i)]);
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

HBRUSH CCtrlFrameMask::OnCtlColor(HDC dc, CWnd*, UINT) {
    // White in the classic scheme, the desktop's window colour in a dark one.
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return GetSysColorBrush(COLOR_WINDOW);
}

BOOL CCtrlFrameMask::OnEraseBkgnd(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

// Looks at every ancestor, not just the direct parent, as the control may sit several windows
// deep.
BOOL CCtrlFrameMask::IsNavigatedFromAbove() const {
    // A dialog or panel above us runs the dialog manager for its window.
    for (const CWnd* w = GetParent(); w; w = w->GetParent())
        if (dynamic_cast<const CDialog*>(w) || dynamic_cast<const CCtrlPanel*>(w))
            return TRUE;
    return FALSE;
}

BOOL CCtrlFrameMask::PreTranslateMessage(MSG* msg) {
    // Inside a dialog its manager takes Tab through our children (we are a
    // control parent) and on past them; handled here as well, Tab would keep
    // the focus among ours.
    if (!IsNavigatedFromAbove() && IsDialogMessage(msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}
