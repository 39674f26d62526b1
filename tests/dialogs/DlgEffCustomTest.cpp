// The effect-parameter dialog: its rows and size built from the records,
// the values shown, what OK writes back and closing does not, the Defaults
// and Random buttons, and a dialog without records.
#include "dialogs/DlgEffCustom.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "Effects/IEffect.h"
#include "tests/dialogs/DialogsTest.h"

namespace {

class EffCustom : public ::testing::Test {
protected:
    void SetUp() override { UseResourceFrames(); }
};

CEffectSetting Choice(const char* label, int value, std::vector<std::string> labels,
                      int defaultIndex = 0) {
    CEffectSetting s;
    s.SetKey(label);
    s.SetLabel(label);
    s.SetChoices(labels);
    s.m_nValue = value;
    s.m_nDefault = defaultIndex;
    return s;
}

CEffectSetting Range(const char* label, int value, int minimum, int maximum, int def) {
    CEffectSetting s;
    s.FillRange(label, label, def, minimum, maximum);
    s.m_nValue = value;
    return s;
}

CEffectSetting Caption(const char* label, int value, int def) {
    CEffectSetting s;
    s.SetLabel(label);
    s.m_nValue = value;
    s.m_nDefault = def;
    return s;
}

std::vector<int> Values(const std::vector<CEffectSetting>& records) {
    std::vector<int> v;
    for (const CEffectSetting& r : records)
        v.push_back(r.m_nValue);
    return v;
}

RECT At(CWnd& dialog, CWnd& w) {
    RECT r;
    w.GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r;
}

std::vector<std::string> ComboItems(CWnd& w) {
    auto& combo = static_cast<CCtrlComboBox&>(w);
    std::vector<std::string> items;
    for (int i = 0; i < combo.GetCount(); ++i)
        items.push_back(combo.GetLBText(i));
    return items;
}

// The value a row shows: the checked radio button's position, the selected
// item's, -1 for none.
int Shown(const CDlgEffCustom::Row& row) {
    if (row.controls.empty())
        return -1;
    if (auto* combo = dynamic_cast<CCtrlComboBox*>(row.controls.front().get()))
        return combo->GetCurSel();
    for (size_t k = 0; k < row.controls.size(); ++k)
        if (static_cast<CCtrlBtnMac*>(row.controls[k].get())->GetCheck())
            return int(k);
    return -1;
}

}  // namespace

// One label per record, radio buttons 25 pixels apart for a choice, the
// integers of a range in a combo box, a caption alone; the window is as high
// as its rows and at least 380 wide, and its ids follow one counter.
TEST_F(EffCustom, RowsAreBuiltFromTheRecords) {
    std::vector<CEffectSetting> records = {Choice("Direction", 1, {"Left", "Right", "Up"}),
                                           Range("Softness", 4, 2, 5, 3),
                                           Caption("Only a caption", 0, 0)};
    std::vector<int> shown;
    WhenShown<CDlgEffCustom>([&](CDlgEffCustom& d) {
        const auto& rows = d.GetRows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].label->GetWindowText(), "Direction:");
        EXPECT_EQ(rows[0].controls.size(), 3u);
        EXPECT_EQ(rows[1].controls.size(), 1u);
        EXPECT_EQ(ComboItems(*rows[1].controls[0]), (std::vector<std::string>{"2", "3", "4", "5"}));
        EXPECT_TRUE(rows[2].controls.empty());
        for (const auto& row : rows)
            shown.push_back(Shown(row));
        // Rows from y 50: the radio buttons, then the combo 4 higher than
        // its row, then the caption; labels end at the split.
        const int split = d.GetSplit();
        for (int k = 0; k < 3; ++k) {
            const RECT r = At(d, *rows[0].controls[size_t(k)]);
            EXPECT_EQ(r.left, split + 10);
            EXPECT_EQ(r.top, 50 + 25 * k);
        }
        const RECT combo = At(d, *rows[1].controls[0]);
        EXPECT_EQ(combo.left, split + 10);
        EXPECT_EQ(combo.top, 150 - 4);
        EXPECT_EQ(combo.right - combo.left, 100);
        EXPECT_EQ(At(d, *rows[2].label).top, 200);
        for (const auto& row : rows)
            EXPECT_EQ(At(d, *row.label).right, split);
        // Ids rise by one per label and control, in creation order.
        std::vector<UINT> ids;
        for (const auto& row : rows) {
            ids.push_back(row.label->GetDlgCtrlID());
            for (const auto& c : row.controls)
                ids.push_back(c->GetDlgCtrlID());
        }
        for (size_t i = 1; i < ids.size(); ++i)
            EXPECT_EQ(ids[i], ids[0] + i);
        EXPECT_EQ(ids[0], CDlgEffCustom::kFirstRowId);
        RECT window;
        d.GetWindowRect(&window);
        // As sized, give or take what the platform's frame turns out to be.
        EXPECT_NEAR(window.right - window.left, 380, 8);
        EXPECT_NEAR(window.bottom - window.top, 50 + 75 + 25 + 25 + 25 + 25 + 90, 8);
        EXPECT_EQ(d.GetWindowText(), "Transition Settings");
        // Tab: the rows top down (a choice once), then the buttons left to right.
        std::vector<CWnd*> order;
        CWnd* w = d.GetNextDlgTabItem(nullptr);
        for (int i = 0; w && i < 5; ++i, w = d.GetNextDlgTabItem(w))
            order.push_back(w);
        EXPECT_EQ(order, (std::vector<CWnd*>{rows[0].controls[0].get(), rows[1].controls[0].get(),
                                             &d.GetRandomButton(), &d.GetOkButton(),
                                             &d.GetDefaultsButton()}));
        d.EndDialog(IDCANCEL);
    });
    CDlgEffCustom dialog(nullptr);
    dialog.SetParameters(records.data(), int(records.size()));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The value 4 of the range 2..5 is its third item.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, -1}));
}

