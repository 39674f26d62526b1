// The slide preview on Qt's offscreen platform with the silent sound device:
// its composed pixels, the owner's messages, the drag steps and the slide's
// sound as the preview plays it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/render/AlbumTextBuilder.h"
#include "editors/CtrlSlidePreview.h"
#include "services/Settings.h"
#include "services/TaskPause.h"
#include "tests/core/model/SoundFixtures.h"
#include "tests/core/render/ClipFixtures.h"
#include "tests/editors/PreviewFixtures.h"
#include "tests/support/TempDir.h"

using cliptest::PixelAt;
using pixvane::test::TempDir;

namespace {

constexpr UINT kOwnerMsg = WM_USER + 103;
constexpr UINT kDragMsg = WM_USER + 104;
// A 4:3 frame like the test pictures, so a picture fills it without bars. The band widths and
// pixel positions in the tests are worked out from these two numbers.
constexpr int kW = 360, kH = 270;

using Heard = previewtest::Heard;

// The slide preview's owner and drag messages, heard.
struct Owner : previewtest::Owner {
    // Tests declare the owner before the preview, so it outlives the preview and can still receive
    // its messages.
    Owner() : previewtest::Owner(kOwnerMsg, kDragMsg, SIZE{kW, kH}) {}
};

class SlidePreviewTest : public testing::Test {
protected:
    // The silent sound device and the settings are in place before a test creates its preview.
    // Fixed values keep one test's TVSafe from reaching the next.
    void SetUp() override {
        setenv("PIXVANE_SOUND", "silent", 1);
        WriteSettingInt("TVSafe", 90);
        WriteSettingInt("AspRatio", 0);
        // No closing transition: a slide lasts its picture time.
        double none = 0;
        album.SetTransition("", &none);
    }
    // A 4:3 picture: it fills the preview's frame.
    std::string Pattern(const std::string& name) {
        return cliptest::WriteJpeg(dir, name, 320, 240, cliptest::TestPattern).string();
    }
    std::string Solid(const std::string& name, std::uint32_t argb) {
        return cliptest::WritePng(dir, name, 160, 120, [&](int, int) { return argb; }).string();
    }
    // Appends to the fixture's album, which keeps the slide; callers only borrow the pointer. With
    // no transition time, the length is the picture time alone, so 5.0 seconds give the 100 frames
    // the seek test counts on.
    CSlide* AddSlide(const std::string& picture, double seconds) {
        CSlide* slide = album.InsertPictureFile(picture, -1);
        slide->SetTransitionTime(0);
        slide->SetPictureTime(seconds);
        return slide;
    }
    // A WAV of 8000 frames a second whose every sample tells its second.
    std::string CountingWav(double seconds) {
        std::vector<std::int16_t> samples(std::size_t(seconds * 8000));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::int16_t(1000 * (i / 8000) + 100);
        const std::string path = (dir / "count.wav").string();
        pixvane::test::WriteFileBytes(path, pixvane::test::PcmWav(samples));
        return path;
    }
    // Row by row from the top, so pixel x,y is at y * width + x. Tests that pick single pixels
    // from the result rely on this.
    static std::vector<std::uint32_t> Pixels(const ImageView& v) {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < v.GetHeight(); ++y)
            for (int x = 0; x < v.GetWidth(); ++x)
                out.push_back(PixelAt(v, x, y));
        return out;
    }

    // Declared before the album, so the files stay on disk until the album has been destroyed.
    TempDir dir{"pxvn-slideprev"};
    CAlbum album;
};

// One premultiplied grey of alpha 128 over a pixel.
std::uint32_t UnderBand(std::uint32_t below) {
    std::uint32_t out = 0;
    for (int s = 0; s < 32; s += 8)
        out |= std::uint32_t(128 + ((below >> s) & 0xFF) * 127 / 255) << s;
    return out;
}

// Allows a difference of 1 in each channel, for blends that round differently. The channels are
// made signed before subtracting, as an unsigned difference below zero would wrap.
bool Near(std::uint32_t a, std::uint32_t b) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > 1)
            return false;
    return true;
}

