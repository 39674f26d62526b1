#include "controls/CtrlComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/gdi/TextLayout.h"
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
    void TearDown() override { ResetSysColors(); }
    // The cursor over a point of the parent, or away from every combo.
    void CursorAt(QPoint p) {
        QTest::mouseMove(parent.GetWidget(), p);
        QApplication::processEvents();
    }
    void CursorAway() { CursorAt(QPoint(295, 195)); }
    TestParent parent;
    std::vector<LPARAM> editEnds;
};

constexpr COLORREF kHighlight = RGB(250, 240, 10), kShadow = RGB(10, 20, 200),
                   kFace = RGB(30, 160, 40);

void SetFrameColours() {
    const int indexes[] = {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_BTNFACE};
    const COLORREF colours[] = {kHighlight, kShadow, kFace};
    SetSysColors(3, indexes, colours);
}

// Solid images, one per colour.
HIMAGELIST SolidImages(std::initializer_list<QRgb> colours, int size) {
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, 4, 4);
    for (QRgb c : colours) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = size;
        info.bmiHeader.biHeight = -size;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
        auto* px = static_cast<QRgb*>(bits);
        std::fill(px, px + size * size, c | 0xFF000000u);
        ImageList_Add(list, bm, nullptr);
        DeleteObject(bm);
    }
    return list;
}

// The leftmost column of r holding the colour (or, dark, any pixel darker
// than mid-grey: text edges are smoothed), -1 when none does.
int FirstColumnOf(const QImage& image, const QRect& r, COLORREF colour, bool dark = false) {
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const COLORREF c = PixelOf(image, x, y);
            if (dark ? GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 0x60 : c == colour)
                return x;
        }
    return -1;
}

}  // namespace

// Pixels of the frame for a 150 x 24 combo with the 16-pixel drop button:
// the outer ring, the face ring one in, and the button's ring grown by one
// at top and bottom (B is x 132..147, y 2..21).
TEST_F(Combos, FrameKindsFollowTheStrokeOrder) {
    CursorAway();
    CCtrlComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 160, 34}, &parent, 3));
    combo.AddString("Fade");
    combo.ModifyStyleEx(0, WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
    // The frame lies over Qt's combo without taking its mouse: the edit part
    // and the button are still the ones hit.
    EXPECT_EQ(combo.GetWidget()->childAt(40, 12), combo.GetCombo()->lineEdit());
    EXPECT_EQ(combo.GetWidget()->childAt(140, 12), combo.GetCombo());
    // The colours are taken again when the system's change, and the frame
    // is drawn anew in them.
    EXPECT_EQ(PixelOf(Grab(combo), 5, 0), RGB(192, 192, 192));
    SetFrameColours();
    EXPECT_EQ(combo.GetExStyle(), 0u) << "painting strips the edges";

    struct Probe {
        int x, y;
        COLORREF colour;
    };
    auto check = [&](const char* kind, std::initializer_list<Probe> probes) {
        const QImage face = Grab(combo);
        for (const Probe& p : probes)
            EXPECT_EQ(PixelOf(face, p.x, p.y), p.colour) << kind << " at " << p.x << "," << p.y;
    };
    const COLORREF hi = kHighlight, sh = kShadow, fa = kFace;
    check("flat", {{5, 0, fa},
                   {0, 5, fa},
                   {5, 23, fa},
                   {149, 5, fa},
                   {5, 1, fa},
                   {1, 5, fa},
                   {148, 5, fa},
                   {131, 10, hi},
                   {132, 10, hi},
                   {147, 10, hi},
                   {140, 1, hi},
                   {140, 22, hi},
                   {140, 2, fa},
                   {133, 10, fa},
                   {146, 10, fa}});

    // The cursor over the combo raises it (the timer's first step runs at
    // once).
    CursorAt(QPoint(12 + 75, 10 + 12));
    EXPECT_TRUE(combo.IsHot());
    check("raised", {{5, 0, sh},
                     {0, 5, sh},
                     {5, 23, hi},
                     {149, 5, hi},
                     {5, 1, fa},
                     {148, 5, fa},
                     {140, 1, hi},
                     {132, 10, hi},
                     {147, 10, sh},
                     {140, 22, sh},
                     {133, 10, fa},
                     {140, 2, fa}});

    // A press on the combo itself shows the button pressed on the next step.
    QTest::mousePress(combo.GetCombo(), Qt::LeftButton, {}, QPoint(140, 12));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !combo.IsHot(); }, 2000));
    check("pressed", {{5, 0, sh},
                      {149, 5, hi},
                      {140, 1, fa},
                      {132, 10, fa},
                      {133, 10, sh},
                      {140, 2, sh},
                      {148, 10, hi},
                      {140, 23, hi},
                      {140, 3, fa}});
    QTest::mouseRelease(combo.GetCombo(), Qt::LeftButton, {}, QPoint(140, 12));
    combo.ShowDropDown(FALSE);
    check("released", {{5, 0, sh}, {132, 10, hi}, {147, 10, sh}});

    // Disabled: the second ring in the highlight, no button ring.
    combo.EnableWindow(FALSE);
    CursorAway();
    check("disabled", {{5, 0, fa}, {5, 1, hi}, {1, 5, hi}, {132, 10, fa}, {140, 1, hi}});
}

