/*
 * Exercises CDialog over Qt widgets: reading frame texts, sizing by the frame's font, keyboard
 * handling, modal runs and the role screen readers get. A dialog's frame comes by number from the
 * source set with SetDialogFrameSource, or directly as a DLGFRAME. TestDialog makes its controls
 * in an init callback run from OnInitDialog and notes clicks in a list, so a test types keys at
 * the focused widget and then compares commands and focus. A window has to be active before keys
 * reach it, so tests wait for activation first. The frame source is set for the program, not per
 * dialog, so tests that open frames by number set it first.
 */
#include "platform/ui/Dialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "resources/RawResource.h"

namespace {

// The frames the program ships, beside the test as beside the program.
void UseFrames() {
    // The result of the load is passed on as the source's answer, so a number without a resource
    // counts as a frame that does not exist.
    SetDialogFrameSource([](UINT id, std::string& text) {
        return pixvane::res::LoadRawResource("DIALOG", id, text);
    });
}

// A window that answers WM_GETDLGCODE as told and records its keys.
class Ctl : public CWnd {
public:
    UINT code = DLGC_BUTTON;
    std::vector<UINT> keys;

protected:
    // Answers with whatever the test put in code, so one class can stand for a button, a static
    // label or a control that wants Tab.
    UINT OnGetDlgCode() override { return code; }
    void OnKeyDown(UINT key, UINT, UINT) override { keys.push_back(key); }
};

// A dialog whose controls are made by the test, recording the commands it
// gets instead of ending on them.
class TestDialog : public CDialog {
public:
    using CDialog::CDialog;
    // Runs while the dialog is being created, when its window exists and can be a parent. The
    // tests' callbacks capture locals by reference, so those locals must still be alive when the
    // dialog is created or run.
    std::function<void(TestDialog&)> init;
    std::vector<UINT> commands;
    // The answer to WM_INITDIALOG. TRUE lets the dialog put the focus on its first tab stop; FALSE
    // keeps the focus that init has set.
    BOOL focusFirst = TRUE;

    // The caller owns the control. Without a parent it becomes a child of the dialog itself.
    // Unlike AddButton this adds no WS_TABSTOP, so a test has to ask for a tab stop in style.
    std::unique_ptr<Ctl> AddCtl(DWORD style, UINT id, CWnd* parent = nullptr,
                                UINT code = DLGC_BUTTON) {
        auto c = std::make_unique<Ctl>();
        // Set before Create, so the control already gives the right answer to anything asked
        // during its creation.
        c->code = code;
        c->Create("", WS_CHILD | WS_VISIBLE | style, RECT{0, 0, 30, 20}, parent ? parent : this,
                  id);
        return c;
    }
    // Buttons made here share one rectangle and lie on top of each other. That does no harm
    // because keys go by focus and the one mouse click is sent straight to its widget.
    std::unique_ptr<CButton> AddButton(const char* text, DWORD style, UINT id) {
        auto b = std::make_unique<CButton>();
        b->Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, RECT{0, 30, 60, 50}, this, id);
        return b;
    }

protected:
    BOOL OnInitDialog() override {
        if (init)
            init(*this);
        return focusFirst;
    }
    // Only clicks are recorded, so other notifications, such as an edit reporting changed text,
    // stay out of the list. Returning TRUE without calling the base class keeps OK and Cancel from
    // ending the dialog, which lets one dialog serve many key presses.
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        if (HIWORD(wParam) == BN_CLICKED)
            commands.push_back(LOWORD(wParam));
        return TRUE;
    }
};

// Waits until the window system has really made the window active, since activateWindow only asks
// for it. A failed ASSERT leaves this helper alone, not the test that called it.
void Activate(CWnd& wnd) {
    wnd.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.GetWidget()));
}

