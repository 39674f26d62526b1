#include <gtest/gtest.h>

#include "services/DecoratedString.h"

TEST(DecoratedString, FlagsApplyInOrder) {
    struct Case {
        unsigned char flags;
        const char* expected;
    } cases[] = {
        {0x00, "Name"},
        {0x01, "(Name)"},
        {0x02, "[Name]"},
        {0x03, "(Name)"},  // parentheses win
        {0x04, " Name "},
        {0x01 | 0x04 | 0x08, " (Name) :"},
        {0x08 | 0x10 | 0x20, "Name:...."},
        {0x10 | 0x20, "Name...."},
        {0x40, "NAME"},
        {0x80, "name"},
        {0x40 | 0x80, "name"},  // lower case wins
        {0xFF, " (name) :...."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, DecorateString("Name", c.flags)) << int(c.flags);
    // Case conversion is not limited to ASCII.
    EXPECT_EQ("ÉTÉ", DecorateString("été", 0x40));
}

TEST(DecoratedString, FromTheResourceTable) {
    EXPECT_EQ("Pixvane", LoadDecoratedString(57344, 0));
    EXPECT_EQ("[PIXVANE]", LoadDecoratedString(57344, 0x42));
    // A missing text is empty and still decorated.
    EXPECT_EQ("()", LoadDecoratedString(1, 0x01));
    EXPECT_EQ("", LoadDecoratedString(1, 0));
}

TEST(DecoratedString, FillTextArgTakesTheFirstPlaceholderOnly) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Album %d", "Album 7"},
        {"Encoding %s", "Encoding 7"},
        {"%i and %u", "7 and %u"},  // one argument: later placeholders stay
        {"100%% of %s", "100% of 7"},
        {"%x %n %", "%x %n %"},  // never a printf format
        {"no placeholder", "no placeholder"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, FillTextArg(c.text, "7")) << c.text;
    // An argument that looks like a placeholder is not filled again.
    EXPECT_EQ("%d and %s", FillTextArg("%s and %s", "%d"));
    // Several arguments go in order in one pass: a file name holding "%s" stays
    // as it is and the album still gets its place.
    EXPECT_EQ("The file \"/a%sb.jpg\" of the album \"Spring\" at 50%",
              FillTextArgs("The file \"%s\" of the album %s at 50%%", {"/a%sb.jpg", "\"Spring\""}));
}
