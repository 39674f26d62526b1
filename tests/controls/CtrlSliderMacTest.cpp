/*
 * Tests a trackbar whose selection has two draggable handles, and the drawing of its thumb.
 * HandleSlider builds the slider in a test parent, records the selection messages and plays whole
 * drags. It paints once before any drag, because drawing the channel is what places the handles.
 * The thumb tests instead compare single pixels of a grabbed image with the system colours, before
 * and after a change of state.
 */
#include "controls/CtrlSliderMac.h"

#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

struct HandleSlider {
    TestParent parent{RECT{0, 0, 400, 100}};
    CCtrlSliderMac slider;
    std::vector<WPARAM> posted;

    explicit HandleSlider(bool limits = true) {
        // The hook holds this, so the scene must stay where it was built.
        parent.onMessage = [this](UINT msg, WPARAM w, LPARAM) {
            if (msg == WM_SLIDER_SELCHANGED)
                posted.push_back(w);
        };
        // Starting one pixel narrow makes the MoveWindow to 300 below a real change of size.
        EXPECT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_ENABLESELRANGE, RECT{0, 0, 299, 30},
                                  &parent, 5));
        // SetLimits widens the range beyond the limits it is given; SetRange leaves the slider
        // without limits, and then the handles do not move.
        if (limits)
            slider.SetLimits(0, 1000);
        else
            slider.SetRange(0, 1000);
        slider.MoveWindow(0, 0, 300, 30);  // the range makes room for the handles
        slider.SetSelection(200, 600);
        Grab(slider);  // the handles are where the channel drew them
    }
    QWidget* W() { return slider.GetWidget(); }
    static QPoint Centre(const RECT& r) {
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Pressed on a handle, moved by dx in steps of at most 10 pixels.
    void Drag(const RECT& handle, int dx) {
        const QPoint from = Centre(handle);
        QTest::mousePress(W(), Qt::LeftButton, {}, from);
        // The clamp works in both directions and lands exactly on dx, which ends the loop: 25
        // gives moves at 10, 20 and 25.
        for (int done = 0; done != dx;) {
            done += std::clamp(dx - done, -10, 10);
            QTest::mouseMove(W(), from + QPoint(done, 0));
        }
        QTest::mouseRelease(W(), Qt::LeftButton, {}, from + QPoint(dx, 0));
        // The selection messages are posted, so they reach the hook only when events are
        // processed.
        QCoreApplication::processEvents();
    }
    std::pair<int, int> Selection() {
        int s = 0, e = 0;
        slider.GetSelection(s, e);
        return {s, e};
    }
};

}  // namespace