// A key as the user types it, to the widget with the focus (the active
// window when none has it).
void Type(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Looked up anew for each key, because the key before may have moved the focus. The fallback
    // matters for a dialog without controls, where no widget may hold the focus.
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        focus = QApplication::activeWindow();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, mods);
}

bool Default(CButton* b) {
    return b->IsDefault();
}

// Returned by value, so a test can change a field, such as the position, before creating its
// dialog. WS_VISIBLE is needed because these dialogs are activated and typed into right after
// creation.
DLGFRAME Modeless() {
    DLGFRAME frame;
    frame.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    frame.cx = 200;
    frame.cy = 100;
    return frame;
}

}  // namespace

// The accepted text uses the statements together: a comment, a negative position, flags mixed with
// a plain number, and a doubled quote that stands for one quote in the caption.
TEST(DialogFrames, TextFormReadsOrRefusesWhole) {
    DLGFRAME frame;
    ASSERT_TRUE(
        ParseDialogFrame("// a frame\n"
                         "DIALOGEX 10, -4, 186, 95\n"
                         "STYLE DS_SETFONT | WS_POPUP | WS_CAPTION | 0x1\n"
                         "EXSTYLE WS_EX_TOOLWINDOW\n"
                         "CAPTION \"Say \"\"hi\"\"\"\n"
                         "FONT 9, \"Liberation Sans\", 400, 0, 0x1\n"
                         "BEGIN\n"
                         "END\n",
                         &frame));
    EXPECT_EQ(frame.x, 10);
    EXPECT_EQ(frame.y, -4);
    EXPECT_EQ(frame.cx, 186);
    EXPECT_EQ(frame.cy, 95);
    EXPECT_EQ(frame.style, DS_SETFONT | WS_POPUP | WS_CAPTION | 0x1u);
    EXPECT_EQ(frame.exStyle, WS_EX_TOOLWINDOW);
    EXPECT_EQ(frame.caption, "Say \"hi\"");
    EXPECT_EQ(frame.face, "Liberation Sans");
    EXPECT_EQ(frame.pointSize, 9);

    // Every text here but the first starts with a DIALOGEX line, so most refusals come from one
    // bad part in a frame that otherwise reads well.
    const char* refused[] = {
        "STYLE WS_POPUP\n",                                          // no size
        "DIALOGEX 0, 0, 10\n",                                       // three numbers
        "DIALOGEX 0, 0, -10, 10\n",                                  // negative size
        "DIALOGEX 0, 0, 10, 10\nSTYLE WS_POPUP | WS_BOGUS\n",        // unknown flag
        "DIALOGEX 0, 0, 10, 10\nCAPTION \"open\n",                   // unterminated text
        "DIALOGEX 0, 0, 10, 10\nFONT 8\n",                           // no face
        "DIALOGEX 0, 0, 10, 10\nBEGIN\nPUSHBUTTON \"OK\",1\nEND\n",  // controls are not read
    };
    for (const char* text : refused) {
        DLGFRAME f;
        // A value set beforehand shows that a refused text leaves the caller's frame as it was,
        // rather than half filled.
        f.caption = "kept";
        EXPECT_FALSE(ParseDialogFrame(text, &f)) << text;
        EXPECT_EQ(f.caption, "kept") << text;
    }
}

