/*
 * Drags a splitter bar with simulated mouse input and checks where it and its two panes end up, in
 * parent client coordinates. Each test creates the windows with Make, lets AttachPanes place the
 * bar over the panes' shared edge, then calls Drag. A handler on the parent counts the bar's
 * messages.
 */
#include "controls/CtrlSplitter.h"

#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

RECT InParent(CWnd& wnd) {
    RECT r{};
    wnd.GetWindowRect(&r);
    wnd.GetParent()->ScreenToClient(&r);
    return r;
}

class SplitterTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last, after its child windows.
    TestParent parent{RECT{0, 0, 400, 300}};
    CCtrlSplitter bar;
    CWnd first, second;
    int moved = 0;
    void Make(BOOL horizontal, RECT one, RECT two) {
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, &parent, 4096, horizontal));
        ASSERT_TRUE(first.Create("", WS_CHILD | WS_VISIBLE, one, &parent, 1));
        ASSERT_TRUE(second.Create("", WS_CHILD | WS_VISIBLE, two, &parent, 2));
        parent.onMessage = [this](UINT msg, WPARAM, LPARAM) {
            if (msg == WM_USER + 1000)
                ++moved;
        };
    }
    // Pressed on the bar, moved through via, released at to (parent
    // client coordinates).
    void Drag(QPoint via, QPoint to) {
        const RECT b = InParent(bar);
        // Mouse events take bar coordinates, so both points are shifted by the bar's position
        // before the press.
        const QPoint origin(b.left, b.top);
        QTest::mousePress(bar.GetWidget(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(bar.GetWidget(), via - origin);
        ASSERT_TRUE(bar.IsDragging());
        // The tracker follows the mouse beyond the limits.
        const RECT t = bar.GetTrackerRect();
        // The 2-pixel grab offset is not subtracted: the tracker's edge lands on the mouse
        // position itself.
        EXPECT_EQ(bar.IsHorizontal() ? t.top : t.left, bar.IsHorizontal() ? via.y() : via.x());
        QTest::mouseRelease(bar.GetWidget(), Qt::LeftButton, {}, to - origin);
    }
};

TEST_F(SplitterTest, HorizontalBarStopsAtItsLimitsAndLaysThePanesOut) {
    Make(TRUE, RECT{0, 0, 400, 100}, RECT{20, 100, 380, 300});
    bar.AttachPanes(&first, &second, FALSE, FALSE);
    const RECT b = InParent(bar);
    // The bar is 5 pixels thick and overlaps each pane by one: panes meeting at 100 put it at 99
    // to 104.
    EXPECT_EQ(b.top, 99);
    EXPECT_EQ(b.bottom, 104);
    EXPECT_EQ(InParent(first).bottom, 100);
    EXPECT_EQ(InParent(second).top, 103);
    EXPECT_EQ(bar.GetLowLimit(), 0);
    EXPECT_EQ(bar.GetHighLimit(), 300);
    // The release point decides, not the last move: 40 then 150 leaves the bar at 150. A release
    // at 420 stops at 296, where the second pane's top, 296 + 5 - 1, reaches the high limit of
    // 300.
    struct Case {
        int via, release, barTop;
    } cases[] = {{-80, -50, 0}, {500, 420, 296}, {40, 150, 150}};
    for (const Case& c : cases) {
        const int before = moved;
        Drag(QPoint(30, c.via), QPoint(30, c.release));
        EXPECT_FALSE(bar.IsDragging());
        EXPECT_EQ(InParent(bar).top, c.barTop) << c.release;
        EXPECT_EQ(InParent(first).bottom, c.barTop + 1) << c.release;
        EXPECT_EQ(InParent(second).top, c.barTop + 5 - 1) << c.release;
        // No stretching: the second pane keeps its sides.
        EXPECT_EQ(InParent(second).left, 20);
        EXPECT_EQ(InParent(second).right, 380);
        EXPECT_EQ(moved, before + 1) << c.release;
    }
    // A release without a press on the bar says nothing.
    QTest::mouseRelease(bar.GetWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    // Three drags give three, so AttachPanes sent no message either.
    EXPECT_EQ(moved, 3);
}

TEST_F(SplitterTest, VerticalBarStretchesTheSecondPaneToTheParent) {
    Make(FALSE, RECT{0, 0, 200, 300}, RECT{200, 10, 300, 250});
    // The last TRUE stretches the second pane to the parent's far edges; its near edge still
    // follows the bar.
    bar.AttachPanes(&first, &second, FALSE, TRUE);
    EXPECT_EQ(InParent(bar).left, 199);
    const RECT two = InParent(second);
    EXPECT_EQ(two.left, 203);
    EXPECT_EQ(two.right, 400);
    EXPECT_EQ(two.top, 0);
    EXPECT_EQ(two.bottom, 300);
    EXPECT_EQ(bar.GetHighLimit(), 400);
    Drag(QPoint(120, 20), QPoint(120, 20));
    EXPECT_EQ(InParent(bar).left, 120);
    EXPECT_EQ(InParent(first).right, 121);
    EXPECT_EQ(InParent(second).left, 124);
    EXPECT_EQ(moved, 1);
}

}  // namespace
