// Project packages written, unpacked with unzip and opened again; albums
// taken over from another project file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/Image.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "output/pack/ProjectPack.h"
#include "services/IProgress.h"
#include "tests/support/ProjectFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tools.h"

using namespace pixvane::pack;
using pixvane::test::ReadFileBytes;
using pixvane::test::RunCapture;
using pixvane::test::SaveProjectFile;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// gtest calls SetUp before each test, so the registration is repeated within one process and must
// tolerate that. It has to come before a project file is read, because reading finds the model
// classes by the names stored in the file.
class Pack : public ::testing::Test {
protected:
    void SetUp() override { RegisterModelClasses(); }
};

// The slide and the picture are locals that end with this function, so the album must not keep
// pointers to them. Index -1 appends: the tests read the slides back in the order of these calls.
void AddPicture(CAlbum* album, const std::string& path) {
    CSlide slide;
    CImage picture(path);
    slide.InsertItem(&picture, -1);
    album->InsertSlideCopy(&slide, -1);
}

// Returns an empty string on success and the tool's output otherwise, so that comparing the result
// with "" prints the complaint of unzip when a check fails. Folding stderr into stdout is what
// brings that complaint into the result, and -o keeps unzip from stopping to ask before it
// overwrites.
std::string Unzip(const fs::path& archive, const fs::path& into) {
    int status = 0;
    std::string out = RunCapture(
        "unzip -q -o '" + archive.string() + "' -d '" + into.string() + "' 2>&1", &status);
    return status == 0 ? std::string() : out;
}

// Asks the packer to stop by returning false from the first report that reaches the limit. With
// StopAt(50) a report of 49 goes on and a report of 50 stops; with a limit of 1000 no percentage
// up to 100 can stop it.
class StopAt : public IProgress {
public:
    explicit StopAt(int percent) : m_stop(percent) {}
    BOOL SetProgress(int percent) override {
        m_last = percent;
        return percent < m_stop;
    }
    // Starts at -1 so that "nothing was ever reported" can be told from a report of 0.
    int m_last = -1;

private:
    int m_stop;
};

}  // namespace

// The set is shared by all six calls, so each name is judged against those before it. "a.JPG"
// meets "A.jpg", then "a_0.JPG" meets "A_0.jpg", and so it ends as "a_1.JPG" with its own case
// kept. A name without an extension gains a dot when it is numbered, and a name that already ends
// in "_0" gets a second suffix.
TEST_F(Pack, UniqueNamesIgnoreCaseAndKeepIt) {
    std::set<std::string> taken;
    const char* in[] = {"A.jpg", "A.jpg", "a.JPG", "noext", "noext", "A_0.jpg"};
    const char* out[] = {"A.jpg", "A_0.jpg", "a_1.JPG", "noext", "noext_0.", "A_0_0.jpg"};
    for (std::size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(ReserveUniqueName(in[i], taken), out[i]) << i;
}

TEST_F(Pack, CollidingAndUnreadableMediaUnpackBesideTheProject) {
    TempDir dir;
    const std::string a = (dir / "1" / "A.jpg").string();
    const std::string b = (dir / "2" / "A.jpg").string();
    const std::string c = (dir / "3" / "a.JPG").string();
    // One file whose name holds a backslash, which paths read as a separator.
    const std::string climbing = (dir / "4" / "b\\..").string();
    // Shares its file name with the first two files, so it takes part in the naming although there
    // is nothing to pack.
    const std::string gone = (dir / "gone" / "A.jpg").string();  // never written
    WriteFileBytes(climbing, "fourth");
    WriteFileBytes(a, "first");
    WriteFileBytes(b, "second");
    WriteFileBytes(c, "third");

    CMainDoc doc;
    // A marker value: packing works on the live document, and the check after it shows that this
    // folder was put back.
    doc.SetSavedFolder("/where/it/was/");
    CAlbum* album = doc.GetProject()->NewGroup("Trip")->GetAlbum(0);
    for (const std::string& path : {a, b, c, climbing, gone})
        AddPicture(album, path);

    // A never saved project is packed under the untitled name.
    const fs::path package = dir / "out" / "Trip.zip";
    // The packer does not create the target folder; the next test relies on a missing one being a
    // failure.
    fs::create_directories(package.parent_path());
    std::string error;
    StopAt never(1000);
    ASSERT_EQ(PackProjectTo(doc, package.string(), &never, &error), PackResult::ok) << error;
    EXPECT_EQ(never.m_last, 100);
    // The packed flag, the saved folder and the packing map must all be as they were before, or a
    // later ordinary save would be written as if it belonged to the package.
    EXPECT_FALSE(doc.IsPacked());
    EXPECT_EQ(doc.GetSavedFolder(), "/where/it/was/");
    EXPECT_TRUE(doc.GetPackingMap().empty());

    // Unpacking somewhere other than the place of packing shows that the media paths are resolved
    // against the folder of the opened project file, not against the old one.
    const fs::path unpacked = dir / "elsewhere";
    ASSERT_EQ(Unzip(package, unpacked), "");
    // Named in path order; the file that cannot be read is named last.
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(unpacked))
        if (e.is_regular_file())
            entries.insert(fs::relative(e.path(), unpacked).string());
    // The two "A.jpg" and the "a.JPG" become three names that differ even without regard to case.
    // With the backslash read as a separator, the fourth file would be called "..", so it is
    // stored as "file" instead. The unreadable picture has no entry at all.
    EXPECT_EQ(entries, (std::set<std::string>{"Files/A.jpg", "Files/A_0.jpg", "Files/a_1.JPG",
                                              "Files/file", "Untitled.jqz"}));

    std::unique_ptr<CMainDoc> opened =
        ReadProjectFile((unpacked / "Untitled.jqz").string(), &error);
    ASSERT_NE(opened, nullptr) << error;
    CAlbum* back = opened->GetProject()->GetAlbum(0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSlideCount(), 5);
    // A set drops duplicates, so five slides give a size of 5 only when each refers to a path of
    // its own.
    std::set<std::string> paths;
    for (int i = 0; i < 5; ++i)
        paths.insert(back->GetSlide(i)->GetMainItemPath());
    EXPECT_EQ(paths.size(), 5u) << "two references met in one entry";
    const char* contents[] = {"first", "second", "third", "fourth"};
    // Just the first four slides have a file to compare. The bytes prove that each slide was
    // linked to its own picture, which the names alone would not show.
    for (int i = 0; i < 4; ++i) {
        const std::string path = back->GetSlide(i)->GetMainItemPath();
        EXPECT_EQ(fs::path(path).parent_path(), unpacked / "Files") << path;
        EXPECT_EQ(ReadFileBytes(path), contents[i]) << path;
    }
    // The file that could not be packed keeps a name of its own.
    EXPECT_EQ(fs::path(back->GetSlide(4)->GetMainItemPath()).filename(), "A_2.jpg");
}

