// Slides' captions and subtitles through the builder into frames: subtitle
// anchors and the TV-safe area, placeholders and times from the slide, the
// test caption effects animating characters and the whole string, and the
// effect clones of editing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "TextFixtures.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/render/AlbumTextBuilder.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "tests/support/TempDir.h"

namespace {

using namespace texttest;

// The project whose subtitle colours every subtitle shows.
class CurrentProject {
public:
    CurrentProject() { GetAppContext()->SetProject(&project); }
    // The destructor's body runs before the members go, so the context lets go of the project
    // while it still exists.
    ~CurrentProject() { GetAppContext()->SetProject(nullptr); }
    CProject project;
};

// The walk starts behind the effect found by name, so the loaded effect itself is not counted,
// only its clones. The name must be a known one, as the result of FindEffect is used unchecked.
int Clones(CEffectMgr& mgr, const char* name) {
    int n = 0;
    for (CEffect* e = mgr.FindEffect(2, name, FALSE)->GetNextClone(); e; e = e->GetNextClone())
        ++n;
    return n;
}

TEST(Subtitles, AnchoredByTheirFlagsInsideTheSafeArea) {
    // A safe area of 90 % leaves 5 % at each edge, so the anchors lie at 0.9 / 2 = 0.45 from the
    // centre instead of 0.5.
    WriteSettingInt("TVSafe", 90);
    WriteSettingInt("TVSafeFit", 0);
    CurrentProject current;
    NoEffects none;
    const COLORREF red = RGB(230, 20, 20), blue = RGB(20, 20, 230);
    current.project.SetSubtitleColor(red);
    current.project.SetSubtitleOutlineColor(blue);
    // Anchors are shares of the frame measured from its centre, with y pointing up. In the flags
    // 0x10, 0x20 and 0x40 stand for left, centre and right, and 0x80, 0x100 and 0x200 for top,
    // middle and bottom, so 0x090 is the top left corner.
    struct Case {
        int flags;
        double x, y;
    } cases[] = {{0x220, 0, -0.45},
                 {0x090, -0.45, 0.45},
                 {0x140, 0.45, 0},
                 {0x210, -0.45, -0.45},
                 {0x0C0, 0.45, 0.45}};
    // The exact lines are at 28.8 and 547.2 and are rounded outwards.
    const RECT safe{36, 28, 684, 548};  // 5 % in from each edge of 720 x 576
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        double x, y;
        CAlbumTextBuilder::GetAnchor(c.flags, &x, &y);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);

