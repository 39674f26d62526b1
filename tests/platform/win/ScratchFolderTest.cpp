/*
 * Checks that a ScratchFolder makes a folder of its own with a fresh name and removes it with all
 * its contents when its owner goes, calls Remove or makes another. The base comes from TMPDIR,
 * from the caller, or from the target the folder is to stand beside. An empty base folder at the
 * end shows that nothing was left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/win/ScratchFolder.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::win::ScratchFolder;

namespace {

// Sets TMPDIR for one test and puts the old value back.
class TmpDirVariable {
public:
    explicit TmpDirVariable(const char* value) {
        // Copied at once, as the setenv below may invalidate the pointer. An empty m_old means
        // that the variable was not set, which differs from being set to "".
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        if (value)
            ::setenv("TMPDIR", value, 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~TmpDirVariable() {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

}  // namespace

TEST(ScratchFolder, PrivateUnderTmpDirAndGoneWithItsOwner) {
    pixvane::test::TempDir base;
    TmpDirVariable tmp(base.str().c_str());
    std::string path;
    {
        ScratchFolder a, b;
        ASSERT_TRUE(a.Make("pxvn-test"));
        ASSERT_TRUE(b.Make("pxvn-test"));
        path = a.Path();
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(fs::path(path).parent_path(), base.path());
        // rfind at position 0 tests for the prefix; what follows it sets the two folders apart.
        EXPECT_EQ(fs::path(path).filename().string().rfind("pxvn-test-", 0), 0u) << path;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // What the owner put in goes with the folder, sub-folders too.
        pixvane::test::WriteFileBytes(fs::path(path) / "deep" / "file", "x");
        // Making again leaves the first folder behind removed.
        const std::string first = b.Path();
        ASSERT_TRUE(b.Make("pxvn-test"));
        EXPECT_FALSE(fs::exists(first));
        b.Remove();
        EXPECT_TRUE(b.Path().empty());
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(base.path()));
}

TEST(ScratchFolder, BaseFolders) {
    // Unset and empty must both fall back to /tmp. The cast gives both list entries one type.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        TmpDirVariable tmp(value);
        EXPECT_EQ(pixvane::win::ScratchBase(), "/tmp");
    }
    pixvane::test::TempDir given;
    ScratchFolder s;
    ASSERT_TRUE(s.Make("fifo", given.str()));
    EXPECT_EQ(fs::path(s.Path()).parent_path(), given.path());
    // A base that does not exist makes nothing.
    EXPECT_FALSE(s.Make("fifo", (given / "missing").string()));
    // The failed call has also given up the folder made before it, so the given base is empty
    // again.
    EXPECT_TRUE(s.Path().empty());
    EXPECT_TRUE(fs::is_empty(given.path()));
}

// Beside its target, so that a rename moves what it holds into place.
TEST(ScratchFolder, BesideATarget) {
    pixvane::test::TempDir parent;
    // A trailing slash must not change the result: the folder goes beside VIDEO_TS, not into it.
    for (const std::string& target : {parent.str() + "/VIDEO_TS", parent.str() + "/VIDEO_TS/"}) {
        SCOPED_TRACE(target);
        std::string path;
        {
            ScratchFolder s;
            ASSERT_TRUE(s.MakeBeside(target));
            path = s.Path();
            EXPECT_EQ(fs::path(path).parent_path(), parent.path());
            EXPECT_EQ(fs::path(path).filename().string().rfind(".VIDEO_TS.part-", 0), 0u) << path;
        }
        EXPECT_FALSE(fs::exists(path));
    }
    ScratchFolder s;
    EXPECT_FALSE(s.MakeBeside(parent.str() + "/missing/VIDEO_TS"));
    EXPECT_TRUE(fs::is_empty(parent.path()));
}
