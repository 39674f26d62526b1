/*
 * Checks a list header's column sizing, its per-column records, divider and column drags, sort
 * arrow and tooltips. The fixture creates the header on a parent, fills it with columns and
 * records the notifications the parent receives, which it can also answer with a refusal. Mouse
 * tests then press, move and release at header coordinates and read widths, order, drop state and
 * the recorded codes. Sizing tests build their own header on a holder instead, because the width
 * that counts is the parent's and not the header's.
 */
#include "controls/CtrlListHeader.h"

#include <string>
#include <vector>

#include <QTest>
#include <gtest/gtest.h>

#include "platform/ui/Cursor.h"
#include "tests/controls/ControlsTest.h"

namespace {

constexpr int kHeight = 24;
constexpr UINT kId = 9;

// A parent of a known client width (the list the header sits on).
class Holder : public CWnd {
public:
    Holder(CWnd* parent, int width) {
        Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, width, 100}, parent, 1);
    }
};

class Header : public ::testing::Test {
protected:
    struct Heard {
        UINT code;
        int item;
        int button;
    };
    TestParent parent{RECT{0, 0, 500, 200}};
    CCtrlListHeader header;
    std::vector<Heard> heard;
    // Codes the parent refuses.
    std::vector<UINT> refuse;

    // The header is 400 wide whatever the columns add up to, so three columns of 100 leave an
    // empty strip from 300 on. Notifications are recorded for the fixture's own parent; with a
    // header made on another window, heard stays empty.
    void Make(CWnd* on, std::initializer_list<int> widths,
              DWORD style = HDS_BUTTONS | HDS_DRAGDROP) {
        ASSERT_TRUE(
            header.Create(WS_CHILD | WS_VISIBLE | style, RECT{0, 0, 400, kHeight}, on, kId));
        int i = 0;
        for (int w : widths) {
            HDITEM item{};
            item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
            item.cxy = w;
            std::string text = "Column " + std::to_string(i);
            item.pszText = text.data();
            item.fmt = HDF_STRING | HDF_LEFT;
            ASSERT_EQ(header.InsertItem(i, &item), i);
            ++i;
        }
        // Hooked up after the columns are inserted, so heard holds what the test itself causes and
        // nothing from the setup.
        parent.onNotify = [this](const NMHDR* h) {
            const auto* nm = reinterpret_cast<const NMHEADER*>(h);
            heard.push_back({h->code, nm->iItem, nm->iButton});
            // The answer is worked out anew for each notification, so a test can change refuse
            // between two drags. A nonzero answer is the refusal.
            parent.notifyAnswer = std::find(refuse.begin(), refuse.end(), h->code) != refuse.end();
        };
    }
    int Width(int column) {
        HDITEM item{};
        item.mask = HDI_WIDTH;
        header.GetItem(column, &item);
        return item.cxy;
    }
    // Lists column indexes by their place on screen: {1, 2, 0} means that column 0 is shown last.
    std::vector<int> Order() {
        std::vector<int> order(static_cast<size_t>(header.GetItemCount()));
        header.GetOrderArray(order.data(), int(order.size()));
        return order;
    }
    bool Heard(UINT code) const {
        for (const auto& h : heard)
            if (h.code == code)
                return true;
        return false;
    }
    QWidget* W() { return header.GetWidget(); }
    void Press(int x) { QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(x, 10)); }
    // The default y of 10 lies inside the 24 pixel high header; a larger y takes the pointer out
    // of it while the button is held.
    void Move(int x, int y = 10) { QTest::mouseMove(W(), QPoint(x, y)); }
    void Release(int x, int y = 10) { QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(x, y)); }
};

