/*
 * Merges the paths of missing media into one tree and matches the part the user picks against the
 * disk. FillTree splits each path into components that share folders; selecting an item shows its
 * path, joined again by GetItemPath, and enables the relink button. OnRelink asks for the new
 * place, RelinkEntries writes the replacements straight into the caller's map, and RemoveBranch
 * takes the filled leaves out. Tree and map have to stay in step: an item with children counts as
 * a folder, one without as a missing file.
 */
#include "dialogs/DlgMissSearch.h"

#include <QFileDialog>
#include <QTreeWidget>

#include <algorithm>

#include "controls/CtrlLabel.h"
#include "controls/FontMgr.h"
#include "platform/win/AsciiCase.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "services/Settings.h"
#include "util/FileUtil.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr UINT kTextRelink = 10174, kTextCancel = 10177, kTextFiles = 10203, kTextOk = 10217,
               kTextExplain = 10431, kTextTitle = 10432, kTextPathCaption = 10433;
constexpr UINT kExplainId = 0xFFF0, kCaptionId = 0xFFF1;
// The kinds a folder's files serve in any-file mode, in this order.
constexpr const char* kSoundKinds = "mp3;wav;wma;mpa;mp2;m2a;mp4;m4v;mov;mpg;3gp";
// Shown for the empty first component of an absolute path.
constexpr const char* kRootText = "/";

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// Swaps character for character, so the length stays the same. RelinkEntries and Relink rely on
// that when they cut a path at the old path's size.
std::string Slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// For comparing only; the paths put together for the disk keep their own case. Each character
// gives one character, so an offset into the result also fits the text passed in.
std::string Upper(std::string text) {
    for (char& c : text)
        c = pixvane::ascii::ToUpper(c);
    return text;
}

// Keeps the empty component before a leading '/': "/a/b.jpg" gives "", "a", "b.jpg", and "/a/b/"
// gives "", "a", "b". An empty path gives no components at all.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        parts.push_back(path.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (!parts.empty() && parts.back().empty())
        parts.pop_back();  // a folder's trailing separator
    return parts;
}

// The root would otherwise be an item without text. GetItemPath turns the shown text back into the
// empty component.
std::string ComponentText(const std::string& component) {
    return component.empty() ? kRootText : component;
}

// A static made on first use and shared by all the dialogs. While it is empty, OnRelink opens the
// Qt dialogs.
CDlgMissSearch::Chooser& TheChooser() {
    static CDlgMissSearch::Chooser chooser;
    return chooser;
}

// Cancelling gives a null QString from Qt, which becomes an empty string here; OnRelink takes that
// as no choice.
std::string ChooseWithDialog(bool folder, const std::string& start, const std::string& ext) {
    QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
    if (folder)
        return QFileDialog::getExistingDirectory(nullptr, QString(), QString::fromStdString(start),
                                                 options | QFileDialog::ShowDirsOnly)
            .toStdString();
    // Qt reads the pattern from the parentheses: for "jpg" the filter ends in "(*.jpg)", so the
    // dialog offers files of the missing file's type.
    const QString filter =
        QString::fromStdString(ext + " " + Text(kTextFiles) + " (*." + ext + ")");
    return QFileDialog::getOpenFileName(nullptr, QString(), QString::fromStdString(start), filter,
                                        nullptr, options)
        .toStdString();
}

}  // namespace

void CDlgMissSearch::SetChooser(Chooser chooser) {
    TheChooser() = std::move(chooser);
}

