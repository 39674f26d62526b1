// The frame and mask chooser over a borders folder of its own: which sets
// become lines, what a click, browsing and clearing choose, what the path
// field shows, when the parent hears of it, and Tab through its children.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/CtrlPanel.h"
#include "controls/CtrlTabPanelPg_Bkg.h"
#include "editors/CtrlFrameMask.h"
#include "editors/CtrlPicList.h"
#include "media/picture/AnyDecoder.h"
#include "platform/ui/Button.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// The id the control is created with and the one Parent counts by, so both must stay the same.
constexpr UINT kCtrlId = 4096;

// Writes a picture that really decodes, unlike the plain bytes the browsing tests use. A failed
// ASSERT returns from this helper only; the caller goes on with the file missing.
void WritePicture(const fs::path& file, const char* format = "PNG") {
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), format)) << file;
}

// Counts the control's notifications.
class Parent : public CWnd {
public:
    // Runs on through a test without being reset, so each expected value is the total since the
    // parent was constructed.
    int notified = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Commands with another id or with a nonzero lParam are not counted, though they too are
        // answered with TRUE.
        if (LOWORD(wParam) == kCtrlId && lParam == 0)
            ++notified;
        return TRUE;
    }
};

std::string Shown(CCtrlFrameMask& ctrl) {
    return ctrl.GetPathEdit().GetWindowText();
}

// Starts before the first line with -1 and goes on from each hit until GetNextItem returns a
// negative index. The result is in ascending order and empty when nothing is selected.
std::vector<int> SelectedLines(CCtrlFrameMask& ctrl) {
    std::vector<int> lines;
    for (int i = ctrl.GetList().GetNextItem(-1, LVNI_SELECTED); i >= 0;
         i = ctrl.GetList().GetNextItem(i, LVNI_SELECTED))
        lines.push_back(i);
    return lines;
}

// SetUp fills the borders folder and names it to the control's class, but leaves creating the
// windows to Make. A test can therefore set another folder in between, before the control is
// created.
class FrameMask : public ::testing::Test {
protected:
    TempDir borders{"pxvn-borders"};
    TempDir pictures{"pxvn-picked"};
    Parent top;
    CCtrlFrameMask ctrl;

    void SetUp() override {
        // Gold has all three; Plain lacks its icon; Link's icon is a link,
        // which the list refuses; NoMask has a frame and an icon only.
        for (const char* name :
             {"Gold_FRAME.png", "Gold_MASK.png", "Plain_FRAME.png", "Plain_MASK.png",
              "Link_FRAME.png", "NoMask_FRAME.png", "NoMask_ICON.png"})
            WritePicture(borders / name);
        // The icon is a JPEG while Gold's frame and mask are PNG, so the set comes together only
        // if its files are matched by name without regard to the extension.
        WritePicture(borders / "Gold_ICON.jpg", "JPEG");
        // The link leads to a good picture, so Link can drop out only for being a link and not for
        // what it contains.
        fs::create_symlink(borders / "NoMask_ICON.png", borders / "Link_ICON.png");
        WriteFileBytes(borders / "readme.txt", "not a picture");
        CCtrlFrameMask::SetBordersFolder(borders.str());
    }
    // The borders folder and the picture chooser are not held by the fixture and would reach into
    // the next test if they were not reset. The control is destroyed before its parent.
    void TearDown() override {
        CCtrlFrameMask::SetBordersFolder(std::string());
        SetPictureChooser(nullptr);
        ctrl.DestroyWindow();
        top.DestroyWindow();
    }
    void Make() {
        ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 400, 260}, nullptr, 0));
        ASSERT_TRUE(
            ctrl.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, &top, RECT{0, 0, 400, 260}, kCtrlId));
    }
    std::string Border(const char* name) const { return (borders / name).string(); }
    // Clicks the middle of the line's bounds as the list reports them, so the test doesn't depend
    // on the layout. The windows must exist already.
    void ClickLine(int line) {
        RECT item{};
        ASSERT_TRUE(ctrl.GetList().GetItemRect(line, &item, LVIR_BOUNDS));
        QTest::mouseClick(ctrl.GetList().GetWidget(), Qt::LeftButton, {},
                          QPoint((item.left + item.right) / 2, (item.top + item.bottom) / 2));
    }
    void Press(CWnd& button) {
        QTest::mouseClick(button.GetWidget(), Qt::LeftButton, {}, QPoint(6, 6));
    }
    void ExpectChoice(const std::string& frame, const std::string& mask) {
        std::string f, m;
        ctrl.GetSelection(&f, &m);
        EXPECT_EQ(f, frame);
        EXPECT_EQ(m, mask);
    }
};

