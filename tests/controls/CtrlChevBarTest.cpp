/*
 * Drives a chevron bar whose one band holds an eight-button tool bar, and checks what the
 * chevron's drop shows and does. The fixture puts the tool bar into the band; a test then narrows
 * the bar and clicks the chevron, which fills the drop with the buttons that no longer fit. A
 * button clicked there reaches the page, which records its command, and the drop closes. The last
 * test calls the drop directly, with a visible rectangle and a position of its own.
 */
#include "controls/CtrlChevBar.h"

#include <QTest>
#include <gtest/gtest.h>

#include "controls/CtrlToolBar.h"
#include "platform/ui/SysColor.h"
#include "tests/controls/ControlsTest.h"
#include "tests/controls/ToolbarFile.h"

namespace {

// Eight buttons of 31 pixels from x = 2 in a band wanting 300 pixels.
class ChevBarTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the bands and the tool bar go before the page
    // they were created on.
    ToolbarFile file{TestResourceId(9100),
                     {201, 202, 203, 204, 205, 206, 207, 208},
                     std::vector<QRgb>(8, qRgb(0, 0, 200))};
    TestParent page{RECT{0, 0, 400, 120}};
    CCtrlToolBar bar{24, 24};
    CCtrlChevBar bands;
    void SetUp() override {
        ASSERT_TRUE(bar.CreateEx(&page, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                                 RECT{2, 2, 2, 2}));
        ASSERT_TRUE(bar.LoadToolBar(file.id()));
        ASSERT_TRUE(bar.LoadImages(file.id(), 0xC0C0C0));
        ASSERT_TRUE(bands.Create(&page));
        const SIZE ideal{300, 41};
        // The tool bar must already exist with its buttons here, since the band takes it over as a
        // child.
        ASSERT_TRUE(bands.AddBand(&bar, 0, nullptr, 0x220, &ideal));
    }
    // The bar this wide, the chevron pressed.
    void Press(int width) {
        bands.MoveWindow(0, 0, width, 41);
        RECT c{};
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(bands.GetChevronRect(0, &c)) << width;
        QTest::mouseClick(bands.GetWidget(), Qt::LeftButton, {},
                          QPoint((c.left + c.right) / 2, 10));
    }
};

TEST_F(ChevBarTest, BandTakesTheToolBarWithItsIdealSize) {
    REBARBANDINFO info;
    info.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_IDEALSIZE;
    ASSERT_TRUE(bands.GetBandInfo(0, &info));
    EXPECT_EQ(info.fStyle, 0x220u);
    EXPECT_EQ(info.hwndChild, bar.GetSafeHwnd());
    EXPECT_EQ(info.cyMinChild, 41u);
    EXPECT_EQ(info.cxIdeal, 300u);
    EXPECT_EQ(bar.GetParent(), &bands);
    // The band becomes the parent but the page stays the owner, which is where the button commands
    // arrive.
    EXPECT_EQ(bar.GetOwner(), &page);
    // Wide enough: no chevron; narrower: the tool bar stops before it.
    bands.MoveWindow(0, 0, 320, 41);
    RECT c{};
    EXPECT_FALSE(bands.GetChevronRect(0, &c));
    bands.MoveWindow(0, 0, 200, 41);
    ASSERT_TRUE(bands.GetChevronRect(0, &c));
    RECT shown{};
    bar.GetClientRect(&shown);
    EXPECT_EQ(shown.right, 200 - CReBar::kChevronWidth);
    // A child that is no tool bar, or id -1, gets no chevron.
    CWnd plain;
    ASSERT_TRUE(plain.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20}, &page, 9));
    ASSERT_TRUE(bands.AddBand(&plain, 1, nullptr, 0x220, nullptr));
    info.fMask = RBBIM_STYLE;
    bands.GetBandInfo(1, &info);
    // The 0x200 bit given to AddBand is gone for this child, while 0x20 is kept.
    EXPECT_EQ(info.fStyle, 0x20u);
}