// The bands share what the setting leaves over between two sides. At 90 that is 5 percent a side:
// 18 of 360 columns and 13 of 270 rows (13.5 cut down). At 100 there is no band at all.
TEST_F(SlidePreviewTest, TitleSafeBandsLieOnceOverTheFrameAtTheSettingsWidth) {
    const std::string picture = Pattern("p.jpg");
    CSlide* slide = AddSlide(picture, 1.0);
    struct Case {
        int safe, rows, columns;
    } cases[] = {{90, 13, 18}, {80, 27, 36}, {100, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.safe);
        WriteSettingInt("TVSafe", c.safe);
        // A new preview for each case, created after the setting is written, so that the width of
        // this case applies.
        CCtrlSlidePreview preview(kW, kH);
        ASSERT_TRUE(preview.SetSlide(slide, FALSE));
        const std::vector<std::uint32_t> plain = Pixels(preview.GetComposedFrame());
        preview.SetTVSafe(TRUE);
        const std::vector<std::uint32_t> safe = Pixels(preview.GetComposedFrame());
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // One condition for all four sides, so a corner counts as a single band. Were two
                // bands drawn over each other there, a channel of 100 would go to 177 and then to
                // 216, far outside the tolerance.
                const bool band =
                    y < c.rows || y >= kH - c.rows || x < c.columns || x >= kW - c.columns;
                const std::size_t i = std::size_t(y) * kW + x;
                // A corner is grey over the picture once, like any band pixel.
                const std::uint32_t want = band ? UnderBand(plain[i]) : plain[i];
                // The counter goes up for every wrong pixel, but only the first three are printed,
                // so a shifted band does not flood the log.
                if (!Near(safe[i], want) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << safe[i]
                                  << " want " << want;
            }
        EXPECT_EQ(wrong, 0);
        preview.SetTVSafe(FALSE);
        // Compared exactly, without tolerance: switching the bands off must restore the frame as
        // it was.
        EXPECT_EQ(Pixels(preview.GetComposedFrame()), plain);
    }
}