TEST_F(FrameMask, SetsWithAnIconBecomeLinesAndAClickChoosesTheSet) {
    Make();
    // The folder has four frames but only two sets: Plain has no icon and Link's is refused. Gold
    // comes first, and the line numbers below rely on that order.
    ASSERT_EQ(ctrl.GetSetCount(), 2);
    ASSERT_EQ(ctrl.GetList().GetItemCount(), 2);
    EXPECT_EQ(ctrl.GetSetFrame(0), Border("Gold_FRAME.png"));
    EXPECT_EQ(ctrl.GetSetMask(0), Border("Gold_MASK.png"));
    EXPECT_EQ(ctrl.GetSetIcon(0), Border("Gold_ICON.jpg"));
    EXPECT_STREQ(ctrl.GetList().GetItemPath(0), Border("Gold_ICON.jpg").c_str());
    EXPECT_EQ(ctrl.GetSetFrame(1), Border("NoMask_FRAME.png"));
    EXPECT_EQ(ctrl.GetSetMask(1), "");
    EXPECT_STREQ(ctrl.GetList().GetItemPath(1), Border("NoMask_ICON.png").c_str());
    // Nothing chosen yet.
    EXPECT_EQ(Shown(ctrl), LoadDecoratedString(10214, DS_PARENS));
    EXPECT_TRUE(SelectedLines(ctrl).empty());

    // The first change brings the count to 1 and the path field shows the text for a set, not the
    // file's path.
    ClickLine(0);
    ExpectChoice(Border("Gold_FRAME.png"), Border("Gold_MASK.png"));
    EXPECT_EQ(top.notified, 1);
    EXPECT_EQ(Shown(ctrl), LoadDecoratedString(10095, DS_PARENS));
    EXPECT_EQ(SelectedLines(ctrl), std::vector<int>{0});
    // The same set again is no change.
    ClickLine(0);
    EXPECT_EQ(top.notified, 1);
    ClickLine(1);
    ExpectChoice(Border("NoMask_FRAME.png"), "");
    EXPECT_EQ(top.notified, 2);
    EXPECT_EQ(SelectedLines(ctrl), std::vector<int>{1});
    // A click beside the lines chooses nothing.
    QTest::mouseClick(ctrl.GetList().GetWidget(), Qt::LeftButton, {}, QPoint(370, 150));
    EXPECT_EQ(top.notified, 2);
    ExpectChoice(Border("NoMask_FRAME.png"), "");
}

