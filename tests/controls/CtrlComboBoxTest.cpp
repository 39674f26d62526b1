#include "controls/CtrlComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

class Combos : public ::testing::Test {
protected:
    void SetUp() override {
        parent.GetWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetWidget()));
        parent.onMessage = [this](UINT msg, WPARAM, LPARAM lParam) {
            if (msg == WM_COMBO_EDITEND)
                editEnds.push_back(lParam);
        };
    }
    TestParent parent;
    std::vector<LPARAM> editEnds;
};

}  // namespace

TEST_F(Combos, TypedTextIsCompletedFromTheList) {
    CCtrlComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{0, 0, 150, 24}, &parent, 3));
    for (const char* s : {"Abc", "Bcd", "A much longer entry"})
        combo.AddString(s);
    QLineEdit* edit = combo.GetCombo()->lineEdit();
    combo.GetCombo()->setFocus();
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(combo.GetWindowText(), "Abc");
    EXPECT_EQ(edit->selectedText(), "c");  // left for overtyping
    edit->clear();
    QTest::keyClicks(edit, "q");
    EXPECT_EQ(combo.GetWindowText(), "q");
    EXPECT_TRUE(combo.IsChanged());

    // Leaving the combo tells the parent whether the text changed.
    CWnd other;
    other.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 40, 20, 60}, &parent, 4);
    other.SetFocus();
    EXPECT_EQ(editEnds, std::vector<LPARAM>{TRUE});
    combo.GetCombo()->setFocus();
    other.SetFocus();
    EXPECT_EQ(editEnds, (std::vector<LPARAM>{TRUE, FALSE}));

    // The dropped list is wide enough for the longest item and a scroll bar.
    combo.ShowDropDown(TRUE);
    const QFontMetrics m(combo.GetCombo()->font());
    EXPECT_EQ(combo.GetDroppedWidth(),
              m.horizontalAdvance("A much longer entry") + 16 + m.horizontalAdvance('0'));
    combo.ShowDropDown(FALSE);
}

TEST_F(Combos, DisabledItemsAreNeverSelected) {
    CCtrlComboWithDisabled combo;
    ASSERT_TRUE(
        combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{0, 0, 150, 24}, &parent, 5));
    for (const char* s : {"None", "Fade", "Wipe", "Slide", "Zoom"})
        combo.AddString(s);
    combo.SetItemEnabled(3, TRUE);  // 0 to 2 count as disabled now
    for (int i : {0, 1, 2})
        EXPECT_FALSE(combo.IsItemEnabled(i)) << i;
    EXPECT_TRUE(combo.IsItemEnabled(3));
    EXPECT_TRUE(combo.IsItemEnabled(4));  // never set
    EXPECT_TRUE(combo.IsItemEnabled(-1));
    combo.SetItemEnabled(2, TRUE);
    combo.SetItemEnabled(4, FALSE);

    combo.GetCombo()->setFocus();
    QTest::keyClick(combo.GetCombo(), Qt::Key_Home);
    EXPECT_EQ(combo.GetCurSel(), 2);
    QTest::keyClick(combo.GetCombo(), Qt::Key_Down);
    EXPECT_EQ(combo.GetCurSel(), 3);
    QTest::keyClick(combo.GetCombo(), Qt::Key_Down);  // the last enabled one
    EXPECT_EQ(combo.GetCurSel(), 3);
    QTest::keyClick(combo.GetCombo(), Qt::Key_End);
    EXPECT_EQ(combo.GetCurSel(), 3);
    EXPECT_TRUE(parent.commands.empty());  // key moves send no selection change

    combo.ShowDropDown(TRUE);
    QAbstractItemView* view = combo.GetCombo()->view();
    const QRect zero = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, zero.center());
    EXPECT_EQ(combo.GetCurSel(), 3);
    combo.ShowDropDown(FALSE);
}

TEST_F(Combos, InPlaceComboReportsAsTheListsLabelEdit) {
    CWnd list;
    ASSERT_TRUE(
        list.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 200, 100}, &parent, 4660));
    struct Report {
        UINT code;
        UINT_PTR from;
        int item, subItem;
        bool null;
        std::string text;
    };
    std::vector<Report> reports;
    parent.onNotify = [&](const NMHDR* h) {
        const auto* info = reinterpret_cast<const NMLVDISPINFO*>(h);
        EXPECT_EQ(h->hwndFrom, list.GetSafeHwnd());
        reports.push_back({h->code, h->idFrom, info->item.iItem, info->item.iSubItem,
                           info->item.pszText == nullptr,
                           info->item.pszText ? info->item.pszText : ""});
    };
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        auto* combo = new CCtrlComboInList(3, 2, {"Fade", "Wipe", "Slide"}, 1);
        ASSERT_TRUE(combo->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 110, 34},
                                  &list, 4660));
        QPointer<QWidget> alive = combo->GetWidget();
        QTest::keyClick(combo->GetCombo(), key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 2000))
            << "the combo closes and deletes itself";
    }
    ASSERT_EQ(reports.size(), 2u);
    for (const Report& r : reports) {
        EXPECT_EQ(r.code, LVN_ENDLABELEDIT);
        EXPECT_EQ(r.from, 4660u);
        EXPECT_EQ(r.item, 3);
        EXPECT_EQ(r.subItem, 2);
    }
    EXPECT_TRUE(reports[0].null);  // Escape
    EXPECT_FALSE(reports[1].null);
    EXPECT_EQ(reports[1].text, "Wipe");
}
