#include "controls/CtrlTabBtm.h"

#include <string>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"

namespace {

constexpr int H = 20;

class Strip : public ::testing::Test {
protected:
    // Notification codes with the index and caption they carried.
    struct Heard {
        UINT code;
        int index;
        std::string caption;
        BOOL current;
    };
    std::vector<Heard> heard;

    void Make(DWORD style, int width, std::initializer_list<const char*> captions) {
        ASSERT_TRUE(strip.Create(style | WS_CHILD | WS_VISIBLE, RECT{0, 0, width, H}, &parent, 77));
        int i = 0;
        for (const char* c : captions)
            strip.InsertTab(i++, c, nullptr);
        parent.onNotify = [this](const NMHDR* h) {
            const auto* rec = reinterpret_cast<const CCtrlTabBtm::NMTABBTM*>(h);
            EXPECT_EQ(h->idFrom, 77u);
            EXPECT_EQ(h->hwndFrom, strip.GetSafeHwnd());
            heard.push_back({h->code, rec->index, rec->caption, rec->current});
        };
    }
    std::vector<UINT> Codes() const {
        std::vector<UINT> out;
        for (const Heard& h : heard)
            out.push_back(h.code);
        return out;
    }
    TestParent parent{RECT{0, 0, 400, 100}};
    CCtrlTabBtm strip;
};

}  // namespace

TEST_F(Strip, TabsThatFitNeedNoButtons) {
    Make(TBS_AUTOHIDEBUTTONS, 300, {"One", "Two", "Six"});
    EXPECT_EQ(strip.GetButtonState(0), 0);
    EXPECT_EQ(strip.GetItem(0).tab.left, 0);
    // Each tab starts under the right slant of the one before.
    const RECT& a = strip.GetItem(0).tab;
    EXPECT_EQ(strip.GetItem(1).tab.left, a.right - H / 2);
    EXPECT_EQ(strip.GetItem(2).shape, 3);  // the last tab is whole
    EXPECT_EQ(strip.GetItem(0).shape, 4);
    strip.InsertTab(3, "", nullptr);
    EXPECT_EQ(strip.GetItem(3).tab.right - strip.GetItem(3).tab.left, H + 4);
}

TEST_F(Strip, TabsThatDoNotFitScrollBehindTwoButtons) {
    Make(TBS_AUTOHIDEBUTTONS, 150, {"Alpha", "Bravo", "Charlie", "Delta", "Echo"});
    EXPECT_EQ(strip.GetButtonState(0), 1);
    EXPECT_EQ(strip.GetItem(0).tab.left, 2 * (H - 3) + 3);
    strip.SelectTab(3, TRUE, FALSE);
    ASSERT_GT(strip.GetFirstShown(), 0);
    const int f = strip.GetFirstShown();
    EXPECT_EQ(strip.GetItem(f - 1).shape, 2);  // a narrow slant
    EXPECT_EQ(strip.GetItem(f - 1).tab.right - strip.GetItem(f - 1).tab.left, H / 2);
    // The last tab: it ends inside the strip, one more step back would not fit.
    strip.Layout(5, strip.GetCurTab());
    EXPECT_LE(strip.GetItem(4).tab.right, 150);
    const int first = strip.GetFirstShown();
    ASSERT_GT(first, 0);
    strip.Layout(0, 3);  // one tab back
    EXPECT_EQ(strip.GetFirstShown(), first - 1);
    EXPECT_GT(strip.GetItem(4).tab.right, 150);
}

TEST_F(Strip, EqualWidthTabsTakeTheWidestCaption) {
    // The oracle is a strip of the same captions without the style: there each
    // tab is as wide as its own caption needs, and the widest is the one to share.
    CCtrlTabBtm plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, H}, &parent, 78));
    const std::initializer_list<const char*> captions{"A", "Wide caption", "B"};
    int i = 0;
    for (const char* c : captions)
        plain.InsertTab(i++, c, nullptr);
    auto width = [](const CCtrlTabBtm& s, int i) {
        return s.GetItem(i).tab.right - s.GetItem(i).tab.left;
    };
    const int widest = width(plain, 1);
    ASSERT_GT(widest, width(plain, 0));

    Make(TBS_EQUALWIDTH, 300, captions);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(width(strip, i), widest) << "tab " << i;
}