TEST_F(SlidePreviewTest, SeeksByFractionAndTellsTheOwnerWithTheFloatBits) {
    CSlide* slide = AddSlide(Solid("red.png", 0xFFE02020), 5.0);
    Owner owner;
    CCtrlSlidePreview preview(kW, kH);
    ASSERT_TRUE(preview.Create("Effect Preview", &owner, nullptr, RECT{0, 0, kW, kH},
                               WS_CHILD | WS_VISIBLE, UINT(-1), kOwnerMsg, kDragMsg));
    // The child that shows the frame covers the window.
    RECT shown{};
    preview.GetDisplay().GetClientRect(&shown);
    EXPECT_EQ(shown.right - shown.left, kW);
    EXPECT_EQ(shown.bottom - shown.top, kH);
    ASSERT_TRUE(preview.SetSlide(slide, FALSE));
    EXPECT_EQ(preview.GetFrameCount(), 100);
    // The owner's messages are collected by pumping, so this has to come before they are looked
    // at.
    previewtest::Pump(20);
    // Loading stops (2) and goes to the start (3 with 0.0).
    std::vector<Heard> heard = owner.Of(kOwnerMsg);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].wParam, 2u);
    EXPECT_EQ(heard[1].wParam, 3u);
    EXPECT_EQ(std::uint32_t(heard[1].lParam), std::bit_cast<std::uint32_t>(0.0f));
    owner.heard.clear();

    struct Case {
        double fraction;
        int frame;
    } cases[] = {{0.5, 50}, {1.0, 99}, {0.25, 25}, {0.0, 0}};
    // The fraction is multiplied by the 100 frames: 0.5 gives 50 and 0.25 gives 25. 1.0 would give
    // 100, which is past the end, so it stops at the last frame, 99.
    for (const Case& c : cases) {
        EXPECT_TRUE(preview.SeekTo(c.fraction, TRUE));
        EXPECT_EQ(preview.GetAudioClock().GetPosition(), c.frame) << c.fraction;
    }
    EXPECT_TRUE(preview.SeekTo(0.5, FALSE));  // without notification: nothing told
    previewtest::Pump(20);
    heard = owner.Of(kOwnerMsg);
    // Four messages for the four seeks in the table; a fifth would mean that the silent seek had
    // told the owner.
    ASSERT_EQ(heard.size(), 4u);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].wParam, 3u);
        // The fraction travels as the bits of a float in lParam, not as a rounded number, so the
        // bits are compared.
        EXPECT_EQ(std::uint32_t(heard[i].lParam),
                  std::bit_cast<std::uint32_t>(float(cases[i].fraction)));
    }
    owner.heard.clear();

    // A stopped preview told to stop still tells the owner.
    EXPECT_TRUE(preview.Stop(TRUE));
    ASSERT_TRUE(preview.Play(TRUE));
    EXPECT_TRUE(preview.IsPlaying());
    EXPECT_TRUE(preview.Stop(TRUE));
    EXPECT_FALSE(preview.IsPlaying());
    previewtest::Pump(20);
    heard = owner.Of(kOwnerMsg);
    // One for the stop while already stopped, one for the play and one for the real stop: 2, 1, 2.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].wParam, 2u);
    EXPECT_EQ(heard[1].wParam, 1u);
    EXPECT_EQ(heard[2].wParam, 2u);
    for (const Heard& h : heard)
        EXPECT_EQ(h.lParam, 0);

    // Pausing every task stops a playing preview, which tells its owner;
    // resuming does not bring it back.
    owner.heard.clear();
    // Started without notification, so the single message expected below can only come from the
    // pause.
    ASSERT_TRUE(preview.Play(FALSE));
    CTaskPause::PauseAll(nullptr);
    EXPECT_FALSE(preview.IsPlaying());
    // Balances PauseAll, so the following steps do not run with the tasks still paused.
    CTaskPause::ResumeAll();
    EXPECT_FALSE(preview.IsPlaying());
    previewtest::Pump(20);
    heard = owner.Of(kOwnerMsg);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].wParam, 2u);

    // An empty slide has no frames to seek to.
    EXPECT_TRUE(preview.SetSlide(nullptr, FALSE));
    previewtest::Pump(20);
    // Loading the empty slide may tell the owner as well, so those messages are pumped and dropped
    // before the failing seek is checked.
    owner.heard.clear();
    EXPECT_FALSE(preview.SeekTo(0.5, TRUE));
    previewtest::Pump(20);
    EXPECT_TRUE(owner.Of(kOwnerMsg).empty());
}

TEST_F(SlidePreviewTest, PlayingComposesTheNewestFramesOnItsOwn) {
    CSlide* slide = AddSlide(Pattern("p.jpg"), 2.0);
    CAlbumItem* item = slide->GetMainItem();
    // The slide's own key frames go first, so the movement comes from the two added here. They
    // differ in position and size, which makes frames at different times look different.
    item->ResetKeyFrames(TRUE);
    item->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
    item->AddKeyFrame(1.0, 0.15, -0.1, 1.6, 0.0, 1.0, 0, 0);
    Owner owner;
    CCtrlSlidePreview preview(kW, kH);
    ASSERT_TRUE(preview.Create("Effect Preview", &owner, nullptr, RECT{0, 0, kW, kH},
                               WS_CHILD | WS_VISIBLE, UINT(-1), kOwnerMsg, kDragMsg));
    ASSERT_TRUE(preview.SetSlide(slide, FALSE));
    // The frame at rest, taken before playing, is what the later frames are compared with.
    const std::vector<std::uint32_t> first = Pixels(preview.GetComposedFrame());
    ASSERT_TRUE(preview.Play(FALSE));
    // The zoom under way reaches the frame through the refresher alone.
    EXPECT_TRUE(
        previewtest::PumpUntil([&] { return Pixels(preview.GetComposedFrame()) != first; }));
    EXPECT_TRUE(preview.Stop(FALSE));
}

