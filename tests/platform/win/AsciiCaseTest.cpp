#include "platform/win/AsciiCase.h"

#include <gtest/gtest.h>

using pixvane::ascii::EqualsNoCase;
using pixvane::ascii::Lower;
using pixvane::ascii::ToUpper;

// Only A-Z and a-z fold: bytes of UTF-8 letters and the Latin-1 range stay as
// they are, so no locale can make two different names equal.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Settings\\UpathImg", "SETTINGS\\upathimg", true},
        {"photo.JPG", "photo.jpg", true},
        {"@[`{", "`{@[", false},                // the neighbours of the letter ranges
        {"caf\xc3\xa9", "CAF\xc3\x89", false},  // é and É
        {"\xc0", "\xe0", false},                // Latin-1 À and à
        {"abc", "abcd", false},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, EqualsNoCase(c.a, c.b)) << c.a << " / " << c.b;
    EXPECT_EQ("caf\xc3\x89 i.jpg", Lower("CAF\xc3\x89 I.JPG"));
    EXPECT_EQ('I', ToUpper('i'));
    EXPECT_EQ('\xe9', ToUpper('\xe9'));
}
