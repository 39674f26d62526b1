// The check-list selection dialog: the ticks and the select-all box it
// starts with, what OK writes into the items and Cancel does not, the plain
// list of single-choice mode, the walk over the chosen items, and its layout.
#include "dialogs/DlgSelectSet.h"

#include <QListWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/CtrlLabel.h"
#include "platform/mfc/Exception.h"
#include "tests/dialogs/DialogsTest.h"

namespace {

// Checks the dialog from inside its own modal loop. A test first hands WhenShown a callback, then
// builds the dialog, adds the items and calls DoModal, which returns once the callback has clicked
// OK or Cancel or called EndDialog. What the callback captures by reference is compared after
// that, together with the items. The helpers keep two states apart: the ticks in the list control
// while the dialog is up, and the chosen values in the items, which take over the ticks with OK.
// The walk test needs no window and works on the items alone.
class SelectSet : public ::testing::Test {
protected:
    void SetUp() override { UseResourceFrames(); }
};

// Reads the items' raw values, not the lines on screen, so a 2 given to AddItem still reads as 2
// after Cancel.
std::vector<int> Chosen(const CDlgSelectSet& d) {
    std::vector<int> chosen;
    for (const auto& item : d.GetItems())
        chosen.push_back(item->chosen);
    return chosen;
}

std::vector<int> Ticks(CCheckListBox& list) {
    std::vector<int> ticks;
    for (int i = 0; i < list.GetCount(); ++i)
        ticks.push_back(list.GetCheck(i));
    return ticks;
}

// The check rectangle is in the list widget's coordinates, while the mouse event goes to the
// viewport inside it, so the centre is mapped before the click.
void ClickBox(CCheckListBox& list, int line) {
    const RECT box = list.GetCheckRect(line);
    QWidget* viewport = list.GetList()->viewport();
    const QPoint centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(list.GetWidget(), centre));
}

// Clicks 4 pixels inside the line's right edge, away from its box, so the line is selected without
// turning its tick. visualItemRect is already in viewport coordinates and needs no mapping.
void ClickText(CListBox& list, int line) {
    QListWidget* view = list.GetList();
    QRect r = view->visualItemRect(view->item(line));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
}

// Converts a control's screen rectangle to the dialog's client coordinates, so that it can be
// compared with positions worked out from GetClientRect.
RECT At(CWnd& dialog, CWnd& w) {
    RECT r;
    w.GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r;
}

}  // namespace