TEST_F(SlidePreviewTest, DragsInThePictureReachTheOwnerAsPackedSteps) {
    CSlide* slide = AddSlide(Solid("red.png", 0xFFE02020), 1.0);
    Owner owner;
    CCtrlSlidePreview preview(kW, kH);
    ASSERT_TRUE(preview.Create("Effect Preview", &owner, nullptr, RECT{0, 0, kW, kH},
                               WS_CHILD | WS_VISIBLE, UINT(-1), kOwnerMsg, kDragMsg));
    ASSERT_TRUE(preview.SetSlide(slide, FALSE));
    const HWND hwnd = preview.GetSafeHwnd();
    // Sends straight to the preview's window with the point packed as two 16-bit halves, so no
    // real pointer is needed and the steps are exact.
    auto mouse = [&](WPARAM kind, int x, int y) {
        ::SendMessage(hwnd, WM_SLIDEPREVIEW_MOUSE, kind, MAKELPARAM(x, y));
    };

    // Switched off: nothing.
    mouse(0x101, 10, 20);
    mouse(0x004, 15, 17);
    mouse(0x102, 15, 17);
    previewtest::Pump(20);
    EXPECT_TRUE(owner.Of(kDragMsg).empty());

    preview.SetMouseEdit(1);
    mouse(0x101, 10, 20);
    mouse(0x004, 15, 17);          // 5 right, 3 up
    mouse(0x004 | 0x800, 13, 19);  // Ctrl is not looked at: 2 left, 2 down
    mouse(0x102, 13, 19);          // the up step: no move
    mouse(0x004, 40, 40);          // no button: no drag
    previewtest::Pump(20);
    const std::vector<Heard> drags = owner.Of(kDragMsg);
    ASSERT_EQ(drags.size(), 3u);
    EXPECT_EQ(drags[0].wParam, 1u);
    // The horizontal step is in the low word and the vertical one in the high word, with up
    // counted as positive: 15 - 10 = 5 and 20 - 17 = 3.
    EXPECT_EQ(DWORD(drags[0].lParam), DWORD(3 << 16 | 5));
    // Measured from the previous point and not from the press: 13 - 15 = -2 and 17 - 19 = -2. As a
    // 16-bit word -2 is FFFE, in both halves.
    EXPECT_EQ(DWORD(drags[1].lParam), 0xFFFEFFFEu);
    // The release reports a step as well, here of zero because the pointer had not moved since.
    // The move after it sends nothing, which keeps the count at three.
    EXPECT_EQ(DWORD(drags[2].lParam), 0u);

    // Not while playing.
    owner.heard.clear();
    ASSERT_TRUE(preview.Play(FALSE));
    mouse(0x101, 10, 20);
    mouse(0x004, 15, 17);
    preview.Stop(FALSE);
    previewtest::Pump(20);
    EXPECT_TRUE(owner.Of(kDragMsg).empty());
}

TEST_F(SlidePreviewTest, PicturesOnlyLeavesOutTheSoundAndTheCaptions) {
    CSlide* slide = AddSlide(Solid("blue.png", 0xFF2020E0), 2.0);
    CTextCaption caption;
    CStyledString& text = caption.GetText();
    text.SetFontKey("Arial,40,700,0,0,0,");
    text.SetText("Pixvane");
    text.SetTextColor(RGB(255, 255, 0));
    caption.SetPosition(0, 0);
    caption.SetTiming(0, 2.0);
    slide->InsertCaption(&caption, -1);
    int own = 0;
    // The sound is longer than the slide and is checked as valid below, so an empty sound copy
    // afterwards comes from the pictures-only load and not from a bad file.
    slide->GetSound(&own).SetFile(CountingWav(3.0), TRUE);
    ASSERT_TRUE(slide->GetSound(&own).IsValid());

    CCtrlSlidePreview preview(kW, kH);
    ASSERT_TRUE(preview.SetSlide(slide, TRUE));
    EXPECT_TRUE(preview.GetSoundCopy().IsEmpty());
    EXPECT_FALSE(preview.GetCaptionLayer().IsRunning());
    const std::vector<std::uint32_t> bare = Pixels(preview.GetComposedFrame());
    // The picture has one colour, so the centre must equal a point near the corner. A caption
    // drawn there would make the two differ.
    EXPECT_EQ(bare[std::size_t(kH / 2) * kW + kW / 2], PixelAt(preview.GetComposedFrame(), 10, 10));

    ASSERT_TRUE(preview.SetSlide(slide, FALSE));
    EXPECT_EQ(preview.GetSoundCopy().GetPath(), slide->GetSound(&own).GetPath());
    EXPECT_TRUE(preview.GetCaptionLayer().IsRunning());
    EXPECT_NE(Pixels(preview.GetComposedFrame()), bare);  // the caption shows
}

