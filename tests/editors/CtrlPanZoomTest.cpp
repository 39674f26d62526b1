// The pan-and-zoom editor: the zoom field's scale, the time edit's limits,
// the list commands and their refusals, the hold dialog, rescaling for a
// new slide length, and the owner messages each edit sends.
#include "editors/CtrlPanZoom.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Effects/IEffect.h"
#include "controls/CtrlMsgBox.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "platform/ui/Menu.h"
#include "resources/RawResource.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr UINT kOwnerMsg = WM_USER + 10;

// What the panel and the item's listener say, in order.
struct Heard {
    WPARAM code;  // 100: the item's listener
    LPARAM arg;
    bool operator==(const Heard& o) const { return code == o.code && arg == o.arg; }
};
constexpr WPARAM kListener = 100;

class Owner : public CWnd {
public:
    std::vector<Heard>* log = nullptr;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kOwnerMsg && log)
            log->push_back({wParam, lParam});
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

class Listener : public IProjItemListener {
public:
    std::vector<Heard>* log = nullptr;
    void OnItemChanged(CProjItem*) override { log->push_back({kListener, 0}); }
};

class PanZoom : public ::testing::Test {
protected:
    void SetUp() override {
        // The hold dialog is built on the empty frame of the resource library.
        SetDialogFrameSource([](UINT id, std::string& text) {
            return pixvane::res::LoadRawResource("DIALOG", id, text);
        });
        owner.log = &heard;
        listener.log = &heard;
        owner.Create("owner", WS_VISIBLE, RECT{0, 0, 700, 200}, nullptr, 0);
        ASSERT_TRUE(panel.Create(&owner, RECT{0, 0, 700, 140}, 7, WS_VISIBLE));
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            warnings.push_back(box.GetText());
            return IDOK;
        });
    }
    void TearDown() override { CCtrlMsgBox::SetTestSeam(nullptr); }

    // A 4-second slide whose picture has key frames at the times given.
    CAlbumItem* Load(std::vector<double> times, BOOL chooser = FALSE) {
        slide.SetPictureTime(4);
        slide.FitToVideo(0);
        if (slide.GetItemCount(-1) == 0)
            slide.AddSampleItems(1, -1);
        CAlbumItem* item = slide.GetItem(0);
        item->SetOwner(&listener);
        std::vector<std::unique_ptr<KeyFrame>> keys;
        for (double t : times) {
            keys.push_back(std::make_unique<KeyFrame>());
            keys.back()->time = t;
        }
        item->SetKeyFrames(keys);
        panel.SetSlide(&slide, chooser);
        panel.FillItemCombo();
        heard.clear();
        return item;
    }
    void Select(int n) {
        panel.SelectKeyFrame(n);
        heard.clear();
    }
    void TypeTime(double seconds) {
        const float f = float(seconds);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        panel.SendMessage(CCtrlPanZoom::WM_STRIP_TIME, WPARAM(bits), 0);
    }
    std::vector<double> Times(CAlbumItem* item) {
        std::vector<double> times;
        for (const auto& key : item->GetKeyFrames())
            times.push_back(key->time);
        return times;
    }
    static std::string Text(UINT id) {
        std::string text;
        pixvane::res::LoadText(id, text);
        return text;
    }

    std::vector<Heard> heard;
    std::vector<std::string> warnings;
    Owner owner;
    Listener listener;
    CSlide slide;
    CCtrlPanZoom panel{kOwnerMsg};
};

void ExpectTimes(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << "key frame " << i;
}

