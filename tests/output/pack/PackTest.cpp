// Packed projects as zipinfo and unzip see them, and what a failed pack leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/pack/7Zip.h"
#include "tests/support/Tools.h"
#include "tests/support/TempDir.h"

using pixvane::test::ReadFileBytes;
using pixvane::test::RunCapture;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Keeps spaces and shell characters in a path literal. The path itself must not contain a single
// quote.
std::string Quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

// zipinfo's one line per entry: permissions, version, system, size, text/binary,
// compressed size, method, date, time, name.
std::string ListEntries(const fs::path& archive) {
    // The filter drops the two heading lines and the totals line, so that what is left can be
    // counted and searched as entries alone.
    return RunCapture("zipinfo -l " + Quote(archive) +
                      " | grep -v '^Archive\\|^Zip file\\|files,'");
}

}  // namespace

TEST(Packer, EntriesAreStoredUnderSlashNamesWithTheirBytes) {
    TempDir dir;
    // The multiplier alone would repeat every 256 bytes; the added i / 251 shifts the pattern as
    // it goes. The data also contains NUL bytes, so a copy that stops at one would show.
    std::string picture(70000, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7 + i / 251);  // not compressible by accident
    WriteFileBytes(dir / "media" / "a.jpg", picture);
    WriteFileBytes(dir / "media" / "song.mp3", std::string(1000, 'x'));  // compressible
    const std::string body = "project body \xC3\xA9";
    const fs::path archive = dir / "Trip.zip";

    C7Zip zip(0);
    ASSERT_TRUE(zip.Create(archive.c_str()));
    ASSERT_TRUE(zip.AddFile((dir / "media" / "a.jpg").c_str(), "Files\\a.jpg"));
    ASSERT_TRUE(zip.AddFile((dir / "media" / "song.mp3").c_str(), "Files\\sub\\song.mp3"));
    ASSERT_TRUE(zip.AddMemory(body.data(), body.size(), "Trip.jqz"));
    // The refused additions here and below must leave the pack usable: Close still succeeds, with
    // only the three accepted entries.
    EXPECT_FALSE(zip.AddMemory(body.data(), body.size(), "Trip.jqz"))
        << "a second entry of one name";
    EXPECT_FALSE(zip.AddFile((dir / "missing.jpg").c_str(), "Files\\missing.jpg"));
    EXPECT_FALSE(zip.AddFile((dir / "media").c_str(), "Files\\media")) << "a folder";
    EXPECT_FALSE(fs::exists(archive)) << "nothing reaches the target before Close";
    ASSERT_TRUE(zip.Close()) << zip.GetError();

    int status = 0;
    const std::string listing = ListEntries(archive);
    EXPECT_NE(listing.find("Files/a.jpg"), std::string::npos) << listing;
    // Names went in with backslashes and must come out with slashes, the separator the ZIP format
    // requires.
    EXPECT_NE(listing.find("Files/sub/song.mp3"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Trip.jqz"), std::string::npos) << listing;
    EXPECT_EQ(listing.find('\\'), std::string::npos) << listing;
    // Every entry line shows the method "stor" and no other.
    int stored = 0;
    for (std::size_t at = listing.find("stor"); at != std::string::npos;
         at = listing.find("stor", at + 1))
        ++stored;
    // Two files and one memory block. The run of 1000 equal bytes would shrink if deflated, so it
    // shows that storing doesn't depend on the content.
    EXPECT_EQ(stored, 3) << listing;
    EXPECT_EQ(listing.find("defN"), std::string::npos) << listing;

    EXPECT_EQ(RunCapture("unzip -p " + Quote(archive) + " Files/a.jpg", &status), picture);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunCapture("unzip -p " + Quote(archive) + " Trip.jqz"), body);
    // Testing reads each entry and compares it with its stored checksum, which listing the archive
    // does not do.
    RunCapture("unzip -tq " + Quote(archive), &status);
    EXPECT_EQ(status, 0) << "the archive tests clean";
}

TEST(Packer, AFailedPackKeepsThePreviousArchive) {
    TempDir dir;
    const fs::path archive = dir / "Trip.zip";
    const fs::path picture = dir / "a.jpg";
    const std::string body = "body";
    {
        C7Zip zip(0);
        ASSERT_TRUE(zip.Create(archive.c_str()));
        ASSERT_TRUE(zip.AddMemory(body.data(), body.size(), "Trip.jqz"));
        ASSERT_TRUE(zip.Close());
    }
    // The reference for the rest of the test: each later attempt aims at this same path and must
    // leave these bytes as they are.
    const std::string previous = ReadFileBytes(archive);

    // A source that goes, or stops being a file, between adding and closing.
    struct Case {
        const char* what;
        void (*change)(const fs::path&);
    };
    const Case cases[] = {
        {"removed", [](const fs::path& p) { fs::remove(p); }},
        {"made a folder",
         [](const fs::path& p) {
             // The path becomes a folder with a child, so it still exists but can't be read as a
             // file.
             fs::remove(p);
             fs::create_directories(p / "x");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew each round, because the case before took the file away.
        WriteFileBytes(picture, std::string(4000, 'a'));
        C7Zip zip(0);
        ASSERT_TRUE(zip.Create(archive.c_str()));
        ASSERT_TRUE(zip.AddMemory(body.data(), body.size(), "Trip.jqz"));
        ASSERT_TRUE(zip.AddFile(picture.c_str(), "Files\\a.jpg"));
        // The change must fall after AddFile, which accepts the file while it is there; the
        // failure then belongs to Close.
        c.change(picture);
        EXPECT_FALSE(zip.Close());
        EXPECT_NE(std::string(zip.GetError()), "");
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print the archive's binary bytes.
        EXPECT_TRUE(ReadFileBytes(archive) == previous);
        // Clears the folder with its child, or does nothing when the path is already gone. The
        // count at the end relies on this, as it allows only the archive to remain.
        fs::remove_all(picture);
    }

    // A pack dropped without Close leaves the old archive too.
    {
        C7Zip zip(0);
        ASSERT_TRUE(zip.Create(archive.c_str()));
        ASSERT_TRUE(zip.AddMemory(body.data(), body.size(), "Other.jqz"));
    }
    EXPECT_TRUE(ReadFileBytes(archive) == previous);
    // No temporary is left beside the archive.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(entry.path(), archive);
    }
    EXPECT_EQ(files, 1);
}

// The parent folder is not created on demand. Adding still works after the failed Create, so the
// error comes back at Close, where a pending item has nowhere to go.
TEST(Packer, AMissingFolderFailsAtCreate) {
    TempDir dir;
    const fs::path archive = dir / "no" / "Trip.zip";
    C7Zip zip(0);
    EXPECT_FALSE(zip.Create(archive.c_str()));
    const std::string body = "body";
    EXPECT_TRUE(zip.AddMemory(body.data(), body.size(), "Trip.jqz"));
    EXPECT_FALSE(zip.Close()) << "items with no archive to write them to";
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// With no entries the result is a file of 0 bytes, without even the 22-byte end record that an
// empty ZIP archive normally has.
TEST(Packer, ClosingWithNothingAddedLeavesAnEmptyFile) {
    TempDir dir;
    const fs::path archive = dir / "Empty.zip";
    C7Zip zip(0);
    ASSERT_TRUE(zip.Create(archive.c_str()));
    EXPECT_TRUE(zip.Close());
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_EQ(fs::file_size(archive), 0u);
    EXPECT_TRUE(zip.Close()) << "a second Close has nothing to do";
}
