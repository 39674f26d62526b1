// The progress bars: the text bar's filled width, when it repaints, its
// text over both parts and its window text and font; the bevelled bar's
// shades, its drawing of the done part and its moving stripes.
#include "controls/CtrlProgMac.h"
#include "controls/CtrlProgTxt.h"

#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

// Counts the paints it gets.
class CountedProgTxt : public CCtrlProgTxt {
public:
    int paints = 0;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_PAINT)
            ++paints;
        return CCtrlProgTxt::WindowProc(msg, wParam, lParam);
    }
};

struct TextBar {
    TestParent parent{RECT{0, 0, 300, 60}};
    CountedProgTxt bar;
    explicit TextBar(int width = 200) {
        EXPECT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, width, 20}, &parent, 7));
        Grab(bar);  // the first exposure painted
        bar.paints = 0;
    }
    // Where the filled colour ends on a row the text does not reach.
    int FilledEdge() {
        const QImage image = Grab(bar);
        const COLORREF filled = GetSysColor(COLOR_HIGHLIGHT);
        int x = 0;
        while (x < image.width() && PixelOf(image, x, 1) == filled)
            ++x;
        return x;
    }
};

}  // namespace

TEST(ProgTxt, FilledWidthAndRepaintsFollowThePixels) {
    TextBar t;
    struct Step {
        int pos;
        int width;    // filled pixels
        int repaint;  // paints the step caused
    };
    // Range 0..100 on 200 pixels.
    const Step steps[] = {{0, 0, 1}, {1, 2, 1}, {50, 100, 1}, {50, 100, 0}, {99, 198, 1}};
    int previous = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.pos);
        t.bar.paints = 0;
        EXPECT_EQ(t.bar.SetPos(s.pos), previous);
        previous = s.pos;
        EXPECT_EQ(t.bar.paints, s.repaint);
        EXPECT_EQ(t.bar.FilledWidth(200), s.width);
        EXPECT_EQ(t.FilledEdge(), s.width);
    }
    // A change within one pixel paints nothing.
    t.bar.paints = 0;
    t.bar.SetPos(98);  // 196
    t.bar.SetRange(0, 200);
    t.bar.SetPos(197);  // 197 of 200 pixels: 197
    EXPECT_EQ(t.bar.paints, 2);
    t.bar.paints = 0;
    t.bar.SetPos(197);
    EXPECT_EQ(t.bar.paints, 0);

    // After a resize the next position repaints, even the same one.
    t.bar.MoveWindow(0, 0, 200, 22);
    Grab(t.bar);
    t.bar.paints = 0;
    t.bar.SetPos(197);
    EXPECT_EQ(t.bar.paints, 1);
}

TEST(ProgTxt, WithABorderTheBarFillsInsideTheFrame) {
    TestParent parent{RECT{0, 0, 300, 60}};
    CCtrlProgTxt bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 202, 22}, &parent, 7));
    bar.ShowText(FALSE);
    bar.SetPos(25);  // a quarter of the 200-pixel client area
    const QImage image = Grab(bar);
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME), filled = GetSysColor(COLOR_HIGHLIGHT),
                   empty = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(PixelOf(image, 0, 10), frame);
    EXPECT_EQ(PixelOf(image, 100, 0), frame);
    EXPECT_EQ(PixelOf(image, 201, 21), frame);
    EXPECT_EQ(PixelOf(image, 1, 1), filled);
    EXPECT_EQ(PixelOf(image, 50, 20), filled);
    EXPECT_EQ(PixelOf(image, 51, 20), empty);
    EXPECT_EQ(PixelOf(image, 200, 1), empty);
}

TEST(ProgTxt, BeforeItsWindowThePositionIsNotTaken) {
    CCtrlProgTxt bar;
    EXPECT_EQ(bar.SetPos(40), -1);
    EXPECT_EQ(bar.GetPos(), 0);
}

// An empty range had the filled width divide by zero; now nothing is done
// and nothing but the empty paint happens.
TEST(ProgTxt, AnEmptyOrInvertedRangeFillsNothing) {
    for (const auto& [low, high] : {std::pair{5, 5}, std::pair{0, 0}, std::pair{10, 3}}) {
        SCOPED_TRACE(low);
        TextBar t;
        const QImage before = Grab(t.bar);
        t.bar.SetRange(low, high);
        for (int pos : {7, 5, -100, 2000000000}) {
            t.bar.SetPos(pos);
            EXPECT_EQ(t.bar.FilledWidth(200), 0) << pos;
        }
        EXPECT_LE(t.bar.paints, 1);  // only the first position's width changed
        t.bar.Invalidate();
        EXPECT_EQ(Grab(t.bar), before);  // the empty paint leaves the pixels
    }
}

