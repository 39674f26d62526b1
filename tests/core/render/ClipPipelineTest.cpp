#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Simdora/CPU.h"
#include "core/render/ClipPipeline.h"
#include "tests/core/render/ClipFixtures.h"

using namespace cliptest;

// Counts the allocations of this program while a test asks for it.
static std::atomic<bool> g_counting{false};
static std::atomic<int> g_allocations{0};

void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed))
        ++g_allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Fit factors worked out as "the largest (contain) or smallest (cover)
// scale at which the crop's display size fits the frame".
void FitFactors(int mode, int ref, int W, int H, double pa, double cw, double ch, double r,
                int code, bool otherRows, double* fx, double* fy) {
    double fw = W * pa, fh = H;
    if (code & 1)
        std::swap(fw, fh);
    const double kw = fw / (cw * r), kh = fh / ch;  // scale of the crop's height unit
    switch (mode) {
        case 2:
            *fy = std::max(kw, kh);
            *fx = *fy * r;
            break;
        case 3:
            *fx = fw / cw;
            *fy = fh / ch;
            break;
        case 4:
            *fy = double(H) / (ref ? ref : H);
            *fx = *fy * r;
            break;
        default:
            *fy = std::min(kw, kh);
            *fx = *fy * r;
            break;
    }
    if (otherRows)
        *fy = -*fy;
    if (code & 0x10)
        *fx = -*fx;
}

TEST(ClipGeometry, FitFactorsForEveryModeOrientationAndAspect) {
    const int size[2] = {720, 576};
    const struct {
        int mode, ref, code;
        double pa, r;
        bool otherRows;
        double wantX, wantY;  // 0 = from FitFactors
    } cases[] = {
        // A 400 x 300 crop of a square-pixel picture on a square-pixel frame.
        {1, 0, 0, 1.0, 1.0, false, 1.8, 1.8},   {0, 0, 0, 1.0, 1.0, false, 1.8, 1.8},
        {2, 0, 0, 1.0, 1.0, false, 1.92, 1.92}, {3, 0, 0, 1.0, 1.0, false, 1.8, 1.92},
        {4, 288, 0, 1.0, 1.0, false, 2.0, 2.0}, {4, 0, 0, 1.0, 1.0, false, 1.0, 1.0},
        {1, 0, 1, 1.0, 1.0, false, 0, 0},       {2, 0, 3, 1.0, 1.0, false, 0, 0},
        {3, 0, 17, 1.0, 1.0, false, 0, 0},      {1, 0, 16, 1.0, 1.0, false, -1.8, 1.8},
        {1, 0, 0, 1.0, 1.0, true, 1.8, -1.8},   {2, 0, 18, 1.0, 1.0, true, -1.92, -1.92},
        {1, 0, 0, 16.0 / 11, 1.0, false, 0, 0}, {2, 0, 0, 12.0 / 11, 1.0, false, 0, 0},
        {1, 0, 0, 1.0, 4.0 / 3, false, 0, 0},   {2, 0, 1, 0.9, 1.2, false, 0, 0},
        {4, 576, 19, 1.0, 1.5, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " code " << c.code << " pa "
                                          << c.pa << " r " << c.r << " rows " << c.otherRows);
        ViewSrc src(800, 600, !c.otherRows, c.r, c.code);
        src.SetCrop(0, 0, 0.5, 0.5);
        CClipCanvas canvas(size, 1);
        CClipGeometry g(&canvas, &src, c.pa, c.mode, c.ref, 0);
        double fx = c.wantX, fy = c.wantY;
        if (fx == 0)
            FitFactors(c.mode, c.ref, 720, 576, c.pa, 400, 300, c.r, c.code, c.otherRows, &fx, &fy);
        EXPECT_NEAR(g.GetFitX(), fx, 1e-9);
        EXPECT_NEAR(g.GetFitY(), fy, 1e-9);
        EXPECT_EQ(g.GetBaseAngle(), OrientationAngle(c.code));
    }
    // An empty crop or frame leaves the factors 0.
    ViewSrc src(800, 600, true);
    src.SetCrop(0, 0, 0, 0.5);
    CClipCanvas canvas(size, 1);
    CClipGeometry g(&canvas, &src, 1.0, 1, 0, 0);
    EXPECT_EQ(g.GetFitX(), 0.0);
    EXPECT_EQ(g.GetFitY(), 0.0);
}

