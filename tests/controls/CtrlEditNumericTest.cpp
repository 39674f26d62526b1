/*
 * Checks the number edit, and at the end the alphanumeric one, against tables of input and
 * expected text, caret, owner messages, beeps and message boxes. Number tables are mostly written
 * with a decimal point and commas, and Local turns both the input and the expectation into the
 * running locale's characters, so one table serves the three locales. The typing tests set up the
 * edit, place it in an owner, give it a start text and send keys. The focus tests instead move the
 * focus to the owner and look at what the edit corrects or reports.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "controls/CtrlEditAlphanumeric.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlMsgBox.h"
#include "tests/controls/EditTest.h"

namespace {

// The user's conventions of each locale the suite runs under.
struct Conventions {
    const char* locale;
    QChar point;
    QChar group;
};
const Conventions kConventions[] = {
    {"en_US", '.', ','},
    {"de_DE", ',', '.'},
    {"fr_FR", ',', QChar(0x202F)},  // narrow no-break space
};

// Finds the row of the default locale. An unknown one fails the test without stopping it, and the
// first row is returned so that callers still have a valid reference.
const Conventions& Current() {
    const QString name = QLocale().name();
    for (const Conventions& c : kConventions)
        if (name == c.locale)
            return c;
    ADD_FAILURE() << "unexpected locale " << name.toStdString();
    return kConventions[0];
}

// A number written with '.' and ',' in the locale's characters.
QString Local(const char* text) {
    QString s = QString::fromUtf8(text);
    // Both characters are exchanged in a single pass. For de_DE "1,234.5" becomes "1.234,5"; two
    // replacements in turn would convert some characters twice.
    for (QChar& c : s)
        c = c == '.' ? Current().point : c == ',' ? Current().group : c;
    return s;
}
std::string LocalKeys(const char* keys) {
    return Local(keys).toStdString();  // only the decimal point is typed
}

// Records the message boxes and beeps of a test.
struct Reports {
    std::vector<std::string> boxes;
    int beeps = 0;
    // The hooks are global and hold this object's address, so it must stay where it is, and two of
    // these must not overlap: the destructor of either clears the hooks for both.
    Reports() {
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            boxes.push_back(box.GetText());
            // Answers in place of the user, so no box waits for a click.
            return IDOK;
        });
        SetMessageBeepHook([this](UINT) { ++beeps; });
    }
    ~Reports() {
        CCtrlMsgBox::SetTestSeam(nullptr);
        SetMessageBeepHook(nullptr);
    }
};

// The separators are already known after construction, before the edit is placed in a window.
TEST(CtrlEditNumeric, ReadsTheLocalesSeparators) {
    CCtrlEditNumeric edit;
    EXPECT_EQ(edit.GetDecimalPoint(), Current().point);
    EXPECT_EQ(edit.GetGroupSeparator(), Current().group);
    EXPECT_EQ(edit.GetNegativeSign(), QChar('-'));
}

// An edit in number conventions of the test's choosing.
class ConventionsEdit : public CCtrlEditNumeric {
public:
    // The conventions are replaced once the base is built, overriding what it read from the
    // locale.
    ConventionsEdit(QChar point, QChar group) : CCtrlEditNumeric(5, 2) {
        UseConventions("-", point, group);
    }
};

// When one character is given for both roles, it stays the decimal point and the grouping falls
// back to a comma, or to a dot if the comma is the point.
TEST(CtrlEditNumeric, CollidingSeparatorsLeaveTheGroupingTheOther) {
    const struct {
        QChar point, group;
        QChar grouping;  // what the edit groups with
        const char* keys;
        const char* text;
        const char* negative;  // -2345.25 set as a value
    } cases[] = {
        {'.', '.', ',', "1234.5", "1,234.5", "-2,345.25"},
        {',', ',', '.', "1234,5", "1.234,5", "-2.345,25"},
        {'\'', '\'', ',', "1234'5", "1,234'5", "-2,345'25"},
        {',', ' ', ' ', "1234,5", "1 234,5", "-2 345,25"},  // no collision: kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EditOwner owner;
        ConventionsEdit edit(c.point, c.group);
        EXPECT_EQ(edit.GetDecimalPoint(), c.point);
        EXPECT_EQ(edit.GetGroupSeparator(), c.grouping);
        edit.SetMask("#,###.##");  // '.' and ',' mark the places in any conventions
        Place(edit, owner);
        // Sent without LocalKeys, because each row carries its own conventions, whatever the
        // locale.
        Type(edit, c.keys);
        EXPECT_EQ(edit.GetText(), c.text);
        EXPECT_DOUBLE_EQ(edit.GetValue(), 1234.5);
        edit.SetValue(-2345.25);
        EXPECT_EQ(edit.GetText(), c.negative);
        EXPECT_DOUBLE_EQ(edit.GetValue(), -2345.25);
    }
}

struct TypeCase {
    // Limits given to the constructor. Rows that leave both at 0 get their limits from the mask.
    int whole, decimals;
    UINT flags;
    const char* mask;  // null: none
    const char* start;
    int caret;
    const char* keys;
    const char* text;
    int after;
    std::vector<WPARAM> notes;   // the owner messages the keys send
    const char* clip = nullptr;  // what '\x16' pastes
};

// Some rows are best read in pairs. "1234" in three whole digits and two decimals gives "123.4"
// with flag 0x2000, where the point is written for the user, and "123" without it. A minus typed
// at the end of "12" puts the sign in front, and a second one takes it away, but with 0x1000 it is
// refused. A 9 typed into "1.25" replaces the 2, since the decimals are full, and is refused at
// the end.
TEST(CtrlEditNumeric, TypingInEachLocale) {
    // Delete in front of a group separator takes the digit behind it: "1,234,567" at caret 1 loses
    // the 2 and is grouped again as "134,567". Backspace at the end of "1,234" leaves "123"
    // without a comma.
    const TypeCase cases[] = {
        {3, 0, 0, nullptr, "", 0, "1234", "123", 3, {}},
        {0, 0, 0, "#,###,###.##", "", 0, "1234567", "1,234,567", 9, {}},
        {0, 0, 0, "#,###,###.##", "1,234,567", 1, "\x7f", "134,567", 0, {}},
        {0, 0, 0, "#,###,###.##", "1,234", 5, "\b", "123", 3, {}},
        {3, 2, 0x2000, nullptr, "", 0, "1234", "123.4", 5, {}},
        {3, 2, 0, nullptr, "", 0, "1234", "123", 3, {}},
        {3, 0, 0, nullptr, "12", 2, "-", "-12", 3, {}},
        {3, 0, 0, nullptr, "-12", 3, "-", "12", 2, {}},
        {3, 0, 0, nullptr, "", 0, "-5", "-5", 2, {}},
        {3, 0, 0x1000, nullptr, "12", 2, "-", "12", 2, {}},
        {3, 2, 0, nullptr, "1.2", 0, ".", "1.2", 2, {}},  // the caret steps behind the point
        {3, 2, 0, nullptr, "1.25", 4, "9", "1.25", 4, {}},
        {3, 2, 0, nullptr, "1.25", 2, "9", "1.95", 3, {}},
        {0, 0, 0, "$#,###.##", "", 0, "12345", "$1,234", 6, {}},
        {0, 0, 0x2000, "$#,###.##", "", 0, "12345", "$1,234.5", 8, {}},
        {0, 0, 0, "$#,###.##", "", 0, "1.5x", "$1.5", 4, {}},
        // Delete takes one character, a decimal or the point, and none of
        // the prefix.
        {3, 2, 0, nullptr, "1.25", 2, "\x7f", "1.5", 2, {}},
        {3, 2, 0, nullptr, "12.5", 2, "\x7f", "125", 2, {}},
        {0, 0, 0, "$#,###.##", "$1,234", 0, "\x7f", "$1,234", 0, {}},
        // A paste goes in at the caret, the number is cut to its digits and
        // grouped, and the caret stays.
        {0, 0, 0, "#,###,###.##", "", 0, "\x16", "1,234,567", 0, {}, "1234567"},
        {3, 2, 0, nullptr, "1", 1, "\x16", "123.45", 1, {}, "23.456x"},
        {3, 0, 0x1000, nullptr, "", 0, "\x16", "12", 0, {}, "-12"},
        // Enter reaches the owner, then the focus goes to the parent.
        {3, 0, 0, nullptr, "12", 2, "\r", "12", 2, {13, 0}},
        {3, 2, 0x300, nullptr, "", 0, "5\t", "005.00", 1, {0}},  // padded, the caret kept
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(std::string(c.mask ? c.mask : "") + " / " + c.start + " + " + c.keys);
        EditOwner owner;
        CCtrlEditNumeric edit(c.whole, c.decimals);
        edit.ChangeFlags(c.flags, 0);
        // Follows the constructor because a mask sets the digit limits anew. It is not passed
        // through Local: with both marks present, a mask reads alike in the three locales.
        if (c.mask)
            edit.SetMask(c.mask);
        Place(edit, owner);
        Start(edit, Local(c.start).toStdString().c_str(), c.caret);
        if (c.clip)
            Clip(Local(c.clip));
        Type(edit, LocalKeys(c.keys));
        EXPECT_EQ(edit.GetQText(), Local(c.text));
        // Local exchanges one UTF-16 unit for one, so a caret position holds in each locale, even
        // with the French group separator.
        EXPECT_EQ(Caret(edit), c.after);
        EXPECT_EQ(owner.Codes(), c.notes);
    }
}

// The prefix is what stands before the first digit place. One and three places make four whole
// digits, and the three between comma and point give the group size.
TEST(CtrlEditNumeric, MaskReadsPrefixDigitsAndGroups) {
    CCtrlEditNumeric edit;
    edit.SetMask("$#,###.##");
    EXPECT_EQ(edit.GetPrefix(), "$");
    EXPECT_EQ(edit.GetMaxWholeDigits(), 4);
    EXPECT_EQ(edit.GetMaxDecimalPlaces(), 2);
    EXPECT_EQ(edit.GetDigitsInGroup(), 3);
    // A lone comma is the group mark, or, where the comma is the decimal
    // point, that point.
    edit.SetMask("#,###");
    // A mask without a prefix clears the one set by the mask before.
    EXPECT_EQ(edit.GetPrefix(), "");
    const bool comma = Current().point == ',';
    EXPECT_EQ(edit.GetMaxWholeDigits(), comma ? 1 : 4);
    EXPECT_EQ(edit.GetMaxDecimalPlaces(), comma ? 3 : 0);
    if (QLocale().name() == "de_DE") {
        edit.SetMask("#.###,##");  // the German way of writing the first mask
        EXPECT_EQ(edit.GetMaxWholeDigits(), 4);
        EXPECT_EQ(edit.GetMaxDecimalPlaces(), 2);
        EXPECT_EQ(edit.GetDigitsInGroup(), 3);
    }
}

TEST(CtrlEditNumeric, ValuesInTheLocalesForm) {
    EditOwner owner;
    CCtrlEditNumeric edit(5, 2);
    edit.SetMask("#,###.##");
    Place(edit, owner);
    edit.SetValue(2.5, TRUE);
    EXPECT_EQ(edit.GetQText(), Local("2.5"));
    // The flag takes effect at once on the text already there, with no new value set.
    edit.ChangeFlags(0x4000, 0);
    EXPECT_EQ(edit.GetQText(), Local("2.50"));
    // Surplus decimals are cut, not rounded: .5678 becomes .56, where rounding would give .57.
    edit.SetValue(-1234.5678, FALSE);
    EXPECT_EQ(edit.GetQText(), Local("-1,234.56"));
    EXPECT_DOUBLE_EQ(edit.GetValue(), -1234.56);
    // The integer reading drops the fraction towards zero.
    EXPECT_EQ(edit.GetIntValue(), -1234);
    edit.SetWindowText("");
    EXPECT_EQ(edit.GetValue(), 0);
}

struct FocusCase {
    double min, max;
    UINT flags;
    int whole, decimals;
    const char* start;
    const char* text;
};

// An out-of-range number becomes the nearest bound, so 400 turns into 359, and an empty text under
// a minimum of 1 turns into "1". With 0x800 spare leading zeros go, but one is kept or added
// before the point. With 0x300 the number is padded to its full three whole digits and two
// decimals, and a lone minus counts as zero.
TEST(CtrlEditNumeric, FocusLossPadsCleansAndCorrects) {
    // Together these two bounds mean no range at all. The lower one is lowest(), since min() of a
    // double is the smallest positive normal value.
    const double lo = std::numeric_limits<double>::lowest(),
                 hi = std::numeric_limits<double>::max();
    const FocusCase cases[] = {
        {0, 359, 0x0C, 3, 2, "400", "359"},
        {0, 359, 0x0C, 3, 2, "", ""},  // an empty text reads 0, inside the range
        {1, 10, 0x0C, 3, 2, "", "1"},
        {0.5, 10, 0x0C, 3, 2, "0.25", "0.5"},
        {lo, hi, 0x800, 3, 2, "007.5", "7.5"},
        {lo, hi, 0x800, 3, 2, ".5", "0.5"},
        {lo, hi, 0x300, 3, 2, "5", "005.00"},
        {lo, hi, 0x300, 3, 2, "-", "000.00"},
        {lo, hi, 0x700, 3, 2, "", ""},
        {lo, hi, 0, 3, 2, "5", "5"},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " flags " + std::to_string(c.flags));
        Reports reports;
        EditOwner owner;
        CCtrlEditNumeric edit(c.whole, c.decimals);
        edit.SetRange(c.min, c.max);
        edit.ChangeFlags(c.flags, 0);
        Place(edit, owner);
        edit.SetWindowText(Local(c.start));
        owner.SetFocus();
        QApplication::processEvents();
        EXPECT_EQ(edit.GetQText(), Local(c.text));
        // One message for the lost focus and no more: correcting the text adds none.
        EXPECT_EQ(owner.Codes(), std::vector<WPARAM>{0});
        EXPECT_TRUE(reports.boxes.empty());
    }
}

// The wording depends on which bounds are real limits: both, only the lower or only the upper.
TEST(CtrlEditNumeric, OutOfRangeBeepsTellsAndKeepsTheFocus) {
    const double lo = std::numeric_limits<double>::lowest(),
                 hi = std::numeric_limits<double>::max();
    struct {
        double min, max;
        const char* message;
    } const cases[] = {
        {0.5, 10, "Please specify a numeric value between 0.5 and 10"},
        {0.5, hi, "Please specify a numeric value greater than or equal to 0.5"},
        {lo, -2.5, "Please specify a numeric value less than or equal to -2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Reports reports;
        EditOwner owner;
        CCtrlEditNumeric edit(3, 2);
        edit.SetRange(c.min, c.max);
        edit.ChangeFlags(0x51, 0);  // beep, message, focus back
        Place(edit, owner);
        // 0 lies below the two ranges that start at 0.5, and 20 lies above the one that ends at
        // -2.5.
        edit.SetWindowText(c.min > 0 ? "0" : "20");
        owner.SetFocus();
        Deliver();
        // Exactly one beep, so neither the message box nor the returning focus sets off a second
        // check.
        EXPECT_EQ(reports.beeps, 1);
        ASSERT_EQ(reports.boxes.size(), 1u);
        // The full stop is added after Local has run; inside, it would become a comma in a locale
        // with a decimal comma.
        EXPECT_EQ(QString::fromStdString(reports.boxes[0]), Local(c.message) + ".");
        // The focus is back on the edit within its window.
        EXPECT_EQ(owner.GetWidget()->focusWidget(), edit.GetLineEdit());
    }
    // The bounds themselves are inside the range.
    struct {
        double min, max;
        // 0.5, 10 and -2.5 are exact in binary, so no rounding can push a bound out of its own
        // range.
        const char* text;
    } const bounds[] = {{0.5, 10, "10"}, {0.5, 10, "0.5"}, {lo, -2.5, "-2.5"}};
    for (const auto& b : bounds) {
        SCOPED_TRACE(b.text);
        Reports reports;
        EditOwner owner;
        CCtrlEditNumeric edit(3, 2);
        edit.SetRange(b.min, b.max);
        edit.ChangeFlags(0x51, 0);
        Place(edit, owner);
        edit.SetWindowText(Local(b.text));
        owner.SetFocus();
        Deliver();
        EXPECT_EQ(reports.beeps, 0);
        EXPECT_TRUE(reports.boxes.empty());
        EXPECT_EQ(edit.GetQText(), Local(b.text));
    }
}

// In a full text a key replaces the character behind the caret: x at 2 turns "abcde" into "abxde".
// At the end there is nothing to replace, so it is refused, and silently; only forbidden
// characters beep, once each.
TEST(CtrlEditAlphanumeric, LengthAndForbiddenCharacters) {
    struct {
        // 0 sets no limit, as the row of 32 characters shows.
        int maxLength;
        const char* forbidden;
        const char* start;
        int caret;
        const char* keys;
        const char* text;
        int after;
        int beeps;
        std::vector<WPARAM> notes;   // the owner messages the keys send
        const char* clip = nullptr;  // what '\x16' pastes
    } const cases[] = {
        {5, "", "abcde", 2, "x", "abxde", 3, 0, {}},
        {5, "", "abcde", 5, "x", "abcde", 5, 0, {}},
        {5, "", "abcde", 5, "\b", "abcd", 4, 0, {}},
        {0, ":\\", "", 0, "a:b\\c", "abc", 3, 2, {}},
        {0,
         "",
         "",
         0,
         "a long text past any short limit",
         "a long text past any short limit",
         32,
         0,
         {}},
        // Pasted text is cut and cleaned without a beep; the caret stays.
        {5, "", "ab", 2, "\x16", "abcde", 2, 0, {}, "cdefg"},
        {0, ":\\", "ab", 2, "\x16", "abcd", 2, 0, {}, "c:d"},
        {5, "", "ab", 2, "\r\t", "ab", 2, 0, {13, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.keys);
        // Made anew for each row, so the count of beeps starts at 0, and declared before the edit,
        // so the hooks outlast it.
        Reports reports;
        EditOwner owner;
        CCtrlEditAlphanumeric edit(c.maxLength, c.forbidden);
        Place(edit, owner);
        Start(edit, c.start, c.caret);
        Clip(c.clip);
        Type(edit, c.keys);
        EXPECT_EQ(edit.GetText(), c.text);
        EXPECT_EQ(Caret(edit), c.after);
        EXPECT_EQ(reports.beeps, c.beeps);
        EXPECT_EQ(owner.Codes(), c.notes);
    }
    CCtrlEditAlphanumeric edit(4, ":\\");
    EditOwner owner;
    Place(edit, owner);
    edit.SetWindowText("a:b\\cdef");  // cut first, then the forbidden ones go
    // The cut to four leaves "a:b\", and cleaning leaves "ab". In the other order the result would
    // be "abcd".
    EXPECT_EQ(edit.GetText(), "ab");
}

}  // namespace
