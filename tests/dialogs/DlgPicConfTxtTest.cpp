// The slide properties' Captions and Subtitle tabs: the caption list and
// its in-place edits across the selected rows, adding, deleting and
// reordering captions, the text mode with its style memory and drags in the
// preview, the caption effects of the plug-in, the style copies, and the
// subtitle track following the tab shown.
#include "dialogs/DlgPicConfTxt.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlComboBox.h"
#include "controls/CtrlListEdit.h"
#include "controls/CtrlMsgBox.h"
#include "core/model/Slide.h"
#include "core/model/SlideContainer.h"
#include "core/render/AlbumTextBuilder.h"
#include "core/render/EffectMgr.h"
#include "core/render/TxtTracks.h"
#include "dialogs/DlgPicConf.h"
#include "editors/CtrlSlidePreview.h"
#include "editors/CtrlTxtEdit.h"
#include "platform/ui/Menu.h"
#include "services/Settings.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/dialogs/PicConfFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using picconftest::SlideList;

CTextCaption* AddCaption(CSlide* slide, const char* text, double start, double duration,
                         const char* effect = "", double share = 0.2) {
    CTextCaption caption;
    caption.GetText().SetText(text);
    caption.SetTiming(start, duration);
    caption.SetEffect(effect, &share);
    return slide->InsertCaption(&caption, -1);
}

class Captions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAppEffectMgr(); }

    void SetUp() override {
        UseResourceFrames();
        CDlgPicConfPage::RememberedTab() = -1;
        CDlgPicConfPage_Txt::TitleSafe() = FALSE;
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        picture = (dir / "photo.png").string();
        image.save(QString::fromStdString(picture));
    }
    void TearDown() override { CCtrlMsgBox::SetTestSeam({}); }

    // Runs the sheet on the slide with the tab of that type shown.
    template <class Tab>
    void Run(CSlide* slide, std::function<void(CDlgPicConf&, Tab&)> step) {
        picconftest::RunOnTab<Tab>(slide, step);
    }
    template <class Tab>
    static Tab* Show(CDlgPicConfPage& page) {
        return picconftest::ShowTab<Tab>(page);
    }
    static void Settle() { picconftest::Settle(); }

    static void SelectRows(CDlgPicConfPage_Txt::CCaptList& list, std::vector<int> rows) {
        list.SelectOnly(-1);
        for (int row : rows)
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }

    // Opens the cell editor on a selected row and ends it with text.
    static void EditCell(CDlgPicConfPage_Txt::CCaptList& list, int row, int column,
                         const std::string& text) {
        ASSERT_TRUE(list.EditCell(row, column));
        CWnd* editor = list.GetDlgItem(kCellEditorId);
        if (auto* edit = dynamic_cast<CCtrlListEdit*>(editor)) {
            edit->SetWindowText(text.c_str());
            QTest::keyClick(edit->GetLineEdit(), Qt::Key_Return);
        } else if (auto* combo = dynamic_cast<CCtrlComboInList*>(editor)) {
            const int index = combo->FindStringExact(-1, text.c_str());
            ASSERT_GE(index, 0) << text;
            combo->SetCurSel(index);
            list.SetFocus();
        } else {
            FAIL() << "no cell editor";
        }
        Settle();
    }

    static int PreviewCaptions(CDlgPicConf& sheet) {
        return sheet.GetMainPage().GetPreview().GetCaptionLayer().GetTracks().GetCaptionCount(0);
    }

    pixvane::test::TempDir dir;
    std::string picture;
};

// Column 0 shows the text on one line, trimmed and cut after 30 characters.
TEST_F(Captions, ListTextIsOneTrimmedLine) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"Hello", "Hello"},
        {"  two\r\nlines \n", "two  lines"},
        {std::string(40, 'a'), std::string(30, 'a') + "..."},
        {std::string(30, 'b'), std::string(30, 'b')},
        // Cut by characters: a letter of two bytes is never split.
        {[] {
             std::string t;
             for (int i = 0; i < 35; ++i)
                 t += "\xC3\xA9";
             return t;
         }(),
         [] {
             std::string t;
             for (int i = 0; i < 30; ++i)
                 t += "\xC3\xA9";
             return t + "...";
         }()},
        {"   ", "(empty)"},
        {"", "(empty)"},
    };
    for (const Case& c : cases) {
        CStyledString text;
        text.SetText(c.text);
        EXPECT_EQ(CDlgPicConfPage_Txt::ListText(text), c.shown) << c.text;
    }
}

