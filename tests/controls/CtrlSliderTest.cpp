#include "controls/CtrlSlider.h"

#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

constexpr UINT kMoving = 2001, kMoved = 2002, kSelected = 2003;

struct Posted {
    UINT msg;
    WPARAM w;
    LPARAM l;
    bool operator==(const Posted&) const = default;
};

struct MarkSlider {
    TestParent parent{RECT{0, 0, 400, 100}};
    CCtrlSlider slider;
    std::vector<Posted> posted;

    explicit MarkSlider(std::initializer_list<int> marks) {
        parent.onMessage = [this](UINT msg, WPARAM w, LPARAM l) {
            if (msg >= kMoving && msg <= kSelected)
                posted.push_back({msg, w, l});
        };
        EXPECT_TRUE(slider.CreateWithMessages(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 30}, &parent,
                                              7, kMoving, kMoved, kSelected));
        slider.SetRange(0, 100);
        for (int m : marks)
            slider.AddMark(m);
    }
    QWidget* W() { return slider.GetWidget(); }
    QPoint MarkPoint(int index) {
        const RECT r = slider.GetMarkRect(slider.GetMark(index));
        return QPoint((r.left + r.right) / 2, r.top + 3);
    }
    std::vector<Posted> Take() {
        QCoreApplication::processEvents();
        return std::exchange(posted, {});
    }
};

}  // namespace

TEST(SliderMarks, KeptInOrderFoundByPointAndByPosition) {
    MarkSlider s{5, 15, 10};
    EXPECT_FALSE(s.slider.AddMark(10));
    ASSERT_EQ(s.slider.GetMarkCount(), 3);
    EXPECT_EQ(s.slider.GetMark(0), 5);
    EXPECT_EQ(s.slider.GetMark(1), 10);
    EXPECT_EQ(s.slider.GetMark(2), 15);
    EXPECT_EQ(s.slider.GetMark(3), -1);

    MarkSlider n{};
    EXPECT_EQ(n.slider.GetNearestMark(50), -1);
    n.slider.AddMark(10);
    n.slider.AddMark(20);
    const std::pair<int, int> nearest[] = {{15, 1}, {14, 0}, {-5, 0}, {100, 1}, {20, 1}};
    for (auto [pos, index] : nearest)
        EXPECT_EQ(n.slider.GetNearestMark(pos), index) << pos;

    // Marks 40 and 41 lie a pixel or two apart: their rectangles overlap.
    MarkSlider h{40, 41, 90};
    const RECT r40 = h.slider.GetMarkRect(40), r41 = h.slider.GetMarkRect(41);
    ASSERT_LT(r41.left, r40.right);
    const std::pair<POINT, int> hits[] = {
        {{r40.left, r40.top}, 0},              // only the first holds it
        {{r41.left, r41.top + 2}, 1},          // both: the higher index
        {{r41.right - 1, r41.bottom - 1}, 1},  // the last pixel inside
        {{r41.right, r41.top}, -1},            // right edge excluded
        {{r40.left + 5, r40.top - 1}, -1},     // above the marks
        {{h.MarkPoint(2).x(), r40.top + 1}, 2},
    };
    for (auto [p, index] : hits)
        EXPECT_EQ(h.slider.HitTestMark(p), index) << p.x << "," << p.y;
}

TEST(SliderMarks, MovesStayBetweenTheNeighboursAndTheRange) {
    struct Case {
        int index, asked, given;
        BOOL moved;
    };
    const Case cases[] = {
        {1, 50, 39, TRUE},    // stops before the right neighbour
        {1, 5, 11, TRUE},     // and after the left one
        {2, 200, 100, TRUE},  // the last stops at the maximum
        {0, -5, 0, TRUE},     // the first at the minimum
        {1, 30, 30, FALSE},   // where it is
        {3, 50, 50, FALSE},   // no such mark
    };
    for (const Case& c : cases) {
        MarkSlider s{10, 30, 40};
        int pos = c.asked;
        EXPECT_EQ(s.slider.ClampMarkMove(c.index, pos), c.moved) << c.index << " " << c.asked;
        EXPECT_EQ(pos, c.given) << c.index << " " << c.asked;
        if (c.moved) {
            EXPECT_EQ(s.slider.GetMark(c.index), c.given);
        }
    }
    // Neighbours one apart leave no room: the lower bound wins.
    MarkSlider tight{10, 11, 12};
    int pos = 0;
    EXPECT_FALSE(tight.slider.ClampMarkMove(1, pos));
    EXPECT_EQ(pos, 11);
}

