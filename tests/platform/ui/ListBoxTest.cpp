// The list box: its items and selection in code, what the mouse and keys do
// and tell the parent, and the colours it draws in.
#include "platform/ui/ListBox.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/gdi/Drawing.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

namespace {

// Records the list's notifications and answers its colour question when told.
class Parent : public CWnd {
public:
    // OnCommand appends here in order of arrival, and the tests compare the whole vector, so an
    // extra notification fails as surely as a missing one.
    std::vector<std::pair<UINT, UINT>> commands;  // id, code
    // COLORREF(-1) in text means that no colours are set; OnCtlColor then leaves the answer to
    // CWnd and does not look at back.
    COLORREF text = COLORREF(-1), back = COLORREF(-1);
    // Made at the first colour question and kept until the destructor, because the list goes on
    // painting with the handle after OnCtlColor has returned. Changing back later does not change
    // a brush already made.
    HBRUSH brush = nullptr;
    ~Parent() override {
        if (brush)
            DeleteObject(brush);
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        // The low word is the control id and the high word the code, so a selection change in
        // control 7 is stored as {7, LBN_SELCHANGE}.
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override {
        if (ctlColor != CTLCOLOR_LISTBOX || text == COLORREF(-1))
            return CWnd::OnCtlColor(dc, wnd, ctlColor);
        SetTextColor(dc, text);
        if (!brush)
            brush = CreateSolidBrush(back);
        return brush;
    }
};

class Counted : public CListBox {
public:
    std::map<UINT, int> keys;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_KEYDOWN)
            ++keys[UINT(wParam)];
        return CListBox::WindowProc(msg, wParam, lParam);
    }
};

// top is declared before list, so the list is destroyed first, while its parent still exists.
struct Window {
    Parent top;
    Counted list;
    explicit Window(DWORD style = LBS_NOTIFY | WS_VSCROLL) {
        // EXPECT rather than ASSERT, since the return inside ASSERT does not compile in a
        // constructor.
        EXPECT_TRUE(
            top.Create("", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
        EXPECT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | style,
                                RECT{10, 10, 210, 90}, &top, 7));
        // The first letters run from a to g without repeating, so a typed letter can match one row
        // alone: E finds "elder", row 4.
        for (const char* s : {"apple", "banana", "cherry", "damson", "elder", "fig", "grape"})
            list.AddString(s);
    }
    // The keyboard tests send keys to QApplication::focusWidget(), so the top window has to be
    // active before the list can take the focus. A failing ASSERT leaves this helper only; the
    // calling test runs on.
    void Activate() {
        top.GetWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top.GetWidget()));
        list.SetFocus();
        QApplication::processEvents();
    }
    QPoint RowCentre(int row) const {
        return list.GetList()->visualItemRect(list.GetList()->item(row)).center();
    }
    // Through the window, as the platform delivers it: press, release, a
    // second press that Qt makes a double click, release.
    void DoubleClick(int row) {
        QWidget* viewport = list.GetList()->viewport();
        // The event goes to the native window, not to the viewport, so the row's centre has to be
        // mapped to window coordinates first.
        QTest::mouseDClick(viewport->window()->windowHandle(), Qt::LeftButton, {},
                           viewport->mapTo(viewport->window(), RowCentre(row)));
    }
};

const std::pair<UINT, UINT> kSelChange{7, LBN_SELCHANGE}, kDblClk{7, LBN_DBLCLK};

}  // namespace