        Frames f;
        CAlbumTextBuilder builder(&f.set, 1.0, &f.clock, FALSE, TRUE, none.Folder());
        CSlide slide;
        // The slide is added at 3 s. After its transition of 1 s the subtitle stays for the 2 s of
        // picture time, so at 25 frames a second it covers frames 100 to 149. Frame 110 lies
        // inside, so an empty picture there can only come from the hidden track.
        slide.SetPictureTime(2);
        slide.SetTransitionTime(1);
        CSlide::CSubtitle& sub = slide.GetSubtitle();
        sub.SetText("Safe");
        sub.SetFlags(c.flags);
        sub.SetOutlineWidth(4);
        builder.AddSlideCaptions(&slide, 3.0);
        builder.Start(0);
        EXPECT_TRUE(Read(f.Show(110)).empty()) << "the subtitle track is hidden";
        builder.SetSubtitle(TRUE);
        // Read without moving the clock: switching the subtitles on has to redraw the current
        // frame by itself.
        const ImageView& v = f.Front();
        const Ink ink = Read(v, red, blue);
        ASSERT_FALSE(ink.empty());
        EXPECT_GT(ink.solidText, 20) << "the project's subtitle colour";
        EXPECT_GT(ink.solidOutline, 20) << "and its outline colour";
        // Inside the safe area but for the outline stroke, and on its edge
        // on the aligned sides.
        int line = 0;
        const RECT box = ExpectedBox(Text("Safe", c.flags), x, y, 720, 576, 1.0, &line);
        // A stroke 4 wide reaches 2 pixels beyond the letters, and one more is left for rounding
        // and antialiasing.
        EXPECT_GE(ink.box.left, safe.left - 3);
        EXPECT_LE(ink.box.right, safe.right + 3);
        EXPECT_GE(ink.box.top, safe.top - 3);
        EXPECT_LE(ink.box.bottom, safe.bottom + 3);
        // The four checks below are implications: one whose alignment is not in the flags passes
        // at once. The bottom one takes the measured box and not the ink, because no letter of the
        // word reaches below the baseline.
        const int hf = c.flags & CStyledString::SS_HMASK, vf = c.flags & CStyledString::SS_VMASK;
        EXPECT_TRUE(hf != CStyledString::SS_LEFT || ink.box.left - safe.left <= 0.15 * line);
        EXPECT_TRUE(hf != CStyledString::SS_RIGHT || safe.right - ink.box.right <= 0.15 * line);
        EXPECT_TRUE(vf != CStyledString::SS_TOP || ink.box.top - safe.top <= 0.3 * line);
        EXPECT_TRUE(vf != CStyledString::SS_BOTTOM || std::abs(box.bottom - safe.bottom) <= 1)
            << "the text box sits on the safe line";
        if (c.flags != 0x220)
            continue;
        // From the end of the transition for the picture time: 4 s to 6 s.
        EXPECT_TRUE(Read(f.Show(99)).empty());
        EXPECT_FALSE(Read(f.Show(100)).empty());
        EXPECT_FALSE(Read(f.Show(149)).empty());
        EXPECT_TRUE(Read(f.Show(150)).empty());
    }
    WriteSettingInt("TVSafeFit", 1);
    double x, y;
    // With fitting on, the anchor moves back out to the very edge of the picture, half a frame
    // below the centre.
    CAlbumTextBuilder::GetAnchor(0x220, &x, &y);
    EXPECT_EQ(y, -0.5) << "the whole picture already lies in the safe area";

    // An empty subtitle is no caption, but the editor keeps one to edit.
    for (BOOL editing : {FALSE, TRUE}) {
        Frames f;
        CAlbumTextBuilder builder(&f.set, 1.0, &f.clock, editing, TRUE, none.Folder());
        CSlide slide;
        builder.AddSlideCaptions(&slide, 0);
        // Track 1 carries the subtitles and track 0 the ordinary captions.
        EXPECT_EQ(builder.GetTracks().GetCaptionCount(1), editing ? 1 : 0);
    }
}

TEST(SlideCaptions, PlaceholdersAndTimesComeFromTheSlide) {
    pixvane::test::TempDir dir("pxvn-caption-slide");
    const std::string picture = (dir / "pic.pgm").string();
    // A binary greymap of 3 by 2 pixels with one byte for each, which is where the 3 x 2 of the
    // expected text comes from.
    std::ofstream(picture, std::ios::binary) << "P5\n3 2\n255\n" << std::string(6, '\x7f');
    CProject project;
    CAlbum* album = project.NewGroup("G")->GetAlbum(0);
    CSlide blank;
    // Takes the first place in the album, so that the slide with the picture becomes number 2 of
    // 2.
    album->InsertSlideCopy(&blank, -1);
    CSlide withPicture;
    withPicture.InsertPictureItem(picture.c_str(), -1);
    CTextCaption caption;
    caption.GetText() = Text("%file% %size% %num%/%count%", 0x120);
    caption.SetPosition(0, 0.2);
    // Counted from the start of the slide: 3 + 0.5 = 3.5 s is frame 87.5, so 88 is the first
    // shown, and the end at 4.5 s, frame 112.5, leaves 112 as the last.
    caption.SetTiming(0.5, 1);
    caption.SetEffect("No Such Effect", nullptr);
    withPicture.InsertCaption(&caption, -1);
    // The builder gets the album's copy and not the local slide, since number and count depend on
    // the place in an album.
    const CSlide* slide = album->InsertSlideCopy(&withPicture, -1);

    Frames f;
    NoEffects none;
    CAlbumTextBuilder builder(&f.set, 1.0, &f.clock, FALSE, FALSE, none.Folder());
    builder.AddSlideCaptions(slide, 3.0);
    ASSERT_EQ(builder.GetTracks().GetCaptionCount(0), 1);
    const CTxtRender* drawn = builder.GetTracks().GetCaption(0, 0);
    EXPECT_EQ(drawn->GetText().GetText(), "pic.pgm 3 x 2 2/2");
    EXPECT_EQ(drawn->GetEffect(), nullptr) << "an unknown effect: drawn plainly";
    builder.Start(0);
    // From 3.5 s for 1 s: frames 88 to 112.
    EXPECT_TRUE(Read(f.Show(87)).empty());
    EXPECT_FALSE(Read(f.Show(88)).empty());
    EXPECT_FALSE(Read(f.Show(112)).empty());
    EXPECT_TRUE(Read(f.Show(113)).empty());
}

