// The slide timing grid: edits of the selected slides through the in-place
// lists, reordering by drag with the drop marks, the lock while playing, the
// key marks and album time on the pixels, and the cells' drawing read back.
#include "shell/TimeLineGrid.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "core/model/Image.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "core/render/EffectMgr.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/SysColor.h"
#include "platform/win/Profile.h"
#include "shell/GridCellImage.h"
#include "tests/Effects/PluginFolder.h"
#include "tests/support/TempDir.h"
#include "tools/DarkPalette.h"

namespace {

struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The storyboard's stand-in: logs the grid's messages.
class Parent : public CWnd {
public:
    std::vector<Message> log;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg >= TLG_COMMITTED && msg <= TLG_SEEK) {
            log.push_back({msg, wParam, lParam});
            return msg == TLG_CANPASTE ? 1 : 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    std::vector<Message> Of(UINT msg) {
        QApplication::processEvents();  // the posted ones
        std::vector<Message> out;
        for (const Message& m : log)
            if (m.msg == msg)
                out.push_back(m);
        return out;
    }
};

QImage Filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

CEffectMgr* TestEffects() {
    static pixvane::test::PluginFolder folder("pxvn-timeline-fx");
    static std::unique_ptr<CEffectMgr> mgr = [] {
        folder.Add("TestPlugin", "TestPlugin.so");
        return std::make_unique<CEffectMgr>(folder.str().c_str());
    }();
    return mgr.get();
}

// A grid of n slides and the closing column; slide 2 is a video. Picture
// time i + 1, transition 1 for slide i.
// The defaults the grid and its cells read: distinct from the built-in ones.
struct Defaults {
    Defaults() {
        WriteProfileInt("Settings", "PicDelay", 5);
        WriteProfileInt("Settings", "EffDelay", 3);
    }
};

struct Scene {
    Defaults defaults;
    Parent top;
    CTimeLineGrid grid{TestEffects()};
    std::vector<std::unique_ptr<CSlide>> slides;
    HIMAGELIST thumbs = ImageList_Create(96, 72, ILC_COLOR32, 0, 4);
    HIMAGELIST icons;

