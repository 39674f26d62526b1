// The program's list control: reordering by a drag, the drop index, the
// scroll near the edges, the drag picture's badge, the cell editors and how
// the in-place editor ends; the file list's clipboard and empty-list text.
#include "controls/CtrlList.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "controls/CtrlListFile.h"
#include "controls/CtrlListHeader.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/ImageDrag.h"
#include "tests/controls/ControlsTest.h"

namespace {

// One finished in-place edit, copied out of the LVN_ENDLABELEDIT notification. The text is copied
// into a string because the notification's pointer need not outlive the call; key is the item's
// lParam, which the tests compare with the key that ended the edit.
struct Ended {
    int item, sub;
    std::string text;
    LPARAM key;
};

// Gives each test an active parent window that records what its child lists send: finished edits
// go to ended, and WM_USER + 20 messages are counted in changed. Tests that make several edits or
// drops reset these before the step they check.
class Lists : public ::testing::Test {
protected:
    TestParent parent{RECT{0, 0, 400, 300}};
    std::vector<Ended> ended;
    int changed = 0;

    void SetUp() override {
        parent.onMessage = [this](UINT msg, WPARAM, LPARAM) {
            if (msg == WM_USER + 20)
                ++changed;
        };
        // The header's code is checked before the cast, since only a notification of that kind may
        // be read as NMLVDISPINFO. A null text is recorded as an empty string.
        parent.onNotify = [this](const NMHDR* h) {
            if (h->code != LVN_ENDLABELEDIT)
                return;
            const auto* di = reinterpret_cast<const NMLVDISPINFO*>(h);
            ended.push_back({di->item.iItem, di->item.iSubItem,
                             di->item.pszText ? di->item.pszText : "", di->item.lParam});
        };
        // Key presses and focus changes depend on an active window, so a test does not start until
        // the parent is one.
        parent.GetWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetWidget()));
    }

    // A report list of rows "Item i" with data i.
    std::unique_ptr<CCtrlList> Report(int rows, std::vector<int> widths = {200},
                                      RECT rect = {0, 0, 300, 200}) {
        auto list = std::make_unique<CCtrlList>();
        EXPECT_TRUE(
            list->Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, rect, &parent, 5));
        for (size_t c = 0; c < widths.size(); ++c)
            list->InsertColumn(int(c), ("Column " + std::to_string(c)).c_str(), LVCFMT_LEFT,
                               widths[c]);
        for (int i = 0; i < rows; ++i) {
            list->InsertItem(i, ("Item " + std::to_string(i)).c_str());
            // The data is the row's original index, which is how Order recognises a row after it
            // has moved.
            list->SetItemData(i, DWORD_PTR(i));
            // The text goes into the last column. With a single column that is column 0, so there
            // "sub i" takes the place of "Item i".
            list->SetItemText(i, int(widths.size()) - 1, ("sub " + std::to_string(i)).c_str());
        }
        return list;
    }
    // Reads the original indices from top to bottom: {0, 3, 4, 1, 2} means that rows 1 and 2 now
    // stand last.
    static std::vector<int> Order(CCtrlList& list) {
        std::vector<int> order;
        for (int i = 0; i < list.GetItemCount(); ++i)
            order.push_back(int(list.GetItemData(i)));
        return order;
    }
    // Only the height is worked out from the row; x stays at 60. The rectangle is in client
    // coordinates and follows the scroll position, so take the point again after the list has
    // scrolled.
    static QPoint Mid(CListCtrl& list, int item) {
        RECT r;
        list.GetItemRect(item, &r, LVIR_BOUNDS);
        return QPoint(60, (r.top + r.bottom) / 2);
    }
    // Presses on an item, moves far enough for a drag and goes on to the
    // points given (the last one also releasing, unless hold).
    static void Drag(CCtrlList& list, QPoint from, std::vector<QPoint> to, bool hold = false) {
        QWidget* w = list.GetWidget();
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        // This small first move gets the drag under way before the first real target is reached.
        QTest::mouseMove(w, from + QPoint(0, 6));
        for (const QPoint& p : to)
            QTest::mouseMove(w, p);
        // The release happens at the last point, so the list of points must not be empty unless
        // hold is set. With hold the button stays down and the caller has to end the drag.
        if (!hold)
            QTest::mouseRelease(w, Qt::LeftButton, {}, to.back());
    }
};

}  // namespace

