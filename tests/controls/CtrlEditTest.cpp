#include <gtest/gtest.h>

#include <QClipboard>

#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlMsgBox.h"
#include "platform/ui/SysColor.h"
#include "tests/controls/EditTest.h"

namespace {

// Counts what reaches WM_SETTEXT.
class CountingEdit : public CCtrlEditMasked {
public:
    using CCtrlEditMasked::CCtrlEditMasked;
    std::vector<std::string> setTexts;

protected:
    LRESULT OnSetText(const char* text) override {
        setTexts.push_back(text);
        return CCtrlEditMasked::OnSetText(text);
    }
};

TEST(CtrlEdit, EnterAndFocusLossReachTheOwnerOnce) {
    EditOwner owner;
    CCtrlEdit edit;
    Place(edit, owner);
    Type(edit, "ab\r");
    EXPECT_EQ(edit.GetText(), "ab");
    ASSERT_EQ(owner.notes.size(), 1u);
    EXPECT_EQ(owner.notes[0], std::make_pair(WPARAM(13), LPARAM(kEditId)));
    owner.SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(owner.notes.size(), 2u);
    EXPECT_EQ(owner.notes[1], std::make_pair(WPARAM(0), LPARAM(kEditId)));
}

TEST(CtrlEdit, SetTextSendsASecondSetTextOnlyForInvalidText) {
    EditOwner owner;
    CountingEdit edit("####");
    Place(edit, owner);
    edit.SetWindowText("12");
    EXPECT_EQ(edit.setTexts, (std::vector<std::string>{"12"}));
    edit.setTexts.clear();
    edit.SetWindowText("1a23");
    EXPECT_EQ(edit.setTexts, (std::vector<std::string>{"1a23", "1"}));
    EXPECT_EQ(edit.GetText(), "1");
}

TEST(CtrlEdit, CutCopiesOnlyASelection) {
    EditOwner owner;
    CCtrlEdit edit;
    Place(edit, owner);
    QApplication::clipboard()->setText("kept");
    Start(edit, "hello", 2);
    edit.Cut();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_EQ(edit.GetText(), "hello");
    edit.SetSel(1, 3);
    edit.Cut();
    EXPECT_EQ(QApplication::clipboard()->text(), "el");
    EXPECT_EQ(edit.GetText(), "hlo");
}

TEST(CtrlEdit, ClearDeletesThroughTheBehavioursDeleteRules) {
    EditOwner owner;
    CCtrlEditMasked edit("####");
    Place(edit, owner);
    Start(edit, "1234", 0);
    edit.SetSel(1, 2);
    edit.Clear();
    EXPECT_EQ(edit.GetText(), "1234");  // not at the end: kept aligned
    edit.SetSel(2, 4);
    edit.Clear();
    EXPECT_EQ(edit.GetText(), "12");
}

TEST(CtrlEdit, PasteLeavesTheValidFormAndTheCaret) {
    EditOwner owner;
    CCtrlEditMasked edit("####");
    Place(edit, owner);
    Start(edit, "12", 2);
    QApplication::clipboard()->setText("3x4");
    // Ctrl+V reaches the edit as its paste.
    QTest::keyClick(edit.GetLineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.GetText(), "123");
    EXPECT_EQ(Sel(edit), "2-2");
}

TEST(CtrlEdit, ColoursAreTheSystemsUntilTheOwnerSetsThem) {
    EditOwner owner;
    CCtrlEdit edit;
    Place(edit, owner);
    const QPalette before = edit.GetLineEdit()->palette();
    EXPECT_EQ(before.color(QPalette::Base).rgb() & 0xFFFFFF,
              qRgb(GetRValue(GetSysColor(COLOR_WINDOW)), GetGValue(GetSysColor(COLOR_WINDOW)),
                   GetBValue(GetSysColor(COLOR_WINDOW))) &
                  0xFFFFFF);
    edit.SetBackColor(RGB(10, 20, 30));
    edit.SetTextColor(RGB(200, 0, 0));
    const QPalette after = edit.GetLineEdit()->palette();
    EXPECT_EQ(after.color(QPalette::Base), QColor(10, 20, 30));
    EXPECT_EQ(after.color(QPalette::Text), QColor(200, 0, 0));
    EXPECT_EQ(edit.GetBackColor(), RGB(10, 20, 30));
}

// Disabled, an edit greys its text on the face, as the system's does,
// whatever colours its owner gave it.
TEST(CtrlEdit, ADisabledEditGreysItsTextOnTheFace) {
    EditOwner owner;
    CCtrlEdit edit;
    Place(edit, owner);
    edit.SetTextColor(RGB(200, 0, 0));
    edit.SetWindowText("Disabled");
    edit.EnableWindow(FALSE);
    auto colour = [](int index) {
        const COLORREF c = GetSysColor(index);
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    const QPalette p = edit.GetLineEdit()->palette();
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), colour(COLOR_GRAYTEXT));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base), colour(COLOR_BTNFACE));
    const QImage shot = edit.GetLineEdit()->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            red += QColor(shot.pixel(x, y)) == QColor(200, 0, 0);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, shot.height() / 2)), colour(COLOR_BTNFACE));
}

