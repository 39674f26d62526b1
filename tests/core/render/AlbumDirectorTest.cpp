// The album director through the album frame source on the offline clock:
// the timeline's nodes, every frame of an album against an independent
// computation of its timing, seeking over the ring of three slots, joined
// albums, the logo and captions, and an album piped into ffmpeg.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "core/model/AlbumGrp.h"
#include "core/model/TextCaption.h"
#include "core/render/AlbumDirector.h"
#include "core/render/AlbumFrameSrc.h"
#include "core/render/AlbumTiming.h"
#include "core/render/TimerGenerate.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/core/render/TextFixtures.h"
#include "tests/support/TempDir.h"

using namespace albumtest;

namespace {

struct Span {
    int kind, start, end;
    bool operator==(const Span&) const = default;
};

std::vector<Span> NodesOf(const CAlbumDirector& d) {
    std::vector<Span> out;
    for (TimelineNode* n = d.GetFirstNode(); n; n = n->NextNode())
        out.push_back({n->kind, n->start, n->end});
    return out;
}

// Opens a source of that size and rate over the album.
std::unique_ptr<CAlbumFrameSrc> OpenSource(AlbumMaker& m, CAlbum* album, int w, int h, double fps,
                                           BOOL captions = FALSE, BOOL withEnds = TRUE) {
    auto src = std::make_unique<CAlbumFrameSrc>(captions, m.Plugins().c_str());
    const SIZE size{w, h};
    EXPECT_TRUE(src->Open(&size, 1.0, fps, 1, nullptr));
    if (album) {
        EXPECT_TRUE(src->SetAlbum(album, nullptr, 0, -1, withEnds));
    }
    return src;
}

std::uint32_t Centre(CAlbumFrameSrc& src, int i, int w, int h) {
    int stride = 0;
    const BYTE* bits = src.GetFrame(i, &stride);
    EXPECT_NE(bits, nullptr) << "frame " << i;
    EXPECT_LT(stride, 0);
    return bits ? PixelOf(bits, stride, h, w / 2, h / 2) : 0xDEADBEEF;
}

}  // namespace

TEST(AlbumTimeline, NodesWithAndWithoutEnds) {
    AlbumMaker m;
    CAlbum album;
    AlbumMaker::Add(album, m.Solid(0xFFFF0000), 1, 3);
    AlbumMaker::Add(album, m.Solid(0xFF00FF00), 1, 3);
    AlbumMaker::Closing(album, 1);
    CTimerGenerate clock;
    clock.SetFrameRate(25);
    const SIZE size{60, 48};
    CAlbumDirector d(&size, 1.0, &clock, FALSE, FALSE, nullptr, m.Plugins().c_str());
    ASSERT_TRUE(d.SetAlbum(&album, nullptr, 0, -1, TRUE));
    EXPECT_EQ(
        NodesOf(d),
        (std::vector<Span>{{0, 0, 25}, {1, 25, 100}, {0, 100, 125}, {1, 125, 200}, {0, 200, 225}}));
    EXPECT_EQ(d.GetTotalFrames(), 225);
    EXPECT_EQ(d.GetNodeFrame(1, TRUE), 125);
    EXPECT_EQ(d.GetNodeFrame(1, FALSE), 200);
    EXPECT_EQ(d.GetNodeFrame(2, TRUE), 0);

    ASSERT_TRUE(d.SetAlbum(&album, nullptr, 0, -1, FALSE));
    EXPECT_EQ(
        NodesOf(d),
        (std::vector<Span>{{0, 0, 0}, {1, 0, 100}, {0, 100, 125}, {1, 125, 225}, {0, 225, 225}}));

    // A run of slides takes its closing transition from the slide after it.
    AlbumMaker::Add(album, m.Solid(0xFF0000FF), 2, 3);
    ASSERT_TRUE(d.SetAlbum(&album, nullptr, 1, 1, TRUE));
    EXPECT_EQ(NodesOf(d), (std::vector<Span>{{0, 0, 25}, {1, 25, 100}, {0, 100, 150}}));

    // Nothing to show: no timeline and no frame.
    EXPECT_FALSE(d.SetAlbum(&album, nullptr, 0, 0, TRUE));
    EXPECT_FALSE(d.SetAlbum(nullptr, nullptr, 0, -1, TRUE));
    EXPECT_EQ(d.GetFirstNode(), nullptr);
    EXPECT_EQ(d.GetImage(TRUE), nullptr);
}

