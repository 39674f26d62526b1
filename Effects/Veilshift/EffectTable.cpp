// The library's table of 35 transitions, its texts, its thumbnails and its
// two exports.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Effects/Veilshift/Transitions.h"
#include "Effects/WinRand.h"

namespace {

// One setting of an effect as plain constant data. A null key marks an unused slot, and a zero in
// choices[0] marks a range, so 0 can't serve as a text number. For a choice, the minimum and
// maximum stay 0 and aren't read.
struct ParamDef {
    const char* key = nullptr;
    int label = 0;
    int value = 0;  // the default
    int minimum = 0;
    int maximum = 0;
    int choices[4] = {};  // text numbers; none for a range
};

// The value is a small position, not a text number: Fade passes 0 beside the texts 103, 104 and
// 105. Choices left out stay 0 and are skipped when the labels are gathered.
constexpr ParamDef Choice(const char* key, int label, int value, int c0, int c1, int c2 = 0,
                          int c3 = 0) {
    return ParamDef{key, label, value, 0, 0, {c0, c1, c2, c3}};
}
// The empty choices leave choices[0] at 0, which is what sends FillSettings down its range branch.
constexpr ParamDef Range(const char* key, int label, int value, int minimum, int maximum) {
    return ParamDef{key, label, value, minimum, maximum, {}};
}

using MakeFn = CVeilshiftDLL* (*)(int, const char*, int, int);
// Gives every effect class's constructor the same function type, so the table can hold it as a
// plain pointer. Failure to allocate the object itself gives null, but a constructor that runs out
// of memory still throws, so the caller has to handle both.
template <class T>
CVeilshiftDLL* Make(int index, const char* name, int displayName, int bitmap) {
    return new (std::nothrow) T(index, name, displayName, bitmap);
}

// Slots of params that a row doesn't fill have a null key, which ends the list; a completely
// filled array ends by its size.
struct EffectDef {
    MakeFn make;
    const char* name;
    int displayName;
    int bitmap;
    ParamDef params[CVeilshiftDLL::kMaxSettings];
};

// A row's position is the index callers create it by, so moving a row changes which effect an
// index means: Fade is 0, Bulge is 4. The last number before the parameters also keys the
// thumbnail cache, so it must differ from row to row. The order of choices matters too: position 0
// of Direction reads "Left to Right" for Blinds but "Right to Left" for Smoke.
const EffectDef kEffects[] = {
    {Make<CEffTranFade>, "Fade Plugin", 101, 110, {Choice("FadeMode", 102, 0, 103, 104, 105)}},
    {Make<CEffTranAccordion>, "Accordion Plugin", 176, 140, {Choice("Direction", 110, 1, 111, 112)}},
    {Make<CEffTranBlinds>,
     "Blinds Plugin",
     108,
     102,
     {Range("Blinds", 109, 8, 4, 16), Choice("Direction", 110, 0, 111, 112)}},
    {Make<CEffTranBlur>, "Blur Plugin", 166, 138, {}},
    {Make<CEffTranBulge>, "Bulge Plugin", 113, 103, {}},
    {Make<CEffTranCircle>, "Circle Plugin", 114, 104, {Choice("Direction", 110, 0, 115, 116)}},
    {Make<CEffTranConfetti>, "Confetti Plugin", 177, 139, {Choice("Mode", 120, 0, 178, 179, 180)}},
    {Make<CEffTranContrast>, "Contrast Plugin", 117, 105, {Choice("Mode", 120, 0, 118, 119)}},
    {Make<CEffTranCubeFlip>,
     "Cube Flip Plugin",
     158,
     133,
     {Choice("Direction", 110, 0, 159, 160, 111, 112)}},
    {Make<CEffTranDiagCells>,
     "DiagCells Plugin",
     122,
     106,
     {Range("NumCells", 121, 16, 8, 32), Choice("Direction", 110, 0, 111, 112)}},
    {Make<CEffTranDoor>, "Door Plugin", 125, 108, {Choice("Direction", 110, 0, 124, 123)}},
    {Make<CEffTranExpand>, "Expansion Morph Plugin", 126, 109, {Choice("Direction", 110, 0, 111, 112)}},
    {Make<CEffTranFireRing>, "FireRing Plugin", 156, 134, {}},
    {Make<CEffTranFlip>, "Flip Plugin", 157, 131, {Choice("Direction", 110, 1, 138, 139)}},
    {Make<CEffTranFlipCells>,
     "FlipCells Plugin",
     127,
     111,
     {Range("NumCells", 121, 8, 4, 16), Choice("Direction", 110, 0, 111, 112)}},
    {Make<CEffTranFlyCell>,
     "FlyCell Plugin",
     172,
     135,
     {Range("Pattern", 173, 230, 0, 255), Range("Columns", 174, 8, 2, 24),
      Range("Rows", 175, 6, 2, 18), Choice("Direction", 110, 0, 130, 131)}},
    {Make<CEffTranFlyIn>, "FlyIn Plugin", 129, 112, {Choice("Direction", 110, 1, 131, 130)}},
    {Make<CEffTranImagePeel>, "Image Peel Plugin", 132, 113, {Choice("Direction", 110, 0, 111, 112)}},
    {Make<CEffTranOldFilm>, "Old Film Plugin", 133, 114, {}},
    {Make<CEffTranPolygon>,
     "Polygon Plugin",
     168,
     136,
     {Choice("Direction", 110, 1, 171, 170), Range("Sides", 169, 7, 3, 9)}},
    {Make<CEffTranRipples>, "Ripples Plugin", 134, 115, {}},
    {Make<CEffTranRotateIn>, "RotateIn Plugin", 135, 116, {Choice("Direction", 110, 1, 137, 136)}},
    {Make<CEffTranShutter>,
     "Shutter Plugin",
     140,
     117,
     {Range("BlendSize", 141, 40, 20, 80), Choice("Direction", 110, 0, 138, 139)}},
    {Make<CEffTranSmoke>,
     "Smoke Plugin",
     142,
     118,
     {Range("Brightness", 143, 221, 0, 255), Choice("Direction", 110, 0, 112, 111)}},
    {Make<CEffTranSpeckle>, "Speckle Plugin", 167, 137, {}},
    {Make<CEffTranSpin>, "Spin Plugin", 144, 119, {Choice("Direction", 110, 0, 136, 137)}},
    {Make<CEffTranSpray>, "Spray Plugin", 145, 120, {Choice("Direction", 110, 0, 111, 112)}},
    {Make<CEffTranSwirl>, "Swirl Morph Plugin", 146, 121, {Choice("Direction", 110, 0, 136, 137)}},
    {Make<CEffTranTrampoline>, "Trampoline Plugin", 148, 122, {}},
    {Make<CEffTranTwist>, "Twist Plugin", 147, 130, {Choice("Direction", 110, 0, 111, 112)}},
    {Make<CEffTranWarp>, "Warp Plugin", 149, 124, {}},
    {Make<CEffTranWater>, "Water Plugin", 150, 125, {}},
    {Make<CEffTranWipe>,
     "Wipe Plugin",
     161,
     132,
     {Choice("Direction", 110, 0, 111, 112, 159, 160), Choice("Push", 164, 1, 162, 163)}},
    {Make<CEffTranWobble>, "Wobble Plugin", 151, 126, {Range("Intensity", 152, 20, 10, 30)}},
    {Make<CEffTranZoom>, "Zoom Plugin", 153, 127, {Choice("Direction", 110, 1, 155, 154)}},
};
constexpr int kNumEffects = static_cast<int>(sizeof kEffects / sizeof kEffects[0]);
// Stops the build when a row is added or lost by accident; a deliberate change has to alter this
// number as well.
static_assert(kNumEffects == 35);

struct Text {
    int number;
    const char* text;
};
// Text numbers are separate from the bitmap numbers in the effect table: 110 is "Direction" here
// and Fade's bitmap there. Gaps in the numbering do no harm, since texts are found by search and
// not by position.
const Text kTexts[] = {
    {101, "Fade"},
    {102, "Fade Mode"},
    {103, "Normal"},
    {104, "Fade to Black"},
    {105, "Fade to White"},
    {108, "Blinds"},
    {109, "Number of Blinds"},
    {110, "Direction"},
    {111, "Left to Right"},
    {112, "Right to Left"},
    {113, "Bulge"},
    {114, "Circle"},
    {115, "Small to Big"},
    {116, "Big to Small"},
    {117, "Contrast"},
    {118, "Darken Picture"},
    {119, "Brigten Picture"},
    {120, "Mode"},
    {121, "Number of Cells"},
    {122, "Diagonal Cells"},
    {123, "Close Door"},
    {124, "Open Door"},
    {125, "Door"},
    {126, "Expansion Morph"},
    {127, "Flip Cells"},
    {129, "Fly In"},
    {130, "Fly Out"},
    {131, "Fly In"},
    {132, "Image Peel"},
    {133, "Old Film"},
    {134, "Ripples"},
    {135, "Rotate In"},
    {136, "Clockwise"},
    {137, "Anti-Clockwise"},
    {138, "Horizontal"},
    {139, "Vertical"},
    {140, "Shutter"},
    {141, "Blend Size"},
    {142, "Smoke"},
    {143, "Brightness"},
    {144, "Spin"},
    {145, "Spray"},
    {146, "Swirl"},
    {147, "Twist"},
    {148, "Trampoline"},
    {149, "Warp"},
    {150, "Water"},
    {151, "Wobble"},
    {152, "Intensity"},
    {153, "Zoom"},
    {154, "Zoom In"},
    {155, "Zoom Out"},
    {156, "Fire Ring"},
    {157, "Flip"},
    {158, "Cube Flip"},
    {159, "Bottom to Top"},
    {160, "Top to Bottom"},
    {161, "Wipe"},
    {162, "No"},
    {163, "Yes"},
    {164, "Push"},
    {166, "Blur"},
    {167, "Speckle"},
    {168, "Polygon"},
    {169, "Number of Sides"},
    {170, "Forward"},
    {171, "Backward"},
    {172, "Fly Cell"},
    {173, "Pattern"},
    {174, "Number of Columns"},
    {175, "Number of Rows"},
    {176, "Accordion"},
    {177, "Confetti"},
    {178, "Away and In"},
    {179, "Away"},
    {180, "In"},
};

// Turns the table's constant parameters into the new object's settings, in table order. It may run
// out of memory part of the way through; the caller then releases the object.
void FillSettings(CVeilshiftDLL& effect, const EffectDef& def) {
    for (const ParamDef& p : def.params) {
        if (p.key == nullptr)
            break;
        CEffectSetting* record = effect.AddSetting();
        if (p.choices[0] == 0) {
            record->FillRange(p.key, VeilshiftText(p.label), p.value, p.minimum, p.maximum);
            continue;
        }
        const char* labels[4];
        int count = 0;
        // Packs the used choices to the front and counts them: Cube Flip yields four labels, Fade
        // three and Door two.
        for (int c : p.choices)
            if (c != 0)
                labels[count++] = VeilshiftText(c);
        record->FillChoice(p.key, VeilshiftText(p.label), p.value, labels, count);
    }
}

// ---- thumbnails ----

constexpr int kThumbWidth = 24, kThumbHeight = 18;
// Drawn four times as large and averaged down, so that blurs, speckles and
// soft edges still show at the thumbnail's size.
constexpr int kScale = 4, kRunWidth = kThumbWidth * kScale, kRunHeight = kThumbHeight * kScale;

// One side of a thumbnail run: a still picture.
class StillSide : public IVeilshiftSrc {
public:
    // The picture is drawn once, here, so a run gets the same pixels at each request. The buffer
    // holds 96 x 72 pixels of 4 bytes.
    explicit StillSide(bool coming) : m_pixels(kRunWidth * kRunHeight * 4) {
        for (int y = 0; y < kRunHeight; ++y)
            for (int x = 0; x < kRunWidth; ++x) {
                BYTE* p = &m_pixels[(y * kRunWidth + x) * 4];
                // Colours that depend on tx and ty are constant over each 4 x 4 block, so
                // averaging keeps them exact. The sun is tested in large pixels instead, which
                // gives it a softened edge.
                const int tx = x / kScale, ty = y / kScale;  // thumbnail pixel
                if (!coming) {
                    // Blue sky over a green field, a pale sun in the corner.
                    const bool sun = (x - 26) * (x - 26) + (y - 22) * (y - 22) <= 160;
                    const bool field = ty >= 12;
                    // Bytes run blue, green, red, alpha. The sky's blue falls from 230 at the top
                    // to 175 at ty = 11, so the narrowing to a byte loses nothing.
                    p[0] = sun ? 200 : field ? 40 : static_cast<BYTE>(230 - 5 * ty);
                    p[1] = sun ? 250 : field ? static_cast<BYTE>(150 + 4 * (ty - 12)) : 170;
                    p[2] = sun ? 255 : field ? 50 : static_cast<BYTE>(90 - 3 * ty);
                } else {
                    // Warm orange with dark diagonal stripes.
                    const bool stripe = ((tx + ty) / 4) % 2 == 0;
                    p[0] = stripe ? 20 : 40;
                    p[1] = static_cast<BYTE>(stripe ? 60 : 140 + 3 * ty);
                    p[2] = static_cast<BYTE>(stripe ? 150 : 250);
                }
                p[3] = 255;
            }
    }
    // Lends out the object's own buffer; the pointer holds as long as this object lives, and the
    // caller must not free it.
    BOOL GetFrame(void** bits, int* stride) override {
        *bits = m_pixels.data();
        *stride = kRunWidth * 4;
        return 1;
    }

private:
    std::vector<BYTE> m_pixels;
};

// The bitmap points into the pixels vector beside it, so the vector must not be resized once the
// bitmap is set, and a copy of this struct would still point at the original's pixels.
struct Thumbnail {
    std::vector<BYTE> pixels;
    EffectBitmap bitmap{};
};

// Frame 3 of an 8-frame run of a fresh object with its default parameters:
// just before the middle, where most transitions show both pictures.
std::unique_ptr<Thumbnail> DrawThumbnail(int index) {
    IEffect* object = CreateVeilshiftEffect(index);
    if (object == nullptr)
        return nullptr;
    // Valid because CreateVeilshiftEffect makes nothing but CVeilshiftDLL objects.
    auto* effect = static_cast<CVeilshiftDLL*>(object);
    std::vector<BYTE> run(kRunWidth * kRunHeight * 4);
    // Both pictures stay in scope until after the Release below, so the pointers given to
    // SetSources hold for the whole run.
    StillSide from(false), to(true);
    // The run draws from this thread's generator as a fresh thread would, so
    // the picture does not depend on what the thread drew before; its
    // sequence stays as it was.
    const std::uint32_t saved = winrand::State();
    winrand::Seed(1);
    // Size, frame count and sources are all set before Begin, so the effect has them when its run
    // starts.
    effect->SetSize(kRunWidth, kRunHeight);
    effect->SetFrameCount(8);
    effect->SetSources(&from, &to);
    effect->Begin();
    // Plays the frames in order instead of jumping to 3, so an effect that carries state or random
    // draws from frame to frame arrives there as it would in playback. Frame 3 of 8 is 3/7 of the
    // way through.
    for (int frame = 0; frame <= 3; ++frame) {
        // Pixels a transition leaves unwritten come out black instead of showing the frame before.
        std::fill(run.begin(), run.end(), 0);
        effect->Render(frame, run.data(), kRunWidth * 4);
    }
    winrand::Seed(saved);
    effect->Release();
    auto thumb = std::make_unique<Thumbnail>();
    thumb->pixels.resize(kThumbWidth * kThumbHeight * 4);
    for (int y = 0; y < kThumbHeight; ++y)
        for (int x = 0; x < kThumbWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                // Averages the 16 large pixels behind one small one, channel by channel. Adding
                // half the divisor rounds to nearest: a sum of 2040 gives 2048 / 16 = 128, while
                // 2039 gives 127. Alpha is forced to 255 whatever the effect wrote there.
                int sum = 0;
                for (int j = 0; j < kScale; ++j)
                    for (int i = 0; i < kScale; ++i)
                        sum += run[((y * kScale + j) * kRunWidth + x * kScale + i) * 4 + c];
                thumb->pixels[(y * kThumbWidth + x) * 4 + c] =
                    c == 3 ? 255
                           : static_cast<BYTE>((sum + kScale * kScale / 2) / (kScale * kScale));
            }
    // Set after the resize above, since the address of the pixels is final only then.
    thumb->bitmap = EffectBitmap{kThumbWidth, kThumbHeight, kThumbWidth * 4, thumb->pixels.data()};
    return thumb;
}

}  // namespace

