// The library's 22 effects, its English texts and its two exports.

#include <new>

#include "Effects/Mosaro/MosaroiDLL.h"

namespace {

struct Text {
    int number;
    const char* text;
};
// Entries are found by number, not position, so their order is free; if a number appeared twice,
// the first entry would win.
const Text kTexts[] = {
    {101, "Zoom Tile"},
    {102, "Number of Columns"},
    {103, "Zoom Tile2"},
    {104, "Background Fade"},
    {105, "Yes"},
    {106, "No"},
    {107, "Simple Tile"},
    {108, "Random Overlap"},
    {109, "Random Overlap with Rotate"},
    {110, "Float Two"},
    {111, "Row Shift by Two"},
    {112, "Column Shift by Two"},
    {113, "Random Position"},
    {114, "Row Zoom"},
    {115, "Row Shift"},
    {116, "Column Shift"},
    {117, "Row Shift with Fade"},
    {118, "Column Shift with Fade"},
    {119, "Column Zoom"},
    {120, "Card Spread"},
    {121, "Card Spread and Tile"},
    {122, "Card Spread with Rotate"},
    {123, "Flow Zoom"},
    {124, "Rotating Radius"},
    {125, "Showed Pictures"},
};

// The 17 key-frame makers plus the 5 compose makers; raising it alone only adds indices for which
// CreateEffect returns null.
constexpr int kNumEffects = 22;

// The loading thread's generator starts from the time, as every other
// thread's does on its first draw.
__attribute__((constructor)) void SeedOnLoad() {
    mosaro::SeedWithTime();
}

}  // namespace

const char* mosaro::Text(int number) {
    // auto is needed: in here the plain name Text finds this function, not the struct.
    for (const auto& t : kTexts)
        if (t.number == number)
            return t.text;
    // An unknown number gives null, which CEffectSetting::SetLabel stores as an empty label.
    return nullptr;
}

EFFECT_EXPORT int GetNumEffects() {
    return kNumEffects;
}

EFFECT_EXPORT IEffect* CreateEffect(int index) {
    if (index < 0 || index >= kNumEffects)
        return nullptr;
    // The makers' nothrow new covers only the object's own storage; a bad_alloc from inside a
    // constructor still propagates, and MakeKeyFrameEffect does not catch it.
    try {
        // Both makers take the library-wide index; MakeComposeEffect subtracts 17 itself, so 19
        // picks its entry 2, Circle Rotate.
        return index < 17 ? MakeKeyFrameEffect(index) : MakeComposeEffect(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
