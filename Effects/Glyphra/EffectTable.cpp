// The library's 27 caption effects in their fixed order, its texts and its
// two exports.

#include <new>
#include <string>

#include "Effects/Glyphra/TextEffects.h"

namespace {

struct Text {
    int number;
    const char* text;
};

// The runs from 114, 119 and 124 follow the order of kDirections, because Make adds the direction
// to the first number of a run. Reordering one side alone would mislabel effects.
const Text kTexts[] = {
    {101, "擦除"},       {102, "淡变"},       {103, "突进"}, {104, "突出"},   {105, "震动"},
    {106, "伸展"},       {107, "扩大"},       {108, "旋转"}, {109, "打字"},   {110, "纺缍"},
    {111, "弹性水平线"}, {112, "弹性垂直线"}, {113, "分散"}, {114, "左移"},   {115, "右移"},
    {116, "下移"},       {117, "上移"},       {118, "交叉"}, {119, "左渐变"}, {120, "右渐变"},
    {121, "下渐变"},     {122, "上渐变"},     {123, "分割"}, {124, "左卷"},   {125, "右卷"},
    {126, "下卷"},       {127, "上卷"},
};

constexpr int kNumEffects = 27;

// The suffixes of the direction families, for directions 0 to 3.
const char* const kDirections[] = {" Left", " Right", " Down", " Up"};

std::string Directed(const char* stem, int direction) {
    return std::string(stem) + kDirections[direction];
}

// The index is what callers select an effect by, so an entry's place must not move. Single effects
// are switch cases, and the three direction families fill the gaps between them.
CEffTextBaseDLL* Make(int index) {
    switch (index) {
        // The trailing 0 here and in the Fade, Stretch, Spin and Cross entries is wantsGlyphs:
        // they draw the whole string and run without a character list.
        case 0:
            return new CEffTextWipe("Wipe", 101, 0);
        case 1:
            return new CEffTextFade("Fade", 102, 0);
        case 2:
            return new CEffTextPop("Popin", 103, true);
        case 3:
            return new CEffTextPop("Popout", 104, false);
        case 4:
            return new CEffTextShake("Shake", 105);
        case 5:
            return new CEffTextStretch("Stretch", 106, 0);
        case 6:
            return new CEffTextScaleIn("ScaleIn", 107);
        case 7:
            return new CEffTextRot("Rotate", 108);
        case 8:
            return new CEffTextType("Typewrite", 109);
        case 9:
            return new CEffTextSpin("Spin", 110, 0);
        case 10:
            return new CEffTextElastic("ElasticH", 111, true);
        case 11:
            return new CEffTextElastic("ElasticV", 112, false);
        case 12:
            return new CEffTextScattered("Scattered", 113);
        case 17:
            return new CEffTextCross("Cross", 118, 0);
        case 18:
            return new CEffTextSplit("Split", 123);
        default:
            break;
    }
    if (index >= 13 && index <= 16) {
        const int d = index - 13;
        // Index 15 gives d = 2: "Shift Down", text 116 and direction kDown. The temporary string
        // may die after this statement because the constructor copies the name.
        return new CEffTextShift(Directed("Shift", d).c_str(), 114 + d, d, true);
    }
    if (index >= 19 && index <= 22) {
        const int d = index - 19;
        return new CEffTextShadow(Directed("Shadow", d).c_str(), 119 + d, d);
    }
    if (index >= 23 && index <= 26) {
        const int d = index - 23;
        // The same class as Shift with easing off, so the text moves at constant speed.
        return new CEffTextShift(Directed("Scroll", d).c_str(), 124 + d, d, false);
    }
    return nullptr;
}

}  // namespace

// A null result for a nonzero number makes the display name empty; the effect's own name is used
// only when the number is 0.
const char* GlyphraText(int number) {
    for (const Text& t : kTexts)
        if (t.number == number)
            return t.text;
    return nullptr;
}

IEffect* CreateGlyphraEffect(int index) {
    if (index < 0 || index >= kNumEffects)
        return nullptr;
    // Both the object and the strings built by Directed can run out of memory; catching it here
    // keeps the exception from leaving the exported function.
    try {
        return Make(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

EFFECT_EXPORT int GetNumEffects() {
    return kNumEffects;
}

// The caller owns the object and ends it with Release, since the destructor is protected.
EFFECT_EXPORT IEffect* CreateEffect(int index) {
    return CreateGlyphraEffect(index);
}
