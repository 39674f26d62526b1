// The multi-picture effects built into the test from the library's own
// objects, so that a test can seed the library's generator: the table, the
// picture list, the key-frame records and settings, the generators on
// tables of picture counts, and the self-composing effects placing and
// composing pictures of a test source.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Effects/Mosaro/MosaroiDLL.h"

EFFECT_EXPORT int GetNumEffects();
EFFECT_EXPORT IEffect* CreateEffect(int index);

namespace {

struct ReleaseEffect {
    void operator()(IMosaroiDLL* e) const { e->Release(); }
};
using Effect = std::unique_ptr<IMosaroiDLL, ReleaseEffect>;

Effect Make(int index) {
    IEffect* e = CreateEffect(index);
    EXPECT_NE(e, nullptr) << index;
    if (e == nullptr)
        return nullptr;
    EXPECT_EQ(e->GetKind(), 1);
    return Effect(static_cast<IMosaroiDLL*>(e));
}

// The key frames of picture a of n as the settings hand them out.
std::vector<KeyFrame> KeysOf(IMosaroiDLL* e, int a, int n) {
    int count = 0;
    CEffectSetting* s = e->GetKeyFrameSettings(n, &count);
    if (s == nullptr || a >= count || s[a].GetKeyFrames() == nullptr)
        return {};
    return std::vector<KeyFrame>(s[a].GetKeyFrames(), s[a].GetKeyFrames() + s[a].m_nCount);
}

// The runtime's generator, written out here to check the draw order.
struct Lcg {
    std::uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

// A picture source that draws a flat colour at its placement (scale 1 =
// the frame's size), on a canvas reaching kMargin pixels beyond every edge
// of the frame, with the destination's row order. It records every
// placement and the order in which pictures are fetched.
class Source : public IMosaroiSrc {
public:
    static constexpr int kMargin = 40;

    Source(int id, std::uint32_t bgr, std::vector<int>* fetched)
        : id(id), bgr(bgr), m_log(fetched) {}

    void Frame(int w, int h, bool bottomUp) {
        m_w = w;
        m_h = h;
        m_bottomUp = bottomUp;
        m_canvas.assign(std::size_t(w + 2 * kMargin) * (h + 2 * kMargin), 0);
    }
    void SetPlacement(double sx, double sy, double x, double y, double r, double o) override {
        at = {sx, sy, x, y, r, o};
        placed.push_back(at);
    }
    void GetPlacement(double* sx, double* sy, double* x, double* y, double* r, double* o) override {
        double* outs[6] = {sx, sy, x, y, r, o};
        for (int i = 0; i < 6; ++i)
            if (outs[i] != nullptr)
                *outs[i] = at[std::size_t(i)];
    }
    BOOL GetImage(int, void** bits, int* stride, EffectRect* rect) override {
        if (m_log != nullptr)
            m_log->push_back(id);
        if (fail)
            return 0;
        const double cx = m_w / 2.0 + at[2] * m_w, cy = m_h / 2.0 - at[3] * m_h + dy;
        EffectRect r{int(std::lround(cx - at[0] * m_w / 2)), int(std::lround(cy - at[1] * m_h / 2)),
                     int(std::lround(cx + at[0] * m_w / 2)),
                     int(std::lround(cy + at[1] * m_h / 2))};
        r.left = std::max(r.left, -kMargin);
        r.top = std::max(r.top, -kMargin);
        r.right = std::min(r.right, m_w + kMargin);
        r.bottom = std::min(r.bottom, m_h + kMargin);
        if (r.right <= r.left || r.bottom <= r.top)
            return 1;  // nothing to show: bits untouched
        const double o = at[5];
        const std::uint32_t a = std::uint32_t(std::lround(255 * o));
        auto ch = [&](int shift) {
            return std::uint32_t(std::lround(((bgr >> shift) & 0xFF) * o));
        };
        const std::uint32_t pixel = ch(0) | ch(8) << 8 | ch(16) << 16 | a << 24;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                *Px(x, y) =
                    striped ? (pixel & ~0xFFu) | (a ? std::uint32_t((y - r.top) * 11) % a + 1 : 0)
                            : pixel;
        // The lowest address of the rectangle: its top row, or its bottom
        // row when rows are stored bottom-up.
        *bits = Px(r.left, m_bottomUp ? r.bottom - 1 : r.top);
        const int rowBytes = 4 * (m_w + 2 * kMargin);
        *stride = m_bottomUp ? -rowBytes : rowBytes;
        if (rect != nullptr)
            *rect = r;
        return 1;
    }