// Rows 1 and 2 of five are selected and dragged together from row 1. Each case makes a new list,
// so no case starts from the order another one left.
TEST_F(Lists, DroppingTheSelectionInsideTheListReordersItAndTellsTheParent) {
    struct Case {
        const char* what;
        int targetY;  // -1: above the first row, -2: below the last
        std::vector<int> expected;
    } cases[] = {
        {"below the last row: to the end", -2, {0, 3, 4, 1, 2}},
        {"above the first row: to the start", -1, {1, 2, 0, 3, 4}},
        {"on their own place: unchanged", 1, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = Report(5, {120, 80});
        list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        list->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        RECT last;
        list->GetItemRect(4, &last, LVIR_BOUNDS);
        // Below means 20 pixels under the last row and above means the middle of the header.
        // Otherwise the point lies 3 pixels over the row's middle, in its upper half, so for row 1
        // the drop goes in front of row 1 and changes nothing.
        QPoint target = c.targetY == -2   ? QPoint(60, last.bottom + 20)
                        : c.targetY == -1 ? QPoint(60, list->HeaderHeight() / 2)
                                          : Mid(*list, c.targetY) - QPoint(0, 3);
        // Counting starts here, so messages sent while the list was being filled do not matter.
        changed = 0;
        Drag(*list, Mid(*list, 1), {target});
        QApplication::processEvents();
        EXPECT_FALSE(list->IsDragging());
        EXPECT_EQ(Order(*list), c.expected);
        // The parent is told once for a drop, even in the case where the order comes out the same.
        EXPECT_EQ(changed, 1);
        // The moved items keep their selection and their cells.
        const int moved =
            int(std::find(c.expected.begin(), c.expected.end(), 1) - c.expected.begin());
        // moved is the new place of the row whose data is 1: 3, 0 and 1 in the three cases. Its
        // second column must still read "sub 1", which shows that the whole row moved and not just
        // its first cell.
        EXPECT_TRUE(list->GetItemState(moved, LVIS_SELECTED));
        EXPECT_EQ(list->GetItemText(moved, 1), "sub 1");
        list->DestroyWindow();
    }
}

TEST_F(Lists, TheDropIndexFollowsTheLayoutDirection) {
    // One icon: horizontal only when the view is three icons wide.
    for (int width : {400, 100}) {
        SCOPED_TRACE(width);
        CCtrlList list;
        ASSERT_TRUE(
            list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, RECT{0, 0, width, 200}, &parent, 6));
        list.InsertItem(0, "one");
        RECT r;
        list.GetItemRect(0, &r, LVIR_BOUNDS);
        // These two bounds make the widths meaningful: three icons must fit into 400 pixels but
        // not into 100. If a font or style change breaks that, the test stops here instead of
        // failing on the index.
        ASSERT_LT(3 * (r.right - r.left), 400);
        ASSERT_GT(3 * (r.right - r.left), 100);
        // Right of the icon, in its upper half.
        const POINT beside{r.right + 5, r.top + 5};
        // The same point gives two answers. In the wide view it is past the icon's side, so the
        // drop goes after it, at 1; in the narrow view only the height counts, and the upper half
        // means before it, at 0.
        EXPECT_EQ(list.GetDropIndex(beside), width == 400 ? 1 : 0);
    }
    CCtrlList empty;
    ASSERT_TRUE(empty.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, RECT{0, 0, 100, 100}, &parent, 7));
    // With no items there is nothing to measure against, and the index is 0.
    EXPECT_EQ(empty.GetDropIndex(POINT{50, 50}), 0);
}

