// The media browser over a generated home folder with files of every kind:
// size texts, the type filter, sorting, the tree's up and refresh, the tree
// listing a folder as it opens behind the busy placeholder, opening
// items, the folder watch, adding to the album, files dragged out and
// copied as a URI list, and thumbnails arriving for the current filling
// only.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editors/CtrlShell.h"
#include "editors/DlgPicView.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/DragDrop.h"
#include "platform/win/Window.h"
#include "services/AppContext.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"
#include "util/FileUtil.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// The bytes are JPEG whatever the extension says, so a.png in these tests holds JPEG data too. The
// parent folders are made first, because the save does not make them. The ASSERT returns from this
// helper alone: after a failed save the calling test is marked failed but goes on.
void WritePicture(const fs::path& file, QColor colour) {
    fs::create_directories(file.parent_path());
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG")) << file;
}

// A home folder with the four special folders and, in Pictures, files of
// every kind.
struct Home {
    // Declared before the paths and filled by its own constructor, so the folder exists when the
    // body below starts building under it.
    TempDir root;
    fs::path home, pictures;
    // The private profile is set up before a file is made or a window opens, and the tests then
    // expect the browser to take root/home as its home folder. For that reason a test declares its
    // Home ahead of its scene.
    Home() {
        pixvane::test::UsePrivateProfile(root.path());
        home = root / "home";
        // Attic and books are ordinary folders beside the four special ones. They let the tree
        // test tell the special folders' fixed order from the sorted order of the rest.
        for (const char* name : {"Pictures", "Music", "Videos", "Documents", "Attic", "books"})
            fs::create_directories(home / name);
        pictures = home / "Pictures";
        WritePicture(pictures / "b.jpg", Qt::red);
        WritePicture(pictures / "a.png", Qt::blue);
        WriteFileBytes(pictures / "clip.mp4", std::string(3000, 'v'));
        // One byte more than 1 MB (1024 * 1024 = 1048576), so the size column has to round up to
        // "2 MB". It is also the largest file here, which the sort by size relies on.
        WriteFileBytes(pictures / "tune.wav", std::string(1048577, 's'));
        // Empty on purpose: the size column must read "0 KB" for it, while a folder or link has no
        // size text at all.
        WriteFileBytes(pictures / "notes.txt", "");
        // The extension passes the picture filter but the bytes do not decode, which gives the
        // thumbnail test an item that ends without a picture.
        WriteFileBytes(pictures / "broken.jpg", "not a picture");
        fs::create_directories(pictures / "trip");
        WritePicture(pictures / "trip" / "c.jpg", Qt::green);
        // The link points to a text file. It still shows under the media filter, which drops
        // notes.txt itself.
        fs::create_symlink(pictures / "notes.txt", pictures / "link.txt");
    }
};

// Reads column 0 in display order, so a comparison with the result checks the sorting as well as
// the set of items.
std::vector<std::string> Names(CCtrlShellList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetItemCount(); ++i)
        names.push_back(list.GetItemText(i, 0));
    return names;
}

// Gives the row at this moment; a sort or refill can move the item, so tests look the name up
// again afterwards. The result is -1 when the name is not listed, and several tests check for just
// that.
int Find(CCtrlShellList& list, const std::string& name) {
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i, 0) == name)
            return i;
    return -1;
}

// Asks for the image alone through the mask. The structure starts zeroed, so a failed GetItem that
// writes nothing would read as image 0.
int ImageOf(CCtrlShellList& list, int index) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    list.GetItem(&item);
    return item.iImage;
}

// Clears the whole selection before setting the wanted items, so nothing is left from an earlier
// step. An empty list therefore means "select nothing", which the copy test uses.
void SelectOnly(CCtrlShellList& list, std::initializer_list<int> items) {
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, 0, LVIS_SELECTED);
    for (int i : items)
        list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
}

// Lets a test run code at the moment a thumbnail is set, and keeps the tag of the message that
// brought it. The refill test needs both to act in the middle of a loader run.
class RecordingList : public CCtrlShellList {
public:
    std::function<void(int, int)> onArrival;
    WPARAM lastTag = 0;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Stored before the base class handles the message, so a callback that runs during that
        // handling reads the tag of its own message and not that of the one before.
        if (msg == WM_THUMBNAIL)
            lastTag = wParam;
        return CCtrlShellList::WindowProc(msg, wParam, lParam);
    }

protected:
    // The hook may refill the list from inside this call, as the last thumbnail test does. An
    // unset hook is skipped, since calling an empty std::function throws.
    void OnThumbnailSet(int index, int image) override {
        if (onArrival)
            onArrival(index, image);
    }
};