TEST(ClipGeometry, PositionFactorsAndTheWayBack) {
    const int size[2] = {720, 576};
    CClipCanvas canvas(size, 1);
    ViewSrc src(800, 600, true);
    src.SetCrop(0, 0, 0.5, 0.5);  // 400 x 300, contained as 720 x 540
    const struct {
        int align;
        int posX, posY;
    } cases[] = {{0, 720, 576}, {1, 0, 36}, {2, 1440, 1116}};
    for (const auto& c : cases) {
        CClipGeometry g(&canvas, &src, 1.0, 1, 0, c.align);
        EXPECT_EQ(g.GetPosX(), c.posX) << c.align;
        EXPECT_EQ(g.GetPosY(), c.posY) << c.align;
    }
    // A mirrored picture takes the same room as the plain one.
    ViewSrc mirrored(800, 600, false, 1.0, 16);
    mirrored.SetCrop(0, 0, 0.5, 0.5);
    CClipGeometry gm(&canvas, &mirrored, 1.0, 4, 576, 1);
    EXPECT_EQ(gm.GetPosX(), 320);
    EXPECT_EQ(gm.GetPosY(), 276);

    // ToUser undoes ToInternal, turned, mirrored and aligned; a position
    // factor of 0 reads back as 0.
    for (int code : {0, 1, 16, 19}) {
        ViewSrc s(800, 600, true, 1.1, code);
        s.SetCrop(0.1, 0, 0.5, 0.4);
        for (int align : {0, 1}) {
            CClipGeometry g(&canvas, &s, 0.9, 2, 0, align);
            double sx = 1.7, sy = 0.6, x = 0.3, y = -0.2, r = 0.35;
            g.ToInternal(&sx, &sy, &x, &y, &r);
            g.ToUser(&sx, &sy, &x, &y, &r);
            SCOPED_TRACE(::testing::Message() << "code " << code << " align " << align);
            EXPECT_NEAR(sx, 1.7, 1e-12);
            EXPECT_NEAR(sy, 0.6, 1e-12);
            EXPECT_NEAR(x, g.GetPosX() ? 0.3 : 0.0, 1e-12);
            EXPECT_NEAR(y, g.GetPosY() ? -0.2 : 0.0, 1e-12);
            EXPECT_NEAR(r, 0.35, 1e-12);
        }
    }
    CClipGeometry zero(&canvas, &src, 1.0, 1, 0, 1);
    double sx = 1, sy = 1, x = 0.25, y = 0, r = 0;
    zero.ToInternal(&sx, &sy, &x, &y, &r);
    zero.ToUser(&sx, &sy, &x, &y, &r);
    EXPECT_EQ(x, 0.0);
}

// Pictures placed on a 160 x 120 frame: the warp's map against the one
// worked out here, the canvas against a bilinear warp of the test's own,
// and the dirty rectangle against the pixels drawn.
class ClipPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        picture = WriteJpeg(dir, "p.jpg", 64, 48, TestPattern);
        ASSERT_TRUE(src.LoadPicture(picture.c_str(), nullptr, 0, 0, 0));
    }
    TempDir dir{"pxvn-place"};
    std::filesystem::path picture;
    CFrameSrcImage src;
};

