/*
 * Feeds Qt events and Win32 messages to real windows and compares the messages that come out with
 * what Windows would send. Recorder keeps what reaches its WindowProc and then hands it to CWnd,
 * so the default handling still runs; its switches let a test take a key or a child's
 * notification. Make builds such windows, visible from the start. Creating a window already fills
 * its record, so tests clear it before the part they measure. Parents are declared before their
 * children, which are thus destroyed first.
 */
#include "platform/ui/Wnd.h"

#include <memory>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/ui/SysColor.h"

namespace {

// Records the messages it sees; can take keys in its translation step.
class Recorder : public CWnd {
public:
    // Raw parameters as they came. A pointer in lParam may be dead once the message is over, so
    // compare it but don't follow it.
    struct Seen {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Seen> seen;
    std::vector<UINT> pretranslated;
    // The key that PreTranslateMessage takes; no key has the code 0, so the default takes none.
    UINT takeKey = 0;
    BOOL takeCommand = FALSE;

    // Records before calling the base, so messages that the base sends in turn come later in the
    // list.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // The messages of the window's state and the cursor are not looked at.
        if (msg != WM_PAINT && msg != WM_ERASEBKGND && msg != WM_SIZE && msg != WM_MOUSEMOVE &&
            msg != WM_SETCURSOR && msg != WM_ACTIVATE && msg != WM_MOVE && msg != WM_SHOWWINDOW &&
            msg != WM_GETMINMAXINFO)
            seen.push_back({msg, wParam, lParam});
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    // Looks at key presses alone, so the release of a taken key still reaches its window. TRUE
    // ends the message before it is dispatched.
    BOOL PreTranslateMessage(MSG* m) override {
        if (m->message == WM_KEYDOWN) {
            pretranslated.push_back(UINT(m->wParam));
            return m->wParam == takeKey;
        }
        return FALSE;
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> out;
        for (const Seen& s : seen)
            out.push_back(s.msg);
        return out;
    }

protected:
    // Writes 7 even when it declines; the sender must get that value only if takeCommand is TRUE.
    BOOL OnChildNotify(UINT, WPARAM, LPARAM, LRESULT* result) override {
        *result = 7;
        return takeCommand;
    }
    // Claims no keys for the control, which leaves the arrows to the dialog navigation.
    UINT OnGetDlgCode() override { return 0; }  // a button-like child
};

// A parent makes the window a child, otherwise it is top-level. Failure is reported with EXPECT,
// as ASSERT cannot be used in a function that returns a value.
std::unique_ptr<Recorder> Make(CWnd* parent, UINT id, DWORD style, RECT r = {0, 0, 40, 20}) {
    auto w = std::make_unique<Recorder>();
    EXPECT_TRUE(w->Create("", style | WS_VISIBLE | (parent ? WS_CHILD : 0), r, parent, id));
    return w;
}

}  // namespace

TEST(Wnd, MouseAndKeysArriveAsWindowsMessages) {
    auto top = Make(nullptr, 0, 0, {0, 0, 100, 60});
    auto child = Make(top.get(), 5, 0);
    child->seen.clear();
    // Qt's order for a double click: press, release, press, double click,
    // release; the second press is Windows' WM_LBUTTONDBLCLK.
    ulong time = 1000;
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton, held,
                      Qt::ControlModifier);
        e.setTimestamp(time += 50);
        QApplication::sendEvent(child->GetWidget(), &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // Five Qt events make four messages, since the second press and the double click event count
    // as one.
    const std::vector<UINT> mouse = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    EXPECT_EQ(child->Messages(), mouse);
    EXPECT_EQ(child->seen[0].wParam, WPARAM(MK_LBUTTON | MK_CONTROL));
    EXPECT_EQ(child->seen[0].lParam, MAKELPARAM(3, 4));

    // The parent's translation step sees the key first and may take it.
    child->seen.clear();
    top->takeKey = VK_ESCAPE;
    QTest::keyClick(child->GetWidget(), Qt::Key_A);
    QTest::keyClick(child->GetWidget(), Qt::Key_Escape);
    // The first three belong to A. Escape was taken by the parent, so its press and character are
    // missing and just its release arrives.
    const std::vector<UINT> keys = {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYUP};
    EXPECT_EQ(child->Messages(), keys);
    EXPECT_EQ(child->seen[0].wParam, WPARAM('A'));
    // The key code is the capital whatever Shift does; the character is small because Shift is up.
    EXPECT_EQ(child->seen[1].wParam, WPARAM('a'));
    EXPECT_EQ(top->pretranslated, (std::vector<UINT>{'A', VK_ESCAPE}));
}

TEST(Wnd, ChildNotificationsAreOfferedToTheChildFirst) {
    auto top = Make(nullptr, 0, 0, {0, 0, 100, 60});
    auto child = Make(top.get(), 9, 0);
    const WPARAM clicked = MAKEWPARAM(9, 0);
    const LPARAM from = reinterpret_cast<LPARAM>(child->GetSafeHwnd());
    EXPECT_EQ(top->SendMessage(WM_COMMAND, clicked, from), 0);
    child->takeCommand = TRUE;
    EXPECT_EQ(top->SendMessage(WM_COMMAND, clicked, from), 7);
    // WM_NOTIFY names its sender in the header, not in lParam itself as WM_COMMAND does, and is
    // still offered to the child.
    NMHDR header{child->GetSafeHwnd(), 9, 3};
    EXPECT_EQ(top->SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&header)), 7);
}

