/*
 * Checks the registry calls on HKEY_CURRENT_USER and the registry and profile helpers, which keep
 * their values in one text file. Reads look at that file at most once per kStoreRecheckMs, so a
 * test that edits it directly, or lets a child process write it, calls WaitForRecheck before it
 * reads. A write by the process itself is seen at once. The tests go through value types and
 * names, missing keys, damaged text, two writers at once, the read interval, the key limits and
 * the profile sections built on top.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win/Profile.h"
#include "platform/win/Registry.h"
#include "tests/support/TempDir.h"

using namespace pixvane;
namespace fs = std::filesystem;

namespace {

// Reads see a change made behind the store's back once the interval passed.
void WaitForRecheck() {
    // The extra 20 ms put the next read clearly past the interval, so it has to look at the file
    // again.
    std::this_thread::sleep_for(std::chrono::milliseconds(registry::kStoreRecheckMs + 20));
}

// Opens the key, making it and its missing parents first where needed. The caller owns the handle
// and must close it.
HKEY CreateKey(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr));
    return key;
}

}  // namespace

TEST(Registry, ValuesKeepTypeAndCompareWithoutCase) {
    HKEY key = CreateKey("Software\\Test\\Kinds");
    DWORD d = 0x40800000;
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, "Float", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4));
    // Holds what a line-based text store has to escape or carry through: quotes, a backslash, a
    // line break and bytes beyond ASCII. sizeof counts the closing NUL, which is stored as part of
    // a REG_SZ value.
    const char text[] = "caf\xc3\xa9 \"quoted\" \\ back\nline";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Text", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(text), sizeof text));
    const BYTE bin[] = {0, 1, 0xFF};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Bin", 0, REG_BINARY, bin, 3));
    RegCloseKey(key);

    // Read back through a fresh handle, names in another case.
    HKEY rd = nullptr;
    // Forward slashes and another case must reach the same key.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "software/TEST/kinds", 0, KEY_READ, &rd));
    DWORD type = 0, size = 0;
    // With no buffer given the call only reports type and size.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(rd, "text", nullptr, &type, nullptr, &size));
    EXPECT_EQ(REG_SZ, type);
    EXPECT_EQ(sizeof text, size);
    char small[4];
    DWORD smallSize = sizeof small;
    // Four bytes cannot hold the text, so the call fails and puts the full size needed into
    // smallSize.
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(rd, "Text", nullptr, &type,
                                                reinterpret_cast<BYTE*>(small), &smallSize));
    EXPECT_EQ(sizeof text, smallSize);

    std::string s;
    ASSERT_TRUE(registry::ReadString(HKEY_CURRENT_USER, "Software\\Test\\Kinds", "TEXT", s));
    EXPECT_EQ(std::string(text), s);
    DWORD back = 0;
    ASSERT_TRUE(registry::ReadDword(HKEY_CURRENT_USER, "Software\\Test\\Kinds", "float", back));
    EXPECT_EQ(0x40800000u, back);
    // The type must match: a string value is not converted to a number.
    EXPECT_FALSE(registry::ReadDword(HKEY_CURRENT_USER, "Software\\Test\\Kinds", "Text", back));

    // Enumeration keeps creation order and the created case of names.
    char name[64];
    const char* expected[] = {"Float", "Text", "Bin"};
    for (DWORD i = 0; i < 3; ++i) {
        // Set again on each turn, because the call replaces the buffer's size with the length of
        // the name it wrote.
        DWORD nameSize = sizeof name;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegEnumValueA(rd, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
        EXPECT_STREQ(expected[i], name);
    }
    DWORD nameSize = sizeof name;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS,
              RegEnumValueA(rd, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
    // A read-only handle cannot write.
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegSetValueExA(rd, "X", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4));
    RegCloseKey(rd);
}

TEST(Registry, MissingKeysAndValues) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, KEY_READ, &key));
    // A failed open leaves the handle null.
    EXPECT_EQ(nullptr, key);
    key = CreateKey("Software\\Some\\Deep\\Key");
    RegCloseKey(key);
    // Every level exists after a create.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Some", 0, KEY_ALL_ACCESS, &key));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(key, "none", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "none"));
    RegCloseKey(key);
    // A key with sub-keys is not deleted, even when a sibling's name sorts
    // between it and them; a leaf is.
    RegCloseKey(CreateKey("Software\\Some\\Deep-x"));
    // "Deep-x" sorts between "Deep" and "Deep\Key" because '-' comes before '\'. A check of only
    // the next key in order would take "Deep" for a leaf and delete it.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Some\\Deep"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Some\\Deep\\Key"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Some\\Deep\\Key", 0, KEY_READ, &key));
}

TEST(Registry, StoreIsRewrittenAtomicallyAndSurvivesDamage) {
    ASSERT_TRUE(registry::WriteString(HKEY_CURRENT_USER, "Software\\A", "keep", "yes"));
    ASSERT_TRUE(registry::WriteDword(HKEY_CURRENT_USER, "Software\\A", "n", 7));
    fs::path store = registry::StoreFilePath();
    ASSERT_TRUE(fs::exists(store));
    // No temporary store is left behind.
    for (const auto& e : fs::directory_iterator(store.parent_path())) {
        std::string name = e.path().filename().string();
        // rfind at position 0 tests for a prefix. The store itself is named "registry" without a
        // dot, so the lock file is the only name with that prefix that may stay.
        EXPECT_TRUE(name.rfind("registry.", 0) != 0 || name == "registry.lock") << name;
    }

    // Damage the store as another writer might have: bad lines are skipped,
    // the good ones survive, and nothing crashes.
    std::string text = pixvane::test::ReadFileBytes(store);
    // The added text opens the same key again, so its lines compete with the good ones.
    // "n"=dword:zz has no valid number and must not replace the 7, and hex(3):0g must not create
    // "x" at all.
    text +=
        "\n[HKEY_CURRENT_USER\\Software\\A]\n\"broken=\n\"n\"=dword:zz\n\"x\"=hex(3):0g\n"
        "[HKEY_NOWHERE\\X]\n\"y\"=dword:00000001\n\x01\x02garbage\n[unterminated\n";
    pixvane::test::WriteFileBytes(store, text);
    WaitForRecheck();
    std::string v;
    ASSERT_TRUE(registry::ReadString(HKEY_CURRENT_USER, "Software\\A", "keep", v));
    EXPECT_EQ("yes", v);
    DWORD n = 0;
    EXPECT_TRUE(registry::ReadDword(HKEY_CURRENT_USER, "Software\\A", "n", n));
    EXPECT_EQ(7u, n);
    EXPECT_FALSE(registry::ReadDword(HKEY_CURRENT_USER, "Software\\A", "x", n));

    // Four bytes without one usable line: the old values are gone, yet the store must still accept
    // a write and give it back. The length is passed because the text begins with NULs.
    pixvane::test::WriteFileBytes(store, std::string("\0\0\xff\xfe", 4));
    WaitForRecheck();
    EXPECT_FALSE(registry::ReadString(HKEY_CURRENT_USER, "Software\\A", "keep", v));
    EXPECT_TRUE(registry::WriteString(HKEY_CURRENT_USER, "Software\\A", "keep", "again"));
    EXPECT_TRUE(registry::ReadString(HKEY_CURRENT_USER, "Software\\A", "keep", v));
    EXPECT_EQ("again", v);
}

// Two processes writing at once lose none of each other's values, and each
// sees what the other wrote.
TEST(Registry, TwoProcessesShareTheStore) {
    // Both processes write 40 values under one key. A writer that saved only its own picture of
    // the store would drop the other's values, so each write has to take in what the file holds by
    // then.
    constexpr int kEach = 40;
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        bool ok = true;
        // The write stands before "&& ok", so later values are still written after one has failed.
        for (int i = 0; i < kEach; ++i)
            ok = registry::WriteDword(HKEY_CURRENT_USER, "Software\\Shared",
                                      "child" + std::to_string(i), static_cast<DWORD>(i)) &&
                 ok;
        // Leaves without running the remaining tests a second time in the child.
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(registry::WriteDword(HKEY_CURRENT_USER, "Software\\Shared",
                                         "parent" + std::to_string(i), static_cast<DWORD>(i)));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    WaitForRecheck();  // the child's last writes came after our last look
    for (int i = 0; i < kEach; ++i) {
        // 999 lies outside the written range 0 to 39, so a read that leaves v alone cannot pass
        // for a right value.
        DWORD v = 999;
        EXPECT_TRUE(registry::ReadDword(HKEY_CURRENT_USER, "Software\\Shared",
                                        "child" + std::to_string(i), v));
        EXPECT_EQ(static_cast<DWORD>(i), v);
        EXPECT_TRUE(registry::ReadDword(HKEY_CURRENT_USER, "Software\\Shared",
                                        "parent" + std::to_string(i), v));
    }
}

TEST(Registry, ReadsLookAtTheStoreFileOncePerInterval) {
    using namespace std::chrono;
    const char* key = "Software\\Cache";
    ASSERT_TRUE(registry::WriteDword(HKEY_CURRENT_USER, key, "n", 1));
    // Taken after the write, so the count covers only what the reads below cause.
    const auto statsBefore = registry::GetStoreCounters().fileStats;
    const auto start = steady_clock::now();
    DWORD v = 0;
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(registry::ReadDword(HKEY_CURRENT_USER, key, "n", v));
    const auto ms = duration_cast<milliseconds>(steady_clock::now() - start).count();
    const auto stats = registry::GetStoreCounters().fileStats - statsBefore;
    // One look at the start plus one for each full interval. If the loop lasts two and a half
    // intervals, the division gives 2 and the bound is 3, however many reads ran.
    EXPECT_LE(stats, static_cast<unsigned long>(ms / registry::kStoreRecheckMs + 1))
        << "10000 store reads in " << ms << " ms";

    // A write of this process is seen at once.
    ASSERT_TRUE(registry::WriteDword(HKEY_CURRENT_USER, key, "n", 2));
    ASSERT_TRUE(registry::ReadDword(HKEY_CURRENT_USER, key, "n", v));
    EXPECT_EQ(2u, v);

    // Another process's is seen after the interval.
    pid_t child = fork();
    ASSERT_NE(-1, child);
    // The child changes the file while the parent's picture of the store still says 2.
    if (child == 0)
        _exit(registry::WriteDword(HKEY_CURRENT_USER, key, "n", 3) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    WaitForRecheck();
    ASSERT_TRUE(registry::ReadDword(HKEY_CURRENT_USER, key, "n", v));
    EXPECT_EQ(3u, v);
}

// Windows' limits, 255-character key names and 512 levels, hold for the
// store file too: a 4 KB line of one deep key came back as a store of
// megabytes, each level holding its whole path.
TEST(Registry, KeysBeyondTheWindowsLimitsAreNeitherReadNorMade) {
    ASSERT_TRUE(registry::WriteString(HKEY_CURRENT_USER, "Software\\B", "keep", "yes"));
    fs::path store = registry::StoreFilePath();
    // Builds one key of 2000 levels below the root, far over the limit of 512. The second header
    // added below has a single name of 256 characters, one too many.
    std::string flood = "[HKEY_CURRENT_USER";
    for (int i = 0; i < 2000; ++i)
        flood += "\\a";
    pixvane::test::WriteFileBytes(store, pixvane::test::ReadFileBytes(store) + "\n" + flood +
                                             "]\n\"v\"=dword:00000001\n" + "[HKEY_CURRENT_USER\\" +
                                             std::string(256, 'n') + "]\n\"v\"=dword:00000001\n");
    WaitForRecheck();
    // This write saves the store again from what was read, which is how the refused keys leave the
    // file.
    ASSERT_TRUE(registry::WriteString(HKEY_CURRENT_USER, "Software\\B", "more", "x"));
    // The two added headers alone take 4019 and 276 bytes, 4295 together, so a file below 4096
    // cannot still hold both.
    EXPECT_LT(fs::file_size(store), 4096u);
    std::string v;
    EXPECT_TRUE(registry::ReadString(HKEY_CURRENT_USER, "Software\\B", "keep", v));
    HKEY key = nullptr;
    // Opening a name that is too long reports a missing key, while creating it below reports a bad
    // parameter.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_CURRENT_USER, std::string(256, 'n').c_str(), 0, KEY_READ, &key));

    std::string deep = "Software";
    // Counts from 1 because "Software" is already the first level: 1 + 511 = 512, the deepest key
    // allowed. One more "\a" must be refused.
    for (int i = 1; i < 512; ++i)
        deep += "\\a";
    for (const auto& [path, result] :
         {std::pair{deep, ERROR_SUCCESS}, std::pair{deep + "\\a", ERROR_INVALID_PARAMETER},
          std::pair{std::string(255, 'n'), ERROR_SUCCESS},
          std::pair{std::string(256, 'n'), ERROR_INVALID_PARAMETER}}) {
        EXPECT_EQ(result, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                          KEY_ALL_ACCESS, nullptr, &key, nullptr))
            << path.size();
        // Only a successful create gives a handle to close.
        if (result == ERROR_SUCCESS)
            RegCloseKey(key);
    }
}

// A section is a sub-key of the application's key and an entry is a value in it, so section and
// entry names ignore case as registry names do. A missing entry gives back the caller's default.
TEST(Profile, SectionsLiveUnderTheApplicationKey) {
    EXPECT_EQ("Software\\Talvex\\Pixvane", profile::ProfileKeyPath());
    EXPECT_EQ(42u, GetProfileInt("Settings", "Missing", 42));
    EXPECT_EQ("dflt", GetProfileString("Settings", "Missing", "dflt"));
    ASSERT_TRUE(WriteProfileInt("Settings", "Count", -3));
    ASSERT_TRUE(WriteProfileString("Settings", "Name", "Pixvane"));
    // The getter returns unsigned, so -3 comes back as 4294967293 and the expected value is cast
    // to match.
    EXPECT_EQ(static_cast<unsigned>(-3), GetProfileInt("Settings", "count", 0));
    EXPECT_EQ("Pixvane", GetProfileString("settings", "NAME", ""));
    DWORD raw = 0;
    // Read past the profile helpers, to show that the number is an ordinary DWORD value in the
    // section's key.
    EXPECT_TRUE(registry::ReadDword(HKEY_CURRENT_USER, "Software\\Talvex\\Pixvane\\Settings",
                                    "Count", raw));
    // The store lives where the user's config folder says.
    EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Talvex/Pixvane/registry",
              registry::StoreFilePath());
}
