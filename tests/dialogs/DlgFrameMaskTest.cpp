// The frame and mask dialog of one picture over a slide preview: it starts
// from the picture's files, every choice shows in the preview at once, OK
// writes the choice into the picture, Cancel after trying sets leaves the
// picture and the preview as they were; its layout and Tab order.
#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "dialogs/DlgFrameMask.h"
#include "editors/CtrlPicList.h"
#include "editors/CtrlSlidePreview.h"
#include "services/DecoratedString.h"
#include "tests/core/render/ClipFixtures.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"

namespace {

using pixvane::test::TempDir;

// A mask keeping what keep says, over the whole picture.
void WriteMask(const std::string& path, bool (*keep)(int x, int y)) {
    // The mask is half the photo's 320x240 in each direction, with the same proportions, so a
    // limit of 80 in x or 60 in y cuts it exactly in the middle.
    QImage image(160, 120, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, keep(x, y) ? 0xFFFFFFFFu : 0u);
    // A failed ASSERT returns only from this helper, not from the test that called it, and it
    // needs a function returning void.
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
}

// Writes a fully transparent image. Used for frame and icon files, it leaves the mask as the only
// part of a set that can change the composed picture.
void WriteClear(const std::string& path) {
    QImage image(160, 120, QImage::Format_ARGB32);
    // QImage leaves the pixels of a new image uninitialised, so the fill is what makes the file
    // predictable.
    image.fill(Qt::transparent);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
}

// Copies the view row by row into a vector of its own, so a picture taken before a click can still
// be compared after the preview has composed another one.
std::vector<std::uint32_t> Pixels(const ImageView& v) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < v.GetHeight(); ++y)
        for (int x = 0; x < v.GetWidth(); ++x)
            out.push_back(cliptest::PixelAt(v, x, y));
    return out;
}

class FrameMaskDialog : public ::testing::Test {
protected:
    TempDir borders{"pxvn-dlgborders"};
    TempDir pictures{"pxvn-dlgpictures"};
    CAlbum album;
    // Found through the slide that the album returns; the fixture never deletes it.
    CAlbumItem* item = nullptr;
    std::unique_ptr<CCtrlSlidePreview> preview;