TEST_F(Header, AutoSizeSharesTheParentsWidthWithinTheLimits) {
    struct Case {
        const char* what;
        int parentWidth;
        // A maximum of 0 stands for no maximum of its own, and a pivot of -1 for no pivot, so that
        // all columns share the width.
        std::vector<int> widths, minimums, maximums;
        int pivot;
        std::vector<int> expected;
    };
    // In the first case column 0 keeps its 100 and the other 200 are split 100 to 300, giving 50
    // and 150. In the third, 200 split 100 to 300 gives 50 and 150; the minimum lifts the first to
    // 80, and the total of 230 stays although it exceeds the parent. In the fourth, the half share
    // of 150 is cut to 120 and the missing 30 go to no other column.
    const Case cases[] = {
        {"after the pivot, in proportion",
         300,
         {100, 100, 300},
         {0, 0, 0},
         {0, 0, 0},
         0,
         {100, 50, 150}},
        {"one pixel short goes to the first",
         301,
         {100, 100, 100},
         {0, 0, 0},
         {0, 0, 0},
         -1,
         {101, 100, 100}},
        {"a minimum holds against the correction", 200, {100, 300}, {80, 0}, {0, 0}, -1, {80, 150}},
        {"a maximum caps the share", 300, {100, 100}, {0, 0}, {120, 0}, -1, {120, 150}},
        {"no maximum means 16384", 20000, {100}, {0}, {0}, -1, {16384}},
        {"a pivot that is last counts as none", 300, {100, 200}, {0, 0}, {0, 0}, 1, {100, 200}},
        {"the sum of minimums when the parent is narrower",
         100,
         {50, 50},
         {90, 90},
         {0, 0},
         -1,
         {90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCtrlListHeader h;
        Holder holder(&parent, c.parentWidth);
        // The header's own width of 400 equals none of the parent widths in the table, so a result
        // that fits must come from the holder.
        ASSERT_TRUE(h.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, kHeight}, &holder, kId));
        for (size_t i = 0; i < c.widths.size(); ++i) {
            HDITEM item{};
            item.mask = HDI_WIDTH;
            item.cxy = c.widths[i];
            h.InsertItem(int(i), &item);
            HDITEMEX ex;
            ex.minWidth = c.minimums[i];
            ex.maxWidth = c.maximums[i];
            // The limits go in after the widths, and nothing is checked until ResizeColumns has
            // applied both.
            h.SetItemEx(int(i), ex);
        }
        h.ResizeColumns(c.pivot);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            HDITEM item{};
            item.mask = HDI_WIDTH;
            h.GetItem(int(i), &item);
            EXPECT_EQ(item.cxy, c.expected[i]) << "column " << i;
        }
    }
}

// Layout has to report the strip the header takes and move the top of the remaining area below it:
// 30, not the 24 the header was created with. The widths 100 and 300 scale to the parent's 300 as
// 75 and 225.
TEST_F(Header, LayoutSizesTheColumnsAndTakesTheFixedHeight) {
    Holder holder(&parent, 300);
    Make(&holder, {100, 300});
    header.SetAutoSize(TRUE);
    header.SetFixedHeight(30);
    RECT area{0, 0, 300, 100};
    WINDOWPOS pos{};
    HDLAYOUT layout{&area, &pos};
    ASSERT_TRUE(header.Layout(&layout));
    EXPECT_EQ(pos.cy, 30);
    EXPECT_EQ(area.top, 30);
    EXPECT_EQ(Width(0), 75);
    EXPECT_EQ(Width(1), 225);
}

TEST_F(Header, RecordsFollowInsertionAndDeletion) {
    Make(&parent, {100, 100});
    ASSERT_EQ(header.SetItemStyle(1, HDIS_FIXEDWIDTH), 1);
    // Index 2 is one past the last column, so there is no record to change and the answer is 0.
    EXPECT_EQ(header.SetItemStyle(2, 0), 0);
    HDITEM item{};
    item.mask = HDI_WIDTH;
    item.cxy = 40;
    ASSERT_EQ(header.InsertItem(0, &item), 0);
    HDITEMEX ex;
    // The new column at 0 pushes the fixed one from index 1 to 2, and its style has to move along
    // with it.
    ASSERT_EQ(header.GetItemEx(2, &ex), 1);
    EXPECT_EQ(ex.style, HDIS_FIXEDWIDTH);
    // A fixed column reports its width as both limits.
    EXPECT_EQ(ex.minWidth, 100);
    EXPECT_EQ(ex.maxWidth, 100);
    EXPECT_EQ(header.GetItemEx(3, &ex), 0);
    // A refused insertion leaves no record behind.
    EXPECT_EQ(header.InsertItem(0, nullptr), -1);
    // Had the refused insertion left a record at 0, this deletion would remove that one and the
    // fixed style would be found at 2 instead of 1.
    ASSERT_TRUE(header.DeleteItem(0));
    ASSERT_EQ(header.GetItemEx(1, &ex), 1);
    EXPECT_EQ(ex.style, HDIS_FIXEDWIDTH);
    EXPECT_EQ(header.GetItemEx(2, &ex), 0);
}