    int id;
    std::uint32_t bgr;
    bool fail = false;
    int dy = 0;                                  // pixels the picture is drawn below its place
    bool striped = false;                        // blue counts the picture's rows
    std::array<double, 6> at{1, 1, 0, 0, 0, 1};  // scaleX, scaleY, x, y, rotation, opacity
    std::vector<std::array<double, 6>> placed;

private:
    std::uint32_t* Px(int x, int y) {
        const int row = m_bottomUp ? m_h - 1 - y : y;
        return &m_canvas[std::size_t(row + kMargin) * (m_w + 2 * kMargin) +
                         std::size_t(x + kMargin)];
    }
    std::vector<int>* m_log;
    int m_w = 0, m_h = 0;
    bool m_bottomUp = false;
    std::vector<std::uint32_t> m_canvas;
};

// A destination frame in a guarded block, rows padded.
class Frame {
public:
    static constexpr int kGuard = 64, kPad = 8;
    static constexpr BYTE kFill = 0x5A;
    Frame(int w, int h, bool bottomUp)
        : w(w), h(h), bottomUp(bottomUp), m_block(2 * kGuard + std::size_t(h) * Row(), kFill) {
        for (int y = 0; y < h; ++y)
            std::memset(Base() + std::size_t(y) * Row(), 0, std::size_t(w) * 4);
    }
    int Row() const { return 4 * w + kPad; }
    BYTE* Base() { return m_block.data() + kGuard; }
    int Stride() const { return bottomUp ? -Row() : Row(); }
    std::uint32_t At(int x, int y) const {
        const int row = bottomUp ? h - 1 - y : y;
        std::uint32_t v;
        std::memcpy(&v, m_block.data() + kGuard + std::size_t(row) * Row() + 4 * std::size_t(x), 4);
        return v;
    }
    bool GuardsHold() const {
        for (int i = 0; i < kGuard; ++i)
            if (m_block[std::size_t(i)] != kFill ||
                m_block[m_block.size() - 1 - std::size_t(i)] != kFill)
                return false;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < kPad; ++i)
                if (m_block[kGuard + std::size_t(y) * Row() + 4 * std::size_t(w) +
                            std::size_t(i)] != kFill)
                    return false;
        return true;
    }
    // Every pixel, top row first.
    std::vector<std::uint32_t> Pixels() const {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.push_back(At(x, y));
        return out;
    }
    int w, h;
    bool bottomUp;

private:
    std::vector<BYTE> m_block;
};

// An effect with n test sources, sized and timed.
struct Slide {
    Slide(int index, int n, int frames, int w = 64, int h = 48, bool bottomUp = false)
        : effect(Make(index)), w(w), h(h), bottomUp(bottomUp) {
        for (int i = 0; i < n; ++i) {
            sources.push_back(std::make_unique<Source>(
                i, 0x102030u + 0x1F0B05u * std::uint32_t(i + 1), &fetched));
            sources.back()->Frame(w, h, bottomUp);
        }
        effect->SetSize(w, h);
        effect->SetFrameCount(frames);
        int at = -1;
        for (auto& s : sources)
            at = effect->InsertPicture(at, s.get());
    }
    Frame Render(int f) {
        Frame dst(w, h, bottomUp);
        fetched.clear();
        EXPECT_EQ(effect->Render(f, dst.Base(), dst.Stride()), 0);
        EXPECT_TRUE(dst.GuardsHold()) << "frame " << f;
        return dst;
    }
    void Set(const char* key, int value) {
        int n = 0;
        CEffectSetting* s = effect->GetSettings(&n);
        for (int i = 0; i < n; ++i)
            if (std::strcmp(s[i].m_szKey, key) == 0) {
                s[i].m_nValue = value;
                return;
            }
        ADD_FAILURE() << key;
    }
    Effect effect;
    int w, h;
    bool bottomUp;
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<int> fetched;
};

void ExpectPlace(const std::array<double, 6>& got, std::array<double, 6> want,
                 const std::string& what) {
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[std::size_t(i)], want[std::size_t(i)], 1e-9) << what << " field " << i;
}

}  // namespace

// ---- the table ----

