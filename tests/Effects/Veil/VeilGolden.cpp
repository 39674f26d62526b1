#include "tests/Effects/Veil/VeilGolden.h"

#include <memory>
#include <string>
#include <thread>

#include "tests/Effects/Veil/VeilFrames.h"

using pixvane::golden::Case;
using namespace veiltest;

namespace {

// 97 x 61 (an odd width leaves a tail past the vector paths), 30 frames.
constexpr int kWidth = 97, kHeight = 61, kFrames = 30, kMiddle = kFrames / 2;

// The colour bytes of the middle frame of effect index of the library, its
// records set to values in order, every frame before it drawn first on a
// thread of its own, so the thread's generator starts as if seeded with 1.
// Empty when the library or the effect is missing.
std::vector<std::uint8_t> MiddleFrame(const char* library, int index, std::vector<int> values) {
    std::vector<std::uint8_t> out;
    std::thread([&] {
        PluginLibrary lib(BuiltPlugin(library));
        IEffect* made = lib.ok() ? lib.create(index) : nullptr;
        if (made == nullptr)
            return;
        Transition e(static_cast<IVeilshiftDLL*>(made));
        if (e->GetKind() != 0)
            return;
        SetValues(e.get(), values);
        Picture from(kWidth, kHeight, false), to(kWidth, kHeight, false);
        PaintFrom(from);
        PaintTo(to);
        int failed = 0;
        const Picture middle = RenderUpTo(e.get(), from, to, kFrames, kMiddle, &failed);
        if (failed == 0)
            out = middle.Colours();
    }).join();
    return out;
}

Case Veilshift(const char* name, int index, std::vector<int> values) {
    return {name, [=] { return MiddleFrame("Veilshift", index, values); }};
}

}  // namespace

namespace veilgolden {

std::vector<Case> VeilshiftCases() {
    return {
        Veilshift("Circle, small to big", 5, {0}),
        Veilshift("Circle, big to small", 5, {1}),
        Veilshift("Door, open", 10, {0}),
        Veilshift("Door, close", 10, {1}),
        Veilshift("DiagCells 16, left to right", 9, {16, 0}),
        Veilshift("DiagCells 8, right to left", 9, {8, 1}),
        Veilshift("FlipCells 8, left to right", 14, {8, 0}),
        Veilshift("FlipCells 16, right to left", 14, {16, 1}),
        Veilshift("Spray, left to right", 26, {0}),
        Veilshift("Spray, right to left", 26, {1}),
        Veilshift("Water", 31, {}),
        Veilshift("Warp", 30, {}),
        Veilshift("Speckle", 24, {}),
        Veilshift("Accordion", 1, {0}),
        Veilshift("Cube Flip, left to right", 8, {2}),
        Veilshift("Fly In", 16, {0}),
        Veilshift("Rotate In, anti-clockwise", 21, {0}),
        Veilshift("Image Peel, right to left", 17, {1}),
        Veilshift("Confetti, away and in", 6, {0}),
        Veilshift("Fly Cell", 15, {230, 8, 6, 0}),
        Veilshift("Polygon, backward", 19, {0, 5}),
        Veilshift("Twist", 29, {0}),
        Veilshift("Spin", 25, {0}),
        Veilshift("Swirl, anti-clockwise", 27, {1}),
        Veilshift("Wobble", 33, {20}),
        Veilshift("Bulge", 4, {}),
        Veilshift("Expansion Morph, right to left", 11, {1}),
        Veilshift("Ripples", 20, {}),
        Veilshift("Trampoline", 28, {}),
        Veilshift("Fire Ring", 12, {}),
    };
}

std::vector<Case> VeilmaskCases() {
    std::vector<Case> cases;
    for (int index = 0; index < 21; ++index)
        cases.push_back(
            {"mask " + std::to_string(index), [=] { return MiddleFrame("Veilmask", index, {}); }});
    return cases;
}

}  // namespace veilgolden
