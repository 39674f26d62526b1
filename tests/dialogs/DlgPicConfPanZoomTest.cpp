// The slide properties' Pan and zoom tab: one timeline mark per key frame,
// marks dragged on the timeline moving key frames, drags in the preview
// moving the selected key frame, and the tab copied to other slides.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Effects/IEffect.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/model/SlideContainer.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPanZoom.h"
#include "editors/CtrlPanZoom.h"
#include "editors/CtrlSlidePreview.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/dialogs/PicConfFixtures.h"
#include "tests/support/TempDir.h"

namespace {

// Slides of four seconds, as the pan-and-zoom tests reckon their times.
struct Slides : picconftest::SlideList {
    Slides() { slideTime = 0; }
    CSlide* Add(const std::string& picture) {
        CSlide* slide = SlideList::Add("");
        slide->SetPictureTime(4);
        slide->FitToVideo(0);
        if (!picture.empty())
            slide->InsertPictureItem(picture.c_str(), -1);
        return slide;
    }
};

class PicConfPanZoom : public ::testing::Test {
protected:
    void SetUp() override {
        UseResourceFrames();
        CDlgPicConfPage::RememberedTab() = -1;
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        picture = (dir / "photo.png").string();
        image.save(QString::fromStdString(picture));
    }

    void Run(CSlide* slide, std::function<void(CDlgPicConf&)> step) {
        picconftest::RunSheet(slide, step);
    }
    static void Settle() { picconftest::Settle(); }

    // Shows the Pan and zoom tab; null when the page has none.
    static CDlgPicConfPage_PanZoom* ShowTab(CDlgPicConfPage& page) {
        return picconftest::ShowTab<CDlgPicConfPage_PanZoom>(page);
    }

    static void SetTimes(CAlbumItem* item, std::vector<double> times) {
        std::vector<std::unique_ptr<KeyFrame>> keys;
        for (double t : times) {
            keys.push_back(std::make_unique<KeyFrame>());
            keys.back()->time = t;
        }
        item->SetKeyFrames(keys);
    }

    pixvane::test::TempDir dir;
    std::string picture;
};

// While the tab shows, the timeline has a mark per key frame; dragging one
// shows the new time at once and stores it when the mark is let go.
TEST_F(PicConfPanZoom, MarkDraggedOnTheTimelineMovesTheKeyFrame) {
    Slides list;
    CSlide* slide = list.Add(picture);
    CAlbumItem* item = slide->GetMainItem();
    SetTimes(item, {0, 0.5, 1});
    Run(slide, [&](CDlgPicConf& sheet) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        CDlgPicConfPage::CCtrlTL& timeline = page.GetTimeline();
        EXPECT_FALSE(timeline.AreMarksEnabled());
        CDlgPicConfPage_PanZoom* tab = ShowTab(page);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(page.GetMouseEditMode(), 1);
        ASSERT_TRUE(timeline.AreMarksEnabled());
        ASSERT_EQ(timeline.GetMarkCount(), 3);
        EXPECT_EQ(timeline.GetMark(1), timeline.FractionToPos(0.5));

        const RECT r = timeline.GetMarkRect(timeline.GetMark(1));
        const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        QWidget* w = timeline.GetWidget();
        QTest::mousePress(w, Qt::LeftButton, {}, at);
        Settle();
        // A click on the mark selects its key frame in the editor.
        EXPECT_EQ(tab->GetEditor().GetCurKeyFrame(nullptr), 1);
        EXPECT_EQ(timeline.GetPos(), timeline.FractionToPos(0.5));
        QTest::mouseMove(w, at + QPoint(40, 0));
        Settle();
        const double dragged = timeline.PosToFraction(timeline.GetMark(1));
        EXPECT_GT(dragged, 0.55);
        EXPECT_DOUBLE_EQ(item->GetKeyFrame(1)->time, 0.5);  // not yet stored
        EXPECT_NEAR(tab->GetEditor().GetStrip().GetItem().GetEdit().GetValue(), dragged * 4, 0.006);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at + QPoint(40, 0));
        Settle();
        EXPECT_DOUBLE_EQ(item->GetKeyFrame(1)->time, dragged);
        EXPECT_EQ(timeline.GetPos(), timeline.GetMark(1));
    });
}

