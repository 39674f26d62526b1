/*
 * Checks that a secret sealed by protect comes back unchanged for the same user, and that altered,
 * cut or foreign data is refused. The key is a file under the folder XDG_CONFIG_HOME names, so
 * pointing that variable elsewhere plays another user.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/win/DataProtect.h"
#include "platform/win/XdgPaths.h"
#include "tests/support/TempDir.h"

using namespace pixvane;

TEST(DataProtect, SealsAndOpensOnlyUntouchedDataOfThisUser) {
    const std::string secret = "p\xc3\xa4ssw0rd with spaces";
    std::string text;
    ASSERT_TRUE(protect::ProtectToText(secret, text));
    EXPECT_TRUE(protect::IsProtectedText(text));
    EXPECT_EQ(std::string::npos, text.find("ssw0rd"));
    std::string back;
    ASSERT_TRUE(protect::UnprotectText(text, back));
    EXPECT_EQ(secret, back);

    // Two seals of one secret differ (fresh nonce).
    std::string again;
    ASSERT_TRUE(protect::ProtectToText(secret, again));
    EXPECT_NE(text, again);

    // Any change is refused.
    std::string sealed;
    ASSERT_TRUE(protect::Protect(secret, sealed));
    // Flips one bit in every seventh byte, from the first on. XOR with 0x20 changes any byte
    // value, so each copy really differs.
    for (size_t i = 0; i < sealed.size(); i += 7) {
        std::string bad = sealed;
        bad[i] = static_cast<char>(bad[i] ^ 0x20);
        EXPECT_FALSE(protect::Unprotect(bad, back)) << i;
    }
    EXPECT_FALSE(protect::Unprotect(sealed.substr(0, 10), back));
    EXPECT_FALSE(protect::UnprotectText("PXVNDP1:!!notbase64", back));
    EXPECT_FALSE(protect::UnprotectText("plain", back));

    // The key file is the user's alone.
    struct stat st {};
    ASSERT_EQ(0, ::stat((xdg::ProfileFolder() + "/userkey").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    // Another user's profile (another key) cannot open it.
    pixvane::test::TempDir other;
    // Copied into a string, since setenv may invalidate the pointer getenv returned.
    std::string saved = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", other.str().c_str(), 1);
    EXPECT_FALSE(protect::UnprotectText(text, back));
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_TRUE(protect::UnprotectText(text, back));
}

TEST(DataProtect, RefusesAKeyOthersCanRead) {
    std::string text;
    ASSERT_TRUE(protect::ProtectToText("x", text));
    std::string key = xdg::ProfileFolder() + "/userkey";
    // Once group and others can read the key file, both opening old data and sealing new data must
    // fail.
    ASSERT_EQ(0, ::chmod(key.c_str(), 0644));
    std::string back;
    EXPECT_FALSE(protect::UnprotectText(text, back));
    EXPECT_FALSE(protect::ProtectToText("y", text));
}
