// Automatic pan-and-zoom and the face tour: placement of rectangles in the
// frame, the visiting order of faces, and the key frames made from a table of
// face layouts and option words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/model/AlbumItem.h"
#include "core/model/FaceTour.h"
#include "core/model/ModelUtil.h"
#include "services/Settings.h"
#include "imagekit/AnyPicDecoder.h"
#include "imagekit/Bmp.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;
using pixvane::model::SeedRandom;

namespace {

std::string Picture(const TempDir& dir, int w, int h) {
    const auto file = dir / (std::to_string(w) + "x" + std::to_string(h) + ".jpg");
    if (!std::filesystem::exists(file))
        WriteFileBytes(file, EncodeJpeg(SmoothPattern(w, h)));
    return file.string();
}

std::vector<int> Distances(const std::vector<std::pair<int, int>>& p) {
    const int n = static_cast<int>(p.size());
    std::vector<int> d(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            d[i * n + j] = static_cast<int>(
                std::lround(std::hypot(p[i].first - p[j].first, p[i].second - p[j].second)));
    return d;
}

int ClosedLength(const std::vector<int>& order, const std::vector<int>& d) {
    const int n = static_cast<int>(order.size());
    int L = 0;
    for (int k = 0; k < n; ++k)
        L += d[order[k] * n + order[(k + 1) % n]];
    return L;
}

}  // namespace

TEST(FaceTour, PlaceInFrame) {
    struct Case {
        RECT rect;
        double z;
        bool bounded;
        double picW;
        FramePlacement want;
    } cases[] = {
        // The whole picture at zoom 1 sits in the middle with no room to move.
        {{0, 0, 640, 480}, 1, false, 640, {0, 0, 0, 0}},
        // A face at the top left, centred at zoom 2.
        {{0, 0, 100, 100}, 2, false, 640, {0.84375, -0.7916667, 0.25, 0.25}},
        // The same bounded: the range that keeps it in view.
        {{0, 0, 100, 100}, 2, true, 640, {0.375, -0.375, -0.125, -0.125}},
        // A picture half as wide as the frame box is centred in it.
        {{0, 0, 320, 480}, 1, false, 320, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.right) + " z " + std::to_string(c.z));
        const FramePlacement p = PlaceInFrame(c.rect, c.z, c.bounded, 640, 480, c.picW, 480);
        EXPECT_NEAR(p.cx, c.want.cx, 1e-6);
        EXPECT_NEAR(p.cy, c.want.cy, 1e-6);
        EXPECT_NEAR(p.hx, c.want.hx, 1e-6);
        EXPECT_NEAR(p.hy, c.want.hy, 1e-6);
    }
}