// The map is kept by reference and has to outlive the dialog. Replacements are in it as soon as a
// relink matches, before OK or Cancel is pressed.
CDlgMissSearch::CDlgMissSearch(MissingMediaMap& missing, CWnd* parent)
    : CDialog(kEmptyFrame, parent),
      m_missing(missing),
      m_explain(std::make_unique<CCtrlLabel>()),
      m_pathCaption(std::make_unique<CCtrlLabel>()) {
    // The window colour: white in the classic scheme, and dark in a dark desktop.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

// Defined here because CCtrlLabel is a complete type here; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
CDlgMissSearch::~CDlgMissSearch() = default;

// Tries each entry by name under newPath first and falls back on the folder's sorted files when
// anyFile is set. An entry that already has a replacement is passed over, so a later call does not
// overwrite an earlier match.
std::vector<std::string> CDlgMissSearch::RelinkEntries(MissingMediaMap& missing,
                                                       const std::string& oldPath,
                                                       const std::string& newPath, bool anyFile) {
    // The trailing '/' is the one sign that newPath is a folder. A single chosen file has no other
    // files to hand out, so anyFile is dropped for it.
    const bool folderMode = !newPath.empty() && newPath.back() == '/';
    anyFile = anyFile && folderMode;
    std::vector<std::string> pictures, videos, sounds;
    if (anyFile) {
        std::vector<std::string> files;  // sorted, so the turns are the same on every disk
        ListFiles(newPath, "*.*", "", files);
        for (const std::string& file : files) {
            // The first list with the extension takes the file, so one that counts as both video
            // and sound goes to the videos.
            if (IsExtensionInList(file, kPictureExtensions))
                pictures.push_back(file);
            else if (IsExtensionInList(file, kVideoExtensions))
                videos.push_back(file);
            else if (IsExtensionInList(file, kSoundKinds))
                sounds.push_back(file);
        }
    }
    std::size_t nextPicture = 0, nextVideo = 0, nextSound = 0;
    // Hands the files out in rotation: two pictures for three missing ones give first, second,
    // first. The list must not be empty, as the index is taken modulo its size; the calls below
    // check that beforehand.
    auto take = [](const std::vector<std::string>& list, std::size_t& next) {
        std::string file = list[next % list.size()];
        next = (next + 1) % list.size();
        return file;
    };
    const std::string oldKey = Upper(Slashes(oldPath));
    std::vector<std::string> filled;
    for (auto& [key, entry] : missing) {
        if (!entry.replacement.empty())
            continue;
        const std::string path = Slashes(entry.path);
        // With "/old/" and "/new/" the entry "/OLD/a/x.jpg" matches and becomes "/new/a/x.jpg". A
        // path shorter than oldPath never compares equal, so the substr below stays in range. For
        // a single missing file the rest is empty and the candidate is newPath itself.
        if (Upper(path).compare(0, oldKey.size(), oldKey) != 0)
            continue;
        // The rest as the project wrote it, each name then found as it is
        // on disk: names here differ by case.
        std::string candidate = newPath + path.substr(oldKey.size());
        if (!IsFileReadable(candidate)) {
            const std::string found = FindPathNoCase(candidate);
            if (!found.empty())
                candidate = found;
        }
        // A folder that happens to bear the missing file's name is no replacement for it.
        if (IsFileReadable(candidate) && !IsFolder(candidate)) {
            entry.replacement = candidate;
        } else if (anyFile) {
            // A kind without files lets the test go on to the next one. When none fits, the entry
            // stays missing and keeps its place in the tree.
            if (IsExtensionInList(path, kPictureExtensions) && !pictures.empty())
                entry.replacement = take(pictures, nextPicture);
            else if (IsExtensionInList(path, kVideoExtensions) && !videos.empty())
                entry.replacement = take(videos, nextVideo);
            else if (IsExtensionInList(path, kSoundKinds) && !sounds.empty())
                entry.replacement = take(sounds, nextSound);
        }
        if (!entry.replacement.empty())
            filled.push_back(key);
    }
    return filled;
}

int CDlgMissSearch::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    ModifyStyle(0, WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN);
    CFontMgr& fonts = CFontMgr::Instance();
    const RECT none{0, 0, 0, 0};
    // The controls start with an empty rectangle; OnSize gives them their places.
    m_path.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP,
                  none, this, kPathId);
    m_path.SetFont(fonts.GetFont(6, 8, false, false));
    m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS |
                      TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                  none, this, kTreeId);
    const HFONT buttonFont = fonts.GetFont(0, 8, false, false);
    m_ok.Create(Text(kTextOk).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDOK);
    m_cancel.Create(Text(kTextCancel).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                    IDCANCEL);
    m_relink.Create((Text(kTextRelink) + "...").c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none,
                    this, kRelinkId);
    for (CCtrlBtnMac* button : {&m_ok, &m_cancel, &m_relink})
        button->SetFont(buttonFont);
    // Nothing is selected yet; OnNotify enables the button with the first selected item.
    m_relink.EnableWindow(FALSE);
    m_explain->Create(Text(kTextExplain).c_str(), WS_CHILD | WS_VISIBLE, none, this, kExplainId);
    m_explain->SetTextFont(fonts.GetFont(3, 8, false, false));
    m_explain->SetBkColor(GetSysColor(COLOR_WINDOW)).SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    m_pathCaption->Create((Text(kTextPathCaption) + ":").c_str(), WS_CHILD | WS_VISIBLE, none, this,
                          kCaptionId);
    m_pathCaption->SetTextFont(fonts.GetFont(2, 10, true, false));
    m_pathCaption->SetBkColor(GetSysColor(COLOR_WINDOW))
        .SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    SetWindowText(Text(kTextTitle).c_str());
    SetWindowPos(nullptr, 0, 0, 600, 450, SWP_NOMOVE | SWP_NOZORDER);
    return 0;
}

