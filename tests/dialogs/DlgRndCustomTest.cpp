// The random-set dialog over the test plug-in's transitions: its ticks from
// the exclusion set, OK replacing the set and Cancel not, the warning when
// nothing is ticked, and the preview and select-all box following the
// selection.
#include "dialogs/DlgEffCustom.h"

#include <QListWidget>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "controls/CtrlMsgBox.h"
#include "core/render/Effect.h"
#include "core/render/EffectConf.h"
#include "core/render/EffectMgr.h"
#include "editors/CtrlPreview.h"
#include "tests/Effects/PluginFolder.h"
#include "tests/dialogs/DialogsTest.h"

namespace {

const std::string& Folder() {
    static pixvane::test::PluginFolder folder("pxvn-random-set");
    static const std::string path = [] {
        folder.Add("TestPlugin", "TestPlugin.so");
        folder.Add("RowOrderPlugin", "RowOrderPlugin.so");  // a third transition
        return folder.str();
    }();
    return path;
}

// The transitions' full names, in the manager's order.
std::vector<std::string> Transitions() {
    CEffectMgr mgr(Folder().c_str());
    std::vector<std::string> names;
    for (int i = 0; i < mgr.GetEffectCount(0, TRUE); ++i)
        names.push_back(mgr.GetEffect(0, i)->GetName());
    return names;
}

std::set<std::string> Excluded(const std::vector<std::string>& names) {
    std::set<std::string> out;
    for (const std::string& n : names)
        if (CEffectConf::GetInstance()->IsExcluded(n))
            out.insert(n);
    return out;
}

std::vector<int> Ticks(CCheckListBox& list) {
    std::vector<int> ticks;
    for (int i = 0; i < list.GetCount(); ++i)
        ticks.push_back(list.GetCheck(i));
    return ticks;
}

void ClickBox(CCheckListBox& list, int line) {
    const RECT box = list.GetCheckRect(line);
    QWidget* viewport = list.GetList()->viewport();
    const QPoint centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(list.GetWidget(), centre));
}

void ClickText(CListBox& list, int line) {
    QListWidget* view = list.GetList();
    const QRect r = view->visualItemRect(view->item(line));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
}

RECT At(CWnd& dialog, CWnd& w) {
    RECT r;
    w.GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r;
}

class RndCustom : public ::testing::Test {
protected:
    void SetUp() override {
        UseResourceFrames();
        names = Transitions();
        ASSERT_GE(names.size(), 3u);
        CEffectConf::GetInstance()->IncludeAll();
    }
    void TearDown() override {
        CCtrlMsgBox::SetTestSeam(nullptr);
        CEffectConf::GetInstance()->IncludeAll();
    }
    std::vector<std::string> names;
};

}  // namespace

// A line per transition, ticked unless excluded; OK makes the unticked ones
// the exclusion set, Cancel leaves the set alone.
TEST_F(RndCustom, OkReplacesTheExclusionSetAndCancelDoesNot) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        CEffectConf::GetInstance()->IncludeAll();
        CEffectConf::GetInstance()->Exclude(names[1]);
        std::vector<int> ticks;
        std::vector<std::string> texts;
        WhenShown<CDlgRndCustom>([&](CDlgRndCustom& d) {
            CCheckListBox& list = *d.GetCheckList();
            ticks = Ticks(list);
            for (int i = 0; i < list.GetCount(); ++i) {
                std::string text;
                list.GetText(i, text);
                texts.push_back(text);
            }
            ClickBox(list, 0);  // out
            ClickBox(list, 1);  // back in
            ClickBox(list, 2);  // out
            Click(ok ? d.GetOkButton() : d.GetCancelButton());
        });
        CDlgRndCustom dialog(nullptr, Folder().c_str());
        EXPECT_EQ(dialog.DoModal(), ok ? IDOK : IDCANCEL);
        std::vector<int> want(names.size(), 1);
        want[1] = 0;
        EXPECT_EQ(ticks, want);
        ASSERT_EQ(texts.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            std::string display;
            dialog.GetEffectMgr().GetEffect(0, int(i))->GetDisplayName(display);
            EXPECT_EQ(texts[i], display);
        }
        EXPECT_EQ(Excluded(names), ok ? (std::set<std::string>{names[0], names[2]})
                                      : (std::set<std::string>{names[1]}));
        // The items keep the ticks they were given.
        EXPECT_EQ(dialog.GetItems()[1]->chosen, 0);
    }
}