TEST(ProgTxt, TextReadsOverBothPartsAndTheWindowTextReplacesThePercentage) {
    TextBar t;
    t.bar.SetPos(50);
    const QImage percent = Grab(t.bar);
    // "50%" straddles the middle: text in the window colour over the done
    // half, in the highlight colour over the rest.
    EXPECT_GT(CountPixels(percent, RECT{60, 0, 100, 20}, GetSysColor(COLOR_WINDOW)), 0);
    EXPECT_GT(CountPixels(percent, RECT{100, 0, 140, 20}, GetSysColor(COLOR_HIGHLIGHT)), 0);

    t.bar.SetWindowText("Writing");
    const QImage text = Grab(t.bar);
    EXPECT_NE(text, percent);
    char buffer[5];
    EXPECT_EQ(t.bar.SendMessage(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 4);
    EXPECT_STREQ(buffer, "Writ");  // cut to the buffer, its zero kept
    EXPECT_EQ(t.bar.GetWindowText(), "Writing");

    t.bar.SetWindowText("");
    EXPECT_EQ(Grab(t.bar), percent);

    t.bar.ShowText(FALSE);
    const QImage bare = Grab(t.bar);
    EXPECT_EQ(CountPixels(bare, RECT{0, 0, 100, 20}, GetSysColor(COLOR_HIGHLIGHT)), 100 * 20);
}

TEST(ProgTxt, KeepsACopyOfItsFont) {
    TextBar t;
    LOGFONT lf{};
    lf.lfHeight = -15;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT given = CreateFontIndirect(&lf);
    t.bar.SetFont(given);
    DeleteObject(given);  // the sender may delete its font
    auto* kept = reinterpret_cast<HFONT>(t.bar.SendMessage(WM_GETFONT, 0, 0));
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, given);
    LOGFONT copy{};
    ASSERT_TRUE(GetObject(kept, sizeof copy, &copy));
    EXPECT_EQ(copy.lfHeight, -15);
    EXPECT_STREQ(copy.lfFaceName, "Arial");
    t.bar.SetPos(30);
    Grab(t.bar);  // drawn with the copy
}

TEST(ProgMac, ShadesStepBy51AndKeepChannelsThatWouldOverflow) {
    CCtrlProgMac bar;
    bar.SetBarColor(RGB(205, 50, 100));
    using S = CCtrlProgMac;
    EXPECT_EQ(bar.GetShade(S::kLight1), RGB(205, 101, 151));
    EXPECT_EQ(bar.GetShade(S::kLight2), RGB(205, 152, 202));
    EXPECT_EQ(bar.GetShade(S::kLight3), RGB(205, 203, 253));
    EXPECT_EQ(bar.GetShade(S::kDark1), RGB(154, 50, 49));
    EXPECT_EQ(bar.GetShade(S::kDark2), RGB(103, 50, 49));
    const COLORREF a = GetSysColor(COLOR_3DDKSHADOW), b = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(bar.GetShade(S::kShadowMid),
              RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
                  (GetBValue(a) + GetBValue(b)) / 2));
}