// Frames from running sums of the seconds, each rounded once: a slide of
// 0.5 + 1.02 s at 25 fps ends at frame 38, not at 13 + 26. The closing
// transition of a run comes from the slide after it, else from the album.
TEST(AlbumTimeline, NodesFallOnTheFramesOfTheRunningSeconds) {
    struct Case {
        double fps;
        std::vector<std::pair<double, double>> slides;  // transition, picture time
        double closing;
        int first, count;
        BOOL withEnds;
        std::vector<Span> nodes;
    };
    const double ntsc = 30000.0 / 1001;
    const std::vector<std::pair<double, double>> even = {{0.5, 1.02}, {0.5, 1.02}, {0.5, 1.02}};
    const std::vector<std::pair<double, double>> mixed = {{0.5, 1.3}, {0.7, 0.9}, {0.04, 0.83}};
    const Case cases[] = {
        {25,
         even,
         0.5,
         0,
         -1,
         TRUE,
         {{0, 0, 13},
          {1, 13, 38},
          {0, 38, 51},
          {1, 51, 76},
          {0, 76, 89},
          {1, 89, 114},
          {0, 114, 127}}},
        {25,
         even,
         0.5,
         0,
         -1,
         FALSE,
         {{0, 0, 0},
          {1, 0, 38},
          {0, 38, 51},
          {1, 51, 76},
          {0, 76, 89},
          {1, 89, 127},
          {0, 127, 127}}},
        {ntsc,
         mixed,
         0.6,
         0,
         -1,
         TRUE,
         {{0, 0, 15},
          {1, 15, 54},
          {0, 54, 75},
          {1, 75, 102},
          {0, 102, 103},
          {1, 103, 128},
          {0, 128, 146}}},
        {ntsc,
         mixed,
         0.6,
         0,
         -1,
         FALSE,
         {{0, 0, 0},
          {1, 0, 54},
          {0, 54, 75},
          {1, 75, 102},
          {0, 102, 103},
          {1, 103, 146},
          {0, 146, 146}}},
        {ntsc, mixed, 0.6, 1, 1, TRUE, {{0, 0, 21}, {1, 21, 48}, {0, 48, 49}}},
        {25,
         mixed,
         0.6,
         1,
         5,
         FALSE,
         {{0, 0, 0}, {1, 0, 40}, {0, 40, 41}, {1, 41, 77}, {0, 77, 77}}},
    };
    AlbumMaker m;
    const std::string picture = m.Solid(0xFFFF0000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.fps << " fps, slides from " << c.first << ", ends " << c.withEnds);
        CAlbum album;
        for (auto [transition, shown] : c.slides)
            AlbumMaker::Add(album, picture, transition, shown);
        AlbumMaker::Closing(album, c.closing);
        CTimerGenerate clock;
        clock.SetFrameRate(c.fps);
        const SIZE size{60, 48};
        CAlbumDirector d(&size, 1.0, &clock, FALSE, FALSE, nullptr, m.Plugins().c_str());
        ASSERT_TRUE(d.SetAlbum(&album, nullptr, c.first, c.count, c.withEnds));
        EXPECT_EQ(NodesOf(d), c.nodes);
        EXPECT_EQ(d.GetTotalFrames(), c.nodes.back().end);
        ASSERT_EQ(std::size_t(d.GetSlideNodeCount()), c.nodes.size() / 2);
        for (int i = 0; i < d.GetSlideNodeCount(); ++i) {
            EXPECT_EQ(d.GetNodeFrame(i, TRUE), c.nodes[std::size_t(2 * i + 1)].start) << i;
            EXPECT_EQ(d.GetNodeFrame(i, FALSE), c.nodes[std::size_t(2 * i + 1)].end) << i;
        }
    }
}