    explicit Scene(int n, int width = 1000, int icon = 16)
        : icons(ImageList_Create(icon, icon, ILC_COLOR32, 0, 4)) {
        ImageList_AddImage(thumbs, Filled(96, 72, QColor(40, 110, 200)));
        for (QColor c : {QColor(128, 128, 128), QColor(200, 0, 0), QColor(0, 160, 0)})
            ImageList_AddImage(icons, Filled(icon, icon, c));
        grid.SetEffectImages(icons, [this](const std::string& key) {
            if (key.empty())
                return 0;
            for (size_t i = 0; i < grid.GetEffectKeys().size(); ++i)
                if (grid.GetEffectKeys()[i] == key)
                    return 2;
            return 1;
        });
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, width, 300}, nullptr, 0));
        const int m = grid.GetDefaultCellMargin();
        grid.SetDefaultCellSize(icon + 4 * m + 97, m + 2 * 14 + 96);
        grid.SetImageList(thumbs);
        EXPECT_TRUE(grid.Create(RECT{0, 0, width, grid.GetNeededHeight()}, &top, 8192,
                                WS_CHILD | WS_VISIBLE));
        grid.SetEditable(TRUE);
        grid.EnableDragAndDrop(TRUE);
        grid.SetRowCount(1);
        grid.SetColumnCount(n + 1);
        for (int i = 0; i < n; ++i) {
            auto slide = std::make_unique<CSlide>();
            if (i == 2) {
                CVideo clip("clip.mpg");
                slide->InsertItem(&clip, -1);
            } else {
                for (int k = 0; k < (i == 3 ? 4 : 1); ++k)
                    slide->InsertPictureItem(("p" + std::to_string(i) + ".jpg").c_str(), -1);
            }
            slide->SetPictureTime(i + 1);
            slide->SetTransitionTime(1);
            grid.SetCellType(0, i, GridCellType<CGridCellImage>());
            auto* cell = grid.GetImageCell(i);
            cell->SetData(reinterpret_cast<LPARAM>(slide.get()));
            cell->SetName(("Slide " + std::to_string(i + 1)).c_str());
            cell->SetPictureSeconds(i + 1);
            cell->SetEffectSeconds(1);
            cell->SetImage(0);
            cell->SetFormat(DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            slides.push_back(std::move(slide));
        }
        grid.SetCellType(0, n, GridCellType<CGridCellEnd>());
        auto* end = grid.GetImageCell(n);
        end->SetState(GVIS_READONLY);
        end->SetEffectSeconds(2);
        end->SetImage(0);
        grid.MoveWindow(0, 0, width, grid.GetNeededHeight());
        QApplication::processEvents();
    }
    ~Scene() {
        grid.DestroyWindow();
        top.DestroyWindow();
        ImageList_Destroy(thumbs);
        ImageList_Destroy(icons);
    }
    QWidget* W() const { return grid.GetWidget(); }
    RECT Inner(int col) const {
        RECT r;
        grid.GetCellRect(0, col, &r);
        InflateRect(&r, -grid.GetDefaultCellMargin(), -grid.GetDefaultCellMargin());
        return r;
    }
    QPoint PartPoint(int col, int part) const {
        RECT r = Inner(col);
        grid.GetImageCell(col)->GetPartRect(&r, part);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    QPoint Mid(int col) const {
        RECT r;
        grid.GetCellRect(0, col, &r);
        return QPoint((r.left + r.right) / 2, 30);
    }
    void Click(QPoint at, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseClick(W(), Qt::LeftButton, keys, at);
        QApplication::processEvents();
    }
    void Select(const std::vector<int>& cols) {
        for (int c : cols)
            Click(Mid(c), Qt::ControlModifier);
    }
    // Types into the open list and presses Enter.
    void Commit(const std::string& text, bool choose = false) {
        CInPlaceList* list = grid.GetInPlaceList();
        ASSERT_NE(list, nullptr);
        if (choose)
            list->SetCurSel(list->FindStringExact(-1, text.c_str()));
        else
            list->SetWindowText(text.c_str());
        QWidget* target = list->GetCombo()->lineEdit()
                              ? static_cast<QWidget*>(list->GetCombo()->lineEdit())
                              : list->GetCombo();
        QTest::keyClick(target, Qt::Key_Return);
        QApplication::processEvents();
    }
    std::vector<int> Order() const {
        std::vector<int> out;
        for (int c = 0; c + 1 < grid.GetColumnCount(); ++c)
            for (size_t i = 0; i < slides.size(); ++i)
                if (grid.GetImageCell(c)->GetSlide() == slides[i].get())
                    out.push_back(static_cast<int>(i));
        return out;
    }
    // What the screen shows of the grid, its child windows included; off
    // the screen, the grid's widget drawn with its children.
    QImage Picture() {
        QWidget* top = this->top.GetWidget();
        if (QGuiApplication::platformName() == "xcb") {
            QTest::qWait(50);
            return top->screen()
                ->grabWindow(top->winId(), 0, 0, W()->width(), W()->height())
                .toImage();
        }
        return W()->grab().toImage();
    }
    QImage Shot() {
        grid.Invalidate();
        grid.UpdateWindow();
        QApplication::processEvents();
        return grid.Surface();
    }
};

int NameHeight(Scene& s) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, s.grid.GetFont());
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, "M", 1, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cy;
}

}  // namespace

