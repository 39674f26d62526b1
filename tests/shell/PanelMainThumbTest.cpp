// The album's thumbnail view: files and folders becoming slides, sorting,
// cell edits, the slide clipboard (with a hostile block), file sizes, video
// picture times, the thumbnail decoration and the loader's stale results.
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/Image.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "platform/gdi/Bitmap.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Menu.h"
#include "platform/win/Window.h"
#include "services/Settings.h"
#include "shell/PanelMainThumb.h"
#include "shell/SlideClipboard.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace pixvane::shell;
using pixvane::test::TempDir;

namespace {

// Exercises the album's thumbnail view against real files in a temporary folder, mostly through a
// scene that joins a document, a top window and the view. Files, pastes, sorts and cell edits go
// in through the view, and the outcome is read from the album as a string of file stems, or from
// the list control's cells and image indices. The view has slides of its own beside the album's,
// so a change made directly in the album reaches it through OnUpdate. Thumbnails arrive as posted
// messages, so the loader test pumps the queue before it looks. The decoration tests call the
// loader on bitmaps built in memory, without a window.
int ImageOf(CPanelMainThumb& view, int index) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    view.GetItem(&item);
    return item.iImage;
}

// Writes JPEG data whatever the extension says, so a file called b1.png made here is not a real
// PNG. Parent folders are created on the way, which lets the tests build nested trees.
void WritePicture(const fs::path& file, QColor colour, int width = 64, int height = 48) {
    fs::create_directories(file.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG")) << file;
}

// A document with one album shown in a thumbnail view.
struct Scene {
    CMainDoc doc{TRUE};
    CWnd top;
    CPanelMainThumb view;
    // Uses EXPECT for the windows because the fatal ASSERT macros return from the function and
    // cannot be used in a constructor. The current album is set before the first kHintProject
    // update, which makes the view show it.
    Scene() {
        RegisterModelClasses();
        doc.OnNewDocument();
        CProject* project = doc.GetProject();
        project->SetCurrentAlbum(project->GetGroup(0)->GetAlbum(0));
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr, 0));
        EXPECT_TRUE(view.CreateView(&top, RECT{0, 0, 620, 460}));
        view.OnUpdate(kHintProject, nullptr);
        // The view calls this hook when a folder is to become a group. Once the group is made, the
        // update moves the view to its album, so the files that follow land there. Returning false
        // reports that no group could be made.
        view.SetNewGroupHook([this](const std::string& name) {
            if (!CreateFolderGroup(doc.GetProject(), name))
                return false;
            view.OnUpdate(kHintAlbumChanged, nullptr);
            return true;
        });
    }
    // Destroys the child window before its parent, while the document and its slides are still
    // alive.
    ~Scene() {
        view.DestroyWindow();
        top.DestroyWindow();
    }
    // This is the album the view shows at the moment, so its answer changes after a new group or a
    // switch of album.
    CAlbum* Album() const { return view.GetAlbum(); }
    // The album's slides by file stem.
    std::string Names(const CAlbum* album = nullptr) const {
        // Without an argument the album on show is read. Passing one lets a test look at an album
        // the view is not showing.
        album = album ? album : Album();
        std::string out;
        for (int i = 0; i < album->GetSlideCount(); ++i) {
            const std::string path = album->GetSlide(i)->GetMainItemPath();
            out += path.empty() ? "-" : fs::path(path).stem().string();
        }
        return out;
    }
    void Select(std::initializer_list<int> items) {
        for (int i = 0; i < view.GetCount(); ++i)
            view.SetSelected(i, FALSE);
        for (int i : items)
            view.SetSelected(i, TRUE);
    }
};