// Every frame's centre against the timing computed here: slides of one
// colour each, cross-fades between them, from and to transparent black at
// the ends, and a transition of a single frame showing transparent black.
TEST(AlbumTimeline, EveryFrameFollowsTheTimingAtPalAndNtscRates) {
    struct Case {
        double fps;
        BOOL withEnds;
    };
    const std::uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF2040C0};
    const double T[3] = {0.5, 0.7, 0.04}, P[3] = {1.3, 0.9, 0.83}, closing = 0.6;
    for (const Case c : {Case{25.0, TRUE}, Case{30000.0 / 1001, TRUE}, Case{30000.0 / 1001, FALSE},
                         Case{25.0, FALSE}}) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, ends " << c.withEnds);
        AlbumMaker m;
        CAlbum album;
        for (int i = 0; i < 3; ++i)
            AlbumMaker::Add(album, m.Solid(colours[i]), T[i], P[i]);
        AlbumMaker::Closing(album, closing);
        auto frame = [&](double t) { return int(t * c.fps + 0.5); };
        // Expected centre colour of every frame.
        std::vector<std::uint32_t> want;
        auto transition = [&](int from, int to, std::uint32_t a, std::uint32_t b) {
            for (int f = from; f < to; ++f)
                want.push_back(Blend(a, b, f - from, to - from));
        };
        double t = 0;
        std::uint32_t previous = 0;
        for (int i = 0; i < 3; ++i) {
            const int h = frame(t), g = frame(t + T[i]), end = frame(t + T[i] + P[i]);
            if (i > 0 || c.withEnds)
                transition(h, g, previous, colours[i]);
            want.resize(std::size_t(end), colours[i]);
            t += T[i] + P[i];
            previous = colours[i];
        }
        const int u = frame(t + closing);
        if (c.withEnds)
            transition(frame(t), u, previous, 0);
        else
            want.resize(std::size_t(u), previous);
        const int w = 90, h = 72;
        auto src = OpenSource(m, &album, w, h, c.fps, FALSE, c.withEnds);
        ASSERT_EQ(src->GetFrameCount(), u);
        EXPECT_EQ(MakeAlbumTiming(&album, c.fps, 0, -1, c.withEnds).totalFrames, u);
        ASSERT_EQ(int(want.size()), u);
        for (int f = 0; f < u; ++f)
            ASSERT_TRUE(Close(Centre(*src, f, w, h), want[std::size_t(f)]))
                << "frame " << f << ": " << std::hex << Centre(*src, f, w, h) << " want "
                << want[std::size_t(f)];
        int stride = 0;
        EXPECT_EQ(src->GetFrame(u, &stride), nullptr);
        EXPECT_EQ(src->GetFrame(-1, &stride), nullptr);
    }
}

// Frames reached by jumps, steps back and moves of one, two and more slides
// are those of rendering straight through; the ring loads one slot for a
// move of one slide, two for two, three for a longer jump.
TEST(AlbumRing, SeekingGivesTheFramesOfRenderingStraightThrough) {
    AlbumMaker m;
    CAlbum album;
    for (int i = 0; i < 6; ++i)
        AlbumMaker::PanZoom(AlbumMaker::Add(album, m.Pattern(), 0.4, 0.6));
    AlbumMaker::Closing(album, 0.4);
    const int w = 120, h = 96;
    auto src = OpenSource(m, &album, w, h, 25);
    const int n = src->GetFrameCount();
    ASSERT_EQ(n, 160);
    auto hash = [&](CAlbumFrameSrc& s, int i) {
        int stride = 0;
        const BYTE* bits = s.GetFrame(i, &stride);
        EXPECT_NE(bits, nullptr) << i;
        return bits ? HashFrame(bits, stride, w, h) : 0;
    };
    std::vector<std::uint64_t> straight;
    for (int i = 0; i < n; ++i)
        straight.push_back(hash(*src, i));
    // Pan-and-zoom moves the picture from frame to frame.
    EXPECT_NE(straight[20], straight[21]);

    auto fresh = OpenSource(m, &album, w, h, 25);
    CAlbumDirector* d = fresh->GetDirector();
    struct Move {
        int frame;
        int loads;  // slot loads the move makes
    };
    // Slides start every 25 frames; transitions are the first 10 of them.
    const Move moves[] = {
        {140, 3},           // first slide to the last: the whole ring
        {2, 3},   {3, 0},   // and back
        {30, 0},  {31, 0},  // into the transition after the current slide
        {55, 1},  {56, 0},  // one slide on
        {20, 1},            // one back
        {65, 2},  {16, 2},  // two on, two back
        {159, 3}, {100, 1}, {101, 0}, {75, 1}, {5, 3}, {0, 0},
    };
    for (const Move& mv : moves) {
        const int before = d->GetLoadCount();
        EXPECT_EQ(hash(*fresh, mv.frame), straight[std::size_t(mv.frame)]) << mv.frame;
        EXPECT_EQ(d->GetLoadCount() - before, mv.loads) << mv.frame;
    }
    // The frame already current comes again without drawing.
    int s1 = 0, s2 = 0;
    EXPECT_EQ(fresh->GetFrame(0, &s1), fresh->GetFrame(0, &s2));
    EXPECT_EQ(s1, s2);
}

