// The project document: new, open, save and save as through the file
// header, the old-file question, failures, the missing-media search and the
// undo history.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "platform/win/AtomicFile.h"
#include "ModelTestUtil.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

// Answers the document's questions without a user. A test sets the answers beforehand and
// afterwards reads from the recorded texts and the search count which questions were asked and how
// often.
class FakePrompts : public IDocumentPrompts {
public:
    int AskYesNo(const char* key, const std::string& text) override {
        asked.push_back(std::string(key) + ": " + text);
        return answer;
    }
    int SearchMissingMedia(MissingMediaMap& missing) override {
        ++searches;
        // With no callback set the search answers 2 and changes nothing in the map, which the
        // tests use as the cancelled search; a callback that returns 1 has its replacements taken
        // over.
        return search ? search(missing) : 2;
    }
    void ReportError(const std::string& message) override { errors.push_back(message); }
    int AskSaveChanges(const std::string& title) override {
        saveQuestions.push_back(title);
        return saveAnswer;
    }

    // The reply to yes/no questions. In the old-version cases 6 and 1 let the file open and 2
    // declines it.
    int answer = 6;
    // The reply to the save question: -1 makes SaveModified return false, and 1 saves and lets the
    // close go on.
    int saveAnswer = 0;
    std::function<int(MissingMediaMap&)> search;
    std::vector<std::string> asked, errors, saveQuestions;
    int searches = 0;
};

// The prompts are installed by address for the whole process, so TearDown takes them out again
// before the member they point to is destroyed. Documents are locals of the test bodies and are
// gone by then.
class MainDoc : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        SetDocumentPrompts(&prompts);
    }
    void TearDown() override { SetDocumentPrompts(nullptr); }

    FakePrompts prompts;
    TempDir dir;
};

Bytes FileBytes(const fs::path& path) {
    std::string s = ReadFileBytes(path);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

// What the body writer makes of the document's project saved at path.
Bytes ExpectedFile(CMainDoc& doc, const std::string& folder) {
    // The layout is magic, version text, folder, an int 0 and then the project. It serialises the
    // project as it is at the time of the call, so a test must compare before it edits the
    // document again.
    return Build([&](CArchive& ar) {
        ar << CMainDoc::kMagic << std::string("19.00") << folder << 0;
        doc.GetProject()->Serialize(ar);
    });
}

// Names of the first group's albums: the state the edits below change.
std::string AlbumNames(CMainDoc& doc) {
    std::string names;
    CProject* p = doc.GetProject();
    // Walks the albums of every group, each name followed by a semicolon: a single album "Holiday"
    // gives "Holiday;", and a project without groups gives an empty text.
    for (int g = 0; g < p->GetGroupCount(); ++g)
        for (int a = 0; a < p->GetGroup(g)->GetAlbumCount(); ++a)
            names += p->GetGroup(g)->GetAlbum(a)->GetName(FALSE) + ";";
    return names;
}

// Needs a first group with a first album. SetName alone is not the whole edit: OnItemChanged
// reports it to the project, and the tests count on the pair to mark the document modified and to
// add one undo snapshot.
void RenameAlbum(CMainDoc& doc, const std::string& name) {
    CAlbum* album = doc.GetProject()->GetGroup(0)->GetAlbum(0);
    album->SetName(name);
    doc.GetProject()->OnItemChanged(album);
}

std::string SlidePath(CMainDoc& doc, int n) {
    return doc.GetProject()->GetGroup(0)->GetAlbum(0)->GetSlide(n)->GetMainItemPath();
}

}  // namespace