TEST_F(Lists, StartingTheUpScrollTwiceScrollsOnce) {
    auto list = Report(40);
    RECT row;
    list->GetItemRect(0, &row, LVIR_BOUNDS);
    // Scroll takes pixels, so ten row heights bring row 10 to the top.
    list->Scroll(SIZE{0, 10 * (row.bottom - row.top)});
    ASSERT_EQ(list->GetTopIndex(), 10);
    const int header = list->HeaderHeight();
    // Both points lie in the scrolling zone just under the header. The first starts the scroll and
    // moves the top from 10 to 9; the second must not start it again, or the top would be 8
    // already.
    Drag(*list, Mid(*list, 14), {QPoint(60, header + 5), QPoint(60, header + 7)}, true);
    EXPECT_TRUE(list->IsDragging());
    EXPECT_EQ(list->GetTopIndex(), 9);
    // Away from the edge and back: a new start scrolls again.
    QTest::mouseMove(list->GetWidget(), Mid(*list, 14));
    // Leaving the zone ended the earlier scroll, so coming back counts as a new start and takes
    // the top row from 9 to 8.
    QTest::mouseMove(list->GetWidget(), QPoint(60, header + 5));
    EXPECT_EQ(list->GetTopIndex(), 8);
    QTest::mouseRelease(list->GetWidget(), Qt::LeftButton, {}, Mid(*list, 14));
    EXPECT_FALSE(list->IsDragging());

    // A capture taken away mid-drag ends it without a drop.
    QApplication::processEvents();
    // The release above was a real drop and may have changed the order, so the order to compare
    // with is read only now, after the pending events have run.
    const std::vector<int> before = Order(*list);
    changed = 0;
    Drag(*list, Mid(*list, 14), {Mid(*list, 16)}, true);
    ASSERT_TRUE(list->IsDragging());
    // The drag has to end inside this call: its state and the drag picture are checked straight
    // away, with no events processed in between.
    CWnd::ReleaseCapture();
    EXPECT_FALSE(list->IsDragging());
    EXPECT_EQ(pixvane::ui::DragImageWindow(), nullptr);
    // The button still comes up later, as it would for a user. With the drag already over, this
    // release must neither move rows nor tell the parent.
    QTest::mouseRelease(list->GetWidget(), Qt::LeftButton, {}, Mid(*list, 16));
    QApplication::processEvents();
    EXPECT_EQ(Order(*list), before);
    EXPECT_EQ(changed, 0);
}

TEST_F(Lists, TheDragPictureCarriesABadgeForSeveralItems) {
    for (int selected : {1, 2}) {
        SCOPED_TRACE(selected);
        auto list = std::make_unique<CCtrlList>();
        ASSERT_TRUE(
            list->Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 200}, &parent, 5));
        list->InsertColumn(0, "", LVCFMT_LEFT, 120);
        for (int i = 0; i < 3; ++i)
            list->InsertItem(i, "");  // nothing drawn where the badge goes
        for (int i = 0; i < selected; ++i)
            list->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        // The button is held because the picture is examined while the drag is still running.
        Drag(*list, Mid(*list, 0), {Mid(*list, 2)}, true);
        ASSERT_TRUE(list->IsDragging());
        ASSERT_NE(pixvane::ui::DragImageWindow(), nullptr);
        const QImage picture = ImageList_GetImage(list->GetDragImageList(), 0);
        ASSERT_FALSE(picture.isNull());
        // Counts dark pixels in the 10 by 10 square where the plus is drawn. The frame's grey of
        // 128 is above the limit of 100, so it would not be counted.
        int dark = 0;
        for (int y = 3; y < 13; ++y)
            for (int x = 3; x < 13; ++x)
                dark += qGray(picture.pixel(x, y)) < 100;
        if (selected == 2) {
            EXPECT_EQ(picture.pixel(0, 0), qRgb(128, 128, 128)) << "the frame";
            EXPECT_EQ(picture.pixel(1, 1), qRgb(255, 255, 255));
            EXPECT_GT(dark, 5) << "the plus";
        } else {
            EXPECT_NE(picture.pixel(0, 0), qRgb(128, 128, 128));
            // The rows have no text, so with one item dragged the square has nothing dark in it;
            // any dark pixel would come from a badge that should not be there.
            EXPECT_EQ(dark, 0);
        }
        QTest::mouseRelease(list->GetWidget(), Qt::LeftButton, {}, Mid(*list, 2));
        EXPECT_EQ(pixvane::ui::DragImageWindow(), nullptr);
        list->DestroyWindow();
    }
}

