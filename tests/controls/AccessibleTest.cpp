// What a screen reader finds in a dialog made of the program's controls.
#include <memory>
#include <string>
#include <vector>

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlTabBtm.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/Edit.h"
#include "tests/controls/ControlsTest.h"

namespace {

// Qt caches one interface per object, so two calls for the same living widget give the same
// pointer. The tests below rely on this when they compare interfaces with ==.
QAccessibleInterface* Of(CWnd& wnd) {
    return QAccessible::queryAccessibleInterface(wnd.GetWidget());
}

// A missing interface gives "(none)" and not an empty string, because an empty name is a valid
// answer: the tab strip is expected to have one.
std::string Name(QAccessibleInterface* i) {
    return i ? i->text(QAccessible::Name).toStdString() : "(none)";
}

// The accessibility events the controls raise, as a listener in the program
// gets them.
struct Raised {
    DWORD event;
    HWND hwnd;
    LONG child;
    // Compares the three fields, which lets whole vectors of events be checked with one EXPECT_EQ,
    // order and count included.
    bool operator==(const Raised&) const = default;
};
// A hook callback is a plain function with no user data, so what it records has to live where a
// free function can reach it. The list outlives a test, so a test must clear it before listening.
std::vector<Raised>& Events() {
    static std::vector<Raised> events;
    return events;
}
// Leaves out the thread and the time, which differ from run to run and could not be compared with
// fixed values.
void Record(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG child, DWORD, DWORD) {
    Events().push_back({event, hwnd, child});
}

// Rows are 22 high and start 26 apart, which leaves a gap of 4. Row(0) covers 10 to 32 and Row(9)
// covers 244 to 266, just above the strip at 270.
RECT Row(int i) {
    return RECT{10, 10 + 26 * i, 150, 32 + 26 * i};
}

}  // namespace

TEST(Accessible, ADialogShowsItsControlsWithRolesNamesAndStates) {
    // Declared before its controls, so that it is destroyed after them.
    CWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(WS_EX_DLGMODALFRAME, "Slide &properties", WS_VISIBLE,
                                RECT{0, 0, 320, 320}, nullptr, 0));
    CCtrlLabel title, effect;
    CEdit edit;
    CCtrlComboBox combo;
    CCtrlCheckBoxMac loop;
    CCtrlBtnMacRadio fit, fill;
    CButton ok;
    CCtrlBtnMac cancel;
    CCtrlBtnMenu more;
    CCtrlTabBtm strip;
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // The order of these Create calls is the order of the expected table below: the control with
    // id n is child n - 1. A control added here needs its row at the same place there.
    title.Create("&Title:", child, Row(0), &dialog, 1);
    edit.Create(child | WS_TABSTOP, Row(1), &dialog, 2);
    effect.Create("&Effect:", child, Row(2), &dialog, 3);
    combo.Create(child | WS_TABSTOP | CBS_DROPDOWNLIST, Row(3), &dialog, 4);
    // A single ampersand marks the mnemonic and a double one stands for the character itself, so
    // the name read out is "Loop & fade".
    loop.Create("&Loop && fade", child | WS_TABSTOP | BS_AUTOCHECKBOX, Row(4), &dialog, 5);
    // WS_GROUP opens the radio group here. The next button has no such style and so belongs to the
    // same group.
    fit.Create("&Fit", child | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, Row(5), &dialog, 6);
    fill.Create("F&ill", child | BS_AUTORADIOBUTTON, Row(6), &dialog, 7);
    ok.Create("OK", child | WS_TABSTOP | BS_DEFPUSHBUTTON, Row(7), &dialog, 8);
    cancel.Create("Cancel", child | WS_TABSTOP, Row(8), &dialog, 9);
    more.Create(0, "More", child, Row(9), &dialog, 10);
    strip.Create(child, RECT{10, 270, 300, 290}, &dialog, 11);
    strip.InsertTab(0, "Picture", nullptr);
    strip.InsertTab(1, "Cap&tion", nullptr);
    // With the second tab selected, the two tabs must report different selected states below.
    strip.SelectTab(1, TRUE, FALSE);
    loop.SetCheck(1);
    fill.SetCheck(1);
    cancel.EnableWindow(FALSE);
    // Raising a window reorders Qt's children, not the dialog order.
    title.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    QAccessibleInterface* root = Of(dialog);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::Dialog);
    EXPECT_EQ(Name(root), "Slide properties");

    struct Expect {
        QAccessible::Role role;
        const char* name;
        bool checked, disabled, defaultButton;
    } expected[] = {
        {QAccessible::StaticText, "Title:", false, false, false},
        // Edits and combos are named by the label before them.
        {QAccessible::EditableText, "Title:", false, false, false},
        {QAccessible::StaticText, "Effect:", false, false, false},
        {QAccessible::ComboBox, "Effect:", false, false, false},
        {QAccessible::CheckBox, "Loop & fade", true, false, false},
        {QAccessible::RadioButton, "Fit", false, false, false},
        {QAccessible::RadioButton, "Fill", true, false, false},
        {QAccessible::Button, "OK", false, false, true},
        {QAccessible::Button, "Cancel", false, true, false},
        {QAccessible::ButtonMenu, "More", false, false, false},
        {QAccessible::PageTabList, "", false, false, false},
    };
    // Fatal on purpose: the loop indexes the table by the child count, so an extra child would
    // read past its end.
    ASSERT_EQ(root->childCount(), int(std::size(expected)));
    for (int i = 0; i < root->childCount(); ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* c = root->child(i);
        ASSERT_NE(c, nullptr);
        const Expect& e = expected[i];
        EXPECT_EQ(c->role(), e.role);
        EXPECT_EQ(Name(c), e.name);
        EXPECT_EQ(bool(c->state().checked), e.checked);
        EXPECT_EQ(bool(c->state().disabled), e.disabled);
        EXPECT_EQ(bool(c->state().defaultButton), e.defaultButton);
        // The way back must agree with the way down: a child names the root as its parent, and the
        // root finds it at the index it was fetched from.
        EXPECT_EQ(c->parent(), root);
        EXPECT_EQ(root->indexOfChild(c), i);
    }
    // Index 4 is the check box with id 5 and index 9 the menu button with id 10.
    EXPECT_TRUE(root->child(4)->state().checkable);
    EXPECT_TRUE(root->child(9)->state().hasPopup);

    // Label relations, both ways, and the label's mnemonic as the key.
    QAccessibleInterface* editFace = Of(edit);
    // Asks the edit what labels it, then asks the label what it labels. Exactly one answer each
    // way shows that "Effect:", which stands after the edit, is not tied to it as well.
    const auto labels = editFace->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first, Of(title));
    const auto labelled = Of(title)->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].first, editFace);
    // The edit has no mnemonic of its own; the T comes from "&Title:".
    EXPECT_EQ(editFace->text(QAccessible::Accelerator), "Alt+T");

    // The tabs the strip draws are its children.
    QAccessibleInterface* tabs = Of(strip);
    ASSERT_EQ(tabs->childCount(), 2);
    EXPECT_EQ(tabs->child(0)->role(), QAccessible::PageTab);
    EXPECT_EQ(Name(tabs->child(0)), "Picture");
    EXPECT_EQ(Name(tabs->child(1)), "Caption");
    EXPECT_FALSE(tabs->child(0)->state().selected);
    EXPECT_TRUE(tabs->child(1)->state().selected);
    EXPECT_EQ(tabs->indexOfChild(tabs->child(1)), 1);
    // Containment alone does not show that the tab has an area, so the next check asks for that
    // separately.
    EXPECT_TRUE(tabs->rect().contains(tabs->child(0)->rect()));
    EXPECT_FALSE(tabs->child(0)->rect().isEmpty());

    // The focused edit is focused, and the line edit in it, which the focus
    // really holds, carries its name.
    dialog.GetWidget()->activateWindow();
    // A widget gets the keyboard focus only while its window is active, and activation arrives
    // through the event loop, so SetFocus has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.GetWidget()));
    edit.SetFocus();
    EXPECT_TRUE(editFace->state().focused);
    EXPECT_EQ(edit.GetLineEdit()->accessibleName(), "Title:");
}

