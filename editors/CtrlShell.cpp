/*
 * Browses folders beside a filtered file list and adds chosen items to an album. The tree's
 * selection decides which folder is shown: CCtrlShell answers its TVN_SELCHANGED by filling the
 * file pane and listing the item's children afresh. Up, refresh and opening a folder travel the
 * other way, as commands the pane posts with its own window handle, and CCtrlShell turns them into
 * tree calls. Folder paths are stored in the tree items, which are listed level by level from
 * disk. The pane finds the album through the panel slots of the application context at the moment
 * something is added.
 */
#include "editors/CtrlShell.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "controls/FontMgr.h"
#include "editors/DlgPicView.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/ComboBox.h"
#include "platform/win/Window.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "util/FileUtil.h"

namespace {

constexpr int kComboHeight = 22;

std::string Text(unsigned id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// An HTREEITEM is the Qt item's address. TVI_ROOT is not an item, so callers must rule it out
// first.
QTreeWidgetItem* ItemOf(HTREEITEM item) {
    return reinterpret_cast<QTreeWidgetItem*>(item);
}

// A tree item keeps its folder itself, so that the folder goes with the item
// however the item is deleted; above the roles the tree uses.
constexpr int kPathRole = Qt::UserRole + 64;

// Whether the folder holds a folder (or, with files, anything) shown in the
// tree; stops at the first one.
bool HasShownChild(const QString& folder, bool files) {
    QDirIterator it(folder, (files ? QDir::AllEntries : QDir::Dirs) | QDir::NoDotAndDotDot);
    return it.hasNext();
}

}  // namespace

// ---- the file pane

BEGIN_COMMAND_MAP(CCtrlShellFile, CCmdTarget)
ON_COMMAND(ID_SHELL_VIEW, ToggleView)
ON_COMMAND(ID_SHELL_ADD, AddToAlbum)
END_COMMAND_MAP()

CCtrlShellFile::CCtrlShellFile() {
    GetAppContext()->SetPanel(PANEL_SHELL_FILE, this, TRUE);
}

CCtrlShellFile::~CCtrlShellFile() {
    if (GetSafeHwnd())
        DestroyWindow();
    // The slot is cleared only while it still names this pane; another one may have registered
    // since.
    if (GetAppContext()->GetPanel(PANEL_SHELL_FILE) == this)
        GetAppContext()->SetPanel(PANEL_SHELL_FILE, nullptr, FALSE);
}

BOOL CCtrlShellFile::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("CtrlShellFile", style, rect, parent, id);
}

// Builds tool bar, combo and list in that order, since the combo needs a place in the loaded bar.
// A failed step returns -1, which ends the window's creation.
int CCtrlShellFile::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    if (!m_toolbar.CreateEx(this, TBSTYLE_FLAT,
                            WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM |
                                CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC,
                            RECT{2, 2, 2, 2}, kShellToolBarId) ||
        !m_toolbar.LoadToolBar(132))
        return -1;
    // The strip made with tool bar 132 is its bitmap.
    m_toolbar.LoadImages(132, RGB(192, 192, 192));
    m_toolbar.SetOwner(this);
    RECT comboRect{0, 0, 180, 200};
    // Two buttons become gaps: the spacer 16 pixels wide, the filter 180. The combo's rectangle is
    // read after the width is set, as it depends on it.
    for (int i = 0; i < m_toolbar.GetCount(); ++i) {
        UINT command = 0, style = 0;
        int image = 0;
        m_toolbar.GetButtonInfo(i, command, style, image);
        if (command == ID_SHELL_SPACER)
            m_toolbar.SetButtonInfo(i, command, TBBS_SEPARATOR, 16);
        else if (command == ID_SHELL_FILTER) {
            m_toolbar.SetButtonInfo(i, command, TBBS_SEPARATOR, 180);
            m_toolbar.GetItemRect(i, &comboRect);
        }
    }
    if (!m_filterCombo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                              comboRect, &m_toolbar, ID_SHELL_FILTER))
        return -1;
    if (HFONT font = CFontMgr::Instance().GetFont(1, 8, false, false))
        m_filterCombo.SetFont(font);
    // The combo is a child of the tool bar, but OnCommand of this pane handles its selection
    // changes.
    m_filterCombo.SetOwner(this);
    // Parallel to the combo's entries: 0 is an empty filter, which shows everything, 1 the media
    // extensions.
    m_filters = {std::string(), std::string(kMediaExtensions)};
    m_filterCombo.AddString(Text(10157).c_str());
    m_filterCombo.AddString(Text(10159).c_str());
    m_filterCombo.SetCurSel(1);
    // SetCurSel sends no CBN_SELCHANGE, so the filter is set by hand.
    m_filter = m_filters[1];
    // LVS_SHAREIMAGELISTS keeps the list from destroying its image lists with itself, as the small
    // icons are shared with the tree.
    if (!m_list.Create(
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_AUTOARRANGE | LVS_SHAREIMAGELISTS | LVS_ICON,
            RECT{0, 0, 0, 0}, this, kShellListId))
        return -1;
    // Any size message before this point found no list window, and Layout skipped it.
    Layout();
    return 0;
}