// The widths 9 and 10 stand on either side of the limit. Columns start at 0, 100, 109 and 119 and
// end at 179, which the positions below are worked out from.
TEST_F(Lists, CellEditorsOpenOnlyOverColumnsWiderThanNinePixels) {
    auto list = Report(3, {100, 9, 10, 60});
    EXPECT_EQ(list->EditCellText(1, 1, "x", nullptr), nullptr);
    EXPECT_EQ(list->EditCellCombo(1, 1, {"a", "b"}, 0, 5), nullptr);
    EXPECT_EQ(list->EditCellText(1, 7, "x", nullptr), nullptr) << "no such column";
    CCtrlListEdit* edit = list->EditCellText(1, 2, "x", nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetParent(), list.get());
    // The id is how the editor can be found among the list's children; the next test looks for it
    // to see whether the editor has gone.
    EXPECT_EQ(edit->GetDlgCtrlID(), 4660u);
    RECT at, row;
    edit->GetWindowRect(&at);
    list->ScreenToClient(&at);
    list->GetItemRect(1, &row, LVIR_BOUNDS);
    // Column 2 starts at 100 + 9 = 109. The editor begins 4 pixels inside it, at 113, and is 3
    // pixels narrower than the column, so it ends at 113 + 10 - 3 = 120.
    EXPECT_EQ(at.left, 100 + 9 + 4);
    EXPECT_EQ(at.right, 100 + 9 + 4 + 10 - 3);
    EXPECT_EQ(at.top, row.top - 2);
    EXPECT_EQ(at.bottom, row.bottom + 2);
    // The choice box covers its row alone; the rows asked for are its open
    // list's.
    edit->DestroyWindow();
    CCtrlComboInList* combo = list->EditCellCombo(1, 3, {"a", "b"}, 0, 5);
    ASSERT_NE(combo, nullptr);
    combo->GetWindowRect(&at);
    list->ScreenToClient(&at);
    EXPECT_EQ(at.top, row.top - 2);
    EXPECT_EQ(at.bottom, row.bottom + 2);
    EXPECT_EQ(combo->GetCombo()->maxVisibleItems(), 5);
    // A choice entered in the open list is the one the edit ends with.
    ended.clear();
    // The box opened on index 0, "a", so one Down reaches "b" and Return takes it. The short wait
    // lets the popup close and the edit end before the report is read.
    combo->GetCombo()->showPopup();
    QAbstractItemView* view = combo->GetCombo()->view();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::qWait(20);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].text, "b");
    // A cell under a point, edges included.
    int column = -1;
    // x = 109 is both the right edge of column 1 and the left edge of column 2. The expected
    // answer is column 1, so a shared edge belongs to the column on its left.
    EXPECT_EQ(list->HitTestCell(POINT{109, (row.top + row.bottom) / 2}, &column), 1);
    EXPECT_EQ(column, 1);
    // 300 is past the last column's end at 179, so no item is found even though the height is that
    // of row 1.
    EXPECT_EQ(list->HitTestCell(POINT{300, (row.top + row.bottom) / 2}, &column), -1);
}

// Each case opens "abc", types "xy" behind it and ends the edit in one way. The key is the virtual
// key code, such as 27 for Escape or 37 for Left, and 0 when no key ended the edit.
TEST_F(Lists, TheCellEditorReportsHowItEnded) {
    enum Act { Escape, Enter, ClickElsewhere, CtrlLeft, Tab };
    struct Case {
        const char* what;
        Act act;
        std::string text;
        LPARAM key;
    } cases[] = {
        {"Escape gives the text back", Escape, "abc", 27},
        {"Enter keeps the typed text", Enter, "abcxy", 13},
        {"a click elsewhere keeps it too", ClickElsewhere, "abcxy", 0},
        {"Ctrl+Left ends it", CtrlLeft, "abcxy", 37},
        {"Tab ends it", Tab, "abcxy", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = Report(3, {200, 60});
        ended.clear();
        CCtrlListEdit* edit = list->EditCellText(1, 0, "abc", nullptr);
        ASSERT_NE(edit, nullptr);
        QLineEdit* line = edit->GetLineEdit();
        QTest::keyClicks(line, "xy");
        switch (c.act) {
            case Escape:
                QTest::keyClick(line, Qt::Key_Escape);
                break;
            case Enter:
                QTest::keyClick(line, Qt::Key_Return);
                break;
            case ClickElsewhere:
                QTest::mouseClick(list->GetWidget(), Qt::LeftButton, {}, Mid(*list, 2));
                break;
            case CtrlLeft:
                QTest::keyClick(line, Qt::Key_Left, Qt::ControlModifier);
                break;
            case Tab:
                QTest::keyClick(line, Qt::Key_Tab);
                break;
        }
        // Exactly one report per edit: closing the editor also takes the focus from it, and that
        // must not produce a second one.
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].item, 1);
        EXPECT_EQ(ended[0].sub, 0);
        EXPECT_EQ(ended[0].text, c.text);
        EXPECT_EQ(ended[0].key, c.key);
        // The editor is not expected to be gone as soon as it has reported. Two rounds are run so
        // that events queued during the first are handled as well.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(list->GetDlgItem(4660), nullptr) << "closed and gone";
        list->DestroyWindow();
    }
}

