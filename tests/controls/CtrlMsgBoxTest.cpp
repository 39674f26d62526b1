#include "controls/CtrlMsgBox.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

class MsgBoxes : public ::testing::Test {
protected:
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
        EXPECT_EQ(PixelOf(Grab(*yes), 30, 12), GetSysColor(COLOR_BTNFACE));
        return IDNO;
    });
    EXPECT_EQ(
        CCtrlMsgBox::MsgBox(nullptr, "Delete the album?", "Pixvane", MB_YESNO | MB_ICONQUESTION),
        IDNO);
    EXPECT_EQ(captions, (std::vector<std::string>{"Yes", "No"}));

    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
        captions = Captions(box);
        return IDOK;
    });
    EXPECT_EQ(CCtrlMsgBox::AfxMsgBox("Saved.", MB_OK | MB_HELP), IDOK);
    EXPECT_EQ(captions, (std::vector<std::string>{"OK", "Help"}));
}

TEST_F(MsgBoxes, RealClicksAndKeysAnswer) {
    // Clicking Yes ends the box with IDYES.
    CCtrlMsgBox::SetTestSeam([](CCtrlMsgBox& box) {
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
    EXPECT_EQ(CCtrlMsgBox::MsgBox(nullptr, "Stop?", "Pixvane", MB_YESNOCANCEL | MB_DEFBUTTON2),
              IDCANCEL);
}
