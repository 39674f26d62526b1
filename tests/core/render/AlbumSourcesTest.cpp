// The video sources of an album and of one slide (opening, the order of
// setting and opening, visible rectangles) and the album's DVD sub-pictures
// (which slides count, their times, their sizes, colours and safe area).

#include <gtest/gtest.h>

#include <set>

#include "core/render/AlbumFrameSrc.h"
#include "core/render/AlbumSubpicSrc.h"
#include "core/render/SlideFrameSrc.h"
#include "output/dvd/DvdSubpic.h"
#include "tests/core/render/AlbumFixtures.h"

using namespace albumtest;

// Exercises the source in the order album first, format second, with refused formats in between:
// none of the failed calls may make it forget the album, because the one valid Open at the end has
// to render it.
TEST(AlbumFrameSrc, OpensOnlyValidFormatsAndRendersAnAlbumSetBefore) {
    AlbumMaker m;
    CAlbum album;
    AlbumMaker::Add(album, m.Solid(0xFF00FF00), 0.2, 1);
    AlbumMaker::Closing(album, 0.2);
    CAlbumFrameSrc src(FALSE, m.Plugins().c_str());
    int stride = 0;
    EXPECT_EQ(src.GetFrame(0, &stride), nullptr);  // not opened
    // FALSE here means only that nothing can be rendered yet. The album is kept, and the
    // successful Open further down uses it without a second SetAlbum.
    EXPECT_FALSE(src.SetAlbum(&album, nullptr));
    const SIZE bad[] = {{0, 72}, {90, 0}, {-90, 72}};
    for (const SIZE& s : bad)
        EXPECT_FALSE(src.Open(&s, 1.0, 25, 1, nullptr));
    const SIZE size{90, 72};
    // A frame rate of zero is refused like a bad size, and the source still reports no frames
    // afterwards.
    EXPECT_FALSE(src.Open(&size, 1.0, 0, 1, nullptr));
    EXPECT_EQ(src.GetFrameCount(), 0);
    ASSERT_TRUE(src.Open(&size, 16.0 / 15, 25, 1, nullptr));
    // 0.2 s of opening transition, 1 s of picture and 0.2 s of closing transition make 1.4 s,
    // which is 35 frames at 25 per second.
    EXPECT_EQ(src.GetFrameCount(), 35);
    EXPECT_DOUBLE_EQ(src.GetDuration(), 35 / 25.0);
    EXPECT_EQ(src.GetBitsPerPixel(), 32);
    int w = 0, h = 0;
    src.GetFrameSize(&w, &h);
    EXPECT_EQ(w * 1000 + h, 90072);
    // Frame 20 lies at 0.8 s, between the end of the opening transition at 0.2 s and the start of
    // the closing one at 1.2 s, so the plain slide colour is expected without any blending.
    const BYTE* bits = src.GetFrame(20, &stride);
    ASSERT_NE(bits, nullptr);
    EXPECT_LE(stride, -90 * 4);  // bottom-up, rows maybe padded
    EXPECT_TRUE(Close(PixelOf(bits, stride, 72, 45, 36), 0xFF00FF00));
}

TEST(AlbumFrameSrc, VisibleRectangleLeavesTheBorderTransparent) {
    AlbumMaker m;
    CAlbum album;
    AlbumMaker::Add(album, m.Solid(0xFFFF0000), 0.2, 1);
    AlbumMaker::Closing(album, 0.2);
    const SIZE size{90, 72};
    const RECT visible{9, 7, 81, 65};
    CAlbumFrameSrc album_src(FALSE, m.Plugins().c_str());
    // The album source is opened first and given its album afterwards, the reverse of the slide
    // source below, so both orders are covered. Here SetAlbum succeeds at once because the format
    // is already known.
    ASSERT_TRUE(album_src.Open(&size, 1.0, 25, 1, &visible));
    ASSERT_TRUE(album_src.SetAlbum(&album, nullptr));
    CSlideFrameSrc slide_src;
    CSlide* slide = album.GetSlide(0);
    EXPECT_FALSE(slide_src.SetSlide(slide, nullptr));  // remembered for Open
    ASSERT_TRUE(slide_src.Open(&size, 1.0, 25, 1, &visible));
    // Adding 0.5 before the cut to int rounds to the nearest frame, so a duration that falls just
    // short of a whole frame in floating point doesn't lose one.
    EXPECT_EQ(slide_src.GetFrameCount(), int(slide->GetDuration() * 25 + 0.5));
    for (IVideoSrc* src :
         {static_cast<IVideoSrc*>(&album_src), static_cast<IVideoSrc*>(&slide_src)}) {
        int stride = 0;
        const BYTE* bits = src->GetFrame(15, &stride);
        ASSERT_NE(bits, nullptr);
        ASSERT_LE(stride, -90 * 4);
        // The rectangle spans x 9 to 80 and y 7 to 64. The first three points lie outside it and
        // must be 0 in all four channels, since opaque black would read 0xFF000000. The point (12,
        // 10) is three pixels inside the top left corner.
        EXPECT_EQ(PixelOf(bits, stride, 72, 4, 4), 0u);
        EXPECT_EQ(PixelOf(bits, stride, 72, 85, 68), 0u);
        EXPECT_EQ(PixelOf(bits, stride, 72, 45, 3), 0u);
        EXPECT_TRUE(Close(PixelOf(bits, stride, 72, 45, 36), 0xFFFF0000));
        EXPECT_TRUE(Close(PixelOf(bits, stride, 72, 12, 10), 0xFFFF0000));
    }
    // Past the end the slide source hands out its last frame again.
    int stride = 0;
    EXPECT_NE(slide_src.GetFrame(1000, &stride), nullptr);
}