BOOL CDlgMissSearch::OnInitDialog() {
    CDialog::OnInitDialog();
    RECT client;
    GetClientRect(&client);
    OnSize(0, client.right - client.left, client.bottom - client.top);
    FillTree();
    SetDefID(IDOK);
    GotoDlgCtrl(&m_tree);
    // FALSE tells the dialog that the focus is already set, here to the tree; TRUE would move it
    // to the default control.
    return FALSE;
}

// Starts from an empty tree, so it can be called again at any time; entries with a replacement are
// left out.
void CDlgMissSearch::FillTree() {
    m_tree.DeleteAllItems();
    for (const auto& [key, entry] : m_missing) {
        if (!entry.replacement.empty())
            continue;
        HTREEITEM parent = TVI_ROOT;
        for (const std::string& component : Components(Slashes(entry.path))) {
            const std::string text = ComponentText(component);
            // Looks among the siblings without case, so "/a/x.jpg" and "/A/y.jpg" share one
            // folder, shown in the spelling met first.
            HTREEITEM child = m_tree.GetChildItem(parent);
            while (child && !pixvane::ascii::EqualsNoCase(m_tree.GetItemText(child), text))
                child = m_tree.GetNextSiblingItem(child);
            parent = child ? child : m_tree.InsertItem(text.c_str(), parent);
        }
    }
    for (QTreeWidgetItemIterator it(m_tree.GetTree()); *it; ++it)
        (*it)->setExpanded(true);
    m_tree.EnsureVisible(m_tree.GetRootItem());
}

// Climbs to the root and puts each component in front: "/x.jpg", then "/a/x.jpg", where the root
// item adds nothing. A folder begins with "/" and so ends with it, as in "/a/".
std::string CDlgMissSearch::GetItemPath(HTREEITEM item) const {
    std::string path = m_tree.ItemHasChildren(item) ? "/" : "";
    for (HTREEITEM at = item; at; at = m_tree.GetParentItem(at)) {
        std::string text = m_tree.GetItemText(at);
        if (text == kRootText)
            text.clear();
        path = (m_tree.GetParentItem(at) ? "/" : "") + text + path;
    }
    return path;
}

// item must be the one oldPath was read from, because RemoveBranch follows the rest of each filled
// path down from it.
void CDlgMissSearch::Relink(HTREEITEM item, const std::string& oldPath,
                            const std::string& newPath) {
    const std::string oldKey = Upper(Slashes(oldPath));
    for (const std::string& key :
         RelinkEntries(m_missing, oldPath, newPath, GetSettingInt("MissMapAny", 0) != 0)) {
        const std::string path = Slashes(m_missing[key].path);
        // For the folder "/old/" the entry "/OLD/a/x.jpg" leaves "a/x.jpg" to follow. For a single
        // file nothing is left, and item itself is the leaf to remove.
        RemoveBranch(item, path.substr(std::min(oldKey.size(), path.size())));
    }
}

