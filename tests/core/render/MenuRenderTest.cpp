/*
 * Builds a menu page, draws it through the menu frame source or a single item renderer, and checks
 * what comes out: pixels, captions, frame counts, decode sizes, encoded streams and the highlight
 * mask. The fixture makes two flat-coloured pictures and a page of four items. Each test then
 * changes that page and hands it to a renderer, to the encoding engine or to the mask drawing. A
 * frame source needs both a page and a successful Open before it gives frames, in either order,
 * while an item renderer needs its item first and then a layout. Expected places come from the
 * page's own rectangles, so the pixel checks follow the layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/ModelClasses.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/ProjMenuPageItem.h"
#include "core/render/ClipMedia.h"
#include "core/render/MenuFrameSrc.h"
#include "core/render/TxtRender.h"
#include "services/Settings.h"
#include "output/dvd/DvdSubpic.h"
#include "output/encode/McFilter.h"
#include "output/encode/McMpgEngine.h"
#include "platform/gdi/Bitmap.h"
#include "tests/core/render/ClipFixtures.h"
#include "tests/support/TestSources.h"
#include "tests/support/Tools.h"
#include "tests/support/Ffmpeg.h"
#include "util/BitmapUtil.h"

using namespace cliptest;

namespace {

// The pictures pass through lossy JPEG, so their pixels are compared with Near and not for
// equality.
constexpr std::uint32_t kBlue = 0xFF2050C0, kRed = 0xFFD02020;

// Compares the three colour channels one by one and ignores the top byte. With the default
// tolerance, 0x2050C0 and 0x2A50C0 are near, as the red differs by 10, but a single channel that
// is 17 off is enough to fail.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 16) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
            return false;
    return true;
}

// The box of pixels in area whose colour is near colour; empty when none.
RECT BoxOf(const ImageView& v, const RECT& area, std::uint32_t colour) {
    // The box starts inside out, so the first match sets all four sides, and an area without a
    // match comes back with right not greater than left. Callers must test for that before they
    // use the numbers.
    RECT box{area.right, area.bottom, area.left, area.top};
    // The area is clipped to the view here, so callers may pass one that reaches past the frame.
    for (LONG y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, v.GetHeight()); ++y)
        for (LONG x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, v.GetWidth());
             ++x)
            if (Near(PixelAt(v, int(x), int(y)), colour, 60)) {
                // The tolerance of 60 also takes in the softened edges of letters: against white,
                // a pixel counts when each channel is at least 195. Right and bottom are
                // exclusive, hence the x + 1 and y + 1 below.
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

// Writes a drawn frame as a picture, kept for looking at.
void Keep(const TempDir& dir, const ImageView& v, const std::string& name) {
    pixvane::test::Raster r{v.GetWidth(), v.GetHeight(), 3, {}};
    for (int y = 0; y < v.GetHeight(); ++y)
        for (int x = 0; x < v.GetWidth(); ++x) {
            // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in the lowest byte.
            // The raster wants three bytes in the order red, green, blue, so the top byte is
            // dropped.
            const std::uint32_t c = PixelAt(v, x, y);
            r.data.push_back(std::uint8_t(c >> 16));
            r.data.push_back(std::uint8_t(c >> 8));
            r.data.push_back(std::uint8_t(c));
        }
    pixvane::test::WritePnm(dir / name, r);
    pixvane::test::KeepForLooking(dir / name);
}

RECT Scaled(const CProjMenuPageItem* item, int w, int h) {
    RECT r;
    item->GetRect(&r, w, h);
    return r;
}

// The page's highlight mask as the one sub-picture of the whole stream.
class MaskSrc : public ISubpicSrc {
public:
    // The page draws its mask once, here, so later changes to the page don't show in it. The
    // bitmap belongs to this object, and the pointer GetSubpic returns is good only while the
    // object lives.
    MaskSrc(CProjMenuPage* page, int w, int h) {
        BITMAPINFO info{};
        FillBitmapInfoHeader(w, h, &info, 32, TRUE);
        void* bits = nullptr;
        m_dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
        page->RenderHighlightMask(m_dib, TRUE);
    }
    ~MaskSrc() override { DeleteObject(m_dib); }
    void SetSize(const SIZE*) override {}
    int GetCount() override { return 1; }
    // Only the low byte of the setting is used; with the default 0xF4F500 that is 0.
    int GetColorContrast() override { return GetSettingInt("MenuMaskBlack", 0xF4F500) & 0xFF; }
    const void* GetSubpic(int index, int* width, int* height, int* stride, double* start,
                          double* duration) override {
        if (index != 0)
            return nullptr;
        *width = m_dib->width();
        *height = m_dib->height();
        *stride = -m_dib->stride();
        // Both times are optional outputs; -1 in each goes with the one picture that has no times
        // of its own.
        if (start)
            *start = -1.0;
        if (duration)
            *duration = -1.0;
        return m_dib->bits();
    }

private:
    HBITMAP m_dib = nullptr;
};

class MenuRender : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        // Each picture is one flat colour, so a single pixel tells whether the background or the
        // poster was drawn there.
        background = WriteJpeg(dir, "back.jpg", 400, 300, [](int, int) { return kBlue; });
        poster = WriteJpeg(dir, "poster.jpg", 160, 120, [](int, int) { return kRed; });
        // A title, a button showing its album's picture with the caption
        // below, a button standing for no album, and a hidden play-all.
        page.SetBackground(background.string());
        // The counts come first, because GetItemOfKind below can only find items that exist.
        page.SetItemCount(CProjMenuPageItem::kTitle, 1);
        page.SetItemCount(CProjMenuPageItem::kAlbumButton, 2);
        page.SetItemCount(CProjMenuPageItem::kPlayAll, 1);
        // These are menu units on a page of 800 x 600, not pixels. The title is centred across it:
        // (80 + 720) / 2 = 400.
        const RECT title{80, 20, 720, 80}, a{100, 150, 350, 350}, b{450, 150, 700, 350};
        page.GetItemOfKind(CProjMenuPageItem::kTitle, 0)->SetRect(&title);
        withAlbum = page.GetItemOfKind(CProjMenuPageItem::kAlbumButton, 0);
        noAlbum = page.GetItemOfKind(CProjMenuPageItem::kAlbumButton, 1);
        withAlbum->SetRect(&a);
        noAlbum->SetRect(&b);
        withAlbum->SetAlbumIndex(0);
        CPoster& p = withAlbum->GetPoster();
        p.SetFilePath(poster.string());
        p.SetLabelPos(3);
        p.GetLabel().SetFontKey("Arial,24,288,0,0,0,");
        p.GetLabel().SetText("Summer");
        p.GetLabel().SetTextColor(RGB(255, 255, 255));
        // This item never gets an album index. Its text is set all the same, so that the still
        // page test can tell that a button without an album shows a blank caption in place of its
        // label.
        noAlbum->GetPoster().GetLabel().SetText("Nobody");
        page.GetItemOfKind(CProjMenuPageItem::kPlayAll, 0)->SetHidden(TRUE);
    }

    // Frame i of an opened source as a view of its own.
    const ImageView& Frame(CMenuFrameSrc& src, int i) {
        int stride = 0;
        const BYTE* bits = src.GetFrame(i, &stride);
        // This has to be EXPECT, since gtest's ASSERT macros only work in functions that return
        // void.
        EXPECT_NE(bits, nullptr);
        int w = 0, h = 0;
        src.GetFrameSize(&w, &h);
        // All calls share this one view, so a second call changes what a reference from an earlier
        // call shows. A test that compares two frames must copy the first.
        view.Attach(const_cast<BYTE*>(bits), w, h, stride);
        return view;
    }

    TempDir dir{"pxvn-menu"};
    std::filesystem::path background, poster;
    CProjMenuPage page{CProjMenuPage::kMainPage, 0};
    CProjMenuPageItem* withAlbum = nullptr;
    CProjMenuPageItem* noAlbum = nullptr;
    ImageView view;
};

TEST_F(MenuRender, StillPageDrawsBackgroundPicturesAndCaptions) {
    for (int bottomUp : {1, 0}) {
        SCOPED_TRACE(bottomUp);
        CMenuFrameSrc src;
        ASSERT_TRUE(src.SetPage(&page, 1));
        const SIZE size{720, 576};
        // A still page ignores the 25 frames a second asked for here: it reports one frame at a
        // rate of 1, thus a duration of one second.
        ASSERT_TRUE(src.Open(&size, 1.0, 25.0, bottomUp, nullptr));
        EXPECT_EQ(src.GetFrameCount(), 1);
        EXPECT_DOUBLE_EQ(src.GetFrameRate(), 1.0);
        EXPECT_DOUBLE_EQ(src.GetDuration(), 1.0);
        EXPECT_EQ(src.GetBitsPerPixel(), 32);
        // The hidden item has no renderer; the button without album no picture.
        ASSERT_EQ(src.GetItemRendererCount(), 3);
        EXPECT_NE(src.GetItemRenderer(1)->GetClip(), nullptr);
        EXPECT_EQ(src.GetItemRenderer(2)->GetClip(), nullptr);
        EXPECT_TRUE(src.GetItemRenderer(2)->HasNoAlbum());
        EXPECT_EQ(src.GetItemRenderer(2)->GetCaption()->GetText().GetText(), " ");

        int stride = 0;
        ASSERT_NE(src.GetFrame(0, &stride), nullptr);
        // The sign of the stride carries the row order: negative for bottom-up, positive for
        // top-down. Frame passes it on to the view, so the pixel checks below are the same for
        // both.
        EXPECT_EQ(stride < 0, bottomUp == 1);
        const ImageView& v = Frame(src, 9);  // a still page is frame 0 whatever is asked
        Keep(dir, v, bottomUp ? "still-bottom-up.ppm" : "still-top-down.ppm");
        // Right and bottom are exclusive, so left + 2 and right - 3 are both the third pixel in
        // from their edge.
        const RECT a = Scaled(withAlbum, 720, 576), b = Scaled(noAlbum, 720, 576);
        // The picture covers its whole rectangle.
        for (const POINT p :
             {POINT{a.left + 2, a.top + 2}, POINT{(a.left + a.right) / 2, (a.top + a.bottom) / 2},
              POINT{a.right - 3, a.bottom - 3}})
            EXPECT_TRUE(Near(PixelAt(v, p.x, p.y), kRed)) << std::hex << PixelAt(v, p.x, p.y);
        // The background is stretched over the whole frame, to its last row.
        for (const POINT p : {POINT{a.left - 4, (a.top + a.bottom) / 2}, POINT{0, 0}, POINT{719, 0},
                              POINT{0, 575}, POINT{719, 575}})
            EXPECT_TRUE(Near(PixelAt(v, p.x, p.y), kBlue))
                << p.x << "," << p.y << " " << std::hex << PixelAt(v, p.x, p.y);
        // No picture and a blank caption: background only.
        const RECT none = BoxOf(v, b, 0xFFFFFFFF);
        EXPECT_TRUE(none.right <= none.left) << Str(none);
        EXPECT_TRUE(Near(PixelAt(v, (b.left + b.right) / 2, (b.top + b.bottom) / 2), kBlue));
        // The caption "1. Summer" starts below the picture, centred on it.
        const RECT below{a.left - 40, a.bottom - 2, a.right + 40, a.bottom + 60};
        // The search starts two rows above the picture's bottom edge, so a caption that creeps up
        // into the picture is found and fails the check on its top.
        const RECT text = BoxOf(v, below, 0xFFFFFFFF);
        // This must stop the test: with no match the box is inside out, and the checks after it
        // would compare meaningless numbers.
        ASSERT_GT(text.right, text.left) << "no caption";
        EXPECT_GE(text.top, a.bottom - 1);
        EXPECT_LT(text.top, a.bottom + 12);
        EXPECT_GT(text.right - text.left, 40);
        EXPECT_NEAR((text.left + text.right) / 2.0, (a.left + a.right) / 2.0, 6);
        EXPECT_EQ(src.GetItemRenderer(1)->GetCaption()->GetText().GetText(), "1. Summer");
    }
}

TEST_F(MenuRender, PageWithoutBackgroundDrawsItsItemsOverBlack) {
    // An empty path and a path to a file that does not exist must give the same result: black
    // behind the items, and the items still drawn.
    for (const std::string& back : {std::string(), (dir / "missing.jpg").string()}) {
        SCOPED_TRACE(back);
        page.SetBackground(back);
        CMenuFrameSrc src;
        const SIZE size{352, 288};
        ASSERT_TRUE(src.Open(&size, 1.0, 25.0, 1, nullptr));
        ASSERT_TRUE(src.SetPage(&page, 1));  // after Open this time
        const ImageView& v = Frame(src, 0);
        const RECT a = Scaled(withAlbum, 352, 288);
        EXPECT_EQ(PixelAt(v, 2, 280) & 0xFFFFFF, 0u);
        EXPECT_TRUE(Near(PixelAt(v, (a.left + a.right) / 2, (a.top + a.bottom) / 2), kRed));
    }
}

// Goes through three states in turn: neither opened nor given a page, opened only, then both. Only
// the last gives a frame.
TEST_F(MenuRender, WithoutPageOrOpenThereAreNoFrames) {
    CMenuFrameSrc src;
    int stride = 7;
    EXPECT_EQ(src.GetFrame(0, &stride), nullptr);
    EXPECT_EQ(src.GetFrameCount(), 0);
    const SIZE size{64, 48};
    ASSERT_TRUE(src.Open(&size, 1.0, 25.0, 0, nullptr));
    EXPECT_EQ(src.GetFrame(0, &stride), nullptr);
    EXPECT_GT(stride, 0);
    ASSERT_TRUE(src.SetPage(&page, 0));
    EXPECT_NE(src.GetFrame(0, &stride), nullptr);
}

TEST_F(MenuRender, MovingPagePlaysItsLengthAtTheFrameRate) {
    const auto clip = dir / "back.MOV";
    pixvane::test::FfmpegOnce("-f lavfi -i testsrc=s=160x120:r=25 -t 4 -c:v mjpeg -q:v 5", clip);
    page.SetBackground(clip.string());
    // The clip runs for 4 seconds but the page for 2.5, so the page's length sets the count: 2.5 x
    // 29.97 = 74.9 gives 74 frames, and 2.5 x 25 = 62.5 gives 62. Both are rounded down.
    page.SetDuration(2.5);
    const double ntsc = 30000.0 / 1001;
    const SIZE size{352, 240};
    for (int still : {0, 1}) {
        SCOPED_TRACE(still);
        CMenuFrameSrc src;
        ASSERT_TRUE(src.SetPage(&page, still));
        ASSERT_TRUE(src.Open(&size, 1.0, ntsc, 1, nullptr));
        EXPECT_EQ(src.GetFrameCount(), still ? 1 : 74);
        EXPECT_DOUBLE_EQ(src.GetFrameRate(), still ? 1.0 : ntsc);
        const std::size_t bytes = std::size_t(std::abs(view.GetSignedStride())) * 240;
        Frame(src, 0);
        // The first frame is copied because the next call to Frame attaches the same view to frame
        // 40. The test pattern changes with time, so the two differ when the page moves and match
        // when it is still.
        const std::vector<BYTE> first(view.GetBits(), view.GetBits() + 352 * 4 * 240);
        Frame(src, 40);
        (void)bytes;
        const bool same = std::memcmp(first.data(), view.GetBits(), first.size()) == 0;
        EXPECT_EQ(same, still == 1);
        // A frame rate within a millionth keeps the clips; another makes new ones.
        CMenuBkgndRenderer* kept = src.GetBackground();
        ASSERT_TRUE(src.Open(&size, 1.0, ntsc + 0.0000005, 1, nullptr));
        EXPECT_EQ(src.GetBackground(), kept);
        ASSERT_TRUE(src.Open(&size, 1.0, 25.0, 1, nullptr));
        // The pointer is not compared with the old one: a new renderer may be allocated at the
        // address of a freed one. The frame count below shows that the new rate took effect.
        EXPECT_NE(src.GetBackground(), nullptr);
        EXPECT_EQ(src.GetFrameCount(), still ? 1 : 62);
    }
}

TEST_F(MenuRender, ButtonPicturesAreDecodedNoLargerThanShown) {
    // The button is 640 x 352 menu units. On a 720 x 576 frame that is 640 x 0.9 = 576 wide and
    // 352 x 0.96 = 337.92 high, cut to 337. Fit mode 2 is expected to allow a height of 576 as
    // well.
    const RECT big{80, 124, 720, 476};
    withAlbum->SetRect(&big);
    page.SetButtonShadow(1);  // every button picture then has a shadow
    const struct {
        int fit;
        int w, h;  // the largest decode size
    } cases[] = {{0, 576, 337}, {2, 576, 576}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fit);
        withAlbum->GetPoster().SetFitMode(c.fit);
        CMenuItemRenderer renderer(25.0, nullptr);
        ASSERT_TRUE(renderer.SetItem(withAlbum));
        EXPECT_EQ(renderer.GetClip(), nullptr);  // nothing built before the layout
        const RECT frame{0, 0, 720, 576};
        // Layout is what builds the clip, since the decode size depends on the frame the button is
        // shown in. GetContent and GetClip are read only after it.
        ASSERT_TRUE(renderer.Layout(&frame, 1, 1.0));
        std::string path, frameFile, maskFile;
        int size[2], fit, rotation, shadow;
        double start, length;
        ASSERT_TRUE(renderer.GetContent(&path, size, &start, &length, &fit, &rotation, &frameFile,
                                        &maskFile, &shadow));
        EXPECT_EQ(size[0], c.w);
        EXPECT_EQ(size[1], c.h);
        EXPECT_EQ(shadow, page.GetButtonShadow());
        const ImageView& decoded = renderer.GetClip()->GetSource()->GetSourceView();
        EXPECT_LE(decoded.GetWidth(), c.w);
        EXPECT_LE(decoded.GetHeight(), c.h);
    }
}

TEST_F(MenuRender, CaptionsSitOnTheLabelsSideOfThePicture) {
    // A button 121 wide and 200 high: half sizes 61 and 100 about its
    // centre (-240, -50) from the menu frame's centre.
    const RECT narrow{100, 150, 221, 350};
    withAlbum->SetRect(&narrow);
    // The anchor moves from the centre to the middle of one side: -240 - 61 = -301, -240 + 61 =
    // -179, -50 - 100 = -150, -50 + 100 = 50. Left and right replace the flag 0x20 by 0x40 or
    // 0x10, above and below replace 0x100 by 0x200 or 0x80, and 0x02 stays throughout. Position 7
    // names no side, so flags and centre are kept.
    const struct {
        int pos;
        int flags;  // from a label of 0x122 (bold, centred)
        int x, y;   // the anchor, menu units from the centre, y downwards
    } cases[] = {{0, 0x142, -301, -50},
                 {1, 0x112, -179, -50},
                 {2, 0x222, -240, -150},
                 {3, 0xA2, -240, 50},
                 {7, 0x122, -240, -50}};
    withAlbum->GetPoster().GetLabel().SetFlags(0x122);
    const RECT frame{0, 0, 720, 576};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        withAlbum->GetPoster().SetLabelPos(c.pos);
        CMenuItemRenderer renderer(25.0, nullptr);
        ASSERT_TRUE(renderer.SetItem(withAlbum));
        CStyledString style;
        renderer.GetCaptionStyle(&style);
        EXPECT_EQ(style.GetFlags(), c.flags);
        // Face and size come from the first two fields of the font key given in SetUp.
        EXPECT_EQ(style.GetFace(), "Arial");
        EXPECT_EQ(style.GetSize(), 24);
        ASSERT_TRUE(renderer.Layout(&frame, 1, 1.0));
        double x = 0, y = 0;
        renderer.GetCaption()->GetAnchor(&x, &y);
        // The anchor is given in fractions of the menu frame with y upwards, so the table's
        // downward y changes sign: 50 units below the centre is -50 / 600.
        EXPECT_DOUBLE_EQ(x, c.x / 800.0);
        EXPECT_DOUBLE_EQ(y, -c.y / 600.0);
    }
    // Without a picture the label keeps its own flags and its anchor the
    // button's centre.
    withAlbum->GetPoster().SetFilePath("");
    // With a picture, position 0 would turn the flags into 0x142 and move the anchor to the left
    // side; without one it must have no effect.
    withAlbum->GetPoster().SetLabelPos(0);
    CMenuItemRenderer bare(25.0, nullptr);
    ASSERT_TRUE(bare.SetItem(withAlbum));
    ASSERT_TRUE(bare.Layout(&frame, 1, 1.0));
    CStyledString style;
    bare.GetCaptionStyle(&style);
    EXPECT_EQ(style.GetFlags(), 0x122);
    double x = 0, y = 0;
    bare.GetCaption()->GetAnchor(&x, &y);
    EXPECT_DOUBLE_EQ(x, -240 / 800.0);
    EXPECT_EQ(bare.GetClip(), nullptr);
}

// The disc build's road: pages without a background picture, still and
// moving, become DVD menu streams with their highlight and their music.
TEST_F(MenuRender, PagesEncodeAsDvdMenusWithTheirHighlight) {
    page.SetBackground("");
    // Two seconds at 25 frames a second make the 50 frames expected of the moving page; the still
    // one has a single frame. The music is given the same length.
    page.SetDuration(2.0);
    for (int still : {1, 0}) {
        SCOPED_TRACE(still);
        CMenuFrameSrc src;
        ASSERT_TRUE(src.SetPage(&page, still));
        // The engine pulls frames from an opened source.
        const SIZE size{720, 576};
        ASSERT_TRUE(src.Open(&size, 1.0, 25.0, 1, nullptr));
        MaskSrc mask(&page, 720, 576);
        pixvane::test::Tone music(2.0);
        const auto out = dir / (still ? "still-menu.mpg" : "moving-menu.mpg");
        CMcMpgEngine engine;
        engine.SetAudioMode(0);
        engine.SetFormat(kFormatDvd, 1, FALSE);
        ASSERT_EQ(0, engine.Encode(&src, &music, &mask, out.c_str(), nullptr)) << engine.GetError();
        pixvane::test::KeepForLooking(out);
        // ffprobe fills in nb_read_frames only when told to count frames, which means reading the
        // whole stream.
        auto p = pixvane::test::Probe(out.string(), "-count_frames");
        const int video = pixvane::test::ProbeIndex(p, "video");
        EXPECT_EQ(pixvane::test::ProbeValue(p, video, "nb_read_frames"), still ? "1" : "50");
        EXPECT_EQ(pixvane::test::ProbeValue(p, video, "width"), "720");
        EXPECT_EQ(pixvane::test::ProbeValue(p, pixvane::test::ProbeIndex(p, "subtitle"),
                                            "nb_read_frames"),
                  "1");
    }
}

// The mask goes through the DVD sub-picture encoder with the references the
// encoder stage gives it: only the transparent and the highlight values
// come out, the highlight only inside the buttons.
TEST_F(MenuRender, HighlightMaskEncodesToTransparentAndHighlightInsideButtons) {
    const int w = 720, h = 576;
    BITMAPINFO info{};
    FillBitmapInfoHeader(w, h, &info, 32, FALSE);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    ASSERT_NE(dib, nullptr);
    page.RenderHighlightMask(dib, TRUE);
    LDvdSubpic* unit = LDvdSubpic::Create(dib->bits(), 1, w, h, 0xFFFFFF, 0x0000FF, 0xFF0000, 0, 0,
                                          0, 0.0, dib->stride());
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->GetWidth(), w);
    std::vector<RECT> buttons;
    for (int n = 0; n < page.GetButtonCount(); ++n) {
        RECT r;
        // The fitted rectangle is used here, not the one from GetRect, as the highlight's pixels
        // are counted exactly against it.
        page.GetButton(n)->GetFittedRect(&r, w, h);
        buttons.push_back(r);
    }
    ASSERT_EQ(buttons.size(), 2u);  // the hidden play-all is not a button
    int counts[4] = {}, outside = 0;
    ASSERT_EQ(unit->GetHeight(), 572);  // a PAL sub-picture's last lines are dropped
    for (int y = 0; y < unit->GetHeight(); ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE value = unit->GetBitmap()[std::size_t(y) * w + x];
            // This must stop the test before the next line, where the value is an index into four
            // counters.
            ASSERT_LT(value, 4);
            ++counts[value];
            bool in = false;
            for (const RECT& r : buttons)
                in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            outside += value != 0 && !in;
        }
    // Values 1 and 2 belong to neither the transparent nor the highlight colour, so a single one
    // would mean that a mask pixel was matched to the wrong reference.
    EXPECT_EQ(counts[1] + counts[2], 0);
    EXPECT_EQ(outside, 0);
    // The highlight is a frame 3 pixels thick inside each button. The top and bottom bars take the
    // full width, the side bars the height less 6, so no corner counts twice: 225 x 192 would give
    // 1350 + 1116 = 2466. The plain sum holds because the two buttons don't overlap.
    int ring = 0;
    for (const RECT& r : buttons)
        ring += 2 * 3 * int(r.right - r.left) + 2 * 3 * int(r.bottom - r.top - 6);
    EXPECT_EQ(counts[3], ring);
    // The encoder hands over a buffer that the caller releases with free, while the unit itself
    // goes with delete. Starting from null keeps the free harmless if nothing was handed over.
    BYTE* encoded = nullptr;
    int length = 0;
    EXPECT_EQ(LDvdSubpic::Encode(unit, &encoded, &length, FALSE), 0);
    EXPECT_GT(length, 0);
    std::free(encoded);
    delete unit;
    DeleteObject(dib);
}

}  // namespace