TEST_F(Strip, CurrentTabIsOpenAtTheTopAndButtonsCarryTheirGlyphs) {
    Make(0, 200, {"One", "Two", "Three", "Four", "Five", "Six"});
    strip.SetBackColor(0xFFFFFF);
    strip.SelectTab(0, TRUE, FALSE);
    const QImage image = Grab(strip);
    const CCtrlTabBtm::CCtrlTabBtmItem& cur = strip.GetItem(0);
    const int mid = (cur.captionRect.left + cur.captionRect.right) / 2;
    EXPECT_EQ(PixelOf(image, mid, 1), GetSysColor(COLOR_WINDOW));
    const CCtrlTabBtm::CCtrlTabBtmItem& other = strip.GetItem(1);
    EXPECT_EQ(PixelOf(image, (other.captionRect.left + other.captionRect.right) / 2 + 8, 1),
              GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(PixelOf(image, mid, 3), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(PixelOf(image, (other.captionRect.right + other.tab.right) / 2, 6),
              GetSysColor(COLOR_BTNFACE));

    // The previous and next glyphs, read back as the bitmap's bytes.
    struct Glyph {
        int x, y;
        BYTE rows[7];
    };
    for (const Glyph& g : {Glyph{5, 7, {0xFB, 0xF3, 0xE3, 0xC7, 0xE3, 0xF3, 0xFB}},
                           Glyph{23, 7, {0xDF, 0xCF, 0xC7, 0xE3, 0xC7, 0xCF, 0xDF}}}) {
        for (int row = 0; row < 7; ++row) {
            BYTE bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (PixelOf(image, g.x + bit, g.y + row) != GetSysColor(COLOR_BTNTEXT))
                    bits |= BYTE(0x80 >> bit);
            EXPECT_EQ(bits, g.rows[row]) << "glyph at x " << g.x << " row " << row;
        }
    }
}

TEST_F(Strip, CopiesGetNumberedCaptions) {
    struct Case {
        const char* caption;
        const char* copy;
    };
    for (const Case& c :
         {Case{"Page", "Page (2)"}, Case{"Page (2)", "Page (3)"}, Case{"Page(12)", "Page(2)"},
          Case{"Page (1)", "Page (1) (2)"}, Case{"Page (5)", "Page (2)"}}) {
        CCtrlTabBtm s;
        ASSERT_TRUE(s.Create(WS_CHILD, RECT{0, 0, 300, H}, &parent, 5));
        s.InsertTab(0, c.caption, nullptr);
        ASSERT_EQ(s.CopyTab(0, 1, FALSE), 1);
        EXPECT_EQ(s.GetItem(1).caption, c.copy) << c.caption;
        EXPECT_EQ(s.GetCurTab(), 1);
    }
    Make(0, 300, {"A caption of twenty-nine ch."});
    EXPECT_EQ(strip.InsertTab(1, std::string(30, 'x'), nullptr), TABBTM_TOOLONG);
    EXPECT_EQ(strip.CopyTab(0, 1, TRUE), TABBTM_TOOLONG);
    EXPECT_TRUE(heard.empty());
}

TEST_F(Strip, MovesAndDeletesKeepTheCurrentTab) {
    Make(0, 300, {"a", "b", "c", "d"});
    EXPECT_EQ(strip.MoveTab(2, 3, TRUE), 2);  // just after itself
    EXPECT_EQ(strip.GetItem(2).caption, "c");
    EXPECT_EQ(strip.MoveTab(0, 3, TRUE), 2);
    EXPECT_EQ(strip.GetItem(2).caption, "a");
    EXPECT_EQ(strip.GetCurTab(), 2);
    EXPECT_EQ(Codes(), std::vector<UINT>{TABBTM_MOVED});
    EXPECT_EQ(strip.MoveTab(4, 0, TRUE), TABBTM_RANGE);
    strip.SelectTab(3, FALSE, FALSE);
    EXPECT_EQ(strip.DeleteTab(3), 0);  // the current last tab
    EXPECT_EQ(strip.GetCurTab(), 2);
    EXPECT_TRUE(strip.GetItem(2).current);
    strip.DeleteTab(0);
    EXPECT_EQ(strip.GetCurTab(), 1);
    EXPECT_EQ(strip.SetMultiSel(0, FALSE, FALSE), TABBTM_NOMULTISEL);
}

TEST_F(Strip, ClicksSelectAndCtrlClicksSelectMore) {
    Make(TBS_MULTISEL, 300, {"One", "Two", "Three"});
    strip.SelectTab(0, FALSE, FALSE);
    const RECT& two = strip.GetItem(1).captionRect;
    QTest::mouseClick(strip.GetWidget(), Qt::LeftButton, {},
                      QPoint((two.left + two.right) / 2, 10));
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0].code, TABBTM_LBUTTONDOWN);
    EXPECT_EQ(heard[0].index, 1);
    EXPECT_EQ(heard[1].code, TABBTM_SELCHANGE);
    EXPECT_EQ(heard[1].caption, "Two");
    EXPECT_TRUE(heard[1].current);
    EXPECT_EQ(strip.GetCurTab(), 1);

    heard.clear();
    const RECT& three = strip.GetItem(2).captionRect;
    QTest::mouseClick(strip.GetWidget(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint((three.left + three.right) / 2, 10));
    EXPECT_EQ(Codes(), (std::vector<UINT>{TABBTM_LBUTTONDOWN, TABBTM_MULTISEL}));
    EXPECT_EQ(heard[1].index, 2);
    EXPECT_TRUE(strip.GetItem(2).selected);
    EXPECT_EQ(strip.GetCurTab(), 1);  // Ctrl+click does not move the current tab
    QTest::mouseClick(strip.GetWidget(), Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(heard.back().index, TABBTM_HIT_NONE);
}

TEST_F(Strip, HeldNextButtonRepeats) {
    Make(TBS_AUTOHIDEBUTTONS, 120, {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Fox"});
    ASSERT_EQ(strip.HitTest(H, 10), TABBTM_HIT_NEXT);
    QElapsedTimer held;
    held.start();
    QTest::mousePress(strip.GetWidget(), Qt::LeftButton, {}, QPoint(H, 10));
    EXPECT_EQ(strip.GetFirstShown(), 1);  // at once
    EXPECT_EQ(strip.GetButtonState(1), 3);
    QTest::qWait(150);
    if (held.elapsed() < 240) {
        EXPECT_EQ(strip.GetFirstShown(), 1);  // not before 250 ms
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip.GetFirstShown() >= 2; }, 2000));
    EXPECT_GE(held.elapsed(), 250);
    QTest::mouseRelease(strip.GetWidget(), Qt::LeftButton, {}, QPoint(H, 10));
    const int first = strip.GetFirstShown();
    QTest::qWait(300);
    EXPECT_EQ(strip.GetFirstShown(), first);
    EXPECT_EQ(strip.GetButtonState(1), 1);
}

TEST_F(Strip, DraggingMovesOrWithCtrlCopies) {
    Make(TBS_DRAGMOVE | TBS_DRAGCOPY, 390, {"Page", "Two", "Three"});
    strip.SetDragCursors(true, true);
    auto centre = [&](int i) {
        const RECT& r = strip.GetItem(i).captionRect;
        return QPoint((r.left + r.right) / 2, 10);
    };
    // A quick click only selects.
    QTest::mouseClick(strip.GetWidget(), Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(strip.GetDragSource(), TABBTM_HIT_NONE);

    heard.clear();
    QTest::mousePress(strip.GetWidget(), Qt::LeftButton, {}, centre(0));
    // The drag starts after 300 ms.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return strip.GetWidget()->cursor().shape() == Qt::DragMoveCursor; }, 5000));
    const QPoint beyond(strip.GetItem(1).captionRect.right + H / 4 + 1, 10);
    QTest::mouseMove(strip.GetWidget(), beyond);
    EXPECT_EQ(strip.GetDropPosition(), 1);
    QTest::mouseMove(strip.GetWidget(), QPoint(strip.GetItem(1).captionRect.right + H / 4 + 2, 10));
    EXPECT_EQ(strip.GetDropPosition(), 2);
    QTest::mouseRelease(strip.GetWidget(), Qt::LeftButton, {}, beyond);
    EXPECT_EQ(strip.GetItem(1).caption, "Page");
    EXPECT_EQ(heard.back().code, TABBTM_MOVED);
    EXPECT_EQ(heard.back().index, 1);

    QTest::mousePress(strip.GetWidget(), Qt::LeftButton, Qt::ControlModifier, centre(1));
    // The drag starts after 300 ms.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return strip.GetWidget()->cursor().shape() == Qt::DragCopyCursor; }, 5000));
    QTest::mouseRelease(strip.GetWidget(), Qt::LeftButton, Qt::ControlModifier, centre(1));
    EXPECT_EQ(heard.back().code, TABBTM_COPIED);
    EXPECT_EQ(heard.back().caption, "Page (2)");
    EXPECT_EQ(strip.GetTabCount(), 4);
}

TEST_F(Strip, DoubleClickRenamesInPlace) {
    Make(TBS_RENAME, 300, {"One", "Two"});
    parent.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetWidget()));
    auto centre = [&](int i) {
        const RECT& r = strip.GetItem(i).captionRect;
        return QPoint((r.left + r.right) / 2, 10);
    };
    EXPECT_EQ(strip.RenameTab(1, FALSE), TABBTM_NOTCURRENT);

    // Escape puts the caption back.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(strip.IsRenaming());
        QTest::keyClicks(strip.GetRenameEdit(), "Intro");
        EXPECT_EQ(strip.GetItem(1).caption, "Intro");  // the tab follows the typing
        QTest::keyClick(strip.GetRenameEdit(), Qt::Key_Escape);
    });
    DoubleClick(strip, centre(1));  // not current: the press selects it first
    EXPECT_FALSE(strip.IsRenaming());
    EXPECT_EQ(strip.GetItem(1).caption, "Two");
    EXPECT_EQ(strip.GetCurTab(), 1);

    // A parent that answers non-zero keeps the edit open.
    parent.notifyAnswer = 1;
    QTimer::singleShot(0, [&] {
        QTest::keyClicks(strip.GetRenameEdit(), "Outro");
        QTest::keyClick(strip.GetRenameEdit(), Qt::Key_Return);
        EXPECT_TRUE(strip.IsRenaming());
        parent.notifyAnswer = 0;
        QTest::keyClick(strip.GetRenameEdit(), Qt::Key_Return);
    });
    heard.clear();
    DoubleClick(strip, centre(1));
    EXPECT_FALSE(strip.IsRenaming());
    EXPECT_EQ(strip.GetItem(1).caption, "Outro");
    const std::vector<UINT> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), TABBTM_ENDEDIT), 2);
}