TEST_F(ChevBarTest, DropHoldsTheHiddenButtonsInRowsOfFour) {
    struct Case {
        int width;
        int hidden;
        int rows;
        UINT first;
    } cases[] = {
        {120, 5, 2, 204},  // visible up to 106: buttons 4 to 8 hidden
        {150, 4, 1, 205},
        {254, 1, 1, 208},  // the last one half behind the chevron
    };
    for (const Case& c : cases) {
        Press(c.width);
        CCtrlChevDrop* drop = bands.GetDrop();
        ASSERT_TRUE(drop && drop->GetToolBar()) << c.width;
        EXPECT_TRUE(drop->IsWindowVisible()) << c.width;
        CToolBarCtrl* inner = drop->GetToolBar();
        // A button counts as hidden unless it fits whole: at 150 the view ends at 136, and the
        // fifth button spans 126 to 157, so 5 to 8 are hidden.
        ASSERT_EQ(inner->GetButtonCount(), c.hidden) << c.width;
        EXPECT_EQ(inner->GetRows(), c.rows) << c.width;
        TBBUTTON b{};
        inner->GetButton(0, &b);
        EXPECT_EQ(UINT(b.idCommand), c.first) << c.width;
        EXPECT_EQ(inner->GetImageList() != nullptr, true);
        // The drop is as big as its buttons and the padding.
        RECT r{};
        drop->GetWindowRect(&r);
        // Rounds up: 5 buttons in 2 rows need 3 columns, giving a drop of 100 by 68 pixels.
        const int columns = (c.hidden + c.rows - 1) / c.rows;
        EXPECT_EQ(r.right - r.left, columns * 31 + 7) << c.width;
        EXPECT_EQ(r.bottom - r.top, c.rows * 31 + 6) << c.width;
        drop->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_FALSE(drop->IsWindowVisible());
    }
    // Every button visible (the band narrower than ideal all the same):
    // nothing opens.
    Press(290);
    // The view ends at 276, past the last button's edge at 250.
    EXPECT_FALSE(bands.GetDrop()->IsWindowVisible());
}

TEST_F(ChevBarTest, ButtonInTheDropRunsTheCommandInTheOwnerAndCloses) {
    Press(150);
    CCtrlChevDrop* drop = bands.GetDrop();
    ASSERT_TRUE(drop && drop->GetToolBar());
    CToolBarCtrl* inner = drop->GetToolBar();
    RECT r{};
    // Index 1 counts within the drop: at width 150 it begins with 205, so this is 206.
    ASSERT_TRUE(inner->GetItemRect(1, &r));
    QTest::mouseClick(inner->GetWidget(), Qt::LeftButton, {},
                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    ASSERT_EQ(page.commands.size(), 1u);
    EXPECT_EQ(page.commands[0].id, 206u);
    EXPECT_FALSE(drop->IsWindowVisible());
    // Opened again, losing the focus closes it without a command.
    Press(150);
    EXPECT_TRUE(drop->IsWindowVisible());
    drop->SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(drop->IsWindowVisible());
    EXPECT_EQ(page.commands.size(), 1u);
}

TEST_F(ChevBarTest, DropStaysOnTheScreen) {
    bands.MoveWindow(0, 0, 120, 41);
    CCtrlChevDrop drop;
    ASSERT_TRUE(drop.CreateDrop(&bands));
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Five buttons are hidden, so the 1 returned is no button count. Opened this near the corner
    // the drop would overrun both edges, so it is moved back until it touches them.
    ASSERT_EQ(drop.ShowDrop(&page, &bar, RECT{0, 0, 106, 41}, POINT{sw - 10, sh - 5}), 1);
    RECT r{};
    drop.GetWindowRect(&r);
    EXPECT_EQ(r.right, sw);
    EXPECT_EQ(r.bottom, sh);
    // A rectangle 400 wide covers all eight buttons, leaving nothing to show.
    EXPECT_EQ(drop.ShowDrop(&page, &bar, RECT{0, 0, 400, 41}, POINT{0, 0}), 0);
}

}  // namespace
