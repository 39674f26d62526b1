// The slide properties: walking the slides with Back and Next, what a tab
// writes on the way, copying tabs to other slides, the remembered tab, the
// crop page, the orientation and general tabs, and the preview following
// each change at once.
#include "dialogs/DlgPicConf.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/CtrlLabel.h"
#include "controls/CtrlRange.h"
#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "dialogs/DlgPicConfPages.h"
#include "dialogs/DlgPicConfPanZoom.h"
#include "editors/CtrlFrameMask.h"
#include "editors/CtrlPicView.h"
#include "editors/CtrlSlidePreview.h"
#include "services/Settings.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/dialogs/PicConfFixtures.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

namespace {

using picconftest::SlideList;

class PicConf : public ::testing::Test {
protected:
    void SetUp() override {
        UseResourceFrames();
        CDlgPicConfPage::RememberedTab() = -1;
        const QColor colours[] = {QColor(200, 40, 40), QColor(40, 160, 60), QColor(40, 60, 200)};
        for (int i = 0; i < 3; ++i) {
            // Left half bright, right half dark: a turn or mirror shows.
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(colours[i]);
            for (int y = 0; y < 240; ++y)
                for (int x = 160; x < 320; ++x)
                    image.setPixel(x, y, qRgb(10, 10, 10));
            const std::string path = (dir / ("photo" + std::to_string(i) + ".png")).string();
            image.save(QString::fromStdString(path));
            pictures.push_back(path);
        }
    }

    // Runs the sheet on the slide, with step once it stands.
    void Run(CSlide* slide, std::function<void(CDlgPicConf&)> step) {
        picconftest::RunSheet(slide, step);
    }
    static void Settle() { picconftest::Settle(); }

    static bool Enabled(CDlgPicConf& sheet, UINT id) {
        CWnd* w = sheet.GetDlgItem(id);
        return w != nullptr && w->IsWindowVisible() && w->IsWindowEnabled();
    }

    static void SelectTab(CDlgPicConfPage& page, int index) {
        page.GetTabPanel().SetCurPage(index);
        page.OnTabChanged(false);
    }

    pixvane::test::TempDir dir;
    std::vector<std::string> pictures;
};

// Back and Next follow the slide's neighbours: the first slide has no Back,
// the last no Next, a single slide neither; both stay on the page.
TEST_F(PicConf, BackAndNextFollowTheSlides) {
    struct Case {
        int count, index;
        bool back, next;
    } cases[] = {{3, 0, false, true}, {3, 1, true, true}, {3, 2, true, false}, {1, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " slides, slide " + std::to_string(c.index));
        SlideList list;
        for (int i = 0; i < c.count; ++i)
            list.Add(pictures[size_t(i)]);
        Run(list.at(c.index), [&](CDlgPicConf& sheet) {
            EXPECT_EQ(Enabled(sheet, ID_WIZBACK), c.back);
            EXPECT_EQ(Enabled(sheet, ID_WIZNEXT), c.next);
            char label[64];
            std::snprintf(label, sizeof label, "Slide %d of %d:", c.index + 1, c.count);
            EXPECT_EQ(sheet.GetLabel().GetWindowText(), label);
            EXPECT_EQ(sheet.GetPathEdit().GetWindowText(), pictures[size_t(c.index)]);
        });
    }
}

// Next writes the tab shown into the slide, then shows the next slide on
// both pages without leaving the page.
TEST_F(PicConf, NextKeepsTheChangeAndMovesBothPages) {
    SlideList list;
    for (int i = 0; i < 3; ++i)
        list.Add(pictures[size_t(i)]);
    Run(list.at(0), [&](CDlgPicConf& sheet) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        SelectTab(page, 1);
        auto* orientation = dynamic_cast<CDlgPicConfPage_Trn*>(page.GetCurrentTab());
        ASSERT_NE(orientation, nullptr);
        orientation->GetRotation().SetCurSel(3);  // 180
        orientation->GetMirror().SetCheck(BST_CHECKED);
        Click(*sheet.GetDlgItem(ID_WIZNEXT));
        Settle();
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(page.GetSlide(), list.at(1));
        EXPECT_EQ(sheet.GetCropPage().GetSlide(), list.at(1));
        EXPECT_EQ(sheet.GetLabel().GetWindowText(), "Slide 2 of 3:");
        EXPECT_EQ(orientation->GetRotation().GetCurSel(), 0);
        EXPECT_EQ(orientation->GetMirror().GetCheck(), BST_UNCHECKED);
    });
    CAlbumItem* first = list.at(0)->GetMainItem();
    EXPECT_EQ(first->GetRotation(), 2);
    EXPECT_TRUE(first->GetFlip(TRUE));
    EXPECT_EQ(list.at(1)->GetMainItem()->GetRotation(), 0);
}