// The zoom field runs on a base-2 scale: position 100 is 2, -300 is 1/8;
// typed values are clamped to its range, and only the end of a drag is final.
TEST_F(PanZoom, ZoomFieldMapsItsSliderOnAPowerOfTwo) {
    CCtrlPanZoom::CField& zoom = panel.GetZoom();
    EXPECT_DOUBLE_EQ(zoom.PosToValue(100), 2.0);
    EXPECT_DOUBLE_EQ(zoom.PosToValue(-300), 0.125);
    EXPECT_EQ(zoom.ValueToPos(1), 0);
    EXPECT_EQ(zoom.GetSlider().GetRangeMin(), -300);
    EXPECT_EQ(zoom.GetSlider().GetRangeMax(), 300);
    EXPECT_DOUBLE_EQ(panel.GetRotation().PosToValue(-50), -0.5);

    CAlbumItem* item = Load({0, 1});
    zoom.GetSlider().ValidateRect(nullptr);
    RECT pending;
    ASSERT_FALSE(zoom.GetSlider().GetUpdateRect(&pending));
    zoom.GetEdit().SetWindowText("20");
    zoom.SendMessage(WM_CTRLEDIT_NOTIFY, 0, CCtrlPanZoom::CField::kEditId);
    EXPECT_DOUBLE_EQ(zoom.GetValue(), 8.0);
    EXPECT_EQ(zoom.GetSlider().GetPos(), 300);
    // The typed value moves the thumb on screen.
    EXPECT_TRUE(zoom.GetSlider().GetUpdateRect(&pending));
    EXPECT_DOUBLE_EQ(item->GetKeyFrame(0)->scale, 8.0);
    EXPECT_EQ(heard, (std::vector<Heard>{{kListener, 0}, {CCtrlPanZoom::kChanged, 0}}));

    heard.clear();
    CCtrlSlider& slider = zoom.GetSlider();
    slider.SetPos(100);
    zoom.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 100), LPARAM(slider.GetSafeHwnd()));
    zoom.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(slider.GetSafeHwnd()));
    EXPECT_DOUBLE_EQ(item->GetKeyFrame(0)->scale, 2.0);
    EXPECT_EQ(heard, (std::vector<Heard>{{kListener, 0},
                                         {CCtrlPanZoom::kChangedTracking, 0},
                                         {kListener, 0},
                                         {CCtrlPanZoom::kChanged, 0}}));
}

// The position edits store percent as fractions; the "x" link centres.
TEST_F(PanZoom, PositionEditsAndCentreLink) {
    CAlbumItem* item = Load({0, 0.5, 1});
    Select(1);
    panel.GetXEdit().SetWindowText("25");
    panel.SendMessage(WM_CTRLEDIT_NOTIFY, 13, CCtrlPanZoom::kXEditId);
    panel.GetYEdit().SetWindowText("-10");
    panel.SendMessage(WM_CTRLEDIT_NOTIFY, 13, CCtrlPanZoom::kYEditId);
    EXPECT_DOUBLE_EQ(item->GetKeyFrame(1)->x, 0.25);
    EXPECT_DOUBLE_EQ(item->GetKeyFrame(1)->y, -0.10);
    EXPECT_EQ(heard, (std::vector<Heard>{{kListener, 0},
                                         {CCtrlPanZoom::kChanged, 1},
                                         {kListener, 0},
                                         {CCtrlPanZoom::kChanged, 1}}));
    heard.clear();
    NMHDR click{panel.GetXLink().GetSafeHwnd(), CCtrlPanZoom::kXLinkId, LABEL_CLICKED};
    panel.SendMessage(WM_NOTIFY, CCtrlPanZoom::kXLinkId, LPARAM(&click));
    EXPECT_EQ(item->GetKeyFrame(1)->x, 0.0);
    EXPECT_EQ(item->GetKeyFrame(1)->y, 0.0);
    EXPECT_EQ(panel.GetXEdit().GetValue(), 0.0);
    EXPECT_EQ(heard, (std::vector<Heard>{{kListener, 0}, {CCtrlPanZoom::kChanged, 1}}));
}