// Replacing a slide's picture reloads the ring at once.
TEST(AlbumRing, ReplacedPictureShowsAtOnce) {
    AlbumMaker m;
    CAlbum album;
    AlbumMaker::Add(album, m.Solid(0xFFFF0000), 0.4, 1);
    AlbumMaker::Add(album, m.Solid(0xFF0000FF), 0.4, 1);
    AlbumMaker::Closing(album, 0.4);
    auto src = OpenSource(m, &album, 90, 72, 25);
    EXPECT_TRUE(Close(Centre(*src, 20, 90, 72), 0xFFFF0000));
    CAlbumDirector* d = src->GetDirector();
    EXPECT_FALSE(d->SetSlideItemFile(2, 0, m.Solid(0xFF00FF00).c_str()));
    EXPECT_FALSE(d->SetSlideItemFile(0, 1, m.Solid(0xFF00FF00).c_str()));
    EXPECT_FALSE(d->SetSlideBackgroundFile(-1, "x.png"));
    ASSERT_TRUE(d->SetSlideItemFile(0, 0, m.Solid(0xFF00FF00).c_str()));
    EXPECT_TRUE(Close(Centre(*src, 21, 90, 72), 0xFF00FF00));
    EXPECT_TRUE(Close(Centre(*src, 50, 90, 72), 0xFF0000FF));
}

// A frame outside the album is refused before the clock moves: the clock
// clamps it to the last frame and makes every layer draw that, unasked. Its
// own refusal hides this (the answer is null either way), and after reading
// straight through the clock already stands on the last frame, so the
// frames outside are asked for from the first slide.
TEST(AlbumRing, FramesOutsideTheAlbumLeaveTheClockAlone) {
    struct Source : CAlbumFrameSrc {
        using CAlbumFrameSrc::CAlbumFrameSrc;
        int Position() { return m_clock.GetPosition(); }
    };
    AlbumMaker m;
    CAlbum album;
    AlbumMaker::Add(album, m.Solid(0xFFFF0000), 0.4, 0.6);
    AlbumMaker::Add(album, m.Solid(0xFF0000FF), 0.4, 0.6);
    Source src(FALSE, m.Plugins().c_str());
    const SIZE size{90, 72};
    ASSERT_TRUE(src.Open(&size, 1.0, 25, 1, nullptr));
    ASSERT_TRUE(src.SetAlbum(&album, nullptr, 0, -1, FALSE));
    const int n = src.GetFrameCount();
    ASSERT_GT(n, 30);
    ASSERT_TRUE(Close(Centre(src, 5, 90, 72), 0xFFFF0000));
    for (int outside : {n, n + 1, -1}) {
        int stride = 1;
        EXPECT_EQ(src.GetFrame(outside, &stride), nullptr) << outside;
        EXPECT_EQ(stride, 0);
        EXPECT_EQ(src.Position(), 5) << outside;
    }
    EXPECT_TRUE(Close(Centre(src, 6, 90, 72), 0xFFFF0000));
    EXPECT_TRUE(Close(Centre(src, n - 1, 90, 72), 0xFF0000FF));
}

