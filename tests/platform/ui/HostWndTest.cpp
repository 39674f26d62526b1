// Windows over a Qt widget (edits and combo boxes): one Tab stop, each key
// once at the window, the window's font and frame.
#include "platform/ui/HostWnd.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/gdi/Font.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/SysColor.h"

namespace {

// Counts the key downs (by virtual key) and characters the window receives.
template <class Base>
class Counted : public Base {
public:
    std::map<UINT, int> keys;
    std::u32string chars;
    int focus = 0;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN)
            ++keys[UINT(wParam)];
        else if (msg == WM_CHAR)
            chars += char32_t(wParam);
        else if (msg == WM_SETFOCUS)
            ++focus;
        return Base::WindowProc(msg, wParam, lParam);
    }
};

struct Dialog {
    CWnd top;
    Counted<CEdit> edit;
    Counted<CComboBox> editable, list;
    Dialog() {
        // WS_OVERLAPPEDWINDOW's maximize box is the bit a child's WS_TABSTOP is.
        EXPECT_TRUE(
            top.Create("", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
        EXPECT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER,
                                RECT{10, 10, 150, 32}, &top, 1));
        EXPECT_TRUE(editable.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN,
                                    RECT{10, 40, 150, 140}, &top, 2));
        EXPECT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                                RECT{10, 70, 150, 170}, &top, 3));
        for (const char* s : {"one", "two", "three"}) {
            editable.AddString(s);
            list.AddString(s);
        }
        editable.SetCurSel(0);
        list.SetCurSel(0);
        top.GetWidget()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top.GetWidget()));
    }
    void Focus(CWnd& w) {
        w.SetFocus();
        QApplication::processEvents();
        for (auto* c : {&edit.keys, &editable.keys, &list.keys})
            c->clear();
        edit.chars.clear(), editable.chars.clear(), list.chars.clear();
        edit.focus = editable.focus = list.focus = 0;
    }
};

void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, mods);
    QApplication::processEvents();
}

}  // namespace

// Tab and Shift+Tab stop once at each window, edit part or not, and the
// window hears of its focus once.
TEST(Hosted, EachWindowIsOneTabStop) {
    Dialog d;
    d.Focus(d.edit);
    ASSERT_EQ(CWnd::GetFocus(), &d.edit);
    const std::vector<CWnd*> forward = {&d.editable, &d.list, &d.edit};
    for (CWnd* expected : forward) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(CWnd::GetFocus(), expected);
    }
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(CWnd::GetFocus(), &d.list);
    EXPECT_EQ(d.edit.focus, 1);
    EXPECT_EQ(d.editable.focus, 1);
    EXPECT_EQ(d.list.focus, 2);
    // Each Tab reached the window it left, once.
    EXPECT_EQ(d.edit.keys[VK_TAB], 2);
    EXPECT_EQ(d.editable.keys[VK_TAB], 1);
    EXPECT_EQ(d.list.keys[VK_TAB], 1);
}