// One choice of three: 50 + 3 x 25 + 25 + 90 high; long captions widen the
// window by the sum of the radio buttons' widths.
TEST_F(EffCustom, SizeFollowsTheRows) {
    struct Case {
        const char* name;
        std::vector<std::string> labels;
    } cases[] = {
        {"short", {"A", "B", "C"}},
        {"long",
         {"A very long caption of a choice", "Another quite long caption", "And a third long one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CEffectSetting> records = {Choice("Kind", 0, c.labels)};
        WhenShown<CDlgEffCustom>([&](CDlgEffCustom& d) {
            RECT window;
            d.GetWindowRect(&window);
            EXPECT_NEAR(window.bottom - window.top, 50 + 75 + 25 + 90, 8);
            int sum = 0;
            for (const auto& radio : d.GetRows()[0].controls)
                sum += static_cast<CCtrlBtnMacRadio*>(radio.get())->CalcIdealSize().cx;
            const int labelWidth = d.GetRows()[0].label->CalcTextSize().cx;
            EXPECT_NEAR(window.right - window.left, std::max(380, labelWidth + 50 + sum + 50), 8);
            // Every opening numbers its rows from the first id again.
            EXPECT_EQ(d.GetRows()[0].label->GetDlgCtrlID(), CDlgEffCustom::kFirstRowId);
            d.EndDialog(IDCANCEL);
        });
        CDlgEffCustom dialog(nullptr);
        dialog.SetParameters(records.data(), 1);
        dialog.DoModal();
    }
}

// OK reads every row back; Escape and the close box read nothing. A value
// out of range shows nothing and stays as it was.
TEST_F(EffCustom, OkWritesTheControlsBackAndClosingDoesNot) {
    struct Case {
        const char* name;
        int how;  // 0 OK, 1 Escape, 2 close box
        std::vector<int> after;
    } cases[] = {
        {"OK", 0, {2, 2, 9, 7}},
        {"Escape", 1, {0, 4, 9, 7}},
        {"close box", 2, {0, 4, 9, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CEffectSetting> records = {
            Choice("Direction", 0, {"Left", "Right", "Up"}), Range("Softness", 4, 2, 5, 3),
            Range("Out of range", 9, 0, 3, 1), Caption("Caption", 7, 1)};
        int outShown = 0;
        WhenShown<CDlgEffCustom>([&](CDlgEffCustom& d) {
            const auto& rows = d.GetRows();
            Click(*rows[0].controls[2]);
            auto* combo = static_cast<CCtrlComboBox*>(rows[1].controls[0].get());
            combo->GetCombo()->setCurrentIndex(0);  // as the user picks it
            outShown = Shown(rows[2]);
            if (c.how == 0)
                Click(d.GetOkButton());
            else if (c.how == 1)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                d.GetWidget()->close();
        });
        CDlgEffCustom dialog(nullptr);
        dialog.SetParameters(records.data(), int(records.size()));
        EXPECT_EQ(dialog.DoModal(), c.how == 0 ? IDOK : IDCANCEL);
        EXPECT_EQ(outShown, -1);
        EXPECT_EQ(Values(records), c.after);
    }
}

// Defaults takes each valid default, Random draws choices and ranges anew
// and leaves captions; both change the records at once and show them, and
// stay in the records when the dialog is then closed.
TEST_F(EffCustom, DefaultsAndRandomChangeTheRecordsAtOnce) {
    for (bool random : {false, true}) {
        SCOPED_TRACE(random);
        std::vector<CEffectSetting> records = {
            Choice("Direction", 0, {"Left", "Right", "Up"}, 2), Range("Softness", 4, 2, 5, 3),
            Range("Bad default", 1, 0, 3, 8), Caption("Caption", 7, 1)};
        std::vector<int> shown, values;
        WhenShown<CDlgEffCustom>([&](CDlgEffCustom& d) {
            for (int round = 0; round < (random ? 20 : 1); ++round) {
                Click(random ? d.GetRandomButton() : d.GetDefaultsButton());
                values = Values(records);
                shown.clear();
                for (const auto& row : d.GetRows())
                    shown.push_back(Shown(row));
                EXPECT_EQ(shown[0], values[0]);
                EXPECT_EQ(shown[1], values[1] - 2);
                EXPECT_EQ(shown[2], values[2]);
                EXPECT_GE(values[0], 0);
                EXPECT_LE(values[0], 2);
                EXPECT_GE(values[1], 2);
                EXPECT_LE(values[1], 5);
                EXPECT_GE(values[2], 0);
                EXPECT_LE(values[2], 3);
            }
            d.GetWidget()->close();
        });
        CDlgEffCustom dialog(nullptr);
        dialog.SetParameters(records.data(), int(records.size()));
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(Values(records), values);
        if (!random)
            EXPECT_EQ(values, (std::vector<int>{2, 3, 1, 1}));
        else
            EXPECT_EQ(values[3], 7);
    }
}

TEST_F(EffCustom, NoteShowsAndNoRecordsOpenNothing) {
    std::vector<CEffectSetting> records = {Range("Softness", 4, 2, 5, 3)};
    std::string note;
    WhenShown<CDlgEffCustom>([&](CDlgEffCustom& d) {
        note = d.GetNoteLabel().GetWindowText();
        d.EndDialog(IDCANCEL);
    });
    CDlgEffCustom dialog(nullptr);
    dialog.SetParameters(records.data(), 1);
    dialog.SetNote("(For every transition of this kind)");
    dialog.DoModal();
    EXPECT_EQ(note, "(For every transition of this kind)");

    for (int count : {0, -1}) {
        CDlgEffCustom empty(nullptr);
        empty.SetParameters(count == 0 ? nullptr : records.data(), count);
        EXPECT_NE(empty.DoModal(), IDOK);
    }
}

// A value is stored only when valid for the record's type.
TEST(EffectSettingValue, SetValueStoresOnlyValidValues) {
    CEffectSetting keyFrames;
    keyFrames.SetKeyFrames(nullptr, 0);
    struct Case {
        const char* name;
        CEffectSetting record;
        int value;
        int stored;
    } cases[] = {
        {"a caption takes anything", Caption("c", 3, 0), -70000, 1},
        {"a choice's last index", Choice("c", 0, {"a", "b", "c"}), 2, 1},
        {"past a choice's count", Choice("c", 0, {"a", "b", "c"}), 3, 0},
        {"below a choice", Choice("c", 0, {"a", "b", "c"}), -1, 0},
        {"a range's minimum", Range("r", 3, 2, 5, 3), 2, 1},
        {"a range's maximum", Range("r", 3, 2, 5, 3), 5, 1},
        {"past a range", Range("r", 3, 2, 5, 3), 6, 0},
        {"key frames take nothing", keyFrames, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = c.record.m_nValue;
        EXPECT_EQ(c.record.SetValue(c.value), c.stored);
        EXPECT_EQ(c.record.m_nValue, c.stored ? c.value : before);
    }
}

// A range lists its integers in order; a reversed one lists none, and a
// vast one no more than the list can hold, so the dialog opens at once. A
// value the list does not hold shows no selection and survives OK.
TEST_F(EffCustom, RangesListTheirIntegers) {
    struct Case {
        const char* name;
        int minimum, maximum, value;
        int items;
        std::string first, last;
        int shown;
    } cases[] = {
        {"negative", -3, -1, -2, 3, "-3", "-1", 1},
        {"one value", 7, 7, 7, 1, "7", "7", 0},
        {"reversed", 5, 2, 3, 0, "", "", -1},
        {"vast", 0, 2147483647, 20000, CDlgEffCustom::kMaxRangeItems, "0", "9999", -1},
        {"vast from the bottom", -2147483647 - 1, 2147483647, 0, CDlgEffCustom::kMaxRangeItems,
         "-2147483648", "-2147473649", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CEffectSetting> records = {Range("Amount", c.value, c.minimum, c.maximum, 0)};
        std::vector<std::string> items;
        int shown = -2;
        WhenShown<CDlgEffCustom>([&](CDlgEffCustom& d) {
            items = ComboItems(*d.GetRows()[0].controls[0]);
            shown = Shown(d.GetRows()[0]);
            Click(d.GetOkButton());
        });
        CDlgEffCustom dialog(nullptr);
        dialog.SetParameters(records.data(), 1);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_EQ(int(items.size()), c.items);
        if (c.items > 0) {
            EXPECT_EQ(items.front(), c.first);
            EXPECT_EQ(items.back(), c.last);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(records[0].m_nValue, c.value);
    }
}