void CDlgMissSearch::RemoveBranch(HTREEITEM item, const std::string& rest) {
    HTREEITEM at = item;
    for (const std::string& component :
         rest.empty() ? std::vector<std::string>() : Components(rest)) {
        HTREEITEM child = m_tree.GetChildItem(at);
        while (child && !pixvane::ascii::EqualsNoCase(m_tree.GetItemText(child), component))
            child = m_tree.GetNextSiblingItem(child);
        // A component without an item means there is no such leaf, and the tree stays as it is.
        if (!child)
            return;
        at = child;
    }
    // The parent is read before its child is deleted. Folders left empty go too, up to the first
    // that still has children: without children an item would be taken for a missing file.
    while (at) {
        HTREEITEM parent = m_tree.GetParentItem(at);
        m_tree.DeleteItem(at);
        if (!parent || m_tree.ItemHasChildren(parent))
            break;
        at = parent;
    }
    // With the tree empty, the field would still show the path of an item that is gone.
    if (!m_tree.GetRootItem())
        m_path.SetWindowText("");
}

void CDlgMissSearch::OnRelink() {
    HTREEITEM item = m_tree.GetSelectedItem();
    // The button stays enabled after the tree has been emptied, so a click may find no selection.
    if (!item)
        return;
    const std::string oldPath = GetItemPath(item);
    const bool folder = m_tree.ItemHasChildren(item);
    std::string ext;
    if (!folder)
        GetFileExtension(oldPath, ext);
    const Chooser& chooser = TheChooser();
    std::string chosen =
        chooser ? chooser(folder, oldPath, ext) : ChooseWithDialog(folder, oldPath, ext);
    if (chosen.empty())
        return;
    // RelinkEntries needs the closing '/' both to recognise a folder and to join the names to it.
    // chosen is not empty here, so back() is valid.
    if (folder) {
        chosen = Slashes(chosen);
        if (chosen.back() != '/')
            chosen += '/';
    }
    Relink(item, oldPath, chosen);
}

void CDlgMissSearch::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A size may arrive before the controls exist, and a side of zero leaves nothing to lay out.
    if (cx == 0 || cy == 0 || !m_tree.GetSafeHwnd())
        return;
    // A client area of 600 by 450 gives Rt 580 and B 435: the tree runs from y 65 to 315, the
    // caption sits at 335, the path row at 361 and OK and Cancel at 411. Extra height goes to the
    // tree alone.
    const int L = 20, T = 15, Rt = cx - 20, B = cy - 15;
    m_explain->MoveWindow(L, T, Rt - L, 40);
    m_tree.MoveWindow(L, T + 50, Rt - L, B - 120 - (T + 50));
    m_pathCaption->MoveWindow(L, B - 100, Rt - L, 20);
    m_path.MoveWindow(L, B - 74, Rt - L - 100, 24);
    m_relink.MoveWindow(Rt - 80, B - 74, 80, 24);
    m_ok.MoveWindow(Rt - 180, B - 24, 80, 24);
    m_cancel.MoveWindow(Rt - 80, B - 24, 80, 24);
}

BOOL CDlgMissSearch::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kRelinkId && HIWORD(wParam) == BN_CLICKED) {
        OnRelink();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgMissSearch::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The selection change has an ANSI and a wide code, and both are taken.
    if (hdr && hdr->idFrom == kTreeId &&
        (hdr->code == TVN_SELCHANGEDA || hdr->code == TVN_SELCHANGEDW)) {
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
        // When the selection goes away without a new item, the field and the button keep their
        // state.
        if (nm->itemNew.hItem) {
            m_path.SetWindowText(GetItemPath(nm->itemNew.hItem).c_str());
            m_relink.EnableWindow(TRUE);
        }
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

// The same brush as the dialog's own background, so the labels do not stand out as patches. It
// belongs to the system and must not be deleted.
HBRUSH CDlgMissSearch::OnCtlColor(HDC, CWnd*, UINT) {
    return GetSysColorBrush(COLOR_WINDOW);
}