TEST_F(Header, AFixedColumnsDividerCannotBeDraggedOrDoubleClicked) {
    Make(&parent, {100, 100});
    header.SetItemStyle(0, HDIS_FIXEDWIDTH);
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        heard.clear();
        // A divider is grabbed at its column's right edge: 100 for column 0, 200 for column 1.
        const int x = column == 0 ? 100 : 200;
        Press(x);
        Move(x + 30);
        Release(x + 30);
        // Column 1's divider moved with the drag.
        const int divider = column == 0 ? 100 : 230;
        QTest::mouseDClick(W(), Qt::LeftButton, {}, QPoint(divider, 10));
        if (column == 0) {
            EXPECT_EQ(Width(0), 100);
            EXPECT_FALSE(Heard(HDN_BEGINTRACK));
            EXPECT_FALSE(Heard(HDN_DIVIDERDBLCLICK));
        } else {
            // Column 1 gets the same gestures without the fixed style. It shows that the points do
            // hit a divider, so the missing notifications for column 0 come from the style and not
            // from a miss.
            EXPECT_EQ(Width(1), 130);
            EXPECT_TRUE(Heard(HDN_BEGINTRACK));
            EXPECT_TRUE(Heard(HDN_ENDTRACK));
            EXPECT_TRUE(Heard(HDN_DIVIDERDBLCLICK));
        }
    }
}

TEST_F(Header, TheFixedDividerShowsTheArrow) {
    Make(&parent, {100, 100});
    header.SetItemStyle(0, HDIS_FIXEDWIDTH);
    for (auto [x, shape] : {std::pair{100, Qt::ArrowCursor}, std::pair{200, Qt::SizeHorCursor}}) {
        QCursor::setPos(W()->mapToGlobal(QPoint(x, 10)));
        // Clears the cursor first, so that a shape left from the previous round cannot pass the
        // check.
        SetCursor(nullptr);
        header.SendMessage(WM_SETCURSOR, WPARAM(header.GetSafeHwnd()), MAKELPARAM(1, WM_MOUSEMOVE));
        // Reads the position back, since the shape depends on where the pointer is; where the
        // platform did not move it, the test is skipped rather than failed.
        POINT p;
        GetCursorPos(&p);
        header.ScreenToClient(&p);
        if (p.x != x)
            GTEST_SKIP() << "the platform keeps no pointer position";
        EXPECT_EQ(CursorShapeOf(GetCursor()), shape) << x;
    }
}