// The apply-to commands copy the tab shown, or every tab, to the selected
// slides or the whole list, never to the slide being edited; slides
// without an item keep what they had.
TEST_F(PicConf, ApplyToCopiesTabsToOtherSlides) {
    struct Case {
        UINT command;
        std::vector<bool> framed;  // slides 1..3 afterwards
        bool rotated;              // slide 1 took the orientation tab too
    } cases[] = {
        {CDlgPicConfPage::ID_APPLY_TAB_SELECTED, {true, false, false}, false},
        {CDlgPicConfPage::ID_APPLY_TAB_ALBUM, {true, true, false}, false},
        {CDlgPicConfPage::ID_APPLY_ALL_SELECTED, {true, false, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SlideList list;
        list.Add(pictures[0]);
        list.Add(pictures[1]);
        list.Add(pictures[2]);
        list.Add("");  // no item
        list.selected = {true, true, false, true};
        const std::string frame = (dir / "Gold_FRAME.png").string(), mask = (dir / "Gold_MASK.png").string();
        Run(list.at(0), [&](CDlgPicConf& sheet) {
            CDlgPicConfPage& page = sheet.GetMainPage();
            SelectTab(page, 1);
            auto* orientation = dynamic_cast<CDlgPicConfPage_Trn*>(page.GetCurrentTab());
            orientation->GetRotation().SetCurSel(1);
            SelectTab(page, 2);
            auto* border = dynamic_cast<CDlgPicConfPage_Bdr*>(page.GetCurrentTab());
            ASSERT_NE(border, nullptr);
            border->GetList().Select(frame.c_str(), mask.c_str());
            page.SendMessage(WM_COMMAND, c.command, 0);
        });
        for (int i = 1; i <= 3; ++i) {
            const CAlbumItem* item = list.at(i)->GetMainItem();
            if (item == nullptr)
                continue;
            const char* f = item->GetFrameFile();
            EXPECT_EQ(f != nullptr && frame == f, c.framed[size_t(i - 1)]) << "slide " << i;
        }
        EXPECT_EQ(list.at(1)->GetMainItem()->GetRotation() == 1, c.rotated);
        EXPECT_EQ(list.at(3)->GetMainItem(), nullptr);
    }
}

// Tab walks from the tab's controls on to the sheet's buttons and back.
TEST_F(PicConf, TabReachesTheTabsControlsAndTheSheetsButtons) {
    SlideList list;
    list.Add(pictures[0]);
    list.Add(pictures[1]);
    Run(list.at(0), [&](CDlgPicConf& sheet) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        SelectTab(page, 1);
        auto* orientation = dynamic_cast<CDlgPicConfPage_Trn*>(page.GetCurrentTab());
        orientation->GetRotation().SetFocus();
        std::vector<CWnd*> seen;
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(CWnd::GetFocus());
        }
        auto has = [&](CWnd* w) { return std::find(seen.begin(), seen.end(), w) != seen.end(); };
        EXPECT_TRUE(has(sheet.GetDlgItem(ID_WIZNEXT)));
        EXPECT_TRUE(has(sheet.GetDlgItem(IDCANCEL)));
        EXPECT_TRUE(has(&page.GetApplyToButton()));
        EXPECT_TRUE(has(&orientation->GetMirror()));
        EXPECT_TRUE(has(&orientation->GetRotation()));
        // Ctrl+Tab and Ctrl+Page Up switch tabs, wrapping.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(page.GetTabPanel().GetCurPage(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(page.GetTabPanel().GetCurPage(), page.GetTabPanel().GetTabCount() - 1);
    });
}