void CCtrlShellFile::OnDestroy() {
    m_list.DestroyWindow();
    CWnd::OnDestroy();
}

void CCtrlShellFile::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Layout();
}

void CCtrlShellFile::Layout() {
    if (!m_toolbar.GetSafeHwnd() || !m_list.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const SIZE bar = m_toolbar.CalcFixedLayout(TRUE, TRUE);
    m_toolbar.MoveWindow(0, 0, client.right, bar.cy, TRUE);
    m_list.MoveWindow(0, bar.cy, client.right, std::max<LONG>(0, client.bottom - bar.cy), TRUE);
    // The combo sits on its place in the bar, centred in the bar's row.
    const int place = m_toolbar.CommandToIndex(ID_SHELL_FILTER);
    // Its drop-down list sizes itself here: the combo is the field alone.
    RECT r{};
    if (place >= 0 && m_toolbar.GetItemRect(place, &r) && m_filterCombo.GetSafeHwnd()) {
        // In a row 30 high the combo is 22 high and starts 4 pixels down.
        const int h = std::min<int>(kComboHeight, r.bottom - r.top);
        const int top = r.top + (r.bottom - r.top - h) / 2;
        m_filterCombo.MoveWindow(r.left, top, r.right - r.left, h, TRUE);
    }
}

void CCtrlShellFile::SetFolder(const char* folder) {
    if (folder != nullptr)
        m_folder = folder;
    m_list.FillFolder(m_folder, m_filter);
    // Takes back the folder the list reports, so that a later null call refills the same one.
    m_folder = m_list.GetFolder();
}

void CCtrlShellFile::SelectFilter(int entry) {
    if (entry < 0 || entry >= static_cast<int>(m_filters.size()))
        return;
    m_filter = m_filters[std::size_t(entry)];
    SetFolder(nullptr);
}

void CCtrlShellFile::ToggleView() {
    m_list.ToggleView();
}

// Files go in first, with one Refresh for the whole batch; folders follow and pass their own
// refresh flag. The item states are updated once at the end. With 3 files that became slides and a
// folder of 10, added runs from 3 to 13.
void CCtrlShellFile::AddToAlbum() {
    // The panel is asked for the interface by a cross cast, which gives null for a missing panel
    // or one of another kind; nothing is added then.
    auto* page = dynamic_cast<IShellAlbumPage*>(GetAppContext()->GetPanel(PANEL_MAIN));
    IShellAlbumView* view = page ? page->GetShellAlbumView() : nullptr;
    if (view == nullptr)
        return;
    std::vector<std::string> folders;
    int added = 0;
    for (const std::string& path : m_list.GetSelectedPaths()) {
        const QFileInfo info(QString::fromStdString(path));
        if (!info.exists())
            continue;
        if (info.isDir())
            folders.push_back(path);
        else
            added += view->AddMediaFile(path, -1);
    }
    if (added > 0)
        view->Refresh();
    for (const std::string& folder : folders)
        added += view->AddMediaFolder(folder, 0, TRUE, TRUE);
    if (added > 0)
        view->UpdateItemStates(TRUE, TRUE);
}

void CCtrlShellFile::OpenItem(int index) {
    // A double click beside the items and a list without a focused item both give -1.
    if (index < 0 || index >= m_list.GetItemCount())
        return;
    // A folder is opened by the tree, not here. The posted command carries no index: CCtrlShell
    // takes the first selected item and selects it in the tree, and the selection change refills
    // this list. Posting lets the list finish its own notification before that.
    if (m_list.IsItemFolder(index)) {
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, GetDlgCtrlID(),
                                reinterpret_cast<LPARAM>(GetSafeHwnd()));
        return;
    }
    const std::string path = m_list.GetItemPath(index);
    if (path.empty())
        return;
    if (IsExtensionInList(path, kPictureExtensions)) {
        CDlgPicView dialog(this);
        dialog.SetPicture(path.c_str());
        dialog.DoModal();
    } else if (IsExtensionInList(path, kVideoExtensions)) {
        ShellOpenFile(path);
    }
}

