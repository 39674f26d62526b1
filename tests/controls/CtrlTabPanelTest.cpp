/*
 * Builds a panel of four pages under a test parent and drives it by direct calls, a mouse click
 * and a grabbed picture. Page numbers and tab numbers are kept apart: a hidden page keeps its page
 * number while the tabs after it close up. The page classes answer whether they want to be seen,
 * and the panel acts on that answer when UpdatePages runs. The parent records the notifications
 * that reach it, which is how the tests tell silent changes from reported ones.
 */
#include "controls/CtrlTabPanel.h"

#include <memory>
#include <stdexcept>

#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

class Page : public CCtrlTabPanelPg {
public:
    explicit Page(std::string title) : m_title(std::move(title)) {}
    std::string GetTitle() override { return m_title; }
    BOOL IsPageVisible() override { return visible; }
    // Changing this leaves the strip as it is until HidePage or UpdatePages is called.
    BOOL visible = TRUE;

private:
    std::string m_title;
};

class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(panel.Create(TBS_AUTOHIDEBUTTONS, RECT{0, 0, 300, 200}, &parent,
                                 WS_CHILD | WS_VISIBLE, 40));
        for (int i = 0; i < 4; ++i) {
            pages.push_back(std::make_unique<Page>("Page " + std::to_string(i)));
            // Created without WS_VISIBLE, so a page appears only once the panel shows it.
            ASSERT_TRUE(pages[i]->Create(&panel, RECT{0, 0, 10, 10}, 100 + i, WS_CHILD));
            EXPECT_EQ(panel.AddPage(i, pages[i].get()), i);
        }
        panel.SetCurPage(0);
    }
    // Members are destroyed in reverse order: the pages go first, then the panel they sit in, then
    // the parent.
    TestParent parent;
    CCtrlTabPanel panel;
    std::vector<std::unique_ptr<Page>> pages;
};

}  // namespace

TEST_F(Panel, HiddenPagesLeaveTheStripAndComeBackInOrder) {
    EXPECT_TRUE(pages[0]->IsWindowVisible());
    EXPECT_FALSE(pages[1]->IsWindowVisible());
    EXPECT_EQ(pages[2]->GetOwner(), &parent);
    panel.HidePage(1, TRUE);
    EXPECT_EQ(panel.GetTabCount(), 3);
    // With page 1 hidden, tabs 0, 1 and 2 hold pages 0, 2 and 3.
    EXPECT_EQ(panel.PageToTab(2), 1);
    EXPECT_EQ(panel.TabToPage(1), 2);
    EXPECT_EQ(panel.PageToTab(1), -1);
    EXPECT_EQ(panel.GetPageWnd(1), pages[1].get());
    // A negative tab number is taken as the first tab, while one past the end gives -1.
    EXPECT_EQ(panel.TabToPage(-3), 0);
    EXPECT_EQ(panel.TabToPage(3), -1);
    EXPECT_THROW(panel.PageToTab(4), std::out_of_range);

    panel.SetCurPage(1);  // hidden: nothing changes
    EXPECT_EQ(panel.GetCurPage(), 0);
    panel.SetCurPage(3);
    panel.HidePage(1, FALSE);
    EXPECT_EQ(panel.GetStrip().GetItem(1).caption, "Page 1");
    EXPECT_EQ(panel.GetCurPage(), 3);
    EXPECT_EQ(panel.GetStrip().GetCurTab(), 3);
    EXPECT_FALSE(pages[1]->IsWindowVisible());
}

TEST_F(Panel, HidingTheCurrentPageShowsTheOneThatTookItsPlace) {
    panel.SetCurPage(2);
    pages[2]->visible = FALSE;
    panel.HidePage(2, TRUE);
    // Pages 0, 1 and 3 remain, so page 3 now stands at tab 2, where the hidden page was.
    EXPECT_EQ(panel.GetCurPage(), 3);
    EXPECT_TRUE(pages[3]->IsWindowVisible());
    EXPECT_TRUE(parent.notifyCodes.empty());  // HidePage alone tells nobody

    panel.UpdatePages();  // nothing to hide or show
    EXPECT_TRUE(parent.notifyCodes.empty());
    // Page 3 held the last tab, so no later page can move into its place and the selection falls
    // back to page 1.
    pages[3]->visible = FALSE;
    panel.UpdatePages();
    EXPECT_EQ(parent.notifyCodes, std::vector<UINT>{TCN_SELCHANGE});
    EXPECT_EQ(panel.GetCurPage(), 1);  // the last tab left
    EXPECT_EQ(panel.GetTabCount(), 2);
}

TEST_F(Panel, AClickOnATabShowsItsPageAndTellsTheDialog) {
    const NMHDR* seen = nullptr;
    HWND from = nullptr;
    UINT_PTR id = 0;
    parent.onNotify = [&](const NMHDR* h) {
        seen = h;
        from = h->hwndFrom;
        id = h->idFrom;
    };
    const RECT& tab = panel.GetStrip().GetItem(2).captionRect;
    QTest::mouseClick(panel.GetStrip().GetWidget(), Qt::LeftButton, {},
                      QPoint((tab.left + tab.right) / 2, 10));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(parent.notifyCodes, std::vector<UINT>{TCN_SELCHANGE});
    EXPECT_EQ(from, panel.GetSafeHwnd());
    EXPECT_EQ(id, 40u);
    EXPECT_TRUE(pages[2]->IsWindowVisible());
    EXPECT_FALSE(pages[0]->IsWindowVisible());

    // A page's own notification goes on to the dialog with its answer.
    parent.notifyAnswer = 9;
    NMHDR fromPage{pages[2]->GetSafeHwnd(), 102, 1234};
    EXPECT_EQ(panel.SendMessage(WM_NOTIFY, 102, reinterpret_cast<LPARAM>(&fromPage)), 9);
    EXPECT_EQ(parent.notifyCodes.back(), 1234u);
}

TEST_F(Panel, FrameIsAWhiteRoundedRectangleAboveTheStrip) {
    Grab(panel);
    const QImage image = panel.Surface();  // the panel's own drawing, under the strip
    EXPECT_EQ(PixelOf(image, 150, 0), 0x000000u);
    EXPECT_EQ(PixelOf(image, 150, 179), 0x000000u);
    EXPECT_EQ(PixelOf(image, 3, 3), 0xFFFFFFu);
    RECT strip;
    panel.GetStrip().GetWindowRect(&strip);
    panel.ScreenToClient(&strip);
    EXPECT_EQ(strip.left, 6);
    // The strip's top is row 179, the same row as the frame's lower line checked above.
    EXPECT_EQ(strip.top, 200 - 21);
    EXPECT_EQ(strip.right - strip.left, 300 - 12);
}
