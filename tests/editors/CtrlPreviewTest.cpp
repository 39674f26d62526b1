// The preview players on Qt's offscreen platform with the silent sound
// device: clocks stepped by hand where a test needs exact frames, the real
// clocks where it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>
#include <memory>

#include "core/model/Album.h"
#include "core/render/AlbumDirector.h"
#include "core/render/EffectMgr.h"
#include "editors/CtrlPreview.h"
#include "media/audio/AudioPlay.h"
#include "platform/gdi/Drawing.h"
#include "services/TaskPause.h"
#include "tests/core/model/SoundFixtures.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/editors/PreviewFixtures.h"

using namespace previewtest;
using albumtest::AlbumMaker;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Two slides, red then blue, of 1 s with 0.4 s transitions, no music.
struct TwoSlides {
    TwoSlides() {
        setenv("PIXVANE_SOUND", "silent", 1);
        AlbumMaker::Add(album, maker.Solid(0xFFE02020), 0.4, 1.0);
        AlbumMaker::Add(album, maker.Solid(0xFF2020E0), 0.4, 1.0);
    }
    AlbumMaker maker;
    CAlbum album;
};

QRgb Centre(CWnd& w) {
    const QImage image = w.Surface();
    return image.pixel(image.width() / 2, image.height() / 2);
}

TEST(CtrlPreview, FitWindowRectKeepsTheAspectWithAWidthOfSixteens) {
    struct Case {
        RECT in;
        BOOL wide;
        bool border;
        RECT out;
    } cases[] = {
        {{0, 0, 640, 480}, FALSE, false, {0, 0, 640, 480}},
        {{0, 0, 700, 400}, TRUE, false, {6, 6, 694, 393}},
        // The border's pixels are fitted around, one on each side.
        {{0, 0, 700, 400}, TRUE, true, {4, 4, 694, 393}},
        {{10, 20, 330, 260}, FALSE, false, {10, 20, 330, 260}},
        {{0, 0, 100, 100}, FALSE, false, {2, 14, 98, 86}},
        {{0, 0, 15, 200}, TRUE, false, {7, 100, 7, 100}},
    };
    Owner owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.right << "x" << c.in.bottom << " wide " << c.wide
                                        << " border " << c.border);
        CCtrlPreviewEffect preview;
        preview.Create(&owner, RECT{0, 0, 50, 50}, kChild | (c.border ? WS_BORDER : 0), 1, 0, 0);
        RECT r = c.in;
        preview.FitWindowRect(&r, c.wide, TRUE);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
    // Without no-move the window goes there.
    CCtrlPreviewEffect preview;
    preview.Create(&owner, RECT{0, 0, 50, 50}, kChild, 1, 0, 0);
    RECT r{0, 0, 700, 400};
    preview.FitWindowRect(&r, TRUE, FALSE);
    RECT placed;
    preview.GetWindowRect(&placed);
    owner.ScreenToClient(&placed);
    EXPECT_EQ(placed.left, 6);
    EXPECT_EQ(placed.right - placed.left, 688);
    EXPECT_EQ(placed.bottom - placed.top, 387);
}

TEST(CtrlPreview, TimeOfFrameGuardsThePreviewOfOneFrame) {
    struct Case {
        int frame, count;
        double duration, seconds;
    } cases[] = {
        {0, 100, 5.0, 0.0}, {99, 100, 5.0, 5.0}, {33, 67, 3.3, 1.65},
        {0, 1, 5.0, 0.0},   {3, 1, 5.0, 0.0},    {2, 0, 5.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CCtrlPreviewAlbum::TimeOfFrame(c.frame, c.count, c.duration), c.seconds)
            << c.frame << "/" << c.count;
}

// The audio clock stepped by hand: each step is one owner frame message with
// the position and the count; the end is told once, after the last frame,
// and stops the preview.
TEST(CtrlPreviewAlbum, FrameMessagesAndTheEndOfPlayComeFromTheClock) {
    TwoSlides fx;
    Owner owner;
    CCtrlPreviewAlbum preview(0, 0, fx.maker.Plugins().c_str());
    ASSERT_TRUE(preview.Create(&owner, RECT{0, 0, 160, 120}, kChild, 1, kFrameMsg, kPlayStateMsg));
    preview.SetAlbum(&fx.album, nullptr);
    const int count = preview.GetFrameCount();
    ASSERT_EQ(count, int(20 * fx.album.GetDuration() + 0.5));
    EXPECT_DOUBLE_EQ(preview.GetTime(), 0.0);
    for (int i = 0; i < count + 3; ++i)
        preview.GetAudioClock().Tick();
    Pump(50);
    const auto frames = owner.Of(kFrameMsg);
    ASSERT_EQ(int(frames.size()), count - 1);
    for (int i = 0; i < count - 1; ++i) {
        EXPECT_EQ(int(frames[i].wParam), i + 1);
        EXPECT_EQ(int(frames[i].lParam), count);
    }
    const auto states = owner.Of(kPlayStateMsg);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].wParam, 1u);
    EXPECT_EQ(states[0].lParam, 0);
    EXPECT_FALSE(preview.IsPlaying());
    EXPECT_DOUBLE_EQ(preview.GetTime(), fx.album.GetDuration());
}