// One list alone in a window.
struct ListScene {
    CWnd top;
    RecordingList list;
    // EXPECT is used because a constructor cannot hold gtest's ASSERT macros, which return from
    // the function. The style says LVS_ICON, yet the list is expected to start in the details
    // view.
    ListScene() {
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 600, 400}, nullptr, 0));
        EXPECT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, RECT{0, 0, 580, 380}, &top,
                                kShellListId));
    }
    // The child window goes before its parent, and both go while the C++ objects are still whole,
    // ahead of the member destructors.
    ~ListScene() {
        list.DestroyWindow();
        top.DestroyWindow();
    }
};

// The browser's tree alone, recording its busy phases and each fill.
class WatchedTree : public CCtrlShellTree {
public:
    // The tree's state on entry to FillChildren, taken before the base class lists the folder. It
    // shows in what phase the listing happens, which can no longer be seen once Expand has
    // returned.
    struct Fill {
        HTREEITEM item;
        BOOL busy, snapshot;
        HTREEITEM placeholder;
    };
    std::vector<Fill> fills;
    int begins = 0, ends = 0;
    HTREEITEM placeholderParent = nullptr;
    bool placeholderAlone = false;

    // Walks the direct children only and in sibling order, so the result checks the order as well.
    // Children that have not been listed yet are missing from it.
    std::vector<std::string> Texts(HTREEITEM parent) const {
        std::vector<std::string> out;
        for (HTREEITEM c = GetChildItem(parent); c; c = GetNextSiblingItem(c))
            out.push_back(GetItemText(c));
        return out;
    }
    // Compares the text exactly, case included, among direct children, and gives null when none
    // matches. Handles are looked up again this way after a refresh.
    HTREEITEM Find(HTREEITEM parent, const std::string& text) const {
        for (HTREEITEM c = GetChildItem(parent); c; c = GetNextSiblingItem(c))
            if (GetItemText(c) == text)
                return c;
        return nullptr;
    }
    // Reads the children flag, not the child items: a folder may carry the button before anything
    // beneath it has been listed. A failed GetItem counts as no button.
    BOOL HasButton(HTREEITEM item) const {
        TVITEM t{};
        t.mask = TVIF_CHILDREN;
        t.hItem = item;
        return GetItem(&t) && t.cChildren;
    }

protected:
    // Runs while the placeholder is in the tree, the one moment when its place can be checked. A
    // placeholder at the top level has no parent item, so the search for its siblings then starts
    // from TVI_ROOT. It is alone when it is both the first child and without a next sibling.
    void OnBusyBegin(HTREEITEM placeholder) override {
        ++begins;
        placeholderParent = GetParentItem(placeholder);
        HTREEITEM first = GetChildItem(placeholderParent ? placeholderParent : TVI_ROOT);
        placeholderAlone = placeholder && first == placeholder && !GetNextSiblingItem(placeholder);
    }
    void OnBusyEnd() override { ++ends; }
    // Records first and then hands over to the real listing, so the entry describes the state
    // before the children are added.
    BOOL FillChildren(HTREEITEM item) override {
        fills.push_back({item, IsBusy(), IsShowingSnapshot(), GetPlaceholder()});
        return CCtrlShellTree::FillChildren(item);
    }
};

// Only creates the tree. The test calls InitRoot itself, so the fills it counts begin with the
// first level of the folder it chose.
struct TreeScene {
    CWnd top;
    WatchedTree tree;
    TreeScene() {
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 300, 400}, nullptr, 0));
        EXPECT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES |
                                    TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                                RECT{0, 0, 280, 380}, &top, kShellTreeId));
    }
    ~TreeScene() {
        tree.DestroyWindow();
        top.DestroyWindow();
    }
};

// The whole browser.
struct ShellScene {
    CWnd top;
    CCtrlShell shell;
    // No folder is set here: the browser is expected to fill its tree and list while it is
    // created. A Home must already exist by then, or the browser would not find the test's
    // folders.
    ShellScene() {
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 800, 500}, nullptr, 0));
        EXPECT_TRUE(shell.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 780, 480}, &top, 1));
    }
    ~ShellScene() {
        shell.DestroyWindow();
        top.DestroyWindow();
    }
    CCtrlShellList& List() { return shell.GetFilePane().GetList(); }
    // The path of the tree's selected item, which is compared with the list's folder to see that
    // the two panes agree.
    std::string Shown() { return shell.GetTree().GetItemPath(shell.GetTree().GetSelectedItem()); }
};

}  // namespace

