// The tree whose branches move by drag and drop: what a drop moves and
// keeps, refused targets, Esc, a slipped click and the edge scrolling.
#include <QCursor>
#include <QScrollBar>
#include <QTreeWidget>

#include "controls/CtrlTree.h"
#include "platform/ui/ImageDrag.h"
#include "tests/controls/ControlsTest.h"

namespace {

// Each test starts with A holding A1, which holds A1x, and with B beside A. Both upper branches
// are open so that every row has a rectangle to press on.
class Trees : public ::testing::Test {
protected:
    TestParent parent{RECT{0, 0, 300, 240}};
    CCtrlTree tree;
    HTREEITEM a = nullptr, a1 = nullptr, a1x = nullptr, b = nullptr;

    void SetUp() override {
        ASSERT_TRUE(
            tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                        RECT{0, 0, 280, 220}, &parent, 7));
        a = tree.InsertItem("A");
        a1 = tree.InsertItem("A1", a);
        a1x = tree.InsertItem("A1x", a1);
        b = tree.InsertItem("B");
        tree.SetItemData(a, 10);
        tree.SetItemData(a1, 11);
        tree.SetItemData(a1x, 12);
        // State image 2, kept in bits 12 to 15 of the item state: 2 << 12 is 0x2000. It stands for
        // a check that a move has to carry along.
        tree.SetItemState(a1, 0x2000, TVIS_STATEIMAGEMASK);
        tree.Expand(a, TVE_EXPAND);
        tree.Expand(a1, TVE_EXPAND);
        // Lets the pending layout run, since the mouse points are taken from item rectangles.
        QApplication::processEvents();
    }

    QWidget* Viewport() { return tree.GetTree()->viewport(); }
    // In client coordinates, which here are the viewport's.
    QPoint Mid(HTREEITEM item) {
        // TRUE asks for the rectangle of the text alone, so the point falls on the label and not
        // on the expand button or the lines.
        RECT r;
        tree.GetItemRect(item, &r, TRUE);
        return QPoint(r.left + 10, (r.top + r.bottom) / 2);
    }
    // Presses on from, waits past a slipped click, and moves to each point;
    // once the drag holds the capture the moves go to the window itself.
    void StartDrag(HTREEITEM from, std::vector<QPoint> to, int waitMs = 120) {
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, Mid(from));
        QTest::qWait(waitMs);
        // Two pixels past the platform's drag distance, so that the move counts as a drag and not
        // as a shaky click.
        QTest::mouseMove(Viewport(), Mid(from) + QPoint(QApplication::startDragDistance() + 2, 0),
                         0);
        for (const QPoint& p : to)
            tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
    }
    // The message ends the drag in the tree; the Qt release then lets go of the button that
    // StartDrag pressed, so that the next press starts from a clean state.
    void Release(QPoint at) {
        tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x(), at.y()));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, at);
    }
    // Lists one level in order; a null parent gives the top-level items.
    std::vector<std::string> Texts(HTREEITEM parentItem) {
        std::vector<std::string> out;
        for (HTREEITEM c = tree.GetChildItem(parentItem); c; c = tree.GetNextSiblingItem(c))
            out.push_back(tree.GetItemText(c));
        return out;
    }
};

}  // namespace

TEST_F(Trees, ADroppedBranchBecomesTheTargetsLastChildWithItsDataAndChecks) {
    // With a child already under B, landing last can be told from landing first.
    tree.InsertItem("B1", b);
    StartDrag(a1, {Mid(b)});
    ASSERT_TRUE(tree.IsDragging());
    EXPECT_NE(pixvane::ui::DragImageWindow(), nullptr);
    EXPECT_EQ(tree.GetDropHilightItem(), b);
    Release(Mid(b));
    EXPECT_FALSE(tree.IsDragging());
    EXPECT_EQ(pixvane::ui::DragImageWindow(), nullptr);
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    EXPECT_TRUE(tree.GetChildItem(a) == nullptr);
    ASSERT_EQ(Texts(b), (std::vector<std::string>{"B1", "A1"}));
    // The moved branch is looked up by its place under B, and a1 is not used again after the drop.
    HTREEITEM copy = tree.GetNextSiblingItem(tree.GetChildItem(b));
    EXPECT_EQ(tree.GetSelectedItem(), copy);
    EXPECT_EQ(tree.GetItemData(copy), 11u);
    EXPECT_EQ(tree.GetItemState(copy, TVIS_STATEIMAGEMASK), 0x2000u);
    // A1 was open before the drag, but it arrives closed.
    EXPECT_EQ(tree.GetItemState(copy, TVIS_EXPANDED), 0u);
    HTREEITEM child = tree.GetChildItem(copy);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(tree.GetItemText(child), "A1x");
    EXPECT_EQ(tree.GetItemData(child), 12u);
}