// The same arrow keys act in two ways. In an editor opened through EditCellText they move the
// caret; in one created with a typed character they end the edit and are reported as its key.
TEST_F(Lists, ArrowsMoveTheCaretOfAnEditorTheListOpenedAndEndOneOpenedByTyping) {
    auto list = Report(3, {200, 60});
    CCtrlListEdit* edit = list->EditCellText(0, 0, "abc", nullptr);
    ASSERT_NE(edit, nullptr);
    int start = 0, end = 0;
    edit->GetSel(start, end);
    // The selection ends at 3, behind "abc", so one Left brings it to 2 and reports nothing.
    EXPECT_EQ(end, 3);
    QTest::keyClick(edit->GetLineEdit(), Qt::Key_Left);
    edit->GetSel(start, end);
    EXPECT_EQ(end, 2);
    EXPECT_TRUE(ended.empty());
    // Moving the focus to the list ends the edit, which leaves the row free for the editor made
    // below.
    list->SetFocus();
    ASSERT_EQ(ended.size(), 1u);
    QApplication::processEvents();

    // Opened by a typed 'q': the key replaces the text, an arrow ends.
    ended.clear();
    RECT rect{4, 30, 150, 50};
    auto* typed = new CCtrlListEdit(list.get(), rect, 0, 4660, 2, 0, "old", 'q');
    // The events run before the text is read, so the typed character has taken the place of "old"
    // by then.
    QApplication::processEvents();
    EXPECT_EQ(typed->GetWindowText(), "q");
    QTest::keyClick(typed->GetLineEdit(), Qt::Key_Down);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].text, "q");
    EXPECT_EQ(ended[0].key, VK_DOWN);
}

TEST_F(Lists, TheCellEditorWidensAsItIsTypedUpToTheListsRightEdge) {
    auto list = Report(3, {60, 60});
    CCtrlListEdit* edit = list->EditCellText(0, 0, "", nullptr);
    ASSERT_NE(edit, nullptr);
    // Despite its name this returns the editor's whole rectangle, in the list's client
    // coordinates, measured anew at each call.
    auto width = [&] {
        RECT r;
        edit->GetWindowRect(&r);
        list->ScreenToClient(&r);
        return r;
    };
    const RECT before = width();
    // The column's 60 pixels less 3.
    EXPECT_EQ(before.right - before.left, 57);
    QTest::keyClicks(edit->GetLineEdit(), "wwwwwwwwww");
    const RECT grown = width();
    EXPECT_GT(grown.right, before.right);
    QTest::keyClicks(edit->GetLineEdit(), std::string(80, 'w').c_str());
    RECT client;
    list->GetClientRect(&client);
    // Ninety letters are far wider than the list, so the right side stops at the client edge. The
    // left side never moves; the editor grows only to the right.
    EXPECT_EQ(width().right, client.right);
    EXPECT_EQ(width().left, before.left);
}

namespace {

// Records what the list asks of its owner and does nothing else: pasted files add no rows and a
// cut removes none. The row counts and command states checked below rely on that.
class FileList : public CCtrlListFile {
public:
    std::vector<std::vector<std::string>> added;
    int deleted = 0;
    void AddFiles(const std::vector<std::string>& paths) override { added.push_back(paths); }
    void DeleteSelected() override { ++deleted; }
};

QString ClipboardText() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    return mime && mime->hasText() ? mime->text() : QString();
}

}  // namespace

