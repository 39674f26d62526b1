// The thumbnail picture list: which files it takes and with what text, its
// placeholders at the cache's size, deleting the selection, and thumbnails
// arriving from the loader thread, with an earlier run's results dropped
// after a refill.
#include <QColor>
#include <QImage>
#include <filesystem>
#include <set>
#include <string>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editors/CtrlPicList.h"
#include "platform/win/Window.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

void WritePicture(const fs::path& file, QColor colour) {
    fs::create_directories(file.parent_path());
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG")) << file;
}

// Records every thumbnail the list takes; a test may act on each.
class RecordingList : public CCtrlPicList {
public:
    using CCtrlPicList::CCtrlPicList;
    std::vector<std::pair<int, int>> arrived;
    std::function<void(int, int)> onArrival;
    WPARAM lastTag = 0;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_THUMBNAIL)
            lastTag = wParam;
        return CCtrlPicList::WindowProc(msg, wParam, lParam);
    }

protected:
    void OnThumbnailSet(int index, int image) override {
        arrived.emplace_back(index, image);
        if (onArrival)
            onArrival(index, image);
    }
};

struct Scene {
    CWnd top;
    RecordingList list;
    explicit Scene(CExtThumbCache* cache = nullptr, UINT flags = 0) : list(cache) {
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 480, 360}, nullptr, 0));
        EXPECT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_AUTOARRANGE,
                                RECT{0, 0, 460, 340}, &top, 100, flags));
    }
    ~Scene() {
        list.DestroyWindow();
        top.DestroyWindow();
    }
    QColor CentreOf(int index) {
        const QImage image = ImageList_GetImage(list.GetThumbImageList(), list.GetItemImage(index));
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

bool IsRed(QColor c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}
bool IsBlue(QColor c) {
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

}  // namespace

TEST(CtrlPicList, TakesPlainFilesOnlyWhenCheckedAndNamesThemByCaptionFlag) {
    TempDir dir;
    WritePicture(dir / "a.jpg", Qt::red);
    fs::create_directories(dir / "folder.jpg");
    fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
    const struct {
        std::string name;
        BOOL check;
        UINT flags;
        int result;  // -1 refused, else 0
        std::string text;
    } cases[] = {
        {"a.jpg", TRUE, 0, 0, "a.jpg"},   {"a.jpg", TRUE, CCtrlPicList::kNoCaptions, 0, ""},
        {"a.jpg", FALSE, 0, 0, ""},       {"folder.jpg", TRUE, 0, -1, ""},
        {"link.jpg", TRUE, 0, -1, ""},    {"missing.jpg", TRUE, 0, -1, ""},
        {"missing.jpg", FALSE, 0, 0, ""},
    };
    for (const auto& c : cases) {
        Scene s(nullptr, c.flags);
        const std::string path = (dir / c.name).string();
        EXPECT_EQ(s.list.InsertItem(path.c_str(), -1, c.check), c.result) << c.name << c.check;
        if (c.result < 0) {
            EXPECT_EQ(s.list.GetItemCount(), 0);
            continue;
        }
        EXPECT_EQ(s.list.GetItemText(0, 0), c.text) << c.name;
        EXPECT_STREQ(s.list.GetItemPath(0), path.c_str());
        EXPECT_EQ(s.list.GetItemImage(0), CCtrlPicList::IMG_PENDING);
        // Replacing follows the same rules and resets the image.
        EXPECT_FALSE(s.list.ReplaceItem((dir / "folder.jpg").string().c_str(), 0, TRUE));
        EXPECT_FALSE(s.list.ReplaceItem(path.c_str(), 1, FALSE));
    }
}

TEST(CtrlPicList, EmptyItemsAndReplacedItems) {
    TempDir dir;
    WritePicture(dir / "a.jpg", Qt::red);
    WritePicture(dir / "b.jpg", Qt::blue);
    Scene s;
    EXPECT_EQ(s.list.InsertEmptyItem(nullptr, -1), 0);
    EXPECT_EQ(s.list.InsertEmptyItem("Title", 0), 0);
    EXPECT_EQ(s.list.GetItemText(0, 0), "Title");
    EXPECT_EQ(s.list.GetItemText(1, 0), "Text");
    EXPECT_EQ(s.list.GetItemImage(1), CCtrlPicList::IMG_EMPTY);
    EXPECT_STREQ(s.list.GetItemPath(1), "");
    EXPECT_TRUE(s.list.ReplaceItem((dir / "b.jpg").string().c_str(), 1, TRUE));
    EXPECT_EQ(s.list.GetItemText(1, 0), "b.jpg");
    EXPECT_EQ(s.list.GetItemImage(1), CCtrlPicList::IMG_PENDING);
    EXPECT_EQ((dir / "b.jpg").string(), s.list.GetItemPath(1));

    Scene quiet(nullptr, CCtrlPicList::kNoCaptions);
    quiet.list.InsertEmptyItem("Title", -1);
    EXPECT_EQ(quiet.list.GetItemText(0, 0), "");
}

TEST(CtrlPicList, PlaceholdersTakeTheCacheSizeAndKeepTheirPlaces) {
    CExtThumbCache small(50, 64, 64);
    {
        Scene s(&small);
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.list.GetThumbImageList(), &cx, &cy);
        EXPECT_EQ(cx, 64);
        EXPECT_EQ(cy, 64);
        EXPECT_EQ(ImageList_GetImageCount(s.list.GetThumbImageList()), 3);
    }
    // A placeholder the library lacks still takes its index.
    CCtrlPicList list;
    list.SetPlaceholderBitmap(0, 59999);
    CWnd top;
    ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr, 0));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, &top, 1));
    EXPECT_EQ(ImageList_GetImageCount(list.GetThumbImageList()), 3);
    list.DestroyWindow();
    top.DestroyWindow();
}

