/*
 * Drives a hover button with mouse input and messages, and judges its state from the colour of a
 * single drawn pixel. A helper paints a strip of three flat colours, so that the normal, pressed
 * and hover images cannot be mistaken for one another. The first test takes the button through
 * hover, press, latch and blink, and the second follows when its tooltip shows and which text it
 * holds. Where a timer decides the outcome, the tests run the event loop before they look.
 */
#include "controls/CtrlBtnHover.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/gdi/Drawing.h"
#include "tests/controls/ControlsTest.h"

namespace {

// A COLORREF keeps red in its lowest byte, so these are red, green and blue in that order.
constexpr COLORREF kNormal = 0x0000FF, kPressed = 0x00FF00, kHover = 0xFF0000;

// 31 x 10: three images of 10 columns and one column left over.
HBITMAP Strip() {
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 31, 10);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    FillSolidRect(dc, RECT{0, 0, 10, 10}, kNormal);
    FillSolidRect(dc, RECT{10, 0, 20, 10}, kPressed);
    FillSolidRect(dc, RECT{20, 0, 30, 10}, kHover);
    FillSolidRect(dc, RECT{30, 0, 31, 10}, 0xFFFFFF);
    // The bitmap has to leave the device context before that is deleted, so that the caller
    // receives it free for use elsewhere.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

}  // namespace

TEST(HoverButton, ImagesFollowTheMouseTheLatchAndTheBlink) {
    TestParent parent;
    CCtrlBtnHover button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, RECT{5, 5, 50, 50}, &parent, 8));
    button.SetStrip(Strip());
    RECT r;
    button.GetClientRect(&r);
    EXPECT_EQ(r.right, 10);  // 31 / 3
    EXPECT_EQ(r.bottom, 10);
    // Column 9 is the last of an image, so an image taken one column too far right would show its
    // neighbour: for hover, strip column 30, which is white, in place of 29.
    auto look = [&] { return PixelOf(Grab(button), 9, 5); };
    EXPECT_EQ(look(), kNormal);

    QTest::mouseMove(button.GetWidget(), QPoint(5, 5));
    QTest::qWait(30);  // rests 1 ms
    EXPECT_EQ(look(), kHover);
    QTest::mousePress(button.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(look(), kPressed);
    QTest::mouseRelease(button.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(parent.commands.size(), 1u);
    // Sent directly, so the button sees the mouse leave without the pointer having to move.
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(look(), kNormal);

    // Latched: lit whatever the mouse does, until released.
    button.SetHighlight(TRUE);
    EXPECT_EQ(look(), kHover);
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(look(), kHover);
    button.SetHighlight(FALSE);
    EXPECT_EQ(look(), kNormal);

    // Blinking toggles once a second while the mouse is away.
    button.SetBlink(TRUE);
    QElapsedTimer away;
    away.start();
    // Polls for up to three seconds to leave room on a slow machine; the check after it sets the
    // lower limit of one second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return look() == kHover; }, 3000));
    EXPECT_GE(away.elapsed(), 1000);
    QTest::mouseMove(button.GetWidget(), QPoint(6, 6));  // entering stops it
    button.SendMessage(WM_MOUSEHOVER);
    // Longer than one blink period, so a blink still running would have changed the image by now.
    QTest::qWait(1100);
    EXPECT_EQ(look(), kHover);
    button.SetBlink(FALSE);
}

TEST(HoverButton, TooltipShowsAfterARestAndKeepsItsTextForAMissingString) {
    TestParent parent;
    CCtrlBtnHover button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, RECT{5, 5, 50, 50}, &parent, 8));
    button.SetStrip(Strip());
    button.SetTooltipText("Slides", TRUE);
    // A reference to the button's own tooltip, so the later checks see its current state.
    const CToolTipCtrl& tip = button.GetToolTip();
    std::string text;
    RECT area{};
    ASSERT_TRUE(tip.GetToolInfo(&button, 1, &text, &area));
    EXPECT_EQ(text, "Slides");
    EXPECT_EQ(area.right, 10);  // over the client rectangle
    EXPECT_EQ(tip.GetToolCount(), 1);

    QTest::mouseMove(button.GetWidget(), QPoint(4, 4));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip.GetShownTool() == 1; }, 3000));
    QTest::mousePress(button.GetWidget(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(tip.GetShownTool(), 0u);  // a press puts it away
    QTest::mouseRelease(button.GetWidget(), Qt::LeftButton, {}, QPoint(4, 4));

    button.SetTooltip(0xFFFF0, TRUE);  // no such string
    tip.GetToolInfo(&button, 1, &text, nullptr);
    EXPECT_EQ(text, "Slides");
    // Changes the text of the existing tool and does not add a second one; the FALSE leaves the
    // tooltip inactive.
    button.SetTooltipText("Album", FALSE);
    tip.GetToolInfo(&button, 1, &text, nullptr);
    EXPECT_EQ(text, "Album");
    EXPECT_EQ(tip.GetToolCount(), 1);
    EXPECT_FALSE(tip.IsActive());
    QTest::mouseMove(button.GetWidget(), QPoint(30, 30));  // off the tool, then back
    QTest::mouseMove(button.GetWidget(), QPoint(5, 5));
    // Nothing signals a tooltip that stays hidden, so the test allows a fixed time and then looks.
    QTest::qWait(700);
    EXPECT_EQ(tip.GetShownTool(), 0u);
}