TEST_F(Lists, TheFileListCopiesAndPastesPathsAsDroppedFiles) {
    FileList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 200}, &parent, 8));
    list.InsertColumn(0, "Path", LVCFMT_LEFT, 200);
    list.InsertItem(0, "/photos/a.jpg");
    list.InsertItem(1, "");
    list.InsertItem(2, "/photos/c d.jpg");

    // Nothing to copy: the clipboard stays as it was.
    QApplication::clipboard()->setText("kept");
    list.Copy();
    EXPECT_EQ(ClipboardText(), "kept");
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.Copy();
    // A selection alone is not enough to replace the clipboard; at least one selected row needs a
    // path.
    EXPECT_EQ(ClipboardText(), "kept") << "only an empty path selected";

    // A clipboard without files calls nothing.
    list.Paste();
    EXPECT_TRUE(list.added.empty());
    {
        // Dropped files without a single name.
        auto* mime = new QMimeData;
        mime->setData("text/uri-list", QByteArray());
        // The clipboard takes ownership of the data object, so the test does not delete it.
        QApplication::clipboard()->setMimeData(mime);
        list.Paste();
        EXPECT_TRUE(list.added.empty());
    }

    // Index -1 applies the state to every row, the empty one included.
    list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    // A cut copies first and then calls DeleteSelected once. The recorder leaves the rows alone,
    // so the list still has three of them further down.
    list.Cut();
    EXPECT_EQ(list.deleted, 1);
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    ASSERT_TRUE(data.IsDataAvailable(CF_HDROP));
    HGLOBAL block = data.GetGlobalData(CF_HDROP);
    const std::vector<std::string> expected{"/photos/a.jpg", "/photos/c d.jpg"};
    // The row with the empty path is left out, and the space in "c d.jpg" comes through unchanged.
    EXPECT_EQ(pixvane::ui::ReadDropFiles(block), expected);
    // The block was handed over to the caller, who has to free it.
    GlobalFree(block);

    FileList other;
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}, &parent, 9));
    // Here the paste arrives as a command message to a second list, which checks the message route
    // as well as the clipboard's contents.
    other.SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    ASSERT_EQ(other.added.size(), 1u);
    EXPECT_EQ(other.added[0], expected);

    // The commands' states.
    struct Asked {
        CCtrlListFile* list;
        UINT id;
        BOOL enabled;
    } asked[] = {
        {&list, ID_EDIT_COPY, TRUE},   {&list, ID_EDIT_CUT, TRUE},
        {&other, ID_EDIT_COPY, FALSE}, {&other, ID_EDIT_SELECT_ALL, FALSE},
        {&other, ID_EDIT_PASTE, TRUE}, {&list, ID_EDIT_SELECT_ALL, TRUE},
    };
    // The second list is still empty, so copy and select all are off there. Paste stays on because
    // the clipboard holds files, whether or not the list has rows.
    for (const Asked& a : asked) {
        CCmdUI ui;
        ui.m_nID = a.id;
        EXPECT_TRUE(ui.DoUpdate(a.list, FALSE));
        EXPECT_EQ(ui.m_bEnabled, a.enabled) << a.id;
    }
    // The mask names the selected bit and the state leaves it clear, so every row is deselected.
    // Without this the count of 3 would prove nothing about the command.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    list.SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
    EXPECT_EQ(list.GetSelectedCount(), 3u);
}

TEST_F(Lists, TheEmptyListsTextStandsCentredAsABlock) {
    CListCtrl plain;
    FileList list;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 150}, &parent, 10));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{200, 0, 400, 150}, &parent, 11));
    // Both lists are 200 by 150 pixels, so their pictures can be compared pixel for pixel.
    EXPECT_EQ(Grab(list), Grab(plain)) << "no text: the plain list";

    list.SetEmptyText("Drop pictures here\nor paste them");
    const QImage shot = Grab(list).convertToFormat(QImage::Format_RGB32);
    // The corner pixel stands for the background; every pixel of another colour is taken as text
    // and widens the ink rectangle.
    const QRgb ground = shot.pixel(1, 1);
    QRect ink;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != ground)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // The picture may have more pixels than the window on a scaled display. Dividing by this ratio
    // gives window units, where the centre of 200 by 150 is 100, 75.
    const double ratio = shot.width() / 200.0;
    EXPECT_NEAR(ink.center().x() / ratio, 100, 3);
    EXPECT_NEAR(ink.center().y() / ratio, 75, 3);
    EXPECT_GT(ink.height() / ratio, 18) << "two lines";
    // The lines start at one left edge: the shorter one is not centred.
    int firstLineLeft = shot.width(), secondLineLeft = shot.width();
    const int middle = ink.center().y();
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != ground) {
                // The middle of the ink separates the two lines, and each pixel can only push its
                // own line's left edge further left. Lines centred one by one would give clearly
                // different edges, as their lengths differ.
                int& left = y < middle ? firstLineLeft : secondLineLeft;
                left = std::min(left, x);
            }
    EXPECT_NEAR(firstLineLeft, secondLineLeft, 3 * ratio);

    list.InsertItem(0, "a");
    // The same row goes into the plain list just before its picture is taken, so a leftover of the
    // empty text would show as a difference.
    EXPECT_EQ(Grab(list), [&] {
        plain.InsertItem(0, "a");
        return Grab(plain);
    }()) << "with items: the plain list";
}

