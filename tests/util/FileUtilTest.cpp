/*
 * Runs the file helpers on real files, each test in a TempDir of its own: path status, write
 * probing, deletion, time digests, lookup without regard to case, and folder scans. Paths come
 * with slashes, backslashes and trailing separators, which the helpers must accept alike. Where a
 * helper changes the disk, the tests also look at what lies around the named path, so that
 * reaching too far fails. Steps inside a test build on one another, so their order matters.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "util/FileUtil.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// Sets access and modification time to a whole second with no nanoseconds, so digests do not
// depend on when the test runs. A failed ASSERT here only leaves this helper; the calling test
// goes on.
void SetModTime(const fs::path& path, std::time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(Files, StatusOfFilesAndFolders) {
    TempDir dir;
    WriteFileBytes(dir / "a.jpg", "x");
    fs::create_directories(dir / "sub");
    const std::string d = dir.str();
    EXPECT_TRUE(PathExists(d + "/a.jpg"));
    EXPECT_TRUE(PathExists(d + "\\sub\\"));
    EXPECT_FALSE(PathExists(""));
    EXPECT_FALSE(PathExists(d + "/nothing"));
    EXPECT_TRUE(IsFolder(d + "/sub/"));
    EXPECT_FALSE(IsFolder(d + "/a.jpg"));
    EXPECT_TRUE(HasFileStatus(d + "/sub//"));
    EXPECT_TRUE(IsFileReadable(d + "/a.jpg"));
    // A folder exists but does not count as a readable file.
    EXPECT_FALSE(IsFileReadable(d + "/sub"));
    EXPECT_FALSE(IsFileReadable(d + "/nothing"));

    // One call makes x, y and z, with both kinds of separator in the same path.
    EXPECT_TRUE(CreateFolderTree(d + "/x/y\\z"));
    EXPECT_TRUE(IsFolder(d + "/x/y/z"));
    EXPECT_FALSE(CreateFolderTree(""));
    // a.jpg is a regular file, so no folder can be made below it and the call must report failure.
    EXPECT_FALSE(CreateFolderTree(d + "/a.jpg/below"));
}

TEST(Files, WritableCheckCreatesButNeverTruncatesOrBlocks) {
    TempDir dir;
    WriteFileBytes(dir / "keep.txt", "content");
    EXPECT_TRUE(CanWriteFile((dir / "keep.txt").string()));
    EXPECT_EQ(pixvane::test::ReadFileBytes(dir / "keep.txt"), "content");
    // Asking about a missing file creates it and leaves it behind empty, which callers have to
    // expect. Missing parent folders are not created; the check below simply fails.
    EXPECT_TRUE(CanWriteFile((dir / "new.txt").string()));
    EXPECT_TRUE(fs::exists(dir / "new.txt"));
    EXPECT_EQ(fs::file_size(dir / "new.txt"), 0u);
    EXPECT_FALSE(CanWriteFile((dir / "no/such/folder.txt").string()));

    // A FIFO without a reader or writer would block a plain open.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(IsPipePath((dir / "pipe").string()));
    EXPECT_TRUE(CanWriteFile((dir / "pipe").string()));
    EXPECT_TRUE(IsFileReadable((dir / "pipe").string()));
    // A Windows pipe name is recognised by its spelling alone; the FIFO above is recognised by
    // what is on disk.
    EXPECT_TRUE(IsPipePath("\\\\.\\PIPE\\encoder"));
    EXPECT_FALSE(IsPipePath((dir / "keep.txt").string()));
}

TEST(Files, ShellDeleteRemovesTreesButStaysInside) {
    TempDir dir;
    WriteFileBytes(dir / "outside/precious.jpg", "keep");
    WriteFileBytes(dir / "tree/a/b.jpg", "x");
    WriteFileBytes(dir / "tree/c.jpg", "x");
    // Both links lead out of the tree, one to a folder and one to a file. Deleting the tree must
    // remove the links without following them, which the later read of precious.jpg confirms.
    fs::create_directory_symlink(dir / "outside", dir / "tree/a/link");
    fs::create_symlink(dir / "outside/precious.jpg", dir / "tree/filelink");
    const std::string d = dir.str();

    // ".." would walk out of the named folder.
    EXPECT_FALSE(ShellDelete(d + "/tree/a/.."));
    EXPECT_FALSE(ShellDelete(d + "/tree/../outside"));
    EXPECT_FALSE(ShellDelete(d + "/tree/."));
    // A refused call must not have deleted anything before it gave up.
    EXPECT_TRUE(fs::exists(dir / "tree/c.jpg"));
    EXPECT_TRUE(fs::exists(dir / "outside/precious.jpg"));

    EXPECT_TRUE(ShellDelete(d + "/tree/"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(pixvane::test::ReadFileBytes(dir / "outside/precious.jpg"), "keep");

    // A link named directly goes, its target stays.
    fs::create_directory_symlink(dir / "outside", dir / "dirlink");
    EXPECT_TRUE(ShellDelete(d + "/dirlink"));
    // symlink_status looks at the link itself. A plain exists follows it, and would also say false
    // for a remaining link whose target was gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dirlink")));
    EXPECT_TRUE(fs::exists(dir / "outside/precious.jpg"));

    EXPECT_TRUE(ShellDelete(d + "\\outside\\precious.jpg"));
    EXPECT_FALSE(fs::exists(dir / "outside/precious.jpg"));
    EXPECT_FALSE(ShellDelete(""));
    EXPECT_FALSE(ShellDelete(d + "/missing"));
    EXPECT_FALSE(ShellDelete("/"));
    // At 300 characters the name is over the 255-byte limit of common Linux file systems, so this
    // covers a path that cannot even be looked up.
    EXPECT_FALSE(ShellDelete(d + "/" + std::string(300, 'x')));
}

TEST(Files, TimeDigestFollowsModificationTime) {
    TempDir dir;
    const fs::path file = dir / "a.jpg";
    WriteFileBytes(file, "x");
    SetModTime(file, 1600000000);
    auto first = MakeFileTimeDigest(file.string());
    auto same = MakeFileTimeDigest(file.string());
    ASSERT_TRUE(first && same);
    // The digest is 16 bytes long; the contents are compared because each call returns its own
    // result.
    EXPECT_EQ(std::memcmp(first.get(), same.get(), 16), 0);
    SetModTime(file, 1600000001);
    auto touched = MakeFileTimeDigest(file.string());
    ASSERT_TRUE(touched);
    EXPECT_NE(std::memcmp(first.get(), touched.get(), 16), 0);
    // Rewritten within the same second.
    WriteFileBytes(file, "xy");
    // The time goes back to exactly the value behind touched, so the modification time cannot tell
    // the two apart. The digest has to take in something more, such as the length, which went from
    // one byte to two.
    SetModTime(file, 1600000001);
    auto rewritten = MakeFileTimeDigest(file.string());
    ASSERT_TRUE(rewritten);
    EXPECT_NE(std::memcmp(rewritten.get(), touched.get(), 16), 0);
    EXPECT_EQ(MakeFileTimeDigest((dir / "missing").string()), nullptr);
}

TEST(Files, FindPathNoCaseGivesTheNameOnDisk) {
    TempDir dir;
    WriteFileBytes(dir / "Media/Photo.JPG", "x");
    const std::string d = dir.str();
    // The folder and the file are both spelled differently from the disk, and the result carries
    // the disk's spelling of each. With no match the result is empty, not the path that was asked
    // for.
    EXPECT_EQ(FindPathNoCase(d + "/media/photo.jpg"), d + "/Media/Photo.JPG");
    EXPECT_EQ(FindPathNoCase(d + "\\MEDIA\\Photo.JPG"), d + "/Media/Photo.JPG");
    EXPECT_EQ(FindPathNoCase(d + "/media/other.jpg"), "");
}

TEST(FolderScans, ListFilesSortedFilteredAndMatchedWithoutCase) {
    TempDir dir;
    for (const char* name : {"b.jpg", "A.png", "a.JPG", "c.txt", "noext", "IMG_2.jpg", "img_1.png"})
        WriteFileBytes(dir / name, "x");
    // A folder whose name ends in a wanted extension must not be listed as a file.
    fs::create_directories(dir / "folder.jpg");
    const std::string d = dir.str() + "/";

    // The old entry must be gone afterwards: ListFiles replaces the contents of the vector and
    // does not append.
    std::vector<std::string> out{"old entry"};
    ListFiles(dir.str(), "", "jpg;png", out);
    // Matching ignores case but sorting does not: capitals come before small letters, so IMG_2.jpg
    // stands ahead of a.JPG.
    EXPECT_EQ(out, (std::vector<std::string>{d + "A.png", d + "IMG_2.jpg", d + "a.JPG", d + "b.jpg",
                                             d + "img_1.png"}));

    ListFiles(dir.str(), "img*", "", out);
    EXPECT_EQ(out, (std::vector<std::string>{d + "IMG_2.jpg", d + "img_1.png"}));
    ListFiles(dir.str(), "NOEXT", "", out);
    EXPECT_EQ(out, (std::vector<std::string>{d + "noext"}));

    // The pattern "b" finds b.jpg, so it is held against the name without its extension.
    EXPECT_EQ(FindFirstMediaFile(dir.str(), "b", kPictureExtensions), d + "b.jpg");
    EXPECT_EQ(FindFirstMediaFile(dir.str(), "", "mpg"), "");
    ListFiles(dir.str() + "/missing", "", "", out);
    EXPECT_TRUE(out.empty());

    // A title with brackets is matched as it stands; '?' stays a wildcard.
    for (const char* name : {"shot[1]_MASK.png", "shot1_MASK.png"})
        WriteFileBytes(dir / "titles" / name, "x");
    const std::string t = d + "titles/";
    // Read as a character set, [1] would match a single 1 and pick shot1_MASK.png instead.
    EXPECT_EQ(FindFirstMediaFile(t, "shot[1]_MASK", "png"), t + "shot[1]_MASK.png");
    // One '?' stands for one character, so it fits the 1 of shot1 but not the three characters of
    // [1].
    EXPECT_EQ(FindFirstMediaFile(t, "shot?_mask", "png"), t + "shot1_MASK.png");
}

TEST(FolderScans, SuffixedFilesAlignByGroup) {
    TempDir dir;
    for (const char* name : {"x_FRAME.png", "x_MASK.png", "y_MASK.png", "z.png", "w_mask.png"})
        WriteFileBytes(dir / name, "x");
    const std::string d = dir.str() + "/";
    std::map<std::string, std::vector<std::string>> suffixes{{"_FRAME", {}}, {"_MASK", {}}};
    ScanSuffixedFiles(dir.str(), "png", suffixes);
    // The map's keys are the suffixes to look for and its lists are filled so that one index means
    // one group: 0 is x, 1 is y. As y has no _FRAME file, an empty string holds its place. z.png
    // has no suffix and w_mask.png has it in the wrong case, so neither makes a group.
    EXPECT_EQ(suffixes["_FRAME"], (std::vector<std::string>{d + "x_FRAME.png", ""}));
    EXPECT_EQ(suffixes["_MASK"], (std::vector<std::string>{d + "x_MASK.png", d + "y_MASK.png"}));
}