TEST(Mosaro, TheTableOffersTwentyTwoEffectsWithTheirNamesRangesAndRecords) {
    EXPECT_EQ(GetNumEffects(), 22);
    EXPECT_EQ(CreateEffect(-1), nullptr);
    EXPECT_EQ(CreateEffect(22), nullptr);
    struct Row {
        const char* name;
        const char* display;
        int min, max, preferred;
        const char* records;  // key:type:default:range or choices
    };
    const Row kRows[] = {
        {"Simple Tile", "Simple Tile", 1, -1, 4, ""},
        {"Random Overlap", "Random Overlap", 1, -1, 4, ""},
        {"Random Overlap with Rotate", "Random Overlap with Rotate", 1, -1, 4, ""},
        {"Card Spread", "Card Spread", 1, -1, 4, ""},
        {"Card Spread and Tile", "Card Spread and Tile", 1, -1, 4, ""},
        {"Card Spread with Rotate", "Card Spread with Rotate", 1, -1, 4, ""},
        {"Random Position", "Random Position", 1, -1, 4, ""},
        {"Row Shift", "Row Shift", 1, -1, 4, ""},
        {"Row Shift with Fade", "Row Shift with Fade", 1, -1, 4, ""},
        {"Row Shift by 2", "Row Shift by Two", 1, -1, 4, ""},
        {"Column Shift", "Column Shift", 1, -1, 4, ""},
        {"Column Shift with Fade", "Column Shift with Fade", 1, -1, 4, ""},
        {"Column Shift by 2", "Column Shift by Two", 1, -1, 4, ""},
        {"Row Zoom", "Row Zoom", 1, -1, 4, ""},
        {"Column Zoom", "Column Zoom", 1, -1, 4, ""},
        {"Float Two", "Float Two", 1, -1, 4, ""},
        {"Flow Zoom", "Flow Zoom", 1, -1, 4, ""},
        {"Zoom Tile", "Zoom Tile", 4, -1, 4, "NumCols|Number of Columns|2|2|2..4;"},
        {"Zoom Tile2", "Zoom Tile2", 2, 30, 16, "BkgFade|Background Fade|1|0|No/Yes;"},
        {"Circle Rotate", "Circle Rotate", 2, -1, 4, "Radius|Rotating Radius|2|2|1..3;"},
        {"Circle with Changing Pic", "Circle with Changing Pic", 2, -1, 4,
         "Radius|Rotating Radius|2|2|1..3;NumShow|Showed Pictures|2|6|2..10;"},
        {"Tile to Random", "Tile to Random", 2, -1, 4, ""},
    };
    for (int i = 0; i < 22; ++i) {
        SCOPED_TRACE(i);
        Effect e = Make(i);
        ASSERT_NE(e, nullptr);
        char name[300] = {}, display[300] = {};
        e->GetName(name, 256);
        EXPECT_STREQ(name, kRows[i].name);
        EXPECT_EQ(e->GetDisplayName(display, 256), int(std::strlen(kRows[i].display)));
        EXPECT_STREQ(display, kRows[i].display);
        int lo = 0, hi = 0;
        e->GetPictureRange(&lo, &hi);
        EXPECT_EQ(lo, kRows[i].min);
        EXPECT_EQ(hi, kRows[i].max);
        EXPECT_EQ(e->GetPreferredPictureCount(), kRows[i].preferred);
        EXPECT_EQ(e->ReservedQuery(), -1);
        EXPECT_EQ(e->GetBitmap(), nullptr);
        int count = -1;
        CEffectSetting* s = e->GetSettings(&count);
        std::string records;
        for (int k = 0; k < count; ++k) {
            records += std::string(s[k].m_szKey) + "|" + s[k].m_szLabel + "|" +
                       std::to_string(s[k].m_nType) + "|" + std::to_string(s[k].m_nValue) + "|";
            int a = 0, b = 0;
            if (s[k].GetRange(&a, &b))
                records += std::to_string(a) + ".." + std::to_string(b);
            for (int c = 0; c < s[k].m_nCount && s[k].GetChoice(c); ++c)
                records += std::string(c ? "/" : "") + s[k].GetChoice(c);
            records += ";";
        }
        EXPECT_EQ(records, kRows[i].records);
        // Objects are independent.
        if (count > 0) {
            Effect other = Make(i);
            int n = 0;
            other->GetSettings(&n)[0].m_nValue = 3;
            EXPECT_EQ(s[0].m_nValue, s[0].m_nDefault);
        }
    }
}

// ---- the picture list ----

namespace {

// The list order as Tile to Random shows it: in a frame after the last
// period every picture sits in its grid cell, so the cell gives the index.
// The ids of the pool's sources in list order.
std::vector<int> Order(IMosaroiDLL* e, const std::vector<std::unique_ptr<Source>>& pool) {
    const int n = e->GetPictureCount();
    e->SetSize(64, 48);
    e->SetFrameCount(n + 1);  // one frame per picture: frame n has none current
    for (auto& s : pool)
        s->placed.clear();
    Frame dst(64, 48, false);
    e->Render(n, dst.Base(), dst.Stride());
    std::vector<int> order(std::size_t(n), -1);
    for (auto& s : pool)
        for (int j = 0; j < n; ++j)
            if (!s->placed.empty() && std::abs(s->at[2] - mosaro::GridPlace(j, n).x) < 1e-9 &&
                std::abs(s->at[3] - mosaro::GridPlace(j, n).y) < 1e-9)
                order[std::size_t(j)] = s->id;
    return order;
}

}  // namespace