// A slide can be made for a file that does not exist; the failure shows only when the preview
// loads it. Clip edits then fail as well, and the next good slide must load as usual.
TEST_F(SlidePreviewTest, AMissingPictureFailsTheLoadAndThePreviewStaysUsable) {
    CSlide* missing = AddSlide((dir / "gone.jpg").string(), 1.0);
    CSlide* good = AddSlide(Solid("red.png", 0xFFE02020), 1.0);
    CCtrlSlidePreview preview(kW, kH);
    EXPECT_FALSE(preview.SetSlide(missing, FALSE));
    EXPECT_FALSE(preview.SetItemOrientation(1, FALSE, FALSE));
    ASSERT_TRUE(preview.SetSlide(good, FALSE));
    EXPECT_TRUE(Near(PixelAt(preview.GetComposedFrame(), kW / 2, kH / 2), 0xFFE02020u));
}

// Reads the whole crop as the player would: the samples' seconds, once a second.
std::vector<int> SecondsHeard(CAudioCrop& crop) {
    std::vector<int> seconds;
    EXPECT_TRUE(crop.Open());
    const int rate = crop.GetSampleRate();
    std::int64_t at = 0;
    for (;;) {
        // Goes in as the number of frames wanted and comes back as the number delivered, so it is
        // set again on every pass. A null pointer or a count below 1 ends the reading.
        int count = 4096;
        const std::uint8_t* data = crop.Read(&count);
        if (!data || count < 1)
            break;
        const auto* samples = reinterpret_cast<const std::int16_t*>(data);
        // The position runs on across the blocks, so a second that begins in the middle of a block
        // is still noticed. A frame holds one sample per channel, hence the step by the channel
        // count, which reads the first channel.
        for (int i = 0; i < count; ++i, ++at)
            if (at % rate == 0)
                seconds.push_back(samples[i * crop.GetChannels()] / 1000);
    }
    crop.Close();
    seconds.push_back(int(at * 1000 / rate));  // milliseconds in all
    return seconds;
}