// The unit is chosen from the byte count before rounding. 1048575 is below 1 MB, so it stays in KB
// and rounds up to 1024 KB, while 1048577 is counted in MB and becomes 2 MB. 4294967296 no longer
// fits in 32 bits, so a narrowed size would show up here.
TEST(CtrlShell, SizeTextsRoundUpToTheUnit) {
    const struct {
        unsigned long long bytes;
        const char* text;
    } cases[] = {{0, "0 KB"},          {1, "1 KB"},          {1048575, "1024 KB"},
                 {1048576, "1 MB"},    {1048577, "2 MB"},    {1073741824, "1 GB"},
                 {1073741825, "2 GB"}, {4294967296, "4 GB"}, {1073741823, "1024 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(CCtrlShellList::FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(CtrlShell, ListsTheFolderThroughTheFilterWithSizesAndTypes) {
    Home h;
    ListScene s;
    ASSERT_TRUE(s.list.IsDetails());
    s.list.FillFolder(h.pictures.string(), "");
    // Folders first, then by name without case.
    EXPECT_EQ(Names(s.list),
              (std::vector<std::string>{"trip", "a.png", "b.jpg", "broken.jpg", "clip.mp4",
                                        "link.txt", "notes.txt", "tune.wav"}));
    const int tune = Find(s.list, "tune.wav");
    EXPECT_EQ(s.list.GetItemText(tune, 1), "2 MB");
    EXPECT_FALSE(s.list.GetItemText(tune, 2).empty());
    EXPECT_EQ(s.list.GetItemText(Find(s.list, "notes.txt"), 1), "0 KB");
    // Folders and links carry no size or type.
    for (const char* name : {"trip", "link.txt"}) {
        EXPECT_EQ(s.list.GetItemText(Find(s.list, name), 1), "") << name;
        EXPECT_EQ(s.list.GetItemText(Find(s.list, name), 2), "") << name;
    }
    // Starts as the opposite of the expected value, so the check below fails if GetSortMark does
    // not write it.
    BOOL ascending = FALSE;
    EXPECT_EQ(s.list.GetListHeader().GetSortMark(&ascending), 0);
    EXPECT_TRUE(ascending);

    // The media filter keeps folders and links.
    s.list.FillFolder(h.pictures.string(), kMediaExtensions);
    // notes.txt and tune.wav drop out. broken.jpg stays, because the filter goes by the extension
    // and not by the content.
    EXPECT_EQ(Names(s.list), (std::vector<std::string>{"trip", "a.png", "b.jpg", "broken.jpg",
                                                       "clip.mp4", "link.txt"}));
    // A folder that is gone shows the home folder.
    s.list.FillFolder((h.root / "gone").string(), "");
    EXPECT_EQ(s.list.GetFolder(), h.home.string());
}

TEST(CtrlShell, SortsByEachColumnAscendingThenDescending) {
    Home h;
    ListScene s;
    s.list.FillFolder(h.pictures.string(), "");
    const auto first = [&] { return s.list.GetItemText(0, 0); };
    const auto last = [&] { return s.list.GetItemText(s.list.GetItemCount() - 1, 0); };
    // A click on the size column's strip sorts by size, small first.
    RECT cell{};
    // Only the left and right edges are used, to find the middle of the size column. The height
    // comes from the header strip, which is part of the list's own widget, so the click is sent
    // there.
    s.list.GetSubItemRect(0, 1, LVIR_BOUNDS, &cell);
    QTest::mouseClick(s.list.GetWidget(), Qt::LeftButton, {},
                      QPoint((cell.left + cell.right) / 2, s.list.HeaderHeight() / 2));
    BOOL ascending = FALSE;
    ASSERT_EQ(s.list.GetListHeader().GetSortMark(&ascending), 1);
    EXPECT_TRUE(ascending);
    EXPECT_EQ(last(), "tune.wav");
    // The same column again, so the direction flips in place of starting over at ascending.
    s.list.SortColumn(1);
    EXPECT_EQ(s.list.GetListHeader().GetSortMark(&ascending), 1);
    EXPECT_FALSE(ascending);
    EXPECT_EQ(first(), "tune.wav");
    // Another column starts ascending: type puts folders first, last when
    // descending.
    s.list.SortColumn(2);
    EXPECT_EQ(s.list.GetListHeader().GetSortMark(&ascending), 2);
    EXPECT_TRUE(ascending);
    EXPECT_EQ(first(), "trip");
    // link.txt has an empty type text as well. The folder stands before it when ascending and
    // after it when descending, so the reversal covers the folder rule too and not only the texts.
    s.list.SortColumn(2);
    EXPECT_EQ(last(), "trip");
    s.list.SortColumn(0);
    EXPECT_EQ(first(), "trip");
    s.list.SortColumn(0);
    // Descending by name turns the whole order round: the folder that led the list is now at its
    // end, behind the files.
    EXPECT_EQ(first(), "tune.wav");
    EXPECT_EQ(last(), "trip");
    s.list.SortColumn(3);  // no such column: nothing changes
    EXPECT_EQ(s.list.GetListHeader().GetSortMark(&ascending), 0);
}

TEST(CtrlShell, TheTreeShowsTheSpecialFoldersFirstAndGoesUpAndRefreshes) {
    Home h;
    ShellScene s;
    CCtrlShellTree& tree = s.shell.GetTree();
    HTREEITEM home = tree.GetRootItem();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(tree.GetItemPath(home), h.home.string());
    std::vector<std::string> children;
    // Follows the siblings from the home item's first child, so the comparison below checks the
    // order: the four special folders first in their fixed order, then the others by name.
    for (HTREEITEM c = tree.GetChildItem(home); c; c = tree.GetNextSiblingItem(c))
        children.push_back(tree.GetItemText(c));
    EXPECT_EQ(children, (std::vector<std::string>{"Pictures", "Music", "Videos", "Documents",
                                                  "Attic", "books"}));
    // The file system root stands beside the home item at the top level, not beneath it.
    EXPECT_EQ(tree.GetItemPath(tree.GetNextSiblingItem(home)), "/");
    // The first special folder is shown, with the media filter.
    EXPECT_EQ(s.Shown(), h.pictures.string());
    EXPECT_EQ(s.shell.GetFilePane().GetFolder(), h.pictures.string());
    // Absent because of the media filter, although the file is on disk. clip.mp4 below shows that
    // the list has been filled.
    EXPECT_EQ(Find(s.List(), "notes.txt"), -1);
    EXPECT_GE(Find(s.List(), "clip.mp4"), 0);

    // Opening a folder selects it in the tree.
    SelectOnly(s.List(), {Find(s.List(), "trip")});
    // The tree's selection may follow only as messages are handled, hence the wait for the
    // selected path before the list is looked at.
    s.shell.GetFilePane().OpenItem(Find(s.List(), "trip"));
    ASSERT_TRUE(
        PumpMessagesUntil([&] { return s.Shown() == (h.pictures / "trip").string(); }, 5000));
    EXPECT_EQ(s.List().GetFolder(), (h.pictures / "trip").string());
    EXPECT_EQ(Names(s.List()), (std::vector<std::string>{"c.jpg"}));

    // Up, twice, then no further than the home item.
    const auto up = [&] {
        // The command goes to the file pane, as from its tool bar, and the pump then lets the tree
        // and list settle before the next check.
        s.shell.GetFilePane().SendMessage(WM_COMMAND, ID_SHELL_UP, 0);
        PumpMessages(30);
    };
    up();
    EXPECT_EQ(s.Shown(), h.pictures.string());
    up();
    EXPECT_EQ(s.Shown(), h.home.string());
    // A third step from trip: trip to Pictures, Pictures to home, and from home no further, so the
    // selection must be unchanged.
    up();
    EXPECT_EQ(s.Shown(), h.home.string());

    // Refresh finds what came since.
    fs::create_directories(h.home / "Zeta");
    // One command must refresh both panes: the list has to show Zeta and the tree's home item has
    // to gain it as a child.
    s.shell.GetFilePane().SendMessage(WM_COMMAND, ID_SHELL_REFRESH, 0);
    PumpMessages(30);
    EXPECT_GE(Find(s.List(), "Zeta"), 0);
    HTREEITEM last = nullptr;
    for (HTREEITEM c = tree.GetChildItem(tree.GetSelectedItem()); c; c = tree.GetNextSiblingItem(c))
        last = c;
    ASSERT_NE(last, nullptr);
    // Last because the sort ignores case. In plain byte order "Z" comes before "b", and Zeta would
    // stand ahead of books.
    EXPECT_EQ(tree.GetItemText(last), "Zeta");

    // Select all in the tree selects the list's items.
    s.shell.GetTree().SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
    PumpMessages(30);
    EXPECT_EQ(int(s.List().GetSelectedCount()), s.List().GetItemCount());
    // The tool bar's tips are the commands' texts.
    NMTTDISPINFO tip{};
    // The tip request carries the command in idFrom, while the message's wParam is left at 0. The
    // answer comes back through lpszText in the same structure.
    tip.hdr.code = TTN_NEEDTEXT;
    tip.hdr.idFrom = ID_SHELL_UP;
    s.shell.GetFilePane().SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    EXPECT_STREQ(tip.lpszText, "Up one level");

    // The filter's first entry lists every item.
    CCtrlComboBox& combo = s.shell.GetFilePane().GetFilterCombo();
    // Setting the selection from code sends no CBN_SELCHANGE, so the test sends the notification
    // itself. Without it the pane would keep the old filter.
    combo.SetCurSel(0);
    s.shell.GetFilePane().SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHELL_FILTER, CBN_SELCHANGE),
                                      reinterpret_cast<LPARAM>(combo.GetSafeHwnd()));
    EXPECT_EQ(s.shell.GetFilePane().GetFilter(), "");
}

