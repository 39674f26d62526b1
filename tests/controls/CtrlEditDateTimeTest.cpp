#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include "controls/CtrlEditTime.h"
#include "controls/CtrlMsgBox.h"
#include "tests/controls/EditTest.h"

namespace {

// The date behaviour has no control of its own.
class DateEdit : public CCtrlEdit, public CCtrlEdit::DateBehavior {
public:
    DateEdit() : CCtrlEdit::Behavior(this), CCtrlEdit::DateBehavior(this) {
        SetActiveBehavior(static_cast<CCtrlEdit::DateBehavior*>(this));
    }
    QString ComposeValidText() override { return CCtrlEdit::DateBehavior::ComposeValidText(); }
    void ApplyValidText() override { CCtrlEdit::ApplyValidText(); }
    BOOL IsCharAllowed(UINT ch) override { return CCtrlEdit::IsCharAllowed(ch); }
};

// The user's date and time conventions of each locale the suite runs under.
struct Conventions {
    const char* locale;
    bool dayFirst;
    QChar dateSep;
    bool twentyFour;
};
const Conventions kConventions[] = {
    {"en_US", false, '/', false},
    {"de_DE", true, '.', true},
    {"fr_FR", true, '/', true},
};

const Conventions& Current() {
    for (const Conventions& c : kConventions)
        if (QLocale().name() == c.locale)
            return c;
    ADD_FAILURE() << "unexpected locale " << QLocale().name().toStdString();
    return kConventions[0];
}

// A date written with '/' in the locale's separator.
QString Local(const char* text) {
    QString s = QString::fromUtf8(text);
    s.replace('/', Current().dateSep);
    return s;
}

TEST(CtrlEditDate, ReadsTheLocalesOrderAndSeparator) {
    DateEdit edit;
    EXPECT_EQ(edit.IsDayFirst(), Current().dayFirst);
    EXPECT_EQ(edit.GetDateSeparator(), Current().dateSep);
}

// The date orders a table row is for.
enum class Order { DayFirst, MonthFirst, Any };

struct DateCase {
    Order order;
    const char* start;  // '/' is the locale's separator, in text and keys
    int caret;
    const char* keys;
    const char* text;            // "FF" is the number of February's days this year
    const char* sel;             // the selection after, start-end
    std::vector<WPARAM> notes;   // the owner messages the keys send
    const char* clip = nullptr;  // what '\x16' pastes
};

TEST(CtrlEditDate, TypingChecksEveryDigit) {
    const Order df = Order::DayFirst, mf = Order::MonthFirst, any = Order::Any;
    const DateCase cases[] = {
        {df, "", 0, "4", "04", "2-2", {}},  // 4 cannot start a day
        {df, "", 0, "3", "3", "1-1", {}},   // January's days may start with 3
        {df, "", 0, "35", "3", "1-1", {}},
        {df, "12", 2, "2", "12/02", "5-5", {}},  // the separator, then the 2 re-sent: 02
        {df, "", 0, "31012004", "31/01/2004", "10-10", {}},
        {df, "31/", 3, "2", "FF/02", "5-5", {}},  // no 31st in February (of this year): lowered
        {df, "31/01/2004", 3, "1", "30/11/2004", "4-4", {}},  // no 31st in November
        {df, "31/05/2004", 4, "6", "30/06/2004", "0-2", {}},  // the lowered day is selected
        {df, "15/06/2004", 6, "0", "15/06/2004", "6-6", {}},  // 0 cannot start a year from 1900
        {df, "15/06/2004", 5, "2", "15/06/2004", "7-7", {}},
        {df, "1", 1, "/", "01/", "3-3", {}},
        {mf, "1", 1, "/", "01/", "3-3", {}},
        {mf, "", 0, "2", "02", "2-2", {}},
        {mf, "12", 2, "2", "12/2", "4-4", {}},
        {mf, "", 0, "12312020", "12/31/2020", "10-10", {}},
        {mf, "02/", 3, "3", "02/03", "5-5", {}},  // February never reaches 30: 3 is 03
        // Delete and Backspace take only the end; elsewhere Backspace moves left.
        {any, "10/06/2004", 9, "\x7f", "10/06/200", "9-9", {}},
        {any, "10/06/2004", 3, "\x7f", "10/06/2004", "3-3", {}},
        {any, "10/06/2004", 10, "\b\b", "10/06/20", "8-8", {}},
        {any, "10/06/2004", 4, "\b", "10/06/2004", "3-3", {}},
        // A paste goes in at the caret and the text becomes a whole date;
        // the caret stays.
        {any, "", 0, "\x16", "10/06/2004", "0-0", {}, "10/06/2004"},
        {any, "10/06/2004", 9, "\x16", "10/06/2001", "9-9", {}, "1"},  // 2001 of 20014
        {df, "", 0, "\x16", "29/02/2004", "0-0", {}, "31/02/2004"},
        {mf, "", 0, "\x16", "02/29/2004", "0-0", {}, "02/31/2004"},
        {any, "10/06/2004", 10, "\r", "10/06/2004", "10-10", {13}},
        {any, "10/06/2004", 10, "\t", "10/06/2004", "10-10", {0}},
    };
    const int february = QDate(QDate::currentDate().year(), 2, 1).daysInMonth();
    for (const DateCase& c : cases) {
        if (c.order != Order::Any && (c.order == Order::DayFirst) != Current().dayFirst)
            continue;
        SCOPED_TRACE(std::string(c.start) + " + " + c.keys);
        EditOwner owner;
        DateEdit edit;
        Place(edit, owner);
        Start(edit, "", 0);
        // Text set from code becomes a whole date, so partial texts are typed.
        Type(edit, Local(c.start).remove(Current().dateSep).toStdString());
        edit.SetSel(c.caret, c.caret);
        owner.notes.clear();
        if (c.clip)
            Clip(Local(c.clip));
        Type(edit, Local(c.keys).toStdString());
        EXPECT_EQ(edit.GetQText(), Local(c.text).replace("FF", QString::number(february)));
        EXPECT_EQ(Sel(edit), c.sel);
        EXPECT_EQ(owner.Codes(), c.notes);
    }
}

// A typed digit that makes a part impossible is followed by a second edit
// that mends it; Qt's undo takes back only that second edit.
TEST(CtrlEdit, UndoLeavesTheValidForm) {
    const bool df = Current().dayFirst;
    EditOwner owner;
    DateEdit date;
    Place(date, owner);
    Type(date, df ? "15012004" : "01152004");
    const int day = df ? 0 : 3;
    date.SetSel(day, day);
    Type(date, "3");  // 35 is no day: the 5 becomes 0, selected
    ASSERT_EQ(date.GetQText(), Local(df ? "30/01/2004" : "01/30/2004"));
    ASSERT_EQ(Sel(date), std::to_string(day + 1) + "-" + std::to_string(day + 2));
    Type(date, std::string(1, kUndo));  // the 5 is back: 35, brought into the month
    EXPECT_EQ(date.GetQText(), Local(df ? "31/01/2004" : "01/31/2004"));
    EXPECT_EQ(Sel(date), std::to_string(day + 1) + "-" + std::to_string(day + 2));

    CCtrlEditTime time;
    time.Set24HourFormat(TRUE);
    Place(time, owner);
    Type(time, "1430");
    time.SetSel(0, 0);
    Type(time, "2");  // 24 is no hour
    ASSERT_EQ(time.GetText(), "20:30");
    Type(time, std::string(1, kUndo));
    EXPECT_EQ(time.GetText(), "23:30");
    EXPECT_EQ(Sel(time), "1-2");
    EXPECT_TRUE(owner.notes.empty());
}

TEST(CtrlEditDate, ArrowsStepTheFieldUnderTheCaret) {
    const bool df = Current().dayFirst;
    struct {
        const char* dayFirst;
        const char* monthFirst;
        int caret;
        char key;
        const char* after;    // day first
        const char* afterMf;  // month first
    } const cases[] = {
        {"31/01/2004", "01/31/2004", df ? 3 : 0, kUp, "29/02/2004", "02/29/2004"},
        {"31/01/2003", "01/31/2003", df ? 3 : 0, kUp, "28/02/2003", "02/28/2003"},
        {"15/06/9998", "06/15/9998", 7, kUp, "15/06/9998", "06/15/9998"},
        {"01/06/2004", "06/01/2004", df ? 0 : 3, kDown, "01/06/2004", "06/01/2004"},
        {"29/02/2004", "02/29/2004", 8, kUp, "28/02/2005", "02/28/2005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dayFirst);
        EditOwner owner;
        DateEdit edit;
        Place(edit, owner);
        edit.SetWindowText(Local(df ? c.dayFirst : c.monthFirst));
        edit.SetSel(c.caret, c.caret);
        Type(edit, std::string(1, c.key));
        EXPECT_EQ(edit.GetQText(), Local(df ? c.after : c.afterMf));
        EXPECT_EQ(Caret(edit), c.caret);  // the caret stays
    }
}

TEST(CtrlEditDate, AnyTextBecomesADateInRange) {
    EditOwner owner;
    DateEdit edit;
    Place(edit, owner);
    edit.SetWindowText(Local("99/99/9999"));
    EXPECT_EQ(edit.GetQText(), Local(Current().dayFirst ? "31/12/9998" : "12/31/9998"));
    edit.SetDateRange(EditDateTime::Make(2020, 3, 10), EditDateTime::Make(2020, 6, 20));
    edit.SetWindowText(Local("01/01/2019"));
    EXPECT_EQ(edit.GetYear(), 2020);
    EXPECT_EQ(edit.GetMonth(), 3);
    EXPECT_EQ(edit.GetDay(), 10);
    edit.SetWindowText("");
    EXPECT_EQ(edit.GetQText(), "");
}

TEST(CtrlEditDate, EmptyOnFocusLossBecomesToday) {
    EditOwner owner;
    DateEdit edit;
    edit.ChangeFlags(0x08, 0);
    Place(edit, owner);
    owner.SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit.GetQText(), edit.FormatDate(EditDateTime::Now()));
    EXPECT_EQ(owner.notes.size(), 1u);
}

TEST(CtrlEditTime, ReadsTheLocalesClock) {
    CCtrlEditTime edit;
    EXPECT_EQ(bool(edit.GetFlags() & 0x2000), Current().twentyFour);
    EXPECT_EQ(edit.GetTimeSeparator(), QChar(':'));
    EXPECT_EQ(edit.GetAMSymbol(), "AM");
}

struct TimeCase {
    bool twentyFour;
    UINT flags;
    const char* start;
    int caret;
    const char* keys;
    const char* text;
    int after;
    std::vector<WPARAM> notes;   // the owner messages the keys send
    const char* clip = nullptr;  // what '\x16' pastes
};

TEST(CtrlEditTime, TypingFillsZerosSeparatorsAndSymbols) {
    const TimeCase cases[] = {
        {true, 0, "", 0, "1430", "14:30", 5, {}},
        {true, 0, "", 0, "3", "03", 2, {}},  // 3 cannot start an hour
        {true, 0, "", 0, "2:", "02:", 3, {}},
        {true, 0, "", 0, "147", "14", 2, {}},        // minutes start at most with 5
        {true, 0, "14:30", 0, "2", "20:30", 2, {}},  // 24 is no hour: the second digit drops
        {true, 0x4000, "", 0, "143059", "14:30:59", 8, {}},
        {false, 0, "", 0, "0230", "02:30 AM", 5, {}},
        {false, 0, "", 0, "0230p", "02:30 PM", 7, {}},  // the caret steps over the symbol
        {false, 0, "", 0, "3", "03", 2, {}},
        {false, 0, "", 0, "13", "1", 1, {}},  // 13 is no 12-hour hour
        {false, 0, "02:30 AM", 6, "p", "02:30 PM", 7, {}},
        // Delete and Backspace take only the end; elsewhere Backspace moves left.
        {true, 0, "14:30", 4, "\x7f", "14:3", 4, {}},
        {true, 0, "14:30", 1, "\x7f", "14:30", 1, {}},
        {true, 0, "14:30", 5, "\b\b", "14:", 3, {}},
        {true, 0, "14:30", 3, "\b", "14:30", 2, {}},
        // A paste becomes a whole time in range and form; the caret stays.
        {true, 0, "", 0, "\x16", "09:05", 0, {}, "09:05"},
        {true, 0, "", 0, "\x16", "23:59", 0, {}, "25:61"},
        {false, 0, "", 0, "\x16", "02:30 PM", 0, {}, "14:30"},
        {true, 0, "14:30", 3, "\x16", "14:03", 3, {}, "0"},  // 0 before the 30: 03 minutes
        // Enter reaches the owner, then the focus goes to the parent.
        {true, 0, "14:30", 5, "\r", "14:30", 5, {13, 0}},
        {true, 0, "14:30", 5, "\t", "14:30", 5, {0}},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.keys);
        EditOwner owner;
        CCtrlEditTime edit;
        edit.Set24HourFormat(c.twentyFour);
        edit.ChangeFlags(c.flags, 0);
        Place(edit, owner);
        Start(edit, "", 0);
        Type(edit, c.start);
        edit.SetSel(c.caret, c.caret);
        Clip(c.clip);
        Type(edit, c.keys);
        EXPECT_EQ(edit.GetText(), c.text);
        EXPECT_EQ(Caret(edit), c.after);
        EXPECT_EQ(owner.Codes(), c.notes);
    }
}