TEST_F(Combos, HotTimerDropsTheRaisedFrameOnceTheCursorLeaves) {
    CursorAway();
    CCtrlComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 160, 34}, &parent, 3));
    SetFrameColours();
    EXPECT_EQ(PixelOf(Grab(combo), 5, 0), kFace);
    CursorAt(QPoint(40, 20));
    EXPECT_TRUE(combo.IsHot());
    EXPECT_EQ(PixelOf(Grab(combo), 5, 0), kShadow);

    // No move reaches the combo once the cursor is outside: the timer sees it.
    QCursor::setPos(parent.GetWidget()->mapToGlobal(QPoint(295, 195)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !combo.IsHot(); }, 2000));
    EXPECT_EQ(PixelOf(Grab(combo), 5, 0), kFace);

    // With the focus the frame stays raised wherever the cursor is.
    combo.GetCombo()->setFocus();
    EXPECT_EQ(PixelOf(Grab(combo), 5, 0), kShadow);
    combo.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    QTest::qWait(40);
    EXPECT_TRUE(combo.IsHot());
    CWnd other;
    other.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 60, 20, 80}, &parent, 4);
    other.SetFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !combo.IsHot(); }, 2000));
    EXPECT_EQ(PixelOf(Grab(combo), 5, 0), kFace);
}