TEST_F(FrameMask, SelectFindsTheSetWithoutRegardToCaseAndDoesNotNotify) {
    Make();
    std::string upper = Border("Gold_FRAME.png");
    // "Gold_FRAME.png" has 14 characters, so just the file name changes case and the folder part
    // stays as it is.
    upper.replace(upper.size() - 14, 14, "GOLD_frame.PNG");
    const struct {
        const char* what;
        std::string frame, mask;
        std::vector<int> lines;
        std::string shown;
    } cases[] = {
        {"frame in other case", upper, "", {0}, LoadDecoratedString(10095, DS_PARENS)},
        {"mask alone", "", Border("Gold_MASK.png"), {0}, LoadDecoratedString(10095, DS_PARENS)},
        {"frame wins over the mask",
         Border("NoMask_FRAME.png"),
         Border("Gold_MASK.png"),
         {1},
         LoadDecoratedString(10095, DS_PARENS)},
        {"a file outside the sets",
         "/elsewhere/f.png",
         Border("Gold_MASK.png"),
         {},
         "/elsewhere/f.png"},
        {"a mask outside the sets", "", "/elsewhere/m.png", {}, "/elsewhere/m.png"},
        // NoMask's empty mask is no match for no mask.
        {"none", "", "", {}, LoadDecoratedString(10214, DS_PARENS)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ctrl.Select(c.frame.c_str(), c.mask.c_str());
        // The choice is returned just as it was given. In the first case the upper-case path comes
        // back and the mask stays empty, although the matching set has one; a click on the line
        // would have filled it in.
        ExpectChoice(c.frame, c.mask);
        EXPECT_EQ(SelectedLines(ctrl), c.lines);
        EXPECT_EQ(Shown(ctrl), c.shown);
    }
    // Six calls to Select changed the choice and the parent heard of none; only what the user does
    // is reported.
    EXPECT_EQ(top.notified, 0);
    // Before the window exists the choice is kept and shown on creation.
    CCtrlFrameMask later;
    // The mask is passed as null here, where the cases above pass an empty string; the frame alone
    // finds the set.
    later.Select(upper.c_str(), nullptr);
    ASSERT_TRUE(later.Create(WS_CHILD | WS_VISIBLE, &top, RECT{0, 0, 300, 200}, 7));
    EXPECT_EQ(SelectedLines(later), std::vector<int>{0});
    EXPECT_EQ(Shown(later), LoadDecoratedString(10095, DS_PARENS));
}

TEST_F(FrameMask, BrowsingFindsThePartnerFile) {
    const fs::path pair = pictures / "pair", single = pictures / "single",
                   plain = pictures / "plain";
    // The contents are no pictures, so the partner can be found by file name and extension only.
    for (const fs::path& f :
         {pair / "Star_MASK.gif", pair / "Star_FRAME.png", pair / "Star.png",
          pair / "Moon_FRAME.png", pair / "Moon_mask.jpg", single / "Star_MASK.gif",
          single / "Star.png", plain / "photo.jpg", plain / "photo_MASK.txt", plain / "x_frame.png",
          plain / "x_frame_MASK.png"})
        WriteFileBytes(f, "bytes");
    // The order matters, because each case must change the choice to be counted. The first and
    // third end in the same Star pair, and would give one notification less if they followed each
    // other. Moon_mask.jpg is taken as a frame since its suffix is in lower case, and x_frame.png
    // keeps its whole title, so its mask is x_frame_MASK.
    const struct {
        fs::path chosen;
        std::string frame, mask;
    } cases[] = {
        // A mask finds its frame before the bare base.
        {pair / "Star_MASK.gif", (pair / "Star_FRAME.png").string(),
         (pair / "Star_MASK.gif").string()},
        // The partner is found in any letter case, the suffix only as written.
        {pair / "Moon_FRAME.png", (pair / "Moon_FRAME.png").string(),
         (pair / "Moon_mask.jpg").string()},
        {pair / "Star_FRAME.png", (pair / "Star_FRAME.png").string(),
         (pair / "Star_MASK.gif").string()},
        {pair / "Moon_mask.jpg", (pair / "Moon_mask.jpg").string(), ""},
        {single / "Star_MASK.gif", (single / "Star.png").string(),
         (single / "Star_MASK.gif").string()},
        // No picture titled photo_MASK.
        {plain / "photo.jpg", (plain / "photo.jpg").string(), ""},
        {plain / "x_frame.png", (plain / "x_frame.png").string(),
         (plain / "x_frame_MASK.png").string()},
    };
    Make();
    int notified = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.string());
        const std::string chosen = c.chosen.string();
        // The path is captured by copy because the chooser outlives this pass: the first press
        // after the loop calls the last one again.
        SetPictureChooser([chosen] { return std::vector<std::string>{chosen}; });
        Press(ctrl.GetBrowseButton());
        ExpectChoice(c.frame, c.mask);
        EXPECT_EQ(top.notified, ++notified);
        EXPECT_EQ(Shown(ctrl), c.frame);
        EXPECT_TRUE(SelectedLines(ctrl).empty());
    }
    // The same file again, or nothing chosen: no change.
    Press(ctrl.GetBrowseButton());
    // An empty list stands for a chooser closed without a choice.
    SetPictureChooser([] { return std::vector<std::string>{}; });
    Press(ctrl.GetBrowseButton());
    EXPECT_EQ(top.notified, notified);
    ExpectChoice(cases[std::size(cases) - 1].frame, cases[std::size(cases) - 1].mask);
    // A set's own frame is shown as a set.
    const std::string gold = Border("Gold_FRAME.png");
    // The file now lies in the borders folder, so its line gets selected, unlike in the cases
    // above.
    SetPictureChooser([gold] { return std::vector<std::string>{gold}; });
    Press(ctrl.GetBrowseButton());
    ExpectChoice(gold, Border("Gold_MASK.png"));
    EXPECT_EQ(SelectedLines(ctrl), std::vector<int>{0});
}

TEST_F(FrameMask, ClearingChoosesNoneAndSelectsNoLine) {
    Make();
    ClickLine(0);
    ASSERT_EQ(top.notified, 1);
    Press(ctrl.GetClearButton());
    ExpectChoice("", "");
    EXPECT_EQ(top.notified, 2);
    EXPECT_EQ(Shown(ctrl), LoadDecoratedString(10214, DS_PARENS));
    EXPECT_TRUE(SelectedLines(ctrl).empty());
    // Nothing is chosen any more, so this second press is no change and the count stays at 2.
    Press(ctrl.GetClearButton());
    EXPECT_EQ(top.notified, 2);
}

