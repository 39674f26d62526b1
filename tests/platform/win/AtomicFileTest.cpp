/*
 * Checks that a file written through AtomicFile takes its target's place in one step at commit, or
 * not at all. The tests work in a fresh TempDir and go through Open, Write and Commit, or the
 * one-call WriteWhole, then compare the target's bytes and the folder's sorted names, so that a
 * leftover temporary shows up as an extra name. The failure table sends several ways of not
 * committing through the same closing checks. The last test rewrites and reads back bytes of a
 * file that is not committed yet.
 */
#include "platform/win/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

using pixvane::AtomicFile;
using pixvane::test::ReadFileBytes;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Sorted because directory_iterator promises no order, and the callers compare whole lists. A
// sub-folder counts as one name; its contents are not entered.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

mode_t ModeOf(const fs::path& p) {
    // Zeroed, so a failed stat is reported and then gives mode 0 rather than stray bits. The mask
    // below drops the file type: 0100644 becomes 0644.
    struct stat st {};
    EXPECT_EQ(0, ::stat(p.c_str(), &st));
    return st.st_mode & 07777;
}

}  // namespace

TEST(AtomicFile, ReplacesTheTargetWholeAndSynced) {
    TempDir dir;
    const std::string target = (dir / "store").string();
    WriteFileBytes(target, "old");
    // The umask belongs to the whole process, so it is fixed here for the mode check and put back
    // at the end.
    const mode_t oldMask = ::umask(022);
    const auto before = pixvane::GetAtomicFileSyncs();

    // The length is passed because the literal holds a NUL: 3 + 1 + 4 = 8 bytes. Without it the
    // string would end at "new".
    ASSERT_TRUE(AtomicFile::WriteWhole(target, std::string("new\0data", 8)));
    EXPECT_EQ(std::string("new\0data", 8), ReadFileBytes(target));
    EXPECT_EQ(0644u, ModeOf(target));  // as a created file, less the umask
    const auto after = pixvane::GetAtomicFileSyncs();
    EXPECT_EQ(before.files + 1, after.files);
    // Syncing the folder is what makes the rename itself last through a crash; syncing the file
    // covers only its bytes.
    EXPECT_EQ(before.folders + 1, after.folders);

    // Empty content still replaces the target, and the mode passed in wins over the old file's
    // 0644.
    ASSERT_TRUE(AtomicFile::WriteWhole(target, "", 0600));
    EXPECT_EQ("", ReadFileBytes(target));
    EXPECT_EQ(0600u, ModeOf(target));
    EXPECT_EQ(std::vector<std::string>{"store"}, Names(dir.path()));  // no temporary left
    ::umask(oldMask);
}

TEST(AtomicFile, StreamedOutputAppearsOnlyWhenCommitted) {
    TempDir dir;
    const std::string target = (dir / "out.vob").string();
    WriteFileBytes(target, "previous");
    AtomicFile out;
    ASSERT_TRUE(out.Open(target));
    std::string expected;
    std::string chunk(65536, '\0');
    for (int i = 0; i < 32; ++i) {
        // The letter changes with each 64 KiB chunk, so swapped neighbours would show in the final
        // comparison of 2 MiB.
        std::fill(chunk.begin(), chunk.end(), static_cast<char>('a' + i % 26));
        ASSERT_TRUE(out.Write(chunk.data(), chunk.size()));
        expected += chunk;
    }
    // Readers meanwhile see the old file; the new one grows beside it.
    EXPECT_EQ("previous", ReadFileBytes(target));
    EXPECT_EQ(2u, Names(dir.path()).size());
    ASSERT_TRUE(out.Commit());
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(expected, ReadFileBytes(target));
    EXPECT_EQ(std::vector<std::string>{"out.vob"}, Names(dir.path()));
}