TEST_F(ClipPlacementTest, WarpFollowsTheClosedFormMapAndABilinearReference) {
    const int W = 160, H = 120, size[2] = {W, H};
    const struct {
        const char* what;
        int fit, ref, code;
        double pa, x, y, sx, sy, rot;
    } cases[] = {
        {"contain centred", 1, 0, 0, 1.0, 0, 0, 1, 1, 0},
        {"cover, moved, turned an eighth", 2, 0, 0, 16.0 / 11, 0.1, -0.2, 1.3, 1.3, 0.25},
        {"stretch, turned a quarter", 3, 0, 1, 1.0, 0, 0.05, 1.2, 0.8, -0.1},
        {"reference height, mirrored", 4, 60, 16, 1.0, -0.3, 0.1, 1, 1, 0},
        {"mirrored and turned back, small", 1, 0, 19, 0.9, 0.2, 0.2, 0.5, 0.5, 1.0},
        {"half turn, fractional position", 1, 0, 2, 1.0, 0.0123, 0.0071, 1, 1, 0},
        {"contain (mode 0), turned the other quarter", 0, 0, 3, 1.0, -0.05, 0, 0.9, 1.1, 0.02},
        {"cover, mirrored and turned a quarter", 2, 0, 17, 12.0 / 11, 0, -0.1, 0.8, 0.8, 0},
        {"stretch, mirrored half turn", 3, 0, 18, 0.9, 0.03, 0.04, 0.7, 0.6, -0.3},
        {"hanging over the edge", 1, 0, 0, 1.0, 0.45, -0.3, 1, 1, 0},
        {"enlarged, seen through the frame", 2, 0, 0, 1.0, 0.01, 0.02, 3.3, 3.3, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CClipAdjImage clip(size, 1, c.pa, &src, c.fit, c.ref, 0);
        clip.SetEndFrame(1);
        clip.SetOrientation(c.code);
        const double pos[2] = {c.x, c.y}, scale[2] = {c.sx, c.sy};
        clip.SetPlacement(pos, scale, c.rot, 1.0);
        ImageView* out = nullptr;
        RECT dirty;
        ASSERT_TRUE(clip.Draw(0, &out, &dirty));
        ImageView* canvasView = nullptr;
        clip.GetCanvas()->GetView(&canvasView, nullptr);
        ASSERT_EQ(out, canvasView);

        // The map: scale by the fit, turn, squeeze by the pixel aspect, and
        // put the prepared picture's centre at the frame centre + (x, y).
        double fx, fy;
        FitFactors(c.fit, c.ref, W, H, c.pa, 64, 48, 1.0, c.code, false, &fx, &fy);
        const double isx = (c.code & 1) ? fx * c.sy : fx * c.sx;
        const double isy = (c.code & 1) ? c.sx * fy : fy * c.sy;
        const double a = c.rot * M_PI + OrientationAngle(c.code);
        const double m[2][2] = {{std::cos(a) * isx / c.pa, -std::sin(a) * isy / c.pa},
                                {std::sin(a) * isx, std::cos(a) * isy}};
        const ImageView& prepared = *src.GetOutputView();
        const double cx = (prepared.GetWidth() - 1) / 2.0, cy = (prepared.GetHeight() - 1) / 2.0;
        const double want[2][3] = {
            {m[0][0], m[0][1], W / 2.0 + c.x * W - (m[0][0] * cx + m[0][1] * cy)},
            {m[1][0], m[1][1], H / 2.0 + c.y * H - (m[1][0] * cx + m[1][1] * cy)}};
        const auto& got = clip.GetWarp()->GetCoefficients();
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(got[i][j], want[i][j], 1e-9) << i << "," << j;

        const RECT inner = src.GetInnerRect();
        EXPECT_LE(MaxWarpError(*out, prepared, want, &inner), 2);

        // Dirty: the pixels strictly inside the map of the prepared picture
        // grown by the one pixel its smoothed edge reaches.
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (double u : {-1.0, double(prepared.GetWidth())})
            for (double v : {-1.0, double(prepared.GetHeight())})
                for (int k = 0; k < 2; ++k) {
                    const double p = want[k][0] * u + want[k][1] * v + want[k][2];
                    lo[k] = std::min(lo[k], p);
                    hi[k] = std::max(hi[k], p);
                }
        auto clampTo = [](double v, int n) { return int(std::clamp(v, 0.0, double(n))); };
        const int x0 = clampTo(std::floor(lo[0]) + 1, W), x1 = clampTo(std::ceil(hi[0]), W);
        const int y0 = clampTo(std::floor(lo[1]) + 1, H), y1 = clampTo(std::ceil(hi[1]), H);
        const RECT expect{x0, H - y1, x1, H - y0};
        EXPECT_EQ(Str(dirty), Str(expect));
        EXPECT_TRUE(Inside(DrawnBox(*out), dirty)) << Str(DrawnBox(*out));
    }

    // Wholly outside: the warp fails, nothing is drawn, the rectangle is empty.
    CClipAdjImage clip(size, 1, 1.0, &src, 1, 0, 0);
    clip.SetEndFrame(1);
    const double far[2] = {2, 0}, one[2] = {1, 1};
    clip.SetPlacement(far, one, 0, 1);
    ImageView* out = nullptr;
    RECT dirty{1, 1, 2, 2};
    EXPECT_TRUE(clip.Draw(0, &out, &dirty));
    EXPECT_TRUE(RectEmpty(dirty));
    EXPECT_TRUE(RectEmpty(DrawnBox(*out)));
    // Not active: no view and nothing drawn.
    EXPECT_TRUE(clip.Draw(1, &out, &dirty));
    EXPECT_EQ(out, nullptr);
}

// A picture fitted to fill the frame covers it to the last pixel on every
// side: the smoothed edge must not leave a faint line along any frame edge.
TEST(ClipWarp, PictureFillingTheFrameCoversEveryEdgeFully) {
    TempDir dir{"pxvn-fill"};
    const struct {
        int W, H, pw, ph, fit, code;
        double pa;
    } cases[] = {
        {720, 576, 500, 400, 3, 0, 1.0},        // 5:4 stretched
        {720, 576, 500, 400, 2, 0, 16.0 / 15},  // 5:4 covering a 4:3 display
        {720, 576, 400, 300, 3, 0, 1.0},        // 4:3 stretched
        {720, 576, 400, 300, 1, 0, 16.0 / 15},  // 4:3 contained in a 4:3 display
        {720, 576, 300, 400, 3, 1, 1.0},        // 3:4 turned a quarter, stretched
        {720, 576, 1440, 1152, 3, 0, 1.0},      // shrunk to half
        {160, 120, 64, 48, 1, 0, 1.0},          // same shape, enlarged 2.5 times
        {352, 288, 352, 288, 3, 0, 1.0},        // one to one
    };
    for (const auto& c : cases)
        for (const int bottomUp : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << c.W << "x" << c.H << " from " << c.pw << "x" << c.ph << " fit " << c.fit
                         << " bottom-up " << bottomUp);
            const auto path = WriteJpeg(dir, "fill.jpg", c.pw, c.ph, TestPattern);
            CFrameSrcImage src;
            ASSERT_TRUE(src.LoadPicture(path.c_str(), nullptr, 0, 0, 0));
            const int size[2] = {c.W, c.H};
            CClipAdjImage clip(size, bottomUp, c.pa, &src, c.fit, 0, 0);
            clip.SetEndFrame(1);
            clip.SetOrientation(c.code);
            const double pos[2] = {0, 0}, one[2] = {1, 1};
            clip.SetPlacement(pos, one, 0, 1.0);
            ImageView* out = nullptr;
            RECT dirty;
            ASSERT_TRUE(clip.Draw(0, &out, &dirty));
            EXPECT_EQ(Str(dirty), Str(RECT{0, 0, c.W, c.H}));
            int misses = 0;
            auto check = [&](int x, int y) {
                if (Alpha(PixelAt(*out, x, y)) != 255 && misses++ < 4)
                    ADD_FAILURE() << x << "," << y << " alpha " << Alpha(PixelAt(*out, x, y));
            };
            for (int x = 0; x < c.W; ++x) {
                check(x, 0);
                check(x, c.H - 1);
            }
            for (int y = 0; y < c.H; ++y) {
                check(0, y);
                check(c.W - 1, y);
            }
            EXPECT_EQ(misses, 0);
        }
}