// A typed time stays 0.01 inside its neighbours and shows what was kept.
TEST_F(PanZoom, TimeEditClampsBetweenNeighbours) {
    struct Case {
        double typed, time, shown;
    } cases[] = {{0.02, 0.01, 0.04}, {3.99, 0.99, 3.96}, {1.0, 0.25, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CAlbumItem* item = Load({0, 0.5, 1});
        Select(1);
        TypeTime(c.typed);
        EXPECT_NEAR(item->GetKeyFrame(1)->time, c.time, 1e-6);
        EXPECT_NEAR(panel.GetStrip().GetItem().GetEdit().GetValue(), c.shown, 1e-6);
        EXPECT_EQ(heard, (std::vector<Heard>{{kListener, 0}, {CCtrlPanZoom::kTimeChanged, 1}}));
    }
    // No room between the neighbours: the time stays.
    CAlbumItem* item = Load({0, 0.5, 0.505, 0.51, 1});
    Select(2);
    TypeTime(3);
    EXPECT_DOUBLE_EQ(item->GetKeyFrame(2)->time, 0.505);
    EXPECT_TRUE(heard.empty());
}

// The main page's mark drags show the time, and store it only on commit.
TEST_F(PanZoom, SetKeyFrameTimeStoresOnlyOnCommit) {
    CAlbumItem* item = Load({0, 0.5, 1});
    Select(1);
    EXPECT_FALSE(panel.SetKeyFrameTime(1, 0.75, FALSE));
    EXPECT_DOUBLE_EQ(item->GetKeyFrame(1)->time, 0.5);
    EXPECT_DOUBLE_EQ(panel.GetStrip().GetItem().GetEdit().GetValue(), 3.0);
    EXPECT_TRUE(panel.SetKeyFrameTime(1, 0.75, TRUE));
    EXPECT_DOUBLE_EQ(item->GetKeyFrame(1)->time, 0.75);
    EXPECT_FALSE(panel.SetKeyFrameTime(1, 0.75, TRUE));  // unchanged
    EXPECT_FALSE(panel.SetKeyFrameTime(7, 0.75, TRUE));  // no such key frame
    EXPECT_EQ(heard, (std::vector<Heard>{{kListener, 0}}));
}

// Insert needs 0.02 of room, halves it and selects the new key frame.
TEST_F(PanZoom, InsertAfterNeedsRoom) {
    CAlbumItem* item = Load({0, 0.015, 1});
    Select(0);
    panel.DoCommand(CCtrlPanZoom::ID_KF_INSERT);
    EXPECT_EQ(item->GetKeyFrameCount(), 3);
    ASSERT_FALSE(Text(10350).empty());
    EXPECT_EQ(warnings, std::vector<std::string>{Text(10350)});
    EXPECT_TRUE(heard.empty());

    item = Load({0, 0.5, 1});
    Select(0);
    panel.DoCommand(CCtrlPanZoom::ID_KF_INSERT);
    ExpectTimes(Times(item), {0, 0.25, 0.5, 1});
    EXPECT_EQ(heard,
              (std::vector<Heard>{
                  {kListener, 0}, {CCtrlPanZoom::kInserted, 0}, {CCtrlPanZoom::kSelected, 1}}));
    EXPECT_EQ(panel.GetStrip().GetCurSel(), 1);
    EXPECT_EQ(panel.GetStrip().GetItemCount(), 4);
    // Nothing goes after the last one.
    Select(3);
    panel.DoCommand(CCtrlPanZoom::ID_KF_INSERT);
    EXPECT_EQ(item->GetKeyFrameCount(), 4);
    EXPECT_TRUE(heard.empty());
}

// The first and the last key frame stay; a middle one goes and the one
// taking its place is selected.
TEST_F(PanZoom, DeleteKeepsTheEnds) {
    CAlbumItem* item = Load({0, 0.3, 0.6, 1});
    for (int n : {0, 3}) {
        Select(n);
        panel.DoCommand(CCtrlPanZoom::ID_KF_DELETE);
        EXPECT_EQ(item->GetKeyFrameCount(), 4);
    }
    EXPECT_TRUE(heard.empty());
    Select(1);
    panel.DoCommand(CCtrlPanZoom::ID_KF_DELETE);
    ExpectTimes(Times(item), {0, 0.6, 1});
    EXPECT_EQ(heard,
              (std::vector<Heard>{
                  {kListener, 0}, {CCtrlPanZoom::kDeleted, 1}, {CCtrlPanZoom::kSelected, 1}}));
}

// The menu greys what the selected key frame cannot do, and shows the
// per-item entries only with the item chooser.
TEST_F(PanZoom, MenuFollowsTheSelection) {
    auto state = [](CMenu& menu, UINT id) { return menu.GetMenuState(id, MF_BYCOMMAND); };
    struct Case {
        int selected;
        bool del, prev, insert, next;
    } cases[] = {
        {0, false, false, true, true}, {1, true, true, true, true}, {2, false, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        Load({0, 0.5, 1});
        Select(c.selected);
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(CCtrlPanZoom::kMenu));
        CMenu* popup = menu.GetSubMenu(0);
        panel.ModifyMenu(CCtrlPanZoom::kMenu, popup);
        EXPECT_EQ((state(*popup, CCtrlPanZoom::ID_KF_DELETE) & MF_GRAYED) == 0, c.del);
        EXPECT_EQ((state(*popup, CCtrlPanZoom::ID_KF_COPY_PREV) & MF_GRAYED) == 0, c.prev);
        EXPECT_EQ((state(*popup, CCtrlPanZoom::ID_KF_INSERT) & MF_GRAYED) == 0, c.insert);
        EXPECT_EQ((state(*popup, CCtrlPanZoom::ID_KF_COPY_NEXT) & MF_GRAYED) == 0, c.next);
        // A sample picture has no faces to follow; no chooser, no per-item entries.
        EXPECT_NE(state(*popup, CCtrlPanZoom::ID_KF_FACES) & MF_GRAYED, 0u);
        EXPECT_EQ(state(*popup, CCtrlPanZoom::ID_KF_COMMON), UINT(-1));
        EXPECT_EQ(state(*popup, CCtrlPanZoom::ID_KF_STRETCH), UINT(-1));
        EXPECT_NE(popup->GetMenuItemID(0), 0u);  // the separator went with them
    }
    Load({0, 1}, TRUE);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(CCtrlPanZoom::kMenu));
    CMenu* popup = menu.GetSubMenu(0);
    panel.ModifyMenu(CCtrlPanZoom::kMenu, popup);
    EXPECT_NE(state(*popup, CCtrlPanZoom::ID_KF_COMMON) & MF_CHECKED, 0u);
    EXPECT_NE(state(*popup, CCtrlPanZoom::ID_KF_STRETCH) & MF_CHECKED, 0u);
}