// Picture time, transition time and effect typed or chosen once reach every
// selected slide and cell; the defaults stand in for values out of range;
// the video slide and the closing column keep their picture time.
TEST(TimeLineGrid, AnEditReachesEverySelectedSlide) {
    struct Case {
        const char* name;
        int part;
        const char* text;
        std::vector<double> pictures;  // cells 0..3 after the edit
        std::vector<double> transitions;
    };
    const std::vector<Case> cases = {
        {"picture typed", 0, "7.5", {7.5, 2, 3, 7.5}, {1, 1, 1, 1}},
        {"picture zero", 0, "0", {5, 2, 3, 5}, {1, 1, 1, 1}},
        {"picture no number", 0, "soon", {5, 2, 3, 5}, {1, 1, 1, 1}},
        {"transition zero", 1, "0", {1, 2, 3, 4}, {0, 1, 0, 0}},
        {"transition negative", 1, "-1", {1, 2, 3, 4}, {3, 1, 3, 3}},
        {"transition typed", 1, "4.25", {1, 2, 3, 4}, {4.25, 1, 4.25, 4.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(6);
        s.Select({0, 2, 3});
        ASSERT_EQ(s.grid.GetSelectedCount(), 3);
        // Part 0 opens on the picture slide 3; part 1 on the focus cell.
        s.Click(s.PartPoint(3, c.part));
        CInPlaceList* list = s.grid.GetInPlaceList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetCount(), c.part == 0 ? 60 : 11);
        EXPECT_EQ(list->GetLBText(0), c.part == 0 ? "1.00" : "0.00");
        EXPECT_EQ(list->GetWindowText(), c.part == 0 ? "4.00" : "1.00");
        s.Commit(c.text);
        EXPECT_EQ(s.grid.GetInPlaceList(), nullptr);
        EXPECT_EQ(s.grid.GetSelectedCount(), 3);
        for (int i = 0; i < 4; ++i) {
            auto* cell = s.grid.GetImageCell(i);
            double picture = 0, transition = 0;
            s.slides[i]->GetTimes(&picture, &transition, nullptr);
            EXPECT_DOUBLE_EQ(cell->GetPictureSeconds(), c.pictures[i]) << "cell " << i;
            EXPECT_DOUBLE_EQ(picture, c.pictures[i]) << "slide " << i;
            EXPECT_DOUBLE_EQ(cell->GetEffectSeconds(), c.transitions[i]) << "cell " << i;
            EXPECT_DOUBLE_EQ(transition, c.transitions[i]) << "slide " << i;
        }
        const auto commits = s.top.Of(TLG_COMMITTED);
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].wParam, 0u);
        EXPECT_EQ(commits[0].lParam, 4);
    }
}

TEST(TimeLineGrid, AnEffectChosenOnceGoesToEverySelectedSlide) {
    Scene s(6);
    const auto& names = s.grid.GetEffectNames();
    ASSERT_GE(names.size(), 2u);
    s.slides[1]->SetTransition(s.grid.GetEffectKeys()[0].c_str());
    s.grid.GetImageCell(1)->SetEffectKey(s.grid.GetEffectKeys()[0].c_str());
    const std::string untouched = s.slides[0]->GetTransition();
    s.Select({1, 4});
    s.Click(s.PartPoint(4, 2));  // not the slide's own effect yet: the first name
    ASSERT_NE(s.grid.GetInPlaceList(), nullptr);
    EXPECT_EQ(s.grid.GetInPlaceList()->GetWindowText(), names[0]);
    EXPECT_EQ(s.grid.GetInPlaceList()->GetCount(), static_cast<int>(names.size()));
    s.Commit(names[1], true);
    for (int i : {1, 4}) {
        EXPECT_EQ(s.grid.GetImageCell(i)->GetEffectKey(), s.grid.GetEffectKeys()[1]);
        EXPECT_EQ(s.slides[i]->GetTransition(), s.grid.GetEffectKeys()[1]);
    }
    EXPECT_EQ(s.slides[0]->GetTransition(), untouched);
    const auto commits = s.top.Of(TLG_COMMITTED);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].wParam, 1u);
    EXPECT_EQ(commits[0].lParam, 5);
}