// Sorts commands by who can carry them out: the combo's change is handled here, up and refresh by
// the parent, which has the tree, and the rest by the command map.
BOOL CCtrlShellFile::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == ID_SHELL_FILTER) {
        if (code == CBN_SELCHANGE)
            SelectFilter(m_filterCombo.GetCurSel());
        return TRUE;
    }
    if (id == ID_SHELL_UP || id == ID_SHELL_REFRESH) {
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, id, reinterpret_cast<LPARAM>(GetSafeHwnd()));
        return TRUE;
    }
    if (OnCmdMsg(id, CN_COMMAND, nullptr))
        return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CCtrlShellFile::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr == nullptr)
        return CWnd::OnNotify(wParam, lParam, result);
    if (hdr->code == TTN_NEEDTEXT) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        // The command number of the button is also the number of its tip text.
        const std::string tip = Text(static_cast<unsigned>(hdr->idFrom));
        std::strncpy(info->szText, tip.c_str(), sizeof info->szText - 1);
        // strncpy leaves no terminator when the tip fills the buffer; of 80 bytes, 79 can hold
        // text.
        info->szText[sizeof info->szText - 1] = '\0';
        info->lpszText = info->szText;
        *result = 0;
        return TRUE;
    }
    if (hdr->idFrom == kShellListId) {
        // A double click or Enter activates the item, as the list view's
        // LVN_ITEMACTIVATE.
        if (hdr->code == NM_DBLCLK) {
            OpenItem(reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem);
            *result = 0;
            return TRUE;
        }
        if (hdr->code == LVN_KEYDOWN &&
            reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == VK_RETURN) {
            OpenItem(m_list.GetNextItem(-1, LVNI_FOCUSED));
            *result = 0;
            return TRUE;
        }
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

// ---- the folder tree

BEGIN_COMMAND_MAP(CCtrlShellTree, CCmdTarget)
ON_COMMAND(ID_EDIT_SELECT_ALL, SelectAllInList)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateSelectAll)
END_COMMAND_MAP()

CCtrlShellTree::CCtrlShellTree() = default;
CCtrlShellTree::~CCtrlShellTree() = default;

BOOL CCtrlShellTree::OnCommand(WPARAM wParam, LPARAM lParam) {
    // An lParam of 0 marks a menu or shortcut command; control notifications carry a window handle
    // and go to the base class.
    if (lParam == 0 && OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr))
        return TRUE;
    return CCtrlTreeWait::OnCommand(wParam, lParam);
}

