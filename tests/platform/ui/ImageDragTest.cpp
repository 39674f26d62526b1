// The image drag's picture window over every window, the window under a
// screen point, and what the list view and the tree give a drag: the
// column header's rectangles, tree hit tests and the drop target.
#include "platform/ui/ImageDrag.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/gdi/Brush.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/TreeCtrl.h"

namespace {

// A 20 x 10 picture: red, with its left half in the mask colour.
HIMAGELIST MaskedPicture() {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 10);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), green = CreateSolidBrush(RGB(0, 255, 0));
    RECT all{0, 0, 20, 10}, left{0, 0, 10, 10};
    FillRect(dc, &all, red);
    FillRect(dc, &left, green);
    SelectObject(dc, old);
    DeleteObject(red);
    DeleteObject(green);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(20, 10, ILC_COLOR32 | ILC_MASK, 1, 1);
    ImageList_AddMasked(list, bitmap, RGB(0, 255, 0));
    DeleteObject(bitmap);
    return list;
}

}  // namespace

TEST(ImageDrag, ThePictureFollowsThePointerOverEveryWindowInAWindowTakingNoInput) {
    CWnd top;
    ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{40, 30, 340, 230}, nullptr, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetWidget()));
    HIMAGELIST picture = MaskedPicture();

    ASSERT_TRUE(ImageList_BeginDrag(picture, 0, 5, 3));
    EXPECT_FALSE(ImageList_BeginDrag(picture, 0, 0, 0)) << "one drag at a time";
    QWidget* shown = pixvane::ui::DragImageWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isVisible()) << "not before it is entered";
    const Qt::WindowFlags flags = shown->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::ToolTip);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(shown->testAttribute(Qt::WA_TranslucentBackground));

    // Client point less the hotspot, in screen coordinates.
    auto expected = [&](int x, int y) {
        POINT p{x - 5, y - 3};
        top.ClientToScreen(&p);
        return QPoint(p.x, p.y);
    };
    ASSERT_TRUE(ImageList_DragEnter(top.GetSafeHwnd(), 50, 60));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->pos(), expected(50, 60));
    ImageList_DragMove(400, 20);  // beyond the window: the picture goes along
    EXPECT_EQ(shown->pos(), expected(400, 20));
    ImageList_DragShowNolock(FALSE);
    EXPECT_FALSE(shown->isVisible());
    ImageList_DragShowNolock(TRUE);
    EXPECT_TRUE(shown->isVisible());

    // The mask colour is clear, the rest as it was.
    const QImage pixels = shown->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(pixels.pixel(2, 5)), 0);
    EXPECT_EQ(pixels.pixel(15, 5), qRgb(255, 0, 0));

    // The picture is never the window under the pointer.
    POINT over{55, 62};
    top.ClientToScreen(&over);
    EXPECT_EQ(WindowFromPoint(over), &top);
    EXPECT_EQ(WindowFromPoint(POINT{-500, -500}), nullptr);

    ImageList_DragLeave(top.GetSafeHwnd());
    EXPECT_FALSE(shown->isVisible());
    ImageList_EndDrag();
    EXPECT_EQ(pixvane::ui::DragImageWindow(), nullptr);
    EXPECT_FALSE(ImageList_DragMove(1, 1));
    ImageList_Destroy(picture);
}

TEST(ImageDrag, ListHeadersAndTreesAnswerWhatADragAsks) {
    CWnd top;
    ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetWidget()));

    // The header keeps the columns; its bottom edge is the strip's.
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 150}, &top, 1));
    EXPECT_EQ(list.GetHeaderCtrl(), nullptr);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    list.InsertColumn(1, "Time", LVCFMT_RIGHT, 80);
    CHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetItemCount(), 2);
    list.SetColumnWidth(1, 90);
    RECT item{};
    ASSERT_TRUE(header->GetItemRect(1, &item));
    EXPECT_EQ(item.left, 120);
    EXPECT_EQ(item.right, 210);
    RECT strip;
    header->GetWindowRect(&strip);
    list.ScreenToClient(&strip);
    EXPECT_EQ(strip.bottom, list.HeaderHeight());
    list.DeleteColumn(0);
    EXPECT_EQ(header->GetItemCount(), 1);

    // A tree item under a point, lit as the drop target without being
    // selected; deleting it forgets it.
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{300, 0, 400, 300}, &top, 2));
    HTREEITEM a = tree.InsertItem("Album A");
    HTREEITEM b = tree.InsertItem("Album B");
    QTreeWidget* widget = tree.GetTree();
    const QRect second = widget->visualItemRect(widget->topLevelItem(1));
    const QPoint at = widget->viewport()->mapTo(tree.GetWidget(), second.center());
    EXPECT_EQ(tree.HitTest(POINT{at.x(), at.y()}), b);
    EXPECT_EQ(tree.HitTest(POINT{at.x(), 290}), nullptr);
    ASSERT_TRUE(tree.SelectDropTarget(b));
    EXPECT_EQ(tree.GetDropHilightItem(), b);
    EXPECT_NE(tree.GetSelectedItem(), b);
    tree.SelectDropTarget(a);
    EXPECT_EQ(tree.GetDropHilightItem(), a);
    tree.DeleteItem(a);
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
}