// The video slide and the closing column open no picture list; the closing
// column's transition edits while the slides are not editable.
TEST(TimeLineGrid, WhatEachCellLetsTheUserEdit) {
    Scene s(4);
    s.Click(s.Mid(2));
    s.Click(s.PartPoint(2, 0));
    EXPECT_EQ(s.grid.GetInPlaceList(), nullptr);
    s.Click(s.PartPoint(2, 1));
    EXPECT_NE(s.grid.GetInPlaceList(), nullptr);
    s.grid.EndEditing();

    s.grid.SetEditable(FALSE);
    s.Click(s.Mid(4));
    s.Click(s.PartPoint(4, 0));
    EXPECT_EQ(s.grid.GetInPlaceList(), nullptr);
    s.Click(s.PartPoint(4, 1));
    ASSERT_NE(s.grid.GetInPlaceList(), nullptr);
    s.Commit("6");
    EXPECT_DOUBLE_EQ(s.grid.GetImageCell(4)->GetTotalSeconds(), 6);
    s.Click(s.Mid(1));
    s.Click(s.PartPoint(1, 1));
    EXPECT_EQ(s.grid.GetInPlaceList(), nullptr);
}

// Dragging selected slides with the mouse: the drop mark on the cell under
// the pointer, the slides' new places and selection, and drops that have no
// target.
TEST(TimeLineGrid, DraggingReordersTheSelectedSlides) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        int over;
        bool right;              // the pointer on the cell's right half
        bool markRight;          // the mark on its right edge
        std::vector<int> order;  // empty: no drop
        int dropColumn;
    };
    const std::vector<Case> cases = {
        {"run to the right of a later slide", {1, 2}, 4, true, true, {0, 3, 4, 1, 2, 5}, 5},
        {"scattered to the left of the first", {1, 3}, 0, false, false, {1, 3, 0, 2, 4, 5}, 0},
        {"before the closing column", {0}, 6, false, false, {1, 2, 3, 4, 5, 0}, 6},
        {"just right of the run: its far side", {2, 3}, 4, false, true, {0, 1, 4, 2, 3, 5}, 5},
        {"onto the run itself", {2, 3}, 3, false, false, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(6);
        s.Select(c.selected);
        ASSERT_EQ(s.grid.GetSelectedCount(), static_cast<int>(c.selected.size()));
        const QPoint from = s.Mid(c.selected[0]);
        RECT over;
        s.grid.GetCellRect(0, c.over, &over);
        const QPoint to(c.right ? over.right - 10 : over.left + 10, 40);
        QTest::mousePress(s.W(), Qt::LeftButton, {}, from);
        QTest::mouseMove(s.W(), from + QPoint(10, 0));
        QTest::mouseMove(s.W(), to);
        EXPECT_TRUE(s.grid.IsDragging());
        EXPECT_EQ(s.grid.GetDropColumn(), c.dropColumn);
        if (c.dropColumn >= 0) {
            // The mark: a red line down the cell's edge on its drop side.
            const QImage shot = s.Shot();
            const double ratio = shot.devicePixelRatio();
            const int x = c.markRight ? over.right - 1 : over.left;
            EXPECT_EQ(shot.pixelColor(QPoint(x, 40) * ratio), QColor(255, 0, 0));
        }
        QTest::mouseRelease(s.W(), Qt::LeftButton, {}, to);
        QApplication::processEvents();
        EXPECT_FALSE(s.grid.IsDragging());
        EXPECT_EQ(s.grid.GetDropColumn(), -1);
        const auto commits = s.top.Of(TLG_COMMITTED);
        if (c.order.empty()) {
            EXPECT_EQ(s.Order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
            EXPECT_TRUE(commits.empty());
            continue;
        }
        EXPECT_EQ(s.Order(), c.order);
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].wParam, 0u);
        EXPECT_EQ(commits[0].lParam, 0);
        // The moved slides are the selection, in their old order.
        std::vector<int> selected;
        for (const CCellID& id : s.grid.GetSelectedCells())
            selected.push_back(s.Order()[id.col]);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(s.grid.GetItemState(0, 6) & (GVIS_DROPLEFT | GVIS_DROPRIGHT), 0u);
    }
}