TEST_F(MainDoc, NewSaveOpenAndSaveAsWriteWhatTheBodyWriterWrites) {
    CMainDoc doc(TRUE);
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetProject()->GetGroupCount(), 1);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.SaveModified());  // pristine: no question
    EXPECT_TRUE(prompts.saveQuestions.empty());

    WriteFileBytes(dir / "pics" / "a.jpg", "x");
    const std::string pic = (dir / "pics" / "a.jpg").string();
    doc.GetProject()->GetGroup(0)->GetAlbum(0)->InsertPictureFile(pic, -1);
    RenameAlbum(doc, "Holiday");
    EXPECT_TRUE(doc.IsModified());

    fs::create_directories(dir / "one");
    const fs::path first = dir / "one" / "a.jqz";
    // The sync counters are read before the save and compared as a difference, because other saves
    // in the same process may already have raised them.
    const auto syncs = pixvane::GetAtomicFileSyncs();
    ASSERT_TRUE(doc.OnSaveDocument(first.string()));
    EXPECT_GT(pixvane::GetAtomicFileSyncs().files, syncs.files);  // through the atomic writer
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(FileBytes(first), ExpectedFile(doc, (dir / "one").string() + "/"));
    // Exactly one entry in the folder: the save leaves no temporary file beside the project.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "one"), fs::directory_iterator()), 1);

    CMainDoc other(FALSE);
    ASSERT_TRUE(other.OnOpenDocument(first.string()));
    EXPECT_FALSE(other.IsModified());
    EXPECT_EQ(AlbumNames(other), "Holiday;");
    EXPECT_EQ(SlidePath(other, 0), pic);
    EXPECT_EQ(other.GetSavedFolder(), (dir / "one").string() + "/");
    EXPECT_FALSE(other.CanUndo());
    EXPECT_FALSE(other.CanRedo());

    // Save as elsewhere: the header names the new folder, the body is the same.
    fs::create_directories(dir / "two");
    const fs::path second = dir / "two" / "b.jqz";
    ASSERT_TRUE(other.OnSaveDocument(second.string()));
    EXPECT_EQ(FileBytes(second), ExpectedFile(other, (dir / "two").string() + "/"));
    const Bytes a = FileBytes(first), b = FileBytes(second);
    // Header length: 4 bytes of magic, a length byte and the 5 characters of "19.00", a length
    // byte, the folder with its closing slash, and a 4-byte int. One length byte for the folder
    // assumes a short path. Cutting the header off leaves the bodies, which must be equal although
    // the folders differ.
    const std::size_t headerA = 4 + 1 + 5 + 1 + (dir / "one").string().size() + 1 + 4;
    const std::size_t headerB = 4 + 1 + 5 + 1 + (dir / "two").string().size() + 1 + 4;
    EXPECT_EQ(Bytes(a.begin() + headerA, a.end()), Bytes(b.begin() + headerB, b.end()));
}

// The document needs a path before the question is answered with 1, since the save then goes to
// that path without a further prompt. Reopening the file shows that the answer really wrote the
// change and did not just clear the modified flag.
TEST_F(MainDoc, ModifiedDocumentAsksBeforeClosing) {
    CMainDoc doc;
    doc.OnNewDocument();
    const std::string path = (dir / "p.jqz").string();
    doc.OnSaveDocument(path);
    doc.SetPathName(path);
    RenameAlbum(doc, "Changed");
    prompts.saveAnswer = -1;
    EXPECT_FALSE(doc.SaveModified());
    prompts.saveAnswer = 1;
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_FALSE(doc.IsModified());
    // Each SaveModified call asked once, and the question names the file without its folder.
    ASSERT_EQ(prompts.saveQuestions.size(), 2u);
    EXPECT_EQ(prompts.saveQuestions[0], "p.jqz");
    CMainDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_EQ(AlbumNames(back), "Changed;");
}