TEST(Mosaro, PicturesAreInsertedReplacedAndRemovedByTheirIndex) {
    std::vector<std::unique_ptr<Source>> pool;
    for (int i = 0; i < 6; ++i) {
        pool.push_back(std::make_unique<Source>(i, 0x404040, nullptr));
        pool.back()->Frame(64, 48, false);
    }
    Effect e = Make(21);
    EXPECT_EQ(e->InsertPicture(3, pool[0].get()), 0) << "an empty list takes it as its first";
    EXPECT_EQ(e->InsertPicture(-1, pool[1].get()), 1);
    EXPECT_EQ(e->InsertPicture(0, pool[2].get()), 1);
    EXPECT_EQ(e->InsertPicture(7, pool[3].get()), 3) << "past the end appends";
    EXPECT_EQ(Order(e.get(), pool), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_TRUE(e->ReplacePicture(3, pool[4].get()));
    EXPECT_FALSE(e->ReplacePicture(4, pool[5].get()));
    EXPECT_FALSE(e->ReplacePicture(-1, pool[5].get()));
    EXPECT_FALSE(e->RemovePicture(4));
    EXPECT_TRUE(e->RemovePicture(1));
    EXPECT_EQ(e->GetPictureCount(), 3);
    EXPECT_EQ(Order(e.get(), pool), (std::vector<int>{0, 1, 4}));
    EXPECT_TRUE(pool[3]->placed.empty()) << "a replaced source is no longer asked";

    Effect one = Make(21);
    one->InsertPicture(-1, pool[0].get());
    EXPECT_TRUE(one->RemovePicture(0));
    EXPECT_EQ(one->GetPictureCount(), 0);
    EXPECT_FALSE(one->RemovePicture(0));
    EXPECT_EQ(one->InsertPicture(-1, pool[5].get()), 0);
    one->SetSize(5, 5);
    one->SetFrameCount(9);
    EXPECT_EQ(one->Reset(), 0);
    EXPECT_EQ(one->GetPictureCount(), 0);
    int w = 1, h = 1;
    one->GetSize(&w, &h);
    EXPECT_EQ(w + h + one->GetFrameCount(), 0);
}

// ---- key frames ----

TEST(Mosaro, AKeyFrameRecordIsSixtyFourLittleEndianBytesInItsFieldOrder) {
    static_assert(sizeof(KeyFrame) == 64);
    Effect e = Make(16);  // Flow Zoom: its last key sets every value field
    const std::vector<KeyFrame> keys = KeysOf(e.get(), 0, 1);
    ASSERT_EQ(keys.size(), 4u);
    const double fields[7] = {0.875, 0.875, 0.75, 1.0, -0.5, 0.75, 0.0};
    std::vector<BYTE> want;
    for (double d : fields) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i)
            want.push_back(BYTE(bits >> (8 * i)));
    }
    want.resize(64, 0);  // easing and the last int32: 0
    std::vector<BYTE> got(64);
    std::memcpy(got.data(), &keys[3], 64);
    EXPECT_EQ(got, want);
}

TEST(Mosaro, KeyFrameSettingsAreMadePerPictureAndKeptForTheirCount) {
    Effect e = Make(1);  // Random Overlap: random turns show a rebuild
    int count = -1;
    EXPECT_EQ(e->GetKeyFrameSettings(0, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(e->GetSettings(&count), nullptr) << "no pictures yet";
    EXPECT_EQ(count, 0);
    CEffectSetting* three = e->GetKeyFrameSettings(3, &count);
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(count, 3);
    std::vector<std::vector<KeyFrame>> before;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three[i].m_nType, CEffectSetting::kKeyFrames);
        EXPECT_STREQ(three[i].m_szKey, "KeyFrames");
        EXPECT_STREQ(three[i].m_szLabel, "Key Frames");
        EXPECT_EQ(three[i].m_nValue, 0);
        EXPECT_EQ(three[i].m_nDefault, 0);
        EXPECT_EQ(three[i].m_nCount, 3);
        before.push_back(KeysOf(e.get(), i, 3));
    }
    EXPECT_EQ(e->GetKeyFrameSettings(3, &count), three) << "the same count keeps the array";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(before[std::size_t(i)].data(), three[i].GetKeyFrames(), 3 * 64), 0);
    // GetSettings asks for the effect's own picture count.
    std::vector<std::unique_ptr<Source>> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(std::make_unique<Source>(i, 0, nullptr));
        e->InsertPicture(-1, pictures.back().get());
    }
    EXPECT_EQ(e->GetSettings(&count), three);
    // Another count rebuilds every picture's records from fresh draws.
    mosaro::Srand(5);
    CEffectSetting* five = e->GetKeyFrameSettings(5, &count);
    ASSERT_EQ(count, 5);
    Lcg lcg{5};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(five[i].GetKeyFrames()[0].rotation, lcg.Next() / 98301.0 - 1.0 / 6);
    // Nothing is drawn by a key-frame effect.
    Frame dst(9, 7, true);
    const auto clear = dst.Pixels();
    EXPECT_EQ(e->Render(2, dst.Base(), dst.Stride()), 0);
    EXPECT_EQ(dst.Pixels(), clear);
}