TEST(ListBox, ItemsAndSelectionInCodeTellNothing) {
    Window w;
    CListBox& list = w.list;
    EXPECT_EQ(list.GetCount(), 7);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);  // adding selects nothing
    EXPECT_EQ(list.InsertString(1, "apricot"), 1);
    // There are eight items by now, so 8 would still append, while 9 is refused.
    EXPECT_EQ(list.InsertString(9, "past the end"), LB_ERR);
    EXPECT_EQ(list.AddString("hawthorn"), 8);
    // Not empty at the start, so a read that appended would show. The failed read of row 9 must in
    // turn clear the "apricot" left by the good one.
    std::string text = "left over";
    EXPECT_EQ(list.GetText(1, text), 7);
    EXPECT_EQ(text, "apricot");
    EXPECT_EQ(list.GetText(9, text), LB_ERR);
    EXPECT_EQ(text, "");
    EXPECT_EQ(list.GetTextLen(8), 8);

    EXPECT_EQ(list.SetCurSel(8), 8);
    EXPECT_EQ(list.GetCurSel(), 8);
    // The last item was scrolled into view.
    EXPECT_GT(list.GetList()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(list.GetList()->verticalScrollBar()->isVisible());
    // Both -1 and 9, one past the last of nine items, clear the selection and return LB_ERR. Row 2
    // is selected first each time so that the clearing can be seen.
    for (int bad : {-1, 9}) {
        list.SetCurSel(2);
        EXPECT_EQ(list.SetCurSel(bad), LB_ERR);
        EXPECT_EQ(list.GetCurSel(), LB_ERR);
    }
    list.SetCurSel(3);
    // The return value is the number of items left, 8 of 9, which makes 8 an invalid index for the
    // next deletion.
    EXPECT_EQ(list.DeleteString(3), 8);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);  // the selected item went with it
    EXPECT_EQ(list.DeleteString(8), LB_ERR);
    list.SetCurSel(0);
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    // The window was made with LBS_NOTIFY, so the silence comes from the changes being made in
    // code, not from a missing style.
    EXPECT_TRUE(w.top.commands.empty());
    EXPECT_EQ(list.GetAccessibleRole(CHILDID_SELF), ROLE_SYSTEM_LIST);
}

TEST(ListBox, MouseAndKeysSelectAndTellTheParent) {
    Window w;
    w.Activate();
    ASSERT_EQ(CWnd::GetFocus(), &w.list);
    QWidget* viewport = w.list.GetList()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, w.RowCentre(1));
    EXPECT_EQ(w.list.GetCurSel(), 1);
    // Ctrl+click keeps the one selection.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, w.RowCentre(1));
    EXPECT_EQ(w.list.GetCurSel(), 1);
    w.DoubleClick(2);
    EXPECT_EQ(w.list.GetCurSel(), 2);
    // Ctrl+click on the row already selected adds nothing: one change is for row 1, one for row 2,
    // and the double click is reported after its selection.
    EXPECT_EQ(w.top.commands,
              (std::vector<std::pair<UINT, UINT>>{kSelChange, kSelChange, kDblClk}));

    // Each key once at the window, then the list's move: End, Home, Down,
    // and a typed letter finds the next item it begins.
    w.top.commands.clear();
    w.list.keys.clear();
    struct Step {
        Qt::Key key;
        int selected;
    } steps[] = {{Qt::Key_End, 6}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1}, {Qt::Key_E, 4}};
    // Each step starts from the row where the one before ended, and each changes the row, hence
    // four notifications.
    for (const Step& s : steps) {
        QTest::keyClick(QApplication::focusWidget(), s.key);
        EXPECT_EQ(w.list.GetCurSel(), s.selected) << s.key;
    }
    EXPECT_EQ(w.list.keys,
              (std::map<UINT, int>{{VK_END, 1}, {VK_HOME, 1}, {VK_DOWN, 1}, {'E', 1}}));
    const std::vector<std::pair<UINT, UINT>> four(4, kSelChange);
    EXPECT_EQ(w.top.commands, four);
    EXPECT_EQ(CWnd::GetFocus(), &w.list);

    // Without LBS_NOTIFY the list selects as well but says nothing.
    Window quiet(WS_VSCROLL);
    // This takes activation and focus away from w, so the Down key reaches the quiet list and
    // moves it from row 3 to 4.
    quiet.Activate();
    quiet.DoubleClick(3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(quiet.list.GetCurSel(), 4);
    EXPECT_TRUE(quiet.top.commands.empty());
}