TEST_F(MainDoc, OldVersionsAskBeforeReading) {
    CMainDoc source;
    source.OnNewDocument();
    RenameAlbum(source, "Now");
    // Only the project body, without a header; the loop below puts the header of each tried
    // version in front of it.
    const Bytes v19 = Build([&](CArchive& ar) { source.GetProject()->Serialize(ar); });
    // Empty projects as versions 14 and 15 wrote them.
    const Bytes v14 = Build([](CArchive& ar) {
        ar << 1 << -1 << 0 << 5 << 0 << 0 << 0;
        ar << std::string() << std::string() << std::string() << 1 << 2 << 3 << 4 << 5;
        ar << std::string() << 0 << 0 << std::string() << 0 << 0;
        ar << 0.0 << 0.0 << 0.0 << 0 << 0 << std::string("/out/");
    });
    const Bytes v15 = Build([](CArchive& ar) {
        ar << 1 << -1 << 0 << 0xABCDEF << 0x010101 << 1 << 0 << 0 << std::string("/out/");
    });
    // A row is a version text, the body behind it, the prepared answer and the outcome. Version 14
    // asks, and opens on 6 or 1 but not on 2. Versions 15 and 19 carry the answer 2 and open all
    // the same, which shows that the answer was not consulted. The comma spellings must be read as
    // the same numbers as those with a point.
    struct Case {
        const char* version;
        const Bytes& body;
        int answer;
        bool asks, opens;
        const char* albums;
    } cases[] = {
        {"14.00", v14, 6, true, true, ""},      {"14.00", v14, 1, true, true, ""},
        {"14,00", v14, 2, true, false, ""},     {"15.00", v15, 2, false, true, ""},
        {"19,00", v19, 2, false, true, "Now;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " answer " + std::to_string(c.answer));
        // The second character tells the header forms apart: '4' in "14.00" means that the body
        // follows the version directly, while for 15 and 19 a folder and an int come in between.
        const bool folder = c.version[1] != '4';
        const fs::path file = dir / "old.jqz";
        WriteBytes(file, Build([&](CArchive& ar) {
                       ar << CMainDoc::kMagic << std::string(c.version);
                       if (folder)
                           ar << std::string("/saved/") << 0;
                       // Write puts the body down raw, with no count in front, so it follows the
                       // header just as a project written straight into the archive would.
                       ar.Write(c.body.data(), static_cast<UINT>(c.body.size()));
                   }));
        prompts.asked.clear();
        prompts.errors.clear();
        prompts.answer = c.answer;
        CMainDoc doc;
        doc.OnNewDocument();
        EXPECT_EQ(doc.OnOpenDocument(file.string()), c.opens ? TRUE : FALSE);
        EXPECT_EQ(prompts.asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            // rfind with position 0 can match only at the start, so this tests that the question's
            // key is the prefix of the recorded text.
            EXPECT_EQ(prompts.asked[0].rfind("WarnOldJQZ: ", 0), 0u);
        }
        EXPECT_TRUE(prompts.errors.empty());  // declining is no failure to report
        EXPECT_EQ(AlbumNames(doc), c.albums);
        if (c.opens) {
            EXPECT_EQ(doc.GetSavedFolder(), folder ? "/saved/" : "");
        }
    }
}

TEST_F(MainDoc, BadFilesAreReportedWithTheirCauseAndLeaveAnEmptyProject) {
    CMainDoc source;
    source.OnNewDocument();
    RenameAlbum(source, "Good");
    const fs::path good = dir / "good.jqz";
    ASSERT_TRUE(source.OnSaveDocument(good.string()));
    // The damaged files are made from one good file, so each differs from a readable project only
    // in the damage named in its row.
    const Bytes whole = FileBytes(good);
    Bytes wrongMagic = whole;
    wrongMagic[0] = 0;
    Bytes hugeCount = whole;
    // The group count right after the header: a count no file can hold.
    const std::size_t header = 4 + 1 + 5 + 1 + dir.str().size() + 1 + 4;
    // The bytes changed lie 8 to 11 past the header, behind two 4-byte values. Four times 0x7F
    // reads as 2139062143: positive, so a check for negative counts alone would not catch it.
    for (int i = 0; i < 4; ++i)
        hugeCount[header + 8 + i] = 0x7F;

    // The cause is a piece of text looked for in the reported message. The file cut to 6 bytes
    // holds the magic, the length byte of the version and its first character, so it ends inside
    // the version text; the one cut in half ends further on.
    struct Case {
        const char* name;
        Bytes bytes;
        const char* cause;
    } cases[] = {
        {"magic.jqz", wrongMagic, "invalid object index"},
        {"future.jqz", Build([](CArchive& ar) { ar << CMainDoc::kMagic << std::string("20.00"); }),
         "unsupported"},
        {"words.jqz", Build([](CArchive& ar) { ar << CMainDoc::kMagic << std::string("new"); }),
         "unsupported"},
        {"cut.jqz", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)),
         "end of file"},
        {"header.jqz", Bytes(whole.begin(), whole.begin() + 6), "end of file"},
        {"count.jqz", hugeCount, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        WriteBytes(file, c.bytes);
        prompts.errors.clear();
        CMainDoc doc;
        doc.OnNewDocument();
        // Gives the open document contents of its own, so that the group count of 0 after the
        // failed open shows they were dropped.
        RenameAlbum(doc, "Before");
        EXPECT_FALSE(doc.OnOpenDocument(file.string()));
        // One failure gives one message, which must hold both the full path and the cause.
        ASSERT_EQ(prompts.errors.size(), 1u);
        EXPECT_NE(prompts.errors[0].find(file.string()), std::string::npos) << prompts.errors[0];
        EXPECT_NE(prompts.errors[0].find(c.cause), std::string::npos) << prompts.errors[0];
        EXPECT_EQ(doc.GetProject()->GetGroupCount(), 0);
        // The emptied document starts afresh.
        EXPECT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.GetProject()->GetGroupCount(), 1);
    }

    // A file that cannot be had leaves the open project as it was.
    prompts.errors.clear();
    CMainDoc doc;
    doc.OnNewDocument();
    RenameAlbum(doc, "Kept");
    const std::string gone = (dir / "gone.jqz").string();
    // Unlike the damaged files above, this one fails before there is anything to read, so the
    // project is not emptied and its edit survives.
    EXPECT_FALSE(doc.OnOpenDocument(gone));
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_NE(prompts.errors[0].find(gone), std::string::npos);
    EXPECT_EQ(AlbumNames(doc), "Kept;");
    EXPECT_FALSE(doc.IsPristine());

    // An empty file is an empty project.
    WriteFileBytes(dir / "empty.jqz", "");
    EXPECT_TRUE(doc.OnOpenDocument((dir / "empty.jqz").string()));
    EXPECT_EQ(doc.GetProject()->GetGroupCount(), 0);

    // A save that cannot be written says so and leaves the target alone.
    prompts.errors.clear();
    // The parent folders do not exist, so the save fails and reports the name it was asked to
    // write.
    EXPECT_FALSE(doc.OnSaveDocument((dir / "no" / "such" / "x.jqz").string()));
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_NE(prompts.errors[0].find("x.jqz"), std::string::npos);
}

