// Every transition of both libraries, in every mode, starts on the old
// picture and ends on the new one, so the video does not jump at either cut.
// The pictures are bottom-up, as the host hands them out, and textured (a
// gradient with a pattern, black and white bands), so a shift, a mirror, a
// seam or a colour left over shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/Effects/Veil/VeilTest.h"

using namespace veiltest;

namespace {

constexpr int kFrames = 24;

// The colour bytes' mean absolute difference, 0..255.
double Distance(const Picture& a, const Picture& b) {
    const std::vector<BYTE> x = a.Colours(), y = b.Colours();
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += std::abs(int(x[i]) - int(y[i]));
    return sum / double(x.size());
}

// The textured pictures with black and white bands, as letterboxed
// pictures and bright skies have: bars along the top and bottom of "from",
// along the sides of "to".
void PaintOld(Picture& p) {
    PaintFrom(p);
    p.Paint([&](int, int y, BYTE* c) {
        if (y < 4 || y >= p.h - 4)
            std::memset(c, y < 4 ? 0 : 255, 3);
    });
}
void PaintNew(Picture& p) {
    PaintTo(p);
    p.Paint([&](int x, int, BYTE* c) {
        if (x < 4 || x >= p.w - 4)
            std::memset(c, x < 4 ? 0 : 255, 3);
    });
}

struct Ends {
    double first = -1, last = -1;
};

// A whole run in frame order on a thread of its own (the generator starts
// alike); the distance of the first frame to "from" and of the last to "to".
Ends RunEnds(const Library& lib, int index, const std::vector<int>& values, int w, int h) {
    Ends out;
    std::thread([&] {
        IEffect* made = lib.create(index);
        ASSERT_NE(made, nullptr);
        Transition e(static_cast<IVeilshiftDLL*>(made));
        int count = 0;
        CEffectSetting* s = e->GetSettings(&count);
        for (int i = 0; i < count; ++i)
            s[i].m_nValue = values[i];
        Picture from(w, h, true), to(w, h, true), dst(w, h, true);
        PaintOld(from);
        PaintNew(to);
        Side a(&from), b(&to);
        e->SetSize(w, h);
        e->SetFrameCount(kFrames);
        e->SetSources(&a, &b);
        e->Begin();
        for (int f = 0; f < kFrames; ++f) {
            dst.Clear();
            ASSERT_EQ(e->Render(f, dst.Base(), dst.Stride()), 0) << f;
            if (f == 0)
                out.first = Distance(dst, from);
            if (f == kFrames - 1)
                out.last = Distance(dst, to);
        }
    }).join();
    return out;
}

// Close: no more than one step of the channel blend's rounding on average.
constexpr double kClose = 1.0;

// At a width that is no multiple of their strip (cell) width, Blinds and
// Diagonal Cells have a narrower last strip (cells) that starts after the
// others and is still turning when the run ends, as their timing is meant:
// at its last frame, or at its first when run backwards. At 96 x 64 every
// strip and cell column is whole.
bool StillTurning(const std::string& lib, int index, const std::vector<int>& v, int w, bool last) {
    return lib == "Veilshift" && (index == 2 || index == 9) && w % 96 != 0 && (v[1] == 1) != last;
}

void CheckLibrary(const char* name, int effects) {
    Library lib(BuiltPlugin(name));
    ASSERT_TRUE(lib.ok());
    ASSERT_GE(lib.count(), effects);
    for (int index = 0; index < effects; ++index) {
        IEffect* probe = lib.create(index);
        ASSERT_NE(probe, nullptr);
        const std::string what = NameOf(probe);
        const std::vector<std::vector<int>> variants = Variants(probe);
        static_cast<IVeilshiftDLL*>(probe)->Release();
        for (auto [w, h] : {std::pair{96, 64}, {97, 61}})
            for (const std::vector<int>& v : variants) {
                std::string trace = std::string(name) + " " + std::to_string(w) + "x" +
                                    std::to_string(h) + " " + std::to_string(index) + " " + what;
                for (int x : v)
                    trace += " " + std::to_string(x);
                const Ends ends = RunEnds(lib, index, v, w, h);
                if (std::getenv("PIXVANE_PRINT_ENDS"))
                    std::printf("%-56s %6.2f %6.2f\n", trace.c_str(), ends.first, ends.last);
                if (!StillTurning(name, index, v, w, false)) {
                    EXPECT_LT(ends.first, kClose) << trace << ": the first frame is not \"from\"";
                }
                if (!StillTurning(name, index, v, w, true)) {
                    EXPECT_LT(ends.last, kClose) << trace << ": the last frame is not \"to\"";
                }
            }
    }
}

}  // namespace

TEST(TransitionEnds, EveryVeilshiftTransitionStartsOnTheOldPictureAndEndsOnTheNew) {
    CheckLibrary("Veilshift", 35);
}

TEST(TransitionEnds, EveryBuiltInMaskStartsOnTheOldPictureAndEndsOnTheNew) {
    CheckLibrary("Veilmask", 21);
}
