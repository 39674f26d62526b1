// The missing-media search: which entries a relink fills, the tree of what
// is still missing, and a project whose media moved, relinked through it.
#include "dialogs/DlgMissSearch.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <filesystem>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Slide.h"
#include "dialogs/DocumentDialogs.h"
#include "services/Settings.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"

using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

class MissSearch : public ::testing::Test {
protected:
    void SetUp() override {
        UseResourceFrames();
        // Written before each test, so a value left in the settings by an earlier run cannot
        // change the outcome.
        WriteSettingInt("MissMapAny", 0);
    }
    // The chooser is static and the tests' lambdas capture locals by reference, so it must not
    // stay installed once the test has returned.
    void TearDown() override { CDlgMissSearch::SetChooser(nullptr); }

    // The key is derived from the path, while the entry keeps the path as spelled. An empty
    // replacement marks it as still missing; adding a path with the same key overwrites the entry.
    void Add(const std::string& path) {
        missing[CMainDoc::MissingKey(path)] = MissingMedia{path, std::string()};
    }
    // Indexing the map creates an entry for an unknown path, so an empty answer also comes back
    // for one that was never added.
    std::string Replacement(const std::string& path) {
        return missing[CMainDoc::MissingKey(path)].replacement;
    }

    TempDir dir;
    MissingMediaMap missing;
};

// The tree's items, depth first, indented by level.
std::string TreeText(CTreeCtrl& tree) {
    std::string out;
    // A std::function, because the lambda has to call itself by name through the reference
    // capture.
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
        // Goes along the siblings and down into each one's children before the next; a null item
        // ends the level, so an empty tree gives an empty text.
        for (; item; item = tree.GetNextSiblingItem(item)) {
            out +=
                std::string(static_cast<std::size_t>(depth), ' ') + tree.GetItemText(item) + "\n";
            walk(tree.GetChildItem(item), depth + 1);
        }
    };
    walk(tree.GetRootItem(), 0);
    return out;
}

}  // namespace

// The old folder is compared without regard to case and cut off, and the rest is looked up below
// the new one. "/Old/Photos/Sub/b.jpg" leaves "Sub/b.jpg", which is found as "sub/B.jpg" and
// stored in the spelling on disk.
TEST_F(MissSearch, RelinkFillsWhatTheNewPlaceHolds) {
    // The new place spells the names in other cases than the project did.
    WriteFileBytes(dir / "New" / "A.JPG", "x");
    WriteFileBytes(dir / "New" / "sub" / "B.jpg", "x");
    WriteFileBytes(dir / "New" / "other.png", "x");
    const std::string newFolder = (dir / "New").string() + "/";
    Add("/Old/Photos/a.jpg");
    Add("/Old/Photos/Sub/b.jpg");
    Add("/Old/Photos/Sub/gone.jpg");
    Add("/Elsewhere/c.jpg");

    auto filled = CDlgMissSearch::RelinkEntries(missing, "/OLD/PHOTOS/", newFolder, false);
    // Two of four: gone.jpg has no counterpart in the new folder, and c.jpg lies outside the old
    // one.
    EXPECT_EQ(filled.size(), 2u);
    EXPECT_EQ(Replacement("/Old/Photos/a.jpg"), newFolder + "A.JPG");
    EXPECT_EQ(Replacement("/Old/Photos/Sub/b.jpg"), newFolder + "sub/B.jpg");
    EXPECT_EQ(Replacement("/Old/Photos/Sub/gone.jpg"), "");
    EXPECT_EQ(Replacement("/Elsewhere/c.jpg"), "");
    // Filled entries are not filled again.
    EXPECT_TRUE(CDlgMissSearch::RelinkEntries(missing, "/OLD/PHOTOS/", newFolder, false).empty());

    // A single file takes the chosen file whatever its name.
    filled =
        CDlgMissSearch::RelinkEntries(missing, "/Elsewhere/c.jpg", newFolder + "other.png", false);
    // The result lists the keys of the filled entries, not their paths.
    EXPECT_EQ(filled, std::vector<std::string>{CMainDoc::MissingKey("/Elsewhere/c.jpg")});
    EXPECT_EQ(Replacement("/Elsewhere/c.jpg"), newFolder + "other.png");
}