TEST_F(MainDoc, MovedMediaAreSearchedForAndRelinked) {
    WriteFileBytes(dir / "Old" / "Pics" / "Sunset.JPG", "x");
    WriteFileBytes(dir / "Old" / "Pics" / "Sub" / "dawn.jpg", "x");
    WriteFileBytes(dir / "Old" / "other.jpg", "x");
    CMainDoc source;
    source.OnNewDocument();
    CAlbum* album = source.GetProject()->GetGroup(0)->GetAlbum(0);
    album->InsertPictureFile((dir / "Old" / "Pics" / "Sunset.JPG").string(), -1);
    album->InsertPictureFile((dir / "Old" / "Pics" / "Sub" / "dawn.jpg").string(), -1);
    album->InsertPictureFile((dir / "Old" / "other.jpg").string(), -1);
    const std::string project = (dir / "p.jqz").string();
    ASSERT_TRUE(source.OnSaveDocument(project));
    // Renaming the folder after the save makes two of the three stored paths stale. other.jpg
    // stays where it was, so it must not show up in the search.
    fs::rename(dir / "Old" / "Pics", dir / "New");

    const std::string sunset = (dir / "New" / "Sunset.JPG").string();
    const std::string dawn = (dir / "New" / "Sub" / "dawn.jpg").string();
    prompts.search = [&](MissingMediaMap& missing) {
        // The original-case paths come with the keys.
        EXPECT_EQ(missing.size(), 2u);
        for (auto& [key, entry] : missing) {
            EXPECT_EQ(key, CMainDoc::MissingKey(entry.path));
            EXPECT_TRUE(entry.replacement.empty());
        }
        // The entries are addressed by MissingKey of the old path. operator[] would quietly add an
        // entry for a key that is not there, so a wrong key shows up only in the slide paths
        // checked after the open.
        missing[CMainDoc::MissingKey((dir / "Old" / "Pics" / "Sunset.JPG").string())].replacement =
            sunset;
        missing[CMainDoc::MissingKey((dir / "Old" / "Pics" / "Sub" / "dawn.jpg").string())]
            .replacement = dawn;
        return 1;
    };
    CMainDoc doc(TRUE);
    doc.OnNewDocument();
    ASSERT_TRUE(doc.OnOpenDocument(project));
    EXPECT_EQ(prompts.searches, 1);
    EXPECT_EQ(SlidePath(doc, 0), sunset);
    EXPECT_EQ(SlidePath(doc, 1), dawn);
    EXPECT_EQ(SlidePath(doc, 2), (dir / "Old" / "other.jpg").string());
    EXPECT_TRUE(doc.IsModified());  // relinked: closing asks to save
    EXPECT_TRUE(doc.GetMissingFiles().empty());

    // A search the user cancels leaves the paths; neither undo nor redo
    // brings it back, and the next open searches again.
    fs::rename(dir / "New", dir / "Newer");
    // The relinked document was never saved, so the file still holds the paths under Old and the
    // next open finds the same two files missing.
    prompts.searches = 0;
    prompts.search = nullptr;
    ASSERT_TRUE(doc.OnOpenDocument(project));
    EXPECT_EQ(prompts.searches, 1);
    EXPECT_EQ(SlidePath(doc, 0), (dir / "Old" / "Pics" / "Sunset.JPG").string());
    EXPECT_TRUE(doc.IsModified());
    // The list of missing files is empty after a cancelled search as well, so nothing is left for
    // a later reload to ask about.
    EXPECT_TRUE(doc.GetMissingFiles().empty());
    RenameAlbum(doc, "Edited");
    doc.OnEditUndo();
    doc.OnEditRedo();
    EXPECT_EQ(AlbumNames(doc), "Edited;");
    // Undo and redo each put back a stored project whose pictures are still missing, yet the count
    // stays at 1: only opening a file searches.
    EXPECT_EQ(prompts.searches, 1);
    ASSERT_TRUE(doc.OnOpenDocument(project));
    EXPECT_EQ(prompts.searches, 2);
}

