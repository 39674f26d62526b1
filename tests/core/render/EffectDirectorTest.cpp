// The effect preview's loop: slide A, A to B, slide B, B to A, on the offline
// clock, with a probe transition that shows which side it was given.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/render/Effect.h"
#include "core/render/EffectDirector.h"
#include "core/render/TimerGenerate.h"

namespace {

// Shows the picture going for the first half of its frames and the one
// coming for the second half; remembers what it was asked.
class Probe : public IVeilshiftDLL {
public:
    int GetKind() override { return 0; }
    char* GetName(char* buf, int len) override {
        std::strncpy(buf, "Probe", std::size_t(len));
        return buf;
    }
    int GetDisplayName(char* buf, int len) override {
        std::strncpy(buf, "Probe", std::size_t(len));
        return 5;
    }
    CEffectSetting* GetSettings(int* count) override {
        *count = 0;
        return nullptr;
    }
    int Render(int frame, void* dst, int dstStride) override {
        frames.push_back(frame);
        void *from = nullptr, *to = nullptr;
        int fromStride = 0, toStride = 0;
        if (!m_from || !m_to || !m_from->GetFrame(&from, &fromStride) ||
            !m_to->GetFrame(&to, &toStride))
            return 1;
        const BYTE* src = static_cast<const BYTE*>(frame < count / 2 ? from : to);
        const int srcStride = frame < count / 2 ? fromStride : toStride;
        // Both strides carry the same sign; the pointers address the lowest row.
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<BYTE*>(dst) + std::ptrdiff_t(y) * std::abs(dstStride),
                        src + std::ptrdiff_t(y) * std::abs(srcStride), std::size_t(width) * 4);
        return 0;
    }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    void GetSize(int* w, int* h) override {
        *w = width;
        *h = height;
    }
    int GetFrameCount() override { return count; }
    void SetSize(int w, int h) override {
        width = w;
        height = h;
    }
    void SetFrameCount(int n) override { count = n; }
    int Reset() override { return 0; }
    void SetSources(IVeilshiftSrc* from, IVeilshiftSrc* to) override {
        m_from = from;
        m_to = to;
        ++sourceCalls;
    }
    void Begin() override { ++begins; }
    int RenderFrame(int, BYTE*, int, const BYTE*, int, const BYTE*, int, int) override { return 1; }
    void Release() override { delete this; }

    int width = 0, height = 0, count = 0, begins = 0, sourceCalls = 0;
    std::vector<int> frames;

private:
    IVeilshiftSrc* m_from = nullptr;
    IVeilshiftSrc* m_to = nullptr;
};

enum Look { kBlank, kWarm, kCool, kGrey };

// The samples: A warm (reds), B cool (blues), the no-media picture grey.
Look LookOf(const ImageView* v) {
    long r = 0, g = 0, b = 0, a = 0;
    for (int y = 0; y < v->GetHeight(); ++y) {
        const BYTE* p = v->GetRow(y);
        for (int x = 0; x < v->GetWidth(); ++x, p += 4) {
            b += p[0];
            g += p[1];
            r += p[2];
            a += p[3];
        }
    }
    if (a == 0)
        return kBlank;
    if (r > b + b / 4)
        return kWarm;
    if (b > r + r / 4)
        return kCool;
    return std::abs(r - g) < r / 20 && std::abs(g - b) < g / 20 ? kGrey : kBlank;
}

std::vector<BYTE> Pixels(const ImageView* v) {
    std::vector<BYTE> out;
    for (int y = 0; y < v->GetHeight(); ++y)
        out.insert(out.end(), v->GetRow(y), v->GetRow(y) + 4 * v->GetWidth());
    return out;
}

class EffectDirectorTest : public ::testing::Test {
protected:
    EffectDirectorTest() {
        clock.SetFrameRate(20.0);
        clock.SetFrameCount(2000);
    }
    ImageView* At(int frame) {
        clock.SetPosition(frame, TRUE);
        return director.GetImage();
    }

    CTimerGenerate clock;
    SIZE size{48, 36};
    CEffectDirector director{&size, &clock};
};