void CCtrlShellTree::SelectAllInList() {
    if (CWnd* list = GetAppContext()->GetPanel(PANEL_SHELL_LIST))
        list->PostMessage(WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
}

void CCtrlShellTree::OnUpdateSelectAll(CCmdUI* ui) {
    ui->Enable(GetAppContext()->GetPanel(PANEL_SHELL_LIST) != nullptr);
}

void CCtrlShellTree::InitRoot(const char* root, BOOL includeFiles) {
    if (!GetTree())
        return;
    // Both are set before Refresh, as FillChildren reads them; an empty m_root stands for the home
    // folder and the file system.
    m_root = root ? root : "";
    m_includeFiles = includeFiles;
    Refresh(TVI_ROOT);
    // Only the default tree opens itself: home is expanded and its first child selected.
    if (root == nullptr)
        if (HTREEITEM home = GetRootItem()) {
            Expand(home, TVE_EXPAND);
            if (HTREEITEM first = GetChildItem(home))
                SelectItem(first);
        }
}

std::string CCtrlShellTree::GetItemPath(HTREEITEM item) const {
    const QTreeWidgetItem* q = item && item != TVI_ROOT ? ::ItemOf(item) : nullptr;
    return q ? q->data(0, kPathRole).toString().toStdString() : std::string();
}

HTREEITEM CCtrlShellTree::AddItem(HTREEITEM parent, const std::string& path,
                                  const std::string& name) {
    HTREEITEM item = InsertItem(name.c_str(), GetSysIconIndex(path, FALSE),
                                GetSysIconIndex(path, TRUE), parent ? parent : TVI_ROOT, TVI_LAST);
    if (item == nullptr)
        return nullptr;
    ::ItemOf(item)->setData(0, kPathRole, QString::fromStdString(path));
    // Looks at the disk now, so the item can show its expand button before its children are
    // listed.
    SetHasChildren(item, HasShownChild(QString::fromStdString(path), m_includeFiles));
    return item;
}

void CCtrlShellTree::SetHasChildren(HTREEITEM item, bool on) {
    TVITEM tv{};
    tv.mask = TVIF_CHILDREN;
    tv.hItem = item;
    tv.cChildren = on ? 1 : 0;
    SetItem(&tv);
}

// Reads the flag, not the items: a folder not yet listed can answer true.
BOOL CCtrlShellTree::HasChildrenFlag(HTREEITEM item) const {
    TVITEM tv{};
    tv.mask = TVIF_CHILDREN;
    tv.hItem = item;
    return GetItem(&tv) && tv.cChildren != 0;
}

BOOL CCtrlShellTree::FillChildren(HTREEITEM item) {
    if (item == nullptr || item == TVI_ROOT) {
        // A given root becomes the single first-level item; its own folders follow when it opens.
        // For /srv/media that item is named media.
        if (!m_root.empty()) {
            AddItem(TVI_ROOT, m_root,
                    QFileInfo(QString::fromStdString(m_root)).fileName().toStdString());
            return 1;
        }
        // The home folder stands where the desktop stands on other systems;
        // the whole file system follows it.
        AddItem(TVI_ROOT, GetHomeFolder(), QDir::home().dirName().toStdString());
        AddItem(TVI_ROOT, "/", "/");
        return 1;
    }
    const std::string path = GetItemPath(item);
    const QDir dir(QString::fromStdString(path));
    // An item without a path or a folder that cannot be read gets no children and shows no
    // progress.
    if (path.empty() || !dir.isReadable())
        return 0;
    SetProgress(0, 0);
    QFileInfoList entries = dir.entryInfoList(
        (m_includeFiles ? QDir::AllEntries : QDir::Dirs) | QDir::NoDotAndDotDot, QDir::NoSort);
    std::vector<std::pair<std::string, std::string>> children;  // path, name
    std::vector<std::pair<std::string, std::string>> first;
    // Under the home folder, the user's special folders come first.
    if (path == GetHomeFolder())
        for (const SpecialFolder& special : GetSpecialFolders())
            if (QFileInfo(QString::fromStdString(special.path)).absolutePath().toStdString() ==
                path)
                first.emplace_back(special.path, special.name);
    for (const QFileInfo& info : entries) {
        const std::string child = QDir::cleanPath(info.absoluteFilePath()).toStdString();
        // A special folder is already in first, so its entry from the disk would be a double.
        if (std::any_of(first.begin(), first.end(),
                        [&](const auto& f) { return f.first == child; }))
            continue;
        children.emplace_back(child, info.fileName().toStdString());
    }
    // Case is ignored at first and decides only between otherwise equal names, which gives a fixed
    // order: alps, Beach, beach.
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        const QString x = QString::fromStdString(a.second), y = QString::fromStdString(b.second);
        const int folded = x.compare(y, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : x.compare(y) < 0;
    });
    children.insert(children.begin(), first.begin(), first.end());
    for (const auto& [child, name] : children) {
        AddItem(item, child, name);
        AddProgress(1);
    }
    SetProgress(1, 1);
    return children.empty() ? 0 : 1;
}

void CCtrlShellTree::DeleteChildren(HTREEITEM item) {
    while (HTREEITEM child = GetChildItem(item))
        DeleteItem(child);
}

// Keeps the item itself, so a selection on it stays, and replaces what lies below. The flag
// follows the new listing, as the folder may have become empty or unreadable. Null, as from a tree
// without a selection, is ignored.
void CCtrlShellTree::RefreshItem(HTREEITEM item) {
    if (item == nullptr)
        return;
    DeleteChildren(item);
    FillChildren(item);
    SetHasChildren(item, GetChildItem(item) != nullptr);
}

HTREEITEM CCtrlShellTree::FindChild(HTREEITEM item, const std::string& path) const {
    // Stored child paths are clean, so the wanted one is cleaned too: /home/u/Pics/ matches
    // /home/u/Pics.
    const QString wanted = QDir::cleanPath(QString::fromStdString(path));
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        if (QString::fromStdString(GetItemPath(child)) == wanted)
            return child;
    return nullptr;
}