// The rename edit holds its caption in the bold font GDI measured it in,
// with the room the tab gives it: the text fits and is not scrolled off,
// whatever the caption's width.
TEST_F(Strip, RenameEditShowsTheWholeCaption) {
    Make(TBS_RENAME, 400, {"Album 12", "Wide caption WWW", "i"});
    parent.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetWidget()));
    for (int i = 0; i < 3; ++i) {
        strip.SelectTab(i, TRUE, FALSE);
        QTimer::singleShot(0, [&, i] {
            QLineEdit* edit = strip.GetRenameEdit();
            ASSERT_NE(edit, nullptr);
            const QString text = edit->text();
            const RECT& caption = strip.GetItem(i).captionRect;
            // The text starts 2 pixels into the caption; Qt's own 2-pixel
            // margin lies before that.
            EXPECT_EQ(edit->x() + 2, caption.left + 2) << i;
            const int room = edit->width() - 4;
            EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(text), room) << i;
            // Typing at the end keeps the start in view: the caret ends
            // where the text does.
            edit->end(false);
            EXPECT_LE(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                      edit->width())
                << i;
            EXPECT_NEAR(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                        2 + QFontMetrics(edit->font()).horizontalAdvance(text), 2)
                << i;
            QTest::keyClick(edit, Qt::Key_Escape);
        });
        EXPECT_EQ(strip.RenameTab(i, FALSE), 0);
    }
}