// Every failure reports, leaves the target as it was and removes the
// temporary.
TEST(AtomicFile, FailuresLeaveTheTargetAsItWas) {
    // Each attempt gets the path of "file" and may add ".d" to reach the folder beside it. The
    // loop expects false from every one.
    struct Case {
        const char* what;
        // Whether the attempt reported success.
        std::function<bool(const std::string& target)> attempt;
    };
    const std::string big(1 << 20, 'x');
    const Case cases[] = {
        {"destroyed before commit",
         [&](const std::string& t) {
             AtomicFile f;
             EXPECT_TRUE(f.Open(t) && f.Write(big.data(), big.size()));
             // There is no commit to report on, so false is fixed; the destructor runs here and
             // the loop's checks judge what it left.
             return false;
         }},
        {"abandoned, then committed",
         [&](const std::string& t) {
             AtomicFile f;
             bool ok = f.Open(t) && f.Write("x", 1);
             f.Abandon();
             EXPECT_TRUE(ok);
             // Write is tried only after Commit has returned false, so both must refuse for the
             // case to pass.
             return f.Commit() || f.Write("y", 1);
         }},
        {"folder missing",
         [&](const std::string& t) {
             AtomicFile f;
             bool ok = f.Open(t + ".d/none/file");
             EXPECT_EQ(ENOENT, f.Error());
             return ok;
         }},
        {"no name", [&](const std::string& t) { return AtomicFile::WriteWhole(t + ".d/", "x"); }},
        {"rename refused: the target is a folder",
         [&](const std::string& t) {
             // A file cannot be renamed over a folder, which gives EISDIR; "file.d" must keep what
             // it holds.
             AtomicFile f;
             bool ok = f.Open(t + ".d") && f.Write("x", 1) && f.Commit();
             EXPECT_EQ(EISDIR, f.Error());
             return ok;
         }},
        {"write fails: the file size limit is reached",
         [&](const std::string& t) {
             // In a child, so the limit stays there.
             pid_t child = fork();
             if (child == 0) {
                 // By default SIGXFSZ would kill the child at the limit. Ignored, it lets the
                 // write fail with EFBIG instead.
                 std::signal(SIGXFSZ, SIG_IGN);
                 rlimit limit{4096, 4096};
                 ::setrlimit(RLIMIT_FSIZE, &limit);
                 AtomicFile f;
                 bool opened = f.Open(t);
                 bool wrote = f.Write(big.data(), big.size());
                 bool committed = f.Commit();
                 // _exit keeps the child from running the rest of the test program. Code 0 means
                 // that both calls failed and EFBIG was still reported after the refused commit;
                 // 1, 2 and 3 tell the other outcomes apart.
                 _exit(!opened ? 2 : wrote || committed ? 1 : f.Error() == EFBIG ? 0 : 3);
             }
             int status = -1;
             EXPECT_EQ(child, waitpid(child, &status, 0));
             EXPECT_TRUE(WIFEXITED(status));
             EXPECT_EQ(0, WEXITSTATUS(status));
             return WEXITSTATUS(status) != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = (dir / "file").string();
        WriteFileBytes(target, "kept");
        WriteFileBytes(dir / "file.d" / "inside", "also kept");
        EXPECT_FALSE(c.attempt(target));
        EXPECT_EQ("kept", ReadFileBytes(target));
        EXPECT_EQ("also kept", ReadFileBytes(dir / "file.d" / "inside"));
        EXPECT_EQ((std::vector<std::string>{"file", "file.d"}), Names(dir.path()));
        EXPECT_EQ(std::vector<std::string>{"inside"}, Names(dir / "file.d"));
    }
}

TEST(AtomicFile, PatchesWrittenBytesBeforeCommitButNeverExtends) {
    TempDir dir;
    const std::string target = (dir / "stream").string();
    AtomicFile out;
    ASSERT_TRUE(out.Open(target));
    ASSERT_TRUE(out.Write("abcdef", 6));
    // Offset 2 turns "abcdef" into "abXYef", and the four bytes from offset 1 are then "bXYe".
    ASSERT_TRUE(out.WriteAt(2, "XY", 2));
    char back[4] = {};
    ASSERT_TRUE(out.ReadAt(1, back, 4));
    EXPECT_EQ(std::string("bXYe"), std::string(back, 4));
    // 4 + 4 is more than the 6 bytes written. The read fails as a whole but leaves the file open
    // for more writes.
    EXPECT_FALSE(out.ReadAt(4, back, 4));  // past the end
    ASSERT_TRUE(out.Write("g", 1));        // appending still goes to the end
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ("abXYefg", ReadFileBytes(target));

    // A rewrite that would extend the file fails and abandons it.
    ASSERT_TRUE(out.Open(target));
    ASSERT_TRUE(out.Write("12345", 5));
    // 4 + 2 = 6 would pass the 5 bytes written, so even the part that fits is not kept.
    EXPECT_FALSE(out.WriteAt(4, "zz", 2));
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ("abXYefg", ReadFileBytes(target));
    EXPECT_EQ(std::vector<std::string>{"stream"}, Names(dir.path()));
}