TEST_F(MissSearch, AnyFileModeHandsOutTheFolderFilesInTurn) {
    // Created out of alphabetical order, so that the expected a.png first shows the sorting.
    WriteFileBytes(dir / "Two" / "b.jpg", "x");
    WriteFileBytes(dir / "Two" / "a.png", "x");
    WriteFileBytes(dir / "Two" / "clip.avi", "x");
    WriteFileBytes(dir / "One" / "only.gif", "x");
    const std::string two = (dir / "Two").string() + "/", one = (dir / "One").string() + "/";
    for (const char* name : {"x1.jpg", "x2.jpg", "x3.bmp", "v.mpg", "s.wav"})
        Add(std::string("/Gone/") + name);
    CDlgMissSearch::RelinkEntries(missing, "/Gone/", two, true);
    // Map order, listing sorted: a.png, b.jpg, a.png again.
    EXPECT_EQ(Replacement("/Gone/x1.jpg"), two + "a.png");
    EXPECT_EQ(Replacement("/Gone/x2.jpg"), two + "b.jpg");
    EXPECT_EQ(Replacement("/Gone/x3.bmp"), two + "a.png");
    // The kind of media decides, not the extension: an .avi stands in for an .mpg and does not use
    // up a turn among the pictures.
    EXPECT_EQ(Replacement("/Gone/v.mpg"), two + "clip.avi");
    EXPECT_EQ(Replacement("/Gone/s.wav"), "");  // no sound there

    // Filled entries are skipped, so the second part starts from an empty map.
    missing.clear();
    Add("/Gone/p.jpg");
    Add("/Gone/q.tif");
    CDlgMissSearch::RelinkEntries(missing, "/Gone/", one, true);
    EXPECT_EQ(Replacement("/Gone/p.jpg"), one + "only.gif");
    EXPECT_EQ(Replacement("/Gone/q.tif"), one + "only.gif");
}

TEST_F(MissSearch, TreeShowsWhatIsStillMissingAndRelinksFromIt) {
    WriteFileBytes(dir / "Found" / "a.jpg", "x");
    Add("/Photos/a.jpg");
    // Differs from "/Photos" only in case, so both files land under one folder node, which shows
    // the spelling met first.
    Add("/photos/Sub/b.jpg");
    Add("/Music/song.mp3");
    // Already has a replacement, so the tree must leave it out.
    missing[CMainDoc::MissingKey("/Done/x.jpg")] = MissingMedia{"/Done/x.jpg", "/there/x.jpg"};
    const std::string found = (dir / "Found").string();
    std::vector<std::string> asked;
    // Takes the place of the file and folder dialogs: it notes each question and answers a folder
    // with "found", without a closing slash, and a file with an empty string, which counts as
    // cancelled.
    CDlgMissSearch::SetChooser([&](bool folder, const std::string& start, const std::string& ext) {
        asked.push_back((folder ? "folder " : "file ") + start + " " + ext);
        return folder ? found : std::string();
    });
    WhenShown<CDlgMissSearch>([&](CDlgMissSearch& d) {
        CTreeCtrl& tree = d.GetTree();
        EXPECT_EQ(TreeText(tree), "/\n MUSIC\n  song.mp3\n Photos\n  a.jpg\n  Sub\n   b.jpg\n");
        // Nothing is selected yet, so there is nothing to relink.
        EXPECT_FALSE(d.GetRelinkButton().IsWindowEnabled());
        KeepPicture(d, "MissSearch.TreeShowsWhatIsStillMissingAndRelinksFromIt", "search");
        // The photos folder, picked with the mouse.
        HTREEITEM photos = tree.GetNextSiblingItem(tree.GetChildItem(tree.GetRootItem()));
        QTreeWidget* view = tree.GetTree();
        // The tree handle is the address of the Qt item, which gives the mouse click its position.
        auto* item = reinterpret_cast<QTreeWidgetItem*>(photos);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualItemRect(item).center());
        EXPECT_EQ(d.GetPathField().GetWindowText(), "/Photos/");
        EXPECT_TRUE(d.GetRelinkButton().IsWindowEnabled());
        Click(d.GetRelinkButton());
        // Only a.jpg was in the new folder. "Photos" stays because Sub/b.jpg below it is still
        // missing.
        EXPECT_EQ(TreeText(tree), "/\n MUSIC\n  song.mp3\n Photos\n  Sub\n   b.jpg\n");
        // A file: asked for by its extension, and cancelled.
        tree.SelectItem(tree.GetChildItem(tree.GetChildItem(tree.GetRootItem())));
        EXPECT_EQ(d.GetPathField().GetWindowText(), "/MUSIC/song.mp3");
        Click(d.GetRelinkButton());
        Click(*d.GetDlgItem(IDOK));
    });
    // Keys of entries spell their paths in capitals, the tree as found first.
    missing.erase(CMainDoc::MissingKey("/Music/song.mp3"));
    // Both spellings give the same key, so the old entry is replaced and the tree shows "MUSIC".
    // This runs before the dialog is built, although it stands below the step.
    Add("/MUSIC/song.mp3");
    CDlgMissSearch dialog(missing, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The folder question ends in a space because it carries no extension.
    EXPECT_EQ(asked, (std::vector<std::string>{"folder /Photos/ ", "file /MUSIC/song.mp3 mp3"}));
    EXPECT_EQ(Replacement("/Photos/a.jpg"), found + "/a.jpg");
    EXPECT_EQ(Replacement("/photos/Sub/b.jpg"), "");
}