TEST(ClipWarp, SmoothEdgesOnEverySideAndOpacity) {
    // A plain 6 x 4 block of (B 200, G 100, R 50, A 255), no transparent margin.
    PixelBlock block;
    ASSERT_TRUE(block.Alloc(6, 4, true));
    block.View()->Fill(0xFF3264C8u);
    const int size[2] = {20, 16};
    CClipCanvas canvas(size, 1);
    CClipWarp warp(&canvas, 1.0);
    ASSERT_TRUE(warp.Draw(block.View(), 0.3, -0.2, 1, 1, 0, 255));
    ImageView* view = nullptr;
    RECT dirty;
    canvas.GetView(&view, &dirty);
    // Picture pixel centres at 7.8 .. 12.8 across and 6.3 .. 9.3 in memory
    // rows: the smoothed edge reaches up to one pixel further on every
    // side, and the dirty rectangle takes all of it in.
    EXPECT_EQ(Str(DrawnBox(*view)), Str(RECT{7, 16 - 11, 14, 16 - 6}));
    EXPECT_EQ(Str(dirty), Str(DrawnBox(*view)));
    EXPECT_EQ(PixelAt(*view, 10, 8), 0xFF3264C8u);
    // The fringe fades with the distance: 0.8 of a pixel out on the left
    // keeps a fifth, 0.2 out on the right four fifths.
    EXPECT_NEAR(Alpha(PixelAt(*view, 7, 8)), 0.2 * 255, 2);
    EXPECT_NEAR(Alpha(PixelAt(*view, 13, 8)), 0.8 * 255, 2);
    EXPECT_NEAR(Alpha(PixelAt(*view, 10, 5)), 0.3 * 255, 2);

    const struct {
        double opacity;
        int alpha;  // of the inner pixel; -1: the canvas is cleared
    } cases[] = {{255.4, 255}, {254.6, 255}, {128, 128}, {1.2, 1}, {0.4, -1}, {256.2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        EXPECT_TRUE(warp.Draw(block.View(), 0, 0, 1, 1, 0, c.opacity));
        canvas.GetView(&view, &dirty);
        if (c.alpha < 0) {
            EXPECT_TRUE(RectEmpty(dirty));
            EXPECT_TRUE(RectEmpty(DrawnBox(*view)));
            continue;
        }
        const std::uint32_t p = PixelAt(*view, 10, 8);
        EXPECT_EQ(Alpha(p), c.alpha);
        EXPECT_EQ(Channel(p, 0), (200 * c.alpha + 127) / 255);
        EXPECT_EQ(Channel(p, 16), (50 * c.alpha + 127) / 255);
    }
}

// A warp leaves the canvas exactly as a warp onto a fresh canvas would,
// whatever the one before drew: an upright picture overwrites most of the
// canvas without clearing it first, and nothing of the last picture may
// survive around or under the new one.
TEST(ClipWarp, EachDrawMatchesADrawOnAFreshCanvas) {
    // A picture of varied pixels with a clear margin row and column, as
    // prepared pictures have.
    PixelBlock block;
    ASSERT_TRUE(block.Alloc(37, 29, true));
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) {
            const bool margin = x == 0 || y == 0 || x == 36 || y == 28;
            const std::uint32_t v = margin ? 0 : 0xFF000000u | ((x * 7) << 16) | ((y * 9) << 8) |
                                                     ((x * y) & 0xFF);
            std::memcpy(block.View()->GetBits() + y * block.View()->GetStride() + 4 * x, &v, 4);
        }
    const struct {
        double x, y, sx, sy, rotation, opacity;
    } draws[] = {
        {0, 0, 3.1, 3.1, 0, 255},      // beyond the canvas on every side
        {2.3, -1.7, 1.3, 1.1, 0, 255},  // inside, fractional
        {0, 0, 2.0, 2.0, 0.4, 255},     // turned: clears the old way
        {-30, 5.5, 1.7, 1.7, 0, 255},   // partly off the left edge
        {4.25, 3.5, -1.5, 2.2, 0, 200}, // mirrored, faded
        {0.5, 0.5, 0.6, 0.6, 0, 255},   // small
        {0, 0, 3.1, 3.1, 0, 255},
    };
    for (const int bottomUp : {0, 1}) {
        const int size[2] = {61, 47};
        CClipCanvas canvas(size, bottomUp);
        CClipWarp warp(&canvas, 16.0 / 15);
        for (const auto& d : draws) {
            SCOPED_TRACE(::testing::Message() << "bottom-up " << bottomUp << " at " << d.x << ","
                                              << d.y << " scale " << d.sx << "," << d.sy);
            ASSERT_TRUE(warp.Draw(block.View(), d.x, d.y, d.sx, d.sy, d.rotation, d.opacity));
            CClipCanvas fresh(size, bottomUp);
            CClipWarp once(&fresh, 16.0 / 15);
            ASSERT_TRUE(once.Draw(block.View(), d.x, d.y, d.sx, d.sy, d.rotation, d.opacity));
            ImageView *a = nullptr, *b = nullptr;
            RECT da, db;
            canvas.GetView(&a, &da);
            fresh.GetView(&b, &db);
            EXPECT_EQ(Str(da), Str(db));
            int misses = 0;
            for (int y = 0; y < size[1]; ++y)
                for (int x = 0; x < size[0]; ++x)
                    if (PixelAt(*a, x, y) != PixelAt(*b, x, y) && misses++ < 4)
                        ADD_FAILURE() << x << "," << y << ": " << PixelAt(*a, x, y) << " after "
                                      << "the earlier draws, " << PixelAt(*b, x, y) << " fresh";
        }
    }
}