TEST(Mosaro, EveryGeneratorGivesItsNumberOfOrderedRecordsForEachPictureCount) {
    const int kKeys[17] = {4, 3, 3, 3, 5, 3, 3, 2, 4, 4, 2, 4, 4, 3, 3, 4, 0};
    for (int index = 0; index < 17; ++index)
        for (int n : {1, 2, 4, 12}) {
            Effect e = Make(index);
            int count = 0;
            CEffectSetting* s = e->GetKeyFrameSettings(n, &count);
            ASSERT_EQ(count, n);
            for (int a = 0; a < n; ++a) {
                SCOPED_TRACE("effect " + std::to_string(index) + ", picture " + std::to_string(a) +
                             " of " + std::to_string(n));
                const int keys = index == 16 ? std::min(3 * (n - a) + 1, 31) : kKeys[index];
                ASSERT_EQ(s[a].m_nCount, keys);
                const KeyFrame* k = s[a].GetKeyFrames();
                for (int i = 0; i < keys; ++i) {
                    EXPECT_GE(k[i].time, i == 0 ? 0.0 : k[i - 1].time) << "key " << i;
                    EXPECT_LE(k[i].time, 1.0) << "key " << i;
                    EXPECT_GE(k[i].opacity, 0.0);
                    EXPECT_LE(k[i].opacity, 1.0);
                    EXPECT_GT(k[i].scale, 0.0);
                    EXPECT_EQ(k[i].reserved, 0.0);
                    EXPECT_EQ(k[i].easing, 0);
                    EXPECT_EQ(k[i].flag, 0);
                }
                if (index == 16) {  // the last picture zooms first
                    EXPECT_DOUBLE_EQ(k[keys - 1].time, 3.0 * (n - a) / (3 * n + 1));
                }
            }
        }
}