TEST(Accessible, ChangesReachScreenReaders) {
    TestParent parent;
    CCtrlCheckBoxMac box;
    box.Create("&Shadow", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, Row(0), &parent, 1);
    CCtrlTabBtm strip;
    strip.Create(WS_CHILD | WS_VISIBLE, RECT{10, 40, 200, 60}, &parent, 2);
    strip.InsertTab(0, "One", nullptr);
    strip.InsertTab(1, "Two", nullptr);
    // The hook is set only after the controls are built and filled, so the events of their
    // creation stay out of the list.
    Events().clear();
    // The range is inclusive and also takes in the selection and state change events, which lie
    // between its two ends. An in-context hook is called while the event is raised, so the list
    // can be read without running the event loop.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_NAMECHANGE, nullptr,
                                         Record, 0, 0, WINEVENT_INCONTEXT);
    ASSERT_NE(hook, nullptr);
    box.SetCheck(1);
    box.SetCheck(1);  // no change, no event
    box.SetWindowText("&Glow");
    strip.SelectTab(1, TRUE, FALSE);
    // Unhooking before the last change makes that change the proof that recording has stopped, and
    // leaves no callback behind for later tests.
    EXPECT_TRUE(UnhookWinEvent(hook));
    box.SetCheck(0);  // nobody listens now
    // Three events for the four changes made while listening, in the order they were made. Child
    // ids count from 1 because 0 is CHILDID_SELF, so the tab at index 1 is reported as child 2.
    const std::vector<Raised> expected{{EVENT_OBJECT_STATECHANGE, box.m_hWnd, CHILDID_SELF},
                                       {EVENT_OBJECT_NAMECHANGE, box.m_hWnd, CHILDID_SELF},
                                       {EVENT_OBJECT_SELECTION, strip.m_hWnd, 2}};
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(Name(Of(box)), "Glow");
}
