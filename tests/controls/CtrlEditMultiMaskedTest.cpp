/*
 * Drives an edit whose mask picks one of four behaviours (free text, number, fixed mask, date and
 * time) and checks which one is chosen and what it then makes of keys, pastes and set text. The
 * tests reach a behaviour through the edit's getters to set its formats and ranges, while input
 * goes through the edit itself, placed in an owner that records the messages it gets. Expected
 * dates are built for the running locale, either by LocalDate from a text with slashes or by the
 * behaviour's own FormatDate.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "controls/CtrlEditMultiMasked.h"
#include "tests/controls/EditTest.h"

namespace {

// Only the separator is changed, not the order of day and month. A caller must swap those first or
// use a date that reads the same both ways, such as 10/10.
QString LocalDate(const char* text, const CCtrlEdit::DateBehavior& date) {
    QString s = QString::fromUtf8(text);
    s.replace('/', date.GetDateSeparator());
    return s;
}

TEST(CtrlEditDateTime, TypingFillsSeparatorsAndTheSpace) {
    // Keys and texts day first; where the locale writes the month first, the
    // two are swapped in both.
    const struct {
        bool twentyFour;
        const char* start;  // typed
        // Set after the start text is typed, so it counts the separators the edit has written:
        // "01022020" has become "01/02/2020", and 10 is its end.
        int caret;
        const char* keys;
        const char* text;
        int after;
        std::vector<WPARAM> notes;   // the owner messages the keys send
        const char* clip = nullptr;  // what '\x16' pastes
    } cases[] = {
        {true, "", 0, "311220201430", "31/12/2020 14:30", 16, {}},
        // A digit at the space: the space is written and the digit starts
        // the hours; in 12-hour form a 3 there is 03.
        {false, "01022020", 10, "3", "01/02/2020 03", 13, {}},
        {true, "01022020", 10, " 14", "01/02/2020 14", 13, {}},
        {true, "010220201430", 15, "\x7f", "01/02/2020 14:3", 15, {}},
        {true, "010220201430", 12, "\x7f\b", "01/02/2020 14:30", 11, {}},
        {true, "", 0, "\x16", "01/02/2020 14:30", 0, {}, "01/02/2020 14:30"},
        {true, "", 0, "\x16", "31/12/2020 23:59", 0, {}, "31/12/2020 25:61"},
        {true, "010220201430", 16, "\r\t", "01/02/2020 14:30", 16, {13, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.keys);
        EditOwner owner;
        CCtrlEditMultiMasked edit;
        edit.SetMask("##/##/#### ##:##");
        auto& dt = edit.GetDateTimeBehavior();
        dt.Set24HourFormat(c.twentyFour);
        Place(edit, owner);
        // The month first: the first two digits swapped with the next two,
        // past a separator in a text (gap 1) or none in typed digits.
        const bool df = dt.IsDayFirst();
        // With the month first, "01022020" and gap 0 give "02012020", and "01/02/2020" and gap 1
        // give "02/01/2020". Anything shorter than both fields, such as " 14" or the control keys,
        // comes back unchanged, so the same function serves the start, the keys and the expected
        // text.
        auto order = [df](std::string s, std::size_t gap) {
            if (!df && s.size() >= 4 + gap)
                s = s.substr(2 + gap, 2) + s.substr(2, gap) + s.substr(0, 2) + s.substr(4 + gap);
            return s;
        };
        Type(edit, order(c.start, 0));
        edit.SetSel(c.caret, c.caret);
        // The pasted text must have the locale's order and separator, as the expected text has.
        if (c.clip)
            Clip(LocalDate(order(c.clip, 1).c_str(), dt));
        Type(edit, order(c.keys, 0));
        EXPECT_EQ(edit.GetQText(), LocalDate(order(c.text, 1).c_str(), dt));
        EXPECT_EQ(Caret(edit), c.after);
        EXPECT_EQ(owner.Codes(), c.notes);
    }
}

TEST(CtrlEditDateTime, ArrowsChangeTheFieldUnderTheCaret) {
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    edit.SetMask("##/##/#### ##:##");
    auto& dt = edit.GetDateTimeBehavior();
    dt.Set24HourFormat(TRUE);
    Place(edit, owner);
    // Day and month are both 10, so the text is right whichever the locale writes first.
    edit.SetWindowText(LocalDate("10/10/2020 14:30", dt));
    // Position 14 is just before the minutes: ten characters of date, a space, two of hours and
    // the colon come first.
    edit.SetSel(14, 14);
    Type(edit, std::string(1, kUp));
    EXPECT_EQ(edit.GetQText(), LocalDate("10/10/2020 14:31", dt));
    // The year fills positions 6 to 9, so 8 is inside it. The minute raised before must survive
    // this change.
    edit.SetSel(8, 8);
    Type(edit, std::string(1, kDown));
    EXPECT_EQ(edit.GetQText(), LocalDate("10/10/2019 14:31", dt));
}

// Date and time ranges join into one span, here from 1 January 12:00 to 31 December 13:00, both
// ends included. So 14:00 is valid on 1 June but not on 31 December.
TEST(CtrlEditDateTime, TimeIsCheckedAgainstTheCombinedBounds) {
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    edit.SetMask("##/##/#### ##:##");
    auto& dt = edit.GetDateTimeBehavior();
    dt.Set24HourFormat(TRUE);
    dt.SetDateRange(EditDateTime::Make(2020, 1, 1), EditDateTime::Make(2020, 12, 31));
    // 30 December 1899 is day zero of OLE dates, so these two values stand for a bare 12:00 and
    // 13:00.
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
        // A text out of range is still kept as set; only IsValid tells the difference.
        EXPECT_EQ(edit.GetQText(), text);
        EXPECT_EQ(bool(dt.IsValid()), c.valid) << text.toStdString();
    }
}

// One edit goes through all the masks, so each row also checks the switch from the behaviour
// before it.
TEST(CtrlEditMultiMasked, TheMaskChoosesTheBehaviour) {
    EditOwner owner;
    CCtrlEditMultiMasked edit;
    Place(edit, owner);
    // Held as pointers to the common base, so that they compare directly with what
    // GetActiveBehavior returns.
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
    // The second form is for a locale with a narrow no-break space between groups and a decimal
    // comma. Both give one and three whole digits, two decimals and the prefix.
    edit.SetMask(dot ? "$#,###.##" : "$#\u202F###,##");
    EXPECT_EQ(edit.GetActiveBehavior(), number);
    EXPECT_EQ(edit.GetNumericBehavior().GetPrefix(), "$");
    EXPECT_EQ(edit.GetNumericBehavior().GetMaxWholeDigits(), 4);
    EXPECT_EQ(edit.GetNumericBehavior().GetMaxDecimalPlaces(), 2);
    EXPECT_EQ(edit.GetNumericBehavior().GetDigitsInGroup(), 3);
    edit.SetMask("#,###");
    // Where the comma is the decimal point, the mask means one whole digit and three decimals;
    // elsewhere the comma groups four whole digits.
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
    // Set text is filtered too. These five, < > " ' and +, complete the ten.
    edit.SetWindowText("<x>\"y'+");
    EXPECT_EQ(edit.GetText(), "xy");
    // The hook refers to the local counter, so it must be gone before the test returns.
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
    // A wider mask does not bring the time back: once the behaviour is date only, the same text
    // still loses its " 10:20".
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
    // 75.5 seconds are one minute, 15 seconds and 50 hundredths in this mask.
    dt.SetSeconds(75.5);
    EXPECT_EQ(edit.GetText(), "01:15.50");
    EXPECT_DOUBLE_EQ(dt.GetSeconds(), 75.5);
    Start(edit, "", 0);
    Type(edit, "0161");  // 61 is no second: the 6 is refused
    // The text stands at "01:1". The 5 completes the seconds, and the 9 starts the fraction behind
    // a dot the edit writes itself.
    Type(edit, "59");
    EXPECT_EQ(edit.GetText(), "01:15.9");

    CCtrlEditMultiMasked clock;
    Place(clock, owner);
    clock.SetMask("##:##");
    clock.GetDateTimeBehavior().Set24HourFormat(TRUE);
    clock.SetWindowText(" ");  // the current time only
    // The clock decides the digits, so only the length of "hh:mm" and the validity can be checked.
    EXPECT_EQ(clock.GetText().size(), 5u) << clock.GetText();
    EXPECT_TRUE(clock.GetDateTimeBehavior().IsValid());
    clock.SetMask("##:##:##");
    clock.SetWindowText("07:08:09");
    EXPECT_EQ(clock.GetText(), "07:08:09");
}

}  // namespace