TEST(Mosaro, GeneratorsPlaceTheirKeysAsDescribed) {
    const double kNo = 1e9;  // a field not checked
    struct Case {
        int index, n, a, key;
        double time, x, y, scale, opacity, rotation;
    };
    const double third = 1.0 / 3, sixth = 1.0 / 6;
    const double fanX = std::sin(-0.2 * M_PI) / 2, fanY = std::cos(0.2 * M_PI) / 2 - 0.5;
    const Case kCases[] = {
        // Simple Tile: a 2 x 2 grid of half size; picture 3 fades in 0.6 .. 0.7.
        {0, 4, 3, 0, 0.6, 0.25, -0.25, 0.5, 0, 0},
        {0, 4, 3, 1, 0.7, 0.25, -0.25, 0.5, 1, 0},
        {0, 4, 3, 3, 1.0, 0.25, -0.25, 0.5, 1, 0},
        // A grid of five: three columns, two rows.
        {0, 5, 4, 0, 0.64, 0, -0.25, third, 0, 0},
        {0, 5, 0, 0, 0, -third, 0.25, third, 0, 0},
        // Card Spread: one card upright in the middle; of three, the first
        // turned by the spread.
        {3, 1, 0, 2, 1, 0, 0, 0.5, 1, 0},
        {3, 3, 0, 0, 0, fanX, fanY, 0.5, 0, 0.2},
        // Card Spread with Rotate turns from its slot to the next.
        {5, 4, 0, 0, 0, kNo, kNo, 0.75, 0, 0.15},
        {5, 4, 0, 1, 0.125, kNo, kNo, 0.75, 1, 0.09},
        {5, 4, 0, 2, 1, kNo, kNo, 0.75, 1, 0.09},
        // Row Shift with two pictures: D = 2.
        {7, 2, 1, 0, 0.25, 0.75, 0, 0.5, 1, 0},
        {7, 2, 1, 1, 0.875, -0.75, 0, 0.5, 1, 0},
        {10, 2, 1, 1, 0.875, 0, -0.75, 0.5, 1, 0},
        // Row Shift with Fade, one picture: C = 3.
        {8, 1, 0, 2, 1.25 / 3 + 0.01, -0.75, -0.125, 0.5, 0.5, 0},
        {8, 1, 0, 3, 2.5 / 3, 0.75, -0.125, 0.5, 1, 0},
        {11, 1, 0, 2, 1.25 / 3 + 0.01, 0.125, -0.75, 0.5, 0.5, 0},
        // Row Shift by 2 with five pictures: D = 1/3, pairs a step F = 1/18 apart.
        {9, 5, 4, 0, 2.0 / 3, -0.75, 0, 0.5, 1, 0},
        {9, 5, 1, 0, 1.0 / 18, -0.75, 0, 0.5, 1, 0},
        {9, 5, 1, 1, 2.0 / 18, -0.25, 0, 0.5, 1, 0},
        {12, 5, 0, 3, 3.0 / 18 + 1.0 / 9, 0, 0.75, 0.5, 1, 0},
        // Flow Zoom, one picture: its cell, the centre twice, the corner.
        {16, 1, 0, 0, 0, -third, third, third, 1, 0},
        {16, 1, 0, 1, 0.25, 0, 0, 0.75, 1, 0},
        {16, 1, 0, 2, 0.5, 0, 0, 0.75, 1, 0},
        {16, 1, 0, 3, 0.75, 0.875, 0.875, 0.75, 1, -0.5},
        // Flow Zoom, twelve pictures: picture 0 waits beyond the right edge
        // next to cell 8, then steps into it.
        {16, 12, 0, 0, 6.0 / 37, 0.5 + sixth, -third, third, 1, 0},
        {16, 12, 0, 1, 7.0 / 37, third, -third, third, 0.5, 0},
        {16, 12, 0, 6, 12.0 / 37, 0, -third, third, 1, 0},
        // Of two, the first goes from cell 1 to cell 0; the third row of
        // the queue runs right to left.
        {16, 2, 0, 0, 0, 0, third, third, 1, 0},
        {16, 2, 0, 3, 3.0 / 7, -third, third, third, 1, 0},
        {16, 4, 0, 0, 0, third, 0, third, 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("effect " + std::to_string(c.index) + ", picture " + std::to_string(c.a) +
                     " of " + std::to_string(c.n) + ", key " + std::to_string(c.key));
        Effect e = Make(c.index);
        const std::vector<KeyFrame> keys = KeysOf(e.get(), c.a, c.n);
        ASSERT_LT(c.key, int(keys.size()));
        const KeyFrame& k = keys[std::size_t(c.key)];
        const double got[6] = {k.time, k.x, k.y, k.scale, k.opacity, k.rotation};
        const double want[6] = {c.time, c.x, c.y, c.scale, c.opacity, c.rotation};
        for (int i = 0; i < 6; ++i)
            if (want[i] != kNo) {
                EXPECT_NEAR(got[i], want[i], 1e-12) << "field " << i;
            }
    }
}

TEST(Mosaro, RandomKeyFramesDrawFromTheSeededGeneratorInTheirOrder) {
    auto place = [](Lcg& g, double smin, double smax) {
        std::array<double, 3> p;  // scale, x, y
        p[0] = smin + g.Next() * (smax - smin) / 32767;
        const double m = 1 - p[0], c = p[0] / 2 - 0.5;
        p[1] = c + g.Next() * m / 32767;
        p[2] = c + g.Next() * m / 32767;
        return p;
    };
    for (std::uint32_t seed : {1u, 2024u}) {
        SCOPED_TRACE(seed);
        // Random Position: three draws per picture, picture by picture.
        mosaro::Srand(seed);
        Lcg g{seed};
        Effect e = Make(6);
        const std::vector<KeyFrame> p0 = KeysOf(e.get(), 0, 2), p1 = KeysOf(e.get(), 1, 2);
        for (const auto* keys : {&p0, &p1}) {
            const auto want = place(g, 0.5, 0.8);
            for (const KeyFrame& k : *keys) {
                EXPECT_DOUBLE_EQ(k.scale, want[0]);
                EXPECT_DOUBLE_EQ(k.x, want[1]);
                EXPECT_DOUBLE_EQ(k.y, want[2]);
            }
        }
        // Row Zoom turns by rho and back by -rho.
        mosaro::Srand(seed);
        g = Lcg{seed};
        Effect zoom = Make(13);
        const std::vector<KeyFrame> z = KeysOf(zoom.get(), 0, 1);
        const double rho = g.Next() / 98301.0 - 1.0 / 6;
        EXPECT_DOUBLE_EQ(z[0].rotation, rho);
        EXPECT_DOUBLE_EQ(z[2].rotation, -rho);
        // Float Two: four places, twelve draws; the first and last keys
        // move beyond the edges on the side of their neighbours.
        mosaro::Srand(seed);
        g = Lcg{seed};
        Effect floating = Make(15);
        const std::vector<KeyFrame> f = KeysOf(floating.get(), 0, 3);
        std::array<double, 3> q[4];
        for (auto& p : q)
            p = place(g, 0.25, 0.5);
        auto beyond = [](double v, double s) { return v < 0 ? -0.5 - s / 2 : 0.5 + s / 2; };
        ASSERT_EQ(f.size(), 4u);
        EXPECT_DOUBLE_EQ(f[0].x, beyond(q[1][1], q[0][0]));
        EXPECT_DOUBLE_EQ(f[0].y, beyond(q[1][2], q[0][0]));
        EXPECT_DOUBLE_EQ(f[1].x, q[1][1]);
        EXPECT_DOUBLE_EQ(f[2].y, q[2][2]);
        EXPECT_DOUBLE_EQ(f[3].x, beyond(q[2][1], q[3][0]));
        EXPECT_DOUBLE_EQ(f[3].scale, q[3][0]);
        // Pairs share their time span: L = 1 / 2 for three pictures.
        EXPECT_DOUBLE_EQ(f[3].time, 0.5);
        EXPECT_DOUBLE_EQ(KeysOf(floating.get(), 2, 3)[0].time, 0.5);
    }
}

// ---- self-composing effects ----

TEST(Mosaro, ZoomTileShrinksTheCurrentPictureIntoTheCellOfTheOneItCovers) {
    Slide r(17, 5, 50);  // two columns: P = 10, u = 7, D = 3
    const double t[3] = {0, 0.5, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(47 + i);
        r.Render(47 + i);
        const double scale = 1 - 0.5 * t[i];
        ExpectPlace(r.sources[4]->at, {scale, scale, -0.25 * t[i], 0.25 * t[i], 0, 1}, "current");
        ExpectPlace(r.sources[0]->at, {0.5, 0.5, -0.25, 0.25, 0, 1 - t[i]}, "covered");
        ExpectPlace(r.sources[3]->at, {0.5, 0.5, 0.25, -0.25, 0, 1}, "cell 3");
        EXPECT_EQ(r.fetched, (std::vector<int>{0, 1, 2, 3, 4}));
    }
    // Early in a period the picture shows whole and fades in over D frames.
    r.Render(41);
    ExpectPlace(r.sources[4]->at, {1, 1, 0, 0, 0, 1.0 / 3}, "fading in");
    r.Render(12);
    EXPECT_EQ(r.fetched, (std::vector<int>{0, 1})) << "only the pictures before it";
}

TEST(Mosaro, ZoomTile2BringsTheCurrentPictureOutOverAFadingWall) {
    for (int fade : {0, 1}) {
        SCOPED_TRACE(fade);
        Slide r(18, 2, 60);  // P = 30, T = 10
        r.Set("BkgFade", fade);
        const double e = fade ? 0.5 : 1.0;
        struct Step {
            int f;
            double wall, scale, share;  // share: of the grid place
        } steps[] = {{0, 1, 0.5, 1},
                     {5, 1 + (e - 1) * 0.5, 0.625, 0.5},
                     {15, e, 0.75, 0},
                     {25, e + 0.5 * (1 - e), 0.625, 0.5},
                     {35, 1 + (e - 1) * 0.5, 0.625, 0.5}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.f);
            r.Render(s.f);
            const int current = s.f / 30, other = 1 - current;
            const mosaro::Place g = mosaro::GridPlace(current, 2), o = mosaro::GridPlace(other, 2);
            ExpectPlace(r.sources[std::size_t(other)]->at, {0.5, 0.5, o.x, o.y, 0, s.wall}, "wall");
            ExpectPlace(r.sources[std::size_t(current)]->at,
                        {s.scale, s.scale, s.share * g.x, s.share * g.y, 0, 1}, "current");
            EXPECT_EQ(r.fetched, (std::vector<int>{other, current}));
        }
    }
}