TEST(PanelMainThumb, AddsOnlyPictureAndVideoFilesThatAreNoLinksOrFolders) {
    TempDir dir;
    WritePicture(dir / "a.jpg", Qt::red);
    WritePicture(dir / "B.JPEG", Qt::green);
    pixvane::test::WriteFileBytes(dir / "notes.txt", "text");
    pixvane::test::WriteFileBytes(dir / "launcher.desktop", "[Desktop Entry]\n");
    pixvane::test::WriteFileBytes(dir / "old.lnk", "L");
    // A slide without a main item has an empty path and is written as a dash, so blanks keep their
    // place in the string.
    fs::create_directory(dir / "folder.jpg");
    fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
    Scene s;
    // The folder and the link both carry a picture's extension, and the link even points to a good
    // picture, so the name alone cannot decide. B.JPEG checks that the case of the extension does
    // not matter.
    const struct {
        const char* name;
        int added;
    } cases[] = {{"a.jpg", 1},   {"B.JPEG", 1},     {"notes.txt", 0}, {"launcher.desktop", 0},
                 {"old.lnk", 0}, {"folder.jpg", 0}, {"link.jpg", 0},  {"missing.jpg", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(s.view.InsertFile((dir / c.name).string(), -1, TRUE), c.added) << c.name;
    EXPECT_EQ(s.Names(), "aB");
    EXPECT_EQ(s.view.GetItemText(0), "a.jpg");
    EXPECT_EQ(CPanelMainList::PathOfPidl(s.view.GetSlide(1, FALSE)), (dir / "B.JPEG").string());

    // A blank slide shows the empty picture and goes where it is asked.
    EXPECT_EQ(s.view.InsertBlankSlide(1, TRUE), 1);
    EXPECT_EQ(s.Names(), "a-B");
    // The image index is read after the item states have been updated.
    s.view.UpdateItemStates(TRUE, TRUE);
    EXPECT_EQ(ImageOf(s.view, 1), THUMB_EMPTY);

    // A slide whose file went is still described by its name.
    auto* gone = new CSlide;
    gone->InsertPictureItem((dir / "gone.png").c_str(), -1);
    EXPECT_TRUE(s.view.AddSlide(gone, -1, TRUE));
    // The call is qualified to read the text the list control holds in a given column. Column 2,
    // the type, must have text too although the file does not exist.
    EXPECT_EQ(s.view.CListCtrl::GetItemText(3, 0), "gone.png");
    EXPECT_FALSE(s.view.CListCtrl::GetItemText(3, 2).empty());
}

TEST(PanelMainThumb, AddsAFolderTreeAsOneGroupPerFolderWithPictures) {
    TempDir dir;
    // The folder name has a space at both ends, while the group is expected to be called "Trip".
    const fs::path root = dir / " Trip ";
    WritePicture(root / "p2.jpg", Qt::red);
    WritePicture(root / "p1.jpg", Qt::red);
    WritePicture(root / "beach" / "b1.png", Qt::blue);
    pixvane::test::WriteFileBytes(root / "empty" / "notes.txt", "no pictures");
    WritePicture(root / "empty" / "deep" / "d1.jpg", Qt::green);
    Scene s;
    CProject* project = s.doc.GetProject();
    // A new document already has a group, so the new ones are counted from here.
    const int groups = project->GetGroupCount();

    // The four slides are p1, p2, b1 and d1. The folder "empty" gets no group because it holds no
    // picture itself, yet its subfolder is still searched, which leaves three groups.
    EXPECT_EQ(s.view.AddFolder(root.string(), -1, TRUE, TRUE), 4);
    ASSERT_EQ(project->GetGroupCount(), groups + 3);
    const struct {
        const char* name;
        const char* slides;
    } expected[] = {{"Trip", "p1p2"}, {"beach", "b1"}, {"deep", "d1"}};
    // The groups follow the folder tree from the root down. Within Trip the files come by name, p1
    // before p2, although p2 was written first.
    for (int i = 0; i < 3; ++i) {
        CAlbumGrp* group = project->GetGroup(groups + i);
        EXPECT_EQ(group->GetName(FALSE), expected[i].name);
        EXPECT_EQ(s.Names(group->GetAlbum(0)), expected[i].slides) << expected[i].name;
    }
    // The last group made is the one shown.
    EXPECT_EQ(s.Album(), project->GetGroup(groups + 2)->GetAlbum(0));

    // Without groups the folder's own files go into the current album.
    EXPECT_EQ(s.view.AddFolder(root.string(), 0, TRUE, FALSE), 2);
    EXPECT_EQ(s.Names(), "p1p2d1");
    EXPECT_EQ(project->GetGroupCount(), groups + 3);
}

TEST(PanelMainThumb, SortsByTheFirstFourColumnsKeepingTheIconCells) {
    TempDir dir;
    // Names, sizes and types in different orders.
    WritePicture(dir / "b.jpg", Qt::red, 300, 300);
    WritePicture(dir / "c.png", Qt::red, 8, 8);
    WritePicture(dir / "a.jpg", Qt::red, 40, 40);
    // Noise compresses badly, so this PNG becomes the largest file although b.jpg has more pixels.
    // That separates the order by size from the order by dimensions.
    QImage noise(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
    // No format is named, so Qt goes by the extension and replaces the small JPEG written under
    // this name with a real PNG.
    ASSERT_TRUE(noise.save(QString::fromStdString((dir / "c.png").string())));
    Scene s;
    for (const char* name : {"b.jpg", "c.png", "a.jpg"})
        s.view.InsertFile((dir / name).string(), -1, TRUE);
    // Remembers where each index sits before sorting. A sort may exchange the slides between the
    // cells but must leave the cells where they are.
    std::vector<POINT> cells(3);
    for (int i = 0; i < 3; ++i)
        s.view.GetItemPosition(i, &cells[std::size_t(i)]);

    // A new column starts ascending, and the same column again turns the direction round. Sorting
    // by type in descending order puts c first and leaves a before b, since those two are equal.
    // Columns 4 and 5 change neither the order nor the remembered column and direction.
    const struct {
        int column;
        const char* order;
        int sortColumn;
        BOOL ascending;
    } steps[] = {
        {0, "abc", 0, TRUE},  {2, "abc", 2, TRUE},  // "JPEG image" before "PNG image"
        {2, "cab", 2, FALSE},                       // ties keep their order
        {1, "abc", 1, TRUE},  // sizes: a (small jpeg), b (bigger jpeg), c (noisy png)
        {1, "cba", 1, FALSE}, {4, "cba", 1, FALSE},  // no sort by transition or picture time
        {5, "cba", 1, FALSE}, {0, "abc", 0, TRUE},
    };
    for (const auto& step : steps) {
        s.view.SortByColumn(step.column);
        EXPECT_EQ(s.Names(), step.order) << "column " << step.column;
        BOOL ascending = FALSE;
        EXPECT_EQ(s.view.GetSortColumn(&ascending), step.sortColumn);
        EXPECT_EQ(ascending, step.ascending) << "column " << step.column;
        for (int i = 0; i < 3; ++i) {
            POINT pt{};
            s.view.GetItemPosition(i, &pt);
            EXPECT_EQ(pt.x, cells[std::size_t(i)].x);
            EXPECT_EQ(pt.y, cells[std::size_t(i)].y);
        }
    }
    // In the detail view a click on a heading sorts the same way.
    s.view.SetDetailView(TRUE);
    RECT heading;
    ASSERT_TRUE(s.view.GetHeader().GetItemRect(1, &heading));
    // Takes the middle of the heading, well away from the borders between headings.
    const LPARAM at =
        MAKELPARAM((heading.left + heading.right) / 2, (heading.top + heading.bottom) / 2);
    // The last step left the view sorted by column 0, so the first click on column 1 sorts
    // ascending and the second one descending.
    for (const char* order : {"abc", "cba"}) {
        s.view.GetHeader().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        s.view.GetHeader().SendMessage(WM_LBUTTONUP, 0, at);
        EXPECT_EQ(s.Names(), order);
    }
    EXPECT_EQ(s.view.GetSortColumn(nullptr), 1);
}

TEST(PanelMainThumb, CellEditsReadTheLocalesDecimalSeparator) {
    TempDir dir;
    WritePicture(dir / "a.jpg", Qt::red);
    Scene s;
    s.view.InsertFile((dir / "a.jpg").string(), -1, TRUE);
    // The default locale belongs to the whole process, so it is set back to C further down, after
    // the editor has been closed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The row order matters: zero, a negative number and plain text are refused, so the 2.5 from
    // the first row must still be there until "12,25" is accepted.
    const struct {
        const char* text;
        double picture;
    } cases[] = {{"2,50", 2.5}, {"0", 2.5}, {"-1,00", 2.5}, {"abc", 2.5}, {"12,25", 12.25}};
    for (const auto& c : cases) {
        s.view.EndCellEdit(0, 5, c.text);
        double picture = 0;
        s.Album()->GetSlide(0)->GetTimes(&picture, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(picture, c.picture) << c.text;
    }
    // In the detail view a click on the time cell selects the slide, the
    // next one opens the editor with the time in the locale's form.
    s.view.SetDetailView(TRUE);
    // A second slide is added for the clicks, so the editor's "2,00" is the time of a fresh slide
    // and not one of the edits above.
    s.view.InsertFile((dir / "a.jpg").string(), -1, TRUE);
    RECT cell;
    // The cell is measured once, and both clicks use the same point just inside its left edge.
    s.view.GetSubItemRect(1, 5, LVIR_BOUNDS, &cell);
    const LPARAM at = MAKELPARAM(cell.left + 5, (cell.top + cell.bottom) / 2);
    s.view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    s.view.SendMessage(WM_LBUTTONUP, 0, at);
    EXPECT_EQ(s.view.GetDlgItem(kCellEditorId), nullptr);
    EXPECT_TRUE(s.view.IsSelected(1));
    // The slide is already selected by now, so this second click opens the editor.
    s.view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    s.view.SendMessage(WM_LBUTTONUP, 0, at);
    CWnd* editor = s.view.GetDlgItem(kCellEditorId);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetWindowText(), "2,00");
    // The editor is closed before the locale changes and before further edits are made by calling
    // EndCellEdit directly.
    editor->DestroyWindow();
    QLocale::setDefault(QLocale::c());

    // The transition column names effects by their display names.
    const auto& names = s.view.EffectDisplayNames();
    // The checks below need a second effect to switch to. The times above have been tested by
    // then, whatever effects are installed.
    if (names.size() < 2)
        GTEST_SKIP() << "fewer than two transitions loaded";
    const std::string before = s.Album()->GetSlide(0)->GetTransition();
    // An unknown name must leave the slide's transition as it was.
    s.view.EndCellEdit(0, 4, "no such effect");
    EXPECT_EQ(s.Album()->GetSlide(0)->GetTransition(), before);
    s.view.EndCellEdit(0, 4, names[1].c_str());
    // The slide's stored transition must have changed, while the cell shows the display name that
    // was entered.
    EXPECT_NE(s.Album()->GetSlide(0)->GetTransition(), before);
    EXPECT_EQ(s.view.CListCtrl::GetItemText(0, 4), names[1]);
}

TEST(PanelMainThumb, CutCopyAndPasteWithinAndBetweenAlbums) {
    TempDir dir;
    Scene s;
    for (const char* name : {"a", "b", "c", "d"}) {
        WritePicture(dir / (std::string(name) + ".jpg"), Qt::red);
        s.view.InsertFile((dir / (std::string(name) + ".jpg")).string(), -1, TRUE);
    }
    // Copying with nothing selected must leave the clipboard alone, so this text has to survive
    // the Copy below.
    QGuiApplication::clipboard()->setText("kept");
    s.Select({});
    s.view.Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");

    // b and d are copied and appended, giving "abcdbd". The clipboard keeps them, so the next
    // paste puts the same two before index 2, giving "abbdcdbd".
    s.Select({1, 3});
    s.view.Copy();
    s.view.Paste();  // the edit menu's paste appends
    EXPECT_EQ(s.Names(), "abcdbd");
    s.Select({2});
    s.view.CPanelMainList::Paste(s.view.GetFirstSelectedIndex());  // before the selection
    EXPECT_EQ(s.Names(), "abbdcdbd");
    s.Select({0, 1});
    // Takes the leading a and b out of the album and puts them on the clipboard in place of b and
    // d.
    s.view.Cut();
    EXPECT_EQ(s.Names(), "bdcdbd");

    // Into another album, which the view shows once it is current.
    CAlbum* first = s.Album();
    CAlbum* other = s.doc.GetProject()->NewGroupAlbum();
    // Making the album current in the project does not move the view by itself. The
    // kHintAlbumChanged update has to follow before the paste, or it would go into the first
    // album.
    s.doc.GetProject()->SetCurrentAlbum(other);
    s.view.OnUpdate(kHintAlbumChanged, nullptr);
    ASSERT_EQ(s.Album(), other);
    s.view.Paste();
    EXPECT_EQ(s.Names(other), "ab");
    EXPECT_EQ(s.Names(first), "bdcdbd");
}

TEST(PanelMainThumb, AHostileAlbumItemsBlockPastesNothing) {
    TempDir dir;
    WritePicture(dir / "a.jpg", Qt::red);
    Scene s;
    s.view.InsertFile((dir / "a.jpg").string(), -1, TRUE);
    // A count far beyond what the block holds, and a tag naming a class no
    // slide holds.
    const std::vector<std::string> blocks = {
        std::string("\xff\xff\xff\x7f", 4) + std::string(8, '\0'),
        std::string("\x01\x00\x00\x00\xff\xff\x01\x00\x08\x00", 10) + "CProject",
    };
    for (const std::string& bytes : blocks) {
        // The bytes go to the clipboard the Win32 way: a movable block is filled under a lock and
        // handed over between OpenClipboard and CloseClipboard. After SetClipboardData succeeds
        // the clipboard owns the block, so the test does not free it.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        ASSERT_NE(SetClipboardData(AlbumItemsFormat(), block), nullptr);
        CloseClipboard();
        // A refused block must leave the slide already in the album in place and give a reason
        // through GetPasteError.
        s.view.Paste();
        EXPECT_EQ(s.Names(), "a");
        EXPECT_EQ(s.view.GetCount(), 1);
        EXPECT_FALSE(s.view.GetPasteError().empty());
    }
}

TEST(PanelMainThumb, FormatsFileSizesRoundedUp) {
    TempDir dir;
    // The unit is chosen from the exact size and the number is rounded up afterwards. One byte
    // under a megabyte therefore reads "1024 KB" and not "1 MB", and one byte over it reads "2
    // MB".
    const struct {
        long long size;
        const char* text;
    } cases[] = {{0, "0 KB"},          {1, "1 KB"},         {1048575, "1024 KB"},
                 {1048576, "1 MB"},    {1048577, "2 MB"},   {1073741823, "1024 MB"},
                 {1073741824, "1 GB"}, {1073741825, "2 GB"}};
    for (const auto& c : cases) {
        const fs::path file = dir / ("f" + std::to_string(c.size));
        pixvane::test::WriteFileBytes(file, "");
        fs::resize_file(file, std::uintmax_t(c.size));  // sparse
        EXPECT_EQ(FormatFileSize(nullptr, file.string()), c.text) << c.size;
    }
    // An empty path gives no text, whereas a path to a missing file counts as size zero.
    EXPECT_EQ(FormatFileSize(nullptr, ""), "");
    EXPECT_EQ(FormatFileSize(nullptr, (dir / "missing").string()), "0 KB");
}

TEST(PanelMainThumb, FitsAVideoBetweenItsOwnAndTheClosingTransition) {
    TempDir dir;
    // The picture time is the clip's length less both transitions: 10 - 2 - 2 gives 6 s. For the 3
    // s clip the result would be -1, and it is held at 0.
    const struct {
        int seconds;
        double picture;
    } cases[] = {{10, 6.0}, {3, 0.0}};
    WriteSettingInt("EffDelay", 2);
    Scene s;
    const double closing = 2;
    // Sets the album's closing transition to 2 s before any clip is inserted, because the picture
    // time is worked out on insertion.
    s.Album()->SetTransition("", &closing);
    for (const auto& c : cases) {
        const fs::path clip = dir / ("clip" + std::to_string(c.seconds) + ".mp4");
        pixvane::test::FfmpegOnce(
            "-f lavfi -i color=c=blue:s=64x48:r=5:d=" + std::to_string(c.seconds) + " -c:v mpeg4",
            clip);
        ASSERT_EQ(s.view.InsertFile(clip.string(), -1, TRUE), 1);
        CSlide* slide = s.view.GetSlide(s.view.GetCount() - 1, FALSE);
        double picture = -1, own = 0;
        slide->GetTimes(&picture, &own, nullptr);
        EXPECT_DOUBLE_EQ(own, 2.0);
        // The length is read from an encoded file, so a small tolerance is allowed here, while the
        // slide's own transition must match exactly.
        EXPECT_NEAR(picture, c.picture, 0.05) << c.seconds << " s";
    }
}

// Pixels of a 32-bit bitmap, top row first, as 0xRRGGBB.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap, int* width, int* height) {
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for the top row first, so the pixel at x, y is found at y * width +
    // x.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Rows of 32-bit pixels need no padding, so width times height elements hold the whole
    // picture.
    std::vector<std::uint32_t> pixels(std::size_t(bm.bmWidth) * bm.bmHeight);
    GetDIBits(nullptr, bitmap, 0, bm.bmHeight, pixels.data(), &info, DIB_RGB_COLORS);
    // Clears the top byte, so comparisons see the colour alone. A test that cares about
    // transparency has to read the bitmap's bits itself.
    for (auto& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

// A 60 x 40 picture, red in its top-left 10 x 10 corner, grey elsewhere.
HBITMAP MarkedPicture() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 60;
    info.bmiHeader.biHeight = -40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap and goes with it. The caller deletes the bitmap.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    auto* p = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            p[y * 60 + x] = x < 10 && y < 10 ? 0xFFFF0000u : 0xFF808080u;
    return bitmap;
}

TEST(PanelMainThumb, DecoratesThumbnailsWithTurnsFlipsAndBadges) {
    RegisterModelClasses();
    // A quarter turn makes the 60 x 40 picture 40 x 60, with the red corner at x 30 to 39 and y 0
    // to 9, so 37, 2 lies inside it. Both flips together equal half a turn and move the corner to
    // x 0 to 9 and y 50 to 59, where 2, 57 is checked.
    const struct {
        int turns;
        bool mirror, flip;
        int width;       // after the turn
        int redX, redY;  // a pixel of the marked corner afterwards
    } cases[] = {
        {0, false, false, 60, 2, 2},
        {1, false, false, 40, 37, 2},  // a quarter turn clockwise: top right
        {1, true, true, 40, 2, 57},    // plus both flips: three quarters, bottom left
        {0, true, false, 60, 57, 2},   // mirrored: top right
        {2, false, true, 60, 57, 2},   // half a turn and upside down: mirrored
    };
    for (const auto& c : cases) {
        CSlide slide;
        // No such file is made. The decoration works from the slide's settings and the bitmap it
        // is given.
        slide.InsertPictureItem("/nowhere/p.jpg", -1);
        slide.GetMainItem()->SetRotation(c.turns);
        slide.GetMainItem()->SetFlip(TRUE, c.mirror);
        slide.GetMainItem()->SetFlip(FALSE, c.flip);
        // The loader is used directly here: it gets its slide list by hand and is never started.
        CPanelMainList::CExtThumbMgr2 loader;
        loader.Slides() = {&slide};
        HBITMAP bitmap = MarkedPicture();
        // The handle is passed by address and the size is read again afterwards, because the
        // picture may come back with other dimensions. From here on the test uses and deletes
        // whichever handle the variable holds.
        loader.DecorateThumbnail(0, &bitmap);
        int w = 0, h = 0;
        const auto pixels = PixelsOf(bitmap, &w, &h);
        EXPECT_EQ(w, c.width) << c.turns << c.mirror << c.flip;
        EXPECT_EQ(pixels[std::size_t(c.redY * w + c.redX)], 0xFF0000u)
            << c.turns << c.mirror << c.flip;
        DeleteObject(bitmap);
    }

    // Captions and sound: a badge at the bottom left, the sound one beside
    // the caption's.
    const struct {
        bool caption, sound;
        bool at0, at18;
    } badges[] = {{false, false, false, false},
                  {true, false, true, false},
                  {false, true, true, false},
                  {true, true, true, true}};
    for (const auto& b : badges) {
        CSlide slide;
        if (b.caption) {
            CTextCaption caption;
            slide.InsertCaption(&caption, -1);
        }
        if (b.sound)
            slide.GetOwnSound().SetFile("/nowhere/sound.wav", FALSE);
        CPanelMainList::CExtThumbMgr2 loader;
        loader.Slides() = {&slide};
        HBITMAP bitmap = MarkedPicture();
        loader.DecorateThumbnail(0, &bitmap);
        int w = 0, h = 0;
        const auto pixels = PixelsOf(bitmap, &w, &h);
        // Searches a 16 x 16 square on the bottom edge for a pixel that is not the grey ground.
        // The red corner ends at row 9 and the square starts at row 24 of 40, so a difference can
        // come only from a badge.
        const auto changed = [&](int x0) {
            for (int y = h - 16; y < h; ++y)
                for (int x = x0; x < x0 + 16; ++x)
                    if (pixels[std::size_t(y * w + x)] != 0x808080u)
                        return true;
            return false;
        };
        EXPECT_EQ(changed(0), b.at0) << b.caption << b.sound;
        EXPECT_EQ(changed(18), b.at18) << b.caption << b.sound;
        DeleteObject(bitmap);
    }

    // The cache's white bands around a wide picture go clear, so the view's
    // ground shows there; a picture's own white edge on one side stays.
    const struct {
        int whiteTop, whiteBottom;
        bool clear;
    } bands[] = {{18, 18, true}, {18, 17, true}, {18, 0, false}, {0, 0, false}};
    for (const auto& b : bands) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 96;
        info.bmiHeader.biHeight = -96;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
        auto* p = static_cast<std::uint32_t*>(bits);
        // The band colour is slightly off pure white and must still count as white. The top byte
        // starts at zero everywhere, so an opaque result has to come from the decoration.
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x)
                p[y * 96 + x] =
                    y < b.whiteTop || y >= 96 - b.whiteBottom ? 0x00FDFEFFu : 0x00406080u;
        CSlide slide;
        slide.InsertPictureItem("/nowhere/wide.jpg", -1);
        CPanelMainList::CExtThumbMgr2 loader;
        loader.Slides() = {&slide};
        loader.DecorateThumbnail(0, &bitmap);
        BITMAP bm{};
        GetObject(bitmap, sizeof bm, &bm);
        // Reads the raw bits because the alpha byte matters here and PixelsOf would drop it.
        const auto* out = static_cast<const std::uint32_t*>(bm.bmBits);
        // Row 5 lies in the top band wherever there is one. The middle pixel, checked next,
        // belongs to the picture in all rows and must keep its colour and turn opaque.
        EXPECT_EQ(out[5 * 96 + 48] >> 24, b.clear ? 0u : 255u) << b.whiteTop << b.whiteBottom;
        EXPECT_EQ(out[48 * 96 + 48], 0xFF406080u) << b.whiteTop << b.whiteBottom;
        DeleteObject(bitmap);
    }
}

TEST(PanelMainThumb, DropsTheResultsOfAStoppedLoaderRun) {
    TempDir dir;
    WritePicture(dir / "a.jpg", Qt::red);
    WritePicture(dir / "b.jpg", Qt::blue);
    Scene s;
    s.view.InsertFile((dir / "a.jpg").string(), -1, FALSE);
    s.view.InsertFile((dir / "b.jpg").string(), -1, FALSE);
    const auto image = [&](int index) { return ImageOf(s.view, index); };
    // Starts the loader, which is then stopped, so results of that run may still be waiting in the
    // message queue.
    s.view.UpdateItemStates(TRUE, TRUE);
    s.view.StopThumbnails(1000);
    // Neither what the stopped run left queued nor what any earlier run
    // might say is heard.
    s.view.SetItemImage(0, THUMB_PENDING);
    // The run number travels in the upper half of wParam and the item index, here 0, in the lower.
    // The posted image differs from the pending one, so a message that was taken for current would
    // show.
    for (WPARAM run = 0; run < 16; ++run)
        ::PostMessage(s.view.GetHwnd(), WM_THUMBNAIL, run << 32, THUMB_EMPTY_SOUND);
    PumpMessages(50);
    EXPECT_EQ(image(0), THUMB_PENDING);

    // A new run brings both thumbnails.
    s.view.StartThumbnails(s.view.GetHwnd());
    // Indices above THUMB_BLANK are loaded thumbnails, not one of the fixed pictures. Loading runs
    // in the background, so the test waits up to ten seconds.
    EXPECT_TRUE(
        PumpMessagesUntil([&] { return image(0) > THUMB_BLANK && image(1) > THUMB_BLANK; }, 10000));
    // Decoded pictures carry no alpha: they are shown opaque.
    const QImage thumb = ImageList_GetImage(s.view.GetThumbnails(), image(1));
    // Looks at the middle of the thumbnail of b.jpg, which is blue. JPEG does not keep colours
    // exactly, hence a lower limit instead of an equality.
    EXPECT_EQ(thumb.pixelColor(48, 48).alpha(), 255);
    EXPECT_GT(thumb.pixelColor(48, 48).blue(), 200);
}

TEST(PanelMainThumb, TheSlideMenuGreysWhatTheSlideCannotDo) {
    TempDir dir;
    WritePicture(dir / "a.jpg", Qt::red);
    WritePicture(dir / "b.jpg", Qt::red);
    Scene s;
    s.view.InsertFile((dir / "a.jpg").string(), -1, TRUE);
    s.view.InsertFile((dir / "b.jpg").string(), -1, TRUE);
    s.view.InsertBlankSlide(-1, TRUE);
    s.view.SetDetailView(TRUE);
    // The clipboard is shared by all tests in the process, and slides left on it would enable the
    // paste command.
    QGuiApplication::clipboard()->clear();
    std::vector<UINT> greyed;
    int shown = 0;
    // The seam receives the menu instead of showing it and returns 0, so no command is run. It
    // refers to local variables and is removed at the end of the test.
    CMenu::SetTestSeam([&](const CMenu& menu, POINT) {
        ++shown;
        greyed.clear();
        // Greyed commands are collected in this order, and the expected lists below must keep to
        // it because vectors compare element by element.
        for (UINT id : {32784u, 33064u, 32873u, 32832u, 32794u, 33098u, 57634u})
            if (menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED)
                greyed.push_back(id);
        return 0u;
    });
    const auto rightClick = [&](int item, int column) {
        RECT cell;
        s.view.GetSubItemRect(item, column, LVIR_BOUNDS, &cell);
        s.view.SendMessage(WM_RBUTTONDOWN, 0,
                           MAKELPARAM(cell.left + 4, (cell.top + cell.bottom) / 2));
    };
    CProjMenu& discMenu = s.doc.GetProject()->GetMenu();
    const int menuType = discMenu.GetMenuType();
    // The first row needs a menu type other than 0, otherwise it would be the same as the second.
    ASSERT_NE(menuType, 0);
    const struct {
        int item, menuType;
        std::vector<UINT> greyed;
    } cases[] = {
        // A picture alone: no shuffle or composing of one slide, nothing to
        // paste; an album picture only with a disc menu.
        {0, menuType, {32832, 32794, 33098}},
        {0, 0, {32784, 32832, 32794, 33098}},
        // A slide without media: nothing of pictures either.
        {2, menuType, {32784, 33064, 32873, 32832, 32794, 33098}},
    };
    for (const auto& c : cases) {
        discMenu.SetMenuType(c.menuType);
        const int before = shown;
        rightClick(c.item, 0);
        // Counting the calls shows that this very click opened a menu, so the greyed list cannot
        // be left over from the row before.
        ASSERT_EQ(shown, before + 1) << c.item;
        EXPECT_EQ(greyed, c.greyed) << c.item << " " << c.menuType;
        // A right click on an unselected slide selects it before the menu opens.
        EXPECT_TRUE(s.view.IsSelected(c.item));
    }
    // A click on one of several selected slides keeps them: shuffle and
    // compose are offered.
    s.Select({0, 1});
    rightClick(1, 0);
    // With two slides selected, shuffle and compose are no longer greyed, and paste alone remains
    // because the clipboard is still empty.
    EXPECT_EQ(greyed, std::vector<UINT>({33098}));
    EXPECT_EQ(s.view.GetSelectedCount(), 2);
    // Outside the name column of the detail view no menu opens.
    const int before = shown;
    rightClick(1, 2);
    EXPECT_EQ(shown, before);
    CMenu::SetTestSeam(nullptr);
}

TEST(PanelMainThumb, SlidesChangedInTheAlbumAreCopiedOverTheViewsOwn) {
    TempDir dir;
    WritePicture(dir / "a.jpg", Qt::red);
    WritePicture(dir / "b.jpg", Qt::blue);
    Scene s;
    s.view.InsertFile((dir / "a.jpg").string(), -1, TRUE);
    s.view.InsertFile((dir / "b.jpg").string(), -1, TRUE);
    // The pointer is kept across the updates below: the view must copy new values into this slide,
    // not put another object in its place.
    CSlide* viewSlide = s.view.GetSlide(1, FALSE);
    void* pidl = viewSlide->GetPidl();
    // A bar changes the album's slide and says so.
    s.Album()->GetSlide(1)->SetPictureTime(9.25);
    s.view.OnUpdate(kHintSlideTimes, nullptr);
    double picture = 0;
    viewSlide->GetTimes(&picture, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(picture, 9.25);
    // The copy must leave alone what belongs to the view's slide, namely its pidl and its
    // container, and bring over the times.
    EXPECT_EQ(viewSlide->GetPidl(), pidl);
    EXPECT_EQ(viewSlide->GetContainer(), static_cast<ISlideContainer*>(&s.view));
    EXPECT_EQ(s.view.CListCtrl::GetItemText(1, 5), "9.25");
    // Its own hints come back to it as the sender: not heard.
    s.Album()->GetSlide(1)->SetPictureTime(1.5);
    // The album now says 1.5 s, but the hint carries the view's own sender, so the view keeps
    // 9.25.
    s.view.OnUpdate(kHintSlideTimes, s.view.GetUpdateSender());
    viewSlide->GetTimes(&picture, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(picture, 9.25);

    // While a dialog edits the view's slides the loader holds back.
    s.view.UpdateItemStates(TRUE, TRUE);
    // Stops the loader so that it does not work on slides while they are being edited. An update
    // that arrives before EndSlideEdit must not start it again.
    s.view.BeginSlideEdit();
    EXPECT_FALSE(s.view.GetLoader().IsRunning());
    s.view.OnUpdate(kHintSlideTimes, nullptr);
    EXPECT_FALSE(s.view.GetLoader().IsRunning());
    s.view.EndSlideEdit();
}

}  // namespace
