// Every function with vector paths, run with each CPU level forced and held
// byte for byte against its plain C path, on random pictures of odd sizes,
// row steps and layouts. Each case returns the whole destination block, so a
// write outside the ROI shows too.

#include "Simdora/CPU.h"
#include "Simdora/CpuLevel.h"
#include "tests/Simdora/TestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using simdora::CpuLevel;

// A named piece of work that is put off: building the list calls no tested function. The lambdas
// capture by value because they run after the loops that made them have ended. Each run builds its
// own pictures from fixed arguments, since the plain and the vector run must start from the same
// bytes to be comparable.
struct Case {
    std::string name;
    std::function<std::vector<std::uint8_t>()> run;
};

// Pixels in runs of eight: opaque, clear, then mixed alpha, so that the
// opaque and clear shortcuts of every vector width are taken and left.
void AlphaRuns(TestImage& img, int w, int h, int phase) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With phase 13, row 0 has x 0 to 2 in kind 1 (clear), 3 to 10 in kind 2 and 11
            // onwards in kind 0 (opaque). Adding y moves the kinds on by one in the next row. Kind
            // 2 keeps the alpha the picture already had.
            const int kind = ((x + phase) / 8 + y) % 3;
            if (kind < 2)
                img.At(x, y)[3] = kind == 0 ? 255 : 0;
        }
}

// Every width leaves a remainder for steps of 4, 8 or 16 pixels: 13 leaves 1, 5 and 13. So the
// code for row ends is reached as well as the wide loops.
void AddOver(std::vector<Case>& cases) {
    const Layout tight{0, false, 0, 0};  // rows without gaps: one long row
    for (int w : {1, 5, 13, 37, 203})
        for (const Layout& l : {tight, kLayouts[1], kLayouts[2]}) {
            cases.push_back({"over w" + std::to_string(w) + " pad" + std::to_string(l.pad), [=] {
                                 TestImage a(w, 5, 4, l, 3), b(w, 5, 4, l, 4), d(w, 5, 4, l, 5);
                                 // Only a gets the runs, with the width as phase, so the run
                                 // borders fall elsewhere for each width. Only the alpha byte
                                 // changes: a clear pixel keeps its colours, which proper
                                 // premultiplied data would not have, and the vector code has to
                                 // agree with plain C on those too.
                                 AlphaRuns(a, w, 5, w);
                                 EXPECT_EQ(CCPU::ippiAlphaComp_8u_AC4R(
                                               a.Ptr(), a.Step(), b.Ptr(), b.Step(), d.Ptr(),
                                               d.Step(), d.Size(), ippAlphaOverPremul),
                                           ippStsNoErr);
                                 return d.Mem();
                             }});
        }
}

// Constant-alpha plus, also in place (the destination is the first source).
void AddPlus(std::vector<Case>& cases) {
    for (int w : {1, 5, 13, 37, 203})
        for (const Layout& l : {kLayouts[0], kLayouts[1], kLayouts[2]})
            for (bool inPlace : {false, true})
                cases.push_back({"plus w" + std::to_string(w) + " pad" + std::to_string(l.pad) +
                                     (inPlace ? " in place" : ""),
                                 [=] {
                                     TestImage a(w, 5, 4, l, 6), b(w, 5, 4, l, 7), d(w, 5, 4, l, 8);
                                     // A reference, not a copy: in place, the call reads and
                                     // writes a's own block, and that block is returned.
                                     TestImage& out = inPlace ? a : d;
                                     // The two weights add up to 255 except at k = 77, where they
                                     // are 178 and 137, together 315, so bright pixels can go past
                                     // 255 and need clamping.
                                     for (int k : {0, 1, 77, 128, 200, 255})
                                         EXPECT_EQ(CCPU::ippiAlphaCompC_8u_AC4R(
                                                       a.Ptr(), a.Step(), Ipp8u(255 - k), b.Ptr(),
                                                       b.Step(), Ipp8u(k + (k == 77 ? 60 : 0)),
                                                       out.Ptr(), out.Step(), out.Size(),
                                                       ippAlphaPlus),
                                                   ippStsNoErr);
                                     return out.Mem();
                                 }});
}