namespace {

// Slides with those subtitles (empty: none), each 1 s of transition and 2 s
// of picture.
void Subtitled(AlbumMaker& m, CAlbum& album, std::initializer_list<const char*> texts,
               int outline = 0) {
    // Each slide lasts 3 s, so slide i, counted from 0, shows its picture from 3i + 1 to 3i + 3
    // seconds. The time checks rely on this.
    for (const char* text : texts) {
        CSlide* slide = AlbumMaker::Add(album, m.Solid(0xFF808080), 1, 2);
        slide->GetSubtitle().SetFontKey("Arial,20,288,0,0,0,");
        slide->GetSubtitle().SetFlags(0x120);
        slide->GetSubtitle().SetOutlineWidth(outline);
        slide->GetSubtitle().SetText(text);
    }
}

struct Drawn {
    int width = 0, height = 0;
    std::set<std::uint32_t> colours;
    // The start values lie beyond any picture, so the first ink pixel replaces all four. Right and
    // bottom are exclusive: a single pixel at (10, 5) gives {10, 5, 11, 6}, and right stays
    // negative only if no ink was found.
    RECT ink{1 << 20, 1 << 20, -1, -1};  // box of pixels that are not background
    bool empty() const { return ink.right < 0; }
};

Drawn Read(const void* pixels, int w, int h, int stride) {
    Drawn d;
    d.width = w;
    d.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = PixelOf(static_cast<const BYTE*>(pixels), stride, h, x, y);
            d.colours.insert(p);
            // Background is exactly opaque white. A pixel that differs in any channel, alpha
            // included, counts as ink.
            if (p != 0xFFFFFFFF) {
                d.ink.left = std::min<LONG>(d.ink.left, x);
                d.ink.top = std::min<LONG>(d.ink.top, y);
                d.ink.right = std::max<LONG>(d.ink.right, x + 1);
                d.ink.bottom = std::max<LONG>(d.ink.bottom, y + 1);
            }
        }
    return d;
}

}  // namespace

TEST(AlbumSubpicSrc, CountsTheSubtitledSlidesAndALeadingBlank) {
    struct Case {
        // The lists stay valid as long as the array because Case is an aggregate. With a
        // constructor taking the list, the strings' backing array would be gone before the loop
        // runs.
        std::initializer_list<const char*> texts;
        int count;
    };
    // A blank is counted only ahead of the first subtitle: {"", "A", ""} gives blank and A, while
    // the gap in {"A", "", "B"} adds nothing. Without any subtitle there is no blank either.
    const Case cases[] = {
        {{"", "A", ""}, 2}, {{"", "", ""}, 0}, {{""}, 0}, {{"A", "", "B"}, 2}, {{"A", "B", "C"}, 3},
    };
    for (const Case& c : cases) {
        AlbumMaker m;
        CAlbum album;
        Subtitled(m, album, c.texts);
        CAlbumSubpicSrc src;
        EXPECT_EQ(src.GetCount(), 0);  // no album yet
        src.SetAlbum(&album);
        EXPECT_EQ(src.GetCount(), c.count);
    }
    EXPECT_EQ(CAlbumSubpicSrc().GetColorContrast(), 0xF200F3);
}

TEST(AlbumSubpicSrc, TimesAndTextOfEachSubpicture) {
    AlbumMaker m;
    CAlbum album;
    Subtitled(m, album, {"", "A", ""});
    CAlbumSubpicSrc src;
    src.SetAlbum(&album);
    const SIZE size{720, 576};
    src.SetSize(&size);
    int w = 0, h = 0, stride = 0;
    // Starting from -1 shows whether the call really writes both times.
    double start = -1, duration = -1;
    const void* blank = src.GetSubpic(0, &w, &h, &stride, &start, &duration);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(start, 1.0);  // after the first slide's transition
    EXPECT_EQ(duration, 2.0);
    EXPECT_TRUE(Read(blank, w, h, stride).empty());
    const void* a = src.GetSubpic(1, &w, &h, &stride, &start, &duration);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(start, 4.0);
    EXPECT_EQ(duration, 2.0);
    EXPECT_FALSE(Read(a, w, h, stride).empty());
    // The last one again, without the optional outputs.
    EXPECT_EQ(src.GetSubpic(1, &w, &h, &stride, nullptr, nullptr), a);
    // Index 2 is past the end, as the third slide has no text. The call must also clear its
    // outputs, so that nothing is left over from the previous sub-picture.
    EXPECT_EQ(src.GetSubpic(2, &w, &h, &stride, &start, &duration), nullptr);
    EXPECT_EQ(w + h + stride, 0);
    EXPECT_EQ(start + duration, 0.0);
}

