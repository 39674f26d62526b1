// The caption text editor: the size list, the tool-bar buttons the options
// keep, what each button writes into the string, and one change message per
// burst of changes on a fake timer.
#include "editors/CtrlTxtEdit.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/StyledString.h"

namespace {

constexpr UINT kChangeMsg = WM_USER + 1;

// A parent that counts the editor's change messages.
class Owner : public CWnd {
public:
    int changes = 0;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kChangeMsg) {
            ++changes;
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

// The change timer as the editor arms and stops it.
struct FakeTimer {
    bool armed = false;
    int starts = 0;
    UINT ms = 0;
};

class TxtEdit : public ::testing::Test {
protected:
    void SetUp() override {
        CCtrlTxtEdit::SetTimerSeam({[this](CCtrlTxtEdit&, UINT_PTR, UINT ms) {
                                        timer.armed = true;
                                        ++timer.starts;
                                        timer.ms = ms;
                                    },
                                    [this](CCtrlTxtEdit&, UINT_PTR) { timer.armed = false; }});
        owner.Create("owner", WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 600, 300}, nullptr, 0);
    }
    void TearDown() override {
        edit.reset();
        CCtrlTxtEdit::SetTimerSeam({});
        CCtrlTxtEdit::SetColourSeam({});
    }

    CCtrlTxtEdit& Make(int options, UINT menu = 0) {
        edit = std::make_unique<CCtrlTxtEdit>();
        edit->SetPlaceholderMenu(menu);
        EXPECT_TRUE(edit->Create(&owner, RECT{0, 0, 560, 240}, 100, options, kChangeMsg));
        return *edit;
    }

    // Fires the timer when the editor armed it, and lets the post arrive.
    void Fire() {
        if (timer.armed)
            edit->SendMessage(WM_TIMER, CCtrlTxtEdit::kChangeTimer, 0);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    void ClickButton(UINT id) {
        CToolBar& bar = edit->GetToolBar();
        RECT r{};
        ASSERT_TRUE(bar.GetItemRect(bar.CommandToIndex(id), &r)) << id;
        QTest::mouseClick(bar.GetWidget(), Qt::LeftButton, {},
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    static std::vector<std::string> Rows(CCtrlComboBox& list) {
        std::vector<std::string> rows;
        for (int i = 0; i < list.GetCount(); ++i)
            rows.push_back(list.GetLBText(i));
        return rows;
    }

    Owner owner;
    std::unique_ptr<CCtrlTxtEdit> edit;
    FakeTimer timer;
};

// A size between two rows gets its own row, selected; one above the largest
// row leaves the list without a selection.
TEST_F(TxtEdit, SizeListInsertsSizesBetweenRows) {
    CCtrlTxtEdit& e = Make(3);
    CStyledString text;
    text.SetSize(13);
    e.SetString(&text);
    CCtrlComboBox& sizes = e.GetSizeList();
    const std::vector<std::string> rows = Rows(sizes);
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[4], "12 px");
    EXPECT_EQ(rows[5], "13 px");
    EXPECT_EQ(rows[6], "14 px");
    EXPECT_EQ(sizes.GetCurSel(), 5);
    EXPECT_EQ(sizes.GetItemData(5), 13u);

    text.SetSize(100);
    e.SetString(&text);
    EXPECT_EQ(sizes.GetCurSel(), -1);
    EXPECT_EQ(sizes.GetCount(), 18);
    text.SetSize(72);
    e.SetString(&text);
    EXPECT_EQ(sizes.GetLBText(sizes.GetCurSel()), "72 px");

    // Choosing a row writes its size.
    sizes.SetCurSel(2);
    e.SendMessage(WM_COMMAND, MAKEWPARAM(CCtrlTxtEdit::kSizeId, CBN_SELENDOK),
                  LPARAM(sizes.GetSafeHwnd()));
    EXPECT_EQ(text.GetSize(), 10);
}

// Five changes in a row arm the one 200 ms timer five times and bring one
// change message when it fires; nothing is posted before.
TEST_F(TxtEdit, BurstOfTypingPostsOneChange) {
    CCtrlTxtEdit& e = Make(7);
    CStyledString text;
    e.SetString(&text);
    EXPECT_EQ(timer.starts, 0) << "showing a string is no change";
    e.GetEdit().SetFocus();
    for (char c : std::string("Hello"))
        QTest::keyClick(e.GetEdit().GetTextEdit(), c);
    EXPECT_EQ(text.GetText(), "Hello");
    EXPECT_EQ(timer.starts, 5);
    EXPECT_EQ(timer.ms, 200u);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(owner.changes, 0);
    Fire();
    EXPECT_EQ(owner.changes, 1);
    EXPECT_FALSE(timer.armed);
    Fire();
    EXPECT_EQ(owner.changes, 1);

    // Without a string nothing is written and nothing is armed.
    e.SetString(nullptr);
    timer.starts = 0;
    e.GetEdit().SetWindowText("x");
    e.SendMessage(WM_COMMAND, CCtrlTxtEdit::ID_BOLD, 0);
    EXPECT_EQ(timer.starts, 0);
    EXPECT_EQ(text.GetText(), "Hello");
}

// The alignment buttons of a group are one choice: a click sets its bit in
// the group's mask, keeps the other group's bits and releases the others.
TEST_F(TxtEdit, AlignmentButtonsSetTheirMask) {
    CCtrlTxtEdit& e = Make(3);
    CToolBar& bar = e.GetToolBar();
    CStyledString text;
    text.SetFlags(CStyledString::SS_LEFT | CStyledString::SS_BOTTOM | CStyledString::SS_BOLD);
    e.SetString(&text);
    EXPECT_TRUE(bar.IsButtonChecked(CCtrlTxtEdit::ID_ALIGN_LEFT));
    EXPECT_TRUE(bar.IsButtonChecked(CCtrlTxtEdit::ID_ALIGN_BOTTOM));
    EXPECT_TRUE(bar.IsButtonChecked(CCtrlTxtEdit::ID_BOLD));

    struct Case {
        UINT button;
        int flags;
    } cases[] = {
        {CCtrlTxtEdit::ID_ALIGN_RIGHT, CStyledString::SS_RIGHT | CStyledString::SS_BOTTOM},
        {CCtrlTxtEdit::ID_ALIGN_CENTER, CStyledString::SS_CENTER | CStyledString::SS_BOTTOM},
        {CCtrlTxtEdit::ID_ALIGN_TOP, CStyledString::SS_CENTER | CStyledString::SS_TOP},
        {CCtrlTxtEdit::ID_ALIGN_MIDDLE, CStyledString::SS_CENTER | CStyledString::SS_MIDDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ClickButton(c.button);
        EXPECT_EQ(text.GetFlags(), c.flags | CStyledString::SS_BOLD);
        for (UINT id : {CCtrlTxtEdit::ID_ALIGN_LEFT, CCtrlTxtEdit::ID_ALIGN_CENTER,
                        CCtrlTxtEdit::ID_ALIGN_RIGHT, CCtrlTxtEdit::ID_ALIGN_TOP,
                        CCtrlTxtEdit::ID_ALIGN_MIDDLE, CCtrlTxtEdit::ID_ALIGN_BOTTOM}) {
            const bool bitOn = (c.flags & [&] {
                                   switch (id) {
                                       case CCtrlTxtEdit::ID_ALIGN_LEFT:
                                           return 0x10;
                                       case CCtrlTxtEdit::ID_ALIGN_CENTER:
                                           return 0x20;
                                       case CCtrlTxtEdit::ID_ALIGN_RIGHT:
                                           return 0x40;
                                       case CCtrlTxtEdit::ID_ALIGN_TOP:
                                           return 0x80;
                                       case CCtrlTxtEdit::ID_ALIGN_MIDDLE:
                                           return 0x100;
                                       default:
                                           return 0x200;
                                   }
                               }()) != 0;
            EXPECT_EQ(bar.IsButtonChecked(id) != FALSE, bitOn) << id;
        }
    }
}

// Style buttons toggle their flag; the outline switches between width 5
// and 0; a colour picked differently is taken, the same one changes nothing.
TEST_F(TxtEdit, StyleButtonsAndColours) {
    CCtrlTxtEdit& e = Make(7);
    CStyledString text;
    text.SetFlags(0);
    e.SetString(&text);
    ClickButton(CCtrlTxtEdit::ID_ITALIC);
    ClickButton(CCtrlTxtEdit::ID_UNDERLINE);
    EXPECT_EQ(text.GetFlags(), CStyledString::SS_ITALIC | CStyledString::SS_UNDERLINE);
    ClickButton(CCtrlTxtEdit::ID_ITALIC);
    EXPECT_EQ(text.GetFlags(), CStyledString::SS_UNDERLINE);
    int width = -1;
    ClickButton(CCtrlTxtEdit::ID_OUTLINE);
    text.GetOutline(nullptr, &width);
    EXPECT_EQ(width, 5);
    ClickButton(CCtrlTxtEdit::ID_OUTLINE);
    text.GetOutline(nullptr, &width);
    EXPECT_EQ(width, 0);

    COLORREF pick = RGB(10, 20, 30);
    CCtrlTxtEdit::SetColourSeam([&](COLORREF) { return pick; });
    timer.starts = 0;
    ClickButton(CCtrlTxtEdit::ID_TEXT_COLOUR);
    EXPECT_EQ(text.GetTextColor(), RGB(10, 20, 30));
    EXPECT_EQ(timer.starts, 1);
    ClickButton(CCtrlTxtEdit::ID_TEXT_COLOUR);
    EXPECT_EQ(timer.starts, 1) << "the same colour is no change";
    pick = RGB(1, 2, 3);
    ClickButton(CCtrlTxtEdit::ID_OUTLINE_COLOUR);
    COLORREF outline = 0;
    text.GetOutline(&outline, nullptr);
    EXPECT_EQ(outline, RGB(1, 2, 3));
}

// The options decide which buttons stay: 3 keeps the text colour and the
// vertical buttons without a placeholder button; 0 removes all three kinds;
// 7 with a menu shows the placeholder button, whose commands insert the
// placeholder texts at the caret.
TEST_F(TxtEdit, OptionBitsKeepButtons) {
    struct Case {
        int options;
        UINT menu;
        bool colour, vertical, placeholder, effects;
    } cases[] = {
        {3, 0, true, true, false, false},
        {0, 0, false, false, false, false},
        {7, 217, true, true, true, false},
        {8, 0, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CCtrlTxtEdit& e = Make(c.options, c.menu);
        CToolBar& bar = e.GetToolBar();
        EXPECT_EQ(bar.CommandToIndex(CCtrlTxtEdit::ID_TEXT_COLOUR) >= 0, c.colour);
        for (UINT id : {CCtrlTxtEdit::ID_ALIGN_TOP, CCtrlTxtEdit::ID_ALIGN_MIDDLE,
                        CCtrlTxtEdit::ID_ALIGN_BOTTOM})
            EXPECT_EQ(bar.CommandToIndex(id) >= 0, c.vertical) << id;
        EXPECT_GE(bar.CommandToIndex(CCtrlTxtEdit::ID_OUTLINE_COLOUR), 0);
        EXPECT_EQ(e.GetPlaceholderButton().GetWidget() != nullptr, c.placeholder);
        EXPECT_EQ(e.GetEffectList().GetWidget() != nullptr, c.effects);
        if (c.effects)
            EXPECT_EQ(Rows(e.GetEffectList()), std::vector<std::string>{"No Effect"});
        EXPECT_EQ(e.GetEdit().IsWindowVisible() != FALSE, true);
        EXPECT_GT(e.GetFontList().GetCount(), 0);
        EXPECT_GE(e.GetFontList().FindStringExact(-1, "Arial"), 0);
    }

    CCtrlTxtEdit& e = Make(7, 217);
    ASSERT_FALSE(e.GetPlaceholders().empty());
    EXPECT_EQ(e.GetPlaceholders().at(32952), "%file%");
    CStyledString text;
    text.SetText("Photo: ");
    e.SetString(&text);
    e.GetEdit().SetSel(-1, -1);
    e.SendMessage(WM_COMMAND, 32952, 0);
    EXPECT_EQ(text.GetText(), "Photo: %file%");
}

// The hidden-edit option and Escape: the edit starts hidden, and Escape is
// taken before the dialog around the editor sees it.
TEST_F(TxtEdit, HiddenEditAndEscape) {
    CCtrlTxtEdit& e = Make(0x10);
    EXPECT_FALSE(e.GetEdit().IsWindowVisible());
    MSG msg{};
    msg.hwnd = e.GetEdit().GetSafeHwnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_ESCAPE;
    EXPECT_TRUE(e.PreTranslateMessage(&msg));
    msg.wParam = 'A';
    EXPECT_FALSE(e.PreTranslateMessage(&msg));
}

}  // namespace