namespace {

// Records the targets the list reports for drops outside itself, one entry for each drop.
class DropList : public CCtrlList {
public:
    std::vector<HTREEITEM> onTree;
    std::vector<int> onList;
    void OnDropOnTree(CTreeCtrl*, HTREEITEM item) override { onTree.push_back(item); }
    void OnDropOnList(CListCtrl*, int item) override { onList.push_back(item); }
};

}  // namespace

TEST_F(Lists, DropsOnATreeOrAnotherListLightTheItemUnderThePointerAndReachTheOwner) {
    DropList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, RECT{0, 0, 150, 300}, &parent, 12));
    for (int i = 0; i < 3; ++i)
        list.InsertItem(i, ("Slide " + std::to_string(i)).c_str());
    // The parent holds all three windows, so a drag that starts in the list can be followed over
    // the tree and the other list.
    list.SetDragWnd(&parent);
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{150, 0, 270, 300}, &parent, 13));
    tree.InsertItem("Album A");
    HTREEITEM b = tree.InsertItem("Album B");
    CListCtrl other;
    ASSERT_TRUE(
        other.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, RECT{270, 0, 400, 300}, &parent, 14));
    other.InsertItem(0, "Music");

    RECT first;
    list.GetItemRect(0, &first, LVIR_ICON);
    const QPoint from((first.left + first.right) / 2, (first.top + first.bottom) / 2);
    // Points of the other windows in the list's client coordinates.
    auto inList = [&](CWnd& wnd, QPoint p) {
        POINT at{p.x(), p.y()};
        wnd.ClientToScreen(&at);
        list.ScreenToClient(&at);
        return QPoint(at.x, at.y);
    };
    QTreeWidget* widget = tree.GetTree();
    // Qt gives the item's rectangle relative to the tree's viewport, so it is first mapped to the
    // control's own widget.
    const QPoint onB = inList(
        tree, widget->viewport()->mapTo(tree.GetWidget(),
                                        widget->visualItemRect(widget->topLevelItem(1)).center()));
    Drag(list, from, {onB}, true);
    // The button is still down here: the highlight belongs to the hovering and must be gone once
    // the drop is made.
    EXPECT_EQ(tree.GetDropHilightItem(), b);
    QTest::mouseRelease(list.GetWidget(), Qt::LeftButton, {}, onB);
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    ASSERT_EQ(list.onTree.size(), 1u);
    EXPECT_EQ(list.onTree[0], b);

    RECT music;
    other.GetItemRect(0, &music, LVIR_ICON);
    const QPoint onMusic =
        inList(other, QPoint((music.left + music.right) / 2, (music.top + music.bottom) / 2));
    Drag(list, from, {onMusic}, true);
    EXPECT_TRUE(other.GetItemState(0, LVIS_DROPHILITED));
    QTest::mouseRelease(list.GetWidget(), Qt::LeftButton, {}, onMusic);
    EXPECT_FALSE(other.GetItemState(0, LVIS_DROPHILITED));
    ASSERT_EQ(list.onList.size(), 1u);
    EXPECT_EQ(list.onList[0], 0);
    QApplication::processEvents();
    // Neither drop landed in the list itself, so the parent gets no reorder message and the first
    // slide stays where it was.
    EXPECT_EQ(changed, 0) << "no reorder";
    EXPECT_EQ(list.GetItemText(0, 0), "Slide 0");
}

