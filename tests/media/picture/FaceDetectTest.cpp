// Face detection: the cascade file made at build time, the clustering rules,
// and the faces found compared with OpenCV's own cascade detector on the same
// pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "services/Settings.h"
#include "imagekit/AnyPicDecoder.h"
#include "imagekit/Bmp.h"
#include "media/picture/FaceDb.h"
#include "media/picture/FaceDetect.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;

namespace {

// Handed to the Python script as the cascade for OpenCV. The detector under test gets no path in
// these tests; the file behind FaceDbPath is the one the FaceDb test reads.
const char kCascadeXml[] = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
// Eileen Collins, a NASA portrait in the public domain, shipped by python3-skimage.
const char kAstronaut[] = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// The result of GetAppFolder is not checked here. The first FaceDb test catches a bad path by
// asserting that the bytes read from it are not empty.
std::string FaceDbPath() {
    std::string path;
    GetAppFolder(9, path);
    return path;
}

// Swaps the order of the colours: a Raster holds R, G, B and the bitmap B, G, R and a fourth byte,
// so 10, 20, 30 becomes 30, 20, 10, 255. The raster needs at least three channels.
void ToBmp(const Raster& r, PLBmp& bmp) {
    bmp.Create(r.width, r.height, 32, false);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const std::uint8_t* p = r.at(x, y);
            std::uint8_t* q = bmp.GetLine(y) + 4 * x;
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
        }
}

// The reverse of ToBmp, dropping the fourth byte. It steps 4 bytes a pixel, so it must be given a
// 32-bit bitmap.
Raster FromBmp(const PLBmp& bmp) {
    Raster r{bmp.GetWidth(), bmp.GetHeight(), 3, {}};
    r.data.resize(std::size_t(r.width) * r.height * 3);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const std::uint8_t* q = bmp.GetLine(y) + 4 * x;
            std::uint8_t* p = &r.data[(std::size_t(y) * r.width + x) * 3];
            p[0] = q[2];
            p[1] = q[1];
            p[2] = q[0];
        }
    return r;
}

// Bilinear scaling, enough to make smaller copies of a picture.
Raster Scaled(const Raster& src, int w, int h) {
    Raster r{w, h, 3, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Maps pixel centres to pixel centres. Going from 512 to 256 columns, x = 0 gives 0.5
            // x 2 - 0.5 = 0.5, an even mix of source columns 0 and 1. When enlarging, the first
            // result falls below 0, which the max stops.
            const double fx = std::max(0.0, (x + 0.5) * src.width / w - 0.5);
            const double fy = std::max(0.0, (y + 0.5) * src.height / h - 0.5);
            const int x0 = std::min(int(fx), src.width - 1), y0 = std::min(int(fy), src.height - 1);
            // At the last column or row the second sample is the first one again, so nothing past
            // the edge is read.
            const int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
            const double ax = fx - x0, ay = fy - y0;
            for (int c = 0; c < 3; ++c) {
                const double v =
                    (1 - ay) * ((1 - ax) * src.at(x0, y0)[c] + ax * src.at(x1, y0)[c]) +
                    ay * ((1 - ax) * src.at(x0, y1)[c] + ax * src.at(x1, y1)[c]);
                // The weights add up to 1, so v stays within 0 to 255 and adding 0.5 before the
                // cut rounds it without overflowing the byte.
                r.data[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(v + 0.5);
            }
        }
    return r;
}

// Source pixel (sx, sy) lands on (ox, oy), and what falls outside dst is skipped. Both rasters
// must have three channels, since three bytes are copied per pixel.
void Paste(Raster& dst, const Raster& src, int ox, int oy, int sx = 0, int sy = 0) {
    for (int y = sy; y < src.height; ++y)
        for (int x = sx; x < src.width; ++x) {
            const int dx = ox + x - sx, dy = oy + y - sy;
            if (dx >= 0 && dy >= 0 && dx < dst.width && dy < dst.height)
                std::copy_n(src.at(x, y), 3, &dst.data[(std::size_t(dy) * dst.width + dx) * 3]);
        }
}

Raster Noise(int w, int h, unsigned seed) {
    Raster r = SmoothPattern(w, h);
    for (auto& v : r.data) {
        // A linear congruential step on an unsigned number, which wraps by definition, so a given
        // seed makes the same picture on every run.
        seed = seed * 1103515245u + 12345u;
        // Takes the high bits, as the low bits of such a generator repeat quickly. The remainder 0
        // to 60 less 30 shifts the value by -30 to 30, and the clamp keeps 250 + 30 at 255 instead
        // of wrapping to 24.
        v = std::uint8_t(std::clamp(int(v) + int((seed >> 16) % 61) - 30, 0, 255));
    }
    return r;
}

std::vector<RECT> DetectDefault(PLBmp& bmp) {
    std::vector<RECT> faces;
    // The last two arguments are the pruning mode and its parameter, so nothing is pruned here. A
    // negative result is a failure; it is reported, but the list still goes back to the caller.
    EXPECT_GE(GetFaceDetect().Detect(&bmp, faces, 37, 37, 0, 0, 2, 5.0f, 1.3f, 1.12f, 0, 0), 0);
    return faces;
}

// Area shared by two rectangles over the area they cover together, with right and bottom as
// exclusive edges. Two 40 x 40 squares shifted by 20 columns share 800 of 2400 pixels, giving
// 0.33.
double IoU(const RECT& a, const RECT& b) {
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Without this, two negative sides would multiply to a positive area, and two empty rectangles
    // would divide 0 by 0.
    if (w <= 0 || h <= 0)
        return 0;
    const double i = double(w) * h;
    const double u = double(a.right - a.left) * (a.bottom - a.top) +
                     double(b.right - b.left) * (b.bottom - b.top) - i;
    return i / u;
}

}  // namespace