TEST(DialogFrames, ByNumberInDialogUnitsOfTheFrameFont) {
    SetDialogFrameSource([](UINT id, std::string& text) {
        text =
            "DIALOGEX 0, 0, 208, 8\n"
            "STYLE DS_SETFONT | WS_POPUP | WS_CAPTION | WS_EX_TOOLWINDOW\n"
            "EXSTYLE WS_EX_TOOLWINDOW\n"
            "CAPTION \"Frame\"\n"
            "FONT 10, \"Liberation Sans\"\n";
        // The text is filled in for any number, but only 105 is answered with true. Number 104
        // below therefore fails on the answer alone, although a readable text was delivered.
        return id == 105;
    });
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(105, nullptr));
    EXPECT_EQ(dialog.GetWindowText(), "Frame");
    EXPECT_TRUE(dialog.GetWidget()->windowFlags() & Qt::Tool);
    // Four horizontal units are the font's average character and eight
    // vertical ones its height: 208 units hold the alphabet, 8 one line.
    LOGFONT lf{};
    ASSERT_TRUE(GetObject(dialog.GetFont(), sizeof lf, &lf));
    EXPECT_STREQ(lf.lfFaceName, "Liberation Sans");
    // Ten points at 96 dots per inch are 10 * 96 / 72 = 13.3 pixels, cut to 13. The minus sign
    // means the height of the characters, not of the whole cell.
    EXPECT_EQ(lf.lfHeight, -13);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, dialog.GetFont());
    SIZE alphabet{};
    // The string holds 52 letters, and 208 horizontal units / 4 = 52 average characters, so its
    // extent should match the client width.
    GetTextExtentPoint32(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    DeleteDC(dc);
    RECT client;
    dialog.GetClientRect(&client);
    // The average character width is a whole number of pixels, so it can be off by up to half a
    // pixel. Over 52 characters that makes 26.
    EXPECT_NEAR(client.right, alphabet.cx, 26);
    EXPECT_EQ(client.bottom, tm.tmHeight);

    // A number no frame has: no dialog, and nothing left disabled.
    auto owner = std::make_unique<CWnd>();
    owner->Create("owner", WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, 0);
    // Given an owner so that the failure path is tested too: DoModal must answer -1 and leave the
    // owner enabled.
    TestDialog missing(104, owner.get());
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_TRUE(owner->IsWindowEnabled());
}

TEST(DialogKeys, EnterEscapeAndMnemonicsGiveTheirCommand) {
    TestDialog dialog;
    // Declared after the dialog, so these control objects are destroyed before it.
    std::unique_ptr<Ctl> label;
    auto edit = std::make_unique<CEdit>();
    std::unique_ptr<CButton> apply, keep, ok, cancel;
    dialog.init = [&](TestDialog& d) {
        // Creation order counts here: the label's mnemonic goes to the control made after it, so
        // the edit has to follow directly.
        label = d.AddCtl(0, 100, nullptr, DLGC_STATIC);
        label->SetWindowText("&Name:");
        edit->Create(WS_CHILD | WS_VISIBLE, RECT{40, 0, 120, 20}, &d, 101);
        apply = d.AddButton("&Apply", 0, 10);
        keep = d.AddButton("&Keep", BS_CHECKBOX, 11);
        ok = d.AddButton("OK", BS_DEFPUSHBUTTON, IDOK);
        cancel = d.AddButton("Cancel", 0, IDCANCEL);
    };
    ASSERT_TRUE(dialog.CreateIndirect(Modeless()));
    Activate(dialog);

    struct Case {
        const char* what;
        CWnd* focus;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        UINT command;      // 0: none
        CWnd* focusAfter;  // null: where it was
    };
    const Case cases[] = {
        {"Enter in the edit presses the default button",
         edit.get(),
         Qt::Key_Return,
         {},
         IDOK,
         nullptr},
        {"Enter on a push button presses it", cancel.get(), Qt::Key_Return, {}, IDCANCEL, nullptr},
        {"Enter on another push button", apply.get(), Qt::Key_Enter, {}, 10, nullptr},
        {"Escape is Cancel", edit.get(), Qt::Key_Escape, {}, IDCANCEL, nullptr},
        {"Alt and a button's letter click it", edit.get(), Qt::Key_A, Qt::AltModifier, 10,
         apply.get()},
        {"a check box's mnemonic clicks it", ok.get(), Qt::Key_K, Qt::AltModifier, 11, keep.get()},
        {"a plain letter is typed into an edit", edit.get(), Qt::Key_A, {}, 0, nullptr},
        {"a plain letter on a button is a mnemonic", ok.get(), Qt::Key_A, {}, 10, apply.get()},
        {"a label's letter moves to the control after it", ok.get(), Qt::Key_N, Qt::AltModifier, 0,
         edit.get()},
        {"a letter no caption has", ok.get(), Qt::Key_Z, Qt::AltModifier, 0, nullptr},
    };
    // The rows share one dialog. Focus and commands are set afresh for each row, but the edit's
    // text carries over, which is why it can be checked once after the loop.
    for (const Case& c : cases) {
        c.focus->SetFocus();
        dialog.commands.clear();
        Type(c.key, c.mods);
        // Comparing the whole list also catches a command that arrives twice, not just one that is
        // missing or wrong.
        const std::vector<UINT> expected =
            c.command ? std::vector<UINT>{c.command} : std::vector<UINT>{};
        EXPECT_EQ(dialog.commands, expected) << c.what;
        EXPECT_EQ(CWnd::GetFocus(), c.focusAfter ? c.focusAfter : c.focus) << c.what;
    }
    // Only the plain letter row may add text. Enter, Escape and the Alt letters sent to the edit
    // must leave nothing in it.
    EXPECT_EQ(edit->GetWindowText(), "a");  // Alt+A typed nothing

    // A disabled default or Cancel button is no way out.
    ok->EnableWindow(FALSE);
    cancel->EnableWindow(FALSE);
    // With the focus in the edit, Enter has no button of its own to press and must turn to the
    // default one, which is disabled.
    edit->SetFocus();
    dialog.commands.clear();
    Type(Qt::Key_Return);
    Type(Qt::Key_Escape);
    // Closing goes by way of Cancel as well, so the disabled Cancel button has to stop it just as
    // it stops Escape.
    dialog.SendMessage(WM_CLOSE);
    EXPECT_TRUE(dialog.commands.empty());
}