// A window's widget takes its children's widgets down with it, here while
// the edit has the focus and a check to run when the focus leaves. The edit
// object stays: it lets go of its line edit, and a window being taken down
// runs no check (no beep, correction or message box from a destructor).
TEST(CtrlEdit, TheParentsWidgetMayGoFirst) {
    int beeps = 0, boxes = 0;
    SetMessageBeepHook([&](UINT) { ++beeps; });
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox&) {
        ++boxes;
        return IDOK;
    });
    EditOwner top;
    auto panel = std::make_unique<EditOwner>(&top);
    CCtrlEditNumeric edit(3, 0);
    edit.SetRange(1, 10);
    edit.ChangeFlags(0x55, 0);  // beep, correct, tell and take the focus back
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 200, 30}, panel.get(), kEditId));
    top.GetWidget()->show();
    QApplication::setActiveWindow(top.GetWidget());
    edit.SetFocus();
    Deliver();
    ASSERT_EQ(QApplication::focusWidget(), edit.GetLineEdit());
    Type(edit, "50");
    panel.reset();
    Deliver();
    EXPECT_EQ(edit.GetLineEdit(), nullptr);
    EXPECT_EQ(edit.GetText(), "");
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(boxes, 0);
    // With nothing to show, the edit still answers.
    edit.SetWindowText("7");
    edit.SetSel(0, -1);
    edit.Paste();
    edit.Undo();
    edit.Clear();
    EXPECT_EQ(edit.GetText(), "");
    EXPECT_EQ(Sel(edit), "0-0");
    SetMessageBeepHook(nullptr);
    CCtrlMsgBox::SetTestSeam(nullptr);
}

struct MaskCase {
    const char* mask;
    const char* start;
    int caret;
    const char* keys;
    const char* text;
    int after;
    std::vector<WPARAM> notes;   // the owner messages the keys send
    const char* clip = nullptr;  // what '\x16' pastes
};

TEST(CtrlEditMasked, TypingFollowsTheMask) {
    const MaskCase cases[] = {
        {"(###) ###-####", "", 0, "5", "(5", 2, {}},  // the bracket is typed for the user
        {"(###) ###-####", "", 0, "555123", "(555) 123", 9, {}},
        {"##-##", "12", 2, "3", "12-3", 4, {}},
        {"##-##", "12-3", 4, "45", "12-34", 5, {}},  // past the mask nothing goes in
        {"####", "1234", 1, "9", "1934", 2, {}},     // overwrite, never insert
        {"####", "12", 2, "x", "12", 2, {}},
        {"####", "123", 3, "\b", "12", 2, {}},     // backspace at the end deletes
        {"####", "123", 1, "\b", "123", 0, {}},    // elsewhere it only moves left
        {"####", "123", 1, "\x7f", "123", 1, {}},  // Delete only at the end
        {"####", "123", 2, "\x7f", "12", 2, {}},
        {"", "ab", 2, "-c", "ab-c", 4, {}},  // no mask: a plain edit
        // A paste goes in where the caret is and is cut to the mask; the
        // caret stays.
        {"##-##", "1", 1, "\x16", "12-3", 1, {}, "2-3x4"},
        {"(###) ###-####", "", 0, "\x16", "", 0, {}, "555"},  // no bracket: nothing fits
        {"##-##", "12", 2, "\r", "12", 2, {13}},
        {"##-##", "12", 2, "\t", "12", 2, {0}},  // the focus leaves
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.start + " + " + c.keys);
        EditOwner owner;
        CCtrlEditMasked edit(c.mask);
        Place(edit, owner);
        Start(edit, c.start, c.caret);
        Clip(c.clip);
        Type(edit, c.keys);
        EXPECT_EQ(edit.GetText(), c.text);
        EXPECT_EQ(Caret(edit), c.after);
        EXPECT_EQ(owner.Codes(), c.notes);
    }
}

TEST(CtrlEditMasked, SymbolsCanBeReplaced) {
    EditOwner owner;
    CCtrlEditMasked edit("######");
    Place(edit, owner);
    edit.GetSymbolArray().clear();
    edit.GetSymbolArray().emplace_back(
        '#', [](int c) { return std::isxdigit(c); }, [](int c) { return std::toupper(c); });
    Type(edit, "0a1G");
    EXPECT_EQ(edit.GetText(), "0A1");
    edit.SetWindowText("0A1B2C9");
    EXPECT_EQ(edit.GetText(), "0A1B2C");
    edit.SetMask("");
    edit.SetWindowText("any text");
    EXPECT_EQ(edit.ComposeValidText(), "any text");
}

}  // namespace