// An empty slide shows no rows with Delete and Edit disabled; Add starts a
// caption at the transition's end for the picture time, or over the whole of
// a slide without an item, in the slide, the list and the preview.
TEST_F(Captions, AddFitsTheNewCaptionToTheSlide) {
    struct Case {
        bool item;
        double start, length;
    } cases[] = {{true, 2.0, 5.0}, {false, 0.0, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        SlideList list;
        CSlide* slide = list.Add(c.item ? picture : "");
        slide->SetTransitionTime(2);
        slide->SetPictureTime(5);
        const double length = c.length < 0 ? slide->GetDuration() : c.length;
        Run<CDlgPicConfPage_Txt>(slide, [&](CDlgPicConf& sheet, CDlgPicConfPage_Txt& tab) {
            auto& rows = tab.GetList();
            EXPECT_EQ(rows.GetItemCount(), 0);
            EXPECT_FALSE(tab.GetDeleteButton().IsWindowEnabled());
            EXPECT_FALSE(tab.GetModeButton().IsWindowEnabled());
            Click(tab.GetAddButton());
            Settle();
            ASSERT_EQ(slide->GetCaptionCount(), 1);
            double start = -1, duration = -1;
            slide->GetCaption(0)->GetTiming(&start, &duration);
            EXPECT_DOUBLE_EQ(start, c.start);
            EXPECT_DOUBLE_EQ(duration, length);
            ASSERT_EQ(rows.GetItemCount(), 1);
            EXPECT_EQ(rows.GetFirstSelected(), 0);
            EXPECT_EQ(rows.GetItemText(0, 0), "(empty)");
            char text[16];
            std::snprintf(text, sizeof text, "%.2f", c.start);
            EXPECT_EQ(rows.GetItemText(0, 1), text);
            std::snprintf(text, sizeof text, "%.2f", length);
            EXPECT_EQ(rows.GetItemText(0, 2), text);
            EXPECT_TRUE(tab.GetDeleteButton().IsWindowEnabled());
            EXPECT_EQ(PreviewCaptions(sheet), 1);
        });
    }
}

// An edit of a cell applies to every selected row: a start keeps each
// row's duration, a duration each row's start; "(none)" takes the effect
// away; the share is chosen in whole percent. A negative share shows 33%.
TEST_F(Captions, InPlaceEditsApplyToTheSelectedRows) {
    SlideList list;
    CSlide* slide = list.Add(picture);
    AddCaption(slide, "one", 0.5, 1.0, "x:y");
    AddCaption(slide, "two", 1.0, 2.0, "x:y");
    AddCaption(slide, "three", 2.0, 3.0, "x:y", -1.0);
    AddCaption(slide, "four", 3.0, 4.0, "x:y");
    Run<CDlgPicConfPage_Txt>(slide, [&](CDlgPicConf&, CDlgPicConfPage_Txt& tab) {
        auto& rows = tab.GetList();
        ASSERT_EQ(rows.GetItemCount(), 4);
        EXPECT_EQ(rows.GetItemText(2, 4), "33%");
        EXPECT_EQ(rows.GetItemText(0, 4), "20%");
        SelectRows(rows, {0, 1, 2});
        EditCell(rows, 1, 1, "1.50");
        for (int i = 0; i < 3; ++i) {
            double start = 0, duration = 0;
            slide->GetCaption(i)->GetTiming(&start, &duration);
            EXPECT_DOUBLE_EQ(start, 1.5) << i;
            EXPECT_DOUBLE_EQ(duration, i + 1.0) << i;
            EXPECT_EQ(rows.GetItemText(i, 1), "1.50");
        }
        double start = 0, duration = 0;
        slide->GetCaption(3)->GetTiming(&start, &duration);
        EXPECT_DOUBLE_EQ(start, 3.0) << "an unselected row keeps its start";

        SelectRows(rows, {0, 2});
        EditCell(rows, 0, 2, "6.25");
        slide->GetCaption(2)->GetTiming(&start, &duration);
        EXPECT_DOUBLE_EQ(start, 1.5);
        EXPECT_DOUBLE_EQ(duration, 6.25);

        EditCell(rows, 2, 3, "(none)");
        for (int i : {0, 2}) {
            EXPECT_EQ(slide->GetCaption(i)->GetEffect(nullptr), "") << i;
            EXPECT_EQ(rows.GetItemText(i, 3), "(none)");
        }
        EXPECT_EQ(slide->GetCaption(1)->GetEffect(nullptr), "x:y");

        EditCell(rows, 0, 4, "45%");
        double share = 0;
        slide->GetCaption(2)->GetEffect(&share);
        EXPECT_DOUBLE_EQ(share, 0.45);
        EXPECT_EQ(rows.GetItemText(2, 4), "45%");
    });
}

// Delete takes the selected captions from the slide, the list and the
// preview; a reorder of the rows reorders the slide's captions, and one
// whose rows do not all match changes nothing.
TEST_F(Captions, DeleteAndReorder) {
    SlideList list;
    CSlide* slide = list.Add(picture);
    for (const char* text : {"a", "b", "c", "d"})
        AddCaption(slide, text, 0, 1);
    CTextCaption stranger;
    Run<CDlgPicConfPage_Txt>(slide, [&](CDlgPicConf& sheet, CDlgPicConfPage_Txt& tab) {
        auto& rows = tab.GetList();
        SelectRows(rows, {0, 2});
        tab.OnDelete();
        ASSERT_EQ(slide->GetCaptionCount(), 2);
        EXPECT_EQ(slide->GetCaption(0)->GetText().GetText(), "b");
        EXPECT_EQ(slide->GetCaption(1)->GetText().GetText(), "d");
        EXPECT_EQ(rows.GetItemCount(), 2);
        EXPECT_EQ(rows.GetFirstSelected(), 0);
        EXPECT_EQ(PreviewCaptions(sheet), 2);

        // The rows as a drag leaves them: swapped.
        CTextCaption* b = rows.GetCaption(0);
        CTextCaption* d = rows.GetCaption(1);
        rows.SetItemData(0, DWORD_PTR(d));
        rows.SetItemData(1, DWORD_PTR(b));
        tab.SendMessage(WM_CTRLLIST_CHANGED, 0, 0);
        EXPECT_EQ(slide->GetCaption(0), d);
        EXPECT_EQ(slide->GetCaption(1), b);

        rows.SetItemData(1, DWORD_PTR(&stranger));
        tab.SendMessage(WM_CTRLLIST_CHANGED, 0, 0);
        EXPECT_EQ(slide->GetCaption(0), d);
        EXPECT_EQ(slide->GetCaption(1), b);
        rows.SetItemData(1, DWORD_PTR(b));

        // The Delete key deletes too; activating a row opens text mode.
        rows.SelectOnly(1);
        NMLVKEYDOWN key{};
        key.hdr = NMHDR{rows.GetSafeHwnd(), CDlgPicConfPage_Txt::kListId, LVN_KEYDOWN};
        key.wVKey = VK_DELETE;
        tab.SendMessage(WM_NOTIFY, CDlgPicConfPage_Txt::kListId, LPARAM(&key));
        ASSERT_EQ(slide->GetCaptionCount(), 1);
        EXPECT_EQ(slide->GetCaption(0), d);
        NMITEMACTIVATE activate{};
        activate.hdr = NMHDR{rows.GetSafeHwnd(), CDlgPicConfPage_Txt::kListId, LVN_ITEMACTIVATE};
        tab.SendMessage(WM_NOTIFY, CDlgPicConfPage_Txt::kListId, LPARAM(&activate));
        EXPECT_TRUE(tab.IsTextEditing());
    });
}

// Text mode shows the editor on the selected caption; leaving it stores the
// caption's style for the next caption. A drag in the preview moves the
// caption by the drag's share of the preview's own size, only in text mode.
TEST_F(Captions, TextModeStyleMemoryAndDrags) {
    WriteSettingInt("AspRatio", 1);  // a 480-pixel preview
    SlideList list;
    CSlide* slide = list.Add(picture);
    list.Add(picture);  // so that Next is there to be pressed
    CTextCaption* caption = AddCaption(slide, "drag me", 0, 2);
    caption->SetPosition(0.1, -0.2);
    Run<CDlgPicConfPage_Txt>(slide, [&](CDlgPicConf& sheet, CDlgPicConfPage_Txt& tab) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        EXPECT_EQ(page.GetMouseEditMode(), 2);
        const LPARAM drag = MAKELPARAM(48, 27);  // a tenth of 480 x 270
        page.SendMessage(CDlgPicConfPage::WM_PREVIEW_DRAG, 1, drag);
        double x = 0, y = 0;
        caption->GetPosition(&x, &y);
        EXPECT_DOUBLE_EQ(x, 0.1) << "list mode moves nothing";

        Click(tab.GetModeButton());
        Settle();
        ASSERT_TRUE(tab.IsTextEditing());
        EXPECT_TRUE(tab.GetEditor().IsWindowVisible());
        EXPECT_FALSE(tab.GetList().IsWindowVisible());
        EXPECT_FALSE(page.GetTimeline().IsWindowEnabled());
        EXPECT_EQ(tab.GetEditor().GetString(), &caption->GetText());
        // Letters typed into the text are text, not the sheet's mnemonics
        // (N is Next's).
        QPlainTextEdit* text = tab.GetEditor().GetEdit().GetTextEdit();
        text->setFocus();
        text->selectAll();
        QTest::keyClicks(text, "Fun");
        Settle();
        EXPECT_EQ(tab.GetEditor().GetEdit().GetWindowText(), "Fun");
        page.SendMessage(CDlgPicConfPage::WM_PREVIEW_DRAG, 1, drag);
        caption->GetPosition(&x, &y);
        EXPECT_NEAR(x, 0.2, 1e-9);
        EXPECT_NEAR(y, -0.1, 1e-9);
        EXPECT_NEAR(tab.GetX().GetValue(), 20, 1e-9);

        tab.GetY().SetValue(-35, FALSE);
        tab.SendMessage(WM_CTRLEDIT_NOTIFY, 0, CDlgPicConfPage_Txt::kYId);
        caption->GetPosition(&x, &y);
        EXPECT_NEAR(y, -0.35, 1e-9);

        caption->GetText().SetFace("Courier New");
        caption->GetText().SetSize(33);
        Click(tab.GetModeButton());
        Settle();
        EXPECT_FALSE(tab.IsTextEditing());
        EXPECT_TRUE(page.GetTimeline().IsWindowEnabled());
        EXPECT_EQ(GetSettingString("TextStlye", "").rfind("Courier New,33,", 0), 0u);
        Click(tab.GetAddButton());
        Settle();
        ASSERT_EQ(slide->GetCaptionCount(), 2);
        EXPECT_EQ(slide->GetCaption(1)->GetText().GetFace(), "Courier New");
        EXPECT_EQ(slide->GetCaption(1)->GetText().GetSize(), 33);
    });
    WriteSettingInt("AspRatio", 0);
}

