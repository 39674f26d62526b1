// Slides cut, copied and pasted through the clipboard: within an album and
// between albums of a document (with undo), files from the file manager,
// hostile album-item blocks, and (on X) between two programs.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/Image.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "platform/ui/Clipboard.h"
#include "shell/PanelMainThumb.h"
#include "shell/SlideClipboard.h"
#include "tests/shell/SlidePeer.h"
#include "tests/support/TempDir.h"

using namespace pixvane::shell;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Drives the slide clipboard from both ends: albums are cut, copied and pasted through
// CopyAlbumSlides, CutAlbumSlides and PasteIntoAlbum, while ReadAlbumItems is fed blocks built by
// hand. The model classes are registered first because the archive format names classes in its
// data and reading has to find them again. The clipboard is shared by the whole process, so it is
// emptied before each test and nothing left by an earlier one can be pasted. The last test needs
// an X display and starts a second program, with this program's event loop running while the two
// exchange slides.
class SlideClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        QGuiApplication::clipboard()->clear();
    }
};

// The albums' slides by file name, "|" between albums.
std::string Names(const std::vector<CAlbum*>& albums) {
    // A bar is added once something has been written, so an empty later album still shows but an
    // empty first one does not: slides a and b followed by an empty album give "ab|", an empty
    // album followed by a and b gives "ab".
    std::string out;
    for (const CAlbum* album : albums) {
        if (!out.empty())
            out += "|";
        for (int i = 0; i < album->GetSlideCount(); ++i)
            out += fs::path(album->GetSlide(i)->GetMainItemPath()).stem().string();
    }
    return out;
}

std::vector<BYTE> Stored(const std::function<void(CArchive&)>& write) {
    // The writer callback fills an archive over a memory file, which yields a block with any count
    // or object sequence a case asks for. The archive buffers what it is given, so Close has to
    // come before Detach or the tail of the block would be missing.
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
    return file.Detach();
}