TEST_F(Header, DividerDragStaysWithinTheLimits) {
    struct Case {
        const char* what;
        bool autoSize;
        int maximum;  // column 0's
        int to;
        std::vector<int> expected;
    };
    // Column 0 at least 50, columns 1 and 2 at least 60 each. The pointer
    // stays left of the clip's right edge, so a drag ends one short of a
    // maximum.
    const Case cases[] = {
        {"down to the minimum", false, 150, 5, {50, 100, 100}},
        {"up to the maximum", false, 150, 390, {149, 100, 100}},
        {"the others share what is left", true, 150, 390, {149, 76, 75}},
        // 300 - minimums 120 + 1 - left 0
        {"the others keep their minimums", true, 0, 390, {180, 60, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCtrlListHeader h;
        Holder holder(&parent, 300);
        ASSERT_TRUE(
            h.Create(WS_CHILD | WS_VISIBLE | HDS_BUTTONS, RECT{0, 0, 300, kHeight}, &holder, kId));
        for (int i = 0; i < 3; ++i) {
            HDITEM item{};
            item.mask = HDI_WIDTH;
            item.cxy = 100;
            h.InsertItem(i, &item);
            HDITEMEX ex;
            ex.minWidth = i == 0 ? 50 : 60;
            ex.maxWidth = i == 0 ? c.maximum : 0;
            h.SetItemEx(i, ex);
        }
        h.SetAutoSize(c.autoSize);
        // The divider between columns 0 and 1 lies at x 100. The drag goes to 5 or 390, beyond the
        // limits at either end, so the limits decide the result and not the pointer.
        QTest::mousePress(h.GetWidget(), Qt::LeftButton, {}, QPoint(100, 10));
        QTest::mouseMove(h.GetWidget(), QPoint(c.to, 10));
        QTest::mouseRelease(h.GetWidget(), Qt::LeftButton, {}, QPoint(c.to, 10));
        for (int i = 0; i < 3; ++i) {
            HDITEM item{};
            item.mask = HDI_WIDTH;
            h.GetItem(i, &item);
            EXPECT_EQ(item.cxy, c.expected[size_t(i)]) << "column " << i;
        }
        // The drag confines the pointer through the clip rectangle. After the release the full
        // range has to be back, or the pointer would stay confined for whatever runs next.
        RECT clip;
        GetClipCursor(&clip);
        EXPECT_EQ(clip.right - clip.left, 65535) << "the clip is let go";
    }
}

TEST_F(Header, ColumnDragMovesTheColumnToTheMarker) {
    struct Case {
        const char* what;
        int pressX, dropX;
        std::vector<int> order;
        int dropPos;  // shown while over the drop point
    };
    // A drop position numbers the gaps from 0 before the first column to 3 after the last, and -1
    // means that the drop would change nothing. At 140 the nearest gap is the one at 100, right
    // behind column 0, so dragging column 0 there gives -1.
    const Case cases[] = {
        {"first to the end", 50, 290, {1, 2, 0}, 3},
        {"last to the start", 250, 10, {2, 0, 1}, 0},
        {"onto its own place", 50, 20, {0, 1, 2}, -1},
        {"onto the place after it", 50, 140, {0, 1, 2}, -1},
        {"middle to the start", 150, 40, {1, 0, 2}, 0},
    };
    Make(&parent, {100, 100, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int order[] = {0, 1, 2};
        // One header serves all the cases, so the order left by the previous one is put back
        // first.
        header.SetOrderArray(3, order);
        heard.clear();
        Press(c.pressX);
        // A first short move starts the drag, and a second one goes to the drop point.
        Move(c.pressX + 20);
        ASSERT_TRUE(header.IsDragging());
        ASSERT_NE(header.GetDragPicture(), nullptr);
        Move(c.dropX);
        EXPECT_EQ(header.GetDropPosition(), c.dropPos);
        EXPECT_EQ(header.GetDropMarker() != nullptr, c.dropPos >= 0);
        if (CWnd* marker = header.GetDropMarker()) {
            RECT m, column;
            marker->GetWindowRect(&m);
            // Position 3 has no column behind it, so the marker is measured from the right edge of
            // the last one. For x 300 the 12 pixel wide marker runs from 294 to 306, centred on
            // the gap.
            header.GetItemRect(header.OrderToIndex(c.dropPos < 3 ? c.dropPos : 2), &column);
            POINT edge{c.dropPos < 3 ? column.left - 1 : column.right, kHeight / 2};
            header.ClientToScreen(&edge);
            EXPECT_EQ(m.left, edge.x - 6);
            EXPECT_EQ(m.right - m.left, 12);
            EXPECT_EQ((m.top + m.bottom) / 2, edge.y);
        }
        Release(c.dropX);
        EXPECT_FALSE(header.IsDragging());
        EXPECT_EQ(header.GetDragPicture(), nullptr);
        EXPECT_EQ(header.GetDropMarker(), nullptr);
        EXPECT_EQ(Order(), c.order);
        ASSERT_GE(heard.size(), 2u);
        // Works because the order was reset and the columns are 100 wide: a press at 150 is in
        // column 1.
        const int pressed = c.pressX / 100;
        EXPECT_TRUE(heard.front().code == HDN_BEGINDRAG && heard.front().item == pressed &&
                    heard.front().button == 1);
        // Sent for the drops that leave the order alone as well.
        EXPECT_TRUE(Heard(HDN_ENDDRAG));
        EXPECT_FALSE(Heard(HDN_ITEMCLICK)) << "a drag is no click";
    }
}

TEST_F(Header, TheParentCanRefuseTheDragOrTheReorder) {
    Make(&parent, {100, 100, 100});
    refuse = {HDN_BEGINDRAG};
    Press(50);
    Move(70);
    Move(290);
    EXPECT_FALSE(header.IsDragging());
    Release(290);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));

    // Refusing the end lets the drag run and the drop position show as usual; only the reorder at
    // the release is dropped.
    refuse = {HDN_ENDDRAG};
    Press(50);
    Move(70);
    Move(290);
    EXPECT_EQ(header.GetDropPosition(), 3);
    Release(290);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));

    // Cancel mode ends a drag without a reorder.
    refuse.clear();
    Press(50);
    Move(70);
    Move(290);
    header.SendMessage(WM_CANCELMODE);
    EXPECT_FALSE(header.IsDragging());
    EXPECT_EQ(header.GetDropMarker(), nullptr);
    // The button is still down after the cancel, so its release must not finish the drag after
    // all.
    Release(290);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));
}