// A group of two albums plays as one timeline: the first closes to
// transparent black, an empty node joins them, and the second opens from it.
TEST(AlbumRing, JoinedAlbumsAndTheirClosingTransitions) {
    AlbumMaker m;
    CAlbumGrp group;
    CAlbum* first = group.NewAlbum("one");
    CAlbum* second = group.NewAlbum("two");
    group.NewAlbum("empty");  // left out
    AlbumMaker::Add(*first, m.Solid(0xFFFF0000), 0.4, 1);
    AlbumMaker::Closing(*first, 0.4);
    AlbumMaker::Add(*second, m.Solid(0xFF00FF00), 0.4, 1);
    AlbumMaker::Add(*second, m.Solid(0xFF0000FF), 0.4, 1);
    AlbumMaker::Closing(*second, 0.8);
    CAlbumFrameSrc src(FALSE, m.Plugins().c_str());
    const SIZE size{90, 72};
    // Set before opening: remembered and built by Open.
    EXPECT_FALSE(src.SetAlbumGroup(&group, nullptr));
    ASSERT_TRUE(src.Open(&size, 1.0, 25, 1, nullptr));
    ASSERT_EQ(src.GetFrameCount(), 45 + 90);
    EXPECT_EQ(NodesOf(*src.GetDirector()), (std::vector<Span>{{0, 0, 10},
                                                              {1, 10, 35},
                                                              {0, 35, 45},
                                                              {1, 45, 45},
                                                              {0, 45, 55},
                                                              {1, 55, 80},
                                                              {0, 80, 90},
                                                              {1, 90, 115},
                                                              {0, 115, 135}}));
    const struct {
        int frame;
        std::uint32_t want;
    } checks[] = {
        {0, 0},
        {20, 0xFFFF0000},
        {35, 0xFFFF0000},
        {40, Blend(0xFFFF0000, 0, 5, 10)},
        {44, 0},
        {45, 0},
        {50, Blend(0, 0xFF00FF00, 5, 10)},
        {60, 0xFF00FF00},
        {85, Blend(0xFF00FF00, 0xFF0000FF, 5, 10)},
        {100, 0xFF0000FF},
        {125, Blend(0xFF0000FF, 0, 10, 20)},
        {134, 0},
        {3, Blend(0, 0xFFFF0000, 3, 10)},  // back to the start
    };
    for (const auto& c : checks)
        EXPECT_TRUE(Close(Centre(src, c.frame, 90, 72), c.want))
            << c.frame << ": " << std::hex << Centre(src, c.frame, 90, 72);
}

// The logo from the setting of the output's aspect, placed by its position
// setting, redrawn when the setting changes between albums.
TEST(AlbumOverlay, LogoFollowsItsSettings) {
    AlbumMaker m;
    CAlbum album;
    AlbumMaker::Add(album, m.Solid(0xFF0000FF), 0.2, 1);
    AlbumMaker::Closing(album, 0.2);
    const std::string red = m.Solid(0xFFFF0000), green = m.Solid(0xFF00FF00);  // 200 x 160
    const int w = 720, h = 576;
    auto at = [&](CAlbumFrameSrc& s, int x, int y) {
        int stride = 0;
        const BYTE* bits = s.GetFrame(12, &stride);
        EXPECT_NE(bits, nullptr);
        return bits ? PixelOf(bits, stride, h, x, y) : 0;
    };
    WriteSettingString("WmStd", red.c_str());
    WriteSettingInt("WmStdPos", 4);
    {
        auto src = OpenSource(m, &album, w, h, 25);
        EXPECT_TRUE(Close(at(*src, 700, 560), 0xFFFF0000));  // bottom right
        EXPECT_TRUE(Close(at(*src, 530, 425), 0xFFFF0000));
        EXPECT_TRUE(Close(at(*src, 510, 405), 0xFF0000FF));
        EXPECT_TRUE(Close(at(*src, 360, 288), 0xFF0000FF));
        // Another path for the next album: drawn again, in the same place.
        WriteSettingString("WmStd", green.c_str());
        ASSERT_TRUE(src->SetAlbum(&album, nullptr, 0, -1, TRUE));
        EXPECT_TRUE(Close(at(*src, 700, 560), 0xFF00FF00));
    }
    // 16:9 output reads the wide settings; an unknown position is the centre.
    WriteSettingInt("AspRatio", 1);
    WriteSettingString("WmWide", red.c_str());
    WriteSettingInt("WmWidePos", 7);
    {
        auto src = OpenSource(m, &album, w, h, 25);
        EXPECT_TRUE(Close(at(*src, 360, 288), 0xFFFF0000));
        EXPECT_TRUE(Close(at(*src, 700, 560), 0xFF0000FF));
    }
    // A logo that cannot be read: frames without it.
    WriteSettingString("WmWide", (m.Dir() / "missing.png").c_str());
    {
        auto src = OpenSource(m, &album, w, h, 25);
        EXPECT_TRUE(Close(at(*src, 360, 288), 0xFF0000FF));
    }
}