// The last key frame's easing is fixed; others take the row chosen.
TEST_F(PanZoom, EasingOfTheLastKeyFrameIsFixed) {
    CAlbumItem* item = Load({0, 0.5, 1});
    auto choose = [&](int row) {
        panel.GetEasing().SetCurSel(row);
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(CCtrlPanZoom::kEasingId, CBN_SELCHANGE),
                          LPARAM(panel.GetEasing().GetSafeHwnd()));
    };
    Select(2);
    EXPECT_FALSE(panel.GetEasing().IsWindowEnabled());
    choose(2);
    EXPECT_EQ(item->GetKeyFrame(2)->easing, 0);
    EXPECT_TRUE(heard.empty());
    Select(1);
    EXPECT_TRUE(panel.GetEasing().IsWindowEnabled());
    choose(2);
    EXPECT_EQ(item->GetKeyFrame(1)->easing, 2);
    EXPECT_EQ(heard, (std::vector<Heard>{{kListener, 0}, {CCtrlPanZoom::kChanged, 1}}));
}

// Copying from a neighbour takes everything but the time.
TEST_F(PanZoom, CopyFromNeighbourKeepsTheTime) {
    CAlbumItem* item = Load({0, 0.5, 1});
    KeyFrame* last = item->GetKeyFrame(2);
    last->x = 0.3;
    last->scale = 2;
    last->opacity = 0.5;
    Select(1);
    panel.DoCommand(CCtrlPanZoom::ID_KF_COPY_NEXT);
    const KeyFrame* key = item->GetKeyFrame(1);
    EXPECT_DOUBLE_EQ(key->x, 0.3);
    EXPECT_DOUBLE_EQ(key->scale, 2);
    EXPECT_DOUBLE_EQ(key->opacity, 0.5);
    EXPECT_DOUBLE_EQ(key->time, 0.5);
    EXPECT_DOUBLE_EQ(panel.GetZoom().GetValue(), 2);
    EXPECT_EQ(heard, (std::vector<Heard>{{kListener, 0}, {CCtrlPanZoom::kChanged, 1}}));
}

