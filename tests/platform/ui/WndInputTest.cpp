// Input and window messages as Win32 packs them, read back through the
// handlers they are dispatched to; the mouse capture; top-level windows.
#include "platform/ui/Wnd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/ui/Screen.h"
#include "platform/ui/SysColor.h"

namespace {

using Log = std::vector<std::string>;

// Lower case and without a leading 0x, so the expected lines read 1f600 or 5d. Eight digits and
// the terminator of a 32-bit value fit the buffer with room to spare.
std::string Hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

// Writes what its handlers receive, unpacked, into a log shared by the
// windows of a test, each line led by the window's name.
class Logger : public CWnd {
public:
    // The log is borrowed, not owned. It has to outlive the window, because destroying the window
    // still writes to it; the tests therefore declare the Log before any Logger.
    Logger(std::string name, Log* log) : m_name(std::move(name)), m_log(log) {}
    // Destroys the window while the object is still a Logger. By the time the base destructor
    // runs, virtual calls no longer reach these overrides, and Destroy and NcDestroy would go
    // unlogged.
    ~Logger() override { DestroyWindow(); }
    // When set, OnChildNotify takes the messages the child sends its parent, so the parent's
    // handlers no longer see them.
    BOOL takeNotify = FALSE;
    // Copied out by OnGetMinMaxInfo when setLimits is true, and then just the two track sizes.
    MINMAXINFO limits{};
    bool setLimits = false;
    // Sends a message the way a control reports to its parent. The result comes from the parent's
    // handler or, with takeNotify set, from this window's own OnChildNotify.
    LRESULT Ask(UINT msg, WPARAM wParam, LPARAM lParam) {
        return SendToParent(msg, wParam, lParam);
    }

protected:
    void Note(const std::string& s) { m_log->push_back(m_name + ": " + s); }
    std::string P(POINT p) const { return std::to_string(p.x) + "," + std::to_string(p.y); }
    // Names a window argument relative to the one that logs it: null, self, the name of another
    // Logger, or plain for a CWnd that is no Logger. The test for self comes first, so a window
    // never shows up under its own name.
    std::string Who(const CWnd* w) const {
        if (!w)
            return "null";
        if (w == this)
            return "self";
        const auto* logger = dynamic_cast<const Logger*>(w);
        return logger ? logger->m_name : "plain";
    }
    // The handlers get the high word of lParam as flags, hence the shift of the Alt bit by 16. A
    // key message carries no Shift flag, so that comes from GetKeyState, which is negative while
    // the key is down. Shift+A going down gives "KeyDown 41 shift".
    std::string Key(const char* what, UINT key, UINT flags) {
        std::string s = std::string(what) + " " + Hex(key);
        if (flags & (KF_ALTDOWN_BIT >> 16))
            s += " alt";
        if (GetKeyState(VK_SHIFT) < 0)
            s += " shift";
        return s;
    }