TEST_F(FrameMask, WithoutABordersFolderTheListIsEmptyAndBrowseAndClearWork) {
    // Replaces the folder from SetUp and must come before Make. The folder named here does not
    // exist.
    CCtrlFrameMask::SetBordersFolder((borders / "missing").string());
    Make();
    EXPECT_EQ(ctrl.GetSetCount(), 0);
    EXPECT_EQ(ctrl.GetList().GetItemCount(), 0);
    const std::string photo = (pictures / "photo.jpg").string();
    WriteFileBytes(photo, "bytes");
    SetPictureChooser([photo] { return std::vector<std::string>{photo}; });
    Press(ctrl.GetBrowseButton());
    ExpectChoice(photo, "");
    Press(ctrl.GetClearButton());
    ExpectChoice("", "");
    // One notification for browsing and one for clearing.
    EXPECT_EQ(top.notified, 2);
}

// Without a folder of the test's, the program's own borders folder beside it
// offers the sets the build draws.
TEST_F(FrameMask, TheProgramsShippedSetsAreOffered) {
    // Takes back the folder that SetUp named, again before the control is created.
    CCtrlFrameMask::SetBordersFolder(std::string());
    Make();
    std::string folder;
    ASSERT_TRUE(GetAppFolder(1, folder));
    // The set count is asserted, so a missing folder fails here instead of letting the loop below
    // pass over nothing.
    ASSERT_EQ(ctrl.GetSetCount(), 8) << folder;
    for (int i = 0; i < ctrl.GetSetCount(); ++i) {
        SCOPED_TRACE(ctrl.GetSetIcon(i));
        // rfind from position 0 can match only at the very start, so 0 means that the frame's path
        // begins with the program's folder.
        EXPECT_EQ(ctrl.GetSetFrame(i).rfind(folder, 0), 0u);
        EXPECT_FALSE(ctrl.GetSetMask(i).empty());
        auto icon = PLAnyDecoder::GetInfo(ctrl.GetSetIcon(i).c_str());
        ASSERT_TRUE(icon);
        EXPECT_GE(icon->m_Width, 56);
        EXPECT_GE(icon->m_Height, 42);
    }
}

// Tab walks the children on their own, and inside a panel goes on past them
// to the panel's next control instead of keeping the focus.
TEST_F(FrameMask, TabWalksTheChildrenAndLeavesThemInsideAPanel) {
    Make();
    top.GetWidget()->activateWindow();
    // Focus can be moved and read reliably only once the window is active, so the test waits for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top.GetWidget()));
    // Sets the focus itself before each key, so one wrong step doesn't mislead the next. The key
    // goes to the widget that has Qt's focus, and the window focused afterwards is returned.
    const auto tab = [](CWnd* from, Qt::KeyboardModifiers mods) {
        from->SetFocus();
        EXPECT_EQ(CWnd::GetFocus(), from);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
        return CWnd::GetFocus();
    };
    CWnd* path = &ctrl.GetPathEdit();
    CWnd* browse = &ctrl.GetBrowseButton();
    CWnd* clear = &ctrl.GetClearButton();
    CWnd* list = &ctrl.GetList();
    EXPECT_EQ(tab(path, {}), browse);
    EXPECT_EQ(tab(browse, {}), clear);
    EXPECT_EQ(tab(clear, {}), list);
    // With no panel around, the four children form a ring: Tab on the last returns to the first,
    // and Shift+Tab on the first goes to the last.
    EXPECT_EQ(tab(list, {}), path);
    EXPECT_EQ(tab(path, Qt::ShiftModifier), list);
    ctrl.DestroyWindow();
    top.DestroyWindow();

    // The panel is declared first so that it is destructed after its two children.
    CCtrlPanel panel;
    CCtrlFrameMask inner;
    CButton after;
    ASSERT_TRUE(panel.Create("", WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
    ASSERT_TRUE(
        inner.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, &panel, RECT{0, 0, 400, 260}, kCtrlId));
    ASSERT_TRUE(
        after.Create("Next", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 266, 80, 290}, &panel, 5));
    panel.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.GetWidget()));
    EXPECT_EQ(tab(&inner.GetPathEdit(), {}), &inner.GetBrowseButton());
    // The list is the last child, where the ring above went back to the path field; here the panel
    // passes the focus on to its next control.
    EXPECT_EQ(tab(&inner.GetList(), {}), &after);
    // The way back into the control lands on its first child, not on the control itself, and
    // Shift+Tab from there leaves it again.
    EXPECT_EQ(tab(&after, {}), &inner.GetPathEdit());
    EXPECT_EQ(tab(&inner.GetPathEdit(), Qt::ShiftModifier), &after);
    // TearDown knows only the fixture's own windows, so these are destroyed here, the children
    // before the panel.
    inner.DestroyWindow();
    after.DestroyWindow();
    panel.DestroyWindow();
}

}  // namespace