TEST_F(MainDoc, UndoAndRedoKeepFiveSnapshots) {
    CMainDoc doc;
    std::vector<LPARAM> hints;
    doc.SetHintSink([&](LPARAM hint) { hints.push_back(hint); });
    doc.OnNewDocument();
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_FALSE(doc.CanRedo());
    // The new document's state and seven edits make eight states, of which the last five are kept:
    // E3 to E7. The current state is one of them, so five snapshots allow four steps back.
    for (int i = 1; i <= 7; ++i) {
        RenameAlbum(doc, "E" + std::to_string(i));
        EXPECT_LE(doc.GetUndoCount(), 5u);
    }
    EXPECT_EQ(doc.GetUndoCount(), 5u);

    // Four steps back reach the oldest kept state; no fifth.
    for (int i = 6; i >= 3; --i) {
        ASSERT_TRUE(doc.CanUndo());
        doc.OnEditUndo();
        EXPECT_EQ(AlbumNames(doc), "E" + std::to_string(i) + ";");
    }
    EXPECT_FALSE(doc.CanUndo());
    // Clearing the flag first shows that the undo call itself sets it again, even though there is
    // no older state to go back to.
    doc.SetModifiedFlag(FALSE);
    doc.OnEditUndo();  // nothing to undo, and still modified
    EXPECT_EQ(AlbumNames(doc), "E3;");
    EXPECT_TRUE(doc.IsModified());
    // Four real steps and the one without effect send a hint each. The new document and the seven
    // renames sent none, or the list would be longer.
    EXPECT_EQ(hints, std::vector<LPARAM>(5, CMainDoc::kHintAll));

    for (int i = 4; i <= 7; ++i) {
        ASSERT_TRUE(doc.CanRedo());
        doc.OnEditRedo();
        EXPECT_EQ(AlbumNames(doc), "E" + std::to_string(i) + ";");
        // A redo moves one snapshot back to the undo side, so the two counts always add up to the
        // five kept.
        EXPECT_EQ(doc.GetUndoCount() + doc.GetRedoCount(), 5u);
    }
    EXPECT_FALSE(doc.CanRedo());
    EXPECT_EQ(doc.GetUndoCount(), 5u);

    // A change after an undo ends redo.
    doc.OnEditUndo();
    // Two steps back from E7 leave E3, E4 and E5 for undo and two snapshots for redo. The new edit
    // drops those two and makes the fourth undo state, so one further undo lands on E5.
    doc.OnEditUndo();
    EXPECT_EQ(doc.GetRedoCount(), 2u);
    RenameAlbum(doc, "Branch");
    EXPECT_FALSE(doc.CanRedo());
    EXPECT_EQ(doc.GetUndoCount(), 4u);
    doc.OnEditUndo();
    EXPECT_EQ(AlbumNames(doc), "E5;");

    // Snapshots are project files without a folder.
    const CMemFile* snapshot = doc.GetUndoSnapshot(0);
    // Snapshot 0 is compared with the project as it now stands, so index 0 is the current state
    // and not the oldest one.
    Bytes bytes(snapshot->GetData(), snapshot->GetData() + snapshot->GetLength());
    EXPECT_EQ(bytes, Build([&](CArchive& ar) {
                  ar << CMainDoc::kMagic << std::string("19.00") << std::string() << 0;
                  doc.GetProject()->Serialize(ar);
              }));
}

TEST_F(MainDoc, MemoryDocumentsNeverSearch) {
    CMainDoc source;
    source.OnNewDocument();
    source.GetProject()->GetGroup(0)->GetAlbum(0)->InsertPictureFile("/nowhere/x.jpg", -1);
    const Bytes bytes = Build([&](CArchive& ar) {
        ar.m_pDocument = &source;
        source.Serialize(ar);
    });
    // The loaded document belongs to the caller, hence the unique_ptr.
    std::unique_ptr<CMainDoc> doc(
        LoadProjectFromMemory(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(prompts.searches, 0);
    std::string replacement;
    // The missing picture is still on record, although no search was run for it, and it is found
    // by a path that differs from the stored one in case.
    EXPECT_TRUE(doc->LookupMissingFile("/NOWHERE/X.JPG", replacement));
    // Ten bytes are the magic, the length byte and "19.00", so the data ends just before the
    // folder; the load then returns null and no half-read document.
    EXPECT_EQ(LoadProjectFromMemory(bytes.data(), 10), nullptr);
}