TEST(CaptionEffects, LiftMovesAndFadesEachCharacter) {
    CaptionEffects fx;
    Frames f;
    CAlbumTextBuilder builder(&f.set, 1.0, &f.clock, FALSE, FALSE, fx.Folder().c_str());
    // 50 frames; a share of 0.22 gives in and out phases of 11 frames.
    ASSERT_TRUE(builder.AddCaption(Text("ABC", 0x120), 0, -0.1, 0, 2.0, 0.22, "Lift"));
    CTxtRender* caption = builder.GetTracks().GetCaption(0, 0);
    ASSERT_EQ(caption->GetCharGlyphCount(), 3);
    EXPECT_EQ(caption->GetEffect()->GetFrameCount(), 50);
    builder.Start(0);

    // The strip above and below one character, over the full height because the effect moves it
    // vertically. It is a pixel narrower on each side to keep the neighbours' soft edges out.
    auto column = [&](int k) {
        const RECT& r = caption->GetCharGlyph(k)->GetRect();
        return RECT{r.left + 1, 0, r.right - 1, 576};
    };
    Ink home[3];
    // Frame 25 lies between the two phases of 11 frames at either end, so the characters are at
    // home and opaque.
    const ImageView& hold = f.Show(25);
    for (int k = 0; k < 3; ++k) {
        const RECT area = column(k);
        home[k] = Read(hold, 0, 0, &area);
        ASSERT_FALSE(home[k].empty()) << k;
        EXPECT_EQ(home[k].maxAlpha, 255);
    }
    EXPECT_TRUE(Read(f.Show(0)).empty()) << "the in phase starts transparent";
    // Frame 5 of 11: halfway, each character lifted by its own step.
    const ImageView& mid = f.Show(5);
    Ink lifted[3];
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const RECT area = column(k);
        lifted[k] = Read(mid, 0, 0, &area);
        // Half of each character's own lift, which grows by 5 % of the height: 14.4, 28.8 and 43.2
        // pixels for the three.
        EXPECT_NEAR(home[k].box.top - lifted[k].box.top, 0.05 * (k + 1) * 0.5 * 576, 1.5);
        EXPECT_NEAR(lifted[k].maxAlpha, 128, 8) << "half faded";
    }
    // The out phase plays the in phase backwards.
    const ImageView& out = f.Show(44);
    for (int k = 0; k < 3; ++k) {
        const RECT area = column(k);
        const Ink back = Read(out, 0, 0, &area);
        EXPECT_EQ(back.box.top, lifted[k].box.top) << k;
        EXPECT_EQ(back.covered, lifted[k].covered) << k;
    }
}