BOOL CCtrlShellTree::SelectChild(const std::string& path, HTREEITEM item) {
    if (item == nullptr)
        item = GetSelectedItem();
    if (item == nullptr)
        return FALSE;
    // Opening lists the children the first time.
    if (HasChildrenFlag(item))
        Expand(item, TVE_EXPAND);
    HTREEITEM child = FindChild(item, path);
    if (child == nullptr) {
        // The list follows the disk, the tree only its last listing.
        RefreshItem(item);
        // RefreshItem has replaced the children with new items, so the item is opened again and
        // handles to the old ones no longer count.
        if (GetChildItem(item))
            Expand(item, TVE_EXPAND);
        child = FindChild(item, path);
    }
    return child ? SelectItem(child) : FALSE;
}

// ---- the browser

CCtrlShell::CCtrlShell() = default;

CCtrlShell::~CCtrlShell() {
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CCtrlShell::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("CtrlShell", style, rect, parent, id);
}

int CCtrlShell::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    if (!m_splitter.Create(WS_CHILD | WS_VISIBLE, none, this, kShellSplitterId, FALSE))
        return -1;
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS |
                           TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                       none, this, kShellTreeId))
        return -1;
    if (!m_file.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, none, this, kShellFileId))
        return -1;
    SetImageList(GetSysImageList(FALSE));
    // Comes last, since the selection it makes can reach OnNotify, which fills the file pane.
    m_tree.InitRoot(nullptr, FALSE);
    return 0;
}

void CCtrlShell::SetImageList(HIMAGELIST images) {
    m_tree.SetImageList(images, TVSIL_NORMAL);
    m_file.GetList().SetImageList(images, LVSIL_SMALL);
}

BOOL CCtrlShell::OnEraseBkgnd(HDC) {
    return TRUE;  // the panes cover it all
}

void CCtrlShell::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The panes have no windows during early size messages, and a minimised window has size 0.
    if (!m_tree.GetSafeHwnd() || !m_file.GetSafeHwnd() || cx <= 0 || cy <= 0)
        return;
    RECT tree{};
    m_tree.GetWindowRect(&tree);
    ScreenToClient(&tree);
    // The first layout gives the tree its width; later ones keep it.
    if (tree.right - tree.left <= 0)
        tree = RECT{0, 0, 180, cy};
    // Only the height follows the window: from 800 x 600 to 1000 x 700 a tree 180 wide stays 180
    // and becomes 700 high.
    m_tree.MoveWindow(tree.left, tree.top, tree.right - tree.left, cy, FALSE);
    m_splitter.AttachPanes(&m_tree, &m_file, FALSE, TRUE);
}

BOOL CCtrlShell::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (lParam != 0 && reinterpret_cast<HWND>(lParam) == m_file.GetSafeHwnd()) {
        HTREEITEM selected = m_tree.GetSelectedItem();
        switch (id) {
            case ID_SHELL_UP:
                if (selected)
                    if (HTREEITEM parent = m_tree.GetParentItem(selected))
                        m_tree.SelectItem(parent);
                return TRUE;
            case ID_SHELL_REFRESH:
                // Null reads the same folder again. The tree's children are listed anew too, so
                // both follow the disk.
                m_file.SetFolder(nullptr);
                m_tree.RefreshItem(selected);
                return TRUE;
            case kShellFileId: {
                CCtrlShellList& list = m_file.GetList();
                const int first = list.GetNextItem(-1, LVNI_SELECTED);
                // The list shows the folder selected in the tree, so the item is looked up among
                // that folder's children.
                if (first >= 0 && list.IsItemFolder(first))
                    m_tree.SelectChild(list.GetItemPath(first));
                return TRUE;
            }
            default:
                break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CCtrlShell::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kShellTreeId) {
        if (hdr->code == TVN_SELCHANGED) {
            HTREEITEM item = reinterpret_cast<NMTREEVIEW*>(lParam)->itemNew.hItem;
            const std::string path = m_tree.GetItemPath(item);
            if (!path.empty()) {
                m_file.SetFolder(path.c_str());
                // Listing afresh on each selection keeps the tree in step with the list just
                // filled.
                m_tree.RefreshItem(item);
            }
            *result = 0;
            return TRUE;
        }
        if (hdr->code == TVN_BEGINDRAG) {
            *result = 0;  // folders are not dragged out of the tree
            return TRUE;
        }
    }
    return CWnd::OnNotify(wParam, lParam, result);
}