TEST(SliderMarks, MouseSelectsDragsAndJumps) {
    {  // A drag to the right stops at the neighbour and ends with one moved message.
        MarkSlider s{10, 30, 40};
        const QPoint at = s.MarkPoint(1);
        QTest::mousePress(s.W(), Qt::LeftButton, {}, at);
        for (int dx = 10; dx <= 100; dx += 10)
            QTest::mouseMove(s.W(), at + QPoint(dx, 0));
        QTest::mouseRelease(s.W(), Qt::LeftButton, {}, at + QPoint(100, 0));
        const auto got = s.Take();
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got.front(), (Posted{kSelected, 1, 0}));
        EXPECT_EQ(got.back(), (Posted{kMoved, 1, 39}));
        for (size_t i = 1; i + 1 < got.size(); ++i)
            EXPECT_EQ(got[i].msg, kMoving);
        EXPECT_EQ(got[got.size() - 2].l, 39);
        EXPECT_EQ(s.slider.GetMark(1), 39);
        EXPECT_EQ(s.slider.GetSelectedMark(), 1);
    }
    {  // Press and release in place: only the selection.
        MarkSlider s{10, 30, 40};
        QTest::mouseClick(s.W(), Qt::LeftButton, {}, s.MarkPoint(0));
        EXPECT_EQ(s.Take(), (std::vector<Posted>{{kSelected, 0, 0}}));
    }
    {  // A drag back to where it started: no moved message.
        MarkSlider s{10, 30, 40};
        const QPoint at = s.MarkPoint(1);
        QTest::mousePress(s.W(), Qt::LeftButton, {}, at);
        QTest::mouseMove(s.W(), at + QPoint(-12, 0));
        QTest::mouseMove(s.W(), at);
        QTest::mouseRelease(s.W(), Qt::LeftButton, {}, at);
        const auto got = s.Take();
        ASSERT_FALSE(got.empty());
        for (const Posted& p : got)
            EXPECT_NE(p.msg, kMoved);
        // The move at the starting x itself is no move: the mark stays
        // where the last moving message put it.
        EXPECT_EQ(got.back().msg, kMoving);
        EXPECT_EQ(s.slider.GetMark(1), got.back().l);
    }
    {  // Jump mode: the thumb goes to the mark, no mark stays selected.
        MarkSlider s{10, 60};
        s.slider.SetJumpToMark(TRUE);
        s.slider.SelectMark(0, FALSE);
        QTest::mouseClick(s.W(), Qt::LeftButton, {}, s.MarkPoint(1));
        EXPECT_EQ(s.slider.GetPos(), 60);
        EXPECT_EQ(s.slider.GetSelectedMark(), -1);
        EXPECT_EQ(s.Take(), (std::vector<Posted>{{kSelected, 1, 0}}));
    }
    {  // A miss pages the thumb like a plain trackbar and posts nothing.
        MarkSlider s{10};
        QTest::mouseClick(s.W(), Qt::LeftButton, {}, QPoint(250, 3));
        EXPECT_EQ(s.slider.GetPos(), s.slider.GetPageSize());
        EXPECT_TRUE(s.Take().empty());
    }
}

TEST(SliderMarks, PaintsColoursGreyWhenDisabledAndKeepsAZeroColour) {
    MarkSlider s{50};
    s.slider.SetPos(0);
    s.slider.SetColors(0x00FF00, 0xFF0000, 0);  // background 0 keeps white
    const int m = 15;                           // half the client height
    QImage img = Grab(s.slider);
    EXPECT_EQ(PixelOf(img, 299, 2), 0xFFFFFFu);
    EXPECT_EQ(PixelOf(img, 1, m - 2), 0x00FF00u);  // the gradient's first strip
    const RECT mark = s.slider.GetMarkRect(50);
    EXPECT_EQ(PixelOf(img, (mark.left + mark.right) / 2, mark.bottom - 2), 0xFF0000u);
    RECT thumb{};
    s.slider.GetThumbRect(&thumb);
    EXPECT_EQ(PixelOf(img, thumb.left + 2, thumb.top), 0x000000u);  // accent: no mark selected
    s.slider.SelectMark(0, FALSE);
    s.slider.Invalidate();
    EXPECT_EQ(PixelOf(Grab(s.slider), thumb.left + 2, thumb.top), 0x808080u);

    s.slider.EnableWindow(FALSE);
    img = Grab(s.slider);
    EXPECT_EQ(PixelOf(img, 150, m - 1), 0xC8D0D4u);
    EXPECT_EQ(PixelOf(img, thumb.left + 2, thumb.top + 2), 0xC8D0D4u);
}

// Focused, the slider draws the dotted focus mark along its edge; without
// the focus the edge is plain again.
TEST(SliderMarks, TheFocusedSliderShowsTheFocusMark) {
    MarkSlider s{};
    s.parent.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.parent.GetWidget()));
    const auto topRow = [&] {
        const QImage img = Grab(s.slider);
        std::vector<std::uint32_t> row;
        for (int x = 0; x < 300; ++x)
            row.push_back(PixelOf(img, x, 0));
        return row;
    };
    const std::vector<std::uint32_t> plain = topRow();
    s.slider.SetFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(CWnd::GetFocus(), &s.slider);
    EXPECT_NE(topRow(), plain);
    s.parent.SetFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(topRow(), plain);
}