void AddResize(std::vector<Case>& cases) {
    // Source size, destination size and the two factors, which are passed on separately and need
    // not match the sizes exactly. 37 * 2.5 = 92.5 goes into 93 columns, while 3 * 13 = 39 goes
    // into 41, so the last two columns lie beyond the scaled source.
    struct Geometry {
        int sw, sh, dw, dh;
        double fx, fy;
    } geometries[] = {
        {37, 9, 93, 20, 2.5, 2.2},     // enlarge
        {161, 41, 61, 16, 0.38, 0.4},  // reduce (rows blended first)
        {95, 20, 87, 18, 0.91, 0.9},   // slight reduction
        {45, 17, 79, 6, 1.75, 0.35},   // wider, shorter
        {130, 5, 48, 11, 0.37, 2.25},  // narrower, taller
        {3, 2, 41, 9, 13.0, 4.5},      // a source narrower than the taps
    };
    // Four-channel pictures come twice because C4R and AC4R are separate entry points. In IPP's
    // naming, AC4 leaves the destination's alpha alone, and a stray write to it would show in the
    // returned block.
    struct Kind {
        int ch;
        bool ac4;
    } kinds[] = {{1, false}, {3, false}, {4, false}, {4, true}};
    for (int interp : {IPPI_INTER_LINEAR, IPPI_INTER_CUBIC})
        for (const Kind& k : kinds)
            for (const Geometry& g : geometries) {
                // Spreads the layouts over the cases instead of multiplying the cases by three.
                // For a source 37 wide, one channel gives 38 % 3 = 2, three give 40 % 3 = 1 and
                // four give 41 % 3 = 2.
                const Layout l = kLayouts[(g.sw + k.ch) % 3];
                const std::string name =
                    std::string(interp == IPPI_INTER_CUBIC ? "cubic" : "linear") + " C" +
                    std::to_string(k.ch) + (k.ac4 ? "A" : "") + " " + std::to_string(g.sw) + "x" +
                    std::to_string(g.sh) + " -> " + std::to_string(g.dw) + "x" +
                    std::to_string(g.dh);
                cases.push_back(
                    {name, [=] {
                         TestImage src(g.sw, g.sh, k.ch, l, 7), dst(g.dw, g.dh, k.ch, l, 8);
                         // The four functions share one signature, so a single call below serves
                         // them all. The ac4 flag has to be asked before the fallback, as both of
                         // the last two kinds have four channels.
                         auto call = k.ch == 1   ? CCPU::ippiResize_8u_C1R
                                     : k.ch == 3 ? CCPU::ippiResize_8u_C3R
                                     : k.ac4     ? CCPU::ippiResize_8u_AC4R
                                                 : CCPU::ippiResize_8u_C4R;
                         EXPECT_EQ(call(src.Ptr(), src.Size(), src.Step(), {0, 0, g.sw, g.sh},
                                        dst.Ptr(), dst.Step(), {g.dw, g.dh}, g.fx, g.fy, interp),
                                   ippStsNoErr);
                         return dst.Mem();
                     }});
            }
    // The floating-point kernels' four-channel loop.
    for (int interp : {IPPI_INTER_NN, IPPI_INTER_LANCZOS, IPPI_INTER_SUPER})
        for (bool ac4 : {false, true})
            cases.push_back(
                {"kind " + std::to_string(interp) + (ac4 ? " AC4" : " C4"), [=] {
                     // Both factors are below 1 (29 / 71 is about 0.41, 10 / 23 about 0.43)
                     // because supersampling is a method for reduction only; the other two kinds
                     // share the geometry.
                     TestImage src(71, 23, 4, kLayouts[1], 9), dst(29, 10, 4, kLayouts[2], 10);
                     auto call = ac4 ? CCPU::ippiResize_8u_AC4R : CCPU::ippiResize_8u_C4R;
                     EXPECT_EQ(call(src.Ptr(), src.Size(), src.Step(), {0, 0, 71, 23}, dst.Ptr(),
                                    dst.Step(), {29, 10}, 29.0 / 71, 10.0 / 23, interp),
                               ippStsNoErr);
                     return dst.Mem();
                 }});
}