// Spread evenly, reset and the automatic motion replace the whole list.
TEST_F(PanZoom, WholeListCommands) {
    CAlbumItem* item = Load({0, 0.1, 0.2, 0.9, 1});
    panel.DoCommand(CCtrlPanZoom::ID_KF_SPREAD);
    ExpectTimes(Times(item), {0, 0.25, 0.5, 0.75, 1});
    EXPECT_EQ(heard, (std::vector<Heard>{{CCtrlPanZoom::kAllChanged, 0}}));
    heard.clear();
    panel.DoCommand(CCtrlPanZoom::ID_KF_RESET);
    EXPECT_EQ(item->GetKeyFrameCount(), 2);
    EXPECT_EQ(panel.GetStrip().GetItemCount(), 2);
    EXPECT_EQ(heard, (std::vector<Heard>{{CCtrlPanZoom::kAllChanged, 0}}));
    heard.clear();
    panel.DoCommand(CCtrlPanZoom::ID_KF_FACES);  // a sample picture has none
    EXPECT_EQ(warnings, std::vector<std::string>{"No faces detected."});
    EXPECT_TRUE(heard.empty());
}

// The hold refuses where neither side has room, and a hold too short.
TEST_F(PanZoom, HoldNeedsRoomAndLength) {
    CAlbumItem* item = Load({0, 0.015, 1});
    Select(0);
    panel.DoCommand(CCtrlPanZoom::kHoldId);
    EXPECT_EQ(warnings, std::vector<std::string>{Text(10350)});
    EXPECT_EQ(item->GetKeyFrameCount(), 3);

    struct Case {
        int selected;
        double offset;
        std::vector<double> times;
        int after;
        double min, max;
    } cases[] = {
        {0, 1.0, {0, 0.25, 0.5, 1}, 0, 0, 1.96},       // after the first
        {1, -1.0, {0, 0.25, 0.5, 1}, 0, -1.96, 1.96},  // before the middle one
        {0, 0.04, {0, 0.5, 1}, -1, 0, 1.96},           // 0.01 of the slide: too short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        item = Load({0, 0.5, 1});
        Select(c.selected);
        warnings.clear();
        double min = 0, max = 0;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = dynamic_cast<CDlgPause*>(CWnd::FromWidget(w))) {
                    min = dialog->m_min;
                    max = dialog->m_max;
                    dialog->GetField().SetValue(c.offset);
                    dialog->SendMessage(WM_COMMAND, IDOK, 0);
                }
        });
        panel.DoCommand(CCtrlPanZoom::kHoldId);
        EXPECT_NEAR(min, c.min, 1e-9);
        EXPECT_NEAR(max, c.max, 1e-9);
        ExpectTimes(Times(item), c.times);
        if (c.after < 0) {
            EXPECT_EQ(warnings, std::vector<std::string>{Text(10518)});
            EXPECT_TRUE(heard.empty());
        } else {
            EXPECT_TRUE(warnings.empty());
            ASSERT_GE(heard.size(), 2u);
            EXPECT_EQ(heard[1], (Heard{CCtrlPanZoom::kInserted, c.after}));
        }
    }
}