TEST(CtrlPicList, DeleteSelectedKeepsTheOthersInOrder) {
    Scene s;
    for (int i = 0; i < 5; ++i)
        s.list.InsertItem(("/no/such/" + std::to_string(i) + ".jpg").c_str(), -1, FALSE);
    s.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    s.list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    s.list.DeleteSelected();
    ASSERT_EQ(s.list.GetItemCount(), 3);
    EXPECT_STREQ(s.list.GetItemPath(0), "/no/such/0.jpg");
    EXPECT_STREQ(s.list.GetItemPath(1), "/no/such/2.jpg");
    EXPECT_STREQ(s.list.GetItemPath(2), "/no/such/4.jpg");
    EXPECT_EQ(s.list.LoadThumbnails(FALSE), 1);
    s.list.DeleteAllItems();
    EXPECT_EQ(s.list.LoadThumbnails(TRUE), 0);
}

TEST(CtrlPicList, ThumbnailsArriveInOrderAndOnlyPendingItemsAreAskedAgain) {
    TempDir dir;
    WritePicture(dir / "0.jpg", Qt::red);
    WriteFileBytes(dir / "1.jpg", "not a picture");
    WriteFileBytes(dir / "2.wav", "RIFF");
    WritePicture(dir / "3.jpg", Qt::blue);
    CExtThumbCache cache(50, 96, 96);
    Scene s(&cache);
    for (const char* name : {"0.jpg", "1.jpg", "2.wav", "3.jpg"})
        s.list.InsertItem((dir / name).string().c_str(), -1, TRUE);
    s.list.InsertEmptyItem(nullptr, -1);
    bool done = false;
    s.list.onArrival = [&](int index, int) { done = index == 3 && s.list.GetItemImage(3) > 2; };
    ASSERT_EQ(s.list.LoadThumbnails(FALSE), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return done; }, 20000));
    s.list.GetLoader().Stop(1000);
    PumpMessages(20);
    // The empty item is never asked; a file that does not decode or is no
    // picture ends with "no thumbnail"; thumbnails come in index order.
    std::vector<int> order;
    for (auto [index, image] : s.list.arrived)
        order.push_back(index);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(IsRed(s.CentreOf(0)));
    EXPECT_EQ(s.list.GetItemImage(1), CCtrlPicList::IMG_NONE);
    EXPECT_EQ(s.list.GetItemImage(2), CCtrlPicList::IMG_NONE);
    EXPECT_TRUE(IsBlue(s.CentreOf(3)));
    EXPECT_EQ(s.list.GetItemImage(4), CCtrlPicList::IMG_EMPTY);

    // Only the item put back to pending is asked again (from the cache now).
    s.list.arrived.clear();
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = 3;
    item.iImage = 0;
    s.list.SetItem(&item);
    done = false;
    s.list.LoadThumbnails(FALSE);
    ASSERT_TRUE(PumpMessagesUntil([&] { return done; }, 20000));
    s.list.GetLoader().Stop(1000);
    PumpMessages(20);
    ASSERT_FALSE(s.list.arrived.empty());
    for (auto [index, image] : s.list.arrived)
        EXPECT_EQ(index, 3);

    // A reset asks every file item again; the empty item keeps its look.
    std::set<int> seen;
    s.list.onArrival = [&](int index, int) { seen.insert(index); };
    s.list.LoadThumbnails(TRUE);
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() == 4; }, 20000));
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(s.list.GetItemImage(4), CCtrlPicList::IMG_EMPTY);
}