void AddWarp(std::vector<Case>& cases) {
    // A turn in degrees, a scale for each source axis and a shift in pixels. A turn of 0 gives a
    // sine of exactly 0, so the upright maps have true zeros off the diagonal and not merely small
    // values.
    struct Map {
        const char* name;
        double turn, sx, sy, tx, ty;
    } maps[] = {
        {"turn 20, 0.8", 20, 0.8, 0.8, 9.3, -4.1},
        {"turn 200, 1.3", 200, 1.3, 1.3, 70.5, 58.2},
        {"mirrored, stretched", -7, -1.1, 1.9, 60.25, -12.75},
        {"shift", 0, 1, 1, 3.4, 2.7},
        {"shift a 256th past the edges", 0, 1, 1, 2 + 1 / 256.0, 1 + 1 / 256.0},
        {"tiny", 33, 0.02, 0.03, 20, 20},
        // Upright maps, filtered across then down: a window of columns, and
        // a gather where the columns spread wider or run backwards.
        {"upright zoom", 0, 1.37, 1.37, 5.3, -2.6},
        {"upright shrunk", 0, 0.45, 0.6, 10.5, 6.25},
        {"upright mirrored", 0, -0.7, 1.6, 40.2, -8.4},
    };
    // IPPI_SMOOTH_EDGE is the top bit of an int, so flags with it are negative; that is how the
    // case name tells smooth from hard.
    for (const Map& m : maps)
        for (int flags : {IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE, int(IPPI_INTER_LINEAR)})
            for (int li = 0; li < 3; ++li)
                cases.push_back({std::string("warp ") + m.name + (flags < 0 ? " smooth" : " hard") +
                                     " layout " + std::to_string(li),
                                 [=] {
                                     const Layout& l = kLayouts[li];
                                     // Source and destination take neighbouring layouts (li 2
                                     // pairs with 0), so code that mixed up their row steps would
                                     // not get by on equal ones.
                                     TestImage src(53, 37, 4, l, 11),
                                         dst(67, 49, 4, kLayouts[(li + 1) % 3], 12);
                                     const double r = m.turn * M_PI / 180;
                                     // Maps source to destination, scaling before turning. For the
                                     // first map, source point (10, 0) lands at x = 9.3 + 10 * 0.8
                                     // * cos 20, about 16.8, and y = -4.1 + 10 * 0.8 * sin 20,
                                     // about -1.4, which is above the picture.
                                     const double c[2][3] = {
                                         {std::cos(r) * m.sx, -std::sin(r) * m.sy, m.tx},
                                         {std::sin(r) * m.sx, std::cos(r) * m.sy, m.ty}};
                                     // A source ROI inside the image, and one reaching past it.
                                     const IppiRect roi =
                                         li == 2 ? IppiRect{-3, 4, 70, 30} : IppiRect{2, 1, 49, 35};
                                     // The destination ROI covers columns 1 to 65 of 67 and rows 2
                                     // to 47 of 49, leaving a border on all four sides where a
                                     // stray write can be seen. The ROI reaching past the source
                                     // runs from column -3 to 66, though the picture ends at 52.
                                     EXPECT_EQ(CCPU::ippiWarpAffine_8u_C4R(
                                                   src.Ptr(), src.Size(), src.Step(), roi,
                                                   dst.Ptr(), dst.Step(), {1, 2, 65, 46}, c, flags),
                                               ippStsNoErr);
                                     return dst.Mem();
                                 }});
}