TEST_F(Pack, FailedOrCancelledPacksLeaveTheOldPackage) {
    TempDir dir;
    WriteFileBytes(dir / "big.jpg", std::string(300000, 'p'));
    CMainDoc doc;
    // The project entry in the package takes its name from this path.
    doc.SetPathName((dir / "Holiday.jqz").string());
    AddPicture(doc.GetProject()->NewGroup("G")->GetAlbum(0), (dir / "big.jpg").string());
    EXPECT_EQ(ProjectEntryName(doc), "Holiday.jqz");

    const fs::path package = dir / "Holiday.zip";
    WriteFileBytes(package, "older package");
    std::string error;
    // The first report of 50 or more cancels the pack. The old package must then still hold its
    // exact bytes, so the target cannot be overwritten before the new package is complete.
    StopAt half(50);
    EXPECT_EQ(PackProjectTo(doc, package.string(), &half, &error), PackResult::cancelled);
    EXPECT_EQ(ReadFileBytes(package), "older package");
    EXPECT_FALSE(doc.IsPacked());

    // The parent folder does not exist, so the package cannot be created. The error has to name
    // the target path, and a null progress object is accepted.
    const fs::path nowhere = dir / "no such folder" / "x.zip";
    EXPECT_EQ(PackProjectTo(doc, nowhere.string(), nullptr, &error), PackResult::failed);
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(nowhere));

    // The same document packs after a cancelled and a failed attempt, so neither leaves state
    // behind that blocks the next one. The earlier text was not an archive, so a clean unzip also
    // proves that the old package was replaced.
    ASSERT_EQ(PackProjectTo(doc, package.string(), nullptr, &error), PackResult::ok) << error;
    const fs::path unpacked = dir / "u";
    ASSERT_EQ(Unzip(package, unpacked), "");
    EXPECT_TRUE(fs::exists(unpacked / "Holiday.jqz"));
    EXPECT_EQ(fs::file_size(unpacked / "Files" / "big.jpg"), 300000u);
}