// Works on a small folder of its own, with a (holding a1) and b (empty). The recorded fills show
// when a folder is read from disk, and the button flag shows what the tree knows before that.
TEST(CtrlShell, TheTreeListsAFolderWhenItOpensBehindTheBusyPlaceholderAndAfreshOnRefresh) {
    TempDir dir("shelltree");
    const fs::path album = dir / "album";
    fs::create_directories(album / "a" / "a1");
    fs::create_directories(album / "b");
    TreeScene s;
    WatchedTree& tree = s.tree;
    tree.InitRoot(album.string().c_str(), FALSE);
    // The first level is the busy tree's fill of the root.
    ASSERT_EQ(tree.fills.size(), 1u);
    EXPECT_EQ(tree.fills[0].item, TVI_ROOT);
    EXPECT_TRUE(tree.fills[0].busy);
    HTREEITEM top = tree.GetRootItem();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(tree.GetItemPath(top), album.string());
    // Nothing under it is listed before it opens; its button says there is.
    EXPECT_EQ(tree.GetChildItem(top), nullptr);
    EXPECT_TRUE(tree.HasButton(top));

    ASSERT_TRUE(tree.Expand(top, TVE_EXPAND));
    ASSERT_EQ(tree.fills.size(), 2u);
    // This refers into the fills vector, whose elements may move when another fill is added. Use
    // it only before the next folder is listed.
    const WatchedTree::Fill& open = tree.fills[1];
    EXPECT_EQ(open.item, top);
    EXPECT_TRUE(open.busy);
    EXPECT_TRUE(open.snapshot);
    EXPECT_EQ(open.placeholder, nullptr);  // gone before the folder is listed
    EXPECT_EQ(tree.placeholderParent, top);
    EXPECT_TRUE(tree.placeholderAlone);
    // Two busy phases so far, one for the root level and one for this folder, and each must have
    // ended again.
    EXPECT_EQ(tree.begins, 2);
    EXPECT_EQ(tree.ends, 2);
    EXPECT_FALSE(tree.IsBusy());
    EXPECT_FALSE(tree.IsShowingSnapshot());
    EXPECT_EQ(tree.Texts(top), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(tree.GetItemState(top, TVIS_EXPANDED));
    HTREEITEM a = tree.Find(top, "a");
    EXPECT_EQ(tree.GetItemPath(a), (album / "a").string());
    EXPECT_TRUE(tree.HasButton(a));
    EXPECT_EQ(tree.GetChildItem(a), nullptr);
    // An empty folder has no button, so the flag reflects what is on disk and is not simply set
    // for every folder.
    EXPECT_FALSE(tree.HasButton(tree.Find(top, "b")));

    // Listed once, a folder keeps its children when it opens again.
    tree.Expand(top, TVE_COLLAPSE);
    tree.Expand(top, TVE_EXPAND);
    // The count is still 2, so collapsing and opening again did not read the folder a second time.
    EXPECT_EQ(tree.fills.size(), 2u);

    // Changes on disk show after a refresh, the folder staying open.
    fs::create_directories(album / "c");
    fs::remove(album / "b");
    fs::create_directories(album / "a" / "a2");
    tree.RefreshItem(top);
    EXPECT_EQ(tree.Texts(top), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(tree.GetItemState(top, TVIS_EXPANDED));
    // The handle is looked up again, since the refresh may have replaced the items. The handle
    // from before must not be used here.
    a = tree.Find(top, "a");
    ASSERT_TRUE(tree.Expand(a, TVE_EXPAND));
    EXPECT_TRUE(tree.fills.back().busy);
    EXPECT_EQ(tree.Texts(a), (std::vector<std::string>{"a1", "a2"}));

    // A folder new on disk since the last listing is still found to open.
    fs::create_directories(album / "d");
    // The listing of the top folder still holds only a and c, so SelectChild has to look at the
    // disk to find d. A path that does not exist gives FALSE below.
    ASSERT_TRUE(tree.SelectChild((album / "d").string(), top));
    EXPECT_EQ(tree.GetItemPath(tree.GetSelectedItem()), (album / "d").string());
    EXPECT_FALSE(tree.SelectChild((album / "gone").string(), top));
}

TEST(CtrlShell, TheListFollowsChangesOnDisk) {
    Home h;
    ListScene s;
    s.list.FillFolder(h.pictures.string(), "");
    // Counted before the changes, so the last check follows from it: 8 items, 9 with new.jpg, and
    // 7 once that file and notes.txt are gone.
    const int before = s.list.GetItemCount();
    WriteFileBytes(h.pictures / "new.jpg", "x");
    // The change arrives through the folder watch at a time of its own, so the test pumps until
    // the name shows. No refresh is asked for, as that would hide a watch that does nothing.
    ASSERT_TRUE(PumpMessagesUntil([&] { return Find(s.list, "new.jpg") >= 0; }, 10000));
    fs::remove(h.pictures / "new.jpg");
    fs::remove(h.pictures / "notes.txt");
    ASSERT_TRUE(PumpMessagesUntil([&] { return s.list.GetItemCount() == before - 1; }, 10000));
}

TEST(CtrlShell, OpensPicturesInThePictureDialogVideosThroughTheDesktopAndNothingElse) {
    UseResourceFrames();
    Home h;
    ShellScene s;
    std::vector<std::string> opened, viewed;
    // Takes the place of the desktop's opener, so nothing is launched. It records the path and
    // reports success.
    SetShellOpenSeam([&](const std::string& path) {
        opened.push_back(path);
        return TRUE;
    });
    // The next picture dialog: its title noted, then closed.
    auto viewNext = [&] {
        // Has to be armed before the item opens, because the dialog is closed from inside this
        // callback and the test could not close it afterwards. It is armed again for each picture.
        WhenShown<CDlgPicView>([&](CDlgPicView& d) {
            viewed.push_back(d.GetWindowText());
            d.EndDialog(IDOK);
        });
    };
    CCtrlComboBox& combo = s.shell.GetFilePane().GetFilterCombo();
    combo.SetCurSel(0);
    // All items have to be listed first. Under the media filter tune.wav and notes.txt would not
    // be found, and opening them would only test the index -1.
    s.shell.GetFilePane().SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHELL_FILTER, CBN_SELCHANGE), 0);
    // Each name stands for one case: b.jpg goes to the dialog, clip.mp4 to the desktop, and the
    // sound and text files to neither. Only the first is given a dialog handler.
    for (const char* name : {"b.jpg", "clip.mp4", "tune.wav", "notes.txt"}) {
        if (std::string(name) == "b.jpg")
            viewNext();
        s.shell.GetFilePane().OpenItem(Find(s.List(), name));
    }
    // The index for "no item", as Find gives it for an unknown name; it must add nothing to either
    // record.
    s.shell.GetFilePane().OpenItem(-1);
    // A double click opens too.
    RECT r{};
    const int a = Find(s.List(), "a.png");
    s.List().GetItemRect(a, &r, LVIR_BOUNDS);
    viewNext();
    QTest::mouseDClick(s.List().GetWidget(), Qt::LeftButton, {},
                       QPoint(r.left + 20, (r.top + r.bottom) / 2));
    // The seam's function refers to local vectors, so it has to be removed before this test
    // returns.
    SetShellOpenSeam(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{(h.pictures / "clip.mp4").string()}));
    EXPECT_EQ(viewed, (std::vector<std::string>{(h.pictures / "b.jpg").string(),
                                                (h.pictures / "a.png").string()}));
}