TEST(DialogKeys, TabWalksTabStopsAndArrowsTheGroup) {
    TestDialog dialog;
    std::unique_ptr<Ctl> a, hidden, disabled, box, c, d, e, closed, inside, tabber;
    auto edit = std::make_unique<CEdit>();
    dialog.init = [&](TestDialog& dlg) {
        // Tab follows the order in which the controls are created, so moving a line in this
        // callback changes the expected walks below.
        a = dlg.AddCtl(WS_TABSTOP | WS_GROUP, 1);
        hidden = dlg.AddCtl(WS_TABSTOP, 2);
        hidden->ShowWindow(FALSE);
        disabled = dlg.AddCtl(WS_TABSTOP | WS_DISABLED, 3);
        // Tab walks into a control parent; its children make a group.
        box = dlg.AddCtl(0, 4);
        box->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
        c = dlg.AddCtl(WS_TABSTOP | WS_GROUP, 5, box.get());
        d = dlg.AddCtl(WS_TABSTOP, 6, box.get());
        e = dlg.AddCtl(0, 7, box.get());
        // ... but not into any other window.
        closed = dlg.AddCtl(0, 8);
        inside = dlg.AddCtl(WS_TABSTOP, 9, closed.get());
        edit->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 80, 20}, &dlg, 10);
        edit->SetWindowText("hello");
        tabber = dlg.AddCtl(WS_TABSTOP, 11, nullptr, DLGC_WANTTAB);
    };
    ASSERT_TRUE(dialog.CreateIndirect(Modeless()));
    Activate(dialog);
    ASSERT_EQ(CWnd::GetFocus(), a.get());  // the first tab stop

    std::vector<CWnd*> order;
    for (int i = 0; i < 4; ++i) {
        Type(Qt::Key_Tab);
        order.push_back(CWnd::GetFocus());
    }
    // From a, Tab passes the hidden and the disabled control, enters box for c and d, passes e,
    // which is no tab stop, and closed with its child, and so reaches the edit and then tabber.
    EXPECT_EQ(order, (std::vector<CWnd*>{c.get(), d.get(), edit.get(), tabber.get()}));
    // The control that wants Tab gets it.
    Type(Qt::Key_Tab);
    EXPECT_EQ(CWnd::GetFocus(), tabber.get());
    // Just one Tab is recorded: the one that moved the focus here was used up by the dialog and
    // never reached the control.
    EXPECT_EQ(tabber->keys, std::vector<UINT>{VK_TAB});
    // Backwards, wrapping; the edit's text is selected on arrival.
    a->SetFocus();
    // Going back from the first tab stop wraps to the last. That tabber wants Tab plays no part,
    // since only the control with the focus is asked.
    Type(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(CWnd::GetFocus(), tabber.get());
    d->SetFocus();
    Type(Qt::Key_Tab);
    int start = 0, end = 0;
    edit->GetSel(start, end);
    EXPECT_EQ(CWnd::GetFocus(), edit.get());
    // The text "hello" has five characters, so a full selection runs from 0 to 5.
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 5));
    // A control inside a window Tab does not enter counts from that window.
    inside->SetFocus();
    // Next after closed in creation order is the edit, so that is where the focus must land.
    Type(Qt::Key_Tab);
    EXPECT_EQ(CWnd::GetFocus(), edit.get());

    // Arrows walk the group, wrapping, tab stop or not.
    c->SetFocus();
    std::vector<CWnd*> walk;
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Up}) {
        Type(key);
        walk.push_back(CWnd::GetFocus());
    }
    // The group is c, d, e. Down gives d, Right gives e, Down wraps to c and Up wraps back to e,
    // which the arrows reach although Tab does not.
    EXPECT_EQ(walk, (std::vector<CWnd*>{d.get(), e.get(), c.get(), e.get()}));
    // The edit keeps its arrows.
    edit->SetFocus();
    Type(Qt::Key_Left);
    EXPECT_EQ(CWnd::GetFocus(), edit.get());
}