// Returns a string constant that the caller must not free, or null for a number not in the table.
const char* VeilshiftText(int number) {
    for (const Text& t : kTexts)
        if (t.number == number)
            return t.text;
    return nullptr;
}

// Returns null for an index outside the table or when memory runs out; otherwise the caller owns
// the object and ends it with Release.
IEffect* CreateVeilshiftEffect(int index) {
    if (index < 0 || index >= kNumEffects)
        return nullptr;
    const EffectDef& def = kEffects[index];
    // Declared outside the try block so that the handler can tell the two failures apart: still
    // null if the constructor threw, set if filling the settings did.
    CVeilshiftDLL* effect = nullptr;
    try {
        effect = def.make(index, def.name, def.displayName, def.bitmap);
        if (effect != nullptr)
            FillSettings(*effect, def);
        return effect;
    } catch (const std::bad_alloc&) {
        if (effect != nullptr)
            effect->Release();
        return nullptr;
    }
}

// The bitmap number alone is the key; the index matters just for the first drawing. The returned
// pointer belongs to the cache and must not be freed.
const EffectBitmap* VeilshiftThumbnail(int bitmap, int index) {
    // Shared by every object with that number and kept until the library goes.
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<Thumbnail>> thumbnails;
    // Held while drawing too, so threads asking for the same picture at once draw it a single time
    // and the others wait. The mutex isn't recursive: nothing called during the drawing may come
    // back into this function.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = thumbnails.find(bitmap);
    if (it == thumbnails.end()) {
        std::unique_ptr<Thumbnail> drawn;
        try {
            drawn = DrawThumbnail(index);
        } catch (const std::bad_alloc&) {
        }
        if (drawn == nullptr)
            return nullptr;  // tried again at the next call
        it = thumbnails.emplace(bitmap, std::move(drawn)).first;
    }
    // Later insertions don't move this address, because the map holds each thumbnail through a
    // pointer to its own heap object.
    return &it->second->bitmap;
}

// Valid indexes for CreateEffect run from 0 to one less than this count.
EFFECT_EXPORT int GetNumEffects() {
    return kNumEffects;
}

EFFECT_EXPORT IEffect* CreateEffect(int index) {
    return CreateVeilshiftEffect(index);
}