TEST_F(Pack, AlbumsImportIntoNewGroupsNamedAsTheirOldOnes) {
    TempDir dir;
    CMainDoc source;
    // A new group comes with one album at index 0, which is renamed here instead of adding
    // another. The source so has three albums in the order Beach, Hills, Snow.
    CAlbumGrp* summer = source.GetProject()->NewGroup("Summer");
    summer->GetAlbum(0)->SetName("Beach");
    AddPicture(summer->GetAlbum(0), "/p/beach.jpg");
    summer->NewAlbum("Hills");
    CAlbumGrp* winter = source.GetProject()->NewGroup("Winter");
    winter->GetAlbum(0)->SetName("Snow");
    AddPicture(winter->GetAlbum(0), "/p/snow1.jpg");
    AddPicture(winter->GetAlbum(0), "/p/snow2.jpg");
    const fs::path file = dir / "other.jqz";
    SaveProjectFile(source, file);

    std::string error;
    std::unique_ptr<CMainDoc> other = ReadProjectFile(file.string(), &error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_EQ(other->GetProject()->GetAlbumCount(), 3);

    CMainDoc target;
    target.GetProject()->NewGroup("Mine");
    // The flags run over the albums of the whole project, across group borders. With none chosen
    // the result is 0 and no empty group may appear.
    EXPECT_EQ(ImportAlbumsInto(*target.GetProject(), *other->GetProject(), {false, false, false}),
              0);
    EXPECT_EQ(target.GetProject()->GetGroupCount(), 1);

    // Takes Beach and Snow and passes over Hills. The return value counts the albums taken, and
    // the groups become Mine, Summer and Winter.
    EXPECT_EQ(ImportAlbumsInto(*target.GetProject(), *other->GetProject(), {true, false, true}), 2);
    CProject& p = *target.GetProject();
    ASSERT_EQ(p.GetGroupCount(), 3);
    struct {
        const char* group;
        const char* album;
        int slides;
    } expected[] = {{"Summer", "Beach", 1}, {"Winter", "Snow", 2}};
    // Index 0 is still the group the target had before, so the imported ones start at 1.
    for (int i = 0; i < 2; ++i) {
        CAlbumGrp* group = p.GetGroup(i + 1);
        // Since a new group brings an album of its own, exactly one album here means that no empty
        // one was left beside the copy.
        ASSERT_EQ(group->GetAlbumCount(), 1);
        CAlbum* album = group->GetAlbum(0);
        EXPECT_EQ(group->GetName(FALSE), expected[i].group);
        EXPECT_EQ(album->GetName(FALSE), expected[i].album);
        EXPECT_EQ(album->GetSlideCount(), expected[i].slides);
        EXPECT_EQ(album->GetGroup(), group) << "the copy belongs to its new group";
    }
    other.reset();  // the copies own their slides
    EXPECT_EQ(p.GetGroup(2)->GetAlbum(0)->GetSlide(1)->GetMainItemPath(), "/p/snow2.jpg");
}

TEST_F(Pack, ImportSourcesThatCannotBeReadNameTheFile) {
    TempDir dir;
    CMainDoc doc;
    AddPicture(doc.GetProject()->NewGroup("G")->GetAlbum(0), "/p/a.jpg");
    SaveProjectFile(doc, dir / "good.jqz");
    const std::string good = ReadFileBytes(dir / "good.jqz");
    std::string unknown = good;
    // Both names have six characters, so nothing after the replaced name moves and the unknown
    // class is the only thing wrong with the file.
    unknown.replace(unknown.find("CImage"), 6, "CNoSuc");
    // The header of the good file, then a body that claims 2^31-1 groups.
    std::size_t header = good.find("19.00") + 5;
    // Skips one length byte, that many characters of the folder and four bytes of the flag: an
    // empty folder moves the position by 5, one of three characters by 8. The cast keeps a length
    // above 127 from turning negative.
    header += 1 + static_cast<unsigned char>(good[header]) + 4;  // saved folder, packed flag
    std::string huge = good.substr(0, header);
    for (int v : {1, -1, 0x7FFFFFFF})
        huge.append(reinterpret_cast<const char*>(&v), 4);

    // An empty reason is found at position 0 of any text, so for those rows only the path at the
    // start of the error is checked.
    struct {
        const char* name;
        std::string bytes;  // none: the file is not there
        const char* reason;
    } files[] = {
        {"missing.jqz", {}, ""},
        {"empty.jqz", "", "empty"},
        {"junk.jqz", "not a project at all", ""},
        {"cut.jqz", good.substr(0, good.size() / 2), ""},
        {"unknown class.jqz", unknown, "CNoSuc"},
        {"huge count.jqz", huge, "exceeds the bytes that remain"},
    };
    // The unchanged file must open first; otherwise the altered copies could fail for a reason
    // they share with it. This call also shows that the error pointer may be null.
    ASSERT_NE(ReadProjectFile((dir / "good.jqz").string(), nullptr), nullptr);
    for (const auto& f : files) {
        const std::string path = (dir / f.name).string();
        if (std::string(f.name) != "missing.jqz")
            WriteFileBytes(path, f.bytes);
        std::string error;
        EXPECT_EQ(ReadProjectFile(path, &error), nullptr) << f.name;
        // rfind with position 0 can match only at the start, so the message has to begin with the
        // path and not just contain it.
        EXPECT_EQ(error.rfind(path, 0), 0u) << error;
        EXPECT_NE(error.find(f.reason), std::string::npos) << error;
    }
}
