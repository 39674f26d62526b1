/*
 * Exercises modal message boxes while they are open. A test installs a callback with SetTestSeam
 * and then opens a box; the callback receives the built box before it starts to wait. A non-zero
 * return becomes the box's answer at once, while 0 lets the box wait for real input. For that
 * second case the callback queues a zero-delay timer, whose clicks or keys arrive once the box's
 * event loop runs. The callback must be in place before the box is opened, because the opening
 * call returns only with an answer.
 */
#include "controls/CtrlMsgBox.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

class MsgBoxes : public ::testing::Test {
protected:
    // The seam is static and the callbacks capture locals of the test by reference, so one left
    // installed would reach into a finished stack frame when a later box opens.
    void TearDown() override { CCtrlMsgBox::SetTestSeam(nullptr); }
};

std::vector<std::string> Captions(const CCtrlMsgBox& box) {
    std::vector<std::string> out;
    for (const auto& b : box.GetButtons())
        out.push_back(b->GetWindowText());
    return out;
}

}  // namespace

TEST_F(MsgBoxes, ButtonsAreTheProgramsOwnOnAWhiteBox) {
    std::vector<std::string> captions;
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
        captions = Captions(box);
        for (const auto& b : box.GetButtons())
            EXPECT_EQ(b->GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
        const QImage image = Grab(box);
        EXPECT_EQ(PixelOf(image, 2, 2), 0xFFFFFFu);
        // A button's face, drawn on the white of the box.
        CCtrlBtnMac* yes = box.GetButton(IDYES);
        EXPECT_EQ(PixelOf(Grab(*yes), 8, 12), GetSysColor(COLOR_BTNFACE));
        return IDNO;
    });
    EXPECT_EQ(
        CCtrlMsgBox::MsgBox(nullptr, "Delete the album?", "Pixvane", MB_YESNO | MB_ICONQUESTION),
        IDNO);
    EXPECT_EQ(captions, (std::vector<std::string>{"&Yes", "&No"}));

    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
        captions = Captions(box);
        return IDOK;
    });
    EXPECT_EQ(CCtrlMsgBox::AfxMsgBox("Saved.", MB_OK | MB_HELP), IDOK);
    EXPECT_EQ(captions, (std::vector<std::string>{"OK", "&Help"}));
}

TEST_F(MsgBoxes, RealClicksAndKeysAnswer) {
    // Clicking Yes ends the box with IDYES.
    CCtrlMsgBox::SetTestSeam([](CCtrlMsgBox& box) {
        // Fires only after the callback has returned 0 and the box is waiting; the box is still
        // alive then, so the captured reference holds.
        QTimer::singleShot(0, [&box] {
            QTest::mouseClick(box.GetButton(IDYES)->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        });
        return 0;
    });
    EXPECT_EQ(CCtrlMsgBox::MsgBox(nullptr, "Burn now?", "Pixvane", MB_YESNO), IDYES);

    // Escape: nothing in a Yes/No box, Cancel where there is one.
    CCtrlMsgBox::SetTestSeam([](CCtrlMsgBox& box) {
        QTimer::singleShot(0, [&box] {
            QTest::keyClick(box.GetButton(IDYES)->GetWidget(), Qt::Key_Escape);
            // Ends the box, which would otherwise wait on. Had Escape been taken as Cancel, the
            // answer would be IDCANCEL instead of IDNO.
            QTest::mouseClick(box.GetButton(IDNO)->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        });
        return 0;
    });
    EXPECT_EQ(CCtrlMsgBox::MsgBox(nullptr, "Keep?", "Pixvane", MB_YESNO), IDNO);
    CCtrlMsgBox::SetTestSeam([](CCtrlMsgBox& box) {
        QTimer::singleShot(
            0, [&box] { QTest::keyClick(box.GetButtons()[0]->GetWidget(), Qt::Key_Escape); });
        return 0;
    });
    // The key goes to Yes and the default button is No, so IDCANCEL can come from neither of them.
    EXPECT_EQ(CCtrlMsgBox::MsgBox(nullptr, "Stop?", "Pixvane", MB_YESNOCANCEL | MB_DEFBUTTON2),
              IDCANCEL);
}

TEST_F(MsgBoxes, ModalForItsOwnerAndCentredOnIt) {
    TestParent owner(RECT{120, 90, 720, 490});
    owner.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.GetWidget()));
    bool checked = false;
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
        EXPECT_FALSE(owner.IsWindowEnabled());
        QWidget* w = box.GetWidget();
        EXPECT_EQ(w->windowHandle()->transientParent(), owner.GetWidget()->windowHandle());
        const QPoint mine = w->frameGeometry().center();
        const QPoint its = owner.GetWidget()->frameGeometry().center();
        // Two pixels allow for one of rounding in each direction when the sizes differ by an odd
        // number.
        EXPECT_LE((mine - its).manhattanLength(), 2) << mine.x() << "," << mine.y();
        // Shows that the callback ran; without this flag its expectations could be skipped
        // unnoticed.
        checked = true;
        return IDOK;
    });
    EXPECT_EQ(CCtrlMsgBox::MsgBox(owner.GetSafeHwnd(), "Saved.", "Pixvane", MB_OK), IDOK);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(MsgBoxes, TheDialogKeysAnswer) {
    // Keys typed to the window with the focus once the box waits.
    struct Case {
        UINT type;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        int answer;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Rows pair a key with a default that would answer otherwise: Alt+Y gives IDYES although No is
    // the default. Tab or Right moves the focus from Yes to No before Return or Space presses it,
    // and a plain N works without Alt.
    const Case cases[] = {
        {MB_YESNO, {{Qt::Key_Return, none}}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, {{Qt::Key_Return, none}}, IDNO},
        {MB_YESNO, {{Qt::Key_Tab, none}, {Qt::Key_Return, none}}, IDNO},
        {MB_YESNO, {{Qt::Key_Right, none}, {Qt::Key_Space, none}}, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, {{Qt::Key_Y, Qt::AltModifier}}, IDYES},
        {MB_YESNO, {{Qt::Key_N, none}}, IDNO},
        {MB_ABORTRETRYIGNORE, {{Qt::Key_I, none}}, IDIGNORE},
        {MB_OKCANCEL, {{Qt::Key_Escape, none}}, IDCANCEL},
        {MB_OK, {{Qt::Key_Escape, none}}, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", answer " << c.answer);
        CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox&) {
            QTimer::singleShot(0, [&] {
                for (const auto& [key, mods] : c.keys) {
                    // Looked up again for every key, since Tab and Right move the focus between
                    // keys.
                    QWidget* focus = QApplication::focusWidget();
                    ASSERT_NE(focus, nullptr);
                    QTest::keyClick(focus, key, mods);
                }
            });
            return 0;
        });
        EXPECT_EQ(CCtrlMsgBox::MsgBox(nullptr, "Go on?", "Pixvane", c.type), c.answer);
    }
}
