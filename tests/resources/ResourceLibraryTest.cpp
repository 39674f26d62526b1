#include <gtest/gtest.h>

#include "resources/ResourceLibrary.h"
#include "tests/support/TempDir.h"

using namespace pixvane;

TEST(ResourceLibrary, TableBesideTheProgramIsReadOnFirstUse) {
    std::string text;
    ASSERT_TRUE(res::LoadText(57344, text));
    EXPECT_EQ("Pixvane", text);
    EXPECT_FALSE(res::LoadText(1, text));
    EXPECT_EQ("", text);
}

TEST(ResourceLibrary, EntriesEscapesAndBadLines) {
    pixvane::test::TempDir dir;
    auto file = dir / "t.strings";
    pixvane::test::WriteFileBytes(file,
                                  "# comment\n"
                                  "10\tplain\n"
                                  "11\tline\\nbreak\\ttab\\\\slash\r\n"
                                  "12\t\n"
                                  "x13\tbad number\n"
                                  "-14\tnegative\n"
                                  "no tab here\n"
                                  "10\tlater wins\n"
                                  "4294967296\ttoo big\n");
    ASSERT_TRUE(res::LoadTextTable(file.string()));
    std::string t;
    EXPECT_TRUE(res::LoadText(10, t));
    EXPECT_EQ("later wins", t);
    EXPECT_TRUE(res::LoadText(11, t));
    EXPECT_EQ("line\nbreak\ttab\\slash", t);
    EXPECT_TRUE(res::LoadText(12, t));
    EXPECT_EQ("", t);
    EXPECT_FALSE(res::LoadText(13, t));
    EXPECT_FALSE(res::LoadText(14, t));
    EXPECT_FALSE(res::LoadText(0, t));
    // A missing file leaves the loaded table alone.
    EXPECT_FALSE(res::LoadTextTable((dir / "none").string()));
    EXPECT_TRUE(res::LoadText(10, t));
}