TEST(CtrlPreviewAlbum, PlaysOnTheRealClocksAndStopsOnRequest) {
    TwoSlides fx;
    Owner owner;
    CCtrlPreviewAlbum preview(0, 0, fx.maker.Plugins().c_str());
    preview.Create(&owner, RECT{0, 0, 160, 120}, kChild, 1, kFrameMsg, kPlayStateMsg);
    preview.SetAlbum(&fx.album, nullptr);
    ASSERT_TRUE(preview.Play());
    EXPECT_TRUE(preview.IsPlaying());
    ASSERT_TRUE(PumpUntil([&] { return owner.Of(kFrameMsg).size() >= 4; }));
    // The frames shown follow the clock: the red slide fading in.
    EXPECT_GT(qRed(Centre(preview)), qBlue(Centre(preview)) + 40);
    preview.Stop(TRUE, 7);
    EXPECT_FALSE(preview.IsPlaying());
    const int position = preview.GetAudioClock().GetPosition();
    Pump(200);
    EXPECT_EQ(preview.GetAudioClock().GetPosition(), position);
    auto states = owner.Of(kPlayStateMsg);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].wParam, 0u);
    EXPECT_EQ(states[0].lParam, 7);
    // Stopping a preview that does not play tells nothing.
    preview.Stop(TRUE, 8);
    EXPECT_EQ(owner.Of(kPlayStateMsg).size(), 1u);
    // Played to its end: told once with wParam 1.
    preview.Seek(preview.GetFrameCount() - 5);
    ASSERT_TRUE(preview.Play());
    ASSERT_TRUE(PumpUntil([&] { return owner.Of(kPlayStateMsg).size() == 2; }));
    Pump(200);
    states = owner.Of(kPlayStateMsg);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].wParam, 1u);
    EXPECT_FALSE(preview.IsPlaying());
}

// The player's heard time, which the audio clock follows.
class HeardPreview : public CCtrlPreviewAlbum {
public:
    using CCtrlPreviewAlbum::CCtrlPreviewAlbum;
    bool Heard(double* seconds) { return m_player->GetTime(seconds) != FALSE; }

    // The player's own messages to the preview window, which it lets pass.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_USER + 10)
            heardTimes.push_back(std::bit_cast<float>(std::uint32_t(wParam)));
        if (msg == WM_USER + 11)
            ++started;
        if (msg == WM_USER + 12)
            stopReasons.push_back(int(wParam));
        return CCtrlPreviewAlbum::WindowProc(msg, wParam, lParam);
    }
    int started = 0;
    std::vector<int> stopReasons;
    std::vector<float> heardTimes;
};