TEST(FaceDb, BuiltFileReadsBackByteExactlyAndMatchesTheCascade) {
    const std::string path = FaceDbPath();
    const std::string bytes = ReadFileBytes(path);
    ASSERT_FALSE(bytes.empty()) << path << " was not made (opencv-data missing?)";
    FaceDbCascade cascade;
    std::string error;
    ASSERT_TRUE(ReadFaceDbFile(path.c_str(), cascade, &error)) << error;
    // Writing the parsed cascade out again must give the very same bytes, so a lost float digit or
    // a change in spacing fails here even if the values still look right.
    EXPECT_EQ(FormatFaceDb(cascade), bytes);
    // The frontal-face cascade: a 24 x 24 window, 25 stages of stumps.
    EXPECT_EQ(cascade.width, 24);
    EXPECT_EQ(cascade.height, 24);
    EXPECT_EQ(cascade.stages.size(), 25u);
    EXPECT_EQ(cascade.stages[0].classifiers.size(), 9u);
    EXPECT_FLOAT_EQ(cascade.stages[0].threshold, -5.0425500869750977f);
    const FaceDbClassifier& first = cascade.stages[0].classifiers[0];
    EXPECT_FLOAT_EQ(first.threshold, -3.1511999666690826e-02f);
    EXPECT_FLOAT_EQ(first.below, 2.0875380039215088f);
    EXPECT_FLOAT_EQ(first.above, -2.2172100543975830f);
    // The detector has its own loader, so the same file goes through it as well. The largest
    // extents it records must fit the 24 x 24 window.
    CFaceDetect::CClassifier classifier;
    ASSERT_TRUE(classifier.Load(path.c_str())) << classifier.LastError();
    EXPECT_LE(classifier.m_maxWidth, 24);
    EXPECT_LE(classifier.m_maxHeight, 24);
}