TEST(TimeLineGrid, TheClosingColumnAloneDoesNotDrag) {
    Scene s(3);
    s.Click(s.Mid(3));
    QTest::mousePress(s.W(), Qt::LeftButton, {}, s.Mid(3));
    QTest::mouseMove(s.W(), s.Mid(0));
    EXPECT_FALSE(s.grid.IsDragging());
    QTest::mouseRelease(s.W(), Qt::LeftButton, {}, s.Mid(0));
    EXPECT_EQ(s.Order(), (std::vector<int>{0, 1, 2}));
}

// While the preview plays, no list opens, nothing drags or drops, the edit
// commands stay silent and the marks do not move.
TEST(TimeLineGrid, LockedWhilePlaying) {
    Scene s(4);
    s.Select({1});
    s.top.log.clear();
    s.grid.SetLocked(1);
    s.Click(s.PartPoint(1, 0));
    EXPECT_EQ(s.grid.GetInPlaceList(), nullptr);
    s.Click(s.PartPoint(1, 1));
    EXPECT_EQ(s.grid.GetInPlaceList(), nullptr);
    QTest::mousePress(s.W(), Qt::LeftButton, {}, s.Mid(1));
    QTest::mouseMove(s.W(), s.Mid(3));
    EXPECT_FALSE(s.grid.IsDragging());
    QTest::mouseRelease(s.W(), Qt::LeftButton, {}, s.Mid(3));
    for (int key : {Qt::Key_X, Qt::Key_C, Qt::Key_V})
        QTest::keyClick(s.W(), key, Qt::ControlModifier);
    CCmdUI paste;
    paste.m_nID = ID_EDIT_PASTE;
    EXPECT_TRUE(s.grid.OnCmdMsg(ID_EDIT_PASTE, CN_UPDATE_COMMAND_UI, &paste));
    EXPECT_FALSE(paste.m_bEnabled);
    const int thumb = s.grid.GetPlayheadX();
    s.grid.OnMarkScroll(SB_LINERIGHT, 0);
    EXPECT_EQ(s.grid.GetPlayheadX(), thumb);
    EXPECT_EQ(s.Order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(s.top.Of(0).empty() && s.top.log.empty());

    s.grid.SetLocked(0);
    EXPECT_TRUE(s.grid.OnCmdMsg(ID_EDIT_PASTE, CN_UPDATE_COMMAND_UI, &paste));
    EXPECT_TRUE(paste.m_bEnabled);
    QTest::keyClick(s.W(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(s.top.Of(TLG_COPY).size(), 1u);
    EXPECT_EQ(s.top.Of(TLG_DELETE).size(), 1u);
    EXPECT_TRUE(s.grid.OnCmdMsg(ID_EDIT_SELECT_ALL, CN_COMMAND, nullptr));
    EXPECT_EQ(s.grid.GetSelectedCount(), 5);
}

// Album time on the pixels of the strip, and the marks the playhead steps
// to with the seek each reports. W = 121, E = 2 + 17; slide i lasts 1 + (i + 1)
// seconds.
TEST(TimeLineGrid, TimeAndMarksOnThePixels) {
    Scene s(6, 400);  // 3 columns and a part of the fourth in view
    const int W = s.grid.GetDefaultCellWidth(),
              E = s.grid.GetImageCell(0)->GetTransitionPartWidth();
    ASSERT_EQ(W, 121);
    ASSERT_EQ(E, 19);
    struct Case {
        double t;
        int x;
    } cases[] = {{0, 0},
                 {0.5, E / 2},
                 {1, E},
                 {1.5, E + (W - E) / 2},
                 {2, W},
                 {3, W + E},
                 {4, W + E + (W - E) / 2},
                 {10.5, 3 * W + E + (W - E) * 1 / 8},
                 {13, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(s.grid.TimeToX(c.t, FALSE), c.x) << c.t;
    double start = 0, end = 0;
    int width = 0;
    EXPECT_EQ(s.grid.GetVisibleTimeRange(&start, &end, &width), 0);  // ends inside a column
    EXPECT_DOUBLE_EQ(start, 0);
    EXPECT_GT(end, 9);
    EXPECT_LT(end, 13);
    EXPECT_DOUBLE_EQ(s.grid.GetTimeUpTo(1), 2 + 3);
    EXPECT_DOUBLE_EQ(s.grid.GetTimeUpTo(-1), 6 + 21 + 2);

    ASSERT_GE(s.grid.GetMarks().size(), 4u);
    EXPECT_EQ(s.grid.GetMarks()[1], 2 + E);
    EXPECT_EQ(s.grid.GetMarks()[2], W);
    struct Step {
        UINT code;
        int pos;
        int thumb;
        WPARAM column;
        LPARAM part;
    } steps[] = {
        {SB_LINERIGHT, 0, 2 + E, 0, 1},
        {SB_LINERIGHT, 0, W, 0, 0},
        {SB_THUMBPOSITION, W + 15, W + 2 + E, 1, 1},
        {SB_LINELEFT, 0, W, 0, 0},
        {SB_PAGELEFT, 0, 2 + E, 0, 1},
        {SB_LINELEFT, 0, 0, static_cast<WPARAM>(-1), 0},
    };
    for (const Step& st : steps) {
        s.top.log.clear();
        s.grid.OnMarkScroll(st.code, st.pos);
        EXPECT_EQ(s.grid.GetPlayheadX(), st.thumb);
        const auto seeks = s.top.Of(TLG_SEEK);
        ASSERT_EQ(seeks.size(), 1u);
        EXPECT_EQ(seeks[0].wParam, st.column);
        EXPECT_EQ(seeks[0].lParam, st.part);
    }
    // The strip's own keys step the same way, and its thumb follows.
    s.top.log.clear();
    s.grid.GetMarkStrip().SetFocus();
    QTest::keyClick(s.grid.GetMarkStrip().GetWidget(), Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_EQ(s.grid.GetPlayheadX(), 2 + E);
    EXPECT_EQ(s.grid.GetMarkStrip().GetPos(), 2 + E);
    EXPECT_EQ(s.top.Of(TLG_SEEK).size(), 1u);
    // Selecting one slide puts the playhead on its picture mark.
    s.top.log.clear();
    s.Click(s.Mid(1));
    int slide = 0, part = 0;
    EXPECT_EQ(s.grid.GetCurrentMark(&slide, &part), W + 2 + E);
    EXPECT_EQ(slide, 1);
    EXPECT_EQ(part, 1);
    ASSERT_EQ(s.top.Of(TLG_SEEK).size(), 1u);
}

// The playhead keeps to its mark as the grid scrolls, follows the playing
// time a page further when it runs out of view, and rewinds or winds to the
// ends.
TEST(TimeLineGrid, ThePlayheadFollowsScrollingAndPlayTime) {
    Scene s(6, 400);
    const int W = s.grid.GetDefaultCellWidth(), E = 19;
    s.Click(s.Mid(1));
    ASSERT_EQ(s.grid.GetPlayheadX(), W + 2 + E);
    s.grid.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(s.grid.GetLeftColumn(), 1);
    EXPECT_EQ(s.grid.GetPlayheadX(), 2 + E);
    s.grid.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(s.grid.GetPlayheadX(), -1);  // its mark scrolled out

    s.grid.SetLeftColumn(0);
    s.grid.SetPlayheadTime(3.75);  // in column 1's picture
    EXPECT_EQ(s.grid.GetPlayheadX(), W + E + (W - E) * 3 / 8);
    // Column 3, cut at the edge: a page of the three whole columns on.
    s.grid.SetPlayheadTime(12);
    EXPECT_EQ(s.grid.GetLeftColumn(), 3);
    EXPECT_EQ(s.grid.GetPlayheadX(), E + (W - E) / 2);

    s.top.log.clear();
    s.grid.MovePlayhead(-1, FALSE);
    EXPECT_EQ(s.grid.GetLeftColumn(), 0);
    EXPECT_EQ(s.grid.GetPlayheadX(), 0);
    auto seeks = s.top.Of(TLG_SEEK);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].wParam, static_cast<WPARAM>(-1));
    s.top.log.clear();
    s.grid.MovePlayhead(1, FALSE);
    EXPECT_EQ(s.grid.GetLeftColumn(), 4);
    EXPECT_EQ(s.grid.GetPlayheadX(), 2 * W + 2 + E);  // the last mark of a column in view
    seeks = s.top.Of(TLG_SEEK);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].wParam, 6u);  // the album's closing transition
    EXPECT_EQ(seeks[0].lParam, 1);
}

// The cells' drawing: the stacked-items badge on a slide of four items and
// none on a slide of one; the transition's icon in the transition part.
TEST(TimeLineGrid, CellsDrawTheirBadgeAndEffectIcon) {
    Scene s(5);
    const QImage shot = s.Shot();
    const double ratio = shot.devicePixelRatio();
    auto badge = [&](int col) {
        const RECT r = s.Inner(col);
        // The thumbnail's bottom-right corner: after the transition part, a
        // margin and the name line.
        const int left = r.left + 19 + s.grid.GetDefaultCellMargin(), top = r.top + NameHeight(s);
        return shot.pixelColor(QPoint(left + 96 - 8, top + 72 - 8) * ratio);
    };
    EXPECT_EQ(badge(3), QColor(255, 255, 255));  // four items
    EXPECT_EQ(badge(1), QColor(40, 110, 200));   // one
    // No effect: the grey icon of the empty key, vertically centred.
    RECT icon = s.Inner(0);
    s.grid.GetImageCell(0)->GetPartRect(&icon, 2);
    EXPECT_EQ(shot.pixelColor(QPoint(icon.left + 8, icon.top + 8) * ratio), QColor(128, 128, 128));
}

// Pictures of the grid with ten slides for a person to look at, in the
// desktop's light colours and a dark theme; under xvfb at scale 1 and 2.
TEST(TimeLineGridShots, TenSlidesLightAndDark) {
    const char* keep = std::getenv("PIXVANE_TEST_KEEP");
    UseClassicSysColors(FALSE);
    const QPalette light = QApplication::palette();
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? DarkPalette() : light);
        CWnd::SendToAllWindows(WM_SYSCOLORCHANGE, 0, 0);
        Scene s(10, 620, 32);  // inside the virtual screen at scale 2 too
        s.Select({3, 4});
        s.grid.OnMarkScroll(SB_THUMBPOSITION, 250);
        s.Shot();
        const QImage shot = s.Picture();
        EXPECT_FALSE(shot.isNull());
        if (keep && *keep) {
            const std::filesystem::path dir =
                std::filesystem::path(keep) / "TimeLineGridShots.TenSlidesLightAndDark";
            std::filesystem::create_directories(dir);
            const std::string name = std::string(dark ? "dark" : "light") + "_x" +
                                     std::to_string(static_cast<int>(shot.devicePixelRatio())) +
                                     ".png";
            EXPECT_TRUE(shot.save(QString::fromStdString((dir / name).string()), "PNG"));
            // The transition list open over the focus cell.
            s.Click(s.PartPoint(4, 2));
            EXPECT_NE(s.grid.GetInPlaceList(), nullptr);
            QTest::qWait(100);
            s.Shot();
            EXPECT_TRUE(
                s.Picture().save(QString::fromStdString((dir / ("list_" + name)).string()), "PNG"));
        }
    }
    QApplication::setPalette(light);
    UseClassicSysColors(TRUE);
}
