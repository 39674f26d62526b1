// The scroll-bar control: the user's moves reach the parent with the bar's
// handle, and the thumb goes where the parent puts it.
#include "platform/ui/ScrollBar.h"

#include <utility>
#include <vector>

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records what its bar tells it; moves the bar by its step when told.
class Parent : public CWnd {
public:
    Parent() { Create("parent", WS_VISIBLE, RECT{0, 0, 300, 60}, nullptr, 0); }
    ~Parent() override { DestroyWindow(); }
    std::vector<std::pair<UINT, CWnd*>> heard;
    int step = 0;

protected:
    void OnHScroll(UINT code, UINT, CWnd* bar) override {
        heard.emplace_back(code, bar);
        if (code == SB_LINERIGHT && step && bar)
            static_cast<CScrollBar*>(bar)->SetScrollPos(
                static_cast<CScrollBar*>(bar)->GetScrollPos() + step);
    }
};

QPoint RightArrow(QScrollBar* bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()
        ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar)
        .center();
}

TEST(ScrollBar, ThePartsAnswerToTheParentWhichMovesTheThumb) {
    Parent parent;
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, RECT{10, 10, 290, 28}, &parent, 7));
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 500, 0};
    // The position is kept within the range less the page.
    EXPECT_EQ(bar.SetScrollInfo(&info), 81);
    EXPECT_EQ(bar.GetScrollLimit(), 81);
    bar.SetScrollPos(10);

    // Left alone, a click on the arrow only tells the parent.
    QTest::mouseClick(bar.GetBar(), Qt::LeftButton, {}, RightArrow(bar.GetBar()));
    ASSERT_FALSE(parent.heard.empty());
    EXPECT_EQ(parent.heard.front().first, SB_LINERIGHT);
    EXPECT_EQ(parent.heard.front().second, &bar);
    EXPECT_EQ(parent.heard.back().first, SB_ENDSCROLL);
    EXPECT_EQ(bar.GetScrollPos(), 10);
    EXPECT_EQ(bar.GetBar()->value(), 10);
    parent.heard.clear();
    parent.step = 5;
    QTest::mouseClick(bar.GetBar(), Qt::LeftButton, {}, RightArrow(bar.GetBar()));
    EXPECT_EQ(bar.GetScrollPos(), 15);
    EXPECT_EQ(bar.GetBar()->value(), 15);

    // A range that fits its page leaves nothing to scroll.
    SCROLLINFO fits{
        sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 50, 60, 0, 0};
    bar.SetScrollInfo(&fits);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    EXPECT_FALSE(bar.GetBar()->isEnabled());
}

}  // namespace
