// The background page: its modes, what the picture and colour choices do
// to them, and when the owner stores.
#include "controls/CtrlTabPanelPg_Bkg.h"

#include <string>
#include <vector>

#include "controls/DlgColorPicker.h"
#include "tests/controls/ControlsTest.h"
#include "tests/dialogs/DialogsTest.h"

namespace {

// A failed ASSERT returns from this helper only; the calling test is marked as failed but runs on.
void Activate(CWnd& top) {
    top.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top.GetWidget()));
}

// Counts the calls and does nothing else, so a test can tell exactly when the page asks its owner
// to load or store.
class TestBkgPage : public CCtrlTabPanelPg_Bkg {
public:
    int loads = 0, stores = 0;
    void LoadValues() override { ++loads; }
    void StoreValues() override { ++stores; }
};

// The page is declared after its parent and so is destroyed first. The chooser captures this, so
// the destructor takes it away before the members it reads are gone, and a fixture must not be
// copied or moved.
struct PageFixture {
    TestParent parent{RECT{0, 0, 500, 200}};
    TestBkgPage page;
    std::vector<std::string> pictures;
    PageFixture() {
        UseResourceFrames();
        page.Create(&parent, RECT{0, 0, 500, 200}, 5, WS_CHILD | WS_VISIBLE);
        // Reads the list anew at each call, so a test changes the next answer by assigning to
        // pictures. An empty list stands for a cancelled choice.
        SetPictureChooser([this] { return pictures; });
        Activate(parent);
    }
    ~PageFixture() { SetPictureChooser(nullptr); }
};

}  // namespace

TEST(BackgroundPage, LoadsOnEveryUpdateAndSwitchesModes) {
    PageFixture f;
    EXPECT_EQ(f.page.GetTitle(), "Background");
    EXPECT_TRUE(f.page.IsPageVisible());
    EXPECT_EQ(f.page.loads, 1);
    EXPECT_EQ(f.page.GetPlacement().GetCount(), 2);
    EXPECT_EQ(f.page.GetPlacement().GetCurSel(), 0);
    // Three steps cover the change in both directions, whichever mode the page starts in.
    for (BOOL colour : {TRUE, FALSE, TRUE}) {
        f.page.SetColorMode(colour);
        EXPECT_EQ(f.page.GetColorRadio().GetCheck(), colour ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(f.page.GetPictureRadio().GetCheck(), colour ? BST_UNCHECKED : BST_CHECKED);
        EXPECT_EQ(f.page.GetPathEdit().IsWindowEnabled(), !colour);
    }
}

TEST(BackgroundPage, PictureModeWithoutAPictureGoesBackToColour) {
    PageFixture f;
    f.page.SetColorMode(TRUE);
    Click(f.page.GetPictureRadio());  // nothing chosen
    EXPECT_TRUE(f.page.IsColorMode());
    // Neither setting the mode from code nor a choice that came to nothing counts as a store.
    EXPECT_EQ(f.page.stores, 0);

    f.pictures = {"/pics/sea.jpg", "/pics/sky.jpg"};
    Click(f.page.GetPictureRadio());
    EXPECT_FALSE(f.page.IsColorMode());
    EXPECT_EQ(f.page.GetPathEdit().GetWindowText(), "/pics/sea.jpg");
    EXPECT_EQ(f.page.stores, 1);

    // Browsing from picture mode and cancelling stays in picture mode;
    // from colour mode it goes back to colour.
    f.pictures.clear();
    Click(f.page.GetBrowse());
    EXPECT_FALSE(f.page.IsColorMode());
    // Switching the mode from code keeps the path, which is why the first picture is still shown
    // at the end.
    f.page.SetColorMode(TRUE);
    Click(f.page.GetBrowse());
    EXPECT_TRUE(f.page.IsColorMode());
    EXPECT_EQ(f.page.GetPathEdit().GetWindowText(), "/pics/sea.jpg");
    EXPECT_EQ(f.page.stores, 1);
}

TEST(BackgroundPage, TheSwatchTakesThePickersColourOnOkOnly) {
    PageFixture f;
    f.page.SetColor(RGB(10, 20, 30));
    // Starting in picture mode makes both outcomes visible: cancelling has to return to it, and OK
    // has to leave it.
    f.page.SetColorMode(FALSE);
    // Set up before the click, because the step has to be waiting when the picker appears. It
    // types a new colour before cancelling, so that the unchanged swatch proves the colour was
    // dropped.
    auto waiting = WhenShown<CDlgColorPicker>([](CDlgColorPicker& d) {
        EXPECT_EQ(d.GetWell().GetColor(), RGB(10, 20, 30));
        d.GetHexField().SetWindowText("00FF00");
        d.EndDialog(IDCANCEL);
    });
    Click(f.page.GetSwatch());
    *waiting = false;
    EXPECT_EQ(f.page.GetColor(), RGB(10, 20, 30));
    EXPECT_FALSE(f.page.IsColorMode());  // back to the picture
    EXPECT_EQ(f.page.stores, 0);

    waiting = WhenShown<CDlgColorPicker>([](CDlgColorPicker& d) {
        d.GetHexField().SetWindowText("00FF00");
        d.EndDialog(IDOK);
    });
    Click(f.page.GetSwatch());
    *waiting = false;
    // The field reads as red, green and blue pairs, so "00FF00" is 0, 255, 0.
    EXPECT_EQ(f.page.GetColor(), RGB(0, 255, 0));
    EXPECT_TRUE(f.page.IsColorMode());
    EXPECT_EQ(f.page.stores, 1);
}