// The caption effects come from the plug-in by display name; random effects
// give each selected caption one of them; the fit commands set the picture
// time or the whole slide; the menu greys its commands without a selection.
TEST_F(Captions, EffectsFitsAndMenu) {
    SlideList list;
    CSlide* slide = list.Add(picture);
    slide->SetTransitionTime(1);
    slide->SetPictureTime(4);
    for (const char* text : {"a", "b", "c"})
        AddCaption(slide, text, 0.25, 0.5);
    Run<CDlgPicConfPage_Txt>(slide, [&](CDlgPicConf&, CDlgPicConfPage_Txt& tab) {
        auto& rows = tab.GetList();
        const auto& effects = rows.GetEffectNames();
        ASSERT_FALSE(effects.empty()) << "the caption effect plug-in is not loaded";
        SelectRows(rows, {0, 2});
        tab.SendMessage(WM_COMMAND, CDlgPicConfPage_Txt::ID_RANDOM_EFFECTS, 0);
        for (int i : {0, 2}) {
            const std::string name = slide->GetCaption(i)->GetEffect(nullptr);
            ASSERT_EQ(effects.count(name), 1u) << name;
            EXPECT_EQ(rows.GetItemText(i, 3), effects.at(name));
        }
        EXPECT_EQ(slide->GetCaption(1)->GetEffect(nullptr), "");

        // A display name chosen in the cell names its effect.
        const auto& [name, display] = *effects.begin();
        EditCell(rows, 0, 3, display);
        EXPECT_EQ(slide->GetCaption(2)->GetEffect(nullptr), name);

        struct Fit {
            UINT command;
            double start, length;
        } fits[] = {{CDlgPicConfPage_Txt::ID_FIT_PICTURE, 1, 4},
                    {CDlgPicConfPage_Txt::ID_FIT_SLIDE, 0, slide->GetDuration()}};
        for (const Fit& f : fits) {
            tab.SendMessage(WM_COMMAND, f.command, 0);
            double start = 0, length = 0;
            slide->GetCaption(2)->GetTiming(&start, &length);
            EXPECT_DOUBLE_EQ(start, f.start);
            EXPECT_DOUBLE_EQ(length, f.length);
            slide->GetCaption(1)->GetTiming(&start, &length);
            EXPECT_DOUBLE_EQ(start, 0.25);
        }

        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(CDlgPicConfPage_Txt::kCommandMenu));
        HMENU popup = GetSubMenu(menu.GetSafeHmenu(), 0);
        CMenu* items = menu.GetSubMenu(0);
        for (bool selected : {false, true}) {
            SelectRows(rows, selected ? std::vector<int>{1} : std::vector<int>{});
            rows.ModifyMenu(CDlgPicConfPage_Txt::kCommandMenu, items);
            EXPECT_EQ((GetMenuState(popup, CDlgPicConfPage_Txt::ID_FIT_SLIDE, MF_BYCOMMAND) &
                       MF_GRAYED) != 0,
                      !selected);
        }
    });
}