namespace {

// A window that takes Delete and 'D' as a frame's accelerators would.
class Accelerators : public TestParent {
public:
    int taken = 0;
    using TestParent::TestParent;
    BOOL PreTranslateMessage(MSG* msg) override {
        // A key-down message carries the virtual key code, which is the capital 'D' for the letter
        // typed as "d". Returning TRUE takes the message, so it goes no further.
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_DELETE || msg->wParam == 'D')) {
            ++taken;
            return TRUE;
        }
        return TestParent::PreTranslateMessage(msg);
    }
};

}  // namespace

TEST_F(Lists, TheCellEditorsKeysPassNoAcceleratorOfItsParents) {
    Accelerators frame(RECT{0, 0, 300, 200});
    frame.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.GetWidget()));
    CCtrlList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 200}, &frame, 3));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    list.InsertItem(0, "abc");
    CCtrlListEdit* edit = list.EditCellText(0, 0, "abc", nullptr);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit->GetLineEdit(), Qt::Key_Left);
    QTest::keyClick(edit->GetLineEdit(), Qt::Key_Delete);
    QTest::keyClicks(edit->GetLineEdit(), "d");
    EXPECT_EQ(frame.taken, 0);
    // Left puts the caret before "c", Delete removes it and "d" is typed in its place: "abc",
    // "ab", "abd". Had the frame taken either key, the text would differ.
    EXPECT_EQ(edit->GetWindowText(), "abd");
    list.SetFocus();
    EXPECT_EQ(frame.taken, 0);
    // The focus is back on the list, so the same key now reaches the frame. This shows that the
    // zero above was due to the editor and not to a frame that sees no keys.
    QTest::keyClick(list.GetWidget(), Qt::Key_Delete);
    EXPECT_EQ(frame.taken, 1) << "the list's keys pass them as before";
}

TEST_F(Lists, AnOwnersHeaderShowsTheColumnsAndTellsTheListOfClicksAndWidths) {
    auto list = Report(3, {120, 80});
    CCtrlListHeader header;
    ASSERT_TRUE(list->SetHeaderCtrl(&header));
    EXPECT_EQ(list->GetHeaderCtrl(), &header);
    EXPECT_TRUE(header.IsWindowVisible());
    ASSERT_EQ(header.GetItemCount(), 2);
    RECT strip;
    header.GetWindowRect(&strip);
    list->ScreenToClient(&strip);
    EXPECT_EQ(strip.top, 0);
    EXPECT_EQ(strip.bottom, list->HeaderHeight());

    // The list's width goes to the header, which keeps its sort mark.
    header.SetSortMark(1, TRUE);
    list->SetColumnWidth(1, 90);
    RECT item;
    header.GetItemRect(1, &item);
    EXPECT_EQ(item.right - item.left, 90);
    BOOL ascending = FALSE;
    EXPECT_EQ(header.GetSortMark(&ascending), 1);
    EXPECT_TRUE(ascending);

    // A click on a heading is the list's column click; a divider dragged
    // is the column's new width.
    std::vector<int> clicked;
    // Replaces the fixture's handler, so ended is not filled in this test. It refers to the local
    // clicked, which has to live as long as notifications can arrive.
    parent.onNotify = [&](const NMHDR* h) {
        if (h->code == LVN_COLUMNCLICK)
            clicked.push_back(reinterpret_cast<const NMLISTVIEW*>(h)->iSubItem);
    };
    const int y = list->HeaderHeight() / 2;
    // Column 1 now covers 120 to 210, so x = 150 is well inside its heading and away from the
    // dividers.
    QTest::mouseClick(header.GetWidget(), Qt::LeftButton, {}, QPoint(150, y));
    EXPECT_EQ(clicked, std::vector<int>{1});
    QWidget* w = header.GetWidget();
    // 120 is the divider at the end of column 0. Dragging it 30 pixels to the right makes that
    // column 150 wide, and the cells of column 1 then start at 150.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(120, y));
    QTest::mouseMove(w, QPoint(135, y));
    QTest::mouseMove(w, QPoint(150, y));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(150, y));
    EXPECT_EQ(list->GetColumnWidth(0), 150);
    RECT cell;
    list->GetSubItemRect(0, 1, LVIR_BOUNDS, &cell);
    EXPECT_EQ(cell.left, 150);
    // header was declared after list and so is destroyed first. Taking the window down here does
    // it while both objects still exist.
    list->DestroyWindow();
}