    void OnLButtonDown(UINT f, POINT p) override { Note("LButtonDown " + Hex(f) + " " + P(p)); }
    void OnLButtonUp(UINT f, POINT p) override { Note("LButtonUp " + Hex(f) + " " + P(p)); }
    void OnMouseMove(UINT f, POINT p) override { Note("MouseMove " + Hex(f) + " " + P(p)); }
    void OnRButtonDown(UINT f, POINT p) override { Note("RButtonDown " + Hex(f) + " " + P(p)); }
    // Noted before the base call, so the release stands in the log ahead of the ContextMenu line
    // it leads to.
    void OnRButtonUp(UINT f, POINT p) override {
        Note("RButtonUp " + Hex(f) + " " + P(p));
        CWnd::OnRButtonUp(f, p);  // the context menu comes of it
    }
    void OnRButtonDblClk(UINT f, POINT p) override { Note("RButtonDblClk " + Hex(f) + " " + P(p)); }
    void OnMButtonDown(UINT f, POINT p) override { Note("MButtonDown " + Hex(f) + " " + P(p)); }
    void OnMButtonUp(UINT f, POINT p) override { Note("MButtonUp " + Hex(f) + " " + P(p)); }
    // TRUE means handled, which ends the wheel's way here. The point is in screen coordinates,
    // unlike that of the button handlers.
    BOOL OnMouseWheel(UINT f, short delta, POINT p) override {
        Note("MouseWheel " + Hex(f) + " " + std::to_string(delta) + " " + P(p));
        return TRUE;
    }
    void OnContextMenu(CWnd* w, POINT p) override { Note("ContextMenu " + Who(w) + " " + P(p)); }
    // TRUE settles the cursor and stops further handling. The hit code 1 is HTCLIENT, and msg is
    // the mouse message that raised the question.
    BOOL OnSetCursor(CWnd* w, UINT hit, UINT msg) override {
        Note("SetCursor " + Who(w) + " " + std::to_string(hit) + " " + Hex(msg));
        return TRUE;
    }
    void OnKeyDown(UINT k, UINT, UINT f) override { Note(Key("KeyDown", k, f)); }
    void OnKeyUp(UINT k, UINT, UINT f) override {
        Note(Key("KeyUp", k, f));
        CWnd::OnKeyUp(k, 0, f);  // the menu key's context menu
    }
    void OnChar(UINT c, UINT, UINT) override { Note("Char " + Hex(c)); }
    void OnSysKeyDown(UINT k, UINT, UINT f) override {
        Note(Key("SysKeyDown", k, f));
        CWnd::OnSysKeyDown(k, 0, f);  // Shift+F10's context menu
    }
    void OnSysKeyUp(UINT k, UINT, UINT f) override { Note(Key("SysKeyUp", k, f)); }
    void OnSysChar(UINT c, UINT, UINT f) override { Note(Key("SysChar", c, f)); }
    void OnCaptureChanged(CWnd* w) override { Note("CaptureChanged " + Who(w)); }
    // Noted before the base call, so whatever the base sets off is logged after this line.
    void OnCancelMode() override {
        Note("CancelMode");
        CWnd::OnCancelMode();
    }
    void OnEnable(BOOL e) override { Note("Enable " + std::to_string(e)); }
    void OnMove(int x, int y) override {
        Note("Move " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnShowWindow(BOOL s, UINT st) override {
        Note("ShowWindow " + std::to_string(s) + " " + std::to_string(st));
    }
    void OnActivate(UINT st, CWnd* other, BOOL) override {
        Note("Activate " + std::to_string(st) + " " + Who(other));
    }
    // Without setLimits the structure is left as it came, and the window keeps the limits it would
    // have had anyway. Nothing is noted, so these queries don't disturb the expected logs.
    void OnGetMinMaxInfo(MINMAXINFO* info) override {
        if (setLimits) {
            info->ptMinTrackSize = limits.ptMinTrackSize;
            info->ptMaxTrackSize = limits.ptMaxTrackSize;
        }
    }
    void OnDestroy() override { Note("Destroy"); }
    void OnNcDestroy() override { Note("NcDestroy"); }
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override {
        Note("HScroll " + std::to_string(code) + " " + std::to_string(pos) + " " + Who(bar));
    }
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override {
        Note("VScroll " + std::to_string(code) + " " + std::to_string(pos) + " " + Who(bar));
    }
    void OnDrawItem(int id, DRAWITEMSTRUCT* item) override {
        Note("DrawItem " + std::to_string(id) + " " + std::to_string(item->itemID));
    }
    // Answers through the structure. The owner draw row starts with a height of 13 and checks for
    // 21, which shows that the sender's own structure was reached and not a copy.
    void OnMeasureItem(int id, MEASUREITEMSTRUCT* item) override {
        Note("MeasureItem " + std::to_string(id));
        item->itemHeight = 21;
    }
    // The base call supplies the brush and sets the colours of the DC; the owner draw row checks
    // both.
    HBRUSH OnCtlColor(HDC dc, CWnd* w, UINT kind) override {
        Note("CtlColor " + Who(w) + " " + std::to_string(kind));
        return CWnd::OnCtlColor(dc, w, kind);
    }
    // FALSE lets the message go on to the parent. TRUE ends it here, and the 5 becomes the
    // sender's result, a value the row can tell from a brush handle.
    BOOL OnChildNotify(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
        if (!takeNotify)
            return FALSE;
        Note("Reflected " + Hex(msg));
        *result = 5;
        return TRUE;
    }

private:
    std::string m_name;
    Log* m_log;
};

// A top-level window with one child at (10, 20).
struct Scene {
    // First member, hence destroyed last: the windows below still write their Destroy lines into
    // it. They go in reverse order, children before top.
    Log log;
    Logger top{"top", &log};
    Logger child{"child", &log};
    CWnd plain;  // a child without handlers of its own
    // Creates the parent before its children, lets pending show and move events arrive, then
    // empties the log so that a row sees just its own messages. The checks are EXPECT because a
    // constructor cannot hold gtest's ASSERT macros.
    Scene() {
        EXPECT_TRUE(top.Create("", WS_VISIBLE | WS_THICKFRAME, RECT{0, 0, 200, 120}, nullptr, 0));
        EXPECT_TRUE(
            child.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{10, 20, 60, 50}, &top, 5));
        EXPECT_TRUE(plain.Create("", WS_CHILD | WS_VISIBLE, RECT{100, 20, 150, 50}, &top, 6));
        QApplication::processEvents();
        log.clear();
    }
    // Turns a client point of w into the text that P writes for a screen point. It depends on
    // where the window really stands, so the expected lines compute it instead of fixing numbers.
    std::string Screen(CWnd& w, int x, int y) {
        POINT p{x, y};
        w.ClientToScreen(&p);
        return std::to_string(p.x) + "," + std::to_string(p.y);
    }
};

// Timestamp of the last event made by Button. It runs on through all rows, so a later event never
// appears older than an earlier one.
ulong g_time = 1000;

// Sends straight to the widget and returns once the event is handled. By Qt's convention held is
// the state after the event: it includes the button on a press and leaves it out on a release. The
// 50 ms steps put two presses 100 ms apart in a press, release, press sequence.
void Button(CWnd& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
            Qt::KeyboardModifiers keys = Qt::NoModifier, QPoint at = QPoint(3, 4)) {
    QMouseEvent e(type, QPointF(at), QPointF(w.GetWidget()->mapToGlobal(at)), button, held, keys);
    e.setTimestamp(g_time += 50);
    QApplication::sendEvent(w.GetWidget(), &e);
}

// Fills in the angle delta alone and leaves the pixel delta null. Qt and Win32 both count 120 for
// a notch, so -240 is two notches towards the user and reaches the handler unchanged.
void Wheel(CWnd& w, int delta, Qt::KeyboardModifiers keys) {
    const QPoint at(3, 4);
    QWheelEvent e(QPointF(at), QPointF(w.GetWidget()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, keys, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.GetWidget(), &e);
}

}  // namespace

// Each row: what the user or the program does, and the handlers it reaches
// with their arguments as Win32 packs them.
TEST(WndInput, MessagesReachTheirHandlersWithWin32Packing) {
    struct Row {
        const char* name;
        std::function<void(Scene&)> act;
        // A function and not a plain list, since some lines hold screen points that exist only
        // once the scene's windows do.
        std::function<Log(Scene&)> expected;
    };
    const std::vector<Row> rows = {
        {"the middle button, with the cursor asked first",
         [](Scene& s) {
             Button(s.child, QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton,
                    Qt::ShiftModifier);
             Button(s.child, QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton,
                    Qt::ShiftModifier);
         },
         [](Scene&) {
             // 207 is WM_MBUTTONDOWN. The keys of the press are MK_SHIFT 4 plus MK_MBUTTON 10, hex
             // 14; on release the button is up and 4 remains. The release asks for no cursor.
             return Log{"child: SetCursor self 1 207", "child: MButtonDown 14 3,4",
                        "child: MButtonUp 4 3,4"};
         }},
        {"a right double click, each release with its context menu",
         [](Scene& s) {
             // Qt reports the second press of a double click as a press followed by a double click
             // event. Five events go in, yet the handlers see one RButtonDown and one
             // RButtonDblClk.
             Button(s.child, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
             Button(s.child, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
             Button(s.child, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
             Button(s.child, QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton);
             Button(s.child, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
         },
         [](Scene& s) {
             const std::string at = s.Screen(s.child, 3, 4);
             return Log{"child: SetCursor self 1 204", "child: RButtonDown 2 3,4",
                        "child: RButtonUp 0 3,4",      "child: ContextMenu self " + at,
                        "child: SetCursor self 1 206", "child: RButtonDblClk 2 3,4",
                        "child: RButtonUp 0 3,4",      "child: ContextMenu self " + at};
         }},
        {"the wheel: keys and delta in wParam, the screen point in lParam",
         [](Scene& s) { Wheel(s.child, -240, Qt::ControlModifier); },
         [](Scene& s) { return Log{"child: MouseWheel 8 -240 " + s.Screen(s.child, 3, 4)}; }},
        {"a child without handlers passes the wheel and its context menu to the parent",
         [](Scene& s) {
             // The release is sent without a press before it, and that alone is enough for the
             // context menu.
             Wheel(s.plain, 120, Qt::NoModifier);
             Button(s.plain, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
         },
         [](Scene& s) {
             // The parent gets the screen point of the child's 3,4, which needs no conversion on
             // the way up, and the context menu still names the child as the window clicked.
             return Log{"top: MouseWheel 0 120 " + s.Screen(s.plain, 3, 4),
                        "top: ContextMenu plain " + s.Screen(s.plain, 3, 4)};
         }},
        {"the menu key and Shift+F10 ask for the context menu at -1, -1",
         [](Scene& s) {
             QTest::keyClick(s.child.GetWidget(), Qt::Key_Menu);
             QTest::keyClick(s.child.GetWidget(), Qt::Key_F10, Qt::ShiftModifier);
         },
         [](Scene&) {
             // The menu key, 5d, brings its menu on release, while F10, 79, brings it on the
             // press. The lines for key 10 come from QTest, which presses and releases Shift
             // around the click; at its own KeyUp Shift already counts as up. The point -1,-1
             // tells a handler that the keyboard asked and there is no mouse position.
             return Log{"child: KeyDown 5d",
                        "child: KeyUp 5d",
                        "child: ContextMenu self -1,-1",
                        "child: KeyDown 10 shift",
                        "child: SysKeyDown 79 shift",
                        "child: ContextMenu self -1,-1",
                        "child: SysKeyUp 79 shift",
                        "child: KeyUp 10"};
         }},
        {"Alt with a letter: system keys and the system character",
         [](Scene& s) { QTest::keyClick(s.child.GetWidget(), Qt::Key_F, Qt::AltModifier); },
         [](Scene&) {
             // 12 is Alt itself and 46 the letter's key code, while SysChar carries the typed
             // character, a small f, 66. Alt's own release comes last and no longer has the Alt
             // flag.
             return Log{"child: SysKeyDown 12 alt", "child: SysKeyDown 46 alt",
                        "child: SysChar 66 alt", "child: SysKeyUp 46 alt", "child: SysKeyUp 12"};
         }},
        {"Shift with a letter: the key state in the handler, the capital",
         [](Scene& s) { QTest::keyClick(s.child.GetWidget(), 'A', Qt::ShiftModifier); },
         [](Scene&) {
             return Log{"child: KeyDown 10 shift", "child: KeyDown 41 shift", "child: Char 41",
                        "child: KeyUp 41 shift", "child: KeyUp 10"};
         }},
        {"a character beyond the Basic Multilingual Plane arrives whole, once",
         [](Scene& s) {
             // Takes two UTF-16 units in the QString. Handled unit by unit, it would arrive as two
             // Char lines with half a character in each.
             const char32_t smile = 0x1F600;
             QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                         QString::fromUcs4(&smile, 1));
             QApplication::sendEvent(s.child.GetWidget(), &e);
         },
         [](Scene&) { return Log{"child: Char 1f600"}; }},
        {"an input method's text is typed, one character per code point",
         [](Scene& s) {
             QInputMethodEvent e;
             // Two code points in three UTF-16 units, committed in one piece. No key was pressed,
             // so no KeyDown or KeyUp is expected around the characters.
             e.setCommitString(QString::fromUtf8("é\xF0\x9F\x98\x80"));
             QApplication::sendEvent(s.child.GetWidget(), &e);
         },
         [](Scene&) {
             return Log{"child: Char e9", "child: Char 1f600"};
         }},
        {"a move asks for the cursor, the parent first by default",
         [](Scene& s) { Button(s.plain, QEvent::MouseMove, Qt::NoButton, Qt::NoButton); },
         [](Scene&) { return Log{"top: SetCursor plain 1 200"}; }},
        {"showing, moving and disabling",
         [](Scene& s) {
             // The repeated SW_HIDE changes nothing and gives no second line. MoveWindow takes a
             // width and height where Create takes edges; 50 by 30 is the size the child already
             // has, so this is purely a move.
             s.child.ShowWindow(SW_HIDE);
             s.child.ShowWindow(SW_HIDE);
             s.child.ShowWindow(SW_SHOW);
             s.child.MoveWindow(7, 9, 50, 30);
             s.child.EnableWindow(FALSE);
         },
         [](Scene&) {
             return Log{"child: ShowWindow 0 0", "child: ShowWindow 1 0", "child: Move 7,9",
                        "child: CancelMode", "child: Enable 0"};
         }},
        {"owner draw and colours go to the parent unless the child takes them",
         [](Scene& s) {
             // The control id 5 and the item 2 are the two numbers in the line "DrawItem 5 2".
             DRAWITEMSTRUCT draw{ODT_BUTTON, 5,      2, ODA_DRAWENTIRE, 0, s.child.GetSafeHwnd(),
                                 nullptr,    RECT{}, 0};
             MEASUREITEMSTRUCT measure{ODT_COMBOBOX, 5, 0, 0, 13, 0};
             s.child.Ask(WM_DRAWITEM, 5, reinterpret_cast<LPARAM>(&draw));
             s.child.Ask(WM_MEASUREITEM, 5, reinterpret_cast<LPARAM>(&measure));
             EXPECT_EQ(measure.itemHeight, 21u);
             // A memory DC is enough here: the colours set on it can be read back with GetBkColor
             // without painting anything.
             HDC dc = CreateCompatibleDC(nullptr);
             const LRESULT brush = s.child.Ask(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                               reinterpret_cast<LPARAM>(s.child.GetSafeHwnd()));
             // The system's colours when nobody chooses others.
             EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW)));
             EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
             // From here on the child answers its own messages. Both results are the 5 from
             // OnChildNotify, and top logs nothing more.
             s.child.takeNotify = TRUE;
             EXPECT_EQ(s.child.Ask(WM_DRAWITEM, 5, reinterpret_cast<LPARAM>(&draw)), 5);
             EXPECT_EQ(s.child.Ask(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                   reinterpret_cast<LPARAM>(s.child.GetSafeHwnd())),
                       5);
             DeleteDC(dc);
         },
         [](Scene&) {
             // Kind 1 is the distance of WM_CTLCOLOREDIT, 133, from WM_CTLCOLORMSGBOX, 132, in
             // hex. The reflected numbers are WM_DRAWITEM, 2b, and WM_CTLCOLORSTATIC, 138.
             return Log{"top: DrawItem 5 2", "top: MeasureItem 5", "top: CtlColor child 1",
                        "child: Reflected 2b", "child: Reflected 138"};
         }},
        {"destruction: the window first, its children, then each one's last message",
         [](Scene& s) {
             // Local to the action, so it is gone before the logs are compared. Its window has
             // been destroyed by then, and the destructor's second DestroyWindow must add no line.
             Logger grandchild("grandchild", &s.log);
             ASSERT_TRUE(grandchild.Create("", WS_CHILD, RECT{0, 0, 5, 5}, &s.child, 1));
             s.top.DestroyWindow();
             // The C++ objects outlive their windows: destroying the parent clears the handles and
             // widgets of its descendants but deletes none of the objects.
             EXPECT_EQ(s.child.GetSafeHwnd(), nullptr);
             EXPECT_EQ(grandchild.GetWidget(), nullptr);
         },
         [](Scene&) {
             // Destroy travels down from the parent, NcDestroy climbs back up, so a window's last
             // message comes after those of its children.
             return Log{"top: Destroy",          "child: Destroy",   "grandchild: Destroy",
                        "grandchild: NcDestroy", "child: NcDestroy", "top: NcDestroy"};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh scene for each row, since rows disable, hide or destroy windows and set
        // takeNotify.
        Scene scene;
        row.act(scene);
        // The expected lines are built after the action, while the scene still stands, so screen
        // points match the windows as the action left them.
        EXPECT_EQ(scene.log, row.expected(scene));
    }
}

TEST(WndInput, TheCaptureTakesTheMouseUntilReleased) {
    Log log;
    Logger top("top", &log), a("a", &log), b("b", &log);
    ASSERT_TRUE(top.Create("", WS_VISIBLE | WS_THICKFRAME, RECT{0, 0, 200, 100}, nullptr, 0));
    ASSERT_TRUE(a.Create("", WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 60}, &top, 1));
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, RECT{100, 10, 150, 60}, &top, 2));
    top.GetWidget()->activateWindow();
    // The native window has to be on screen before events sent through it can find their way to
    // the widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetWidget()));
    // Events given to the QWindow are routed by Qt to a widget, unlike those of Button, which name
    // the receiver themselves. Without that routing the capture would not be put to the test.
    QWindow* window = top.GetWidget()->windowHandle();
    log.clear();

    // Through the window, as the desktop delivers it: over b, and released
    // beyond the window's edge, the mouse still goes to a.
    a.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &a);
    QTest::mouseMove(window, QPoint(120, 30));
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(120, 30));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(260, 130));
    // Points are relative to a, whose corner is at 10,10: 120,30 becomes 110,20 and 260,130
    // becomes 250,120, not clipped to the window. The release at a new place brings a move first,
    // with the button still down. No SetCursor is expected during the capture.
    EXPECT_EQ(log, (Log{"a: MouseMove 0 110,20", "a: LButtonDown 1 110,20",
                        "a: MouseMove 1 250,120", "a: LButtonUp 0 250,120"}));

    // Taken by another window, then released: each loser hears whom to.
    log.clear();
    b.SetCapture();
    CWnd::ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    QTest::mouseMove(window, QPoint(20, 30));
    // With the capture gone, the window under the mouse gets the move, here a at 20,30, and is
    // asked for the cursor again.
    EXPECT_EQ(log, (Log{"a: CaptureChanged b", "b: CaptureChanged null", "a: SetCursor self 1 200",
                        "a: MouseMove 0 10,20"}));

    // A disabled window keeps no capture.
    log.clear();
    a.SetCapture();
    a.EnableWindow(FALSE);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // The window is told to cancel, loses the capture and is told so, all before it hears that it
    // is disabled.
    EXPECT_EQ(log, (Log{"a: CancelMode", "a: CaptureChanged null", "a: Enable 0"}));
}

