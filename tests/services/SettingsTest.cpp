/*
 * Checks that settings, folders, account passwords and cached registry strings survive the trip
 * into the store and back. Many values are written by one route and read by another: a float comes
 * back as a profile integer, and a CRegString on the full key path sees what the settings
 * functions wrote. The tests use the same Settings section and profile folder, so an entry or key
 * changed by one can be seen by another that runs in the same store. The account tests save what
 * they load, and the folder tests look at the disk as well as at the returned path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/RegString.h"
#include "services/Settings.h"
#include "platform/win/Profile.h"
#include "platform/win/Registry.h"
#include "platform/win/XdgPaths.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace pixvane;

TEST(Settings, KindsAndDefaults) {
    EXPECT_EQ(7, GetSettingInt("Nothing", 7));
    EXPECT_EQ("dflt", GetSettingString("Nothing", "dflt"));
    // AudioFade must still be unset here, because the write further down leaves 1.0 in the store.
    EXPECT_FLOAT_EQ(4.0f, GetSettingFloat("AudioFade", 4.0f));

    // Floats are the bit pattern of the single-precision value.
    ASSERT_TRUE(WriteSettingFloat("F1", 4.0f));
    ASSERT_TRUE(WriteSettingFloat("F2", 0.05f));
    // 4.0 is 1.0 times 2 to the power 2: the exponent field is 127 + 2 = 129 and the fraction is
    // zero, which gives 0x40800000.
    EXPECT_EQ(0x40800000u, GetProfileInt("Settings", "F1", 0));
    EXPECT_EQ(0x3D4CCCCDu, GetProfileInt("Settings", "F2", 0));
    // Writing the pattern of 1.0 as a plain integer shows that float and integer settings share
    // one kind of entry.
    WriteSettingInt("AudioFade", 0x3F800000);
    EXPECT_FLOAT_EQ(1.0f, GetSettingFloat("AudioFade", 4.0f));

    WriteSettingInt("Neg", -5);
    EXPECT_EQ(-5, GetSettingInt("Neg", 0));
    WriteSettingString("S", "text");
    // Written as "S" and read as "s": entry names do not depend on case.
    EXPECT_EQ("text", GetSettingString("s", ""));
    // A string entry read as an integer gives the default.
    EXPECT_EQ(3, GetSettingInt("S", 3));
}

TEST(Settings, AppFolders) {
    std::string program;
    GetProgramFolder(program);
    ASSERT_FALSE(program.empty());
    EXPECT_EQ('/', program.back());

    // The old text shows that a refused number empties the path instead of leaving it alone.
    std::string path = "unchanged";
    EXPECT_FALSE(GetAppFolder(10, path));
    EXPECT_EQ("", path);

    ASSERT_TRUE(GetAppFolder(9, path));
    // The file name is simply appended, which works because the program folder ends with a slash.
    EXPECT_EQ(program + "Face.db", path);
    EXPECT_FALSE(fs::is_directory(path));  // a file entry: no folder is made for it

    std::string local = xdg::LocalDataFolder() + "/Talvex/Pixvane/";
    ASSERT_TRUE(GetAppFolder(3, path));
    EXPECT_EQ(local + "panzoom/", path);
    EXPECT_TRUE(fs::is_directory(path));
    // Entry 8 names a file like entry 9, but below the user's data folder. Asking for its path
    // must not create the file.
    ASSERT_TRUE(GetAppFolder(8, path));
    EXPECT_EQ(local + "MusicNorm.db", path);
    EXPECT_FALSE(fs::exists(path));

    ASSERT_TRUE(GetAppFolder(2, path));
    EXPECT_EQ(program + "plugins/", path);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(GetAppFolder(6, path));  // reserved: no folder is made
}

TEST(Settings, UserFolders) {
    std::string path;
    ASSERT_TRUE(GetUserFolder(0, path, FALSE));
    EXPECT_TRUE(fs::is_directory(path));
    ASSERT_TRUE(GetUserFolder(3, path, FALSE));
    EXPECT_NE(std::string::npos, path.find("/Pixvane/ZedodIza/")) << path;
    ASSERT_TRUE(GetUserFolder(4, path, FALSE));
    // "Pixvane/" is eight characters long, so this compares the very end of the path.
    EXPECT_EQ("Pixvane/", path.substr(path.size() - 8)) << path;

    // A remembered folder wins and is made when missing.
    pixvane::test::TempDir dir;
    // Two levels are missing, so the call has to make the parent as well. The path comes back as
    // it was picked, with no slash added.
    std::string picked = (dir / "picked/deeper").string();
    SetUserFolder(0, picked);
    EXPECT_EQ(picked, GetSettingString("UpathImg", ""));
    ASSERT_TRUE(GetUserFolder(0, path, TRUE));
    EXPECT_EQ(picked, path);
    EXPECT_TRUE(fs::is_directory(picked));
    EXPECT_FALSE(GetUserFolder(5, path, TRUE));
}

TEST(Settings, AccountsNeverStoreTheClearPassword) {
    std::string user, pass;
    EXPECT_FALSE(LoadAccountSettings("Site", user, pass));

    SaveAccountSettings("Site", "alice", "s3cret!");
    // An account is two string entries, its name followed by " User" and " Pass".
    std::string stored = GetSettingString("Site Pass", "");
    EXPECT_EQ(std::string::npos, stored.find("s3cret")) << stored;
    EXPECT_EQ("alice", GetSettingString("Site User", ""));
    ASSERT_TRUE(LoadAccountSettings("Site", user, pass));
    EXPECT_EQ("alice", user);
    EXPECT_EQ("s3cret!", pass);
    // Nor does the store file hold it anywhere.
    EXPECT_EQ(std::string::npos,
              pixvane::test::ReadFileBytes(registry::StoreFilePath()).find("s3cret"));

    // Remembering turned off.
    SaveAccountSettings("Site", "", "");
    EXPECT_FALSE(LoadAccountSettings("Site", user, pass));
    // The default "x" tells an empty entry from a missing one: the password entry is still there
    // and holds nothing.
    EXPECT_EQ("", GetSettingString("Site Pass", "x"));

    // Only the user name: FALSE, but the name is filled.
    WriteSettingString("Only User", "bob");
    EXPECT_FALSE(LoadAccountSettings("Only", user, pass));
    EXPECT_EQ("bob", user);
}

TEST(Settings, OldRotatedPasswordIsReadAndSealedAtOnce) {
    // "Hello, World~" in the old rotated form.
    WriteSettingString("Old User", "carol");
    WriteSettingString("Old Pass", "w6==@[ (@C=5O");
    std::string user, pass;
    // The first load both returns the password and rewrites the entry. The second then reads the
    // new form, so loading has to tell the two forms apart.
    ASSERT_TRUE(LoadAccountSettings("Old", user, pass));
    EXPECT_EQ("Hello, World~", pass);
    std::string stored = GetSettingString("Old Pass", "");
    EXPECT_NE("w6==@[ (@C=5O", stored);
    ASSERT_TRUE(LoadAccountSettings("Old", user, pass));
    EXPECT_EQ("Hello, World~", pass);
}

TEST(Settings, PasswordSealedByAnotherUserLoadsEmpty) {
    SaveAccountSettings("Other", "dave", "pw");
    std::string sealed = GetSettingString("Other Pass", "");
    // Without the key the sealed entry cannot be opened. Passwords sealed earlier in this profile
    // are lost with it, so a test can count only on those it saves afterwards.
    fs::remove(xdg::ProfileFolder() + "/userkey");  // as if another user's key
    std::string user, pass = "junk";
    EXPECT_FALSE(LoadAccountSettings("Other", user, pass));
    EXPECT_EQ("dave", user);
    // The password is cleared, not left at "junk", while the user name is still filled although
    // the load fails.
    EXPECT_EQ("", pass);
}

TEST(RegString, PathSplitting) {
    struct Case {
        const char* path;
        const char* keyPath;
        const char* valueName;
    } cases[] = {
        {"Software\\A\\B", "Software\\A", "B"},
        {"Software\\A\\B\\", "Software\\A\\B", ""},
        {"NoBackslash", "", "NoBackslash"},
        {"\\\\Software\\\\A\\\\\\B", "Software\\\\A", "B"},
    };
    // The last backslash divides key from value, so a path ending in one has an empty value name.
    // Leading backslashes and the whole run at the split are dropped, but a doubled one inside the
    // key path stays.
    for (const auto& c : cases) {
        CRegValue v(c.path, HKEY_CURRENT_USER);
        EXPECT_EQ(c.keyPath, v.GetKeyPath()) << c.path;
        EXPECT_EQ(c.valueName, v.GetValueName()) << c.path;
    }
}

TEST(RegString, CachesAndWritesOnlyChanges) {
    CRegString s("Software\\Talvex\\Pixvane\\Settings\\BaseDir", "default");
    EXPECT_EQ("default", s.GetValue());
    // Falling back to the default does not count as having read the value.
    EXPECT_FALSE(s.IsRead());

    // Counted where writes reach the store, which itself drops a write of
    // the value it already holds.
    auto writes = [] { return registry::GetStoreCounters().valueWrites; };
    // Only differences are compared, since the counter also holds earlier writes.
    auto before = writes();
    s = "/opt/pixvane/";
    EXPECT_EQ(before + 1, writes());
    EXPECT_TRUE(s.IsRead());
    EXPECT_EQ("/opt/pixvane/", GetSettingString("BaseDir", ""));
    s = "/opt/pixvane/";  // unchanged: nothing written
    EXPECT_EQ(before + 1, writes());
    // The third argument turns the cache off both ways: equal values are still written, and reads
    // go to the store.
    CRegString always("Software\\Talvex\\Pixvane\\Settings\\BaseDir", "", true);
    always = "/opt/pixvane/";  // forced: written again
    EXPECT_EQ(before + 2, writes());

    // Another writer changes the value: the cache keeps its copy unless forced.
    WriteSettingString("BaseDir", "/elsewhere/");
    EXPECT_EQ("/opt/pixvane/", s.GetValue());
    CRegString forced("Software\\Talvex\\Pixvane\\Settings\\BaseDir", "", true);
    EXPECT_EQ("/elsewhere/", forced.GetValue());
    // A second outside change shows that a forced string reads the store again on later calls, not
    // just on its first.
    WriteSettingString("BaseDir", "/third/");
    EXPECT_EQ("/third/", forced.GetValue());
}