TEST(AlbumOverlay, CaptionsOnlyWhenAsked) {
    AlbumMaker m;
    CAlbum album;
    CSlide* slide = AlbumMaker::Add(album, m.Solid(0xFF0000FF), 0.2, 2);
    CTextCaption caption;
    caption.GetText() = texttest::Text("Caption", 0x120, RGB(255, 255, 255));
    caption.SetPosition(0, 0);
    caption.SetTiming(0, 2);
    slide->InsertCaption(&caption, -1);
    AlbumMaker::Closing(album, 0.2);
    const int w = 360, h = 288;
    auto inked = [&](BOOL captions) {
        auto src = OpenSource(m, &album, w, h, 25, captions);
        int stride = 0;
        const BYTE* bits = src->GetFrame(25, &stride);
        EXPECT_NE(bits, nullptr);
        int n = 0;
        // Inside the picture's smoothed edges.
        for (int y = 4; bits && y < h - 4; ++y)
            for (int x = 4; x < w - 4; ++x)
                n += !Close(PixelOf(bits, stride, h, x, y), 0xFF0000FF, 40);
        return n;
    };
    EXPECT_GT(inked(TRUE), 50);
    EXPECT_EQ(inked(FALSE), 0);
}

// An album of pictures with pan-and-zoom, transitions, captions and a logo
// piped as raw frames into ffmpeg: ffprobe counts exactly the album's frames.
TEST(AlbumEncode, RawFramesIntoFfmpeg) {
    AlbumMaker m;
    CAlbum album;
    for (int i = 0; i < 3; ++i) {
        CSlide* slide = AlbumMaker::Add(album, m.Pattern(800, 640), 0.5, 1.0);
        AlbumMaker::PanZoom(slide);
        if (i == 1) {
            CTextCaption caption;
            caption.GetText() = texttest::Text("Second", 0x120, RGB(255, 255, 0));
            caption.SetTiming(0, 1.5);
            slide->InsertCaption(&caption, -1);
        }
    }
    AlbumMaker::Closing(album, 0.5);
    WriteSettingString("WmStd", m.Solid(0xFFFFFFFF).c_str());
    WriteSettingInt("WmStdPos", 2);
    const int w = 720, h = 576;
    auto src = OpenSource(m, &album, w, h, 30000.0 / 1001, TRUE);
    const int n = src->GetFrameCount();
    ASSERT_EQ(n, int(5.0 * 30000 / 1001 + 0.5));
    const auto out = m.Dir() / "album.mkv";
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgra -s 720x576 "
        "-r 30000/1001 -i - -c:v ffv1 '" +
        out.string() + "'";
    FILE* pipe = ::popen(cmd.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    for (int i = 0; i < n; ++i) {
        int stride = 0;
        const BYTE* bits = src->GetFrame(i, &stride);
        ASSERT_NE(bits, nullptr) << i;
        // Bottom-up rows: the top row is the highest in memory.
        for (int y = 0; y < h; ++y)
            std::fwrite(bits + std::ptrdiff_t(h - 1 - y) * -stride, 1, std::size_t(w) * 4, pipe);
    }
    ASSERT_EQ(::pclose(pipe), 0);
    FILE* probe = ::popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                           "stream=nb_read_frames,width,height -of csv=p=0 '" +
                           out.string() + "'")
                              .c_str(),
                          "r");
    ASSERT_NE(probe, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, probe), nullptr);
    ::pclose(probe);
    EXPECT_EQ(std::string(line), "720,576," + std::to_string(n) + "\n");
    pixvane::test::KeepForLooking(out);
}