// The ticks and the select-all box start from the items; pressing the box
// gives every line its state; OK writes the lines' states into the items.
TEST_F(SelectSet, CheckListStartsFromTheItemsAndOkWritesTheTicks) {
    struct Case {
        const char* name;
        std::vector<int> chosen;
        int allAtStart;
        bool pressAll;
        std::vector<int> after;
    } cases[] = {
        {"two of three", {1, 0, 1}, BST_UNCHECKED, false, {1, 0, 1}},
        {"all, then cleared", {1, 1, 1}, BST_CHECKED, true, {0, 0, 0}},
        {"none, then all", {0, 0}, BST_UNCHECKED, true, {1, 1}},
        {"no items", {}, BST_CHECKED, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ticks;
        // No check state is -1, so a callback that did not run fails even in the case without
        // items, where the empty ticks would match.
        int all = -1;
        bool allShown = false;
        WhenShown<CDlgSelectSet>([&](CDlgSelectSet& d) {
            ticks = Ticks(*d.GetCheckList());
            all = d.GetSelectAll().GetCheck();
            allShown = d.GetSelectAll().IsWindowVisible();
            // The box turns from its starting state: checked becomes clear and {1, 1, 1} ends as
            // {0, 0, 0}, while unchecked turns {0, 0} into {1, 1}.
            if (c.pressAll)
                Click(d.GetSelectAll());
            Click(d.GetOkButton());
        });
        CDlgSelectSet dialog("Albums", "Import these albums:", nullptr, 0);
        int n = 0;
        for (int chosen : c.chosen)
            dialog.AddItem(("album " + std::to_string(++n)).c_str(), &n, chosen);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(ticks, c.chosen);
        EXPECT_EQ(all, c.allAtStart);
        EXPECT_TRUE(allShown);
        EXPECT_EQ(Chosen(dialog), c.after);
        // The walk must have a starting position exactly when some item is chosen after OK, so {0,
        // 0, 0} and the empty list both expect null.
        const bool any = std::find(c.after.begin(), c.after.end(), 1) != c.after.end();
        EXPECT_EQ(dialog.GetFirstCheckedPosition() != nullptr, any);
    }
}

// A click on a line's box, or Space on the selected line, turns its tick;
// a click on its text only selects it. Cancel leaves the items as given.
TEST_F(SelectSet, TicksTurnByBoxAndSpaceAndCancelKeepsTheItems) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        WhenShown<CDlgSelectSet>([&](CDlgSelectSet& d) {
            CCheckListBox& list = *d.GetCheckList();
            ClickBox(list, 0);   // 1 -> 0
            ClickBox(list, 2);   // 2 -> 0
            ClickText(list, 1);  // selected, still 0
            EXPECT_EQ(list.GetCurSel(), 1);
            EXPECT_EQ(Ticks(list), (std::vector<int>{0, 0, 0}));
            QTest::keyClick(list.GetList(), Qt::Key_Space);  // 0 -> 1
            Click(ok ? d.GetOkButton() : d.GetCancelButton());
        });
        CDlgSelectSet dialog("Albums", "Import these albums:", nullptr, 0);
        dialog.AddItem("a", nullptr, 1);
        dialog.AddItem("b", nullptr, 0);
        // A value other than 1 shows that Cancel keeps the number itself: the items stay {1, 0,
        // 2}, though all the ticks were changed.
        dialog.AddItem("c", nullptr, 2);
        EXPECT_EQ(dialog.DoModal(), ok ? IDOK : IDCANCEL);
        EXPECT_EQ(Chosen(dialog), ok ? (std::vector<int>{0, 1, 0}) : (std::vector<int>{1, 0, 2}));
    }
}

// One choice: a plain list with the last chosen line selected (the first
// when none is), no select-all box; OK chooses the selected line alone.
TEST_F(SelectSet, SingleChoiceChoosesTheSelectedLine) {
    struct Case {
        const char* name;
        std::vector<int> chosen;
        int selectedAtStart;
        int select;  // -1: the selection taken away
        std::vector<int> after;
    } cases[] = {
        {"none chosen", {0, 0, 0}, 0, 2, {0, 0, 1}},
        {"the last chosen", {0, 1, 1}, 2, 0, {1, 0, 0}},
        {"the selection removed", {0, 0, 0}, 0, -1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at -2 because -1 is a real answer of GetCurSel, meaning no selection.
        int selected = -2;
        bool plain = false, allShown = true;
        WhenShown<CDlgSelectSet>([&](CDlgSelectSet& d) {
            selected = d.GetList()->GetCurSel();
            plain = d.GetCheckList() == nullptr;
            allShown = d.GetSelectAll().IsWindowVisible();
            if (c.select >= 0)
                ClickText(*d.GetList(), c.select);
            else
                d.GetList()->SetCurSel(-1);
            Click(d.GetOkButton());
        });
        CDlgSelectSet dialog("Album", "Import this album:", nullptr, 1);
        for (int chosen : c.chosen)
            dialog.AddItem("album", nullptr, chosen);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(selected, c.selectedAtStart);
        EXPECT_TRUE(plain);
        EXPECT_FALSE(allShown);
        EXPECT_EQ(Chosen(dialog), c.after);
    }
}

TEST_F(SelectSet, WalkGivesTheChosenItemsInOrder) {
    CDlgSelectSet dialog("Albums", "", nullptr, 0);
    // Only the addresses matter here, as the walk must hand back the same pointers; the values are
    // not read.
    int data[5];
    const int chosen[5] = {0, 1, 0, 2, 1};
    for (int i = 0; i < 5; ++i)
        dialog.AddItem(("item " + std::to_string(i)).c_str(), &data[i], chosen[i]);
    std::vector<std::string> texts;
    std::vector<void*> datas;
    // GetNextChecked moves pos on itself, so the loop has no step of its own. The values {0, 1, 0,
    // 2, 1} give items 1, 3 and 4, a 2 counting as chosen.
    for (auto pos = dialog.GetFirstCheckedPosition(); pos;) {
        std::string text;
        void* d = nullptr;
        dialog.GetNextChecked(pos, text, d);
        texts.push_back(text);
        datas.push_back(d);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"item 1", "item 3", "item 4"}));
    EXPECT_EQ(datas, (std::vector<void*>{&data[1], &data[3], &data[4]}));
    // A null position marks the end of the walk, and asking for an item there throws, so callers
    // must test the position first.
    CDlgSelectSet::POSITION none = nullptr;
    std::string text;
    void* d = nullptr;
    EXPECT_THROW(dialog.GetNextChecked(none, text, d), CInvalidArgException);
}