    void SetUp() override {
        UseResourceFrames();
        setenv("PIXVANE_SOUND", "silent", 1);
        // Gold keeps the left half, Oval the top half; both draw nothing over.
        WriteMask(Border("Gold", "_MASK.png"), [](int x, int) { return x < 80; });
        // Gold cuts left from right, Oval keeps the top and the picture's own mask keeps the
        // bottom. No two of the three keep the same area, which lets the tests tell them apart by
        // pixels alone.
        WriteMask(Border("Oval", "_MASK.png"), [](int, int y) { return y < 60; });
        for (const char* set : {"Gold", "Oval"}) {
            WriteClear(Border(set, "_FRAME.png"));
            WriteClear(Border(set, "_ICON.png"));
        }
        // The folder is static and outlives one test, so TearDown sets it again.
        CCtrlFrameMask::SetBordersFolder(borders.str());
        // The picture's own mask keeps the bottom half.
        const std::string own = (pictures / "own_MASK.png").string();
        WriteMask(own, [](int, int y) { return y >= 60; });
        const auto photo =
            cliptest::WriteJpeg(pictures, "photo.jpg", 320, 240, cliptest::TestPattern);
        double none = 0;
        album.SetTransition("", &none);
        CSlide* slide = album.InsertPictureFile(photo.string(), -1);
        item = slide->GetMainItem();
        // Only a mask is set. The item has no frame file, which the Cancel test reads back as
        // nullptr.
        item->SetMaskFile(own.c_str());
        // The preview shows the slide as the composer has it.
        preview = std::make_unique<CCtrlSlidePreview>(360, 270);
        // SetFrameMask names no item, so the slide is set and its item 0 selected before the files
        // are handed over.
        ASSERT_TRUE(preview->SetSlide(slide, FALSE));
        ASSERT_TRUE(preview->SelectItem(0));
        ASSERT_TRUE(preview->SetFrameMask(item->GetFrameFile(), item->GetMaskFile()));
    }
    void TearDown() override {
        // The preview shows a slide of the album and goes first; its place after the album among
        // the members gives the same order.
        preview.reset();
        CCtrlFrameMask::SetBordersFolder(std::string());
    }
    std::string Border(const char* set, const char* part) const {
        return (borders / (std::string(set) + part)).string();
    }
    std::vector<std::uint32_t> Shown() const { return Pixels(preview->GetComposedFrame()); }
    static void ClickLine(CCtrlFrameMask& ctrl, int line) {
        RECT r{};
        ASSERT_TRUE(ctrl.GetList().GetItemRect(line, &r, LVIR_BOUNDS));
        QTest::mouseClick(ctrl.GetList().GetWidget(), Qt::LeftButton, {},
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
};

// GetWindowRect answers in screen coordinates; converting both corners to the dialog's client area
// makes the result independent of where the window opened.
RECT At(CWnd& dialog, CWnd& w) {
    RECT r;
    w.GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r;
}

// DoModal does not return until the dialog closes, so the step is handed to WhenShown beforehand
// and has to end by clicking a button. What it sees goes into locals captured by reference and is
// checked afterwards.
TEST_F(FrameMaskDialog, EveryChoiceShowsAtOnceAndOkWritesItIntoThePicture) {
    const auto before = Shown();
    std::string shownFirst, title;
    std::vector<std::uint32_t> withGold, withOval;
    WhenShown<CDlgFrameMask>([&](CDlgFrameMask& d) {
        title = d.GetWindowText();
        shownFirst = d.GetFrameMask().GetPathEdit().GetWindowText();
        ClickLine(d.GetFrameMask(), 0);
        // Read straight after the click, with OK still to come, so the change can only stem from
        // the choice itself.
        withGold = Shown();
        ClickLine(d.GetFrameMask(), 1);
        withOval = Shown();
        Click(d.GetOkButton());
    });
    CDlgFrameMask dialog(item, nullptr, preview.get());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(title, LoadDecoratedString(10571, 0));
    EXPECT_EQ(shownFirst, (pictures / "own_MASK.png").string());
    EXPECT_NE(withGold, before);
    EXPECT_NE(withOval, withGold);
    EXPECT_EQ(Shown(), withOval);
    // The last line clicked counts: Gold was tried first, but both files come from Oval.
    EXPECT_STREQ(item->GetFrameFile(), Border("Oval", "_FRAME.png").c_str());
    EXPECT_STREQ(item->GetMaskFile(), Border("Oval", "_MASK.png").c_str());

    // Cleared and confirmed: the picture has neither, and shows whole.
    WhenShown<CDlgFrameMask>([&](CDlgFrameMask& d) {
        Click(d.GetFrameMask().GetClearButton());
        Click(d.GetOkButton());
    });
    CDlgFrameMask again(item, nullptr, preview.get());
    EXPECT_EQ(again.DoModal(), IDOK);
    // Clearing leaves null pointers, not empty names.
    EXPECT_EQ(item->GetFrameFile(), nullptr);
    EXPECT_EQ(item->GetMaskFile(), nullptr);
    EXPECT_NE(Shown(), before);
    EXPECT_NE(Shown(), withOval);
}

TEST_F(FrameMaskDialog, CancelAfterTryingSetsLeavesThePictureAndThePreviewAsBefore) {
    // Kept as a string of its own, because the item's pointer need not survive a change of its
    // mask.
    const std::string own = item->GetMaskFile();
    const auto before = Shown();
    // The second round starts from what the first left behind, so one "before" serves both ways of
    // cancelling.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        std::vector<std::uint32_t> tried;
        WhenShown<CDlgFrameMask>([&](CDlgFrameMask& d) {
            ClickLine(d.GetFrameMask(), 0);
            ClickLine(d.GetFrameMask(), 1);
            tried = Shown();
            // Clear comes last, so at Cancel the chooser holds neither the original mask nor a
            // set, and the old state has to be brought back from elsewhere.
            Click(d.GetFrameMask().GetClearButton());
            if (escape) {
                // focusWidget is null while no window of the application has the focus, so the key
                // is sent only once the dialog is active.
                d.GetWidget()->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(d.GetWidget()));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else {
                Click(d.GetCancelButton());
            }
        });
        CDlgFrameMask dialog(item, nullptr, preview.get());
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // Shows that the preview did change in between; without this the next check would also
        // pass if the clicks had done nothing.
        EXPECT_NE(tried, before);
        EXPECT_EQ(Shown(), before);
        EXPECT_EQ(item->GetFrameFile(), nullptr);
        EXPECT_STREQ(item->GetMaskFile(), own.c_str());
    }
    // Without a preview the dialog still edits the picture.
    WhenShown<CDlgFrameMask>([&](CDlgFrameMask& d) {
        ClickLine(d.GetFrameMask(), 0);
        Click(d.GetOkButton());
    });
    CDlgFrameMask alone(item, nullptr, nullptr);
    EXPECT_EQ(alone.DoModal(), IDOK);
    EXPECT_STREQ(item->GetMaskFile(), Border("Gold", "_MASK.png").c_str());
}

TEST_F(FrameMaskDialog, ButtonsSitBelowTheChooserAndTabReachesThem) {
    RECT chooser{}, ok{}, cancel{}, client{};
    CWnd* afterList = nullptr;
    CWnd* afterCancel = nullptr;
    // The dialog is a local that outlives DoModal, so the control addresses noted here can still
    // be compared after it has closed.
    WhenShown<CDlgFrameMask>([&](CDlgFrameMask& d) {
        d.GetClientRect(&client);
        KeepPicture(d, "FrameMaskDialog", "dialog");
        chooser = At(d, d.GetFrameMask());
        ok = At(d, d.GetOkButton());
        cancel = At(d, d.GetCancelButton());
        d.GetWidget()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d.GetWidget()));
        d.GetFrameMask().GetList().SetFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        afterList = CWnd::GetFocus();
        d.GetCancelButton().SetFocus();
        // Cancel is the last stop: Tab wraps round to the chooser's path field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        afterCancel = CWnd::GetFocus();
        Click(d.GetCancelButton());
    });
    CDlgFrameMask dialog(item, nullptr, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    const int cx = client.right, cy = client.bottom;
    EXPECT_EQ(chooser.left, 0);
    EXPECT_EQ(chooser.top, 0);
    EXPECT_EQ(chooser.right, cx);
    EXPECT_EQ(chooser.bottom, cy - 34);
    // OK runs from cx - 190 to cx - 110 and Cancel starts at cx - 90, which leaves 20 pixels
    // between them.
    EXPECT_EQ(ok.left, cx - 190);
    EXPECT_EQ(ok.top, cy - 34);
    EXPECT_EQ(ok.right - ok.left, 80);
    EXPECT_EQ(cancel.left, cx - 90);
    EXPECT_EQ(cancel.bottom - cancel.top, 24);
    EXPECT_EQ(afterList, &dialog.GetOkButton());
    EXPECT_EQ(afterCancel, &dialog.GetFrameMask().GetPathEdit());
}

}  // namespace