TEST(FaceTour, SmallToursAreFixed) {
    EXPECT_EQ(PlanFaceTour(1, {0}, 0), std::vector<int>{0});
    EXPECT_EQ(PlanFaceTour(2, {0, 5, 5, 0}, 1), (std::vector<int>{1, 0}));
    // Three faces: the longest leg (0 to 2) is left out.
    const auto d = Distances({{0, 0}, {10, 0}, {0, 100}});
    EXPECT_EQ(PlanFaceTour(3, d, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(PlanFaceTour(3, d, 2), (std::vector<int>{2, 0, 1}));
    // Three faces at one spot still give each face once.
    EXPECT_EQ(PlanFaceTour(3, std::vector<int>(9, 0), 1), (std::vector<int>{1, 0, 2}));
}

TEST(FaceTour, AnnealedTourOfManyFacesIsACloseToShortestPermutation) {
    // Twelve points on a circle, numbered out of order: the shortest closed
    // tour walks round the circle.
    std::vector<std::pair<int, int>> points;
    const int n = 12;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * ((k * 5) % n) / n;
        points.push_back(
            {static_cast<int>(500 + 400 * std::cos(a)), static_cast<int>(500 + 400 * std::sin(a))});
    }
    const auto d = Distances(points);
    std::vector<int> round(n);
    for (int k = 0; k < n; ++k)
        round[(k * 5) % n] = k;
    const int shortest = ClosedLength(round, d);
    for (unsigned seed : {1u, 2u, 3u}) {
        SeedRandom(seed);
        const std::vector<int> order = PlanFaceTour(n, d, 7);
        ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(order[0], 7);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(sorted[k], k);
        EXPECT_LE(ClosedLength(order, d), shortest * 105 / 100) << "seed " << seed;
    }
}

TEST(FaceTour, OrderFacesDropsOutliersMergesOverlapsAndStartsTopLeft) {
    struct Case {
        const char* what;
        std::vector<RECT> faces;
        std::vector<RECT> want;
    } cases[] = {
        {"three faces from the top left, the longest leg left out",
         {{300, 300, 340, 340}, {10, 10, 50, 50}, {300, 20, 340, 60}},
         {{10, 10, 50, 50}, {300, 20, 340, 60}, {300, 300, 340, 340}}},
        {"a face twice the median width and one half of it are dropped",
         {{0, 0, 40, 40},
          {100, 0, 140, 40},
          {200, 0, 240, 40},
          {300, 0, 400, 100},
          {500, 0, 520, 20}},
         {{0, 0, 40, 40}, {100, 0, 140, 40}, {200, 0, 240, 40}}},
        {"faces overlapping by more than 80 percent are one",
         {{100, 100, 200, 200}, {105, 105, 195, 195}},
         {{100, 100, 200, 200}}},
        {"faces overlapping by half stay apart",
         {{100, 100, 200, 200}, {150, 100, 250, 200}},
         {{100, 100, 200, 200}, {150, 100, 250, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SeedRandom(1);
        std::vector<RECT> out;
        OrderFaces(c.faces, out);
        ASSERT_EQ(out.size(), c.want.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].left, c.want[i].left) << i;
            EXPECT_EQ(out[i].top, c.want[i].top) << i;
            EXPECT_EQ(out[i].right, c.want[i].right) << i;
        }
    }
}

TEST(AutoPanZoom, KeyFramesForLayoutsAndOptionWords) {
    TempDir dir;
    struct Case {
        const char* what;
        int w, h;  // picture file; 0 = none
        std::vector<RECT> faces;
        int options;  // 0x10 detect, 0x20 faces, 1 pan, 2 zoom in, 4 zoom out, 8 tilt
    } cases[] = {
        {"no motion allowed keeps the still picture", 640, 480, {}, 0x30},
        {"pan of a narrow picture moves only vertically", 480, 600, {}, 0x01},
        {"pan of a wide picture moves only horizontally", 800, 300, {}, 0x01},
        {"pan without a picture moves both ways", 0, 0, {}, 0x01},
        {"zoom in without faces ends at one of nine targets", 640, 480, {}, 0x02},
        {"zoom out without faces starts at one of nine targets", 640, 480, {}, 0x04},
        {"tilt turns within ten degrees", 640, 480, {}, 0x08},
        {"zoom in on faces spanning 80 percent", 640, 480, {{64, 48, 576, 432}}, 0x22},
        {"zoom in on faces spanning two thirds", 640, 480, {{107, 80, 533, 400}}, 0x22},
        {"faces are ignored without the faces bit", 640, 480, {{64, 48, 576, 432}}, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double zTop = 1;
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SeedRandom(seed * 1000003u);  // small seeds start the generator low
            CAlbumItem item;
            if (c.w > 0)
                item.SetFilePath(Picture(dir, c.w, c.h));
            if (!c.faces.empty())
                item.SetFaces(&c.faces, c.w, c.h);
            item.AddKeyFrame(0.5, 0.1, 0.1, 3, 0, 1, 0, 0);  // replaced by the layout
            item.AutoPanZoom(c.options & 0x10, c.options & 0x20, c.options & 1, c.options & 2,
                             c.options & 4, c.options & 8);
            ASSERT_EQ(item.GetKeyFrameCount(), 2);
            const KeyFrame& a = *item.GetKeyFrame(0);
            const KeyFrame& b = *item.GetKeyFrame(1);
            ASSERT_EQ(a.time, 0);
            ASSERT_EQ(b.time, 1);
            EXPECT_EQ(a.opacity, 1);
            EXPECT_EQ(a.easing, 0);
            const int motion = c.options & 0x0F;
            const double z = std::max(a.scale, b.scale);
            zTop = std::max(zTop, z);
            ASSERT_GE(z, 1.0);
            ASSERT_LE(z, 1.4 + 1e-9);
            if (motion == 0) {
                EXPECT_EQ(a.scale, 1);
                EXPECT_EQ(a.x, 0);
                EXPECT_EQ(b.x, 0);
            } else if (motion == 1) {
                EXPECT_EQ(a.scale, b.scale);
                EXPECT_NEAR(a.x, -b.x, 1e-12);
                EXPECT_NEAR(a.y, -b.y, 1e-12);
                const double m = (1 - 1 / z) / 2;
                EXPECT_LE(std::fabs(a.x), m + 1e-12);
                EXPECT_LE(std::fabs(a.y), m + 1e-12);
                if (c.w == 480) {
                    EXPECT_EQ(a.x, 0);
                }
                if (c.w == 800) {
                    EXPECT_EQ(a.y, 0);
                }
            } else if (motion == 2 || motion == 4) {
                const KeyFrame& whole = motion == 2 ? a : b;
                const KeyFrame& target = motion == 2 ? b : a;
                EXPECT_EQ(whole.scale, 1);
                EXPECT_EQ(whole.x, 0);
                if ((c.options & 0x20) && !c.faces.empty()) {
                    const FramePlacement p = PlaceInFrame(c.faces[0], z, true, 640, 480, 640, 480);
                    EXPECT_NEAR(target.x, p.cx, 1e-12);
                    EXPECT_NEAR(target.y, p.cy, 1e-12);
                } else {
                    for (double v : {target.x, target.y}) {
                        const double off = (z - 1) / 2;
                        EXPECT_TRUE(std::fabs(v) < 1e-12 || std::fabs(std::fabs(v) - off) < 1e-12)
                            << v;
                    }
                }
            } else if (motion == 8) {
                EXPECT_EQ(a.rotation, -b.rotation);
                EXPECT_LE(std::fabs(a.rotation), 1.0 / 18);
                EXPECT_EQ(a.x, 0);
            }
        }
        if ((c.options & 0x20) && !c.faces.empty() && c.faces[0].right == 576) {
            EXPECT_LE(zTop, 1.25 + 1e-9);  // 1 / 0.8
        } else if ((c.options & 0x0F) != 0) {
            EXPECT_GT(zTop, 1.3);  // the full range up to 1.4 is drawn
        }
    }
}

TEST(AutoPanZoom, FaceTourKeyFrames) {
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<RECT> faces;
        std::vector<double> scales;  // of the key frames between the whole-picture ones
    } cases[] = {
        {"one face is visited half-way", {{300, 200, 340, 240}}, {6}},
        {"a small face is zoomed at most 8 times", {{300, 200, 320, 220}}, {8}},
        {"a face wider than half the box is not zoomed", {{100, 100, 500, 400}}, {1}},
        {"overlapping faces are visited once", {{100, 100, 180, 180}, {104, 104, 180, 180}}, {3}},
        {"two faces apart are visited in turn", {{40, 40, 120, 120}, {400, 300, 480, 380}}, {3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SeedRandom(1);
        CAlbumItem item;
        item.SetFilePath(Picture(dir, 640, 480));
        item.SetFaces(&c.faces, 640, 480);
        ASSERT_TRUE(item.PanZoomFaces());
        const int n = static_cast<int>(c.scales.size());
        ASSERT_EQ(item.GetKeyFrameCount(), n + 2);
        EXPECT_EQ(item.GetKeyFrame(0)->scale, 1);
        EXPECT_EQ(item.GetKeyFrame(0)->easing, 0);
        EXPECT_EQ(item.GetKeyFrame(n + 1)->time, 1);
        EXPECT_EQ(item.GetKeyFrame(n + 1)->scale, 1);
        for (int k = 0; k < n; ++k) {
            const KeyFrame& f = *item.GetKeyFrame(k + 1);
            EXPECT_NEAR(f.time, (k + 1.0) / (n + 1), 1e-12);
            EXPECT_NEAR(f.scale, c.scales[k], 1e-12);
            EXPECT_EQ(f.easing, 1);
        }
    }
    // The first of two faces apart is the one nearest the top left: the
    // view moves right to bring that face to the centre.
    CAlbumItem item;
    const std::vector<RECT> two{{400, 300, 480, 380}, {40, 40, 120, 120}};
    item.SetFilePath(Picture(dir, 640, 480));
    item.SetFaces(&two, 640, 480);
    ASSERT_TRUE(item.PanZoomFaces());
    EXPECT_GT(item.GetKeyFrame(1)->x, 0);
    EXPECT_LT(item.GetKeyFrame(2)->x, 0);
}

TEST(AutoPanZoom, DetectionOnAPortraitTintsTheFoundFace) {
    const char* portrait = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    ASSERT_TRUE(std::filesystem::exists(portrait)) << portrait << " is missing (python3-skimage)";
    CAlbumItem item;
    item.SetFilePath(portrait);
    PLAnyBmp bmp;
    ASSERT_TRUE(item.DetectFacesOnBitmap(&bmp));
    ASSERT_TRUE(item.HasFaces());
    ASSERT_FALSE(item.GetFaces()->empty());
    int w = 0, h = 0;
    item.GetFacePictureSize(&w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    const RECT& f = item.GetFaces()->front();
    const std::uint8_t* inside = bmp.GetLine((f.top + f.bottom) / 2) + 4 * ((f.left + f.right) / 2);
    EXPECT_GE(inside[2], 128);  // red raised half-way to 255
    // A picture larger than the detection size is scaled down first, and the
    // faces are in pixels of the scaled picture.
    WriteSettingInt("FaceDetect", 1);  // at most 400 x 300
    CAlbumItem small;
    small.SetFilePath(portrait);
    EXPECT_FALSE(small.DetectFaces(TRUE, nullptr, nullptr));
    small.GetFacePictureSize(&w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 300);
    ASSERT_TRUE(small.HasFaces());
    ASSERT_FALSE(small.GetFaces()->empty());
    for (const RECT& r : *small.GetFaces())
        EXPECT_LE(r.right, 300);
    WriteSettingInt("FaceDetect", 3);
    // A picture stored a quarter turn back is turned upright before detection.
    {
        const int n = bmp.GetWidth();
        Raster turned{n, n, 3, std::vector<std::uint8_t>(std::size_t(n) * n * 3)};
        PLAnyPicDecoder dec;
        PLAnyBmp upright;
        dec.MakeBmpFromFile(portrait, &upright, 32);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::uint8_t* q = upright.GetLine(x) + 4 * (n - 1 - y);
                std::uint8_t* p = &turned.data[(std::size_t(y) * n + x) * 3];
                p[0] = q[2];
                p[1] = q[1];
                p[2] = q[0];
            }
        TempDir dir;
        WriteFileBytes(dir / "turned.jpg", EncodeJpeg(turned));
        CAlbumItem turnedBack;
        turnedBack.SetFilePath((dir / "turned.jpg").string());
        turnedBack.SetRotation(1);
        turnedBack.DetectFaces(TRUE, nullptr, nullptr);
        ASSERT_TRUE(turnedBack.HasFaces());
        // The portrait's face again, where it is in the upright picture.
        const RECT& want = f;
        const bool again = std::any_of(
            turnedBack.GetFaces()->begin(), turnedBack.GetFaces()->end(), [&](const RECT& r) {
                return std::abs(r.left - want.left) < 12 && std::abs(r.top - want.top) < 12 &&
                       std::abs(r.right - want.right) < 12;
            });
        EXPECT_TRUE(again);
    }
    // Without a bitmap of the caller's the faces are found but nothing is drawn.
    CAlbumItem again;
    again.SetFilePath(portrait);
    EXPECT_FALSE(again.DetectFaces(TRUE, nullptr, nullptr));
    EXPECT_EQ(again.GetFaces()->size(), item.GetFaces()->size());
}

TEST(AutoPanZoom, StoredFacesStayWhileThePictureSizeMatches) {
    TempDir dir;
    const std::vector<RECT> face{{150, 100, 200, 150}};
    // The picture holds no face, so only stored faces give a tour.
    CAlbumItem item;
    item.SetFilePath(Picture(dir, 400, 300));
    WriteSettingInt("FaceDetect", 1);  // at most 400 x 300
    item.SetFaces(&face, 400, 300);
    EXPECT_TRUE(item.PanZoomFaces());
    WriteSettingInt("FaceDetect", 5);
    EXPECT_TRUE(item.PanZoomFaces());
    ASSERT_TRUE(item.HasFaces());
    EXPECT_EQ(item.GetFaces()->size(), 1u);
    // Faces of another picture size are detected again, and none are found.
    item.SetFaces(&face, 200, 150);
    const int before = item.GetKeyFrameCount();
    EXPECT_FALSE(item.PanZoomFaces());
    EXPECT_EQ(item.GetKeyFrameCount(), before);
    ASSERT_TRUE(item.HasFaces());
    EXPECT_TRUE(item.GetFaces()->empty());
    int w = 0, h = 0;
    item.GetFacePictureSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    // A picture that does not open leaves the faces as they were.
    CAlbumItem missing;
    missing.SetFilePath((dir / "gone.jpg").string());
    missing.SetFaces(&face, 400, 300);
    int aspect = 9;
    EXPECT_FALSE(missing.DetectFaces(TRUE, nullptr, &aspect));
    EXPECT_EQ(aspect, 0);
    EXPECT_EQ(missing.GetFaces()->size(), 1u);
}