void AddBox(std::vector<Case>& cases) {
    // Mask size and anchor, the cell that lies on the output pixel. The anchors include the
    // centre, a corner and both ends of a row, so windows reach out to different sides.
    struct Mask {
        int w, h, ax, ay;
    } masks[] = {{21, 21, 10, 10}, {5, 3, 0, 2}, {1, 1, 0, 0}, {2, 7, 1, 6}, {9, 1, 8, 0}};
    for (const Mask& m : masks)
        for (int w : {1, 6, 37})
            for (bool inPlace : {false, true}) {
                const std::string name = std::string(inPlace ? "box AC4IR " : "box C4R ") +
                                         std::to_string(m.w) + "x" + std::to_string(m.h) + " w" +
                                         std::to_string(w);
                cases.push_back({name, [=] {
                                     const int h = 5;
                                     const Layout& l = kLayouts[(w + m.w) % 3];
                                     // Just large enough for every window. With the 21 x 21 mask
                                     // and w = 37 the source is 57 wide: outputs sit at columns 10
                                     // to 46, and their windows span 0 to 56. A smaller picture
                                     // would let the filter read outside it.
                                     TestImage src(w + m.w - 1, h + m.h - 1, 4, l, 13);
                                     if (inPlace) {
                                         // Results overwrite pixels that later windows still
                                         // cover, so the filter has to work from the old values.
                                         // The returned block is the source itself, including the
                                         // margin around the ROI.
                                         EXPECT_EQ(CCPU::ippiFilterBox_8u_AC4IR(
                                                       src.At(m.ax, m.ay), src.Step(), {w, h},
                                                       {m.w, m.h}, {m.ax, m.ay}),
                                                   ippStsNoErr);
                                         return src.Mem();
                                     }
                                     TestImage dst(w, h, 4, l, 14);
                                     EXPECT_EQ(CCPU::ippiFilterBox_8u_C4R(
                                                   src.At(m.ax, m.ay), src.Step(), dst.Ptr(),
                                                   dst.Step(), {w, h}, {m.w, m.h}, {m.ax, m.ay}),
                                               ippStsNoErr);
                                     return dst.Mem();
                                 }});
            }
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    AddOver(cases);
    AddPlus(cases);
    AddResize(cases);
    AddWarp(cases);
    AddBox(cases);
    return cases;
}

class EveryLevel : public testing::TestWithParam<CpuLevel> {
protected:
    // The cap outlives a test, so it is raised again here and not at the end of the body, which a
    // failed ASSERT or a skip would never reach. Otherwise later tests in the same program would
    // run at the lowered level.
    void TearDown() override { simdora::CapCpuLevel(CpuLevel::AVX2); }
};

TEST_P(EveryLevel, MatchesPlainC) {
    const CpuLevel level = GetParam();
    // Relies on the levels being declared in rising order. On a processor with SSE2 only, the AVX2
    // instance is skipped and the SSE2 one still runs.
    if (simdora::DetectedCpuLevel() < level)
        GTEST_SKIP() << "this processor lacks the level";
    for (const Case& c : AllCases()) {
        SCOPED_TRACE(c.name);
        simdora::CapCpuLevel(CpuLevel::Scalar);
        const std::vector<std::uint8_t> plain = c.run();
        simdora::CapCpuLevel(level);
        // Without this check, a cap that did not take effect would compare plain C with itself and
        // pass.
        ASSERT_EQ(simdora::ActiveCpuLevel(), level);
        const std::vector<std::uint8_t> vec = c.run();
        // Must stop the test on a mismatch, since the loop below bounds its index by plain alone
        // and reads vec with it.
        ASSERT_EQ(plain.size(), vec.size());
        std::size_t diff = 0;
        while (diff < plain.size() && plain[diff] == vec[diff])
            ++diff;
        // When all bytes agree, diff equals the size and plain[diff] would be out of range. That
        // is fine only because gtest evaluates the streamed message on failure alone.
        EXPECT_EQ(diff, plain.size()) << "first difference at byte " << diff << ": "
                                      << int(plain[diff]) << " in plain C, " << int(vec[diff]);
    }
}

// Scalar is not listed because it is the reference.
INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, testing::Values(CpuLevel::SSE2, CpuLevel::AVX2),
                         [](const testing::TestParamInfo<CpuLevel>& info) {
                             // Any level but SSE2 is named AVX2, and gtest requires unique names,
                             // so a level added to the list needs its own branch here.
                             return info.param == CpuLevel::SSE2 ? std::string("SSE2")
                                                                 : std::string("AVX2");
                         });

}  // namespace