// The header gives the window's width and height and the counts of stages, classifiers and
// features. A stage line holds its classifier count and threshold; a classifier has a rectangle
// count, rectangles as x, y, width, height and weight, then its threshold and two result values.
TEST(FaceDb, DamagedCascadesAreRefused) {
    // One stage of one classifier with two rectangles in an 8 x 8 window.
    const std::string good = "8 8 1 1 2\n1 -1\n2\n0 0 8 4 -1\n0 4 8 4 2\n0.5 -1 1\n";
    // Cutting 6 characters leaves the last line as "0.5", without its two results. The rectangle
    // at 6 with height 4 ends at 10 in a window of 8. In the overflow cases 2147483000 + 1000
    // would wrap to a negative int and slip under a plain "not above 8" check.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"a classifier more in the header",
         "8 8 1 2 2\n1 -1\n2\n0 0 8 4 -1\n0 4 8 4 2\n0.5 -1 1\n"},
        {"a feature more in the header", "8 8 1 1 3\n1 -1\n2\n0 0 8 4 -1\n0 4 8 4 2\n0.5 -1 1\n"},
        {"cut short", good.substr(0, good.size() - 6)},
        {"a rectangle outside the window", "8 8 1 1 2\n1 -1\n2\n0 0 8 4 -1\n0 6 8 4 2\n0.5 -1 1\n"},
        {"a negative count", "8 8 -1 1 2\n"},
        {"a huge header", "8 8 1 2000000000 2000000000\n1 -1\n"},
        // Counts and corners whose sums overflow an int.
        {"a stage count past the largest int",
         "8 8 2 3 3\n1 -0.5\n1 1 1 6 3 -1 0.01 -0.8 0.9\n2147483647 0.25\n"
         "1 0 0 8 8 1 0.5 -0.2 0.3\n"},
        {"a rectangle right of the largest int",
         "8 8 1 1 1\n1 -1\n1\n2147483000 0 1000 4 -1\n0.5 -1 1\n"},
        {"a rectangle below the largest int",
         "8 8 1 1 1\n1 -1\n1\n0 2147483000 8 1000 -1\n0.5 -1 1\n"},
        {"not numbers", "eight by eight\n"},
        {"empty", ""},
    };
    TempDir dir;
    FaceDbCascade cascade;
    std::string error;
    // The undamaged text has to parse first; otherwise the refusals below could come from
    // something common to the whole set.
    ASSERT_TRUE(ParseFaceDb(good, cascade, &error)) << error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParseFaceDb(c.text, cascade, &error));
        const auto file = dir / "Face.db";
        WriteFileBytes(file, c.text);
        // A new classifier for each case, so nothing loaded earlier can make the failure look
        // different.
        CFaceDetect::CClassifier classifier;
        EXPECT_FALSE(classifier.Load(file.c_str()));
        // The message must name the file, which tells a user which cascade could not be read.
        EXPECT_NE(classifier.LastError().find(file.string()), std::string::npos)
            << classifier.LastError();
        // Detection with a cascade that did not load fails rather than finding nothing.
        PLAnyBmp bmp;
        // The pixels are left unset because the call has to fail whatever they hold.
        bmp.Create(100, 100, 32, false);
        std::vector<RECT> list;
        EXPECT_EQ(CFaceDetect::DetectWith(classifier, &bmp, list, 37, 0, 2, 5, 1.3f, 1.12f, 0, 0),
                  -1);
    }
    CFaceDetect::CClassifier missing;
    // The loop above wrote only Face.db into this folder, so this name does not exist.
    EXPECT_FALSE(missing.Load((dir / "none.db").c_str()));
}

// Member counts come out as 3, 1 and 2. The third window is 10 away from the first, so it gets in
// only because distance is measured to members one by one and not to the first of them.
TEST(FaceDetect, ClustersJoinByDistanceAndSizeAndNeedEnoughMembers) {
    CFaceDetect::CCluster c(4, 10, 5.0f, 1.3f);
    c.Add(100, 100, 40);
    c.Add(103, 104, 40);  // distance 5: joins
    c.Add(106, 108, 40);  // 5 from the second member: joins through it
    c.Add(100, 100, 53);  // 53 > 40 x 1.3: a new cluster
    c.Add(200, 100, 40);  // far away: a new cluster
    c.Add(200, 101, 52);  // 52 <= 52: joins
    EXPECT_EQ(c.Count(), 3);
    // Asking for two members drops the lone window of size 53, leaving the clusters in the order
    // they were started.
    const auto two = c.Means(2);
    ASSERT_EQ(two.size(), 2u);
    // Means over the members: (100 + 103 + 106) / 3 = 103 across and (100 + 104 + 108) / 3 = 104
    // down.
    EXPECT_EQ(two[0].x, 103);
    EXPECT_EQ(two[0].y, 104);
    EXPECT_EQ(two[0].size, 40);
    EXPECT_EQ(two[1].x, 200);
    // The sizes 40 and 52 average to 46.
    EXPECT_EQ(two[1].size, 46);
    EXPECT_EQ(c.Means(1).size(), 3u);
}

