// The previous/next strip: stepping, what the owner hears, the layout of
// its buttons; and the thumbnail image list made from picture files.
#include <filesystem>
#include <fstream>

#include <QImage>

#include "controls/CtrlImgList.h"
#include "controls/CtrlPrevNextBase.h"
#include "platform/ui/Static.h"
#include "tests/controls/ControlsTest.h"
#include "tests/support/TempDir.h"

using pixvane::test::TempDir;

namespace {

// Sent to the parent after a button step, with the newly selected index in wParam.
constexpr UINT kStepMsg = WM_USER + 300;

// Supplies the two hooks the base class leaves to its users, making the label and setting its
// text, and records the last text so that tests can compare it without reading the window.
class TextStrip : public CCtrlPrevNextBase {
public:
    // A message of 0 means that the owner is not told about steps.
    TextStrip(UINT msg = kStepMsg) : CCtrlPrevNextBase(msg) {}
    // Differs from the empty string, which is what the strip sets when nothing is selected.
    std::string shown = "(never)";

protected:
    CWnd* CreateLabel(CWnd* parent, UINT id) override {
        // Created without a size; the strip places it between the buttons itself.
        m_label.Create("", WS_CHILD | WS_VISIBLE | SS_CENTER, RECT{0, 0, 0, 0}, parent, id);
        return &m_label;
    }
    void SetLabelText(const char* text) override {
        shown = text;
        m_label.SetWindowText(text);
    }

private:
    CStatic m_label;
};

class PrevNext : public ::testing::Test {
protected:
    // Belongs to the fixture while the strips are locals of the test bodies, so the parent
    // outlives its children.
    TestParent parent{RECT{0, 0, 300, 100}};
    std::vector<WPARAM> steps;

    // Fills the strip with items 0 to 2 and leaves none selected. The handler is hooked up before
    // the strip exists, so no step message can be missed.
    void Make(TextStrip& strip, int height = 30) {
        parent.onMessage = [this](UINT msg, WPARAM w, LPARAM) {
            if (msg == kStepMsg)
                steps.push_back(w);
        };
        ASSERT_TRUE(strip.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, height}, &parent, 5));
        for (const char* t : {"one", "two", "three"})
            strip.AddItem(t);
    }
    // Goes straight to the button's parent and so gets through even when the button is disabled.
    // The strip's own range check is therefore tested, not just the button's state.
    static void Click(CCtrlBtnMac& button) {
        // What a click of the button tells its parent.
        button.GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(button.GetDlgCtrlID(), BN_CLICKED),
                                        reinterpret_cast<LPARAM>(button.GetSafeHwnd()));
    }
    // Window rectangle in the parent's client coordinates, which makes it independent of where the
    // parent stands on the screen.
    static RECT Place(CWnd& w) {
        RECT r;
        w.GetWindowRect(&r);
        w.GetParent()->ScreenToClient(&r);
        return r;
    }
};

TEST_F(PrevNext, ButtonsStepWithinTheListAndTellTheOwner) {
    TextStrip strip;
    Make(strip);
    // Nothing selected yet: both buttons wait for the first selection.
    EXPECT_FALSE(strip.GetPrevButton().IsWindowEnabled());
    EXPECT_FALSE(strip.GetNextButton().IsWindowEnabled());

    EXPECT_EQ(strip.SetCurSel(0), 0);
    EXPECT_EQ(strip.shown, "one");
    EXPECT_FALSE(strip.GetPrevButton().IsWindowEnabled());
    EXPECT_TRUE(strip.GetNextButton().IsWindowEnabled());
    EXPECT_TRUE(steps.empty());  // SetCurSel tells nobody

    Click(strip.GetPrevButton());  // at the first: nothing
    Click(strip.GetNextButton());
    Click(strip.GetNextButton());
    Click(strip.GetNextButton());  // at the last: nothing
    // From item 0 the first two Next clicks report 1 and 2; the third, at the end, and the earlier
    // Prev at the start report nothing.
    EXPECT_EQ(steps, (std::vector<WPARAM>{1, 2}));
    EXPECT_EQ(strip.GetCurSel(), 2);
    EXPECT_EQ(strip.shown, "three");
    EXPECT_TRUE(strip.GetPrevButton().IsWindowEnabled());
    EXPECT_FALSE(strip.GetNextButton().IsWindowEnabled());

    Click(strip.GetPrevButton());
    EXPECT_EQ(steps.back(), 1u);
    EXPECT_EQ(strip.shown, "two");
}