// The dialog opens on the tab it closed on; an index out of range gives the
// first tab.
TEST_F(PicConf, RemembersTheTabAcrossOpenings) {
    SlideList list;
    list.Add(pictures[0]);
    Run(list.at(0), [&](CDlgPicConf& sheet) {
        EXPECT_EQ(sheet.GetMainPage().GetTabPanel().GetCurPage(), 0);
        SelectTab(sheet.GetMainPage(), 2);
    });
    Run(list.at(0), [&](CDlgPicConf& sheet) {
        EXPECT_EQ(sheet.GetMainPage().GetTabPanel().GetCurPage(), 2);
    });
    CDlgPicConfPage::RememberedTab() = 99;
    Run(list.at(0), [&](CDlgPicConf& sheet) {
        EXPECT_EQ(sheet.GetMainPage().GetTabPanel().GetCurPage(), 0);
    });
}

// A slide without an item hides the tabs that edit the item; the
// background stays.
TEST_F(PicConf, ASlideWithoutItemShowsOnlyTheBackground) {
    SlideList list;
    list.Add("");
    Run(list.at(0), [&](CDlgPicConf& sheet) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        CCtrlTabPanel& tabs = page.GetTabPanel();
        for (int i = 0; i < int(page.GetPages().size()); ++i) {
            CDlgPicConfPage_subpg* tab = page.GetPages()[size_t(i)].get();
            const bool itemTab = dynamic_cast<CDlgPicConfPage_Gen*>(tab) ||
                                 dynamic_cast<CDlgPicConfPage_Trn*>(tab) ||
                                 dynamic_cast<CDlgPicConfPage_Bdr*>(tab) ||
                                 dynamic_cast<CDlgPicConfPage_PanZoom*>(tab);
            EXPECT_EQ(tabs.PageToTab(i) < 0, itemTab) << tab->GetTitle();
            if (dynamic_cast<CDlgPicConfPage_Bkg*>(tab)) {
                EXPECT_GE(tabs.PageToTab(i), 0);
            }
        }
        EXPECT_GE(tabs.GetCurPage(), 3);
    });
}

// The crop page shows the item's crop, Done writes the view's rectangle
// back and returns to the main page, Reset gives the whole picture, and the
// lock keeps the screen's proportions.
TEST_F(PicConf, CropPageEditsTheItemsCrop) {
    struct Case {
        int aspect;
        double ratio;
    } cases[] = {{1, 16.0 / 9.0}, {0, 4.0 / 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        WriteSettingInt("AspRatio", c.aspect);
        SlideList list;
        list.Add(pictures[0])->GetMainItem()->SetCropRect(0.1, 0.0, 0.5, 0.5);
        Run(list.at(0), [&](CDlgPicConf& sheet) {
            sheet.SetActivePage(1);
            // The view builds its picture a moment after its first paint.
            QTest::qWait(400);
            CDlgPicConfCrop& crop = sheet.GetCropPage();
            double cx, cy, w, h;
            crop.GetView().GetCropFractions(&cx, &cy, &w, &h);
            EXPECT_NEAR(cx, 0.1, 0.01);
            EXPECT_NEAR(w, 0.5, 0.01);
            Click(crop.GetAspectBox());
            Settle();
            crop.GetView().GetCropFractions(&cx, &cy, &w, &h);
            // The fractions are of a 4:3 picture.
            EXPECT_NEAR(w * 320 / (h * 240), c.ratio, 0.05);
            Click(crop.GetDoneButton());
            Settle();
            EXPECT_EQ(sheet.GetActiveIndex(), 0);
            double ix, iy, iw, ih;
            list.at(0)->GetMainItem()->GetCropRect(&ix, &iy, &iw, &ih);
            EXPECT_NEAR(iw, w, 1e-9);
            sheet.SetActivePage(1);
            Settle();
            Click(crop.GetResetButton());
            list.at(0)->GetMainItem()->GetCropRect(&ix, &iy, &iw, &ih);
            EXPECT_EQ(iw, 1.0);
            EXPECT_EQ(ih, 1.0);
            EXPECT_EQ(crop.GetAspectBox().GetCheck(), BST_UNCHECKED);
        });
    }
    WriteSettingInt("AspRatio", 0);
}

// Rotation entries and quarter turns map both ways: entry 2 is a quarter
// turn anticlockwise (3), entry 3 half a turn (2).
TEST_F(PicConf, RotationEntriesMapToQuarterTurns) {
    const int turns[] = {0, 1, 3, 2};
    for (int entry = 0; entry < 4; ++entry) {
        EXPECT_EQ(CDlgPicConfPage_Trn::RotationOfEntry(entry), turns[entry]);
        EXPECT_EQ(CDlgPicConfPage_Trn::EntryOfRotation(turns[entry]), entry);
    }
}

// The extra time reads a number; anything else or a negative is 0.
TEST_F(PicConf, ExtraTimeParsing) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"2.50", 2.5}, {"-3", 0}, {"", 0}, {"abc", 0}, {"7", 7}};
    for (const Case& c : cases)
        EXPECT_EQ(CDlgPicConfPage_Gen::ParseExtraTime(c.text), c.value) << c.text;
}

