/*
 * Tests a slider with two thumbs through its public calls, simulated mouse and key input, and the
 * image it draws. RangeScene puts the slider in a test parent whose hook records the
 * notifications; Take hands them over and empties the record, so a check sees just what came since
 * the last Take. In the drag tests a message's first value names the part moved (1 start, 2 end, 3
 * band, 0 nothing), and the second is 1 when the drag ends. Expected values follow from the track:
 * 10 units on 260 pixels, so 26 pixels make 1 unit.
 */
#include "controls/CtrlRange.h"

#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

// Passed to Create and filtered on by the parent's hook; the two uses must agree or nothing is
// recorded.
constexpr UINT kChanged = WM_USER + 700;

struct Sent {
    // Lets EXPECT_EQ compare whole lists, so a missing, extra or reordered message fails as well
    // as a wrong value.
    WPARAM what;
    LPARAM released;
    bool operator==(const Sent&) const = default;
};

// A 300 x 20 slider: thumbs 20 pixels long, 260 pixels of track.
struct RangeScene {
    TestParent parent{RECT{0, 0, 400, 100}};
    CCtrlRange range;
    std::vector<Sent> sent;

    RangeScene() {
        // Set before Create so that no early message is missed. The hook holds this, so a scene
        // must not be copied or moved.
        parent.onMessage = [this](UINT msg, WPARAM w, LPARAM l) {
            if (msg == kChanged)
                sent.push_back({w, l});
        };
        EXPECT_TRUE(
            range.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 310, 30}, &parent, 5, kChanged));
        range.SetRange(0, 10);
        range.SetSelection(2, 6);
        // Setting the range and the selection can notify too; a test starts with an empty record.
        sent.clear();
    }
    QWidget* W() { return range.GetWidget(); }
    std::pair<double, double> Sel() {
        double s = 0, e = 0;
        range.GetSelection(s, e);
        return {s, e};
    }
    static QPoint Centre(const RECT& r) {
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    std::vector<Sent> Take() { return std::exchange(sent, {}); }
};

}  // namespace

TEST(CtrlRange, RangeAndSelectionAreOrderedAndClampedWithTheirMessages) {
    RangeScene s;
    // The bounds come in the wrong order and are swapped to 2..5, so the selection 0..10 asked for
    // next is cut to exactly that.
    s.range.SetRange(5, 2);
    s.Take();
    s.range.SetSelection(0, 10);
    EXPECT_EQ(s.Sel(), std::make_pair(2.0, 5.0));
    // One message per end, the start first, and neither marked as the end of a drag.
    EXPECT_EQ(s.Take(), (std::vector<Sent>{{1, 0}, {2, 0}}));

    // A range shrinking under the selection pulls both ends in.
    s.range.SetSelection(3, 4);
    s.Take();
    // The new minimum 4.5 lies above both 3 and 4, so the selection collapses to one point instead
    // of keeping its width.
    s.range.SetRange(4.5, 9);
    EXPECT_EQ(s.Sel(), std::make_pair(4.5, 4.5));
    EXPECT_EQ(s.Take(), (std::vector<Sent>{{1, 0}, {2, 0}}));

    double a = 0, b = 0;
    s.range.GetSelection(&a, &b);
    EXPECT_EQ(a, 4.5);
    EXPECT_EQ(b, 4.5);

    // Reversed storage is invisible to the owner.
    s.range.SetReversed(TRUE);
    s.range.SetRange(0, 10);
    s.range.SetSelection(2, 6);
    EXPECT_EQ(s.Sel(), std::make_pair(2.0, 6.0));
}