// A child made without WS_VISIBLE stays hidden when its parent shows,
// until it is shown itself.
TEST(Wnd, AChildMadeHiddenStaysHiddenWithItsParent) {
    CWnd top, hidden, shown;
    // Hidden at first, so that showing it later happens with both children in place.
    ASSERT_TRUE(top.Create("", 0, RECT{0, 0, 100, 60}, nullptr, 0));
    ASSERT_TRUE(hidden.Create("", WS_CHILD, RECT{0, 0, 40, 20}, &top, 1));
    ASSERT_TRUE(shown.Create("", WS_CHILD | WS_VISIBLE, RECT{40, 0, 80, 20}, &top, 2));
    top.ShowWindow(SW_SHOW);
    QApplication::processEvents();
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_FALSE(hidden.GetWidget()->isVisible());
    EXPECT_TRUE(shown.GetWidget()->isVisible());
    hidden.ShowWindow(SW_SHOW);
    EXPECT_TRUE(hidden.GetWidget()->isVisible());
}

TEST(Wnd, ArrowKeysWalkTheDialogGroup) {
    auto top = Make(nullptr, 0, 0, {0, 0, 200, 60});
    // WS_GROUP starts a group that lasts until the next one: a, b and c belong together, d stands
    // alone.
    auto a = Make(top.get(), 1, WS_GROUP | WS_TABSTOP);
    auto b = Make(top.get(), 2, WS_TABSTOP);
    auto c = Make(top.get(), 3, WS_TABSTOP);
    auto d = Make(top.get(), 4, WS_GROUP | WS_TABSTOP);
    EXPECT_EQ(top->GetNextDlgGroupItem(c.get()), a.get());  // wraps inside the group
    EXPECT_EQ(top->GetNextDlgGroupItem(a.get(), TRUE), c.get());
    EXPECT_EQ(top->GetNextDlgGroupItem(d.get()), d.get());  // alone in its group
    // A disabled control is skipped, so the step from a now lands on c, and so does the Down key
    // below.
    b->EnableWindow(FALSE);
    EXPECT_EQ(top->GetNextDlgGroupItem(a.get()), c.get());

    top->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top->GetWidget()));
    a->SetFocus();
    ASSERT_EQ(CWnd::GetFocus(), a.get());
    QTest::keyClick(a->GetWidget(), Qt::Key_Down);
    EXPECT_EQ(CWnd::GetFocus(), c.get());
    // Messages returns a new vector at each call. Both iterators must come from one copy, which
    // the reference keeps alive.
    const auto& seen = c->Messages();
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_SETFOCUS), seen.end());
}

TEST(Wnd, ColourChangesReachEveryWindowAndHoverIsReported) {
    auto top = Make(nullptr, 0, 0, {0, 0, 100, 60});
    const int face = COLOR_BTNFACE;
    const COLORREF grey = 0x102030;
    SetSysColors(1, &face, &grey);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), grey);
    EXPECT_EQ(top->Messages().back(), WM_SYSCOLORCHANGE);
    // The colours are shared by the whole process, so a change left in place would reach later
    // tests.
    ResetSysColors();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0xC0C0C0u);

    // A window whose handle was destroyed before the object is gone from the
    // windows a broadcast reaches.
    auto gone = Make(top.get(), 1, 0, {0, 0, 10, 10});
    // Kept from before the destruction, to show that the old handle no longer leads to an object.
    const HWND handle = gone->GetSafeHwnd();
    gone->DestroyWindow();
    gone.reset();
    EXPECT_EQ(CWnd::FromHandle(handle), nullptr);
    SetSysColors(1, &face, &grey);
    ResetSysColors();

    top->seen.clear();
    top->TrackMouseEvent(TME_HOVER, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !top->Messages().empty(); }, 10000));
    // Twenty times the hover time of 1 ms, enough for a repeated report to show up.
    QTest::qWait(20);  // one report only
    EXPECT_EQ(top->Messages(), std::vector<UINT>{WM_MOUSEHOVER});
}