TEST(FaceDetect, FullClusterTableDropsWindowsInsteadOfOverrunning) {
    CFaceDetect::CCluster c(1, 1, 5.0f, 1.3f);
    // Identical windows fill the window table while using a single cluster, so the refusal that
    // follows comes from the window limit and not from the cluster limit.
    for (long long i = 0; i < CFaceDetect::kMaxWindows; ++i)
        ASSERT_TRUE(c.Add(10, 10, 30));
    // This window is far from the others and would have started a second cluster. It is refused
    // and counted as dropped, and the cluster count stays at 1.
    EXPECT_FALSE(c.Add(500, 500, 30));
    EXPECT_EQ(c.Dropped(), 1);
    EXPECT_EQ(c.Count(), 1);
    // Windows far apart each start a cluster, up to the cluster cap.
    CFaceDetect::CCluster apart(1, 1, 5.0f, 1.3f);
    // Steps of 100 are well beyond the joining distance of 5, so the clusters run out here.
    for (int i = 0; i < CFaceDetect::kMaxClusters; ++i)
        ASSERT_TRUE(apart.Add(100 * i, 0, 30));
    EXPECT_FALSE(apart.Add(-100, 0, 30));
    EXPECT_TRUE(apart.Add(0, 1, 30));  // joining an existing cluster still works
    EXPECT_EQ(apart.Count(), CFaceDetect::kMaxClusters);
    EXPECT_EQ(apart.Dropped(), 1);
}

TEST(FaceDetect, PicturesWithoutFacesOrTooSmallGiveNone) {
    PLAnyBmp bmp;
    ToBmp(Noise(320, 240, 7), bmp);
    std::vector<RECT> faces{{1, 2, 3, 4}};  // rectangles already listed count too
    // Detect returns the length of the whole list: 1 rectangle given plus 0 found. A result of 0
    // would mean the list had been cleared.
    EXPECT_EQ(GetFaceDetect().Detect(&bmp, faces, 37, 37, 0, 0, 2, 5, 1.3f, 1.12f, 0, 0), 1);
    PLAnyBmp tiny;
    ToBmp(SmoothPattern(40, 40), tiny);
    // A picture too small for a face is no failure: the result is again 1 and not negative.
    EXPECT_EQ(GetFaceDetect().Detect(&tiny, faces, 37, 37, 0, 0, 2, 5, 1.3f, 1.12f, 0, 0), 1);
}