TEST(ClipCanvas, CompositesItsDirtyRectangleOrAllOfItOverAnUnderImage) {
    const int size[2] = {8, 6};
    CClipCanvas canvas(size, 1);
    ImageView* view = nullptr;
    RECT* dirty = nullptr;
    canvas.GetViewRef(&view, &dirty);
    canvas.ClearAll();
    const RECT r{2, 1, 5, 4};
    view->Fill(0x80402010u, &r);  // premultiplied half-transparent
    *dirty = r;
    canvas.Touch(r);

    PixelBlock target, under;
    target.Alloc(8, 6, true);
    under.Alloc(8, 6, true);
    RECT used;
    // Over the target: only the dirty rectangle changes.
    target.View()->Fill(0xFF0000FFu);
    ASSERT_TRUE(canvas.Composite(target.View(), nullptr, FALSE, &used));
    EXPECT_EQ(Str(used), Str(r));
    EXPECT_EQ(PixelAt(*target.View(), 3, 2), 0xFF40208Fu);  // 0x10 + 0xFF * 127 / 255
    EXPECT_EQ(PixelAt(*target.View(), 0, 0), 0xFF0000FFu);
    // Over an under-image: the whole frame is written.
    under.View()->Fill(0xFF00FF00u);
    target.View()->Fill(0);
    ASSERT_TRUE(canvas.Composite(target.View(), under.View(), FALSE, &used));
    EXPECT_EQ(Str(used), Str(RECT{0, 0, 8, 6}));
    EXPECT_EQ(PixelAt(*target.View(), 0, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(*target.View(), 3, 2), 0xFF409F10u);
    // Plus adds, saturating.
    target.View()->Fill(0xFFC0C0C0u);
    ASSERT_TRUE(canvas.Composite(target.View(), nullptr, TRUE, nullptr));
    EXPECT_EQ(PixelAt(*target.View(), 3, 2), 0xFFFFE0D0u);
    // An empty rectangle does nothing and succeeds.
    canvas.ClearAll();
    target.View()->Fill(0xFF123456u);
    EXPECT_TRUE(canvas.Composite(target.View(), nullptr, FALSE, &used));
    EXPECT_TRUE(RectEmpty(used));
    EXPECT_EQ(PixelAt(*target.View(), 3, 2), 0xFF123456u);
}

TEST_F(ClipPlacementTest, MovingClipAllocatesNothingAfterItsFirstFrame) {
    // A key-framed still with its shadow, drawn and laid on a frame as the
    // pan-and-zoom layer does it, for 50 frames of a slow pan.
    const int size[2] = {160, 120};
    CClipPZImage clip(size, 1, 1.0, &src, 1, 0, 0);
    clip.UpdateGeometry();
    clip.SetStartFrame(0);
    clip.SetEndFrame(50);
    ASSERT_TRUE(clip.SetShadow(TRUE));
    ASSERT_TRUE(clip.BuildTracks({{0, 1, KeyPair{0, 0}}, {49, 0, KeyPair{0.1, 0.05}}},
                                 {{0, 0, KeyPair{1.2, 1.2}}, {49, 0, KeyPair{1.5, 1.5}}},
                                 {{0, 0, 0.0}, {49, 0, 0.1}}, {{0, 0, 1.0}, {49, 0, 0.5}}));
    PixelBlock frame;
    ASSERT_TRUE(frame.Alloc(160, 120, true));
    for (int f = 0; f < 50; ++f) {
        if (f == 1)
            g_counting = true;
        frame.View()->Fill(0xFF000000u);
        ASSERT_TRUE(clip.Draw(f, 1.0));
        ASSERT_TRUE(clip.GetShadowCanvas()->Composite(frame.View(), nullptr, FALSE, nullptr));
        ASSERT_TRUE(clip.GetCanvas()->Composite(frame.View(), nullptr, FALSE, nullptr));
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    ImageView* canvasView = nullptr;
    clip.GetCanvas()->GetView(&canvasView, nullptr);
    EXPECT_FALSE(RectEmpty(DrawnBox(*canvasView)));
}

}  // namespace