// Drawn with square pixels at the display aspect, in the three colours of
// the sub-picture encoder and inside the TV-safe area, then resized to the
// output; the font grows with the lines in proportion (2.4 for 576 lines).
TEST(AlbumSubpicSrc, SizesColoursAndSafeAreaFor4By3And16By9) {
    struct Case {
        int aspect;
        SIZE size;
        int drawWidth;
    };
    // The drawing width is the number of lines times the display aspect: 576 * 4 / 3 = 768 and 576
    // * 16 / 9 = 1024. For 480 lines at 16:9 the result 853.3 is cut to 853.
    const Case cases[] = {
        {0, {720, 576}, 768},
        {1, {720, 576}, 1024},
        {0, {720, 480}, 640},
        {1, {720, 480}, 853},
    };
    EXPECT_DOUBLE_EQ(CAlbumSubpicSrc::FontFactor(576), 2.4);
    EXPECT_DOUBLE_EQ(CAlbumSubpicSrc::FontFactor(480), 2.0);
    std::map<int, int> inkHeight;  // by lines, 4:3
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.cx << "x" << c.size.cy << " aspect " << c.aspect);
        AlbumMaker m;
        // This must follow the construction of AlbumMaker, which sets the aspect back to 0.
        WriteSettingInt("AspRatio", c.aspect);
        CAlbum album;
        Subtitled(m, album, {"Subtitle Wg", "A longer subtitle\nin two lines"}, 2);
        CAlbumSubpicSrc src;
        src.SetAlbum(&album);
        src.SetSize(&c.size);
        EXPECT_EQ(src.GetDrawWidth(), c.drawWidth);
        EXPECT_EQ(src.GetDrawHeight(), c.size.cy);
        // Both slides have text, so there is no leading blank and the index equals that of the
        // slide.
        for (int i = 0; i < 2; ++i) {
            int w = 0, h = 0, stride = 0;
            const void* px = src.GetSubpic(i, &w, &h, &stride, nullptr, nullptr);
            ASSERT_NE(px, nullptr);
            EXPECT_EQ(w, c.size.cx);
            EXPECT_EQ(h, c.size.cy);
            const Drawn d = Read(px, w, h, stride);
            // The exact set also proves that neither smoothed letter edges nor the resize bring in
            // mixed colours, which the encoder's palette has no place for.
            EXPECT_EQ(d.colours, (std::set<std::uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFFFF0000}));
            // The TVSafe setting of 90 leaves 5 percent free on each side. For 720 x 576 that is x
            // from 36 to 684 and y from 28 to 547, with one pixel of slack for rounding.
            EXPECT_GE(d.ink.left, w * 5 / 100 - 1);
            EXPECT_LE(d.ink.right, w * 95 / 100 + 1);
            EXPECT_GE(d.ink.top, h * 5 / 100 - 1);
            EXPECT_LE(d.ink.bottom, h * 95 / 100 + 1);
            // Only the one-line text at 4:3 is measured, so the two heights compared at the end
            // belong to the same words at the same aspect.
            if (i == 0 && c.aspect == 0)
                inkHeight[h] = d.ink.bottom - d.ink.top;
            // The encoder maps the pixels onto background, outline and text only.
            LDvdSubpic* unit = LDvdSubpic::Create(px, c.size.cy == 576, w, h, 0xFFFFFF, 0x0000FF,
                                                  0xFF0000, 0, -1, -1, 0.0, stride);
            ASSERT_NE(unit, nullptr);
            std::set<int> values(unit->GetBitmap(),
                                 unit->GetBitmap() + unit->GetWidth() * unit->GetHeight());
            // Four colours are passed in but the picture holds three, so the value 2 must not turn
            // up.
            EXPECT_EQ(values, (std::set<int>{0, 1, 3}));
            delete unit;
        }
    }
    // 576 lines draw the text 2.4 / 2.0 times as tall as 480 lines.
    ASSERT_GT(inkHeight[480], 0);
    // The tolerance absorbs the rounding of letter heights to whole pixels.
    EXPECT_NEAR(double(inkHeight[576]) / inkHeight[480], 1.2, 0.08);
}