TEST_F(EffectDirectorTest, LoopsThroughTheFourPhasesAndWrapsLaterLoops) {
    Probe* probe = new Probe;
    CEffect effect(probe, nullptr, 0);
    director.SetEffect(&effect);
    director.SetSlides(nullptr);
    EXPECT_EQ(probe->width, 48);
    EXPECT_EQ(probe->height, 36);
    EXPECT_EQ(probe->count, 40);
    EXPECT_EQ(director.GetSampleCount(), 2);

    struct Case {
        int frame, phase, phaseStart;
        Look look;
    };
    // 2 s and 2 s at 20 fps: 40 frames each, a loop of 160 frames. Frames
    // of later loops (a loop length rounded up, a seek) wrap into the four.
    const Case cases[] = {
        {0, 0, 0, kWarm},     {39, 0, 0, kWarm},      {40, 1, 40, kWarm},     {79, 1, 40, kCool},
        {80, 2, 80, kCool},   {119, 2, 80, kCool},    {120, 3, 120, kCool},   {159, 3, 120, kWarm},
        {160, 0, 160, kWarm}, {161, 0, 160, kWarm},   {200, 1, 200, kWarm},   {250, 2, 240, kCool},
        {285, 3, 280, kCool}, {1000, 1, 1000, kWarm}, {1599, 3, 1560, kWarm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ImageView* image = At(c.frame);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(director.GetPhase(), c.phase);
        EXPECT_EQ(director.GetPhaseStart(), c.phaseStart);
        EXPECT_EQ(LookOf(image), c.look);
        if (c.phase % 2 == 1) {
            EXPECT_EQ(probe->frames.back(), c.frame - c.phaseStart);
        }
    }
    // Sources and a new run at every transition phase entered.
    EXPECT_EQ(probe->sourceCalls, 6);
    EXPECT_EQ(probe->begins, 6);
}

TEST_F(EffectDirectorTest, EveryLoopShowsTheSameFrames) {
    // Album slides that zoom in, so that every frame of a slide differs.
    CAlbum album;
    for (int picture : {207, 208}) {
        CSlide slide;
        slide.AddSampleItems(1, picture);
        CAlbumItem* item = slide.GetMainItem();
        item->ResetKeyFrames(TRUE);
        item->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
        item->AddKeyFrame(1.0, 0.1, 0.0, 3.0, 0.0, 1.0, 0, 0);
        album.InsertSlideCopy(&slide, -1);
    }
    director.SetSlides(&album);
    const std::vector<BYTE> early = Pixels(At(10));
    EXPECT_NE(Pixels(At(30)), early);
    EXPECT_EQ(Pixels(At(170)), early);
    EXPECT_EQ(Pixels(At(10)), early);
    // B's own time, in the first loop and the third.
    const std::vector<BYTE> b = Pixels(At(100));
    EXPECT_NE(Pixels(At(110)), b);
    EXPECT_EQ(Pixels(At(420)), b);
}

TEST_F(EffectDirectorTest, TransitionsWithoutAnEffectAreTransparentBlack) {
    director.SetSlides(nullptr);
    EXPECT_EQ(LookOf(At(50)), kBlank);
    EXPECT_EQ(LookOf(At(130)), kBlank);
    EXPECT_EQ(LookOf(At(90)), kCool);
}

TEST_F(EffectDirectorTest, TimesWithoutFramesGiveNoImage) {
    director.SetSlides(nullptr);
    director.SetDurations(0.01, 2.0);  // 0.2 frames round to none
    EXPECT_EQ(director.GetSlideFrames(), 0);
    EXPECT_EQ(At(5), nullptr);
    director.SetDurations(1.0, 0.5);
    EXPECT_EQ(director.GetSlideFrames(), 20);
    EXPECT_EQ(director.GetTransitionFrames(), 10);
    EXPECT_EQ(LookOf(At(5)), kWarm);
    EXPECT_EQ(LookOf(At(35)), kCool);  // 30 to 49 is slide B
}

TEST_F(EffectDirectorTest, AlbumSlidesReplaceTheSamples) {
    CAlbum album;
    CSlide empty;
    CSlide warm;
    warm.AddSampleItems(1, 207);
    album.InsertSlideCopy(&empty, -1);

    // One slide: A is its copy, shown with the no-media picture; B stays.
    director.SetSlides(&album);
    EXPECT_EQ(director.GetSampleCount(), 1);
    EXPECT_EQ(LookOf(At(10)), kGrey);
    EXPECT_EQ(LookOf(At(90)), kCool);

    // Two slides from the second on: still one, since only one remains.
    album.InsertSlideCopy(&warm, -1);
    director.SetSlides(&album, 1);
    EXPECT_EQ(director.GetSampleCount(), 1);
    EXPECT_EQ(LookOf(At(10)), kWarm);

    director.SetSlides(&album);
    EXPECT_EQ(director.GetSampleCount(), 0);
    EXPECT_EQ(LookOf(At(10)), kGrey);
    EXPECT_EQ(LookOf(At(90)), kWarm);
    // The album's own slides are left as they were.
    EXPECT_EQ(album.GetSlide(0)->GetMainItem(), nullptr);

    director.SetSlides(nullptr);
    EXPECT_EQ(director.GetSampleCount(), 2);
    EXPECT_EQ(LookOf(At(90)), kCool);
}

}  // namespace