TEST_F(Header, OutsideTheHeaderTheDropStateSaysWhere) {
    Make(&parent, {100, 100, 100});
    // The target covers x 0 to 200 and y 100 to 180 of the parent. The header sits at the parent's
    // origin, so the points below read the same in both: (50, 120) is over the target, (450, 60)
    // over neither window.
    Holder target(&parent, 200);
    target.MoveWindow(0, 100, 200, 80);
    header.SetTargetWnd(&target);
    header.SetItemStyle(2, HDIS_KEEPINSIDE);
    struct Case {
        int pressX;
        QPoint to;
        int state;
        Qt::CursorShape cursor;
    };
    // State 1 is over the target, -1 over nothing that takes the column, and 2 a column with
    // HDIS_KEEPINSIDE, which is forbidden even over the target. None of them gives a drop position
    // or changes the order.
    for (const Case& c :
         {Case{50, {50, 120}, 1, Qt::ArrowCursor}, Case{50, {450, 60}, -1, Qt::ForbiddenCursor},
          Case{250, {50, 120}, 2, Qt::ForbiddenCursor}}) {
        SCOPED_TRACE(c.pressX);
        Press(c.pressX);
        Move(c.pressX + 20);
        ASSERT_TRUE(header.IsDragging());
        Move(c.to.x(), c.to.y());
        EXPECT_EQ(header.GetDropState(), c.state);
        EXPECT_EQ(header.GetDropPosition(), -1);
        EXPECT_EQ(CursorShapeOf(GetCursor()), c.cursor);
        Release(c.to.x(), c.to.y());
        EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));
    }
}

TEST_F(Header, TheSortArrowPointsItsWay) {
    // Right-aligned: the arrow sits at the right end, 8 wide, rows 7 to 15.
    Make(&parent, {200});
    HDITEM item{};
    item.mask = HDI_FORMAT;
    item.fmt = HDF_STRING | HDF_RIGHT;
    header.SetItem(0, &item);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), hilite = GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW);
    // QRgb and COLORREF hold red and blue in opposite places, so a pixel is rebuilt with RGB
    // before it is compared with a system colour.
    auto px = [](const QImage& img, int x, int y) {
        const QRgb c = img.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    };
    struct Case {
        int column;
        BOOL ascending;
        COLORREF base, top;  // row 15 and row 7 left of the apex
    };
    for (const Case& c :
         {Case{0, TRUE, hilite, face}, Case{0, FALSE, face, shadow}, Case{-1, TRUE, face, face}}) {
        SCOPED_TRACE(c.column * 10 + c.ascending);
        header.SetSortMark(c.column, c.ascending);
        // Starts as the opposite value, so the check below fails unless GetSortMark writes it.
        BOOL ascending = !c.ascending;
        EXPECT_EQ(header.GetSortMark(&ascending), c.column);
        EXPECT_EQ(ascending, c.ascending);
        const QImage img = Grab(header);
        ASSERT_EQ(img.width(), 400);
        // Ascending, the wide base is on row 15 and row 7 is bare at both probes; descending, the
        // shadowed base is on row 7 and covers both. With column -1 there is no arrow and all
        // probes show the face.
        EXPECT_EQ(px(img, 188, 15), c.base);
        EXPECT_EQ(px(img, 188, 7), c.top);
        EXPECT_EQ(px(img, 191, 7), c.top == face ? face : shadow);
    }
    // The raised frame ends with the columns.
    const QImage img = Grab(header);
    // The single column ends at 200, so (0, 0) and (199, 23) are the frame's corners and x 250 is
    // bare header.
    EXPECT_EQ(px(img, 0, 0), hilite);
    EXPECT_EQ(px(img, 199, kHeight - 1), shadow);
    EXPECT_EQ(px(img, 250, 0), face);
}

TEST_F(Header, TheColumnUnderThePointerGivesItsTooltipCut) {
    Make(&parent, {100, 100, 100});
    HDITEMEX ex;
    ex.tooltip = std::string(200, 'x');
    header.SetItemEx(1, ex);
    // The same record is used again with 100 two-byte characters, to show that the cut counts
    // characters and not bytes: 79 of them make 158 bytes.
    ex.tooltip = "";
    for (int i = 0; i < 100; ++i)
        ex.tooltip += "\xC3\xA9";
    header.SetItemEx(2, ex);
    std::string text;
    RECT rect;
    Move(150);
    ASSERT_TRUE(header.GetToolTip().GetToolInfo(&header, CCtrlListHeader::kToolId, &text, &rect));
    EXPECT_EQ(text, std::string(79, 'x'));
    // The tool covers just the column under the pointer.
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.right, 200);
    Move(250);
    ASSERT_TRUE(header.GetToolTip().GetToolInfo(&header, CCtrlListHeader::kToolId, &text, &rect));
    EXPECT_EQ(text.size(), 158u) << "79 characters of two bytes";
    // Column 0 has no text, so moving here from column 2 also has to take away the tool that was
    // set for it.
    Move(50);
    EXPECT_FALSE(header.GetToolTip().GetToolInfo(&header, CCtrlListHeader::kToolId, &text, &rect))
        << "no tooltip, no tool";
}

}  // namespace