namespace {

// The glyph at (x, y) as bitmap bytes: 1 where the pixel is not ink.
std::vector<BYTE> GlyphBytes(const QImage& image, int x, int y, COLORREF ink) {
    std::vector<BYTE> rows;
    for (int row = 0; row < 7; ++row) {
        BYTE bits = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (PixelOf(image, x + bit, y + row) != ink)
                bits |= BYTE(0x80 >> bit);
        rows.push_back(bits);
    }
    return rows;
}

std::vector<BYTE> GlyphColumn(int k) {
    std::vector<BYTE> rows;
    for (int row = 0; row < 7; ++row)
        rows.push_back(CCtrlTabBtm::kGlyphRows[row][k]);
    return rows;
}

}  // namespace

TEST_F(Strip, FourButtonsAndTheirSkinsAndGlyphColours) {
    Make(TBS_FOURBUTTONS, 200, {"One", "Two", "Three", "Four", "Five", "Six"});
    // Drawing rectangles of 17 x 17 from x = 1, 18, 36 and 53: glyphs at
    // x = 5, 22, 40 and 57, y = 7.
    struct Glyph {
        int k, x;
    };
    const Glyph glyphs[] = {{0, 5}, {1, 22}, {2, 40}, {3, 57}};
    QImage plain = Grab(strip);
    for (const Glyph& g : glyphs)
        EXPECT_EQ(GlyphBytes(plain, g.x, 7, GetSysColor(COLOR_BTNTEXT)), GlyphColumn(g.k))
            << "glyph " << g.k;
    // Custom colours alone change nothing: a paint without the first skin
    // resets them.
    const COLORREF colours[4] = {0x0000C0, 0x00C000, 0xC00000, 0xC0C0C0};
    strip.SetGlyphColours(colours);
    EXPECT_EQ(GlyphBytes(Grab(strip), 5, 7, GetSysColor(COLOR_BTNTEXT)), GlyphColumn(0));

    // A skin of four 6 x 6 state images side by side: corners (2 x 2)
    // corner colour, borders the edge colour, the 2 x 2 middle its own.
    const COLORREF corner[4] = {0x101010, 0x202020, 0x303030, 0x404040};
    const COLORREF edge = 0x505050, middle = 0x606060;
    HBITMAP skin = CreateCompatibleBitmap(nullptr, 24, 6);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, skin);
    for (int s = 0; s < 4; ++s) {
        const int x = s * 6;
        FillSolidRect(dc, RECT{x, 0, x + 6, 6}, edge);
        FillSolidRect(dc, RECT{x + 2, 2, x + 4, 4}, middle);
        for (POINT c : {POINT{0, 0}, POINT{4, 0}, POINT{0, 4}, POINT{4, 4}})
            FillSolidRect(dc, RECT{x + c.x, c.y, x + c.x + 2, c.y + 2}, corner[s]);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    strip.SetButtonSkin(0, skin, TRUE, 2, 2, 2, 2);
    strip.SetGlyphColours(colours);  // the paint without a skin put back the text colour
    // The first button's drawing rectangle is (1, 2) to (18, 19).
    auto skinned = [&](COLORREF cornerColour, const char* look) {
        const QImage image = Grab(strip);
        for (POINT p : {POINT{1, 2}, POINT{2, 3}, POINT{16, 2}, POINT{17, 18}, POINT{1, 18}})
            EXPECT_EQ(PixelOf(image, p.x, p.y), cornerColour) << look << " corner " << p.x;
        for (POINT p : {POINT{3, 2}, POINT{15, 3}, POINT{9, 18}, POINT{1, 10}, POINT{17, 4}})
            EXPECT_EQ(PixelOf(image, p.x, p.y), edge) << look << " border " << p.x << "," << p.y;
        EXPECT_EQ(PixelOf(image, 4, 5), middle) << look;
        EXPECT_EQ(PixelOf(image, 15, 16), middle) << look;
        return image;
    };
    const QImage normal = skinned(corner[0], "normal");
    EXPECT_EQ(GlyphBytes(normal, 5, 7, colours[0]), GlyphColumn(0));
    EXPECT_EQ(GlyphBytes(normal, 57, 7, colours[0]), GlyphColumn(3));  // glyph colour for all four
    EXPECT_EQ(PixelOf(normal, 38, 10), GetSysColor(COLOR_BTNFACE));    // next: no skin of its own

    QTest::mousePress(strip.GetWidget(), Qt::LeftButton, {}, QPoint(8, 10));
    ASSERT_EQ(strip.GetButtonState(2), 3);
    const QImage pressed = skinned(corner[2], "pressed");
    EXPECT_EQ(GlyphBytes(pressed, 5, 7, colours[2]), GlyphColumn(0));
    QTest::mouseRelease(strip.GetWidget(), Qt::LeftButton, {}, QPoint(8, 10));
    strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(8, 10));
    ASSERT_EQ(strip.GetButtonState(2), 2);
    skinned(corner[1], "hot");
    // Skinned next and last buttons: the next one reaches a pixel further
    // left, as the framed one does, so no seam of the white ground stays
    // between the previous and the next button.
    HBITMAP second = CreateCompatibleBitmap(nullptr, 24, 6);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, second);
    FillSolidRect(dc, RECT{0, 0, 24, 6}, edge);
    SelectObject(dc, old);
    DeleteDC(dc);
    strip.SetButtonSkin(1, second, TRUE, 2, 2, 2, 2);
    strip.SendMessage(WM_MOUSELEAVE);
    const QImage both = Grab(strip);
    for (int y : {3, 10, 17})
        EXPECT_EQ(PixelOf(both, 2 * H - 5, y), edge) << y;

    // The right button reports what it hit, the caption only for a tab.
    heard.clear();
    QTest::mouseClick(strip.GetWidget(), Qt::RightButton, {}, QPoint(8, 10));
    const RECT& two = strip.GetItem(1).captionRect;
    QTest::mouseClick(strip.GetWidget(), Qt::RightButton, {},
                      QPoint((two.left + two.right) / 2, 10));
    ASSERT_EQ(Codes(), (std::vector<UINT>{TABBTM_RBUTTONDOWN, TABBTM_RBUTTONDOWN}));
    EXPECT_EQ(heard[0].index, TABBTM_HIT_FIRST);
    EXPECT_EQ(heard[0].caption, "");
    EXPECT_EQ(heard[1].index, 1);
    EXPECT_EQ(heard[1].caption, "Two");
    EXPECT_EQ(strip.GetCurTab(), -1);  // it selects nothing
}