namespace {
// An album page whose album view counts what it is handed.
class FakeAlbumPage : public CWnd, public IShellAlbumPage, public IShellAlbumView {
public:
    std::vector<std::string> files, folders, calls;
    IShellAlbumView* GetShellAlbumView() override { return this; }
    int AddMediaFile(const std::string& path, int position) override {
        EXPECT_EQ(position, -1);
        files.push_back(path);
        calls.push_back("file");
        // Returns how many items were taken: 1 for a media file and 0 for something like link.txt.
        // The pane decides by this number whether a refresh and a state update follow.
        return IsExtensionInList(path, kMediaExtensions) ? 1 : 0;
    }
    int AddMediaFolder(const std::string& path, int position, BOOL refresh, BOOL sub) override {
        EXPECT_EQ(position, 0);
        EXPECT_TRUE(refresh && sub);
        folders.push_back(path);
        calls.push_back("folder");
        return 1;
    }
    void Refresh() override { calls.push_back("refresh"); }
    void UpdateItemStates(BOOL load, BOOL states) override {
        EXPECT_TRUE(load && states);
        calls.push_back("states");
    }
};
}  // namespace

TEST(CtrlShell, AddsTheSelectionToTheAlbumFilesFirst) {
    Home h;
    ListScene s0;  // keeps the slot list alive beside the pane's
    CWnd top;
    ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 600, 400}, nullptr, 0));
    CCtrlShellFile pane;
    ASSERT_TRUE(pane.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 580, 380}, &top, kShellFileId));
    pane.SetFolder(h.pictures.string().c_str());
    CCtrlShellList& list = pane.GetList();
    // Nothing happens without an album page.
    SelectOnly(list, {Find(list, "b.jpg")});
    pane.SendMessage(WM_COMMAND, ID_SHELL_ADD, 0);

    FakeAlbumPage page;
    // From here on the pane finds an album page in the main panel and reaches the view through it.
    GetAppContext()->SetPanel(PANEL_MAIN, &page, TRUE);
    SelectOnly(list, {Find(list, "trip"), Find(list, "b.jpg"), Find(list, "clip.mp4")});
    pane.SendMessage(WM_COMMAND, ID_SHELL_ADD, 0);
    // trip comes first in the list but is added after the files. Both files share one refresh, and
    // the state update comes once at the end.
    EXPECT_EQ(page.calls,
              (std::vector<std::string>{"file", "file", "refresh", "folder", "states"}));
    EXPECT_EQ(page.folders, (std::vector<std::string>{(h.pictures / "trip").string()}));
    // A file the album does not take: no refresh, no states.
    page.calls.clear();
    SelectOnly(list, {Find(list, "link.txt")});
    pane.SendMessage(WM_COMMAND, ID_SHELL_ADD, 0);
    EXPECT_EQ(page.calls, (std::vector<std::string>{"file"}));
    // The page is a local object, so the application context must let go of it before the test
    // returns.
    GetAppContext()->SetPanel(PANEL_MAIN, nullptr, FALSE);
    pane.DestroyWindow();
    top.DestroyWindow();
}