TEST_F(SelectSet, LaysOutInsideMarginsAndFollowsTheSize) {
    WhenShown<CDlgSelectSet>([](CDlgSelectSet& d) {
        RECT window;
        d.GetWindowRect(&window);
        EXPECT_NEAR(window.right - window.left, 400, 8);
        EXPECT_NEAR(window.bottom - window.top, 300, 8);
        EXPECT_EQ(d.GetWindowText(), "Albums");
        EXPECT_TRUE(d.GetStyle() & WS_THICKFRAME);
        // Both sizes are based on the window measured before the loop: the first pass checks the
        // opening layout, the second one 120 pixels larger each way.
        for (int grow : {0, 120}) {
            SCOPED_TRACE(grow);
            d.SetWindowPos(nullptr, 0, 0, window.right - window.left + grow,
                           window.bottom - window.top + grow, SWP_NOMOVE | SWP_NOZORDER);
            // Lets pending resize events be handled before the controls are measured.
            QApplication::processEvents();
            RECT client;
            d.GetClientRect(&client);
            // With a client area of 400 x 300, r is 380 and b is 285: Cancel spans 300 to 380, OK
            // 200 to 280, both from 261 down to 285, and the select-all box lies above them from
            // 231 to 255.
            const int l = 20, t = 15, r = client.right - 20, b = client.bottom - 15;
            struct Row {
                CWnd& w;
                RECT r;
            } rows[] = {
                {d.GetHeading(), {l, t, r, t + 20}},
                {d.GetCancelButton(), {r - 80, b - 24, r, b}},
                {d.GetOkButton(), {r - 180, b - 24, r - 100, b}},
                {d.GetSelectAll(), {l, b - 54, r, b - 30}},
            };
            for (const Row& row : rows) {
                const RECT at = At(d, row.w);
                EXPECT_EQ(at.left, row.r.left) << row.w.GetDlgCtrlID();
                EXPECT_EQ(at.top, row.r.top) << row.w.GetDlgCtrlID();
                EXPECT_EQ(at.right, row.r.right) << row.w.GetDlgCtrlID();
                EXPECT_EQ(at.bottom, row.r.bottom) << row.w.GetDlgCtrlID();
            }
            // The list keeps whole lines of its place.
            const RECT list = At(d, *d.GetList());
            EXPECT_EQ(list.left, l);
            EXPECT_EQ(list.top, t + 25);
            EXPECT_EQ(list.right, r);
            EXPECT_LE(list.bottom, b - 55);
            EXPECT_GT(list.bottom, b - 55 - d.GetList()->GetItemHeight() - 4);
        }
        d.EndDialog(IDCANCEL);
    });
    CDlgSelectSet dialog("Albums", "Import these albums:", nullptr, 0);
    dialog.AddItem("one", nullptr, 1);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}
