/*
 * Checks texts and pictures that are looked up by number. The first test calls LoadText with no
 * load before it, the second loads a table file it writes itself, and the third inspects the
 * pixels of bitmaps and icons. The text table is state shared behind free functions: after
 * LoadTextTable succeeds, LoadText answers from that file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resources/Bitmaps.h"
#include "resources/ResourceLibrary.h"
#include "resources/StartupPictures.h"
#include "tests/support/TempDir.h"

using namespace pixvane;

TEST(ResourceLibrary, TableBesideTheProgramIsReadOnFirstUse) {
    std::string text;
    ASSERT_TRUE(res::LoadText(57344, text));
    EXPECT_EQ("Pixvane", text);
    // A failed lookup also empties the output, so the text of the previous call does not linger.
    EXPECT_FALSE(res::LoadText(1, text));
    EXPECT_EQ("", text);
}

TEST(ResourceLibrary, EntriesEscapesAndBadLines) {
    pixvane::test::TempDir dir;
    auto file = dir / "t.strings";
    // Entry 11 ends in CRLF, and the carriage return must not become part of the text. Entry 12 is
    // empty but present, so its lookup succeeds, unlike that of a missing number.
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
    // 4294967296 is 2 to the 32nd, which would wrap to 0 in 32 bits. Finding nothing at 0 shows
    // that the line was rejected and not wrapped.
    EXPECT_FALSE(res::LoadText(0, t));
    // A missing file leaves the loaded table alone.
    EXPECT_FALSE(res::LoadTextTable((dir / "none").string()));
    EXPECT_TRUE(res::LoadText(10, t));
}

// The album views' placeholders and badges, and the clear button's cross:
// each number gives its picture at the size the views lay out, and the
// icons have a real mask.
TEST(ResourceLibrary, AlbumPicturesAndBadges) {
    struct Case {
        unsigned id;
        bool icon;
        int size;
    };
    const Case cases[] = {{173, false, 96}, {206, false, 96}, {182, false, 96},
                          {183, false, 16}, {229, true, 16},  {230, true, 16},
                          {212, true, 16}};
    std::vector<std::vector<std::uint32_t>> seen;
    for (const Case& c : cases) {
        res::Bitmap b;
        ASSERT_TRUE(c.icon ? res::LoadIconPicture(c.id, b) : res::LoadBitmap(c.id, b)) << c.id;
        EXPECT_EQ(b.width, c.size) << c.id;
        EXPECT_EQ(b.height, c.size) << c.id;
        int clear = 0, drawn = 0;
        for (std::uint32_t px : b.pixels) {
            // Alpha is the top byte of a pixel: 0xFF000000 gives 255, fully drawn.
            const std::uint32_t a = px >> 24;
            EXPECT_TRUE(a == 0 || a == 255) << c.id;  // a mask has no half measures
            (a == 0 ? clear : drawn)++;
        }
        if (c.size == 96)
            EXPECT_EQ(clear, 0) << c.id;  // thumbnails are opaque
        else
            EXPECT_TRUE(clear > 0 && drawn > 0) << c.id;
        // Compares with every earlier picture, so two numbers that yield the same pixels fail
        // here.
        for (const auto& other : seen)
            EXPECT_NE(other, b.pixels) << c.id;
        seen.push_back(b.pixels);
    }
    res::Bitmap none;
    EXPECT_FALSE(res::LoadIconPicture(231, none));
}