// With music the sound card's position drives the pictures: the music is
// built (and measured for normalising) at the first Play only, and the
// clock moves to the frame of the time heard, from where the seek left it.
TEST(CtrlPreviewAlbum, TheMusicHeardDrivesTheClock) {
    TwoSlides fx;
    const std::string music = fx.maker.Dir().str() + "/tone.wav";
    {
        std::vector<std::int16_t> samples(8000 * 6);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::int16_t((i / 20) % 2 ? 4000 : -4000);
        std::ofstream(music, std::ios::binary) << pixvane::test::PcmWav(samples);
    }
    ASSERT_TRUE(fx.album.InsertMusicFile(music, -1));
    fx.album.SetMusicFlags(ALBUM_MUSIC_NORMALIZE, 0);
    ASSERT_FALSE(fx.album.GetMusicList()[0].HasLoudnessGain());
    Owner owner;
    HeardPreview preview(0, 0, fx.maker.Plugins().c_str());
    preview.Create(&owner, RECT{0, 0, 160, 120}, kChild, 1, kFrameMsg, kPlayStateMsg);
    preview.SetAlbum(&fx.album, nullptr);
    preview.Seek(20);
    ASSERT_TRUE(preview.Play());
    EXPECT_TRUE(fx.album.GetMusicList()[0].HasLoudnessGain());
    Pump(500);
    double heard = 0;
    ASSERT_TRUE(preview.Heard(&heard));
    EXPECT_GT(heard, 1.2);
    EXPECT_LT(heard, 2.0);
    // Within a tick of the sound (50 ms) and the rounding to a frame.
    EXPECT_NEAR(preview.GetAudioClock().GetPosition(), heard * 20, 2.0);
    const double lastHeard = heard;
    preview.Stop(FALSE, 0);
    EXPECT_FALSE(preview.Heard(&heard));
    // The heard time crosses as the bits of a 32-bit float in wParam.
    Pump(20);
    EXPECT_EQ(preview.started, 1);
    EXPECT_EQ(preview.stopReasons, std::vector<int>{CAudioPlay2::kStopProgram});
    ASSERT_FALSE(preview.heardTimes.empty());
    for (float t : preview.heardTimes) {
        EXPECT_GE(t, 1.0f);
        EXPECT_LE(t, float(lastHeard) + 0.3f);
    }
}

// The normalising progress: white text centred on black, drawn in one step,
// and the analysis goes on.
TEST(CtrlPreviewAlbum, TheNormalisingProgressIsWhiteTextOnBlack) {
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 60);
    HGDIOBJ old = SelectObject(screen, bitmap);
    RECT all{0, 0, 200, 60};
    FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    CCtrlPreviewAlbum::CProgress progress(screen, RECT{20, 10, 180, 50});
    EXPECT_EQ(progress.SetProgress(42), 1);
    EXPECT_EQ(GetPixel(screen, 5, 5), RGB(255, 255, 255));  // outside: untouched
    EXPECT_EQ(GetPixel(screen, 21, 11), RGB(0, 0, 0));
    int white = 0, left = 200, right = 0;
    for (int x = 20; x < 180; ++x)
        for (int y = 10; y < 50; ++y)
            if (GetRValue(GetPixel(screen, x, y)) > 200) {
                ++white;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(white, 40);
    EXPECT_NEAR((left + right) / 2.0, 100, 3);
    SelectObject(screen, old);
    DeleteObject(bitmap);
    DeleteDC(screen);
}

TEST(CtrlPreviewAlbum, SeekShowsTheFrameOfThePosition) {
    TwoSlides fx;
    Owner owner;
    CCtrlPreviewAlbum preview(0, 0, fx.maker.Plugins().c_str());
    preview.Create(&owner, RECT{0, 0, 160, 120}, kChild, 1, kFrameMsg, kPlayStateMsg);
    preview.SetAlbum(&fx.album, nullptr);
    const int count = preview.GetFrameCount();
    struct Case {
        int node;
        BOOL start;
        char colour;  // red, blue, or black where the album fades in
    } cases[] = {{1, TRUE, 'b'}, {0, TRUE, 'r'}, {1, FALSE, 'b'}, {-1, TRUE, 'k'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.node << " start " << c.start);
        preview.SeekToEntry(c.node, c.start);
        const int want =
            c.node < 0 ? 0
                       : std::min(preview.GetDirector()->GetNodeFrame(c.node, c.start), count - 1);
        EXPECT_EQ(preview.GetAudioClock().GetPosition(), want);
        const QRgb shown = Centre(preview);
        if (c.colour == 'k')
            EXPECT_LT(qRed(shown) + qBlue(shown), 40);
        else
            EXPECT_GT(c.colour == 'r' ? qRed(shown) : qBlue(shown), 180);
    }
    // Out of range clamps.
    preview.Seek(-4);
    EXPECT_EQ(preview.GetAudioClock().GetPosition(), 0);
    preview.Seek(count + 40);
    EXPECT_EQ(preview.GetAudioClock().GetPosition(), count - 1);
    EXPECT_DOUBLE_EQ(preview.GetTime(), preview.GetDuration());
    // No owner message comes from seeking.
    Pump(20);
    EXPECT_TRUE(owner.heard.empty());
}