// A drag in the preview moves the selected key frame by the fraction of the
// preview it covers: 36 pixels of a 360-pixel preview are 0.1.
TEST_F(PicConfPanZoom, PreviewDragMovesTheSelectedKeyFrame) {
    Slides list;
    CSlide* slide = list.Add(picture);
    CAlbumItem* item = slide->GetMainItem();
    SetTimes(item, {0, 0.5, 1});
    Run(slide, [&](CDlgPicConf& sheet) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        ASSERT_EQ(page.GetPreview().GetFrameSize().cx, 360);
        CDlgPicConfPage_PanZoom* tab = ShowTab(page);
        ASSERT_NE(tab, nullptr);
        tab->SelectKeyFrame(1);
        // What the preview posts for a drag of 36 pixels right and 27 up.
        page.SendMessage(CDlgPicConfPage::WM_PREVIEW_DRAG, 1, MAKELPARAM(36, 27));
        EXPECT_NEAR(item->GetKeyFrame(1)->x, 0.1, 1e-12);
        EXPECT_NEAR(item->GetKeyFrame(1)->y, 0.1, 1e-12);
        EXPECT_EQ(item->GetKeyFrame(0)->x, 0.0);
        EXPECT_NEAR(tab->GetEditor().GetXEdit().GetValue(), 10, 1e-9);
        // Only the Pan and zoom tab edits key frames with the mouse.
        page.GetTabPanel().SetCurPage(0);
        page.OnTabChanged(false);
        page.SendMessage(CDlgPicConfPage::WM_PREVIEW_DRAG, 1, MAKELPARAM(36, 0));
        EXPECT_NEAR(item->GetKeyFrame(1)->x, 0.1, 1e-12);
    });
}

// A slide without a picture has no Pan and zoom tab; the tab copies the key
// frames to other slides with a picture and leaves the others alone.
TEST_F(PicConfPanZoom, TabFollowsTheItemAndCopies) {
    Slides list;
    CSlide* slide = list.Add(picture);
    CSlide* other = list.Add(picture);
    CSlide* empty = list.Add("");
    SetTimes(slide->GetMainItem(), {0, 0.3, 0.6, 1});
    Run(slide, [&](CDlgPicConf& sheet) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        CDlgPicConfPage_PanZoom* tab = ShowTab(page);
        ASSERT_NE(tab, nullptr);
        page.ApplyToSlides(false, 1);
        EXPECT_EQ(other->GetMainItem()->GetKeyFrameCount(), 4);
        EXPECT_DOUBLE_EQ(other->GetMainItem()->GetKeyFrame(2)->time, 0.6);
        EXPECT_EQ(empty->GetMainItem(), nullptr);
        tab->SetSlide(empty);
        EXPECT_FALSE(tab->Load());
        EXPECT_TRUE(tab->GetLabel().IsWindowVisible());
        tab->SetSlide(slide);
        EXPECT_TRUE(tab->Load());
    });
}

// Deleting a key frame in the editor seeks the preview and the thumb to
// the key frame that takes its place, and the marks follow the list.
TEST_F(PicConfPanZoom, EditorChangesReachTheTimeline) {
    Slides list;
    CSlide* slide = list.Add(picture);
    SetTimes(slide->GetMainItem(), {0, 0.25, 0.75, 1});
    Run(slide, [&](CDlgPicConf& sheet) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        CDlgPicConfPage_PanZoom* tab = ShowTab(page);
        ASSERT_NE(tab, nullptr);
        CDlgPicConfPage::CCtrlTL& timeline = page.GetTimeline();
        tab->SelectKeyFrame(1);
        tab->GetEditor().DoCommand(CCtrlPanZoom::ID_KF_DELETE);
        Settle();
        EXPECT_EQ(timeline.GetMarkCount(), 3);
        EXPECT_EQ(timeline.GetPos(), timeline.FractionToPos(0.75));
        EXPECT_EQ(timeline.GetSelectedMark(), 1);
        tab->GetEditor().DoCommand(CCtrlPanZoom::ID_KF_SPREAD);
        Settle();
        EXPECT_EQ(timeline.GetMark(1), timeline.FractionToPos(0.5));
    });
}

// Tab reaches every control of the editor, inside the strip and the
// value fields too.
TEST_F(PicConfPanZoom, TabReachesTheEditorsControls) {
    Slides list;
    CSlide* slide = list.Add(picture);
    SetTimes(slide->GetMainItem(), {0, 0.5, 1});
    Run(slide, [&](CDlgPicConf& sheet) {
        CDlgPicConfPage_PanZoom* tab = ShowTab(sheet.GetMainPage());
        ASSERT_NE(tab, nullptr);
        CCtrlPanZoom& editor = tab->GetEditor();
        editor.GetXEdit().SetFocus();
        std::vector<CWnd*> seen;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(CWnd::GetFocus());
        }
        auto has = [&](CWnd* w) { return std::find(seen.begin(), seen.end(), w) != seen.end(); };
        EXPECT_TRUE(has(&editor.GetStrip().GetNextButton()));
        EXPECT_TRUE(has(&editor.GetStrip().GetItem().GetEdit()));
        EXPECT_TRUE(has(&editor.GetMenuButton()));
        EXPECT_TRUE(has(&editor.GetZoom().GetEdit()));
        EXPECT_TRUE(has(&editor.GetOpacity().GetSlider()));
        EXPECT_TRUE(has(&editor.GetYEdit()));
        EXPECT_TRUE(has(&editor.GetEasing()));
        EXPECT_TRUE(has(&editor.GetHoldButton()));
        EXPECT_TRUE(has(sheet.GetDlgItem(IDCANCEL)));
    });
}

}  // namespace