TEST(CtrlPicList, ARefillDropsTheEarlierRunsThumbnails) {
    TempDir dir;
    for (int i = 0; i < 6; ++i)
        WritePicture(dir / ("red" + std::to_string(i) + ".jpg"), Qt::red);
    WritePicture(dir / "blue.jpg", Qt::blue);
    CExtThumbCache cache(50, 96, 96);
    Scene s(&cache);
    for (int i = 0; i < 6; ++i)
        s.list.InsertItem((dir / ("red" + std::to_string(i) + ".jpg")).string().c_str(), -1, TRUE);
    bool refilled = false, done = false;
    WPARAM oldRun = 0;
    // At the first red thumbnail, the owner refills the list with one blue
    // picture while the loader still has red ones to post.
    s.list.onArrival = [&](int index, int) {
        if (!refilled) {
            refilled = true;
            oldRun = WPARAM(1) << 32;  // any tag the refill leaves behind
            s.list.DeleteAllItems();
            s.list.InsertItem((dir / "blue.jpg").string().c_str(), -1, TRUE);
            s.list.LoadThumbnails(FALSE);
            return;
        }
        if (index == 0 && IsBlue(s.CentreOf(0)))
            done = true;
    };
    ASSERT_EQ(s.list.LoadThumbnails(FALSE), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return done; }, 20000));
    s.list.GetLoader().Stop(1000);
    // Red results of the first run, whether queued or posted by hand with
    // an old tag, do not reach the new item.
    for (int i = 0; i < 6; ++i)
        ::PostMessage(s.list.GetSafeHwnd(), WM_THUMBNAIL, oldRun | 0, 3 + i % 3);
    PumpMessages(50);
    EXPECT_EQ(s.list.GetItemCount(), 1);
    EXPECT_TRUE(IsBlue(s.CentreOf(0)));
    // Inserting before items closes the run too: even its own tag no longer
    // counts once the indexes have moved.
    const WPARAM current = s.list.lastTag & ~WPARAM(0xFFFFFFFF);
    const int image = s.list.GetItemImage(0);
    s.list.InsertEmptyItem(nullptr, 0);
    ::PostMessage(s.list.GetSafeHwnd(), WM_THUMBNAIL, current | 1, CCtrlPicList::IMG_NONE);
    PumpMessages(50);
    EXPECT_EQ(s.list.GetItemImage(1), image);
}
