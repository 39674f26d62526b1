/*
 * Loads a toolbar from a resource file made for the test and checks its layout, command states,
 * clicks, pictures and tips. The owner is both the parent window, which records commands and
 * notifications, and a command target whose map decides which buttons are enabled or checked.
 * States reach the buttons when the idle update message is sent, so tests that depend on them send
 * it first. Mouse tests find their points through the bar's own item rectangles, which is why the
 * fixture sizes the bar before any of them runs.
 */
#include "controls/CtrlToolBar.h"

#include <cstdio>

#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "platform/mfc/CmdTarget.h"
#include "platform/ui/Button.h"
#include "tests/controls/ControlsTest.h"
#include "tests/controls/ToolbarFile.h"

namespace {

// An owner that carries out some commands and says the state of others.
class CommandOwner : public TestParent, public CCmdTarget {
public:
    CommandOwner() : TestParent(RECT{0, 0, 400, 120}) {}
    void OnRun() {}
    void OnUpdateOff(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(1); }
    DECLARE_COMMAND_MAP()
};

// Covers three kinds of command: 101 is switched off, 102 is checked, and 103 has a handler and no
// update entry. 104 is left out on purpose of the map, so it stands for an unhandled command.
BEGIN_COMMAND_MAP(CommandOwner, CCmdTarget)
ON_UPDATE_COMMAND_UI(101, OnUpdateOff)
ON_UPDATE_COMMAND_UI(102, OnUpdateChecked)
ON_COMMAND(103, OnRun)
END_COMMAND_MAP()

class ToolBarTest : public ::testing::Test {
protected:
    // Four images: red, green, blue, yellow squares on silver.
    ToolbarFile file{TestResourceId(9600),
                     {101, 102, 0, 103, 104},
                     {qRgb(200, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 200), qRgb(200, 200, 0)}};
    // Declared before the bar so that it is destroyed after it; the bar keeps sending to its owner
    // while it lives.
    CommandOwner owner;
    CCtrlToolBar bar{24, 24};
    void SetUp() override {
        ASSERT_TRUE(bar.CreateEx(&owner, TBSTYLE_FLAT,
                                 WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_TOOLTIPS,
                                 RECT{2, 2, 2, 2}));
        ASSERT_TRUE(bar.LoadToolBar(file.id()));
        ASSERT_TRUE(bar.LoadImages(file.id(), 0xC0C0C0));
        // The bar is given its computed size here, so that the later clicks and grabs fall inside
        // the widget.
        const SIZE size = bar.CalcFixedLayout(TRUE, TRUE);
        bar.MoveWindow(0, 0, size.cx, size.cy);
    }
    QPoint Centre(UINT id) {
        RECT r{};
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a point.
        EXPECT_TRUE(bar.GetItemRect(bar.CommandToIndex(id), &r));
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(ToolBarTest, LoadsTheResourceAndLaysTheButtonsOut) {
    ASSERT_EQ(bar.GetCount(), 5);
    EXPECT_EQ(bar.GetButtonSize().cx, 31);
    RECT first{}, separator{}, fourth{};
    bar.GetItemRect(0, &first);
    bar.GetItemRect(2, &separator);
    bar.GetItemRect(3, &fourth);
    EXPECT_EQ(first.left, 2);
    EXPECT_EQ(first.top, 2);
    // Two buttons of 31 after the left border of 2 put the separator at 64.
    EXPECT_EQ(separator.left, 2 + 2 * 31);
    EXPECT_EQ(fourth.left, separator.right);
    // A separator made wider moves the buttons after it.
    bar.SetButtonInfo(2, 0, TBBS_SEPARATOR, 80);
    bar.GetItemRect(3, &fourth);
    // The fourth item moves to 2 + 62 + 80 = 144.
    EXPECT_EQ(fourth.left, 2 + 2 * 31 + 80);
    SIZE max{};
    bar.GetMaxSize(&max);
    // Four buttons and the separator make 204; the maximum size leaves out the borders, while the
    // fixed layout below adds 2 above and 2 below.
    EXPECT_EQ(max.cx, 4 * 31 + 80);
    EXPECT_EQ(max.cy, 31);
    EXPECT_EQ(bar.CalcFixedLayout(FALSE, TRUE).cy, 31 + 4);
    // A missing resource leaves the bar as it is.
    EXPECT_FALSE(bar.LoadToolBar(9799));
    EXPECT_FALSE(bar.LoadImages(9799, 0xC0C0C0));
    EXPECT_EQ(bar.GetCount(), 5);
}

TEST_F(ToolBarTest, ButtonStatesFollowTheOwnersCommandStates) {
    // TRUE also disables buttons whose command nobody handles, which is what turns 104 off.
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    struct Case {
        UINT id;
        bool enabled, checked;
    } cases[] = {{101, false, false}, {102, true, true}, {103, true, false}, {104, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(bool(bar.IsButtonEnabled(c.id)), c.enabled) << c.id;
        EXPECT_EQ(bool(bar.IsButtonChecked(c.id)), c.checked) << c.id;
    }
    // Without disabling the unhandled, 104 comes back.
    bar.EnableButton(104);
    // With FALSE the update leaves 104 as EnableButton set it.
    bar.SendMessage(WM_IDLEUPDATECMDUI, FALSE, 0);
    EXPECT_TRUE(bar.IsButtonEnabled(104));
}

TEST_F(ToolBarTest, ClicksSendTheCommandToTheOwner) {
    // Without this update 101 would still be enabled and its click would send a second command.
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    QTest::mouseClick(bar.GetWidget(), Qt::LeftButton, {}, Centre(103));
    QTest::mouseClick(bar.GetWidget(), Qt::LeftButton, {}, Centre(101));  // disabled
    ASSERT_EQ(owner.commands.size(), 1u);
    EXPECT_EQ(owner.commands[0].id, 103u);
    EXPECT_EQ(owner.commands[0].code, UINT(BN_CLICKED));
    EXPECT_EQ(owner.commands[0].from, bar.GetSafeHwnd());
    // Pressed on a button and released elsewhere: no command.
    QTest::mousePress(bar.GetWidget(), Qt::LeftButton, {}, Centre(103));
    QTest::mouseRelease(bar.GetWidget(), Qt::LeftButton, {}, Centre(102));
    EXPECT_EQ(owner.commands.size(), 1u);
    // A check button toggles; a drop-down arrow asks instead of commanding.
    bar.SetButtonStyle(3, TBBS_CHECKBOX);
    // This click sends the command as well as toggling, which makes the second entry counted at
    // the end.
    QTest::mouseClick(bar.GetWidget(), Qt::LeftButton, {}, Centre(103));
    EXPECT_TRUE(bar.IsButtonChecked(103));
    bar.SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    bar.SetButtonStyle(3, TBBS_DROPDOWN);
    int dropped = 0;
    owner.onNotify = [&](const NMHDR* h) {
        if (h->code == TBN_DROPDOWN)
            dropped = reinterpret_cast<const NMTOOLBAR*>(h)->iItem;
    };
    RECT r{};
    bar.GetItemRect(3, &r);
    // Four pixels from the right edge is inside the drop-down arrow; the button's face would send
    // the command instead.
    QTest::mouseClick(bar.GetWidget(), Qt::LeftButton, {}, QPoint(r.right - 4, r.top + 10));
    EXPECT_EQ(dropped, 103);
    EXPECT_EQ(owner.commands.size(), 2u);
}

TEST_F(ToolBarTest, ImagesShowHotAndDisabledFaces) {
    bar.EnableButton(101, FALSE);
    // The lists: the hot image as drawn, the normal one lighter, the
    // disabled one grey and lighter still.
    const QImage hot = ImageList_GetImage(bar.GetHotImageList(), 1);
    const QImage normal = ImageList_GetImage(bar.GetImageList(), 1);
    const QImage grey = ImageList_GetImage(bar.GetDisabledImageList(), 1);
    // Image 1 is the green square, and (12, 12) lies within it, away from the silver around it.
    const QRgb h = hot.pixel(12, 12), n = normal.pixel(12, 12), g = grey.pixel(12, 12);
    EXPECT_EQ(qGreen(h), 160);
    EXPECT_GT(qGreen(n), qGreen(h));
    EXPECT_EQ(qRed(g), qGreen(g));
    EXPECT_EQ(qGreen(g), qBlue(g));
    EXPECT_EQ(qAlpha(hot.pixel(1, 1)), 0);  // silver is transparent
    // On screen: the disabled button grey, the one under the pointer hot.
    QTest::mouseMove(bar.GetWidget(), Centre(102));
    const QImage shot = Grab(bar);
    const QPoint red = Centre(101), green = Centre(102);
    const COLORREF off = PixelOf(shot, red.x(), red.y());
    // Equal red and green are enough to tell grey here, since the source square is (200, 0, 0).
    EXPECT_EQ(GetRValue(off), GetGValue(off));
    EXPECT_EQ(PixelOf(shot, green.x(), green.y()), RGB(qRed(h), qGreen(h), qBlue(h)));
    EXPECT_EQ(bar.GetHotItem(), 1);
}

TEST_F(ToolBarTest, TipsComeFromTheOwner) {
    owner.onNotify = [](const NMHDR* h) {
        if (h->code == TTN_NEEDTEXT && h->idFrom == 103) {
            // The handler receives a const header, but the tip text is returned by writing into
            // the same structure.
            auto* info = const_cast<NMTTDISPINFO*>(reinterpret_cast<const NMTTDISPINFO*>(h));
            std::snprintf(info->szText, sizeof info->szText, "Run");
        }
    };
    QTest::mouseMove(bar.GetWidget(), Centre(103));
    // Tips appear after a delay, so this polls for up to 60 times 50 ms, three seconds, and stops
    // as soon as one shows.
    for (int k = 0; k < 60 && !QToolTip::isVisible(); ++k)
        QTest::qWait(50);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), "Run");
}

}  // namespace