TEST_F(RndCustom, NothingTickedWarnsAndStaysOpen) {
    std::vector<std::string> shown;
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
        shown.push_back(box.GetText());
        EXPECT_EQ(box.GetWindowText(), "Random Transitions");
        EXPECT_EQ(box.GetType() & MB_ICONMASK, UINT(MB_ICONWARNING));
        return IDOK;
    });
    bool stayed = false;
    WhenShown<CDlgRndCustom>([&](CDlgRndCustom& d) {
        Click(d.GetSelectAll());  // every line ticked
        Click(d.GetSelectAll());  // every line cleared
        Click(d.GetOkButton());
        QApplication::processEvents();
        stayed = d.GetWidget()->isVisible();
        Click(d.GetCancelButton());
    });
    CEffectConf::GetInstance()->Exclude(names[0]);
    CDlgRndCustom dialog(nullptr, Folder().c_str());
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(shown, (std::vector<std::string>{"Choose at least one transition to draw from."}));
    EXPECT_EQ(Excluded(names), (std::set<std::string>{names[0]}));
}

// The preview plays the selected line's transition beside the list; an
// unticked line selected while the select-all box shows all sets the box
// to its third state; the box then sets every line to its own state.
TEST_F(RndCustom, SelectionDrivesThePreviewAndTheSelectAllBox) {
    struct Step {
        const char* name;
        bool box;  // a click on the line's box, else on its text
        int line;
        int allAfter;
    };
    const Step steps[] = {
        {"a ticked line", false, 0, BST_CHECKED},
        {"a line unticked", true, 1, BST_INDETERMINATE},
        {"a ticked line again", false, 2, BST_INDETERMINATE},
    };
    WhenShown<CDlgRndCustom>([&](CDlgRndCustom& d) {
        CCheckListBox& list = *d.GetCheckList();
        EXPECT_EQ(d.GetShownIndex(), -1);
        EXPECT_EQ(d.GetSelectAll().GetCheck(), BST_CHECKED);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            if (s.box)
                ClickBox(list, s.line);
            else
                ClickText(list, s.line);
            EXPECT_EQ(d.GetShownIndex(), s.line);
            EXPECT_TRUE(d.GetPreview().IsPlaying());
            EXPECT_EQ(d.GetSelectAll().GetCheck(), s.allAfter);
        }
        Click(d.GetSelectAll());  // the third state clears
        EXPECT_EQ(Ticks(list), std::vector<int>(names.size(), 0));
        Click(d.GetSelectAll());
        EXPECT_EQ(Ticks(list), std::vector<int>(names.size(), 1));

        // The list gives the preview the right part of its place.
        RECT window, client;
        d.GetWindowRect(&window);
        d.GetClientRect(&client);
        EXPECT_NEAR(window.right - window.left, 486, 8);
        EXPECT_NEAR(window.bottom - window.top, 308, 8);
        EXPECT_FALSE(d.GetStyle() & WS_THICKFRAME);
        const RECT l = At(d, list), p = At(d, d.GetPreview());
        const int right = client.right - 20, x = right - (client.right - 60) / 2;
        EXPECT_EQ(l.left, 20);
        EXPECT_EQ(l.right, x - 20);
        EXPECT_EQ(p.left, x);
        EXPECT_EQ(p.right, right);
        EXPECT_EQ(p.top, l.top);
        EXPECT_EQ(p.bottom, l.bottom);
        d.EndDialog(IDCANCEL);
    });
    CDlgRndCustom dialog(nullptr, Folder().c_str());
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.GetPreview().IsPlaying());
}