// A drag in the preview moves by its own size: 36 pixels of a 360-wide
// preview are a tenth, of a 480-wide one less.
TEST_F(PicConf, PreviewDragsAreFractionsOfItsSize) {
    const LPARAM step = LPARAM((uint32_t(uint16_t(-27)) << 16) | 36);
    double dx, dy;
    CDlgPicConfPage::DragFractions(step, SIZE{360, 270}, &dx, &dy);
    EXPECT_DOUBLE_EQ(dx, 0.1);
    EXPECT_DOUBLE_EQ(dy, -0.1);
    CDlgPicConfPage::DragFractions(step, SIZE{480, 270}, &dx, &dy);
    EXPECT_DOUBLE_EQ(dx, 36 / 480.0);
}

// The general tab of a picture: auto levels resets both sliders and locks
// them; a file that cannot be read shows the missing group.
TEST_F(PicConf, GeneralTabOfAPicture) {
    SlideList list;
    list.Add(pictures[0])->GetMainItem()->SetAdjustments(0.2, -0.3);
    list.Add((dir / "gone.png").string());
    Run(list.at(0), [&](CDlgPicConf& sheet) {
        auto* general = dynamic_cast<CDlgPicConfPage_Gen*>(sheet.GetMainPage().GetCurrentTab());
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(general->GetGroup(), CDlgPicConfPage_Gen::kPicture);
        EXPECT_EQ(general->GetContrast().GetPos(), -29);  // -0.3 x 100 + 0.5, truncated
        EXPECT_EQ(general->GetBrightness().GetPos(), 20);
        EXPECT_NE(general->GetValues().GetWindowText().find("320 x 240"), std::string::npos);
        Click(general->GetAutoLevels());
        Settle();
        EXPECT_EQ(general->GetContrast().GetPos(), 0);
        EXPECT_FALSE(general->GetContrast().IsWindowEnabled());
        EXPECT_TRUE(list.at(0)->GetMainItem()->GetAutoLevel());
        EXPECT_EQ(list.at(0)->GetMainItem()->GetContrast(), 0.0);
        Click(*sheet.GetDlgItem(ID_WIZNEXT));
        Settle();
        EXPECT_EQ(general->GetGroup(), CDlgPicConfPage_Gen::kMissing);
    });
}

