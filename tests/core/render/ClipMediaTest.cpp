#include <gtest/gtest.h>

#include "core/render/ClipMedia.h"
#include "tests/core/render/ClipFixtures.h"
#include "tests/support/Ffmpeg.h"

using namespace cliptest;

namespace {

class ClipMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        picture = WriteJpeg(dir, "pic.JPG", 800, 600, TestPattern);
        pixvane::test::FfmpegOnce("-f lavfi -i testsrc=s=64x48:r=25 -t 10 -c:v mjpeg -q:v 5",
                                  dir / "clip.MOV");
    }
    // A target frame of one colour.
    ImageView* Target(int w, int h, DWORD colour) {
        target.Alloc(w, h, true);
        target.View()->Fill(colour);
        return target.View();
    }
    TempDir dir{"pxvn-media"};
    std::filesystem::path picture;
    PixelBlock target;
};

TEST_F(ClipMediaTest, OpensByExtensionAndCountsFrames) {
    pixvane::test::WriteFileBytes(dir / "song.mp3", std::string(1000, '\x55'));
    const struct {
        const char* file;
        BOOL ok;
        double rate;      // GetSourceFrameRate
        int frames, raw;  // GetFrameCount at 29.97 frames/s, and raw
    } cases[] = {
        {"pic.JPG", TRUE, 0, 1, 1},
        {"clip.MOV", TRUE, 25, 299, 250},
        {"song.mp3", FALSE, -1, 0, 0},
        {"", TRUE, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CClipMedia media(29.97);
        const std::string path = *c.file ? (dir / c.file).string() : "";
        EXPECT_EQ(media.Open(path.c_str(), nullptr), c.ok);
        EXPECT_NEAR(media.GetSourceFrameRate(), c.rate, 1e-6);
        EXPECT_EQ(media.GetFrameCount(FALSE), c.frames);
        EXPECT_EQ(media.GetFrameCount(TRUE), c.raw);
        const int size[2] = {64, 48};
        media.SetOutput(size, 1, 1.0);
        EXPECT_EQ(media.Draw(0, Target(64, 48, 0)), bool(c.rate >= 0));
    }
}

TEST_F(ClipMediaTest, PicturesAreDecodedForTheOutputSize) {
    CClipMedia media(25);
    ASSERT_TRUE(media.Open(picture.c_str(), nullptr));
    EXPECT_EQ(media.GetPipeline(), nullptr);  // no output yet
    EXPECT_EQ(media.GetSource()->GetSourceView().GetWidth(), 800);
    const int size[2] = {200, 120};
    ASSERT_TRUE(media.SetOutput(size, 1, 1.0));
    const CFrameSrc* decoded = media.GetSource();
    EXPECT_EQ(decoded->GetSourceView().GetWidth(), 160);
    EXPECT_EQ(decoded->GetSourceView().GetHeight(), 120);
    // A new pixel aspect alone builds the pipeline again without decoding.
    ASSERT_TRUE(media.SetOutput(size, 1, 16.0 / 15));
    EXPECT_EQ(media.GetSource(), decoded);
    EXPECT_DOUBLE_EQ(media.GetPipeline()->GetPixelAspect(), 16.0 / 15);
    // Settings made before the build survive it.
    EXPECT_FALSE(CClipMedia(25).SetCropRect(0, 0, 0.5, 0.5));
    ASSERT_TRUE(media.SetCropRect(0.25, 0, 0.5, 1));
    EXPECT_EQ(Str(media.GetSource()->GetCropRect()), Str(RECT{80, 0, 160, 120}));
    const int smaller[2] = {100, 60};
    ASSERT_TRUE(media.SetOutput(smaller, 1, 1.0));
    EXPECT_EQ(media.GetSource()->GetSourceView().GetWidth(), 80);
    EXPECT_EQ(Str(media.GetSource()->GetCropRect()), Str(RECT{40, 0, 80, 60}));
}

TEST_F(ClipMediaTest, CoverFitCutsTheCropToTheBox) {
    CClipMedia media(25);
    const int size[2] = {400, 300};
    ASSERT_TRUE(media.SetOutput(size, 1, 1.0));
    ASSERT_TRUE(media.Open(picture.c_str(), nullptr));  // 400 x 300 decoded, fit 2
    const double pos[2] = {0, 0}, wide[2] = {1, 0.5};
    media.SetPlacement(pos, wide, 0, 1);
    // A box twice as wide as the picture: half its height around the centre.
    EXPECT_EQ(Str(media.GetSource()->GetCropRect()), Str(RECT{0, 75, 400, 225}));
    double x, y, sx, sy, r, o;
    media.GetPipeline()->GetInternalPlacement(&x, &y, &sx, &sy, &r, &o);
    // Both scales equal: the cut crop covers the box (400 x 150) at 1:1.
    EXPECT_NEAR(sx, 1.0, 1e-12);
    EXPECT_NEAR(sy, 1.0, 1e-12);
    ImageView* t = Target(400, 300, 0xFF000000u);
    ASSERT_TRUE(media.Draw(0, t));
    EXPECT_NE(PixelAt(*t, 200, 80), 0xFF000000u);
    EXPECT_EQ(PixelAt(*t, 200, 70), 0xFF000000u);
}

TEST_F(ClipMediaTest, LogoSitsInTheCornerWithItsShadowLaidOnce) {
    // A half-transparent logo with a soft edge, as the director's overlay
    // places it: reference height 576, aligned into the top-right corner.
    const auto logo = WritePng(dir, "logo.png", 120, 60, [](int x, int y) {
        const int a = std::min({x, y, 119 - x, 59 - y, 10}) * 20 + 40;
        return std::uint32_t(a) << 24 | 0xF0C020u;
    });
    const int size[2] = {720, 576};
    auto draw = [&](BOOL shadow, DWORD background, int frames) {
        CClipMedia media(0);
        EXPECT_TRUE(media.Open(logo.c_str(), nullptr));
        EXPECT_TRUE(media.SetOutput(size, 1, 1.0));
        EXPECT_TRUE(media.SetFit(4, 576));
        EXPECT_TRUE(media.SetAlign(1));
        EXPECT_EQ(media.SetShadow(shadow), TRUE);
        const double pos[2] = {0.5, 0.5}, one[2] = {1, 1};
        media.SetPlacement(pos, one, 0, 1);
        std::vector<std::uint32_t> last;
        for (int f = 0; f < frames; ++f) {
            ImageView* t = Target(720, 576, background);
            EXPECT_TRUE(media.Draw(f, t));
            last.clear();
            for (int y = 0; y < 100; ++y)
                for (int x = 560; x < 720; ++x)
                    last.push_back(PixelAt(*t, x, y));
        }
        return last;
    };
    // Over black, a black shadow changes nothing: the logo keeps its own
    // colours at every edge, on the first frame and every later one.
    const auto plain = draw(FALSE, 0xFF000000u, 1);
    EXPECT_EQ(draw(TRUE, 0xFF000000u, 1), plain);
    EXPECT_EQ(draw(TRUE, 0xFF000000u, 3), plain);
    // The logo's right and top edges lie on the frame's.
    const auto at = [&](int x, int y) { return plain[std::size_t(y) * 160 + (x - 560)]; };
    EXPECT_NE(at(719, 30), 0xFF000000u);
    EXPECT_NE(at(660, 0), 0xFF000000u);
    EXPECT_EQ(at(719, 61), 0xFF000000u);
    EXPECT_EQ(at(598, 30), 0xFF000000u);
    // Over white, the shadow shows below the logo.
    const auto lit = draw(TRUE, 0xFFFFFFFFu, 2);
    EXPECT_LT(Channel(lit[std::size_t(64) * 160 + 100], 0), 230);
}

}  // namespace