TEST(CtrlEditTime, ArrowsStepHoursMinutesAndTheSymbol) {
    const struct {
        bool twentyFour;
        const char* start;
        int caret;
        char key;
        const char* text;
    } cases[] = {
        {true, "23:10", 0, kUp, "23:10"},          {true, "23:10", 3, kDown, "23:09"},
        {true, "00:59", 4, kUp, "00:59"},          {false, "11:15 AM", 0, kUp, "12:15 PM"},
        {false, "11:15 PM", 0, kUp, "11:15 PM"},   {false, "12:15 PM", 0, kDown, "11:15 AM"},
        {false, "01:15 PM", 0, kDown, "12:15 PM"}, {false, "01:15 PM", 6, kUp, "01:15 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EditOwner owner;
        CCtrlEditTime edit;
        edit.Set24HourFormat(c.twentyFour);
        Place(edit, owner);
        edit.SetWindowText(c.start);
        edit.SetSel(c.caret, c.caret);
        Type(edit, std::string(1, c.key));
        EXPECT_EQ(edit.GetText(), c.text);
    }
}

TEST(CtrlEditTime, DurationInSecondsWithHundredths) {
    EditOwner owner;
    CCtrlEditTime edit;
    Place(edit, owner);
    edit.ChangeFlags(0x2000, 0);
    edit.ShowHours(FALSE);
    edit.SetFractionScale(100);
    edit.SetFractionSeparator('.');
    edit.SetSeconds(75.5);
    EXPECT_EQ(edit.GetText(), "01:15.50");
    EXPECT_DOUBLE_EQ(edit.GetSeconds(), 75.5);
    edit.SetSeconds(75.29);
    EXPECT_EQ(edit.GetText(), "01:15.29");
    edit.SetSel(7, 7);
    Type(edit, std::string(1, kUp));
    EXPECT_EQ(edit.GetText(), "01:15.30");
}

TEST(CtrlEditTime, FocusLossBringsTheTimeIntoRange) {
    CCtrlMsgBox::SetTestSeam([](CCtrlMsgBox&) { return IDOK; });
    EditOwner owner;
    CCtrlEditTime edit;
    edit.Set24HourFormat(TRUE);
    edit.SetTimeRange(EditDateTime::Make(1899, 12, 30, 12, 0, 0),
                      EditDateTime::Make(1899, 12, 30, 13, 0, 0));
    edit.ChangeFlags(0x0C, 0);
    Place(edit, owner);
    edit.SetWindowText("14:00");
    owner.SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit.GetText(), "13:00");
    edit.SetFocus();
    edit.SetWindowText("");
    owner.SetFocus();
    QApplication::processEvents();
    EXPECT_TRUE(edit.IsValid()) << edit.GetText();  // the current time, clamped
    CCtrlMsgBox::SetTestSeam(nullptr);
}

}  // namespace