// With stretch on the times stay; off, they keep their seconds, and the
// key frame that passes the end is cut at it.
TEST_F(PanZoom, RescaleKeepsSecondsWhenNotStretching) {
    CAlbumItem* item = Load({0, 0.5, 1}, TRUE);
    EXPECT_FALSE(panel.RescaleKeyFrames(4, 2));
    ExpectTimes(Times(item), {0, 0.5, 1});

    panel.DoCommand(CCtrlPanZoom::ID_KF_STRETCH);
    ASSERT_FALSE(panel.IsStretchWithSlide());
    struct Case {
        const char* name;
        std::vector<double> times, xs;
        double ratio;
        std::vector<double> wantTimes, wantXs;
    } cases[] = {
        // Longer slide: times shrink, nothing passes the end.
        {"longer", {0, 0.5, 1}, {0, 0, 0}, 0.5, {0, 0.25, 0.5}, {0, 0, 0}},
        // f = 1: cut between key frame 0 and 1 at the end, x interpolated.
        {"cut first gap", {0, 0.75, 1}, {0, 0.3, 0}, 2, {0, 1}, {0, 0.2}},
        // f = 1 with key frame 0 already at the end.
        {"first at end", {0.5, 0.75, 1}, {0.1, 0.3, 0}, 2, {0.99, 1}, {0.1, 0.1}},
        // f = 0: even the first key frame passes the end.
        {"first past end", {0.6, 0.8, 1}, {0.2, 0.3, 0.4}, 2, {0.99, 1}, {0.2, 0.2}},
        // f = 2: cut inside the second gap.
        {"cut second gap", {0, 0.25, 1}, {0, 0, 0.6}, 2, {0, 0.5, 1}, {0, 0, 0.2}},
        // f = 2 with key frame 1 exactly at the end: what follows goes.
        {"middle at end", {0, 0.5, 0.75, 1}, {0, 0.1, 0.2, 0.3}, 2, {0, 1}, {0, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        item = Load(c.times, TRUE);
        for (size_t i = 0; i < c.xs.size(); ++i)
            item->GetKeyFrame(int(i))->x = c.xs[i];
        // ratio = first / second
        EXPECT_TRUE(panel.RescaleKeyFrames(c.ratio * 4, 4));
        ExpectTimes(Times(item), c.wantTimes);
        std::vector<double> xs;
        for (const auto& key : item->GetKeyFrames())
            xs.push_back(key->x);
        ExpectTimes(xs, c.wantXs);
        EXPECT_EQ(panel.GetStrip().GetItemCount(), item->GetKeyFrameCount());
    }
}

// The chooser lists the slide's items and tells of another choice.
TEST_F(PanZoom, ChooserPicksTheItem) {
    slide.AddSampleItems(2, -1);
    Load({0, 1}, TRUE);
    EXPECT_EQ(panel.GetChooser().GetCount(), 2);
    EXPECT_EQ(panel.GetCurItemIndex(), 1);  // the last row at first
    EXPECT_EQ(panel.GetCurItem(), slide.GetItem(1));
    panel.GetChooser().SetCurSel(0);
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CCtrlPanZoom::kChooserId, CBN_SELCHANGE),
                      LPARAM(panel.GetChooser().GetSafeHwnd()));
    EXPECT_EQ(panel.GetCurItem(), slide.GetItem(0));
    EXPECT_EQ(heard, (std::vector<Heard>{{CCtrlPanZoom::kItemChosen, 0}}));
    heard.clear();
    panel.DoCommand(CCtrlPanZoom::ID_KF_PER_ITEM);
    panel.DoCommand(CCtrlPanZoom::ID_KF_COMMON);
    EXPECT_EQ(heard, (std::vector<Heard>{{CCtrlPanZoom::kPerItemMode, 0},
                                         {CCtrlPanZoom::kCommonMode, 0}}));
}

// Without a slide the controls are off and show the neutral key frame.
TEST_F(PanZoom, NoSlideDisablesTheControls) {
    panel.SetSlide(nullptr, FALSE);
    panel.FillItemCombo();
    EXPECT_FALSE(panel.GetZoom().IsWindowEnabled());
    EXPECT_FALSE(panel.GetStrip().IsWindowEnabled());
    EXPECT_EQ(panel.GetCurItem(), nullptr);
    EXPECT_EQ(panel.GetCurKeyFrame(nullptr), -1);
    EXPECT_DOUBLE_EQ(panel.GetZoom().GetValue(), 1);
    panel.DoCommand(CCtrlPanZoom::ID_KF_SPREAD);
    panel.DoCommand(CCtrlPanZoom::kHoldId);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