// The title-safe switch toggles the overlay, and is refused with a warning
// while the preferences fit pictures into the safe area.
TEST_F(Captions, TitleSafeSwitch) {
    SlideList list;
    CSlide* slide = list.Add(picture);
    int boxes = 0;
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox&) {
        ++boxes;
        return IDOK;
    });
    Run<CDlgPicConfPage_Txt>(slide, [&](CDlgPicConf&, CDlgPicConfPage_Txt& tab) {
        tab.SendMessage(WM_COMMAND, CDlgPicConfPage_Txt::ID_TITLE_SAFE, 0);
        EXPECT_TRUE(CDlgPicConfPage_Txt::TitleSafe());
        EXPECT_TRUE(tab.WantsTVSafe());
        WriteSettingInt("TVSafeFit", 1);
        EXPECT_FALSE(tab.WantsTVSafe());
        tab.SendMessage(WM_COMMAND, CDlgPicConfPage_Txt::ID_TITLE_SAFE, 0);
        EXPECT_TRUE(CDlgPicConfPage_Txt::TitleSafe());
        EXPECT_EQ(boxes, 1);
        WriteSettingInt("TVSafeFit", 0);
    });
}

// The style copies give other captions the selected caption's face, size,
// flags and colours and keep their texts and timings: within the slide, to
// the selected slides, or to the whole album list. Applying the tab itself
// copies the captions.
TEST_F(Captions, StyleCopyScopes) {
    struct Case {
        UINT command;
        std::vector<bool> styled;  // slides 1 and 2 afterwards
    } cases[] = {
        {CDlgPicConfPage_Txt::ID_STYLE_SLIDE, {false, false}},
        {CDlgPicConfPage_Txt::ID_STYLE_SELECTED, {true, false}},
        {CDlgPicConfPage_Txt::ID_STYLE_ALBUM, {true, true}},
        {CDlgPicConfPage_Txt::ID_STYLE_PROJECT, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SlideList list;
        CSlide* edited = list.Add(picture);
        CTextCaption* source = AddCaption(edited, "source", 0, 1);
        source->GetText().SetFace("Courier New");
        source->GetText().SetSize(41);
        source->GetText().SetFlags(CStyledString::SS_ITALIC | CStyledString::SS_LEFT |
                                   CStyledString::SS_TOP);
        source->GetText().SetTextColor(RGB(1, 2, 3));
        source->GetText().SetOutlineWidth(5);
        AddCaption(edited, "neighbour", 1, 1);
        for (int i = 0; i < 2; ++i)
            AddCaption(list.Add(picture), "other", 2, 3);
        list.selected = {true, true, false};
        Run<CDlgPicConfPage_Txt>(edited, [&](CDlgPicConf&, CDlgPicConfPage_Txt& tab) {
            tab.GetList().SelectOnly(0);
            tab.SendMessage(WM_COMMAND, c.command, 0);
        });
        const CStyledString& neighbour = edited->GetCaption(1)->GetText();
        EXPECT_EQ(neighbour.GetFace(), "Courier New");
        EXPECT_EQ(neighbour.GetText(), "neighbour");
        for (int i = 1; i <= 2; ++i) {
            CSlide* slide = list.at(i);
            ASSERT_EQ(slide->GetCaptionCount(), 1);
            const CTextCaption* caption = slide->GetCaption(0);
            const CStyledString& text = caption->GetText();
            const bool styled = text.GetFace() == "Courier New" && text.GetSize() == 41 &&
                                text.GetFlags() == source->GetText().GetFlags() &&
                                text.GetTextColor() == RGB(1, 2, 3);
            EXPECT_EQ(styled, c.styled[size_t(i - 1)]) << "slide " << i;
            EXPECT_EQ(text.GetText(), "other");
            double start = 0;
            caption->GetTiming(&start, nullptr);
            EXPECT_DOUBLE_EQ(start, 2);
        }
    }

    // The tab applied as a whole copies the captions themselves.
    SlideList list;
    CSlide* edited = list.Add(picture);
    AddCaption(edited, "one", 0, 1);
    AddCaption(edited, "two", 1, 1);
    AddCaption(list.Add(picture), "old", 0, 1);
    Run<CDlgPicConfPage_Txt>(edited, [&](CDlgPicConf& sheet, CDlgPicConfPage_Txt&) {
        sheet.GetMainPage().SendMessage(WM_COMMAND, CDlgPicConfPage::ID_APPLY_TAB_ALBUM, 0);
    });
    ASSERT_EQ(list.at(1)->GetCaptionCount(), 2);
    EXPECT_EQ(list.at(1)->GetCaption(1)->GetText().GetText(), "two");
    EXPECT_EQ(edited->GetCaptionCount(), 2);
}

// The subtitle track shows while the Subtitle tab does and goes with it;
// the tab's editor edits the slide's subtitle, and applying the tab copies
// it to other slides.
TEST_F(Captions, SubtitleTabShowsTheSubtitleTrack) {
    SlideList list;
    CSlide* slide = list.Add(picture);
    CSlide* other = list.Add(picture);
    Run<CDlgPicConfPage_Subp>(slide, [&](CDlgPicConf& sheet, CDlgPicConfPage_Subp& tab) {
        CDlgPicConfPage& page = sheet.GetMainPage();
        CAlbumTextBuilder& layer = page.GetPreview().GetCaptionLayer();
        EXPECT_TRUE(layer.IsSubtitleShown());
        EXPECT_EQ(tab.GetEditor().GetString(), &slide->GetSubtitle());
        Show<CDlgPicConfPage_Txt>(page);
        EXPECT_FALSE(layer.IsSubtitleShown());
        Show<CDlgPicConfPage_Subp>(page);
        EXPECT_TRUE(layer.IsSubtitleShown());

        tab.GetEditor().GetEdit().SetWindowText("Slide %num%");
        Settle();
        EXPECT_EQ(slide->GetSubtitle().GetText(), "Slide %num%");
        CStyledString shown;
        ASSERT_TRUE(tab.BuildSubtitleText(shown, nullptr));
        EXPECT_EQ(shown.GetText(), "Slide 1");
        page.SendMessage(WM_COMMAND, CDlgPicConfPage::ID_APPLY_TAB_ALBUM, 0);
        EXPECT_EQ(other->GetSubtitle().GetText(), "Slide %num%");
    });
}

}  // namespace
