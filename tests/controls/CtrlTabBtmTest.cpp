#include "controls/CtrlTabBtm.h"

#include <string>

#include <QElapsedTimer>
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
    Make(TBS_EQUALWIDTH, 300, {"A", "Wide caption", "B"});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(strip.GetItem(i).tab.right - strip.GetItem(i).tab.left,
                  strip.GetItem(1).tab.right - strip.GetItem(1).tab.left);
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
    if (held.elapsed() < 240)
        EXPECT_EQ(strip.GetFirstShown(), 1);  // not before 250 ms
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
    QTest::qWait(350);  // the drag starts after 300 ms
    EXPECT_EQ(strip.GetWidget()->cursor().shape(), Qt::DragMoveCursor);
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
    QTest::qWait(350);
    EXPECT_EQ(strip.GetWidget()->cursor().shape(), Qt::DragCopyCursor);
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
