// The path box with its browse button: extension fixing, and what reaches
// the owner and when.
#include "controls/CtrlEditBrowse.h"

#include <memory>
#include <string>
#include <vector>

#include "tests/controls/ControlsTest.h"
#include "tests/dialogs/DialogsTest.h"

namespace {

void Activate(CWnd& top) {
    top.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top.GetWidget()));
}

struct BrowseFixture {
    TestParent parent{RECT{0, 0, 400, 100}};
    CCtrlEditBrowse box{CCtrlEditBrowse::kSave};
    CEdit other;
    explicit BrowseFixture(int mode = CCtrlEditBrowse::kSave) {
        box.SetMode(mode);
        box.AddFilter("mpg", "MPEG");
        box.AddFilter("avi", "AVI");
        box.Create(RECT{0, 0, 300, 24}, &parent, 77);
        other.Create(WS_CHILD | WS_VISIBLE, RECT{0, 40, 100, 64}, &parent, 78);
        Activate(parent);
        parent.commands.clear();
    }
    // The user types text into the box and moves on.
    void TypeAndLeave(const std::string& text) {
        box.GetEdit().SetFocus();
        box.SetPath(text);
        other.SetFocus();
    }
    int CommandsFromBox() const {
        int n = 0;
        for (const auto& c : parent.commands)
            n += c.id == 77 && c.code == 0 && c.from == nullptr;
        return n;
    }
};

}  // namespace

// Only the file-name part has an extension, and a type's first extension
// is the one put in.
TEST(EditBrowse, FixesTheExtensionOfTheFileName) {
    const std::vector<std::string> types = {"mpg;mpeg", "avi"};
    struct Case {
        const char* typed;
        const char* fixed;
    } cases[] = {
        {"/out/film.txt", "/out/film.mpg"},
        {"/out/film.AVI", "/out/film.AVI"},
        {"/out/film.Mpeg", "/out/film.Mpeg"},
        {"/out/film", "/out/film.mpg"},
        {"/out/film.", "/out/film.mpg"},
        {"/my.films/film", "/my.films/film.mpg"},
        {"C:\\my.films\\film", "C:\\my.films\\film.mpg"},
        {"film.tar.gz", "film.tar.mpg"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCtrlEditBrowse::FixExtension(c.typed, types), c.fixed) << c.typed;
    EXPECT_EQ(CCtrlEditBrowse::FixExtension("/out/film.txt", {}), "/out/film.txt");
}

TEST(EditBrowse, LeavingAfterAChangeFixesAndTellsTheOwnerOnce) {
    BrowseFixture f;
    f.TypeAndLeave("/out/film.txt");
    EXPECT_EQ(f.box.GetPath(), "/out/film.mpg");
    EXPECT_EQ(f.CommandsFromBox(), 1);
    EXPECT_FALSE(f.box.IsModified());
    // In and out again without typing: nothing to tell.
    f.box.GetEdit().SetFocus();
    f.other.SetFocus();
    EXPECT_EQ(f.CommandsFromBox(), 1);
    f.TypeAndLeave("/out/film.AVI");
    EXPECT_EQ(f.box.GetPath(), "/out/film.AVI");
    EXPECT_EQ(f.CommandsFromBox(), 2);
}

TEST(EditBrowse, FolderModeLeavesTheTextAsTyped) {
    BrowseFixture f(CCtrlEditBrowse::kFolder);
    f.TypeAndLeave("/out/my.folder");
    EXPECT_EQ(f.box.GetPath(), "/out/my.folder");
    EXPECT_EQ(f.CommandsFromBox(), 1);
}

TEST(EditBrowse, APathChosenReplacesTheTextAndACancelChangesNothing) {
    BrowseFixture f;
    f.box.SetPath("/videos/old/film.mpg");
    std::string askedFolder;
    int askedMode = -1;
    std::string answer = "/videos/new/clip.avi";
    CCtrlEditBrowse::SetChooser([&](int mode, const std::string& folder) {
        askedMode = mode;
        askedFolder = folder;
        return answer;
    });
    Click(f.box.GetButton());
    EXPECT_EQ(askedMode, CCtrlEditBrowse::kSave);
    EXPECT_EQ(askedFolder, "/videos/old/");
    EXPECT_EQ(f.box.GetPath(), answer);
    int start = -1, end = -1;
    f.box.GetEdit().GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, int(answer.size()));
    EXPECT_EQ(f.CommandsFromBox(), 1);
    EXPECT_FALSE(f.box.IsModified());

    answer.clear();  // cancelled
    Click(f.box.GetButton());
    EXPECT_EQ(f.box.GetPath(), "/videos/new/clip.avi");
    EXPECT_EQ(f.CommandsFromBox(), 1);
    CCtrlEditBrowse::SetChooser(nullptr);
}

// Going while the box holds the focus and a change is pending tells the
// owner at most once and never after the owner is gone.
TEST(EditBrowse, DestroyedWithTheFocusAndAChangePending) {
    auto f = std::make_unique<BrowseFixture>();
    f->box.GetEdit().SetFocus();
    f->box.SetPath("/out/film");
    f->box.DestroyWindow();
    EXPECT_LE(f->CommandsFromBox(), 1);
    f.reset();
    QApplication::processEvents();
}

// Tab walks from the parent's control into the box and on to its button.
TEST(EditBrowse, TabReachesTheBoxAndItsButton) {
    BrowseFixture f;
    EXPECT_EQ(f.parent.GetNextDlgTabItem(&f.other, FALSE), &f.box.GetEdit());
    EXPECT_EQ(f.parent.GetNextDlgTabItem(&f.box.GetEdit(), FALSE), &f.box.GetButton());
}
