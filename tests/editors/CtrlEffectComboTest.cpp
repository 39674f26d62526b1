// The transition list: the heading entry without an effect, then the
// manager's transitions in its order with their icons.
#include "editors/CtrlEffectCombo.h"

#include <memory>
#include <string>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "editors/CtrlEffectImgLst.h"
#include "tests/Effects/PluginFolder.h"

namespace {

// Both statics are built on the first call and shared by the tests of this file. The lambda adds
// the plugin to the folder before the manager is constructed from its path. As the manager is
// declared second, it is destroyed before the folder it was built on.
CEffectMgr& TestEffects() {
    static pixvane::test::PluginFolder folder("pxvn-effect-combo");
    static std::unique_ptr<CEffectMgr> mgr = [] {
        folder.Add("TestPlugin", "TestPlugin.so");
        return std::make_unique<CEffectMgr>(folder.str().c_str());
    }();
    return *mgr;
}

class Parent : public CWnd {
public:
    Parent() { Create("parent", WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0); }
};

}  // namespace

TEST(EffectCombo, ListsTheHeadingEntryThenTheTransitionsInOrder) {
    CEffectMgr& mgr = TestEffects();
    const int transitions = mgr.GetEffectCount(0, TRUE);
    // With no transitions the loop below would check nothing and still pass, so the test stops
    // here.
    ASSERT_GT(transitions, 0);
    for (BOOL leading : {TRUE, FALSE}) {
        SCOPED_TRACE(leading);
        Parent parent;
        CCtrlEffectCombo combo;
        ASSERT_TRUE(combo.Create(leading, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
                                 RECT{0, 0, 200, 300}, &parent, 9, &mgr));
        // The heading entry takes row 0 and moves the rest down by one: with it transition 2 is in
        // row 3, without it in row 2.
        const int first = leading ? 1 : 0;
        ASSERT_EQ(combo.GetCount(), transitions + first);
        EXPECT_EQ(combo.GetCurSel(), 0);
        if (leading) {
            EXPECT_EQ(combo.GetLBText(0), "Random");
            EXPECT_EQ(combo.GetEffect(0), nullptr);
        }
        for (int i = 0; i < transitions; ++i) {
            CEffect* effect = mgr.GetEffect(0, i);
            std::string name;
            effect->GetDisplayName(name);
            EXPECT_EQ(combo.GetEffect(first + i), effect);
            EXPECT_EQ(combo.GetLBText(first + i), name);
        }
        // One row is an icon high and a pixel more.
        int cx = 0, cy = 0;
        ImageList_GetIconSize(CCtrlEffectImgLst::GetInstance().GetImageList(), &cx, &cy);
        EXPECT_GE(combo.GetItemHeight(0), cy + 1);
    }
}

// The ids 169 to 172 each give an image index, while 168, just below them, gives -1. An empty
// effect name falls back to the picture of 169, an unknown name to that of 170.
TEST(EffectImageList, FixedPicturesStandInForMissingThumbnails) {
    CCtrlEffectImgLst list(&TestEffects());
    for (unsigned id : {169u, 170u, 171u, 172u})
        EXPECT_GE(list.GetBitmapImage(id), 0) << id;
    EXPECT_EQ(list.GetBitmapImage(168), -1);
    EXPECT_EQ(list.GetImageIndex(""), list.GetBitmapImage(169));
    EXPECT_EQ(list.GetImageIndex("no such effect"), list.GetBitmapImage(170));
}
