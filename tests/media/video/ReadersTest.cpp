/*
 * Checks the MPEG, DirectShow and QuickTime video readers against frames decoded by ffmpeg. Each
 * test registers the readers, encodes or damages a clip in its own folder, opens it directly or
 * through the chooser, and then asks for frames by number or time. Besides the pixels, the tests
 * pin down when a reader steps forward and when it seeks, using the seek count of the underlying
 * file reader. They also cover picture size, aspect, sound tracks, truncated or broken files, and
 * the exceptions raised when opening fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "imagekit/Bmp.h"
#include "media/picture/AnyDecoder.h"
#include "media/video/DxVidDecoder.h"
#include "media/video/MpgVidDecoder.h"
#include "media/video/QtVidDecoder.h"
#include "media/video/VideoReaders.h"
#include "tests/platform/media/VideoClips.h"
#include "util/FileUtil.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;

namespace {

class ReadersTest : public ::testing::Test {
protected:
    // The chooser needs the readers registered before it opens a file, so this runs ahead of each
    // test.
    void SetUp() override { RegisterVideoReaders(); }
    TempDir dir;
    std::string Path(const std::string& name) { return (dir / name).string(); }
};

// Returns void because the fatal gtest checks can only be used in such functions. A failure here
// leaves this helper alone; the calling test goes on.
template <class Reader>
void OpenReader(Reader& r, const std::string& path) {
    ASSERT_EQ(r.OpenFile2(path.c_str()), 1) << path;
}

int Seeks(const PLMpgVidDecoder& r) {
    return r.GetReader()->SeekCount();
}
int Seeks(const PLDxVidDecoder& r) {
    return r.GetReader()->SeekCount();
}
int Seeks(const PLQtVidDecoder& r) {
    return r.GetReader()->SeekCount();
}

}  // namespace

class ChosenReaderTest : public ReadersTest, public ::testing::WithParamInterface<ClipKind> {};

// Through the chooser, each extension reaches its reader and every access
// pattern gives ffmpeg's frame i; count, rate and duration agree.
TEST_P(ChosenReaderTest, GivesFfmpegFrames) {
    const ClipKind& kind = GetParam();
    const std::string clip = Path(kind.file);
    ASSERT_TRUE(MakeClip(clip, kind));
    PLAnyDecoder r;
    ASSERT_EQ(r.OpenFile2(clip.c_str()), 1);
    ASSERT_TRUE(r.IsVideo());
    EXPECT_EQ(std::to_string(r.GetFrameCount()), Probe(clip, "nb_read_frames"));
    // Clips with times set are not held to a steady 25 frames/s, so only the relation between
    // rate, duration and count is checked for them.
    if (!kind.times) {
        EXPECT_NEAR(r.GetFrameRate(), 25.0, 1e-6);
        EXPECT_NEAR(r.GetDuration(), r.GetFrameCount() / 25.0, 0.05);
    }
    EXPECT_NEAR(r.GetFrameRate() * r.GetDuration(), r.GetFrameCount(), 1.0);
    EXPECT_EQ(r.HasAudio(), 0);
    const bool quickTime = PLAnyVidDecoder::KindForPath(clip.c_str()) == PL_VID_QUICKTIME;

    const auto ref = ReferenceFrames(clip, r.GetWidth(), r.GetHeight());
    ASSERT_EQ(static_cast<int>(ref.size()), r.GetFrameCount());
    std::vector<int> order;
    for (int i = 0; i < r.GetFrameCount(); ++i)
        order.push_back(i);  // sequential
    for (int i = 1; i < r.GetFrameCount(); i += 4)
        order.push_back(i);  // forward steps
    // The first GetFrameCount() entries are the sequential run, so the copy holds each frame
    // exactly once. For a 40-frame clip the whole order is 40 sequential requests, 10 steps (1, 5,
    // ... 37) and 40 jumps.
    std::vector<int> jumps(order.begin(), order.begin() + r.GetFrameCount());
    // The fixed seed gives the same shuffle on each run, so a failing jump can be repeated.
    std::shuffle(jumps.begin(), jumps.end(), std::mt19937(3));
    order.insert(order.end(), jumps.begin(), jumps.end());
    for (int i : order) {
        int pitch = 0;
        const std::uint8_t* p = r.GetFrame(i, &pitch);
        ASSERT_NE(p, nullptr) << "frame " << i;
        // QuickTime frames come top-down, the others bottom-up.
        EXPECT_EQ(pitch, (quickTime ? 4 : -4) * r.GetWidth());
        EXPECT_LT(FrameDiff(ref[i], p, pitch, r.GetWidth(), r.GetHeight()), 1.0) << "frame " << i;
    }
    int pitch = 0;
    // Frame numbers run from 0 to the count less one; the count itself gives null.
    EXPECT_EQ(r.GetFrame(r.GetFrameCount(), &pitch), nullptr);
    if (kind.times)
        return;  // below, time 1 s is frame 25
    // The shared picture: the frame at 1 s.
    PLAnyBmp bmp;
    bmp.Create(r.GetWidth(), r.GetHeight(), 32, false);
    r.GetImage(bmp);
    const std::uint8_t* at1 = r.GetFrameAtTime(1.0, &pitch);
    ASSERT_NE(at1, nullptr);
    EXPECT_LT(FrameDiff(ref[25], at1, pitch, r.GetWidth(), r.GetHeight()), 1.0);
    EXPECT_EQ(bmp.GetLine(0)[0], (pitch < 0 ? at1 - pitch * (r.GetHeight() - 1) : at1)[0]);
}

// The kinds whose extension the chooser takes as video.
std::vector<ClipKind> VideoExtensionKinds() {
    // Kinds with other extensions are left out, since the suite requires the chooser to report a
    // video.
    std::vector<ClipKind> kinds;
    for (const ClipKind& k : ClipKinds())
        if (IsExtensionInList(k.file, kVideoExtensions))
            kinds.push_back(k);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChosenReaderTest, ::testing::ValuesIn(VideoExtensionKinds()),
                         ClipKindName);

// A movie cut short with its sample table at the front: the QuickTime
// reader's rate (count over duration) stays the clip's, since the duration
// is that of the pictures present.
TEST_F(ReadersTest, QuickTimeRateOfACutMovie) {
    const std::string whole = Path("whole.mp4");
    ASSERT_TRUE(MakeClip(whole,
                         "-c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p "
                         "-movflags +faststart",
                         100));
    const std::string bytes = ReadFileBytes(whole);
    // With the sample table in front, cutting the file in half loses only picture data, and the
    // table still describes all 100 frames.
    WriteFileBytes(dir / "cut.mp4", bytes.substr(0, bytes.size() / 2));
    PLQtVidDecoder r;
    OpenReader(r, Path("cut.mp4"));
    EXPECT_GT(r.GetFrameCount(), 30);
    EXPECT_LT(r.GetFrameCount(), 70);
    // About 50 of the 100 frames remain. Dividing them by the full 4 s would give about 12.5
    // frames/s, far outside the tolerance.
    EXPECT_NEAR(r.GetFrameRate(), 25.0, 0.5);
    int pitch = 0;
    EXPECT_NE(r.GetFrameAtTime(r.GetDuration() - 0.05, &pitch), nullptr);
}

// The first request seeks, and so does the one for frame 1. After that 1 to 2 and 2 to 11 (nine
// ahead) step, 11 to 2 goes back and seeks, 2 to 12 (ten ahead) seeks, 12 again costs nothing, and
// 12 to 5 seeks. A request past the end adds no seek.
TEST_F(ReadersTest, MpegStepsWithinNineFramesAndSeeksOtherwise) {
    const std::string clip = Path("pal.mpg");
    ASSERT_TRUE(MakeClip(clip, "-c:v mpeg2video -g 15 -bf 2", 30, "25", "720x576"));
    PLMpgVidDecoder r;
    OpenReader(r, clip);
    int pitch = 0;
    // {frame asked, seeks expected after it}
    const std::pair<int, int> steps[] = {{0, 1}, {1, 2},  {2, 2},  {11, 2},
                                         {2, 3}, {12, 4}, {12, 4}, {5, 5}};
    for (auto [frame, seeks] : steps) {
        ASSERT_NE(r.GetFrame(frame, &pitch), nullptr) << frame;
        EXPECT_EQ(Seeks(r), seeks) << "after frame " << frame;
    }
    EXPECT_EQ(r.GetFrame(r.GetFrameCount(), &pitch), nullptr);
    EXPECT_EQ(Seeks(r), 5);

    // Half size only when half the picture still covers the requested size.
    const struct {
        int w, h, outW, outH;
    } sizes[] = {
        {352, 288, 360, 288}, {361, 288, 720, 576}, {0, 0, 720, 576}, {360, 289, 720, 576}};
    // Half of 720x576 is 360x288. A request of 352x288 fits inside it, while 361 wide or 289 high
    // is one pixel too much and keeps the full size, as does 0x0, which asks for no size. The
    // request is made before the open, and the pitch follows the size chosen.
    for (const auto& s : sizes) {
        PLMpgVidDecoder half;
        half.SetRequestedSize(s.w, s.h);
        OpenReader(half, clip);
        EXPECT_EQ(half.GetWidth(), s.outW) << s.w << "x" << s.h;
        EXPECT_EQ(half.GetHeight(), s.outH) << s.w << "x" << s.h;
        ASSERT_NE(half.GetFrame(3, &pitch), nullptr);
        EXPECT_EQ(pitch, -4 * s.outW);
    }
}

// A 4:3 picture of 160x120 has square pixels, and for MPEG-1 the reader then reports no aspect.
// The same 4:3 at 352x288 has non-square pixels and is reported. The MPEG-2 cases give the display
// ratio, with 2.21 written as 2.21 to 1.
TEST_F(ReadersTest, MpegAspectFromTheSequenceHeader) {
    const struct {
        const char* file;
        const char* encode;
        const char* size;
        bool known;
        double x, y;
    } cases[] = {
        {"m1_43.mpg", "-c:v mpeg1video -aspect 4:3", "352x288", true, 4, 3},
        {"m1_sq.mpg", "-c:v mpeg1video -aspect 4:3", "160x120", false, 0, 0},
        {"m2_169.mpg", "-c:v mpeg2video -aspect 16:9", "160x120", true, 16, 9},
        {"m2_221.mpg", "-c:v mpeg2video -aspect 2.21", "352x288", true, 2.21, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(MakeClip(Path(c.file), c.encode, 3, "25", c.size));
        PLMpgVidDecoder r;
        OpenReader(r, Path(c.file));
        double x = 0, y = 0;
        ASSERT_EQ(r.GetAspectRatio(&x, &y), c.known);
        if (c.known) {
            EXPECT_DOUBLE_EQ(x, c.x);
            EXPECT_DOUBLE_EQ(y, c.y);
        }
    }
    // No aspect: the pixel aspect of the facts cache stays 1.0.
    auto info = PLAnyDecoder::GetInfo(Path("m1_sq.mpg").c_str());
    // This uses the clip written by the loop above, so it has to come after it.
    ASSERT_NE(info, nullptr);
    EXPECT_DOUBLE_EQ(info->m_PixelAspect, 1.0);
}

TEST_F(ReadersTest, DirectShowWindowSoundAndExtraFilters) {
    const std::string clip = Path("sound.avi");
    ASSERT_TRUE(MakeClip(clip, "-c:v mjpeg -q:v 5", 40, "25", "160x120", true));
    // The second entry is not a valid class id and is dropped, so the reader lists two extra
    // filters out of three. The list is set through a free function and not on the reader, so it
    // must be in place before the open.
    SetDShowExtraFilters({"{301056D0-6DFF-11D2-9EEB-006008039E37}", "not-a-class-id",
                          "{1B544C20-FD0B-11CE-8C63-00AA0044B51E}"});
    PLDxVidDecoder r;
    OpenReader(r, clip);
    EXPECT_EQ(r.HasAudio(), 1);
    EXPECT_EQ(r.GetExtraFilters().size(), 2u);
    // Empties the list again so that readers opened later do not pick up these filters.
    SetDShowExtraFilters({});

    int pitch = 0;
    ASSERT_NE(r.GetFrame(3, &pitch), nullptr);
    // The count is taken as a base, since only its change matters here. The check after frame 13
    // covers the repeated requests for frame 3 as well: they return the same buffer and must not
    // seek.
    const int afterThree = Seeks(r);
    const std::uint8_t* again = r.GetFrame(3, &pitch);
    EXPECT_EQ(again, r.GetFrame(3, &pitch));
    ASSERT_NE(r.GetFrame(13, &pitch), nullptr);  // ten ahead: steps
    EXPECT_EQ(Seeks(r), afterThree);
    ASSERT_NE(r.GetFrame(24, &pitch), nullptr);  // eleven ahead: seeks
    EXPECT_EQ(Seeks(r), afterThree + 1);
    // Times before 0 or past the duration give null; they are not clamped to the nearest frame.
    EXPECT_EQ(r.GetFrameAtTime(r.GetDuration() + 0.1, &pitch), nullptr);
    EXPECT_EQ(r.GetFrameAtTime(-0.1, &pitch), nullptr);
    EXPECT_NE(r.GetFrameAtTime(r.GetDuration() * 0.5, &pitch), nullptr);
}

// The clip is stored with alpha at one half, yet each pixel handed out must have alpha 255.
TEST_F(ReadersTest, DirectShowFramesAreOpaque) {
    const std::string clip = Path("alpha.avi");
    ASSERT_TRUE(
        MakeClip(clip, "-vf format=rgba,colorchannelmixer=aa=0.5 -c:v png -pix_fmt rgba", 4));
    PLDxVidDecoder r;
    OpenReader(r, clip);
    int pitch = 0;
    const std::uint8_t* p = r.GetFrame(2, &pitch);
    ASSERT_NE(p, nullptr);
    // Lines are packed at four bytes a pixel and the pointer is the start of the buffer, so one
    // forward loop covers the whole picture whichever way up it is.
    for (int i = 0; i < r.GetWidth() * r.GetHeight(); ++i)
        ASSERT_EQ(p[4 * i + 3], 255) << "pixel " << i;
}

// A file whose last pictures cannot be decoded: the index names 40 pictures,
// stepping into the broken ones stops at the end of the stream and gives no
// frame, without waiting.
TEST_F(ReadersTest, DirectShowStepsStopAtTheEndOfAShortStream) {
    const std::string clip = Path("long.avi");
    ASSERT_TRUE(MakeClip(clip, "-c:v mjpeg -q:v 5", 40));
    std::string bytes = ReadFileBytes(clip);
    // Blank the start of the last five pictures: no marker is left to find.
    std::size_t at = bytes.size();
    for (int k = 0; k < 5; ++k) {
        // Searching back from one byte before the previous hit finds the next earlier picture, so
        // five passes reach the last five. The first pass starts at the end of the file.
        at = bytes.rfind(std::string("\xFF\xD8\xFF", 3), at - 1);
        ASSERT_NE(at, std::string::npos);
        // The bytes are overwritten, not removed, so the file keeps its length and the positions
        // in its index, which still counts 40 pictures.
        std::fill(bytes.begin() + at, bytes.begin() + at + 600, '\0');
    }
    WriteFileBytes(dir / "short.avi", bytes);
    PLDxVidDecoder r;
    OpenReader(r, Path("short.avi"));
    ASSERT_EQ(r.GetFrameCount(), 40);
    int pitch = 0;
    // Pictures 0 to 34 are untouched; 35 to 39 are the five blanked ones.
    for (int i = 0; i < 35; ++i)
        ASSERT_NE(r.GetFrame(i, &pitch), nullptr) << i;
    for (int i = 35; i < 40; ++i)
        EXPECT_EQ(r.GetFrame(i, &pitch), nullptr) << i;
    // Still usable afterwards.
    EXPECT_NE(r.GetFrame(20, &pitch), nullptr);
}

// Unlike the MPEG reader, the first frame needs no seek here. From 0 to 5 and from 0 to 9 the
// reader steps; 5 to 20 and 9 to 19 (ten ahead) seek, as does going back from 20 to 0.
TEST_F(ReadersTest, QuickTimeStepsSeeksAndSoundOnlyFiles) {
    const std::string clip = Path("clip.mov");
    ASSERT_TRUE(MakeClip(clip, "-c:v libx264 -preset veryfast -g 12 -pix_fmt yuv420p", 50));
    PLQtVidDecoder r;
    OpenReader(r, clip);
    EXPECT_NEAR(r.GetFrameRate(), 25.0, 1e-6);
    const auto ref = ReferenceFrames(clip, r.GetWidth(), r.GetHeight());
    ASSERT_EQ(ref.size(), 50u);
    int pitch = 0;
    // {frame asked, seeks expected after it}
    const std::pair<int, int> steps[] = {{0, 0}, {5, 0}, {20, 1}, {0, 2}, {9, 2}, {19, 3}};
    for (auto [frame, seeks] : steps) {
        const std::uint8_t* p = r.GetFrame(frame, &pitch);
        ASSERT_NE(p, nullptr) << frame;
        EXPECT_EQ(Seeks(r), seeks) << "after frame " << frame;
        EXPECT_LT(FrameDiff(ref[frame], p, pitch, r.GetWidth(), r.GetHeight()), 1.0) << frame;
    }
    EXPECT_EQ(r.GetFrame(50, &pitch), nullptr);

    FfmpegOnce("-f lavfi -i sine=duration=1 -c:a aac -f mp4", dir / "sound.m4v");
    PLQtVidDecoder sound;
    OpenReader(sound, Path("sound.m4v"));
    // A file with sound only still opens. It has no frames, so asking for one by number gives
    // null, while asking for the shared picture throws.
    EXPECT_EQ(sound.GetFrameCount(), 0);
    EXPECT_EQ(sound.HasAudio(), 1);
    EXPECT_EQ(sound.GetFrame(0, &pitch), nullptr);
    PLAnyBmp bmp;
    bmp.Create(1, 1, 32, false);
    try {
        sound.GetImage(bmp);
        ADD_FAILURE() << "no exception";
    } catch (const PLTextException& e) {
        EXPECT_EQ(e.GetCode(), 7);
        EXPECT_STREQ(e.what(), "Decoder error: GetVideoFrameAtTime failed.\n");
    }
}

TEST_F(ReadersTest, QuickTimeIgnoresADisabledSoundTrack) {
    const std::string clip = Path("sound.mov");
    ASSERT_TRUE(MakeClip(clip, "-c:v libx264 -preset veryfast -c:a aac", 25, "25", "64x48", true));
    FfmpegOnce("-f lavfi -i sine=duration=1 -c:a aac", dir / "only.mov");
    // Clears the enabled bit (lowest flag bit) of the n-th track header.
    auto disable = [&](const char* from, int track, const char* to) {
        std::string bytes = ReadFileBytes(dir / from);
        std::size_t at = std::string::npos;
        for (int k = 0; k < track; ++k) {
            // On the first pass at is npos, and npos + 1 wraps to 0, so the search starts at the
            // beginning of the file. Later passes start just after the previous hit.
            at = bytes.find("tkhd", at + 1);
            ASSERT_NE(at, std::string::npos);
        }
        // After the four letters of the name come one version byte and three flag bytes, highest
        // first, so at + 7 is the lowest flag byte. Clearing its bit 0 disables the track without
        // changing the file's length.
        bytes[at + 7] = static_cast<char>(bytes[at + 7] & ~1);
        WriteFileBytes(dir / to, bytes);
    };
    disable("sound.mov", 2, "muted.mov");  // the second track is the sound's
    disable("only.mov", 1, "only_muted.mov");
    const struct {
        const char* file;
        int audio, frames;
    } cases[] = {
        {"sound.mov", 1, 25}, {"muted.mov", 0, 25}, {"only.mov", 1, 0}, {"only_muted.mov", 0, 0}};
    // A disabled sound track counts as no sound, but the file still opens: muted.mov keeps its 25
    // frames, and only_muted.mov opens with neither sound nor frames.
    for (const auto& c : cases) {
        PLQtVidDecoder r;
        OpenReader(r, Path(c.file));
        EXPECT_EQ(r.HasAudio(), c.audio) << c.file;
        EXPECT_EQ(r.GetFrameCount(), c.frames) << c.file;
    }
}

// The extension decides which reader raises the error. The MPEG reader gives the same one for an
// empty and a missing file, while QuickTime tells a missing file from one it cannot parse. An
// empty name has an error of its own.
TEST_F(ReadersTest, OpenFailuresRaiseTheReadersErrors) {
    WriteFileBytes(dir / "empty.mpg", "");
    WriteFileBytes(dir / "junk.avi", std::string(3000, '\x11'));
    WriteFileBytes(dir / "junk.mov", std::string(3000, '\x11'));
    const struct {
        const char* file;
        int code;
        const char* text;
    } cases[] = {
        {"empty.mpg", 7, "McMpeg cannot open"},
        {"missing.mpg", 7, "McMpeg cannot open"},
        {"junk.avi", 7, "DShow Error"},
        {"junk.mov", 6, "QuickTime: NewMovieFromFile error"},
        {"missing.mov", 6, "QuickTime: OpenMovieFile error"},
        {"", 6, "Empty Filename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PLFakeDataSrc src;
        // The empty name is passed as it is, because Path("") would give the test folder and not
        // an empty string.
        src.Open(c.file[0] ? Path(c.file).c_str() : "", 0);
        PLAnyVidDecoder r;
        try {
            r.Open(&src);
            ADD_FAILURE() << "opened";
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(std::string(e.what()), std::string("Decoder error: ") + c.text + "\n");
        }
    }
}
