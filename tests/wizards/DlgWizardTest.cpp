// The wizard base: Back, Next and Finish in step with the page shown, the
// one-page form, the data loaded into each page, and shrinking the sheet.
#include "wizards/DlgWizard.h"

#include <gtest/gtest.h>

#include "tests/wizards/WizardsTest.h"

namespace {

// Both hooks are replaced by bare counters, so a test can tell how often the wizard called them.
class CountingPage : public CDlgWizardPage {
public:
    void LoadPage() override { ++loads; }
    void SavePage() override { ++saves; }
    int loads = 0, saves = 0;
};

// SetUp runs before each test body, so the dialog frames are in place before any wizard is made.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override { UseResourceFrames(); }
};

// What the buttons show: visible and enabled, for Back, Next, Finish.
struct Buttons {
    // Back folds enabled and visible into one flag, while Next keeps them apart: on the last page
    // the test expects Next hidden but still enabled.
    bool backOn, nextShown, nextOn, finishShown;
    bool operator==(const Buttons&) const = default;
};

// The values fill Buttons by position, so their order must match its fields. The bool casts are
// needed because braces refuse to narrow an integer BOOL.
Buttons Read(CDlgWizard& w) {
    return {w.GetBackButton().IsWindowEnabled() && w.GetBackButton().IsWindowVisible(),
            bool(w.GetNextButton().IsWindowVisible()), bool(w.GetNextButton().IsWindowEnabled()),
            bool(w.GetFinishButton().IsWindowVisible())};
}

// Runs the steps one after another, each once the sheet has handled what
// the step before posted.
void Steps(std::vector<std::function<void()>> steps, size_t at = 0) {
    // Also ends the chain: after the last step no timer is left to fire into a test that has
    // returned.
    if (at >= steps.size())
        return;
    // The lambda holds its own copy of the steps because the timer fires after this call has
    // returned. Nothing runs until an event loop does, so Steps is called before DoModal.
    QTimer::singleShot(20, [steps, at] {
        steps[at]();
        Steps(steps, at + 1);
    });
}

TEST_F(Wizard, ButtonsFollowThePageAndFinishEndsWithItsId) {
    // Declared before the wizard, so the pages are destroyed after it and its pointers to them
    // stay good.
    CountingPage first, second, third;
    CDlgWizard wizard("Render", nullptr);
    for (CountingPage* p : {&first, &second, &third})
        wizard.AddPage(p);
    std::vector<Buttons> seen;
    std::vector<int> pages;
    std::vector<std::string> titles;
    auto look = [&] {
        KeepPicture(wizard, "Wizard", "page_" + std::to_string(wizard.GetActiveIndex()));
        seen.push_back(Read(wizard));
        pages.push_back(wizard.GetActiveIndex());
        titles.push_back(wizard.GetWindowText());
    };
    Steps({look, [&] { Click(wizard.GetNextButton()); }, look,
           [&] { Click(wizard.GetNextButton()); }, look, [&] { Click(wizard.GetBackButton()); },
           look, [&] { Click(wizard.GetNextButton()); }, look,
           [&] { Click(wizard.GetFinishButton()); }});
    // Blocks while the timers run the steps, so the last step has to close the sheet or the test
    // never gets past here.
    EXPECT_EQ(wizard.DoModal(), INT_PTR(ID_WIZFINISH));
    const Buttons firstPage{false, true, true, false}, middle{true, true, true, false},
        last{true, false, true, true};
    // One entry for each look: forward through pages 0, 1 and 2, Back to 1, then Next to 2 again.
    EXPECT_EQ(seen, (std::vector<Buttons>{firstPage, middle, last, middle, last}));
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 1, 2}));
    for (const std::string& t : titles)
        EXPECT_EQ(t, "Render");
    // Loaded once, when each page's window was made.
    EXPECT_EQ(first.loads, 1);
    // Pages 1 and 2 were each shown twice, so a load on every showing would count 2 here.
    EXPECT_EQ(second.loads, 1);
    EXPECT_EQ(third.loads, 1);
}