TEST_F(Strip, TooltipTextsStayWithTheirTabs) {
    Make(TBS_TOOLTIPS, 300, {"A", "B", "C"});
    CToolTipCtrl& tip = strip.GetToolTip();
    ASSERT_TRUE(tip.Create(&strip));
    tip.SetDelayTime(TTDT_INITIAL, 10);
    const RECT none{0, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
        tip.AddTool(&strip, (std::string("tip ") + char('a' + i)).c_str(), &none, i + 1);
    tip.AddTool(&strip, "next", &none, UINT_PTR(-3));
    strip.Layout(3, strip.GetCurTab());
    auto tools = [&] {
        std::string out;
        for (int id = 1; id <= 5; ++id) {
            std::string text;
            RECT r{};
            if (!tip.GetToolInfo(&strip, id, &text, &r)) {
                out += "-|";
                continue;
            }
            const RECT& c = strip.GetItem(id - 1).captionRect;
            const bool follows = r.left == c.left && r.right == c.right && r.top == c.top;
            out += text + (follows ? "|" : "?|");
        }
        return out;
    };
    EXPECT_EQ(tools(), "tip a|tip b|tip c|-|-|");
    RECT next{};
    ASSERT_TRUE(tip.GetToolInfo(&strip, UINT_PTR(-3), nullptr, &next));
    EXPECT_EQ(next.left, H - 2);  // the next button's hit rectangle
    EXPECT_EQ(next.right, 2 * H - 3);

    strip.InsertTab(1, "N", nullptr);  // A N B C: the new tab has none
    EXPECT_EQ(tools(), "tip a|-|tip b|tip c|-|");
    strip.MoveTab(0, 4, FALSE);  // N B C A
    EXPECT_EQ(tools(), "-|tip b|tip c|tip a|-|");
    strip.MoveTab(3, 1, FALSE);  // N A B C
    EXPECT_EQ(tools(), "-|tip a|tip b|tip c|-|");
    strip.DeleteTab(2);  // N A C
    EXPECT_EQ(tools(), "-|tip a|tip c|-|-|");

    // What the user sees: resting on tab A shows its text; a press hides it.
    const RECT& a = strip.GetItem(1).captionRect;
    const QPoint onA((a.left + a.right) / 2, 10);
    QTest::mouseMove(strip.GetWidget(), onA);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip.GetShownTool() == 2; }, 3000));
    QTest::mousePress(strip.GetWidget(), Qt::LeftButton, {}, onA);
    EXPECT_EQ(tip.GetShownTool(), 0u);
    QTest::mouseRelease(strip.GetWidget(), Qt::LeftButton, {}, onA);

    // Without the style bit nothing is relayed.
    strip.ModifyStyle(TBS_TOOLTIPS, 0);
    const RECT& c = strip.GetItem(2).captionRect;
    QTest::mouseMove(strip.GetWidget(), QPoint((c.left + c.right) / 2, 10));
    QTest::qWait(100);
    EXPECT_EQ(tip.GetShownTool(), 0u);
}