// The file's samples tell their second, so the list shows where the sound starts and ends. From
// 2.0 for 3.0 seconds gives 2, 3, 4 and 3000 ms; a length of -1 runs to the end of the file, here
// 6000 ms.
TEST_F(SlidePreviewTest, TheSlidesSoundPlaysItsTrimFromFrameZeroAndNoFurther) {
    CSlide* slide = AddSlide(Solid("red.png", 0xFFE02020), 8.0);
    int own = 0;
    CMusicFile& sound = slide->GetSound(&own);
    sound.SetFile(CountingWav(8.0), TRUE);
    struct Case {
        double start, length;
        std::vector<int> heard;  // seconds, then milliseconds in all
    } cases[] = {
        {2.0, 3.0, {2, 3, 4, 3000}},
        {2.0, -1.0, {2, 3, 4, 5, 6, 7, 6000}},
        {0.0, -1.0, {0, 1, 2, 3, 4, 5, 6, 7, 8000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.length);
        // Set on the slide's sound before the preview loads it, so the crop is built from this
        // trim.
        sound.SetRange(c.start, c.length);
        // Without a window the player stays closed and the crop can be read.
        CCtrlSlidePreview preview(kW, kH);
        ASSERT_TRUE(preview.SetSlide(slide, FALSE));
        EXPECT_EQ(SecondsHeard(preview.GetSoundCrop()), c.heard);
        // The copy plays the whole file; the crop alone cuts it.
        double start = -1, length = 0;
        preview.GetSoundCopy().GetTrim(&start, &length);
        EXPECT_EQ(start, 0.0);
        EXPECT_EQ(length, -1.0);
        // A new sound goes through the same crop.
        preview.SetSound(&sound);
        // The crop is read a second time and from its start again, so setting the sound must give
        // the same trimmed result as loading the slide.
        EXPECT_EQ(SecondsHeard(preview.GetSoundCrop()), c.heard);
    }
}

TEST_F(SlidePreviewTest, EveryEditShowsAtOnce) {
    CSlide* slide = AddSlide(Pattern("p.jpg"), 2.0);
    // An opaque white edge 8 pixels wide on the left and top and fully transparent elsewhere, so
    // the picture still shows through most of it.
    const std::string frame = cliptest::WritePng(dir, "frame.png", 160, 120, [](int x, int y) {
                                  return x < 8 || y < 8 ? 0xFFFFFFFFu : 0u;
                              }).string();
    // Transparent on the left half and opaque white on the right, so applying it treats the two
    // halves of the picture differently.
    const std::string mask = cliptest::WritePng(dir, "mask.png", 160, 120, [](int x, int) {
                                 return x < 80 ? 0u : 0xFFFFFFFFu;
                             }).string();
    CCtrlSlidePreview preview(kW, kH);
    ASSERT_TRUE(preview.SetSlide(slide, FALSE));
    // The edits of orientation, crop and the like act on the selected clip, so one has to be
    // selected first.
    ASSERT_TRUE(preview.SelectItem(0));
    std::vector<std::uint32_t> before = Pixels(preview.GetComposedFrame());
    // The order matters, since the edits add up on one slide. The quarter turn has to come before
    // the background colour: without its side bars the 4:3 picture would cover the whole frame and
    // the colour could not be seen.
    struct Edit {
        const char* name;
        std::function<BOOL()> run;
    } edits[] = {
        // A quarter turn leaves bars at the sides, where the colour shows.
        {"orientation", [&] { return preview.SetItemOrientation(1, FALSE, FALSE); }},
        {"background colour", [&] { return preview.SetBackgroundColor(RGB(0, 200, 0)); }},
        {"crop", [&] { return preview.SetItemCrop(0.1, 0.1, 0.5, 0.5); }},
        {"frame and mask", [&] { return preview.SetFrameMask(frame.c_str(), mask.c_str()); }},
        {"image adjust", [&] { return preview.SetImageAdjust(FALSE, 0.0, 0.4); }},
        {"mode", [&] { return preview.SetItemMode(1); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(e.run());
        // Read straight after the edit without pumping, so the new frame must be composed within
        // the call itself.
        const std::vector<std::uint32_t> after = Pixels(preview.GetComposedFrame());
        EXPECT_NE(after, before);
        // Each edit is compared with the frame left by the one before and not with the first
        // frame, so an edit without effect cannot pass on the strength of an earlier one.
        before = after;
    }
    // While it plays, a held edit shows and the clock goes on.
    ASSERT_TRUE(preview.Play(FALSE));
    // Taken before the edit, so the later wait shows that the clock moved past this point and was
    // not halted.
    const int position = preview.GetAudioClock().GetPosition();
    EXPECT_TRUE(preview.SetImageAdjust(FALSE, 0.0, -0.4));
    EXPECT_NE(Pixels(preview.GetComposedFrame()), before);
    EXPECT_TRUE(preview.IsPlaying());
    EXPECT_TRUE(
        previewtest::PumpUntil([&] { return preview.GetAudioClock().GetPosition() > position; }));
    EXPECT_TRUE(preview.Stop(FALSE));

    // Without a selected clip the clip's edits fail and change nothing.
    EXPECT_FALSE(preview.SelectItem(-2));
    before = Pixels(preview.GetComposedFrame());
    EXPECT_FALSE(preview.SetItemOrientation(2, FALSE, FALSE));
    EXPECT_EQ(Pixels(preview.GetComposedFrame()), before);
}

}  // namespace