TEST(CtrlShell, DragsAndCopiesTheSelectedFilesAsAUriList) {
    Home h;
    ListScene s;
    s.list.FillFolder(h.pictures.string(), "");
    std::vector<QList<QUrl>> dragged;
    DWORD allowedSeen = 0;
    // Stands in for the real drag loop, which would wait for a drop. It looks at what would be
    // handed over and answers as if the files had been copied.
    COleDataSource::SetDragTestSeam([&](const COleDataSource& source, DWORD allowed) {
        // MakeMimeData gives a new object to its caller, so the pointer frees it when the function
        // ends.
        std::unique_ptr<QMimeData> mime(source.MakeMimeData());
        EXPECT_TRUE(mime->hasFormat("text/uri-list"));
        dragged.push_back(mime->urls());
        allowedSeen = allowed;
        return DROPEFFECT_COPY;
    });
    const int a = Find(s.list, "a.png"), b = Find(s.list, "b.jpg");
    SelectOnly(s.list, {a, b});
    RECT r{};
    s.list.GetItemRect(a, &r, LVIR_BOUNDS);
    const QPoint from(r.left + 20, (r.top + r.bottom) / 2);
    // The press lands on an item that is already selected, and both items must stay selected.
    // Reducing the selection at this point would drag a single file.
    QTest::mousePress(s.list.GetWidget(), Qt::LeftButton, {}, from);
    // Two moves, 12 and then 30 pixels from the press, go past a small drag threshold. Even so
    // exactly one drag may start, which the size check below confirms.
    QTest::mouseMove(s.list.GetWidget(), from + QPoint(0, 12));
    QTest::mouseMove(s.list.GetWidget(), from + QPoint(0, 30));
    QTest::mouseRelease(s.list.GetWidget(), Qt::LeftButton, {}, from + QPoint(0, 30));
    COleDataSource::SetDragTestSeam(nullptr);
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(allowedSeen, DROPEFFECT_COPY);
    const QList<QUrl> expected{
        QUrl::fromLocalFile(QString::fromStdString((h.pictures / "a.png").string())),
        QUrl::fromLocalFile(QString::fromStdString((h.pictures / "b.jpg").string()))};
    EXPECT_EQ(dragged[0], expected);

    // Copy puts the same list on the clipboard, and only when something is
    // selected.
    QGuiApplication::clipboard()->setText("kept");
    // With nothing selected, Copy must leave the clipboard as it was and not put an empty list
    // there.
    SelectOnly(s.list, {});
    s.list.SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    SelectOnly(s.list, {a, b});
    s.list.SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), expected);
}