TEST(DialogKeys, TheDefaultButtonFollowsTheFocus) {
    TestDialog dialog;
    auto edit = std::make_unique<CEdit>();
    std::unique_ptr<CButton> ok, cancel, apply;
    dialog.init = [&](TestDialog& d) {
        edit->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 80, 20}, &d, 100);
        ok = d.AddButton("OK", BS_DEFPUSHBUTTON, IDOK);
        cancel = d.AddButton("Cancel", 0, IDCANCEL);
        apply = d.AddButton("Apply", 0, 10);
    };
    ASSERT_TRUE(dialog.CreateIndirect(Modeless()));
    Activate(dialog);
    ASSERT_EQ(CWnd::GetFocus(), edit.get());
    // The low word carries the button's id and the high word DC_HASDEFID, which tells that a
    // default button is set.
    EXPECT_EQ(dialog.GetDefID(), DWORD(MAKELPARAM(IDOK, DC_HASDEFID)));

    // Reads the marks afresh at each call, in the order OK, Cancel, Apply. Comparing all three
    // shows that exactly one button is marked at a time.
    auto marks = [&] {
        return std::vector<bool>{Default(ok.get()), Default(cancel.get()), Default(apply.get())};
    };
    EXPECT_EQ(marks(), (std::vector<bool>{true, false, false}));
    // The first Tab goes from the edit to OK, the second to Cancel.
    Type(Qt::Key_Tab);
    Type(Qt::Key_Tab);
    ASSERT_EQ(CWnd::GetFocus(), cancel.get());
    EXPECT_EQ(marks(), (std::vector<bool>{false, true, false}));
    QTest::mouseClick(apply->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, true}));
    edit->SetFocus();
    // Once no push button has the focus, the mark goes back to the dialog's own default, which the
    // moves between buttons have not changed.
    EXPECT_EQ(marks(), (std::vector<bool>{true, false, false}));
    // Changes the default itself while the edit has the focus, so the mark must move at once
    // without any change of focus.
    dialog.SetDefID(10);
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, true}));
    // The mouse click on Apply has already recorded a command 10, so the list is emptied to show
    // that Enter alone brings the next one.
    dialog.commands.clear();
    Type(Qt::Key_Return);
    EXPECT_EQ(dialog.commands, std::vector<UINT>{10});

    // Activated again, the dialog gives the focus back where it was, or to
    // the first tab stop when that control is gone meanwhile; so does the
    // focus given to the dialog itself.
    auto other = std::make_unique<CWnd>();
    other->Create("other", WS_VISIBLE, RECT{300, 300, 400, 400}, nullptr, 0);
    cancel->SetFocus();
    Activate(*other);
    Activate(dialog);
    EXPECT_EQ(CWnd::GetFocus(), cancel.get());
    Activate(*other);
    // Hidden while the other window is active, so the dialog finds the control it remembers
    // unusable only when it is activated again.
    cancel->ShowWindow(FALSE);
    Activate(dialog);
    EXPECT_EQ(CWnd::GetFocus(), edit.get());
    apply->SetFocus();
    dialog.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), apply.get());

    // The focus set in WM_INITDIALOG, which then answers FALSE, is where the
    // dialog opens, the mark on that button.
    TestDialog chosen;
    std::unique_ptr<CButton> yes, no;
    chosen.focusFirst = FALSE;
    chosen.init = [&](TestDialog& d) {
        yes = d.AddButton("Yes", BS_DEFPUSHBUTTON, 6);
        no = d.AddButton("No", 0, 7);
        // Yes stays the default by style, but No has the focus when the dialog opens and so must
        // carry the mark.
        no->SetFocus();
    };
    ASSERT_TRUE(chosen.CreateIndirect(Modeless()));
    Activate(chosen);
    EXPECT_EQ(CWnd::GetFocus(), no.get());
    EXPECT_TRUE(Default(no.get()));
    EXPECT_FALSE(Default(yes.get()));
}