TEST(CtrlPreviewAlbum, ASizeWhilePlayingIsIgnoredUntilTheNextWhileStopped) {
    TwoSlides fx;
    Owner owner;
    CCtrlPreviewAlbum preview(1, 0, fx.maker.Plugins().c_str());
    preview.Create(&owner, RECT{0, 0, 160, 120}, kChild, 1, 0, 0);
    preview.SetAlbum(&fx.album, nullptr);
    auto frame = [&] {
        SIZE s;
        preview.GetFrameSize(&s);
        return std::pair<int, int>(s.cx, s.cy);
    };
    EXPECT_EQ(frame(), std::make_pair(160, 120));
    preview.MoveWindow(0, 0, 200, 150);
    ASSERT_TRUE(PumpUntil([&] { return frame() == std::make_pair(200, 150); }));
    ASSERT_TRUE(preview.Play());
    preview.MoveWindow(0, 0, 240, 180);
    Pump(400);
    preview.Stop(FALSE, 0);
    Pump(400);
    EXPECT_EQ(frame(), std::make_pair(200, 150));
    preview.MoveWindow(0, 0, 248, 186);
    EXPECT_TRUE(PumpUntil([&] { return frame() == std::make_pair(248, 186); }));
}

// A modal dialog pauses every task: every playing preview stops and tells
// its owner; afterwards only the first visible effect preview plays again.
TEST(CtrlPreview, TheGlobalPauseStopsAllAndResumesTheFirstVisibleEffectPreview) {
    TwoSlides fx;
    CEffectMgr effects(fx.maker.Plugins().c_str());
    CEffect* fade = effects.GetDefaultEffect(0);
    ASSERT_NE(fade, nullptr);
    Owner owner;
    CCtrlPreviewAlbum album(1, 0, fx.maker.Plugins().c_str());
    album.Create(&owner, RECT{0, 0, 96, 72}, kChild, 1, 0, kPlayStateMsg);
    album.SetAlbum(&fx.album, nullptr);
    // Hidden, first in order, then two visible ones.
    CCtrlPreviewEffect hidden, first, second;
    hidden.Create(&owner, RECT{100, 0, 196, 72}, WS_CHILD, 2, 0, kPlayStateMsg);
    first.Create(&owner, RECT{200, 0, 296, 72}, kChild, 3, 0, kPlayStateMsg);
    second.Create(&owner, RECT{300, 0, 396, 72}, kChild, 4, 0, kPlayStateMsg);
    for (CCtrlPreviewEffect* e : {&hidden, &first, &second}) {
        ASSERT_TRUE(e->SetSlides(&fx.album));
        e->SetEffect(fade, 0);
    }
    for (CCtrlPreview* p : std::initializer_list<CCtrlPreview*>{&album, &hidden, &first, &second})
        ASSERT_TRUE(p->Play());

    CTaskPause::PauseAll(nullptr);
    for (CCtrlPreview* p : std::initializer_list<CCtrlPreview*>{&album, &hidden, &first, &second})
        EXPECT_FALSE(p->IsPlaying());
    const auto states = owner.Of(kPlayStateMsg);
    ASSERT_EQ(states.size(), 4u);
    for (const Heard& h : states)
        EXPECT_EQ(h.wParam, 0u);

    CTaskPause::ResumeAll();
    EXPECT_FALSE(album.IsPlaying());
    EXPECT_FALSE(hidden.IsPlaying());
    EXPECT_TRUE(first.IsPlaying());
    EXPECT_FALSE(second.IsPlaying());
    for (CCtrlPreview* p : std::initializer_list<CCtrlPreview*>{&album, &hidden, &first, &second})
        p->Stop(FALSE, 0);
}

TEST(CtrlPreviewEffect, WithoutAnEffectItShowsTheNoticeAndDoesNotPlay) {
    TwoSlides fx;
    Owner owner;
    CCtrlPreviewEffect preview;
    preview.Create(&owner, RECT{0, 0, 160, 90}, kChild, 1, 0, 0);
    EXPECT_EQ(preview.CountMissingSlides(), 2);
    ASSERT_TRUE(preview.SetSlides(&fx.album));
    EXPECT_EQ(preview.CountMissingSlides(), 0);
    preview.SetEffect(nullptr, 0);
    EXPECT_FALSE(preview.Play());
    EXPECT_FALSE(preview.IsPlaying());
    const QImage shown = preview.Surface();
    EXPECT_EQ(qRed(shown.pixel(0, 0)), 0);    // the frame
    EXPECT_EQ(qRed(shown.pixel(4, 4)), 255);  // the white panel
    int dark = 0;                             // the notice's letters
    for (int x = 0; x < shown.width(); ++x)
        dark += qRed(shown.pixel(x, shown.height() / 2)) < 128;
    EXPECT_GT(dark, 5);
}

}  // namespace