TEST(ProgMac, DrawsTheDonePartAsARaisedBar) {
    TestParent parent{RECT{0, 0, 300, 150}};
    CCtrlProgMac bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, RECT{0, 0, 200, 20}, &parent, 3));
    bar.SetBarColor(RGB(0, 0, 255));
    bar.SetRange32(0, 100);
    bar.SetPos(50);  // the bar ends at x 100
    using S = CCtrlProgMac;
    const QImage image = Grab(bar);
    // A column through the bar, top to bottom.
    const S::Shade column[20] = {S::kDark1,  S::kBase,   S::kLight1, S::kLight2, S::kLight3,
                                 S::kLight3, S::kLight3, S::kLight3, S::kLight3, S::kLight3,
                                 S::kLight3, S::kLight3, S::kLight3, S::kLight3, S::kLight3,
                                 S::kLight2, S::kLight1, S::kBase,   S::kDark1,  S::kDark2};
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(PixelOf(image, 50, y), bar.GetShade(column[y])) << y;
    EXPECT_EQ(PixelOf(image, 0, 10), bar.GetShade(S::kBase));    // the left edge
    EXPECT_EQ(PixelOf(image, 99, 10), bar.GetShade(S::kDark2));  // the right edge
    EXPECT_EQ(PixelOf(image, 98, 10), bar.GetShade(S::kDark1));
    EXPECT_EQ(PixelOf(image, 100, 10), bar.GetShade(S::kShadowMid));
    EXPECT_EQ(PixelOf(image, 101, 10), bar.GetShade(S::kShadow));
    EXPECT_EQ(PixelOf(image, 150, 10), GetSysColor(COLOR_BTNFACE));

    // Past the range: a full bar; nothing done: the face alone; an empty
    // range: nothing done rather than a division by zero.
    bar.SetPos(500);
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(PixelOf(Grab(bar), 199, 10), bar.GetShade(S::kDark2));
    for (auto [low, high, pos] : {std::tuple{0, 100, 0}, std::tuple{40, 40, 40}}) {
        bar.SetRange32(low, high);
        bar.SetPos(pos);
        const QImage empty = Grab(bar);
        EXPECT_EQ(CountPixels(empty, RECT{0, 0, 200, 20}, GetSysColor(COLOR_BTNFACE)), 200 * 20) << low;
    }

    // With a border the bar lies inside the frame.
    CCtrlProgMac framed;
    ASSERT_TRUE(framed.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 40, 200, 48}, &parent, 4));
    framed.SetRange32(0, 10);
    framed.SetPos(10);
    RECT client{};
    framed.GetClientRect(&client);
    EXPECT_EQ(client.right, 198);
    EXPECT_EQ(client.bottom, 6);
    const QImage boxed = Grab(framed);
    EXPECT_EQ(PixelOf(boxed, 0, 3), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(PixelOf(boxed, 199, 7), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(PixelOf(boxed, 1, 3), framed.GetShade(S::kBase));  // the bar's left edge

    // Upright: the done part rises from the bottom.
    CCtrlProgMac upright;
    ASSERT_TRUE(
        upright.Create(WS_CHILD | WS_VISIBLE | PBS_VERTICAL, RECT{250, 0, 270, 100}, &parent, 5));
    upright.SetRange32(0, 100);
    upright.SetPos(50);
    const QImage tall = Grab(upright);
    EXPECT_EQ(PixelOf(tall, 10, 49), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(PixelOf(tall, 10, 50), upright.GetShade(S::kBase));
    EXPECT_EQ(PixelOf(tall, 10, 98), upright.GetShade(S::kDark1));
    EXPECT_EQ(PixelOf(tall, 10, 99), upright.GetShade(S::kDark2));
    upright.SetPos(3);  // less than 4 pixels: an outlined block
    const QImage low = Grab(upright);
    EXPECT_EQ(PixelOf(low, 10, 97), upright.GetShade(S::kDark1));
    EXPECT_EQ(PixelOf(low, 10, 98), upright.GetShade(S::kBase));
}

TEST(ProgMac, StripesMoveOnePixelAPhaseAndThePhaseWraps) {
    TestParent parent{RECT{0, 0, 300, 60}};
    CCtrlProgMac bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 16}, &parent, 3));
    bar.SetRange32(0, 100);
    bar.SetPos(0);
    bar.SetAnimated(TRUE);
    // The timer runs by itself.
    const int start = bar.GetStripePhase();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.GetStripePhase() != start; }, 2000));
    bar.SetAnimated(FALSE);
    QTest::qWait(60);
    const int stopped = bar.GetStripePhase();
    QTest::qWait(60);
    EXPECT_EQ(bar.GetStripePhase(), stopped);

    // Each tick of id 100 steps the phase; others are ignored. The tick
    // sets the timer again, which is stopped here so that only these ticks
    // move the stripes.
    bar.SetAnimated(TRUE);
    auto tick = [&](UINT_PTR id) {
        bar.SendMessage(WM_TIMER, id, 0);
        KillTimer(bar.GetSafeHwnd(), CCtrlProgMac::kStripeTimer);
    };
    while (bar.GetStripePhase() != 0)
        tick(CCtrlProgMac::kStripeTimer);
    tick(7);
    EXPECT_EQ(bar.GetStripePhase(), 0);
    std::vector<int> seen;
    QImage previous = Grab(bar);
    for (int i = 0; i < 21; ++i) {
        tick(CCtrlProgMac::kStripeTimer);
        seen.push_back(bar.GetStripePhase());
        const QImage now = Grab(bar);
        // The whole pattern one pixel to the right (even though nothing is
        // done: the stripes cover the whole bar).
        for (int x = 20; x < 180; x += 7)
            ASSERT_EQ(PixelOf(now, x + 1, 8), PixelOf(previous, x, 8)) << i << " " << x;
        previous = now;
    }
    std::vector<int> expected;
    for (int i = 1; i <= 21; ++i)
        expected.push_back(i % 20);
    EXPECT_EQ(seen, expected);
    EXPECT_NE(CountPixels(previous, RECT{0, 0, 200, 16}, bar.GetShade(CCtrlProgMac::kDark2)), 0);
}