TEST(DialogModal, DisablesItsOwnerIsTransientForItAndCentredOnIt) {
    UseFrames();
    struct Owner : CWnd {
        // Keeps the full history of enable changes, which a look at the final state could not
        // show.
        std::vector<BOOL> enables;
        void OnEnable(BOOL enable) override { enables.push_back(enable); }
    } owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{100, 80, 700, 480}, nullptr, 0));
    Activate(owner);
    // A window the owner owns is disabled with it.
    TestDialog tool;
    DLGFRAME toolFrame = Modeless();
    toolFrame.x = 10;
    ASSERT_TRUE(tool.CreateIndirect(toolFrame, &owner));
    // The tool window may have become active when it was created, so the owner is made active
    // again before the focus is set inside it.
    Activate(owner);

    std::unique_ptr<CButton> child;
    auto child2 = std::make_unique<CButton>();
    ASSERT_TRUE(child2->Create("in owner", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{5, 5, 50, 25},
                               &owner, 3));
    // The focus is on a child, yet the checks below expect its top-level window to be the dialog's
    // owner.
    child2->SetFocus();
    TestDialog dialog(103, nullptr);  // no parent: the window with the focus owns it
    bool checked = false;
    dialog.init = [&](TestDialog& d) {
        child = d.AddButton("OK", BS_DEFPUSHBUTTON, IDOK);
        // DoModal does not return until the dialog ends, so the checks are queued here and run
        // from its event loop, once the dialog is open.
        QTimer::singleShot(0, [&] {
            EXPECT_FALSE(owner.IsWindowEnabled());
            EXPECT_FALSE(tool.IsWindowEnabled());
            EXPECT_TRUE(child2->IsWindowEnabled());  // a child keeps its state and look
            QWidget* w = d.GetWidget();
            EXPECT_EQ(w->windowModality(), Qt::WindowModal);
            ASSERT_NE(w->windowHandle(), nullptr);
            EXPECT_EQ(w->windowHandle()->transientParent(), owner.GetWidget()->windowHandle());
            const QPoint mine = w->frameGeometry().center();
            const QPoint its = owner.GetWidget()->frameGeometry().center();
            // A difference of two pixels is allowed, as halving odd sizes rounds the centres.
            EXPECT_LE((mine - its).manhattanLength(), 2) << mine.x() << "," << mine.y();
            // Set only after the ASSERT above has passed, since a failed one returns from the
            // callback. The test thus knows that the checks ran through.
            checked = true;
            d.EndDialog(42);
        });
    };
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_TRUE(tool.IsWindowEnabled());
    // One disable and one enable, in this order: the run must not switch the owner more often than
    // needed.
    EXPECT_EQ(owner.enables, (std::vector<BOOL>{FALSE, TRUE}));
    EXPECT_EQ(dialog.GetWidget(), nullptr);  // the window went with the run

    // The object runs again; ended from WM_INITDIALOG it is never shown, and
    // a dialog moved there stays where it was put.
    bool shown = true;
    dialog.init = [&](TestDialog& d) {
        child = d.AddButton("OK", 0, IDOK);
        d.EndDialog(7);
        shown = d.GetWidget()->isVisible();
    };
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_FALSE(shown);
    QPoint placed;
    TestDialog moved(103, &owner);
    moved.init = [&](TestDialog& d) {
        // The position set here must win over the centring on the owner that the first run has
        // shown.
        d.MoveWindow(20, 30, 200, 100);
        QTimer::singleShot(0, [&] {
            RECT r{};
            d.GetWindowRect(&r);
            placed = QPoint(r.left, r.top);
            d.EndDialog(IDCANCEL);
        });
    };
    EXPECT_EQ(moved.DoModal(), IDCANCEL);
    EXPECT_EQ(placed, QPoint(20, 30));
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST(DialogModal, OkCancelAndTheCloseBoxEndIt) {
    UseFrames();
    struct Case {
        const char* what;
        std::function<void(CDialog&)> act;
        INT_PTR result;
    };
    const Case cases[] = {
        {"Enter", [](CDialog&) { Type(Qt::Key_Return); }, IDOK},
        {"Escape", [](CDialog&) { Type(Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](CDialog& d) { d.GetWidget()->close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        // A plain CDialog, because TestDialog keeps commands from ending the run. It has no
        // controls either, so Enter and Escape must work without an OK or Cancel button.
        CDialog dialog(103, nullptr);
        // Queued before DoModal, which blocks. The wait for activation comes first in the callback
        // because Type needs an active window to send its key to.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.GetWidget()));
            c.act(dialog);
        });
        EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
    }
}

// Screen readers hear a dialog as one, owned or not, from a frame of the
// program's or one made in code.
TEST(DialogAccess, ADialogIsADialogToScreenReaders) {
    UseFrames();
    CWnd owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{100, 80, 500, 380}, nullptr, 0));
    // Covers a dialog without an owner, one with an owner, and one created by frame number.
    TestDialog fromCode, owned, numbered(103, &owner);
    ASSERT_TRUE(fromCode.CreateIndirect(Modeless()));
    ASSERT_TRUE(owned.CreateIndirect(Modeless(), &owner));
    ASSERT_TRUE(numbered.Create(103, &owner));
    for (CDialog* d : {static_cast<CDialog*>(&fromCode), static_cast<CDialog*>(&owned),
                       static_cast<CDialog*>(&numbered)}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d->GetWidget());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Dialog);
    }
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(owner.GetWidget());
    ASSERT_NE(window, nullptr);
    // The owner is a plain window and must keep the ordinary role, so the dialog role cannot
    // simply be given to every top-level window.
    EXPECT_EQ(window->role(), QAccessible::Window);
}
