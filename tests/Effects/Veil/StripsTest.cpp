// The strip tool run once over each built library into a temporary folder;
// the strips are kept in $PIXVANE_TEST_KEEP/<test name>/ for a person to see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/Effects/Veil/VeilTest.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Width and height from a PNG file's header, or {0, 0}.
std::pair<int, int> PngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (!in || std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0)
        return {0, 0};
    auto be = [&](int at) { return h[at] << 24 | h[at + 1] << 16 | h[at + 2] << 8 | h[at + 3]; };
    return {be(16), be(20)};
}

void Keep(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        pixvane::test::KeepForLooking(entry.path());
}

}  // namespace

TEST(EffectStrips, WritesAFiveFrameStripOfEveryTransitionAndMultiPictureEffect) {
    pixvane::test::TempDir out("pxvn-strips");
    // A multi-picture strip has a row for each of 1, 4 and 12 pictures.
    struct Lib {
        const char* name;
        int effects, rows;
    } libs[] = {{"Veilshift", 35, 1}, {"Veilmask", 21, 1}, {"Mosaro", 22, 3}};
    for (const Lib& lib : libs) {
        const fs::path dir = out / lib.name;
        const std::string cmd = std::string("'") + PIXVANE_EFFECT_STRIPS + "' '" +
                                veiltest::BuiltPlugin(lib.name).string() + "' '" + dir.string() +
                                "' 96 54 20 > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        int strips = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(PngSize(entry.path()),
                      std::make_pair(5 * 96 + 4 * 4, lib.rows * 54 + (lib.rows - 1) * 4))
                << entry.path();
            ++strips;
        }
        EXPECT_EQ(strips, lib.effects) << lib.name;
    }
    EXPECT_TRUE(fs::exists(out / "Veilshift" / "0_Fade Plugin.png"));
    EXPECT_TRUE(fs::exists(out / "Mosaro" / "16_Flow Zoom.png"));
    Keep(out.path());
}