// The pictures are made here from one public-domain portrait; OpenCV's
// CascadeClassifier runs on the same pixels with the same cascade.
TEST(FaceDetect, AgreesWithOpenCvOnPicturesMadeFromAPortrait) {
    // The second opinion is part of the test: scripts/setup installs both.
    ASSERT_TRUE(std::filesystem::exists(kAstronaut))
        << kAstronaut << " is missing (python3-skimage)";
    // Checked before the pictures are made, so a machine without the module stops here with a
    // clear message and not later at the script.
    ASSERT_EQ(RunTool("/usr/bin/python3 -c 'import cv2'"), 0) << "python3-opencv is not installed";
    PLAnyPicDecoder dec;
    PLAnyBmp portraitBmp;
    dec.MakeBmpFromFile(kAstronaut, &portraitBmp, 32);
    const Raster portrait = FromBmp(portraitBmp);
    // The positions, scales and cut rows below are chosen for a 512-pixel portrait, so another
    // picture must stop the test.
    ASSERT_EQ(portrait.width, 512);

    // A map walks its names in sorted order, so the script's arguments and the printed lines come
    // out in the same order on every run.
    std::map<std::string, Raster> pictures;
    pictures["portrait"] = portrait;
    pictures["small"] = Scaled(portrait, 300, 300);
    {
        Raster wide = Noise(800, 600, 3);
        const Raster s = Scaled(portrait, 360, 360);
        // The larger copy covers columns 20 to 379 and the smaller one 540 to 779, so they do not
        // touch and neither is clipped by the 800 x 600 picture.
        Paste(wide, s, 20, 200);
        Paste(wide, Scaled(portrait, 240, 240), 540, 300);
        pictures["two"] = wide;
    }
    {
        // The portrait's face cut so it reaches the top of the picture.
        Raster top = Noise(640, 480, 5);
        // Rows 40 to 511 of the portrait land on rows 0 to 471, which moves the face up by 40
        // rows.
        Paste(top, portrait, 100, 0, 0, 40);
        pictures["top"] = top;
    }
    // Two pictures without a face, where a detection would be a false alarm.
    pictures["noise"] = Noise(640, 480, 11);
    pictures["smooth"] = SmoothPattern(640, 480);

    TempDir dir;
    std::ostringstream list;
    for (const auto& [name, r] : pictures) {
        WritePnm(dir / (name + ".ppm"), r);
        list << name << ' ';
    }
    const auto script = dir / "cv.py";
    // Takes the cascade, the folder and the picture names. It prints a line for each face with x +
    // w and y + h, exclusive edges as in our RECTs, so IoU can compare the two directly.
    WriteFileBytes(script, std::string("import cv2, sys\n"
                                       "c = cv2.CascadeClassifier(sys.argv[1])\n"
                                       "for n in sys.argv[3:]:\n"
                                       "    g = cv2.cvtColor(cv2.imread(sys.argv[2] + '/' + n + "
                                       "'.ppm'), cv2.COLOR_BGR2GRAY)\n"
                                       "    for (x, y, w, h) in c.detectMultiScale(g, 1.12, 3, "
                                       "minSize=(37, 37)):\n"
                                       "        print(n, x, y, x + w, y + h)\n"));
    const auto out = dir / "cv.txt";
    ASSERT_EQ(RunTool("/usr/bin/python3 " + script.string() + " " + kCascadeXml + " " + dir.str() +
                      " " + list.str() + " > " + out.string()),
              0);
    std::map<std::string, std::vector<RECT>> reference;
    {
        std::ifstream in(out);
        std::string name;
        RECT r;
        // A picture in which OpenCV finds nothing prints no line and so has no entry yet; the
        // lookup by name further down then creates an empty list.
        while (in >> name >> r.left >> r.top >> r.right >> r.bottom)
            reference[name].push_back(r);
    }
    int hits = 0, misses = 0, extra = 0;
    double iouSum = 0;
    for (auto& [name, r] : pictures) {
        PLAnyBmp bmp;
        ToBmp(r, bmp);
        const std::vector<RECT> ours = DetectDefault(bmp);
        const auto& theirs = reference[name];
        std::vector<bool> used(ours.size(), false);
        for (const RECT& t : theirs) {
            double best = 0;
            std::size_t at = 0;
            // Pairs greedily: each OpenCV rectangle takes the best of ours that is still free, so
            // one of ours cannot count as a hit for two of theirs.
            for (std::size_t i = 0; i < ours.size(); ++i)
                if (!used[i] && IoU(t, ours[i]) > best) {
                    best = IoU(t, ours[i]);
                    at = i;
                }
            // With no free overlap best stays 0, so this also keeps used[at] from being touched
            // when our list is empty.
            if (best >= 0.4) {
                used[at] = true;
                ++hits;
                iouSum += best;
            } else {
                ++misses;
            }
        }
        extra += static_cast<int>(std::count(used.begin(), used.end(), false));
        std::printf("%-8s OpenCV %zu, ours %zu:", name.c_str(), theirs.size(), ours.size());
        for (const RECT& o : ours)
            std::printf(" (%ld,%ld)-(%ld,%ld)", long(o.left), long(o.top), long(o.right),
                        long(o.bottom));
        std::printf("\n");
        if (name == "top") {
            // Must stop the test here, because min_element on an empty list returns the end, which
            // may not be read.
            ASSERT_FALSE(ours.empty());
            const auto topmost = std::min_element(ours.begin(), ours.end(),
                                                  [](auto& a, auto& b) { return a.top < b.top; });
            EXPECT_LT(topmost->top, 40);
        }
        if (name == "noise" || name == "smooth") {
            EXPECT_TRUE(ours.empty()) << name;
        }
    }
    const double meanIoU = hits ? iouSum / hits : 0;
    std::printf("agreement with OpenCV: mean IoU %.3f over %d hits, %d misses, %d extra\n", meanIoU,
                hits, misses, extra);
    // Extra rectangles are expected: two windows per cluster are enough here
    // where OpenCV asks for three, and its grouping differs.
    EXPECT_GE(hits, 7);
    // Hits and misses together are the number of OpenCV rectangles. The lower limit on hits keeps
    // the test from passing when OpenCV itself finds nothing.
    EXPECT_LE(misses, 1);
    EXPECT_GE(meanIoU, 0.7);
}