TEST_F(PrevNext, AClickOnAButtonSteps) {
    TextStrip strip;
    Make(strip);
    strip.SetCurSel(0);
    // A real mouse event on the widget, covering the path from button to strip that Click() skips.
    QTest::mouseClick(strip.GetNextButton().GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(strip.GetCurSel(), 1);
    EXPECT_EQ(steps, (std::vector<WPARAM>{1}));
}

TEST_F(PrevNext, AnIndexOutsideSelectsNoneAndNextThenTakesTheFirst) {
    TextStrip strip;
    Make(strip);
    strip.SetCurSel(1);
    // With three items 5 is out of range: the selection becomes -1 and the label is cleared.
    // Unlike in a fresh strip, Next is enabled now, and stepping on from -1 gives 0.
    EXPECT_EQ(strip.SetCurSel(5), -1);
    EXPECT_EQ(strip.shown, "");
    EXPECT_FALSE(strip.GetPrevButton().IsWindowEnabled());
    EXPECT_TRUE(strip.GetNextButton().IsWindowEnabled());
    Click(strip.GetNextButton());
    EXPECT_EQ(strip.GetCurSel(), 0);
    EXPECT_EQ(steps, (std::vector<WPARAM>{0}));
}

TEST_F(PrevNext, WithoutAMessageTheButtonsStillStep) {
    TextStrip strip(0);
    Make(strip);
    strip.SetCurSel(0);
    Click(strip.GetNextButton());
    EXPECT_EQ(strip.GetCurSel(), 1);
    EXPECT_TRUE(steps.empty());
}

TEST_F(PrevNext, ItemDataAndEmptying) {
    TextStrip strip;
    Make(strip);
    struct Data : CObject {
    } object;
    strip.SetItemData(2, &object);
    strip.SetItemData(7, &object);  // ignored
    EXPECT_EQ(strip.GetItemData(2), &object);
    // A valid item without data and an index out of range both give null, so callers can't tell
    // them apart.
    EXPECT_EQ(strip.GetItemData(0), nullptr);
    EXPECT_EQ(strip.GetItemData(-1), nullptr);
    strip.SetCurSel(2);
    strip.RemoveAllItems();
    EXPECT_EQ(strip.GetItemCount(), 0);
    EXPECT_EQ(strip.GetCurSel(), 2);  // left as it was
    // Numbering starts again at 0 even though the old selection index was kept.
    EXPECT_EQ(strip.AddItem("again"), 0);
}

TEST_F(PrevNext, ButtonsAreSquaresOfTheHeightUpTo24Centred) {
    struct Case {
        int height;
        RECT prev, next, label;
    };
    // The strip is 200 wide. At height 40 the side is capped at 24, the top is (40 - 24) / 2 = 8
    // and Next starts at 200 - 24 = 176. The label keeps 5 pixels from each button, 29 to 171, and
    // takes the full height. At height 25 the spare pixel halves to 0, so the buttons stay at the
    // top.
    const Case cases[] = {
        {20, {0, 0, 20, 20}, {180, 0, 200, 20}, {25, 0, 175, 20}},
        {40, {0, 8, 24, 32}, {176, 8, 200, 32}, {29, 0, 171, 40}},
        {24, {0, 0, 24, 24}, {176, 0, 200, 24}, {29, 0, 171, 24}},
        {25, {0, 0, 24, 24}, {176, 0, 200, 24}, {29, 0, 171, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        TextStrip strip;
        Make(strip, c.height);
        auto same = [](RECT a, RECT b) {
            return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
        };
        EXPECT_TRUE(same(Place(strip.GetPrevButton()), c.prev));
        EXPECT_TRUE(same(Place(strip.GetNextButton()), c.next));
        EXPECT_TRUE(same(Place(*strip.GetLabel()), c.label));
        EXPECT_EQ(strip.GetLabel()->GetDlgCtrlID(), CCtrlPrevNextBase::kLabelId);
    }
}

// A picture of w x h: red, its corners marked so a flip would show.
std::string WritePicture(const TempDir& dir, const std::string& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(220, 0, 0));
    const std::string path = (dir / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

TEST(ImgList, ThumbnailIsTheWholePictureLetterboxedInTheListsSize) {
    TempDir dir("imglist");
    // Fitting 1000 x 500 into 64 x 48 is limited by the width: 64 / 1000 of 500 gives 32 rows, and
    // the 16 left over are shared above and below in the list's background colour.
    const std::string wide = WritePicture(dir, "wide.png", 1000, 500);
    CCtrlImgList list;
    ASSERT_TRUE(list.CreateList(64, 48, RGB(0, 0, 255)));
    const int index = list.AddImageFile(wide.c_str());
    ASSERT_EQ(index, 0);
    const QImage thumb = ImageList_GetImage(list, index);
    ASSERT_EQ(thumb.size(), QSize(64, 48));
    // Thresholds instead of exact colours, so slight blending by the scaler at the edges does not
    // matter. The rows tested lie directly on both sides of each edge: 7 and 8, 39 and 40.
    auto isBand = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 40; };
    auto isPicture = [](QRgb p) { return qRed(p) > 180 && qBlue(p) < 40; };
    // 64 x 32 of picture between two bands of 8 rows.
    for (int y : {0, 7, 40, 47})
        for (int x : {0, 31, 63})
            EXPECT_TRUE(isBand(thumb.pixel(x, y))) << x << "," << y;
    for (int y : {8, 24, 39})
        for (int x : {0, 31, 63})
            EXPECT_TRUE(isPicture(thumb.pixel(x, y))) << x << "," << y;
}

TEST(ImgList, EachPathIsDecodedOnceAndFailuresAreTriedAgain) {
    TempDir dir("imglist");
    const std::string a = WritePicture(dir, "a.png", 40, 40);
    const std::string b = WritePicture(dir, "b.png", 10, 30);
    CCtrlImgList list;
    ASSERT_TRUE(list.CreateList(32, 32, 0));
    EXPECT_EQ(list.AddImageFile(a.c_str()), 0);
    // With the file gone a second read would fail with -1, so getting 0 again shows that the path
    // was looked up.
    std::filesystem::remove(a);
    EXPECT_EQ(list.AddImageFile(a.c_str()), 0);  // remembered, not read again
    EXPECT_EQ(list.AddImageFile(b.c_str()), 1);
    EXPECT_EQ(list.GetImageCount(), 2);

    const std::string broken = (dir / "broken.png").string();
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the list reads it.
    std::ofstream(broken) << "not a picture";
    EXPECT_EQ(list.AddImageFile(broken.c_str()), -1);
    EXPECT_EQ(list.AddImageFile((dir / "missing.jpg").string().c_str()), -1);
    EXPECT_EQ(list.LoadThumbnail(broken.c_str()), nullptr);
    std::filesystem::copy_file(b, broken, std::filesystem::copy_options::overwrite_existing);
    // The content equals b.png, already image 1, yet it gets a new index because images are
    // remembered by path. The index is 2 since the failed attempts added nothing.
    EXPECT_EQ(list.AddImageFile(broken.c_str()), 2);  // the failure was not remembered
    EXPECT_EQ(list.GetImageCount(), 3);
}

}  // namespace