TEST(Mosaro, CircleRotateComposesTheRingFromBackToFront) {
    Slide r(19, 4, 8);
    r.Render(0);  // phases 0, 0.5, 1, 1.5: front, right, back, left
    ExpectPlace(r.sources[0]->at, {0.5, 0.5, 0, -0.125, 0, 1}, "front");
    ExpectPlace(r.sources[1]->at, {0.35, 0.35, 0.5, 0, 0, 0.625}, "right");
    ExpectPlace(r.sources[2]->at, {0.2, 0.2, 0, 0.125, 0, 0.25}, "back");
    ExpectPlace(r.sources[3]->at, {0.35, 0.35, -0.5, 0, 0, 0.625}, "left");
    // Back first, front last; the two sides lie (within rounding) level.
    ASSERT_EQ(r.fetched.size(), 4u);
    EXPECT_EQ(r.fetched.front(), 2);
    EXPECT_EQ(r.fetched.back(), 0);
    // A quarter of the effect later every picture has moved on a quarter turn.
    r.Set("Radius", 1);
    r.Render(2);
    ExpectPlace(r.sources[3]->at, {0.5, 0.5, 0, -0.125, 0, 1}, "front");
    ExpectPlace(r.sources[0]->at, {0.35, 0.35, 0.25, 0, 0, 0.625}, "right");
    EXPECT_EQ(r.fetched.back(), 3);
}