TEST(SliderMac, HandlesMoveTheSelectionInsideTheLimits) {
    {
        HandleSlider h;
        int lo = 0, hi = 0;
        h.slider.GetRange(lo, hi);
        EXPECT_EQ(lo, -67);  // 20 pixels' worth of value on each side of 0..1000
        EXPECT_EQ(hi, 1067);
        EXPECT_LT(h.slider.GetStartHandleRect().left, h.slider.GetStartHandleRect().right);
    }
    // The channel is 284 pixels for 1134 units: the limits lie 250 pixels
    // apart, one pixel is worth 4 units.
    struct Case {
        const char* what;
        bool end;
        int dx;
        int start, finish;  // the selection after the drag
    };
    // The handles stay one pixel's worth apart, 4 units: the end stops at 200 + 4 = 204 and the
    // start at 600 - 4 = 596. The outer stops are the limits 0 and 1000, not the wider range. A
    // move of 25 pixels adds 25 * 4 = 100.
    const Case cases[] = {
        {"end right past the upper limit", true, 400, 200, 1000},
        {"end left past the start", true, -300, 200, 204},
        {"start right past the end", false, 300, 596, 600},
        {"start left past the lower limit", false, -300, 0, 600},
        {"end by 25 pixels", true, 25, 200, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandleSlider h;
        h.Drag(c.end ? h.slider.GetEndHandleRect() : h.slider.GetStartHandleRect(), c.dx);
        EXPECT_EQ(h.Selection(), std::make_pair(c.start, c.finish));
        // How many messages a drag gives is left open; there must be at least one, and each must
        // name the dragged handle, 1 for the end and 0 for the start.
        ASSERT_FALSE(h.posted.empty());
        for (WPARAM w : h.posted)
            EXPECT_EQ(w, c.end ? 1u : 0u);
    }
}

TEST(SliderMac, WithoutLimitsAHandleIsGrabbedButNothingMoves) {
    HandleSlider h(false);
    const int before = h.slider.GetPos();
    // The handle still takes the press, so the trackbar below does not treat it as a click on its
    // channel.
    h.Drag(h.slider.GetEndHandleRect(), 40);
    EXPECT_EQ(h.Selection(), std::make_pair(200, 600));
    EXPECT_TRUE(h.posted.empty());
    EXPECT_EQ(h.slider.GetPos(), before);  // the press did not page the thumb
}

TEST(SliderMac, ThumbHidesOutOfRangeAndDarkensWhilePressed) {
    TestParent parent{RECT{0, 0, 300, 60}};
    CCtrlSliderMac slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_BOTH, RECT{0, 0, 200, 30}, &parent, 5));
    slider.SetRange(0, 100);
    slider.SetPosition(50);
    RECT thumb{};
    slider.GetThumbRect(&thumb);
    // A face pixel clear of the frame, the bevel and the grip.
    const int x = thumb.left + 2, y = thumb.bottom - 3;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(PixelOf(Grab(slider), x, y), face);

    QTest::mousePress(slider.GetWidget(), Qt::LeftButton, {}, QPoint(thumb.left + 5, y));
    // The same pixel is read in all three states, so the press must change the thumb's colour and
    // not its place.
    EXPECT_EQ(PixelOf(Grab(slider), x, y), CCtrlSliderMac::Darken(face, 51));
    QTest::mouseRelease(slider.GetWidget(), Qt::LeftButton, {}, QPoint(thumb.left + 5, y));
    EXPECT_EQ(PixelOf(Grab(slider), x, y), face);

    slider.SetPosition(150);  // kept at 100 by the trackbar, and not shown
    // The trackbar still reports a thumb rectangle, the one for 100, so the test knows where
    // nothing may be drawn.
    slider.GetThumbRect(&thumb);
    const QImage hidden = Grab(slider);
    for (int i = thumb.left; i < thumb.right; ++i)
        EXPECT_EQ(PixelOf(hidden, i, thumb.bottom - 2), face) << i;
    // The rectangle is the same as for 150, but the position is now in range and the thumb appears
    // there.
    slider.SetPosition(100);
    EXPECT_NE(PixelOf(Grab(slider), thumb.left, thumb.bottom - 2), face);

    // Channels below 51 stay as they are.
    EXPECT_EQ(CCtrlSliderMac::Darken(RGB(30, 100, 255), 51), RGB(30, 49, 204));
    // A channel is raised only if the sum fits in 255: 204 becomes 255, while 205 would give 256
    // and stays.
    EXPECT_EQ(CCtrlSliderMac::Lighten(RGB(30, 204, 205), 51), RGB(81, 255, 205));
}

TEST(SliderMac, GripLinesFollowTheThumbWidthAndGoWhenDisabled) {
    TestParent parent{RECT{0, 0, 300, 60}};
    CCtrlSliderMac slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_BOTH, RECT{0, 0, 200, 30}, &parent, 5));
    slider.SetPosition(0);
    RECT thumb{};
    slider.GetThumbRect(&thumb);
    const int l = thumb.left + 1, mid = (thumb.top + thumb.bottom) / 2;
    // Turns seven pixels across the middle of the thumb into letters: face, darker or lighter.
    // Whole COLORREF values are compared, which sorts shades correctly as long as their channels
    // rise and fall together.
    auto columns = [&](const QImage& img) {
        std::string s;
        for (int x = l + 1; x <= l + 7; ++x) {
            const COLORREF c = PixelOf(img, x, mid);
            s += c == GetSysColor(COLOR_BTNFACE) ? '.' : c < GetSysColor(COLOR_BTNFACE) ? 'd' : 'l';
        }
        return s;
    };
    // An 11-pixel thumb: four light and three dark lines.
    EXPECT_EQ(columns(Grab(slider)), "ldldldl");
    // Disabled, the thumb keeps its plain face and loses the grip.
    slider.EnableWindow(FALSE);
    EXPECT_EQ(columns(Grab(slider)), ".......");
}
