// The decorations the program ships in its borders folder, each drawn on a
// picture clip as a slide shows it: every set keeps the middle of the
// picture, and each cuts or covers its edge where its design says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/render/ClipPipeline.h"
#include "services/Settings.h"
#include "tests/core/render/ClipFixtures.h"

using namespace cliptest;

namespace {

constexpr std::uint32_t kBlue = 0xFF3060C0u;

// Draws the clip of picture with the overlays on a 480 x 360 frame.
ImageView* DrawDecorated(CFrameSrcImage& src, std::unique_ptr<CClipAdjImage>& clip,
                         const std::string& frame, const std::string& mask) {
    const int size[2] = {480, 360};
    clip = std::make_unique<CClipAdjImage>(size, 1, 1.0, &src, 4, 360, 0);
    clip->SetEndFrame(1);
    if (!frame.empty() || !mask.empty())
        EXPECT_TRUE(clip->SetOverlayFiles(frame.empty() ? nullptr : frame.c_str(),
                                          mask.empty() ? nullptr : mask.c_str()));
    const double centre[2] = {0, 0}, one[2] = {1, 1};
    clip->SetPlacement(centre, one, 0, 1);
    ImageView* out = nullptr;
    RECT dirty;
    EXPECT_TRUE(clip->Draw(0, &out, &dirty));
    return out;
}

// The frame over mid grey, as a PPM for a person to look at.
void Keep(const ImageView& v, const TempDir& dir, const std::string& name) {
    pixvane::test::Raster r{v.GetWidth(), v.GetHeight(), 3, {}};
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const std::uint32_t p = PixelAt(v, x, y);
            const int under = 128 * (255 - Alpha(p)) / 255;  // premultiplied over grey
            for (int shift : {16, 8, 0})
                r.data.push_back(std::uint8_t(std::min(255, Channel(p, shift) + under)));
        }
    const auto file = dir / (name + ".ppm");
    pixvane::test::WritePnm(file, r);
    pixvane::test::KeepForLooking(file);
}

TEST(Borders, EveryShippedSetDecoratesAPictureClip) {
    std::string folder;
    ASSERT_TRUE(GetAppFolder(1, folder));
    TempDir dir{"pxvn-borders"};
    // A 400 x 300 picture of one colour, shown at its own size.
    const auto picture = WritePng(dir, "pic.png", 400, 300, [](int, int) { return kBlue; });
    CFrameSrcImage src;
    ASSERT_TRUE(src.LoadPicture(picture.c_str(), nullptr, 0, 0, 0));
    std::unique_ptr<CClipAdjImage> clip;
    // The picture's first whole pixels: it lands half a pixel off the grid,
    // so its edge pixels are part covered.
    const ImageView* plain = DrawDecorated(src, clip, "", "");
    int left = 0, top = 0;
    while (left < 480 && PixelAt(*plain, left, 180) != kBlue)
        ++left;
    while (top < 360 && PixelAt(*plain, 240, top) != kBlue)
        ++top;
    ASSERT_EQ(PixelAt(*plain, left + 398, top + 298), kBlue);

    enum Kind { kPicture, kCut, kCover };
    const struct {
        const char* name;
        double fx, fy;  // a point of the picture, in parts of its size
        Kind kind;
    } cases[] = {
        {"Classic", 0.02, 0.5, kCover}, {"Classic", 0.0, 0.0, kCover},
        {"Deckle", 0.0, 0.0, kCut},     {"Deckle", 0.04, 0.5, kCover},
        {"Film", 0.0325, 0.0467, kCut}, {"Film", 0.5, 0.02, kCover},
        {"Film", 0.5, 0.2, kPicture},   {"Gold", 0.025, 0.5, kCover},
        {"Gold", 0.1, 0.1, kPicture},   {"Line", 0.03, 0.5, kCover},
        {"Line", 0.01, 0.5, kPicture},  {"Oval", 0.0, 0.0, kCut},
        {"Oval", 0.5, 0.0, kCut},       {"Rounded", 0.0, 0.0, kCut},
        {"Rounded", 0.5, 0.01, kCover}, {"Soft", 0.0, 0.0, kCut},
        {"Soft", 0.5, 0.005, kCut},     {"Soft", 0.5, 0.3, kPicture},
    };
    for (const char* name :
         {"Classic", "Deckle", "Film", "Gold", "Line", "Oval", "Rounded", "Soft"}) {
        SCOPED_TRACE(name);
        const std::string base = folder + name;
        const ImageView* out = DrawDecorated(src, clip, base + "_FRAME.png", base + "_MASK.png");
        ASSERT_NE(out, nullptr);
        Keep(*out, dir, name);
        const int cx = left + 200, cy = top + 150;
        EXPECT_EQ(PixelAt(*out, cx, cy), kBlue);
        for (const auto& c : cases) {
            if (std::string(c.name) != name)
                continue;
            SCOPED_TRACE(std::to_string(c.fx) + ", " + std::to_string(c.fy));
            const std::uint32_t p = PixelAt(*out, left + std::min(int(c.fx * 400), 399),
                                            top + std::min(int(c.fy * 300), 299));
            switch (c.kind) {
                case kPicture:
                    EXPECT_EQ(p, kBlue);
                    break;
                case kCut:
                    EXPECT_LT(Alpha(p), 16);
                    break;
                case kCover:
                    // Opaque or nearly, and not the picture's blue.
                    EXPECT_GT(Alpha(p), 100);
                    EXPECT_GT(std::abs(Channel(p, 0) - 0xC0) + std::abs(Channel(p, 16) - 0x30), 60);
                    break;
            }
        }
    }
}

}  // namespace
