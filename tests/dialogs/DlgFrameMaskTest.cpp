// The frame and mask dialog of one picture: it starts from the picture's
// files, OK writes the choice into the picture, Cancel after trying sets
// leaves it as it was, and its layout and Tab order.
#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/model/AlbumItem.h"
#include "dialogs/DlgFrameMask.h"
#include "editors/CtrlPicList.h"
#include "services/DecoratedString.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"

namespace {

using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

class FrameMaskDialog : public ::testing::Test {
protected:
    TempDir borders{"pxvn-dlgborders"};
    CAlbumItem item{"/photos/one.jpg"};

    void SetUp() override {
        UseResourceFrames();
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        for (const char* set : {"Gold", "Oval"}) {
            for (const char* part : {"_FRAME.png", "_MASK.png", "_ICON.png"})
                ASSERT_TRUE(image.save(QString::fromStdString(Border(set, part)), "PNG"));
        }
        CCtrlFrameMask::SetBordersFolder(borders.str());
        item.SetFrameFile("/old/frame.png");
        item.SetMaskFile("/old/mask.png");
    }
    void TearDown() override { CCtrlFrameMask::SetBordersFolder(std::string()); }
    std::string Border(const char* set, const char* part) const {
        return (borders / (std::string(set) + part)).string();
    }
    static void ClickLine(CCtrlFrameMask& ctrl, int line) {
        RECT r{};
        ASSERT_TRUE(ctrl.GetList().GetItemRect(line, &r, LVIR_BOUNDS));
        QTest::mouseClick(ctrl.GetList().GetWidget(), Qt::LeftButton, {},
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
};

RECT At(CWnd& dialog, CWnd& w) {
    RECT r;
    w.GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r;
}

TEST_F(FrameMaskDialog, OkWritesTheChosenSetIntoThePicture) {
    std::string shownFirst, title;
    WhenShown<CDlgFrameMask>([&](CDlgFrameMask& d) {
        title = d.GetWindowText();
        shownFirst = d.GetFrameMask().GetPathEdit().GetWindowText();
        ClickLine(d.GetFrameMask(), 1);
        Click(d.GetOkButton());
    });
    CDlgFrameMask dialog(&item, nullptr, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(title, LoadDecoratedString(10571, 0));
    EXPECT_EQ(shownFirst, "/old/frame.png");
    EXPECT_STREQ(item.GetFrameFile(), Border("Oval", "_FRAME.png").c_str());
    EXPECT_STREQ(item.GetMaskFile(), Border("Oval", "_MASK.png").c_str());
    // Cleared and confirmed: the picture has neither.
    WhenShown<CDlgFrameMask>([&](CDlgFrameMask& d) {
        Click(d.GetFrameMask().GetClearButton());
        Click(d.GetOkButton());
    });
    CDlgFrameMask again(&item, nullptr, nullptr);
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(item.GetFrameFile(), nullptr);
    EXPECT_EQ(item.GetMaskFile(), nullptr);
}

TEST_F(FrameMaskDialog, CancelAfterTryingSetsLeavesThePictureAsItWas) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        WhenShown<CDlgFrameMask>([&](CDlgFrameMask& d) {
            ClickLine(d.GetFrameMask(), 0);
            ClickLine(d.GetFrameMask(), 1);
            Click(d.GetFrameMask().GetClearButton());
            if (escape) {
                d.GetWidget()->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(d.GetWidget()));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else
                Click(d.GetCancelButton());
        });
        CDlgFrameMask dialog(&item, nullptr, nullptr);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_STREQ(item.GetFrameFile(), "/old/frame.png");
        EXPECT_STREQ(item.GetMaskFile(), "/old/mask.png");
    }
}

TEST_F(FrameMaskDialog, ButtonsSitBelowTheChooserAndTabReachesThem) {
    RECT chooser{}, ok{}, cancel{}, client{};
    CWnd* afterList = nullptr;
    CWnd* afterCancel = nullptr;
    WhenShown<CDlgFrameMask>([&](CDlgFrameMask& d) {
        d.GetClientRect(&client);
        chooser = At(d, d.GetFrameMask());
        ok = At(d, d.GetOkButton());
        cancel = At(d, d.GetCancelButton());
        d.GetWidget()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d.GetWidget()));
        d.GetFrameMask().GetList().SetFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        afterList = CWnd::GetFocus();
        d.GetCancelButton().SetFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        afterCancel = CWnd::GetFocus();
        Click(d.GetCancelButton());
    });
    CDlgFrameMask dialog(&item, nullptr, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const int cx = client.right, cy = client.bottom;
    EXPECT_EQ(chooser.left, 0);
    EXPECT_EQ(chooser.top, 0);
    EXPECT_EQ(chooser.right, cx);
    EXPECT_EQ(chooser.bottom, cy - 34);
    EXPECT_EQ(ok.left, cx - 190);
    EXPECT_EQ(ok.top, cy - 34);
    EXPECT_EQ(ok.right - ok.left, 80);
    EXPECT_EQ(cancel.left, cx - 90);
    EXPECT_EQ(cancel.bottom - cancel.top, 24);
    EXPECT_EQ(afterList, &dialog.GetOkButton());
    EXPECT_EQ(afterCancel, &dialog.GetFrameMask().GetPathEdit());
}

}  // namespace
