#include <gtest/gtest.h>

#include <QLocale>

#include "controls/CtrlEditMultiMasked.h"
#include "tests/controls/EditTest.h"

namespace {

QString LocalDate(const char* text, const CCtrlEdit::DateBehavior& date) {
    QString s = QString::fromUtf8(text);
    s.replace('/', date.GetDateSeparator());
    return s;
}

TEST(CtrlEditDateTime, TypingFillsSeparatorsAndTheSpace) {
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    edit.SetMask("##/##/#### ##:##");
    auto& dt = edit.GetDateTimeBehavior();
    dt.Set24HourFormat(TRUE);
    Place(edit, owner);
    const bool df = dt.IsDayFirst();
    Type(edit, df ? "311220201430" : "123120201430");
    EXPECT_EQ(edit.GetQText(), LocalDate(df ? "31/12/2020 14:30" : "12/31/2020 14:30", dt));

    // A digit at the space: the space is written and the digit starts the
    // hours; in 12-hour form a 3 there is 03.
    dt.Set24HourFormat(FALSE);
    Start(edit, "", 0);
    Type(edit, "01022020");
    ASSERT_EQ(Caret(edit), 10);
    Type(edit, "3");
    EXPECT_EQ(edit.GetQText(), LocalDate("01/02/2020 03", dt));
}

TEST(CtrlEditDateTime, ArrowsChangeTheFieldUnderTheCaret) {
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    edit.SetMask("##/##/#### ##:##");
    auto& dt = edit.GetDateTimeBehavior();
    dt.Set24HourFormat(TRUE);
    Place(edit, owner);
    edit.SetWindowText(LocalDate("10/10/2020 14:30", dt));
    edit.SetSel(14, 14);
    Type(edit, std::string(1, kUp));
    EXPECT_EQ(edit.GetQText(), LocalDate("10/10/2020 14:31", dt));
    edit.SetSel(8, 8);
    Type(edit, std::string(1, kDown));
    EXPECT_EQ(edit.GetQText(), LocalDate("10/10/2019 14:31", dt));
}

TEST(CtrlEditDateTime, TimeIsCheckedAgainstTheCombinedBounds) {
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    edit.SetMask("##/##/#### ##:##");
    auto& dt = edit.GetDateTimeBehavior();
    dt.Set24HourFormat(TRUE);
    dt.SetDateRange(EditDateTime::Make(2020, 1, 1), EditDateTime::Make(2020, 12, 31));
    dt.SetTimeRange(EditDateTime::Make(1899, 12, 30, 12, 0),
                    EditDateTime::Make(1899, 12, 30, 13, 0));
    Place(edit, owner);
    const struct {
        int month, day, hour;
        bool valid;
    } cases[] = {
        {6, 1, 14, true},  // the time range bounds the first and last days only
        {1, 1, 11, false}, {1, 1, 12, true}, {12, 31, 13, true}, {12, 31, 14, false},
    };
    for (const auto& c : cases) {
        const QString text = dt.FormatDate(2020, c.month, c.day) + QString(" %1:00").arg(c.hour);
        edit.SetWindowText(text);
        EXPECT_EQ(edit.GetQText(), text);
        EXPECT_EQ(bool(dt.IsValid()), c.valid) << text.toStdString();
    }
}

TEST(CtrlEditMultiMasked, TheMaskChoosesTheBehaviour) {
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    Place(edit, owner);
    CCtrlEdit::Behavior* const text = &edit.GetTextBehavior();
    CCtrlEdit::Behavior* const number = &edit.GetNumericBehavior();
    CCtrlEdit::Behavior* const masked = &edit.GetMaskedBehavior();
    CCtrlEdit::Behavior* const dateTime = &edit.GetDateTimeBehavior();
    const QChar point = edit.GetNumericBehavior().GetDecimalPoint();
    const bool comma = point == ',';
    // A mask's characters are the locale's: where neither separator is a
    // dot, "$#,###.##" is no number.
    const bool dot = point == '.' || edit.GetNumericBehavior().GetGroupSeparator() == '.';
    const struct {
        const char* mask;
        CCtrlEdit::Behavior* behaviour;
    } cases[] = {
        {"XXXXXXXX", text},
        {"$#,###.##", dot ? number : masked},
        {"#,###", number},
        {"##.#,", masked},
        {"(###) ###-####", masked},
        {"##/##/#### ##:##:##", dateTime},
        {"##:##", dateTime},
        {"######", number},
        {"", text},
    };
    for (const auto& c : cases) {
        edit.SetMask(c.mask);
        EXPECT_EQ(edit.GetActiveBehavior(), c.behaviour) << c.mask;
    }
    edit.SetMask(dot ? "$#,###.##" : "$#\u202F###,##");
    EXPECT_EQ(edit.GetActiveBehavior(), number);
    EXPECT_EQ(edit.GetNumericBehavior().GetPrefix(), "$");
    EXPECT_EQ(edit.GetNumericBehavior().GetMaxWholeDigits(), 4);
    EXPECT_EQ(edit.GetNumericBehavior().GetMaxDecimalPlaces(), 2);
    EXPECT_EQ(edit.GetNumericBehavior().GetDigitsInGroup(), 3);
    edit.SetMask("#,###");
    EXPECT_EQ(edit.GetNumericBehavior().GetMaxWholeDigits(), comma ? 1 : 4);
}

TEST(CtrlEditMultiMasked, FreeTextRefusesTheTenCharacters) {
    int beeps = 0;
    SetMessageBeepHook([&](UINT) { ++beeps; });
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    Place(edit, owner);
    edit.SetMask("XXXXXXXX");
    Type(edit, "a:b\\c%d*e?fgh");
    EXPECT_EQ(edit.GetText(), "abcdefgh");
    EXPECT_EQ(beeps, 5);
    edit.SetWindowText("<x>\"y'+");
    EXPECT_EQ(edit.GetText(), "xy");
    SetMessageBeepHook(nullptr);
}

TEST(CtrlEditMultiMasked, DateOnlyStaysDateOnly) {
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    Place(edit, owner);
    auto& dt = edit.GetDateTimeBehavior();
    edit.SetMask("##/##/####");
    edit.SetWindowText(dt.FormatDate(2021, 3, 4) + " 10:20");
    EXPECT_EQ(edit.GetQText(), dt.FormatDate(2021, 3, 4));
    edit.SetMask("##/##/#### ##:##");
    edit.SetWindowText(dt.FormatDate(2021, 3, 4) + " 10:20");
    EXPECT_EQ(edit.GetQText(), dt.FormatDate(2021, 3, 4));
}

TEST(CtrlEditMultiMasked, TimeMasks) {
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    Place(edit, owner);
    auto& dt = edit.GetDateTimeBehavior();
    edit.SetMask("##:##.##");
    dt.SetSeconds(75.5);
    EXPECT_EQ(edit.GetText(), "01:15.50");
    EXPECT_DOUBLE_EQ(dt.GetSeconds(), 75.5);
    Start(edit, "", 0);
    Type(edit, "0161");  // 61 is no second: the 6 is refused
    Type(edit, "59");
    EXPECT_EQ(edit.GetText(), "01:15.9");

    CCtrlEditMultiMasked clock;
    Place(clock, owner);
    clock.SetMask("##:##");
    clock.GetDateTimeBehavior().Set24HourFormat(TRUE);
    clock.SetWindowText(" ");  // the current time only
    EXPECT_EQ(clock.GetText().size(), 5u) << clock.GetText();
    EXPECT_TRUE(clock.GetDateTimeBehavior().IsValid());
    clock.SetMask("##:##:##");
    clock.SetWindowText("07:08:09");
    EXPECT_EQ(clock.GetText(), "07:08:09");
}

}  // namespace