TEST(CtrlShell, ShiftClickInThumbnailsSelectsTheRange) {
    Home h;
    ListScene s;
    s.list.FillFolder(h.pictures.string(), "");
    s.list.ToggleView();
    // The loader is stopped so that thumbnails do not arrive while the clicks are being made.
    s.list.GetLoader().Stop(1000);
    ASSERT_FALSE(s.list.IsDetails());
    const auto centre = [&](int i) {
        RECT r{};
        s.list.GetItemRect(i, &r, LVIR_ICON);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // The plain click selects item 1 and sets the start of the range. The shift click on 4 then
    // takes in everything between, so 1 to 4 are expected.
    QTest::mouseClick(s.list.GetWidget(), Qt::LeftButton, {}, centre(1));
    QTest::mouseClick(s.list.GetWidget(), Qt::LeftButton, Qt::ShiftModifier, centre(4));
    std::set<int> selected;
    for (int i = s.list.GetNextItem(-1, LVNI_SELECTED); i >= 0;
         i = s.list.GetNextItem(i, LVNI_SELECTED))
        selected.insert(i);
    EXPECT_EQ(selected, (std::set<int>{1, 2, 3, 4}));
}

TEST(CtrlShell, ThumbnailsArriveForPicturesAndARefillDropsTheEarlierRun) {
    Home h;
    ListScene s;
    s.list.FillFolder(h.pictures.string(), "");
    // In thumbnails, pictures wait for the loader; the rest get icon tiles.
    s.list.ToggleView();
    const int a = Find(s.list, "a.png"), b = Find(s.list, "b.jpg"),
              broken = Find(s.list, "broken.jpg");
    std::vector<int> order;
    bool done = false;
    s.list.onArrival = [&](int index, int) {
        order.push_back(index);
        // The loader works in index order and broken.jpg is the last picture, so its arrival marks
        // the end of the run.
        done = index == broken;
    };
    // Items that are not pictures have their tile straight after the switch, before messages are
    // pumped, so they do not depend on the loader.
    EXPECT_GE(ImageOf(s.list, Find(s.list, "tune.wav")), 3);
    EXPECT_GE(ImageOf(s.list, Find(s.list, "trip")), 3);
    ASSERT_TRUE(PumpMessagesUntil([&] { return done; }, 20000));
    s.list.GetLoader().Stop(1000);
    // In index order (a.png, b.jpg, broken.jpg); what does not decode ends
    // as "no thumbnail".
    EXPECT_EQ(order, (std::vector<int>{a, b, broken}));
    EXPECT_EQ(ImageOf(s.list, broken), CCtrlShellList::IMG_NONE);
    const QImage blue = ImageList_GetImage(s.list.GetThumbImageList(), ImageOf(s.list, a));
    // The pixel is well inside the picture. The limit is 200 and not 255 because JPEG does not
    // keep colours exactly.
    EXPECT_GT(blue.pixelColor(48, 48).blue(), 200);

    // At the first thumbnail of the trip folder the owner refills with the
    // Pictures folder while the loader is busy: only the new filling's
    // thumbnails are taken, each on the picture it belongs to.
    WritePicture(h.pictures / "trip" / "d.jpg", Qt::red);
    WritePicture(h.pictures / "trip" / "e.jpg", Qt::red);
    s.list.FillFolder((h.pictures / "trip").string(), "");
    bool refilled = false;
    std::set<int> seen;
    int folderTile = -1;
    s.list.onArrival = [&](int index, int image) {
        if (!refilled) {
            refilled = true;
            // Must be read before the refill, while it still belongs to the run that is about to
            // become outdated.
            const WPARAM oldRun = s.list.lastTag;
            s.list.FillFolder(h.pictures.string(), "");
            // Noted right after the refill, as the value that the folder must still have at the
            // end.
            folderTile = ImageOf(s.list, Find(s.list, "trip"));
            // What the old run said of its item 0 lands on the new item 0,
            // the folder, unless it is dropped.
            ::PostMessage(s.list.GetSafeHwnd(), WM_THUMBNAIL, oldRun, image);
            // This first arrival belongs to the old filling, so its index is not counted among
            // those of the new one.
            return;
        }
        seen.insert(index);
    };
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() == 3; }, 20000));
    s.list.GetLoader().Stop(1000);
    // Handles messages that were already queued when the loader stopped, so a late wrong arrival
    // would still be caught below.
    PumpMessages(30);
    EXPECT_EQ(seen, (std::set<int>{Find(s.list, "a.png"), Find(s.list, "b.jpg"),
                                   Find(s.list, "broken.jpg")}));
    const QImage now =
        ImageList_GetImage(s.list.GetThumbImageList(), ImageOf(s.list, Find(s.list, "a.png")));
    // Item 1 was the red d.jpg in trip and is the blue a.png here. An old thumbnail placed by
    // index alone would turn this pixel red.
    EXPECT_GT(now.pixelColor(48, 48).blue(), 200);
    const QImage red =
        ImageList_GetImage(s.list.GetThumbImageList(), ImageOf(s.list, Find(s.list, "b.jpg")));
    EXPECT_GT(red.pixelColor(48, 48).red(), 200);
    EXPECT_EQ(Find(s.list, "trip"), 0);
    EXPECT_EQ(ImageOf(s.list, 0), folderTile);
    // A message of an earlier run posted late is dropped.
    const int before = ImageOf(s.list, Find(s.list, "a.png"));
    ::PostMessage(s.list.GetSafeHwnd(), WM_THUMBNAIL, WPARAM(1) << 32, CCtrlShellList::IMG_NONE);
    PumpMessages(30);
    EXPECT_EQ(ImageOf(s.list, Find(s.list, "a.png")), before);
}