// The general tab of a video clip: the used part on the range with its
// labels; moving the range's end writes the trim, refits the slide to the
// clip and seeks the preview to the end; a negative extra time counts as 0.
TEST_F(PicConf, GeneralTabOfAVideoClip) {
    const std::string clip = (dir / "clip.mp4").string();
    pixvane::test::FfmpegOnce("-f lavfi -i testsrc=size=64x48:rate=5:duration=100 -c:v mpeg4", clip);
    SlideList list;
    CSlide* slide = list.Add("");
    CVideo video(clip);
    ASSERT_TRUE(video.SetTrim(10, -1));
    slide->InsertItem(&video, -1);
    Run(slide, [&](CDlgPicConf& sheet) {
        auto* general = dynamic_cast<CDlgPicConfPage_Gen*>(sheet.GetMainPage().GetCurrentTab());
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(general->GetGroup(), CDlgPicConfPage_Gen::kVideo);
        double start = 0, end = 0;
        general->GetRange().GetSelection(start, end);
        EXPECT_DOUBLE_EQ(start, 10);
        EXPECT_NEAR(end, 100, 0.3);
        const std::string expected = CDlgPicConfPage_Gen::FormatSeconds(10) + " s\r\n" +
                                     CDlgPicConfPage_Gen::FormatSeconds(end - 10) + " s";
        EXPECT_EQ(general->GetTrimValues().GetWindowText(), expected);
        EXPECT_EQ(CDlgPicConfPage_Gen::FormatSeconds(90), "1:30");
        general->GetExtra().SetWindowText("-3");
        general->GetRange().SetSelection(20, 80);
        general->SendMessage(CDlgPicConfPage_Gen::WM_RANGE_CHANGED, 2, 0);
        Settle();
        double trimStart = 0, length = 0;
        slide->GetMainItem()->GetTrim(&trimStart, &length);
        EXPECT_DOUBLE_EQ(trimStart, 20);
        EXPECT_DOUBLE_EQ(length, 60);
        EXPECT_EQ(slide->GetMainItem()->GetExtraTime(), 0.0);
        // The slide lasts as long as the part of the clip it plays.
        EXPECT_NEAR(slide->GetDuration(), 60, 1e-6);
        EXPECT_EQ(sheet.GetMainPage().GetTimeline().GetPos(), 1000);
        // Leaving the extra-time field, as its combo box reports it, applies it.
        general->GetExtra().SetWindowText("4");
        general->SendMessage(WM_COMBO_EDITEND,
                             reinterpret_cast<WPARAM>(general->GetExtra().GetSafeHwnd()), TRUE);
        Settle();
        EXPECT_EQ(slide->GetMainItem()->GetExtraTime(), 4.0);
    });
}

// Every change shows in the preview at once, without a reload.
TEST_F(PicConf, ThePreviewFollowsEachChange) {
    SlideList list;
    list.Add(pictures[0]);
    Run(list.at(0), [&](CDlgPicConf& sheet) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        CCtrlSlidePreview& preview = page.GetPreview();
        auto frame = [&] {
            Settle();
            const ImageView& v = preview.GetComposedFrame();
            std::vector<uint8_t> bytes;
            for (int y = 0; y < v.GetHeight(); ++y) {
                const BYTE* row = v.GetRow(y);
                bytes.insert(bytes.end(), row, row + v.GetWidth() * 4);
            }
            return bytes;
        };
        const auto before = frame();
        SelectTab(page, 1);
        auto* orientation = dynamic_cast<CDlgPicConfPage_Trn*>(page.GetCurrentTab());
        orientation->GetMirror().SetCheck(BST_CHECKED);
        orientation->SendMessage(WM_COMMAND, CDlgPicConfPage_Trn::kMirrorId, 0);
        const auto mirrored = frame();
        EXPECT_NE(mirrored, before);
        SelectTab(page, 0);
        auto* general = dynamic_cast<CDlgPicConfPage_Gen*>(page.GetCurrentTab());
        general->GetBrightness().SetPos(60);
        general->SendMessage(WM_HSCROLL, TB_ENDTRACK,
                             reinterpret_cast<LPARAM>(general->GetBrightness().GetSafeHwnd()));
        EXPECT_NE(frame(), mirrored);
    });
}

}  // namespace