TEST_F(SlideClipboard, CutCopyAndPasteWithinAndBetweenAlbumsAreUndoneStepByStep) {
    CMainDoc doc;
    doc.OnNewDocument();
    CProject* project = doc.GetProject();
    CAlbum* a = project->GetGroup(0)->GetAlbum(0);
    CAlbum* b = project->NewGroupAlbum();
    ASSERT_NE(b, nullptr);
    for (const char* name : {"a", "b", "c", "d"})
        a->InsertPictureFile(std::string("/tmp/") + name + ".jpg", -1);
    // Slide c gets a time of its own, so that its pasted copy can be recognised by more than its
    // file name.
    a->GetSlide(2)->SetPictureTime(7.5);
    a->NotifyOwner();
    // Read after the set-up has been reported, so the comparisons below cover just the copying and
    // pasting.
    const size_t start = doc.GetUndoCount();

    // Copying nothing leaves the clipboard as it was.
    QGuiApplication::clipboard()->setText("kept");
    EXPECT_FALSE(CopyAlbumSlides(*a, {}));
    // The album has slides 0 to 3, so index 9 picks nothing and counts as an empty selection.
    EXPECT_FALSE(CopyAlbumSlides(*a, {9}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_FALSE(CanPasteSlides());
    EXPECT_EQ(PasteIntoAlbum(*a, 0), 0);
    EXPECT_EQ(doc.GetUndoCount(), start);

    // Copied in album order whatever the order picked; pasted before slide 1
    // in clipboard order, with their settings.
    ASSERT_TRUE(CopyAlbumSlides(*a, {2, 0}));
    EXPECT_TRUE(CanPasteSlides());
    // The picks {2, 0} go to the clipboard as a, c. Inserted before slide 1 of "abcd" they give a,
    // a, c, b, c, d, so slide 2 is the pasted c and must carry the 7.5 set above and name this
    // album as its container.
    EXPECT_EQ(PasteIntoAlbum(*a, 1), 2);
    EXPECT_EQ(Names({a, b}), "aacbcd|");
    double picture = 0;
    a->GetSlide(2)->GetTimes(&picture, nullptr, nullptr);
    EXPECT_EQ(picture, 7.5);
    EXPECT_EQ(a->GetSlide(2)->GetContainer(), a);

    // Cut from one album, pasted at the end of the other, twice.
    ASSERT_TRUE(CutAlbumSlides(*a, {3, 5}));
    EXPECT_EQ(Names({a, b}), "aacc|");
    EXPECT_EQ(PasteIntoAlbum(*b, -1), 2);
    // Position 99 is past the end and appends, just as -1 does.
    EXPECT_EQ(PasteIntoAlbum(*b, 99), 2);
    EXPECT_EQ(Names({a, b}), "aacc|bdbd");

    // One snapshot for each change (five are kept).
    const char* before[] = {"aacc|bd", "aacc|", "aacbcd|", "abcd|"};
    for (const char* state : before) {
        doc.OnEditUndo();
        // Undo puts an earlier project content back, so the album pointers held from before it are
        // not relied on and are fetched again by position.
        a = project->GetGroup(0)->GetAlbum(0);
        b = project->GetGroup(1)->GetAlbum(0);
        EXPECT_EQ(Names({a, b}), state);
    }
    // One redo from "abcd|" repeats the first paste and nothing after it.
    doc.OnEditRedo();
    EXPECT_EQ(Names({project->GetGroup(0)->GetAlbum(0), project->GetGroup(1)->GetAlbum(0)}),
              "aacbcd|");
}

TEST_F(SlideClipboard, HostileBlocksAreRefusedWhole) {
    CSlide slide;
    CImage picture("/tmp/x.jpg");
    slide.InsertItem(&picture, -1);
    CSlide other;
    other.SetPictureTime(2);
    HGLOBAL block = WriteAlbumItems({&slide, &other});
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    // The bytes are copied while the block is locked, since the pointer ends with the unlock and
    // the memory with the free.
    const std::vector<BYTE> two(bytes, bytes + GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    // The whole block must read back as two slides first; otherwise the shortened copies made from
    // it below would prove nothing.
    ASSERT_EQ(ReadAlbumItems(two.data(), two.size()).slides.size(), 2u);

    CAlbum album;
    // A block with an error expected must yield a reason containing that text. The cases with null
    // are accepted as simply holding no slides: a count of zero, and four 0xFF bytes, which read
    // as the count -1.
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        const char* error;  // a piece of the reason; null: no error
    } cases[] = {
        {"an unknown class", Stored([](CArchive& ar) {
             // After the count comes what an MFC archive writes for a class it meets for the first
             // time: the new-class tag, a schema number, the name's length and the name.
             // "CNoSuchThing" has 12 characters, so the record itself is well formed and just the
             // name is unknown.
             ar << 1 << WORD(0xFFFF) << WORD(1) << WORD(12);
             ar.Write("CNoSuchThing", 12);
         }),
         "CNoSuchThing"},
        {"a registered class no slide holds", Stored([&](CArchive& ar) {
             ar << 1;
             ar.WriteObject(&album);
         }),
         "CAlbum"},
        {"an item where a slide belongs", Stored([&](CArchive& ar) {
             ar << 1;
             ar.WriteObject(&picture);
         }),
         "damaged"},
        // The same slide twice: a reference back where a new slide belongs.
        {"a slide given twice", Stored([&](CArchive& ar) {
             // An archive stores an object it has already written as a short reference to the
             // first one, so the second WriteObject produces no new slide.
             ar << 2;
             ar.WriteObject(&slide);
             ar.WriteObject(&slide);
         }),
         "earlier object"},
        {"a count far beyond the block", Stored([&](CArchive& ar) {
             // 0x7FFFFFFF is 2147483647, the number expected in the reason. A sound slide follows
             // it, yet the block is refused whole and that slide is not handed over.
             ar << 0x7FFFFFFF;
             ar.WriteObject(&slide);
         }),
         "count 2147483647"},
        {"a block cut short", std::vector<BYTE>(two.begin(), two.begin() + two.size() * 3 / 4),
         "damaged"},
        {"fewer bytes than a count", {1, 0}, "too short"},
        {"no slides", {0, 0, 0, 0}, nullptr},
        {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlideBatch batch = ReadAlbumItems(c.bytes.data(), c.bytes.size());
        // Slides read before the damage was met are dropped as well, so a caller gets the complete
        // batch or none of it.
        EXPECT_TRUE(batch.slides.empty());
        if (c.error)
            EXPECT_NE(batch.error.find(c.error), std::string::npos) << batch.error;
        else
            EXPECT_EQ(batch.error, "");
    }

    // On the clipboard: the paste adds nothing, says why, and records no
    // undo step.
    CMainDoc doc;
    doc.OnNewDocument();
    CAlbum* target = doc.GetProject()->GetGroup(0)->GetAlbum(0);
    const size_t start = doc.GetUndoCount();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Half of the good block is put on the clipboard in the program's own format, so the paste
    // gets as far as decoding it.
    HGLOBAL cut = GlobalAlloc(GMEM_MOVEABLE, two.size() / 2);
    std::memcpy(GlobalLock(cut), two.data(), two.size() / 2);
    GlobalUnlock(cut);
    // Once SetClipboardData succeeds the clipboard owns the memory, so it is not freed here.
    ASSERT_NE(SetClipboardData(AlbumItemsFormat(), cut), nullptr);
    CloseClipboard();
    std::string error;
    EXPECT_EQ(PasteIntoAlbum(*target, -1, &error), 0);
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_EQ(target->GetSlideCount(), 0);
    EXPECT_EQ(doc.GetUndoCount(), start);
}

TEST_F(SlideClipboard, FilesFromTheFileManagerBecomeSlides) {
    TempDir dir;
    // The files hold a single "x", so what is accepted depends on the name and the kind of file,
    // not on the content. The upper-case extension of one.JPG must count as a picture.
    for (const char* name : {"one.JPG", "two.mov", "notes.txt", "three.png.lnk", "noext"})
        WriteFileBytes(dir / name, "x");
    fs::create_directory(dir / "folder.jpg");
    fs::create_symlink(dir / "one.JPG", dir / "link.jpg");
    // Of the eight names just one.JPG and two.mov become slides. The text file, the folder named
    // like a picture, the symbolic link, the file that does not exist, the .lnk and the name
    // without an extension are passed over.
    const std::vector<std::string> names = {"notes.txt", "one.JPG",       "folder.jpg", "link.jpg",
                                            "gone.png",  "three.png.lnk", "noext",      "two.mov"};
    std::vector<std::string> paths;
    for (const std::string& n : names)
        paths.push_back((dir / n).string());

    for (const bool gnomeOnly : {false, true}) {
        SCOPED_TRACE(gnomeOnly ? "GNOME's list alone" : "a URI list");
        // The clipboard takes ownership of the QMimeData, so a new one is made for each round and
        // not deleted here.
        auto* mime = new QMimeData;
        // GNOME's list starts with a line naming the operation, followed by one encoded URI per
        // line.
        QByteArray gnome = "copy";
        QList<QUrl> urls;
        for (const std::string& p : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
            gnome += "\n" + urls.back().toEncoded();
        }
        if (gnomeOnly)
            mime->setData("x-special/gnome-copied-files", gnome);
        else
            mime->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(mime);
        ASSERT_TRUE(CanPasteSlides());

        CAlbum album;
        album.InsertPictureFile("/tmp/first.jpg", -1);
        // Pasted at 0, the two files land before the slide already there and keep their order from
        // the list.
        EXPECT_EQ(PasteIntoAlbum(album, 0), 2);
        ASSERT_EQ(album.GetSlideCount(), 3);
        EXPECT_EQ(album.GetSlide(0)->GetMainItemPath(), (dir / "one.JPG").string());
        EXPECT_EQ(album.GetSlide(1)->GetMainItem()->GetKind(), 3);  // a video
        EXPECT_EQ(album.GetSlide(2)->GetMainItemPath(), "/tmp/first.jpg");
    }
}

// Two programs on one X display: ours and slide_peer.
TEST_F(SlideClipboard, SlidesTravelBetweenPrograms) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X display (tests/platform/ui/RunOnXvfb.cmake)";
    CAlbum source;
    slidepeer::Fill(source);
    const std::string expected = slidepeer::Describe(source);

    // Ours copied, the peer pastes; the event loop serves its request.
    ASSERT_TRUE(CopyAlbumSlides(source, {0, 1}));
    QGuiApplication::sync();
    QProcess paste;
    paste.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    paste.start(PIXVANE_SLIDE_PEER, {"paste"});
    // Waiting has to run the event loop, because this program owns the selection and must answer
    // the peer's request. QProcess::waitForFinished would block it, and the peer would wait for
    // slides that do not come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(paste.exitCode(), 0);
    EXPECT_EQ(paste.readAllStandardOutput().toStdString(), expected);

    // The peer copied, we paste.
    QProcess copy;
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(PIXVANE_SLIDE_PEER, {"copy"});
    std::string said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Output can arrive in pieces, so it is gathered until the whole line "ready" has been
            // seen.
            said += copy.readAllStandardOutput().toStdString();
            return said.find("ready\n") != std::string::npos;
        },
        15000));
    // The peer being ready does not mean that this program has heard of the new selection yet, so
    // it is polled for with the event loop running.
    ASSERT_TRUE(QTest::qWaitFor([] { return CanPasteSlides(); }, 5000));
    CAlbum target;
    std::string error;
    EXPECT_EQ(PasteIntoAlbum(target, -1, &error), 2) << error;
    EXPECT_EQ(slidepeer::Describe(target), expected);
    // And into the album shown in the thumbnail view, by its Edit Paste.
    {
        CMainDoc doc(TRUE);
        doc.OnNewDocument();
        CAlbum* album = doc.GetProject()->GetGroup(0)->GetAlbum(0);
        doc.GetProject()->SetCurrentAlbum(album);
        CWnd top;
        ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
        CPanelMainThumb view;
        ASSERT_TRUE(view.CreateView(&top, RECT{0, 0, 400, 300}));
        // The view has to take up the project and its current album before Paste has somewhere to
        // put the slides.
        view.OnUpdate(kHintProject, nullptr);
        view.Paste();
        EXPECT_EQ(slidepeer::Describe(*album), expected);
        view.DestroyWindow();
        top.DestroyWindow();
    }
    // The end of its input makes the peer quit. That is left until after the last paste because
    // the peer serves the slides itself while it runs.
    copy.closeWriteChannel();
    if (!copy.waitForFinished(5000))
        copy.kill();
}

}  // namespace