TEST_F(Wizard, OnePageShowsOnlyFinishAndCancel) {
    CountingPage only;
    CDlgWizard wizard("Properties", nullptr);
    wizard.AddPage(&only);
    // Each flag starts as the opposite of what is expected, so the test fails if the step never
    // runs.
    bool back = true, next = true, finish = false, cancel = false, ownDrawn = false;
    Steps({[&] {
        // The button type is a single value under BS_TYPEMASK, so a default push button cannot
        // also be owner-drawn. Checking after SetDefID shows that a change of default leaves all
        // four buttons owner-drawn.
        wizard.SetDefID(ID_WIZFINISH);
        ownDrawn = true;
        for (CWnd* b : {static_cast<CWnd*>(&wizard.GetBackButton()),
                        static_cast<CWnd*>(&wizard.GetNextButton()),
                        static_cast<CWnd*>(&wizard.GetFinishButton()),
                        static_cast<CWnd*>(&wizard.GetCancelButton())})
            ownDrawn = ownDrawn && (b->GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW;
        back = wizard.GetBackButton().IsWindowVisible();
        next = wizard.GetNextButton().IsWindowVisible();
        finish = wizard.GetFinishButton().IsWindowVisible() &&
                 wizard.GetFinishButton().IsWindowEnabled();
        cancel = wizard.GetCancelButton().IsWindowVisible();
        Click(wizard.GetCancelButton());
    }});
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    EXPECT_FALSE(back);
    EXPECT_FALSE(next);
    EXPECT_TRUE(finish);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(ownDrawn);
}

// Client coordinates of the sheet, so rectangles from sheets at different places on the screen can
// be compared.
RECT InSheet(CWnd& sheet, CWnd& w) {
    RECT r;
    w.GetWindowRect(&r);
    sheet.ScreenToClient(&r);
    return r;
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Wizard, AWantedSizeShrinksTheSheetAndKeepsEveryPageOnItsRectangle) {
    // The size measured without a wanted one, then smaller and larger.
    RECT natural{}, naturalCancel{}, naturalPage{};
    {
        CountingPage a;
        CDlgWizard wizard("Sized", nullptr);
        wizard.AddPage(&a);
        Steps({[&] {
            wizard.GetWindowRect(&natural);
            naturalCancel = InSheet(wizard, wizard.GetCancelButton());
            naturalPage = InSheet(wizard, a);
            Click(wizard.GetCancelButton());
        }});
        wizard.DoModal();
    }
    const int w = natural.right - natural.left, h = natural.bottom - natural.top;
    // Keeps the cases below meaningful: with both above 100, w - 60 and h - 40 stay positive. It
    // also stops here if the measuring step never ran and left zeros.
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);

    struct Case {
        // dx and dy are the expected change from the natural size. For a natural 500 x 400, asking
        // 440 x 360 gives -60, -40; asking 700 x 500 changes nothing, as the sheet only shrinks;
        // asking 470 x 0 narrows by 30 and leaves the height alone.
        int width, height, dx, dy;
    } cases[] = {{w - 60, h - 40, -60, -40}, {w + 200, h + 100, 0, 0}, {w - 30, 0, -30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CountingPage a, b;
        CDlgWizard wizard("Sized", nullptr);
        wizard.AddPage(&a);
        wizard.AddPage(&b);
        wizard.SetWizardSize(c.width, c.height);
        RECT sheet{}, cancel{}, pageA{}, pageB{}, afterApply{};
        Steps({[&] {
                   wizard.GetWindowRect(&sheet);
                   cancel = InSheet(wizard, wizard.GetCancelButton());
                   pageA = InSheet(wizard, a);
                   Click(wizard.GetNextButton());
               },
               [&] {
                   pageB = InSheet(wizard, b);
                   // Knocks the page out of place, then posts Apply, so the next step can see
                   // whether the page is back on its rectangle. Being posted, the command is
                   // handled after this step returns.
                   b.MoveWindow(0, 0, 10, 10);
                   wizard.PostMessage(WM_COMMAND, ID_APPLY_NOW, 0);
               },
               [&] {
                   afterApply = InSheet(wizard, b);
                   Click(wizard.GetCancelButton());
               }});
        wizard.DoModal();
        EXPECT_EQ(sheet.right - sheet.left, w + c.dx);
        EXPECT_EQ(sheet.bottom - sheet.top, h + c.dy);
        // Cancel moves with the sheet's lower right corner and keeps its width, while the page
        // below gives up the same amounts at its right and bottom edges.
        EXPECT_EQ(cancel.left, naturalCancel.left + c.dx);
        EXPECT_EQ(cancel.top, naturalCancel.top + c.dy);
        EXPECT_EQ(cancel.right - cancel.left, naturalCancel.right - naturalCancel.left);
        EXPECT_EQ(pageA.right, naturalPage.right + c.dx);
        EXPECT_EQ(pageA.bottom, naturalPage.bottom + c.dy);
        EXPECT_TRUE(Same(pageA, pageB));
        // The larger size leaves the sheet at its natural size, so the stored rectangle and the
        // return after Apply are checked only for sheets that shrank.
        if (c.dx || c.dy) {
            EXPECT_TRUE(Same(wizard.GetPageRect(), pageA));
            EXPECT_TRUE(Same(afterApply, pageA));
        }
    }
}

}  // namespace