TEST(FaceDetect, GreyPicturesAreDetectedWithoutConversion) {
    ASSERT_TRUE(std::filesystem::exists(kAstronaut))
        << kAstronaut << " is missing (python3-skimage)";
    PLAnyPicDecoder dec;
    PLAnyBmp colour;
    dec.MakeBmpFromFile(kAstronaut, &colour, 32);
    const std::vector<RECT> fromColour = DetectDefault(colour);
    ASSERT_FALSE(fromColour.empty());
    // The same grey values handed over as an 8-bit picture find the same faces.
    PLAnyBmp grey;
    grey.Create(colour.GetWidth(), colour.GetHeight(), 8, false, true);
    for (int y = 0; y < colour.GetHeight(); ++y)
        for (int x = 0; x < colour.GetWidth(); ++x) {
            const std::uint8_t* p = colour.GetLine(y) + 4 * x;
            // The weights are 0.299, 0.587 and 0.114 in 65536ths and add up to exactly 65536, with
            // 32768 added for rounding. White therefore stays 255, and the sum fits 32 bits.
            grey.GetLine(y)[x] =
                std::uint8_t((p[2] * 19595u + p[1] * 38470u + p[0] * 7471u + 32768u) >> 16);
        }
    const std::vector<RECT> fromGrey = DetectDefault(grey);
    // The lists are compared by index below, so their lengths must match first; the order of the
    // faces has to match as well.
    ASSERT_EQ(fromGrey.size(), fromColour.size());
    for (std::size_t i = 0; i < fromGrey.size(); ++i) {
        EXPECT_EQ(fromGrey[i].left, fromColour[i].left);
        EXPECT_EQ(fromGrey[i].top, fromColour[i].top);
        EXPECT_EQ(fromGrey[i].bottom, fromColour[i].bottom);
    }
}

TEST(FaceDetect, PruningModesStillFindTheFace) {
    ASSERT_TRUE(std::filesystem::exists(kAstronaut))
        << kAstronaut << " is missing (python3-skimage)";
    PLAnyPicDecoder dec;
    PLAnyBmp bmp;
    dec.MakeBmpFromFile(kAstronaut, &bmp, 32);
    std::vector<RECT> all;
    // The assertion also makes the max_element below valid, as it needs at least one rectangle.
    ASSERT_GT(GetFaceDetect().Detect(&bmp, all, 37, 37, 0, 0, 2, 5, 1.3f, 1.12f, 0, 0), 0);
    // The face every mode must still see: the largest one found unpruned.
    const RECT face = *std::max_element(all.begin(), all.end(), [](const RECT& a, const RECT& b) {
        return a.right - a.left < b.right - b.left;
    });
    // The baseline for the counts uses one member per cluster like the cases below. The run above
    // asked for two, so its number of faces cannot be compared with theirs.
    std::vector<RECT> unpruned;
    GetFaceDetect().Detect(&bmp, unpruned, 37, 37, 0, 0, 1, 5, 1.3f, 1.12f, 0, 0);
    struct Case {
        int mode, param;
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {1, 100000}, {4, 0}, {4, 1}, {4, 2}, {4, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " param " + std::to_string(c.param));
        std::vector<RECT> faces;
        const int n =
            GetFaceDetect().Detect(&bmp, faces, 37, 37, 0, 0, 1, 5, 1.3f, 1.12f, c.mode, c.param);
        // Stops on a failure or an empty list before the overlap is measured.
        ASSERT_GE(n, 1);
        double best = 0;
        for (const RECT& f : faces)
            best = std::max(best, IoU(f, face));
        // Pruning may shift the rectangle, so it need not be identical; more than half of the
        // joint area must be shared.
        EXPECT_GT(best, 0.5);
        // A step past the picture, or an unknown edge operator, prunes nothing.
        if (c.param == 100000 || c.param == 9) {
            EXPECT_EQ(faces.size(), unpruned.size());
        }
    }
}