// Each key down and character reaches the window once and then does what
// the widget does with it. The arrows and pages once sent an edit's key back
// to itself without end.
TEST(Hosted, KeysReachTheWindowOnceAndThenTheWidget) {
    struct Row {
        const char* name;
        std::function<CWnd&(Dialog&)> window;
        std::function<std::map<UINT, int>&(Dialog&)> counts;
        std::function<void(Dialog&)> check;
    };
    const std::vector<Row> rows = {
        {"edit", [](Dialog& d) -> CWnd& { return d.edit; },
         [](Dialog& d) -> std::map<UINT, int>& { return d.edit.keys; },
         [](Dialog& d) {
             EXPECT_EQ(d.edit.chars, U"x");
             EXPECT_EQ(d.edit.GetWindowQText(), "x");
         }},
        {"editable combo", [](Dialog& d) -> CWnd& { return d.editable; },
         [](Dialog& d) -> std::map<UINT, int>& { return d.editable.keys; },
         [](Dialog& d) {
             EXPECT_EQ(d.editable.chars, U"x");
             EXPECT_TRUE(d.editable.GetDroppedState());  // Alt+Down opens the list
         }},
        {"list combo", [](Dialog& d) -> CWnd& { return d.list; },
         [](Dialog& d) -> std::map<UINT, int>& { return d.list.keys; },
         [](Dialog& d) {
             EXPECT_EQ(d.list.chars, U"x");
             // Down, Down, Up: the second item; Page Up: the first.
             EXPECT_EQ(d.list.GetCurSel(), 0);
             EXPECT_TRUE(d.list.GetDroppedState());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dialog d;
        d.Focus(row.window(d));
        Press(Qt::Key_X);
        Press(Qt::Key_Down);
        Press(Qt::Key_Down);
        Press(Qt::Key_Up);
        EXPECT_EQ(CWnd::GetFocus(), &row.window(d));
        Press(Qt::Key_PageUp);
        Press(Qt::Key_Down, Qt::AltModifier);
        const std::map<UINT, int> counts = row.counts(d);
        EXPECT_EQ(counts, (std::map<UINT, int>{
                              {'X', 1}, {VK_DOWN, 3}, {VK_UP, 1}, {VK_PRIOR, 1}, {VK_MENU, 1}}));
        row.check(d);
        if (auto* combo = dynamic_cast<CComboBox*>(&row.window(d)))
            combo->ShowDropDown(FALSE);
    }
}

// The list combo's Down moves the selection one item per press.
TEST(Hosted, AListComboStepsOnceAPress) {
    Dialog d;
    d.Focus(d.list);
    Press(Qt::Key_Down);
    EXPECT_EQ(d.list.GetCurSel(), 1);
    Press(Qt::Key_Down);
    EXPECT_EQ(d.list.GetCurSel(), 2);
    Press(Qt::Key_Up);
    EXPECT_EQ(d.list.GetCurSel(), 1);
}

TEST(Hosted, TheWidgetTakesTheWindowsFontAndFrame) {
    Dialog d;
    LOGFONT lf{};
    lf.lfHeight = -20;
    lf.lfWeight = 700;
    lf.lfItalic = TRUE;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    HFONT font = CreateFontIndirect(&lf);
    for (CHostWnd* w : std::vector<CHostWnd*>{&d.edit, &d.list}) {
        w->SetFont(font);
        const QFont f = w->GetHosted()->font();
        EXPECT_EQ(f.pixelSize(), 20);
        EXPECT_EQ(f.weight(), QFont::Bold);
        EXPECT_TRUE(f.italic());
    }
    d.edit.SetFont(nullptr);
    EXPECT_EQ(d.edit.GetHosted()->font(), d.edit.GetWidget()->font());
    DeleteObject(font);

    // The frames' widths and colours, and the client area inside them.
    struct Row {
        DWORD style, exStyle;
        int inset;
        std::vector<std::pair<QPoint, int>> pixels;  // colour indexes
    };
    const int w = 140, h = 22;
    const Row rows[] = {
        {WS_BORDER, 0, 1, {{{0, 0}, COLOR_WINDOWFRAME}, {{w - 1, h - 1}, COLOR_WINDOWFRAME}}},
        {0,
         WS_EX_CLIENTEDGE,
         2,
         {{{0, 0}, COLOR_BTNSHADOW},
          {{1, 1}, COLOR_3DDKSHADOW},
          {{w - 1, h - 1}, COLOR_BTNHIGHLIGHT},
          {{w - 2, h - 2}, COLOR_3DLIGHT}}},
        {WS_BORDER,
         WS_EX_CLIENTEDGE,
         3,
         {{{0, 0}, COLOR_WINDOWFRAME}, {{1, 1}, COLOR_BTNSHADOW}, {{2, 2}, COLOR_3DDKSHADOW}}},
        {0, WS_EX_STATICEDGE, 1, {{{0, 0}, COLOR_BTNSHADOW}, {{w - 1, h - 1}, COLOR_BTNHIGHLIGHT}}},
        {0, 0, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.inset);
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | r.style, RECT{10, 100, 10 + w, 100 + h},
                                &d.top, 9));
        edit.ModifyStyleEx(0, r.exStyle, SWP_FRAMECHANGED);
        EXPECT_EQ(edit.GetHosted()->geometry(),
                  QRect(r.inset, r.inset, w - 2 * r.inset, h - 2 * r.inset));
        RECT client;
        edit.GetClientRect(&client);
        EXPECT_EQ(client.right, w - 2 * r.inset);
        edit.UpdateWindow();
        const QImage image = edit.GetWidget()->grab().toImage();
        for (const auto& [at, colour] : r.pixels) {
            const QRgb c = image.pixel(at);
            EXPECT_EQ(RGB(qRed(c), qGreen(c), qBlue(c)), GetSysColor(colour))
                << at.x() << "," << at.y();
        }
    }

    // A combo box draws its own edge: its WS_BORDER is its list's.
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | CBS_DROPDOWNLIST,
                             RECT{10, 130, 150, 230}, &d.top, 10));
    EXPECT_EQ(combo.GetHosted()->pos(), QPoint(0, 0));
    EXPECT_EQ(combo.GetHosted()->width(), 140);
}