TEST(CtrlRange, ThumbsAndBandDragWithinTheRangeAndTheMinimumWidth) {
    struct Case {
        const char* name;
        int part;  // 0 start thumb, 1 end thumb, 2 band
        // In units of the range, not pixels: with 1.5 the start thumb stops at 6 - 1.5 = 4.5.
        double minWidth;
        int dx;
        double start, end;
        WPARAM what;
    };
    const double px = 10.0 / 260;  // one pixel of track
    // Each case starts from 2..6, pixels 52 and 156 of the track. The large moves overshoot on
    // purpose: the band pushed 400 pixels right stops at 6..10, its width of 4 intact.
    const Case cases[] = {
        {"start right", 0, 0, 26, 3.0, 6, 1},
        {"start past the end meets it", 0, 0, 200, 6, 6, 1},
        {"start past the end keeps the minimum", 0, 1.5, 200, 4.5, 6, 1},
        {"start past the left end", 0, 0, -200, 0, 6, 1},
        {"end left", 1, 0, -52, 2, 4.0, 2},
        {"end before the start keeps the minimum", 1, 1, -300, 2, 3, 2},
        {"end past the maximum", 1, 0, 300, 2, 10, 2},
        {"band right", 2, 0, 26, 3.0, 7.0, 3},
        {"band against the maximum keeps its width", 2, 0, 400, 6, 10, 3},
        {"band against the minimum", 2, 0, -400, 0, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RangeScene s;
        s.range.SetMinWidth(c.minWidth);
        // No paint has run since the selection was set: the press finds the
        // parts where they are now.
        const QPoint at = c.part == 0   ? RangeScene::Centre(s.range.GetStartThumbRect())
                          : c.part == 1 ? RangeScene::Centre(s.range.GetEndThumbRect())
                                        : RangeScene::Centre(s.range.GetBandRect());
        QTest::mousePress(s.W(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(s.range.IsDragging());
        EXPECT_EQ(CWnd::GetCapture(), &s.range);
        // Two moves give two messages. Where the first half already pins the part, as -100 of -200
        // pixels does, the second moves nothing, so only the first message is compared with the
        // expected part.
        QTest::mouseMove(s.W(), at + QPoint(c.dx / 2, 0));
        QTest::mouseMove(s.W(), at + QPoint(c.dx, 0));
        auto [start, end] = s.Sel();
        // The mouse moves in whole pixels, so the result may be off by up to one and a half of
        // them, about 0.06 units.
        EXPECT_NEAR(start, c.start, 1.5 * px);
        EXPECT_NEAR(end, c.end, 1.5 * px);
        const std::vector<Sent> moves = s.Take();
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves.front(), (Sent{c.what, 0}));
        QTest::mouseRelease(s.W(), Qt::LeftButton, {}, at + QPoint(c.dx, 0));
        // The release adds one message of its own, with the dragged part and the released mark.
        EXPECT_EQ(s.Take(), (std::vector<Sent>{{WPARAM(c.part + 1), 1}}));
        EXPECT_FALSE(s.range.IsDragging());
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}

TEST(CtrlRange, ADragStepThatMovesNothingSaysSo) {
    RangeScene s;
    const QPoint at = RangeScene::Centre(s.range.GetEndThumbRect());
    QTest::mousePress(s.W(), Qt::LeftButton, {}, at);
    // From 6 to 10 is 104 pixels, so 400 pins the end and the next 100 can change nothing. That
    // step still notifies, with 0 in place of the part.
    QTest::mouseMove(s.W(), at + QPoint(400, 0));
    QTest::mouseMove(s.W(), at + QPoint(500, 0));  // pinned at the maximum already
    EXPECT_EQ(s.Take(), (std::vector<Sent>{{2, 0}, {0, 0}}));
    QTest::mouseRelease(s.W(), Qt::LeftButton, {}, at);
}

TEST(CtrlRange, AReleaseOutsideOrALostCaptureEndsTheDrag) {
    {
        RangeScene s;
        const QPoint at = RangeScene::Centre(s.range.GetStartThumbRect());
        QTest::mousePress(s.W(), Qt::LeftButton, {}, at);
        QTest::mouseMove(s.W(), at + QPoint(26, 0));
        // Released far below the window: the capture still brings it here.
        QTest::mouseRelease(s.W(), Qt::LeftButton, {}, QPoint(at.x() + 26, 300));
        EXPECT_FALSE(s.range.IsDragging());
        EXPECT_EQ(s.Take().back(), (Sent{1, 1}));
        const auto before = s.Sel();
        // The drag is over, so a further move neither changes the selection nor notifies.
        QTest::mouseMove(s.W(), at + QPoint(100, 0));
        EXPECT_EQ(s.Sel(), before);
        EXPECT_TRUE(s.Take().empty());
    }
    {
        RangeScene s;
        const QPoint at = RangeScene::Centre(s.range.GetStartThumbRect());
        QTest::mousePress(s.W(), Qt::LeftButton, {}, at);
        QTest::mouseMove(s.W(), at + QPoint(26, 0));
        s.Take();
        s.parent.SetCapture();  // a menu or another window takes the mouse
        EXPECT_FALSE(s.range.IsDragging());
        // Losing the capture finishes the drag as a release does, with one message marked
        // released.
        EXPECT_EQ(s.Take(), (std::vector<Sent>{{1, 1}}));
        CWnd::ReleaseCapture();
        const auto before = s.Sel();
        QTest::mouseMove(s.W(), at + QPoint(100, 0));
        // The button's late release must not send a second final message.
        QTest::mouseRelease(s.W(), Qt::LeftButton, {}, at + QPoint(100, 0));
        EXPECT_EQ(s.Sel(), before);
        EXPECT_TRUE(s.Take().empty());
    }
}

TEST(CtrlRange, ArrowKeysStepByOnePixelOfTrack) {
    // A key moves by one track pixel, about 0.038 units.
    const double step = 10.0 / 260;
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double start, end;
        std::vector<Sent> sent;
    };
    const double s0 = 52 * step, e0 = 156 * step;  // 2 and 6 on the pixel grid
    const Case cases[] = {
        {"right moves both", Qt::Key_Right, {}, s0 + step, e0 + step, {{3, 0}}},
        {"left moves both", Qt::Key_Left, {}, s0 - step, e0 - step, {{3, 0}}},
        {"shift right widens at the end", Qt::Key_Right, Qt::ShiftModifier, 2, e0 + step, {{1, 0}}},
        {"ctrl right does nothing", Qt::Key_Right, Qt::ControlModifier, 2, 6, {}},
        {"up is no key of a horizontal slider", Qt::Key_Up, {}, 2, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene per case, so that one key's step does not shift the start of the next.
        RangeScene s;
        s.range.SetFocus();
        QTest::keyClick(s.W(), c.key, c.mods);
        auto [start, end] = s.Sel();
        // Key steps are added as values, without mouse rounding, so the tolerance covers
        // floating-point error alone.
        EXPECT_NEAR(start, c.start, 1e-9);
        EXPECT_NEAR(end, c.end, 1e-9);
        EXPECT_EQ(s.Take(), c.sent);
    }
    {
        // At the left end the selection stays, and still says so.
        RangeScene s;
        // With no room to the left neither end moves, so the band keeps its width of 4 rather than
        // shrinking against the minimum.
        s.range.SetSelection(0, 4);
        s.range.SetFocus();
        s.Take();
        QTest::keyClick(s.W(), Qt::Key_Left);
        EXPECT_EQ(s.Sel(), std::make_pair(0.0, 4.0));
        EXPECT_EQ(s.Take(), (std::vector<Sent>{{3, 0}}));
    }
    {
        // An empty range has no step: nothing moves and nothing is sent.
        RangeScene s;
        s.range.SetRange(3, 3);
        s.range.SetFocus();
        // Drops the messages of the range change, which pulled both ends to 3.
        s.Take();
        QTest::keyClick(s.W(), Qt::Key_Right);
        EXPECT_EQ(s.Sel(), std::make_pair(3.0, 3.0));
        EXPECT_TRUE(s.Take().empty());
    }
}

TEST(CtrlRange, AVerticalSliderRunsDownwardsAndStepsWithUpAndDown) {
    TestParent parent{RECT{0, 0, 100, 400}};
    CCtrlRange range;
    ASSERT_TRUE(range.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 30, 310}, &parent, 5, kChanged));
    range.SetVertical(TRUE);
    range.SetRange(0, 10);
    range.SetSelection(2, 6);
    // The thumbs are 15 long in this direction, which leaves 300 - 2 * 15 = 270 pixels of track.
    EXPECT_EQ(range.GetThumbSize(), 15);
    EXPECT_EQ(range.GetTrackLength(), 270);
    const RECT start = range.GetStartThumbRect(), end = range.GetEndThumbRect();
    EXPECT_EQ(start.top, range.ValueToPixel(2) + 1);
    // The end thumb is drawn one thumb length further on, so equal values put the thumbs side by
    // side and not on top of each other. The value 6 is pixel 162, giving a top of 15 + 162 + 1 =
    // 178.
    EXPECT_EQ(end.top, 15 + range.ValueToPixel(6) + 1);
    EXPECT_EQ(start.right, 18);
    range.SetFocus();
    QTest::keyClick(range.GetWidget(), Qt::Key_Down);
    double a = 0, b = 0;
    range.GetSelection(a, b);
    // The value 2 is pixel 54 and Down steps to 55, about 2.037: values grow downwards.
    EXPECT_NEAR(a, 54 * 10.0 / 270 + 10.0 / 270, 1e-9);
    EXPECT_GT(b, 6);
    QTest::keyClick(range.GetWidget(), Qt::Key_Right);  // no key of a vertical slider
    double a2 = 0, b2 = 0;
    range.GetSelection(a2, b2);
    EXPECT_EQ(a2, a);
    EXPECT_EQ(b2, b);
}

TEST(CtrlRange, PaintsTheBandBetweenTheThumbs) {
    RangeScene s;
    // The window's own drawing at the screen's ratio, wherever it lies on
    // the screen.
    const QImage face = s.range.Surface();
    // The image may hold more pixels than the 300 of the window. At a ratio of 2 the point (290,
    // 10) is read at (580, 20).
    const double ratio = double(face.width()) / 300;
    auto at = [&](int x, int y) { return face.pixelColor(QPoint(x, y) * ratio); };
    const int band = RangeScene::Centre(s.range.GetBandRect()).x();
    EXPECT_EQ(at(band, 10), QColor(0, 0, 255));
    EXPECT_EQ(at(290, 10), QColor(255, 255, 255));  // the track past the end thumb
    EXPECT_EQ(at(0, 0), QColor(255, 255, 255));
    const RECT thumb = s.range.GetStartThumbRect();
    EXPECT_EQ(at(thumb.left + 2, 3).rgb(),
              QColor(GetRValue(GetSysColor(COLOR_BTNFACE)), GetGValue(GetSysColor(COLOR_BTNFACE)),
                     GetBValue(GetSysColor(COLOR_BTNFACE)))
                  .rgb());
}