TEST(Mosaro, CircleWithChangingPicShowsAtMostItsNumberOnTheRing) {
    Slide r(20, 3, 10);  // six shown: w = 0.75, step 0.125
    int n = 0;
    CEffectSetting* s = r.effect->GetSettings(&n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(s[0].m_nValue, 2);
    EXPECT_EQ(s[1].m_nValue, 6);
    r.Render(0);
    EXPECT_EQ(r.fetched, (std::vector<int>{0})) << "picture 0 enters at the back";
    ExpectPlace(r.sources[0]->at, {0.2, 0.2, 0, 0.125, 0, 0.25}, "back");
    r.Render(8);  // e = 0.8: picture 0 has left
    EXPECT_EQ(r.fetched, (std::vector<int>{1, 2}));
    const double p1 = 0.8, p2 = 0.55 * 2 / 0.75 - 1;  // phases after the wrap
    EXPECT_NEAR(r.sources[1]->at[0], 0.5 - 0.3 * p1, 1e-9);
    EXPECT_NEAR(r.sources[2]->at[0], 0.5 - 0.3 * p2, 1e-9);
    EXPECT_NEAR(r.sources[2]->at[3], std::sin((p2 - 0.5) * M_PI) / 8, 1e-9);
    r.Set("NumShow", 2);  // w = 0.5, step 0.25
    r.Render(8);
    EXPECT_EQ(r.fetched, (std::vector<int>{2}));
}

TEST(Mosaro, TileToRandomScattersTheSameWayOnEveryFrameOfAPeriod) {
    Slide r(21, 4, 40);  // P = 10, T = 3
    auto places = [&](int f) {
        r.Render(f);
        std::vector<std::array<double, 6>> out;
        for (auto& s : r.sources)
            out.push_back(s->at);
        return out;
    };
    const auto first = places(15);
    mosaro::Srand(99);  // whatever the thread drew meanwhile
    places(33);
    EXPECT_EQ(places(15), first);
    EXPECT_NE(places(25), first) << "another period, another scatter";
    places(15);
    // Mid period: the current picture at the centre, the others scattered.
    ExpectPlace(first[1], {0.75, 0.75, 0, 0, 0, 1}, "current");
    for (int i : {0, 2, 3}) {
        const auto& p = first[std::size_t(i)];
        EXPECT_GE(p[0], 0.5);
        EXPECT_LE(p[0], 0.75);
        EXPECT_LE(std::abs(p[2]) + p[0] / 2, 0.5 + 1e-9) << "inside the frame";
        EXPECT_LE(std::abs(p[4]), 0.2);
    }
    EXPECT_EQ(r.fetched, (std::vector<int>{0, 2, 3, 1}));
    // A period starts and ends at the wall.
    const auto start = places(10);
    for (int i = 0; i < 4; ++i) {
        const mosaro::Place g = mosaro::GridPlace(i, 4);
        ExpectPlace(start[std::size_t(i)], {g.scale, g.scale, g.x, g.y, 0, 1},
                    "wall " + std::to_string(i));
    }
    const auto late = places(19);  // k = 9: a third of the way back
    const auto mid = places(17);
    for (int i = 0; i < 4; ++i) {
        const mosaro::Place g = mosaro::GridPlace(i, 4);
        EXPECT_NEAR(late[std::size_t(i)][2],
                    mid[std::size_t(i)][2] + 2.0 / 3 * (g.x - mid[std::size_t(i)][2]), 1e-9);
    }
}

TEST(Mosaro, ShortSlidesRenderEveryFrameWithFinitePlacements) {
    // Fewer frames than pictures, and periods too short for their fades.
    for (int index = 17; index <= 21; ++index)
        for (int frames : {1, 2, 3, 4, 6, 10, 15}) {
            SCOPED_TRACE("effect " + std::to_string(index) + ", " + std::to_string(frames) +
                         " frames");
            Slide r(index, 5, frames);
            for (int f = 0; f < frames; ++f) {
                for (auto& s : r.sources)
                    s->placed.clear();
                r.Render(f);
                for (auto& s : r.sources)
                    for (const auto& p : s->placed) {
                        for (double v : p)
                            ASSERT_TRUE(std::isfinite(v)) << "frame " << f;
                        EXPECT_GE(p[5], 0.0);
                        EXPECT_LE(p[5], 1.0);
                        EXPECT_GE(p[0], 0.0);
                    }
            }
        }
}

TEST(Mosaro, PicturesAreComposedAtOddSizesWhateverTheRowOrder) {
    for (int index = 17; index <= 21; ++index) {
        SCOPED_TRACE(index);
        for (int dy : {0, -9, 9}) {  // pictures reaching past the top or bottom too
            Slide down(index, 4, 12, 37, 23, false), up(index, 4, 12, 37, 23, true);
            for (int i = 0; i < 4; ++i)
                for (Slide* r : {&down, &up}) {
                    r->sources[std::size_t(i)]->dy = dy;
                    r->sources[std::size_t(i)]->striped = true;
                }
            bool drawn = false;
            for (int f = 0; f < 12; ++f) {
                const Frame a = down.Render(f), b = up.Render(f);
                ASSERT_EQ(a.Pixels(), b.Pixels()) << "frame " << f << ", shift " << dy;
                for (std::uint32_t v : a.Pixels())
                    drawn = drawn || v != 0;
            }
            EXPECT_TRUE(drawn);
        }
    }
    // Over the cleared frame a picture keeps its own pixels, premultiplied;
    // no picture, no frame count or no destination draws nothing.
    Slide r(18, 2, 60, 37, 23, true);
    r.Set("BkgFade", 1);
    const Frame f = r.Render(15);  // the wall at half opacity, picture 0 at the centre
    const std::uint32_t c = r.sources[1]->bgr;
    auto half = [&](int shift) { return std::uint32_t(std::lround(((c >> shift) & 0xFF) * 0.5)); };
    EXPECT_EQ(f.At(35, 11), 0x80000000u | half(16) << 16 | half(8) << 8 | half(0));
    EXPECT_EQ(f.At(18, 11), 0xFF000000u | r.sources[0]->bgr);
    r.effect->SetFrameCount(0);
    const Frame none = r.Render(3);
    EXPECT_EQ(none.Pixels(), std::vector<std::uint32_t>(37 * 23, 0));
    r.effect->SetFrameCount(60);
    EXPECT_EQ(r.effect->Render(3, nullptr, 0), 0);
    r.sources[0]->fail = true;
    r.Render(15);
    EXPECT_EQ(r.fetched, (std::vector<int>{1, 0})) << "a failed picture is left out";
}
