#include "controls/CtrlBtnMacMore.h"

#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

// The classic scheme: light = face + 51, the dark shadow is the window frame.
constexpr COLORREF kDark = 0x000000, kLight = 0xF3F3F3, kShadow = 0x808080, kFace = 0xC0C0C0,
                   kWhite = 0xFFFFFF;

// Keeps every face it draws, so that a frame shown for 50 ms is seen even
// on a loaded machine.
class Recorded : public CCtrlBtnMacMore {
public:
    std::vector<QImage> frames;

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override {
        CCtrlBtnMacMore::DrawItem(item);
        frames.push_back(Surface());
    }
};

}  // namespace

TEST(MoreLess, ClickTogglesAfterTheParentHearsOfIt) {
    TestParent parent;
    Recorded more;
    ASSERT_TRUE(more.Create("More", WS_CHILD | WS_VISIBLE, RECT{10, 10, 70, 30}, &parent, 31));
    RECT r;
    more.GetClientRect(&r);
    EXPECT_EQ(r.right, 72);  // widened by 12
    more.SetSwatchColor(kWhite);
    // Triangle anchor a = 70, y = 4.
    QImage collapsed = Grab(more);
    EXPECT_EQ(PixelOf(collapsed, 63, 8), kDark);
    EXPECT_EQ(PixelOf(collapsed, 64, 8), kLight);
    EXPECT_EQ(PixelOf(collapsed, 64, 12), kFace);
    EXPECT_EQ(PixelOf(collapsed, 66, 12), kShadow);
    EXPECT_EQ(PixelOf(collapsed, 5, 5), kWhite);

    std::vector<BOOL> seen;
    parent.onCommand = [&](const TestParent::Command&) { seen.push_back(more.IsExpanded()); };
    more.frames.clear();
    QTest::mouseClick(more.GetWidget(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(seen, std::vector<BOOL>{FALSE});
    EXPECT_TRUE(more.IsExpanded());
    ASSERT_FALSE(more.frames.empty());
    const QImage diagonal = more.frames.back();
    EXPECT_EQ(PixelOf(diagonal, 67, 6), kDark);
    EXPECT_EQ(PixelOf(diagonal, 64, 12), kShadow);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !more.IsAnimating(); }, 2000));
    const QImage expanded = Grab(more);
    EXPECT_EQ(PixelOf(expanded, 65, 7), kDark);
    EXPECT_EQ(PixelOf(expanded, 64, 8), kLight);
    EXPECT_EQ(PixelOf(expanded, 69, 9), kShadow);

    // Released outside: neither toggles nor notifies.
    QTest::mousePress(more.GetWidget(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(more.GetWidget(), QPoint(200, 10));
    QTest::mouseRelease(more.GetWidget(), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_TRUE(more.IsExpanded());
    EXPECT_EQ(parent.commands.size(), 1u);

    more.SetExpanded(FALSE);
    EXPECT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(PixelOf(Grab(more), 63, 8), kDark);
}

TEST(MoreLess, WithoutCaptionTheTriangleStandsAtTheLeft) {
    TestParent parent;
    CCtrlBtnMacMore more;
    ASSERT_TRUE(more.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 30, 20}, &parent, 1));
    more.SetSwatchColor(kWhite);
    const QImage image = Grab(more);
    EXPECT_EQ(PixelOf(image, 3, 8), kDark);  // a = 10
    EXPECT_EQ(PixelOf(image, 35, 8), kWhite);
    more.EnableWindow(FALSE);
    EXPECT_EQ(PixelOf(Grab(more), 3, 8), kShadow);
}

// The 12 pixels for the triangle come only from free room: a neighbour on
// the same line or the parent's edge keeps its place; one below does not.
TEST(MoreLess, WideningStopsAtTheNeighbourAndTheParentsEdge) {
    struct Case {
        RECT neighbour;  // empty: none
        RECT button;
        int width;  // the button's width after creation
    };
    const Case cases[] = {
        {RECT{}, RECT{10, 10, 70, 30}, 72},
        {RECT{76, 10, 150, 30}, RECT{10, 10, 70, 30}, 66},
        {RECT{70, 12, 150, 28}, RECT{10, 10, 70, 30}, 60},
        {RECT{60, 40, 150, 60}, RECT{10, 10, 70, 30}, 72},  // on the next line
        {RECT{0, 0, 8, 30}, RECT{10, 10, 70, 30}, 72},      // to the left
        {RECT{}, RECT{230, 10, 295, 30}, 70},               // the parent is 300 wide
    };
    for (const Case& k : cases) {
        TestParent parent;
        CWnd neighbour;
        if (k.neighbour.right > 0) {
            ASSERT_TRUE(neighbour.Create("x", WS_CHILD | WS_VISIBLE, k.neighbour, &parent, 2));
        }
        CCtrlBtnMacMore more;
        ASSERT_TRUE(more.Create("More", WS_CHILD | WS_VISIBLE, k.button, &parent, 1));
        RECT r;
        more.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        EXPECT_EQ(r.left, k.button.left);
        EXPECT_EQ(r.right - r.left, k.width) << k.neighbour.left;
    }
}