TEST(WndInput, TopLevelWindowsTakeTheirFramesFromTheirStyles) {
    struct Row {
        DWORD style, exStyle;
        // Flags that must all be present and flags that must all be absent; those in neither set
        // are left open.
        Qt::WindowFlags on, off;
        // Says that the size is not pinned, not that there is a frame to drag: the frameless
        // popups count as resizable too.
        bool resizable;
    };
    const Qt::WindowFlags buttons =
        Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    const Row rows[] = {
        {WS_OVERLAPPEDWINDOW, 0, Qt::WindowTitleHint | buttons, Qt::FramelessWindowHint, true},
        // An overlapped window always has a caption, its buttons only when asked.
        {WS_OVERLAPPED, 0, Qt::WindowTitleHint, Qt::FramelessWindowHint | buttons, false},
        {WS_POPUP | WS_BORDER, 0, Qt::FramelessWindowHint, Qt::WindowTitleHint, true},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
         Qt::FramelessWindowHint, false},
        {WS_POPUP,
         WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
         Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint,
         {},
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.style);
        CWnd w;
        ASSERT_TRUE(w.CreateEx(r.exStyle, "t", r.style, RECT{30, 40, 230, 140}, nullptr, 0));
        const Qt::WindowFlags f = w.GetWidget()->windowFlags();
        // Compared with the whole set, not with zero, because one present flag would otherwise
        // hide a missing one. Qt::Tool alone consists of several bits.
        EXPECT_EQ(f & r.on, r.on);
        EXPECT_EQ(f & r.off, Qt::WindowFlags());
        // A window the user cannot size keeps the size code gives it.
        EXPECT_EQ(w.GetWidget()->minimumSize() == w.GetWidget()->maximumSize(), !r.resizable);
        // Grows the window from 200 by 100, for the pinned styles as well. The client rectangle
        // starts at 0, so its right edge is already the width, while the outer one is in screen
        // coordinates and needs the subtraction.
        w.MoveWindow(30, 40, 250, 150);
        RECT outer, client;
        w.GetWindowRect(&outer);
        w.GetClientRect(&client);
        EXPECT_EQ(outer.right - outer.left, 250);
        EXPECT_EQ(client.right, 250);  // no window manager's frame offscreen
    }

    // A parent without WS_CHILD is the owner: the window stays a window of
    // its own, above the owner's.
    CWnd owner, owned;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, 0));
    ASSERT_TRUE(owned.Create("owned", WS_POPUP | WS_VISIBLE, RECT{10, 10, 50, 50}, &owner, 0));
    EXPECT_TRUE(owned.GetWidget()->isWindow());
    EXPECT_EQ(owned.GetParent(), nullptr);
    EXPECT_EQ(owned.GetOwner(), &owner);
    EXPECT_TRUE(owner.GetChildren().empty());
    // The transient parent is what tells the window system to keep the owned window above its
    // owner.
    EXPECT_EQ(owned.GetWidget()->windowHandle()->transientParent(),
              owner.GetWidget()->windowHandle());

    // The size limits a window answers are the user's limits.
    Log log;
    Logger limited("limited", &log);
    // Set before Create, because the limits are checked right after it, with no later call that
    // would ask the window again.
    limited.setLimits = true;
    limited.limits.ptMinTrackSize = POINT{150, 100};
    limited.limits.ptMaxTrackSize = POINT{600, 400};
    ASSERT_TRUE(limited.Create("", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}, nullptr, 0));
    EXPECT_EQ(limited.GetWidget()->minimumSize(), QSize(150, 100));
    EXPECT_EQ(limited.GetWidget()->maximumSize(), QSize(600, 400));

    // Children's edges, and the desktop's screen.
    RECT r{0, 0, 100, 20};
    // Grows the rectangle by 3 on each side, 1 for WS_BORDER and 2 for WS_EX_CLIENTEDGE: left goes
    // from 0 to -3 and bottom from 20 to 23.
    AdjustWindowRectEx(&r, WS_CHILD | WS_BORDER, FALSE, WS_EX_CLIENTEDGE);
    EXPECT_EQ(r.left, -3);
    EXPECT_EQ(r.bottom, 23);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.width());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height());
    RECT work{};
    // The work area leaves out what the desktop reserves, such as a task bar, so it is compared
    // with availableGeometry and not with the full geometry used above.
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right - work.left,
              QGuiApplication::primaryScreen()->availableGeometry().width());
}

