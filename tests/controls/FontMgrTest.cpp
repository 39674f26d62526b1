/*
 * Checks that the shared font manager hands back the same handle for a repeated request, and that
 * the fonts it makes carry the requested face, weight, underline and height.
 */
#include "controls/FontMgr.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(FontMgr, SameRequestSameFontEachFaceNumberItsOwn) {
    CFontMgr& fonts = CFontMgr::Instance();
    HFONT arial = fonts.GetFont(2, 8, false, false);
    ASSERT_NE(arial, nullptr);
    EXPECT_EQ(fonts.GetFont(2, 8, false, false), arial);
    HFONT buttons = fonts.GetFont(0, 8, false, false), combos = fonts.GetFont(1, 8, false, false);
    // Faces 0 and 1 get separate handles even at the same size and style.
    EXPECT_NE(buttons, combos);

    struct Case {
        int face, points;
        bool bold, underline;
        const char* name;
        LONG weight;
        BYTE underlined;
    };
    for (const Case& c : {Case{2, 8, false, false, "Arial", FW_NORMAL, 0},
                          Case{0, 8, false, false, "Verdana", FW_NORMAL, 0},
                          Case{2, 10, true, false, "Arial", FW_BOLD, 0},
                          Case{2, 8, false, true, "Arial", FW_NORMAL, 1}}) {
        LOGFONT lf{};
        ASSERT_TRUE(
            GetObject(fonts.GetFont(c.face, c.points, c.bold, c.underline), sizeof lf, &lf));
        EXPECT_STREQ(lf.lfFaceName, c.name);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(lf.lfUnderline, c.underlined);
        // Negative heights measure the character, not the cell. MulDiv rounds: 8 points give -11,
        // 10 points give -13.
        EXPECT_EQ(lf.lfHeight, -MulDiv(c.points, 96, 72)) << c.points << " points at 96 dpi";
    }
    EXPECT_EQ(CFontMgr::Key(2, 10, true, true), -420);
}