TEST_F(MissSearch, ProjectWhoseMediaMovedIsRelinkedOnOpening) {
    RegisterModelClasses();
    InstallDocumentDialogs();
    // One byte is enough, as the test compares paths and never looks at the pictures.
    WriteFileBytes(dir / "Trip" / "Day1.jpg", "x");
    WriteFileBytes(dir / "Trip" / "day2.JPG", "x");
    CMainDoc source;
    source.OnNewDocument();
    CAlbum* album = source.GetProject()->GetGroup(0)->GetAlbum(0);
    album->InsertPictureFile((dir / "Trip" / "Day1.jpg").string(), -1);
    album->InsertPictureFile((dir / "Trip" / "day2.JPG").string(), -1);
    const std::string project = (dir / "trip.jqz").string();
    ASSERT_TRUE(source.OnSaveDocument(project));
    // Moved only after saving, so the project file still holds the old paths.
    std::filesystem::rename(dir / "Trip", dir / "Moved");

    const std::string moved = (dir / "Moved").string();
    CDlgMissSearch::SetChooser([&](bool, const std::string&, const std::string&) { return moved; });
    WhenShown<CDlgMissSearch>([](CDlgMissSearch& d) {
        CTreeCtrl& tree = d.GetTree();
        HTREEITEM item = tree.GetRootItem();
        // The depth of the temporary folder is not known, so the loop goes down by first children
        // until "Trip" is the next one. This relies on both missing files sharing one folder,
        // which makes the tree a single chain down to it.
        while (tree.GetItemText(tree.GetChildItem(item)) != "Trip")
            item = tree.GetChildItem(item);
        tree.SelectItem(tree.GetChildItem(item));  // the folder that held the trip
        Click(d.GetRelinkButton());
        // With both files found nothing is missing, and the tree has no root left.
        EXPECT_EQ(tree.GetRootItem(), nullptr);
        Click(*d.GetDlgItem(IDOK));
    });
    CMainDoc doc(TRUE);
    doc.OnNewDocument();
    // The search dialog runs inside this call, so the chooser and the step had to be in place
    // before it.
    ASSERT_TRUE(doc.OnOpenDocument(project));
    const CAlbum* opened = doc.GetProject()->GetGroup(0)->GetAlbum(0);
    EXPECT_EQ(opened->GetSlide(0)->GetMainItemPath(), moved + "/Day1.jpg");
    EXPECT_EQ(opened->GetSlide(1)->GetMainItemPath(), moved + "/day2.JPG");
    // The paths now differ from those in the project file, so the document counts as changed right
    // after opening.
    EXPECT_TRUE(doc.IsModified());
    // The prompts were installed for the whole program, so they are removed for the tests that
    // follow.
    SetDocumentPrompts(nullptr);
}