TEST(WndInput, ActivationTellsBothWindows) {
    Log log;
    Logger first("first", &log), second("second", &log);
    ASSERT_TRUE(first.Create("", WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, 0));
    ASSERT_TRUE(second.Create("", WS_VISIBLE, RECT{120, 0, 220, 100}, nullptr, 0));
    first.GetWidget()->activateWindow();
    // Activation arrives later than the call that asks for it. Clearing the log before it is done
    // would leave first's own activation among the expected lines.
    ASSERT_TRUE(QTest::qWaitForWindowActive(first.GetWidget()));
    log.clear();
    second.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second.GetWidget()));
    // State 0 is WA_INACTIVE and 1 is WA_ACTIVE. The loser hears first, and each is told the other
    // window.
    EXPECT_EQ(log, (Log{"first: Activate 0 second", "second: Activate 1 first"}));
    EXPECT_EQ(GetActiveWindow(), &second);
}

// The window owns the position: the bar reports and the window moves it.
TEST(WndInput, WindowScrollBarsReportAndTheWindowMovesThem) {
    Log log;
    Logger w("w", &log);
    ASSERT_TRUE(
        w.Create("", WS_VISIBLE | WS_VSCROLL | WS_THICKFRAME, RECT{0, 0, 200, 100}, nullptr, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetWidget()));
    RECT client;
    w.GetClientRect(&client);
    // The bar takes its width out of the client area, which would be 200 wide without it.
    EXPECT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));

    // Range 0 to 99, page 10, position 200. The last page starts at 99 - 10 + 1 = 90, so the
    // position is cut to 90 and returned.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 200, 0};
    EXPECT_EQ(w.SetScrollInfo(SB_VERT, &info), 90);  // at most the last page's top
    log.clear();
    QScrollBar* bar = nullptr;
    // Searched by orientation, as the widget may hold a horizontal bar as well.
    for (QScrollBar* b : w.GetWidget()->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical)
            bar = b;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // Setting the position from code sends no scroll message: the log, cleared before this, holds
    // nothing but the click's two lines.
    w.SetScrollPos(SB_VERT, 40);
    // Three pixels above the lower end lies the arrow button. It gives SB_LINEDOWN, 1, then
    // SB_ENDSCROLL, 8; both carry position 0, and the null bar marks the window's own scroll bar
    // and not a control.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
    EXPECT_EQ(log, (Log{"w: VScroll 1 0 null", "w: VScroll 8 0 null"}));
    // Logger notes the request without acting on it, so the window's position and the bar's value
    // both have to stay at 40.
    EXPECT_EQ(w.GetScrollPos(SB_VERT), 40);
    EXPECT_EQ(bar->value(), 40);

    // A range that fits its page needs no bar: the client area grows.
    info = SCROLLINFO{sizeof info, SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
    w.SetScrollInfo(SB_VERT, &info);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(w.GetStyle() & WS_VSCROLL);
    w.GetClientRect(&client);
    EXPECT_EQ(client.right, 200);
}