TEST_F(Trees, NothingMovesOntoTheDraggedBranchOnEscOrAfterASlippedClick) {
    struct Case {
        const char* what;
        int waitMs;
        bool escape;
        bool dragging;
    } cases[] = {
        {"onto its own child", 120, false, true},
        {"Esc during the drag", 120, true, true},
        {"a begin-drag right after the press", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own tree, so a branch moved by one could not hide a failure in the
        // next.
        tree.DeleteAllItems();
        a = tree.InsertItem("A");
        a1 = tree.InsertItem("A1", a);
        b = tree.InsertItem("B");
        tree.Expand(a, TVE_EXPAND);
        QApplication::processEvents();
        // The Esc case aims at B, a target that would accept the drop, so only the key can explain
        // why nothing moves.
        const QPoint target = c.escape ? Mid(b) : Mid(a1);
        StartDrag(a, {target}, c.waitMs);
        EXPECT_EQ(bool(tree.IsDragging()), c.dragging);
        if (!c.escape) {
            EXPECT_NE(tree.GetDropHilightItem(), a1);
        }
        if (c.escape) {
            MSG msg{tree.GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0};
            EXPECT_TRUE(tree.PreTranslateMessage(&msg));
            EXPECT_FALSE(tree.IsDragging());
            EXPECT_EQ(pixvane::ui::DragImageWindow(), nullptr);
        }
        // The button comes up after Esc too, and that release must not drop the branch.
        Release(target);
        EXPECT_FALSE(tree.IsDragging());
        EXPECT_EQ(Texts(nullptr), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(Texts(a), (std::vector<std::string>{"A1"}));
        EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    }
}

TEST_F(Trees, ThePointerNearAnEdgeScrollsFasterTheFurtherItIsIntoIt) {
    // Far more rows than fit in 220 pixels, so there is something to scroll.
    for (int i = 0; i < 60; ++i)
        tree.InsertItem(("row " + std::to_string(i)).c_str());
    QScrollBar* bar = tree.GetTree()->verticalScrollBar();
    struct Case {
        const char* what;
        int y;  // in client coordinates
        // How many timer ticks pass for each line scrolled: a smaller number is faster.
        int ticksPerLine;
    } cases[] = {
        {"5 pixels inside the top edge", 5, 6},
        {"100 pixels above the window", -100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at the bottom, because both cases scroll up; the value then falls and lines comes
        // out positive.
        bar->setValue(bar->maximum());
        HTREEITEM from = tree.GetFirstVisibleItem();
        // No moves are sent: the scrolling is driven by the timer and the real cursor position set
        // below.
        StartDrag(from, {});
        ASSERT_TRUE(tree.IsDragging());
        POINT at{100, c.y};
        tree.ClientToScreen(&at);
        QCursor::setPos(at.x, at.y);
        const int before = bar->value();
        const unsigned ticks = tree.GetTimerTicks();
        QTest::qWait(900);
        const int lines = before - bar->value();
        const int elapsed = int(tree.GetTimerTicks() - ticks);
        // The slow case needs more than six ticks to scroll at all; fewer would let a tree that
        // never scrolls pass.
        ASSERT_GT(elapsed, 6);
        // For 18 ticks this expects 3 lines near the edge and 18 far above it. One line of slack
        // covers a wait that starts or stops between steps.
        EXPECT_NEAR(lines, elapsed / c.ticksPerLine, 1);
        // Ends the drag without a drop, so the rows stay in place for the next case.
        MSG msg{tree.GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0};
        tree.PreTranslateMessage(&msg);
        Release(QPoint(10, 10));
    }
}