TEST_F(Combos, OwnerDrawnItemsCarryTheirImages) {
    CursorAway();
    CCtrlComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                     RECT{10, 10, 160, 34}, &parent, 3));
    const QRgb red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    HIMAGELIST images = SolidImages({red, green, blue}, 16);
    for (const char* s : {"Fade", "Wipe", "Slide"})
        combo.AddString(s);
    QAbstractItemView* view = combo.GetCombo()->view();
    auto rowRect = [&](int row) { return view->visualRect(view->model()->index(row, 0)); };
    // Without images the items are as high as an M; the first image's
    // height and a pixel when that is more, once the list is set.
    combo.ShowDropDown(TRUE);
    const int plainHeight = rowRect(0).height();
    combo.ShowDropDown(FALSE);
    combo.SetImageList(images);
    EXPECT_EQ(combo.GetItemHeight(0), std::max(plainHeight, 17));
    combo.SetItemImage(0, 2);
    combo.SetItemImage(2, 7);  // outside the list: image 0
    combo.SetCurSel(1);

    // The selection field is drawn by the item drawing too.
    const QImage field = Grab(combo);
    EXPECT_GE(FirstColumnOf(field, field.rect(), RGB(0, 255, 0)), 0);

    combo.ShowDropDown(TRUE);
    ASSERT_EQ(rowRect(0).height(), combo.GetItemHeight(0));
    QImage list = view->viewport()->grab().toImage();
    const COLORREF expected[] = {RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 0, 0)};
    for (int row = 0; row < 3; ++row) {
        const QRect r = rowRect(row);
        EXPECT_EQ(PixelOf(list, r.left(), r.top()), expected[row]) << row;
        EXPECT_EQ(PixelOf(list, r.left() + 15, r.top() + 15), expected[row]) << row;
        EXPECT_NE(PixelOf(list, r.left() + 16, r.top() + 8), expected[row]) << row;
    }
    // The selected item in the highlight colours, the others on the window.
    const QRect sel = rowRect(1), other = rowRect(0);
    EXPECT_EQ(PixelOf(list, sel.right() - 1, sel.center().y()), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(PixelOf(list, other.right() - 1, other.center().y()), GetSysColor(COLOR_WINDOW));
    // The text begins 3 pixels after the image, in a rectangle one in.
    const int text = FirstColumnOf(list, other.adjusted(16, 0, 0, 0), 0, true);
    EXPECT_GE(text, other.left() + 20);
    EXPECT_LE(text, other.left() + 23);
    combo.ShowDropDown(FALSE);

    // Deleting an item drops its image entry.
    combo.DeleteString(0);
    combo.SetItemImage(5, 1);
    combo.AddString("Zoom");
    combo.ShowDropDown(TRUE);
    list = view->viewport()->grab().toImage();
    EXPECT_EQ(PixelOf(list, rowRect(0).left() + 2, rowRect(0).top() + 2), RGB(255, 0, 0))
        << "item 0 draws its own index now";
    combo.ShowDropDown(FALSE);
    ImageList_Destroy(images);
}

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

    // Disabled items are drawn grey on the window, the selected enabled one
    // in the highlight colours; text 2 pixels in.
    const QImage list = view->viewport()->grab().toImage();
    auto darkest = [&](int row) {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        COLORREF dark = 0xFFFFFF;
        int sum = 255 * 3;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const COLORREF c = PixelOf(list, x, y);
                if (GetRValue(c) + GetGValue(c) + GetBValue(c) < sum) {
                    sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
                    dark = c;
                }
            }
        return dark;
    };
    EXPECT_EQ(darkest(0), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(darkest(1), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(darkest(2), RGB(0, 0, 0));
    const QRect three = view->visualRect(view->model()->index(3, 0));
    EXPECT_EQ(PixelOf(list, three.right() - 1, three.center().y()), GetSysColor(COLOR_HIGHLIGHT));
    const QRect two = view->visualRect(view->model()->index(2, 0));
    EXPECT_EQ(two.height(), combo.GetItemHeight(0));
    const int text = FirstColumnOf(list, two, 0, true);
    EXPECT_GE(text, two.left() + 2);
    EXPECT_LE(text, two.left() + 4);
    combo.ShowDropDown(FALSE);

    // Typing the first letter of a disabled item passes over it.
    QTest::keyClick(combo.GetCombo(), Qt::Key_F);
    EXPECT_EQ(combo.GetCurSel(), 3);
    QTest::qWait(QApplication::keyboardInputInterval() + 50);  // a new search
    QTest::keyClick(combo.GetCombo(), Qt::Key_W);
    EXPECT_EQ(combo.GetCurSel(), 2);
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

// The focus however it comes (the window's SetFocus, as Tab and the dialog
// give it) raises the frame, with or without an edit part.
TEST_F(Combos, FocusRaisesTheFrameOfEveryKind) {
    CursorAway();
    for (DWORD kind : {DWORD(CBS_DROPDOWN), DWORD(CBS_DROPDOWNLIST)}) {
        CCtrlComboBox combo;
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, RECT{10, 10, 160, 34},
                                 &parent, 3));
        combo.AddString("One");
        SetFrameColours();
        EXPECT_EQ(PixelOf(Grab(combo), 5, 0), kFace) << kind;
        combo.SetFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return PixelOf(Grab(combo), 5, 0) == kShadow; }, 1000))
            << kind;
        CWnd other;
        other.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 60, 20, 80}, &parent, 4);
        other.SetFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return PixelOf(Grab(combo), 5, 0) == kFace; }, 1000))
            << kind;
    }
}

// Items drawn 2 pixels down keep their descenders: the list offers the
// font's height and 2 pixels above and below, and the ink of "gjpqy" ends
// above the item's last row, where a focus rectangle goes.
TEST_F(Combos, ItemsKeepTheirDescenders) {
    CCtrlComboWithDisabled combo;
    ASSERT_TRUE(
        combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                     RECT{10, 10, 160, 34}, &parent, 3));
    for (const char* s : {"Wipe", "gjpqy"})
        combo.AddString(s);
    combo.SetItemEnabled(1, TRUE);
    combo.SetCurSel(0);  // the focus rectangle is on the other item
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, combo.GetFont());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    DeleteDC(dc);
    EXPECT_EQ(combo.GetItemHeight(0), tm.tmHeight + 4);
    combo.ShowDropDown(TRUE);
    QAbstractItemView* view = combo.GetCombo()->view();
    const QImage list = view->viewport()->grab().toImage();
    const QRect item = view->visualRect(view->model()->index(1, 0));
    int lowest = -1;
    for (int y = item.top(); y <= item.bottom(); ++y)
        for (int x = item.left(); x <= item.right(); ++x) {
            const COLORREF c = PixelOf(list, x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 0x60)
                lowest = std::max(lowest, y);
        }
    EXPECT_GE(lowest, item.top() + 2 + tm.tmAscent);  // the descenders are there
    EXPECT_LT(lowest, item.bottom());                 // and end above the last row
    combo.ShowDropDown(FALSE);
}