TEST(CaptionEffects, SlideMovesTheStringAndDrawsThroughTheCaptionImage) {
    CaptionEffects fx;
    Frames f;
    CAlbumTextBuilder builder(&f.set, 1.0, &f.clock, FALSE, FALSE, fx.Folder().c_str());
    const COLORREF colour = RGB(40, 220, 90);
    ASSERT_TRUE(builder.AddCaption(Text("Slide", 0x120, colour), 0, 0, 0, 2.0, 0.22, "Slide"));
    CTxtRender* caption = builder.GetTracks().GetCaption(0, 0);
    EXPECT_EQ(caption->GetCharGlyphCount(), 0) << "a whole-string effect gets no characters";
    builder.Start(0);
    const ImageView& hold = f.Show(25);
    const RECT r = caption->GetStringGlyph()->GetRect();
    // Leaves out the bottom row of the rectangle, where the effect draws its line. The box at home
    // is then comparable with the moving one, which has no line.
    const RECT letters{0, 0, 720, r.bottom - 1};
    const Ink atHome = Read(hold, colour, 0, &letters);
    // The effect underlined the string's rectangle itself, in the text colour.
    int solid = 0, above = 0;
    // Counts the pixels of the text colour in the bottom row and in the row above. Only the bottom
    // one may be filled from side to side, so the line is one pixel high.
    for (int x = r.left; x < r.right; ++x) {
        solid += Solid(At(hold, x, r.bottom - 1), colour);
        above += Solid(At(hold, x, r.bottom - 2), colour);
    }
    EXPECT_EQ(solid, r.right - r.left);
    EXPECT_LT(above, r.right - r.left);
    // Halfway in, an eighth of the frame to the right.
    const ImageView& moving = f.Show(5);
    const Ink mid = Read(moving, colour);
    // An eighth of 720 is 90. Both sides must shift by it, so the string moves without being
    // stretched.
    EXPECT_NEAR(mid.box.left - atHome.box.left, 90, 1.5);
    EXPECT_NEAR(mid.box.right - atHome.box.right, 90, 1.5);
    EXPECT_EQ(mid.box.top, atHome.box.top);
    EXPECT_EQ(mid.box.bottom, atHome.box.bottom) << "no underline while it moves";
}

TEST(CaptionEffects, EditingKeepsOneClonePerCaption) {
    CaptionEffects fx;
    Frames f;
    CAlbumTextBuilder builder(&f.set, 1.0, &f.clock, TRUE, FALSE, fx.Folder().c_str());
    CEffectMgr& mgr = builder.GetEffectMgr();
    ASSERT_TRUE(builder.AddCaption(Text("One", 0x120), 0, 0.2, 0, 2, -1, "Lift"));
    ASSERT_TRUE(builder.AddCaption(Text("Two", 0x120), 0, -0.2, 0, 2, -1, "lift"));
    EXPECT_EQ(Clones(mgr, "Lift"), 2) << "names match without case";
    builder.Start(0);
    ASSERT_TRUE(builder.SelectCaption(0));
    // Changing the effect has to give back the caption's old clone as well as make a new one; the
    // other caption's clone stays.
    builder.SetCaptionEffect("Slide", 0.3);
    EXPECT_EQ(Clones(mgr, "Lift"), 1);
    EXPECT_EQ(Clones(mgr, "Slide"), 1);
    builder.SetCaptionEffect("", -1);
    EXPECT_EQ(Clones(mgr, "Slide"), 0);
    EXPECT_EQ(builder.GetTracks().GetCurrent(0)->GetEffect(), nullptr);
    ASSERT_TRUE(builder.SelectCaption(1));
    EXPECT_TRUE(builder.SetCaptionText(Text("Zwei", 0x120)));
    // The old text had three letters and the new one has four, so glyphs kept from before would
    // show in the count.
    EXPECT_EQ(builder.GetTracks().GetCurrent(0)->GetCharGlyphCount(), 4) << "rebuilt for the text";
    EXPECT_TRUE(builder.RemoveCaption());
    EXPECT_EQ(Clones(mgr, "Lift"), 0);
    // The removed caption was the last in the list, so no other one moves up into the selection.
    EXPECT_EQ(builder.GetSelectedCaption(), -1);
    builder.Clear();
    EXPECT_EQ(builder.GetTracks().GetCaptionCount(0), 0);
}

}  // namespace