TEST(ListBox, DrawsInTheParentsColoursAndTheHighlight) {
    auto pixel = [](CListBox& list, QPoint at) {
        // The grabbed image is in device pixels, so the logical point is scaled by the pixel ratio
        // before it is read.
        const QImage image = list.GetList()->viewport()->grab().toImage();
        const QRgb c = image.pixel(at * image.devicePixelRatio());
        return RGB(qRed(c), qGreen(c), qBlue(c));
    };
    {
        Window w;
        w.list.SetCurSel(1);
        const QPoint empty(150, w.RowCentre(0).y());  // right of the text
        EXPECT_EQ(pixel(w.list, empty), GetSysColor(COLOR_WINDOW));
        EXPECT_EQ(pixel(w.list, QPoint(150, w.RowCentre(1).y())), GetSysColor(COLOR_HIGHLIGHT));
        EXPECT_EQ(w.list.GetList()->palette().color(QPalette::Text), QColor(0, 0, 0));

        // A new highlight colour reaches the list.
        const int index = COLOR_HIGHLIGHT;
        const COLORREF green = RGB(0, 160, 0);
        // The change is to the system colours, not to this window, so it has to be reset before
        // other tests compare with COLOR_HIGHLIGHT.
        SetSysColors(1, &index, &green);
        EXPECT_EQ(pixel(w.list, QPoint(150, w.RowCentre(1).y())), green);
        ResetSysColors();
    }
    // The parent's answer to WM_CTLCOLORLISTBOX, asked at creation.
    Window w(WS_VSCROLL);
    // w.list was created before these colours were set, so a second list is made after them to
    // receive the answer.
    w.top.text = RGB(200, 0, 0);
    w.top.back = RGB(250, 240, 200);
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{10, 100, 210, 180}, &w.top, 8));
    list.AddString("one");
    EXPECT_EQ(pixel(list, QPoint(150, 5)), w.top.back);
    EXPECT_EQ(list.GetList()->palette().color(QPalette::Text), QColor(200, 0, 0));
}

// Without LBS_NOINTEGRALHEIGHT the window is cut to whole items, when it is
// made, sized and given a font.
TEST(ListBox, TakesAHeightOfWholeItems) {
    Window w;
    CListBox& list = w.list;
    const int line = list.GetItemHeight();
    ASSERT_GT(line, 8);
    auto clientHeight = [](CListBox& l) {
        RECT r;
        l.GetClientRect(&r);
        return int(r.bottom - r.top);
    };
    // The 2 is the border, a pixel above and one below. With a line of 16 the heights are 83, 113
    // and 50, and the clients should come out as 80, 96 and 48.
    for (int height : {5 * line + 2 + 1, 6 * line + 2 + line - 1, 3 * line + 2}) {
        list.MoveWindow(10, 10, 200, height);
        EXPECT_EQ(clientHeight(list) % line, 0) << height;
        // At most the partial item may be cut off; without this bound a client height of 0 would
        // pass the check for whole items.
        EXPECT_GT(clientHeight(list), height - 2 - line) << height;
        EXPECT_EQ(list.GetList()->height(), clientHeight(list));
    }
    LOGFONT lf{};
    lf.lfHeight = -2 * line;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    HFONT big = CreateFontIndirect(&lf);
    // Ten whole lines of the old font, so nothing is cut until SetFont brings the new item height.
    list.MoveWindow(10, 10, 200, 10 * line + 2);
    list.SetFont(big);
    EXPECT_GT(list.GetItemHeight(), line);
    EXPECT_EQ(clientHeight(list) % list.GetItemHeight(), 0);
    EXPECT_EQ(list.GetList()->visualItemRect(list.GetList()->item(1)).top(), list.GetItemHeight());
    // The list lets go of the font before it is deleted.
    list.SetFont(nullptr);
    DeleteObject(big);

    // Sized while hidden, it is cut as it is shown, its list with it.
    Parent hidden;
    ASSERT_TRUE(hidden.Create("", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}, nullptr, 0));
    CListBox later;
    ASSERT_TRUE(later.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 100, 40}, &hidden, 1));
    later.MoveWindow(10, 10, 200, 7 * line + 2 + line / 2);
    hidden.ShowWindow(SW_SHOW);
    QApplication::processEvents();
    EXPECT_EQ(clientHeight(later), 7 * line);
    EXPECT_EQ(later.GetList()->height(), 7 * line);
    later.UpdateWindow();
    const QImage framed = later.GetWidget()->grab().toImage();
    // The top border is row 0 and the items fill rows 1 to 7 * line, so this is the bottom border:
    // row 113 for a line of 16.
    const QRgb edge = framed.pixel(QPoint(100, 7 * line + 1) * framed.devicePixelRatio());
    EXPECT_EQ(RGB(qRed(edge), qGreen(edge), qBlue(edge)), GetSysColor(COLOR_WINDOWFRAME));

    CListBox free;
    ASSERT_TRUE(free.Create(WS_CHILD | WS_VISIBLE | LBS_NOINTEGRALHEIGHT,
                            RECT{10, 100, 210, 100 + 3 * line + 5}, &w.top, 9));
    // Without a border the client is as high as the window, and the 5 odd pixels stay.
    EXPECT_EQ(clientHeight(free), 3 * line + 5);
}
