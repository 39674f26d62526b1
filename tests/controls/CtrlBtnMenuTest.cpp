/*
 * Checks a button that opens a popup menu when clicked. The fixture registers two menu resources;
 * a click loads one, passes its popup to the modifier and shows it at the button's lower left
 * corner, and the chosen command goes to the parent. Most checks replace the popup by the static
 * test seam of CMenu, which must be cleared before a real popup can open.
 */
#include "controls/CtrlBtnMenu.h"

#include <QApplication>
#include <QWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

// The first resource holds a popup as its first entry, the second a plain command, with which the
// button has nothing to open.
constexpr UINT kMenu = 5001, kNotPopup = 5002;

class Modifier : public ICtrlBtnMenuModify {
public:
    // Addresses the entries by command id, not by position. It runs before the menu is shown, so
    // the test reads the changed states in the seam.
    void ModifyMenu(UINT id, CMenu* popup) override {
        seenId = id;
        popup->EnableMenuItem(11, MF_BYCOMMAND | MF_GRAYED);
        popup->CheckMenuItem(10, MF_BYCOMMAND | MF_CHECKED);
    }
    UINT seenId = 0;
};

class MenuButton : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMenuResource(kMenu, [](CMenu& bar) {
            auto popup = std::make_unique<CMenu>();
            popup->AppendMenu(MF_STRING, 10, "Add");
            popup->AppendMenu(MF_STRING, 11, "Remove");
            bar.AppendPopup(std::move(popup), "Slides");
        });
        RegisterMenuResource(kNotPopup, [](CMenu& bar) { bar.AppendMenu(MF_STRING, 12, "Plain"); });
    }
    // The seam is static and its lambdas refer to locals of the test, so it must not outlive the
    // test, even after a failed ASSERT.
    void TearDown() override { CMenu::SetTestSeam(nullptr); }
    TestParent parent;
};

}  // namespace

TEST_F(MenuButton, ClickOpensTheAdjustedMenuUnderTheButton) {
    CCtrlBtnMenu button;
    ASSERT_TRUE(
        button.Create(kMenu, "Slides", WS_CHILD | WS_VISIBLE, RECT{20, 30, 80, 54}, &parent, 15));
    Modifier modifier;
    button.SetMenuModifier(&modifier);
    UINT removeState = 0, addState = 0;
    POINT at{};
    // Stands in for the popup: it receives the finished menu and its screen position, and its
    // return value counts as the chosen command.
    CMenu::SetTestSeam([&](const CMenu& menu, POINT p) {
        addState = menu.GetMenuState(10, MF_BYCOMMAND);
        removeState = menu.GetMenuState(11, MF_BYCOMMAND);
        at = p;
        return 10u;
    });
    QTest::mouseClick(button.GetWidget(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(modifier.seenId, kMenu);
    EXPECT_TRUE(removeState & MF_GRAYED);
    EXPECT_TRUE(addState & MF_CHECKED);
    RECT window;
    button.GetWindowRect(&window);
    EXPECT_EQ(at.x, window.left);
    EXPECT_EQ(at.y, window.bottom);
    // The command reaches the owner; the click itself is the button's.
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 10u);
    EXPECT_EQ(parent.commands[0].from, nullptr);

    // The real popup, answered from the keyboard.
    CMenu::SetTestSeam(nullptr);
    // The open popup holds up the click call below, so the keys have to be queued beforehand. Down
    // selects the first entry and Return takes it.
    QTimer::singleShot(50, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        }
    });
    QTest::mouseClick(button.GetWidget(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(parent.commands.size(), 2u);
    EXPECT_EQ(parent.commands[1].id, 10u);  // Remove is greyed

    CCtrlBtnMenu plain;
    ASSERT_TRUE(
        plain.Create(kNotPopup, "Plain", WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 24}, &parent, 16));
    // Stays false unless the seam is called, which shows that no menu was opened for the resource
    // without a popup.
    bool opened = false;
    CMenu::SetTestSeam([&](const CMenu&, POINT) {
        opened = true;
        return 0u;
    });
    QTest::mouseClick(plain.GetWidget(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(opened);
    EXPECT_EQ(parent.commands.size(), 2u);  // no BN_CLICKED either
}

// The arrow is centred in an area at the right edge. Widening the area from 13 to 17 moves the
// centre left by (17 - 13) / 2 = 2 pixels, so the last grey pixel goes from 55 to 53.
TEST_F(MenuButton, ArrowSitsInItsAreaAtTheRight) {
    struct Case {
        int arrowWidth;
        int greyX, faceX;  // along the triangle's top row, y = 10
    };
    for (const Case& c : {Case{13, 55, 56}, Case{17, 53, 54}}) {
        CCtrlBtnMenu button;
        ASSERT_TRUE(button.Create(kMenu, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 24}, &parent, 1,
                                  c.arrowWidth));
        const QImage image = Grab(button);
        EXPECT_EQ(PixelOf(image, c.greyX, 10), 0x808080u) << c.arrowWidth;
        EXPECT_EQ(PixelOf(image, c.faceX, 10), GetSysColor(COLOR_BTNFACE)) << c.arrowWidth;
        // A lower row of the triangle moves by the same 2 pixels, from x = 52 to x = 50.
        EXPECT_EQ(PixelOf(image, 52 - (c.arrowWidth - 13) / 2, 14), 0x808080u) << c.arrowWidth;
    }
}
