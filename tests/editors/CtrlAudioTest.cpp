/*
 * Checks the waveform view from the sound file down to its pixels. Opening a sound reduces it to
 * one record for every 128 frames, kept in an .mpk file beside it, or in memory where that file
 * cannot be written; zooming, drawing and marking then work from these records. The helpers build
 * WAV files and compute the expected records independently of the view. The base fixture supplies
 * a folder, a parent and an empty view of 520 by 204, and the derived one also opens a 30 s tune
 * and collects the scroll requests. Drawing is mostly judged by comparing grabbed images.
 */
#include "editors/CtrlAudio.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/IProgress.h"
#include "tests/controls/ControlsTest.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::FfmpegOnce;
using pixvane::test::ReadFileBytes;
using pixvane::test::TempDir;

namespace {

// A canonical WAV header for frames of PCM.
std::string WavHeader(int rate, int channels, int bits, std::uint64_t dataBytes) {
    // Appends the n low bytes of v, lowest first, whatever the byte order of the machine: 8000
    // (0x1F40) in four bytes becomes 40 1F 00 00.
    auto le = [](std::string& s, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string h = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 gives 36, plus the
    // data.
    le(h, static_cast<std::uint32_t>(36 + dataBytes), 4);
    h += "WAVEfmt ";
    // The format chunk has 16 bytes and starts with format 1, plain PCM. Then follow the channels,
    // the rate, the bytes per second and the bytes per frame: 176400 and 4 for 44100 Hz 16-bit
    // stereo.
    le(h, 16, 4);
    le(h, 1, 2);
    le(h, channels, 2);
    le(h, rate, 4);
    le(h, rate * channels * bits / 8, 4);
    le(h, channels * bits / 8, 2);
    le(h, bits, 2);
    h += "data";
    le(h, static_cast<std::uint32_t>(dataBytes), 4);
    return h;
}

void WriteWav(const fs::path& path, int rate, int channels, int bits, const std::string& pcm) {
    pixvane::test::WriteFileBytes(path, WavHeader(rate, channels, bits, pcm.size()) + pcm);
}

// A WAV whose data is a hole: long on paper, nothing on disk, all zero bytes.
void WriteSparseWav(const fs::path& path, int rate, int channels, int bits, std::uint64_t frames) {
    const std::uint64_t bytes = frames * channels * bits / 8;
    pixvane::test::WriteFileBytes(path, WavHeader(rate, channels, bits, bytes));
    // Growing the file to 44 header bytes plus the data adds a range that reads as zeros, so the
    // length agrees with the header without any samples being written.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(44 + bytes)), 0);
}

// The PCM of a WAV's data chunk.
std::string WavData(const fs::path& path) {
    const std::string all = ReadFileBytes(path);
    // The chunks begin after "RIFF", the size and "WAVE". They are walked one by one because
    // ffmpeg may put other chunks before the data, so a fixed offset of 44 would not do.
    std::size_t at = 12;
    while (at + 8 <= all.size()) {
        std::uint32_t size;
        std::memcpy(&size, all.data() + at + 4, 4);
        if (all.compare(at, 4, "data") == 0)
            return all.substr(at + 8, size);
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

std::int16_t FromEightBit(std::uint8_t u) {
    // The divisor 127 makes 255 reach 32767 exactly, but sends 0 to -33025, below the 16-bit
    // range, hence the clamp. The cast cuts toward zero, so 129 gives 258.
    const long v = static_cast<long>((u - 128) / 127.0 * 32767.0);
    return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767));
}

// The peak file a reduction of this PCM must give: the last frame of every
// whole group of 128, both channels (the one channel twice for mono).
std::string ExpectedPeaks(const std::string& pcm, int channels, int bits) {
    const int bytes = bits / 8, align = bytes * channels;
    const std::size_t frames = pcm.size() / align;
    std::string out;
    // A group counts only when all its 128 frames are there. 8100 frames give 63 records, and the
    // last 36 frames give none.
    for (std::size_t k = 0; (k + 1) * 128 <= frames; ++k) {
        // For k = 0 this points at frame 127, for k = 1 at frame 255. Multiplying by align turns
        // frames into bytes.
        const char* f = pcm.data() + (128 * k + 127) * align;
        for (int c = 0; c < 2; ++c) {
            const char* s = f + (channels == 2 ? c * bytes : 0);
            std::int16_t v;
            if (bits == 16)
                std::memcpy(&v, s, 2);
            else
                v = FromEightBit(static_cast<std::uint8_t>(*s));
            out.append(reinterpret_cast<const char*>(&v), 2);
        }
    }
    return out;
}

std::string MemoryCopy(const CCtrlAudio& view) {
    const CMemFile& m = view.GetWave().m_memory;
    return std::string(reinterpret_cast<const char*>(m.GetData()), m.GetLength());
}

std::vector<std::string> FolderNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to be comparable with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void SetWriteTime(const fs::path& path, const timespec& t) {
    // The first entry is the access time and the second the modification time. Nanoseconds matter
    // here, as one test sets two files just 1000 ns apart.
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec WriteTimeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

// Progress reports, stopping the work at the stop-th report when asked.
class Progress : public IProgress {
public:
    std::vector<int> reports;
    int stopAt = -1;
    BOOL SetProgress(int percent) override {
        reports.push_back(percent);
        // stopAt counts from zero and the report is recorded before the answer, so stopAt 3 leaves
        // four reports. The default of -1 matches no report.
        return static_cast<int>(reports.size()) - 1 == stopAt ? FALSE : TRUE;
    }
};

// Root writes anywhere: file checks run as nobody on this thread while the
// object lives, so that a read-only folder is one for the code under test.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() == 0) {
            ::setfsuid(65534);
            m_changed = true;
        }
    }
    // The identity is put back only if the constructor changed it, which it does for root alone,
    // so 0 is the right value to return to.
    ~AsOrdinaryUser() {
        if (m_changed)
            ::setfsuid(0);
    }

private:
    bool m_changed = false;
};

class CtrlAudioTest : public ::testing::Test {
protected:
    TempDir dir{"pxvn-wave"};
    TestParent parent{RECT{0, 0, 600, 260}};
    // Declared after parent and so destroyed before it: the view goes while its parent window
    // still exists.
    CCtrlAudio view;

    void SetUp() override {
        // The drawing tests depend on this size: a height of 204 gives lanes of 85 pixels, and the
        // 468 columns of the tune fit into the width of 520.
        ASSERT_TRUE(view.Create(&parent, RECT{0, 0, 520, 204}, WS_VISIBLE, 4096));
    }
};

// ---- peak files

TEST_F(CtrlAudioTest, PeakFileHoldsTheLastFrameOfEveryGroupOf128) {
    struct Case {
        const char* name;
        const char* args;
        int channels, bits;
    } cases[] = {
        {"stereo16.wav", "-ac 2 -c:a pcm_s16le", 2, 16},
        {"mono16.wav", "-ac 1 -c:a pcm_s16le", 1, 16},
        {"mono8.wav", "-ac 1 -c:a pcm_u8", 1, 8},
        {"stereo8.wav", "-ac 2 -c:a pcm_u8", 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sound = dir / c.name;
        // 8000 frames plus a trailing part-group of 100, which gives no record.
        FfmpegOnce(std::string("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1.0125 ") +
                       "-af volume=6 " + c.args,
                   sound);
        Progress progress;
        ASSERT_TRUE(view.Open(sound.c_str(), &progress)) << view.GetLastError();
        const fs::path peaks = dir / (sound.stem().string() + ".mpk");
        const std::string expected = ExpectedPeaks(WavData(sound), c.channels, c.bits);
        // The integer division comes first: 8100 / 128 is 63 records, each of 4 bytes for two
        // 16-bit values, so 252 bytes.
        ASSERT_EQ(expected.size(), 8100u / 128 * 4);
        EXPECT_EQ(ReadFileBytes(peaks), expected);
        EXPECT_TRUE(MemoryCopy(view).empty());
        // Reported as the stored format: 16-bit stereo.
        EXPECT_EQ(view.GetWave().m_bits, 16);
        EXPECT_EQ(view.GetWave().m_channels, 2);
        // The length keeps the 36 frames that have no record. Taken from the records it would be
        // 63 * 128 = 8064.
        EXPECT_EQ(view.GetWave().GetTotalFrames(), 8100);
        EXPECT_DOUBLE_EQ(view.GetDuration(), 8100 / 8000.0);
        ASSERT_GE(progress.reports.size(), 3u);
        EXPECT_EQ(progress.reports.front(), 0);
        EXPECT_EQ(progress.reports.back(), 100);
    }
    // Only the sounds and their peak files: no temporaries left behind.
    EXPECT_EQ(
        FolderNames(dir.path()),
        (std::vector<std::string>{"mono16.mpk", "mono16.wav", "mono8.mpk", "mono8.wav",
                                  "stereo16.mpk", "stereo16.wav", "stereo8.mpk", "stereo8.wav"}));
}

TEST_F(CtrlAudioTest, EightBitSamplesAreScaledTo16Bits) {
    // Frame 127 of each group carries the value under test.
    const std::uint8_t values[] = {0, 1, 127, 128, 129, 255};
    // Each group is 127 silent bytes with the value last, so a reduction that took the first frame
    // or an average would not give the expected numbers. Six groups make six records, in the order
    // of the values.
    std::string pcm;
    for (std::uint8_t v : values)
        for (int i = 0; i < 128; ++i)
            pcm.push_back(static_cast<char>(i == 127 ? v : 0x80));
    const fs::path sound = dir / "edges.wav";
    WriteWav(sound, 8000, 1, 8, pcm);
    ASSERT_TRUE(view.Open(sound.c_str(), nullptr)) << view.GetLastError();
    const std::string peaks = ReadFileBytes(dir / "edges.mpk");
    ASSERT_EQ(peaks.size(), 6u * 4);
    // For example, 1 is (1 - 128) / 127 * 32767 = -32767, while 0 would be -33025 and is limited
    // to -32768. A mono sound stores each value twice, hence a and b.
    const std::int16_t expected[] = {-32768, -32767, -258, 0, 258, 32767};
    for (int k = 0; k < 6; ++k) {
        std::int16_t a, b;
        std::memcpy(&a, peaks.data() + 4 * k, 2);
        std::memcpy(&b, peaks.data() + 4 * k + 2, 2);
        EXPECT_EQ(a, expected[k]) << int(values[k]);
        EXPECT_EQ(b, expected[k]) << int(values[k]);
    }
}

TEST_F(CtrlAudioTest, CompressedSoundIsReducedFromWhatFfmpegDecodes) {
    const fs::path sound = dir / "tune.mp3";
    FfmpegOnce(
        "-f lavfi -i sine=frequency=330:sample_rate=44100:duration=3 -ac 2 "
        "-c:a libmp3lame -b:a 128k",
        sound);
    const fs::path raw = dir / "tune.raw";
    // The same ffmpeg decodes the file to bare 16-bit samples. Without a header the bytes can go
    // straight into ExpectedPeaks.
    pixvane::test::Ffmpeg("-i " + sound.string() + " -f s16le " + raw.string());
    ASSERT_TRUE(view.Open(sound.c_str(), nullptr)) << view.GetLastError();
    EXPECT_EQ(ReadFileBytes(dir / "tune.mpk"), ExpectedPeaks(ReadFileBytes(raw), 2, 16));
}

TEST_F(CtrlAudioTest, PeakFileIsReusedOnlyWhileNewerThanTheSound) {
    const fs::path sound = dir / "song.wav";
    FfmpegOnce("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -ac 2 -c:a pcm_s16le",
               sound);
    const fs::path peaks = dir / "song.mpk";
    ASSERT_TRUE(view.Open(sound.c_str(), nullptr));
    const std::string real = ReadFileBytes(peaks);
    // As long as the real file but with other bytes, so its size gives no reason to reject it and
    // its content shows afterwards whether it was kept or made again.
    const std::string planted(real.size(), '\x11');
    const timespec soundTime = WriteTimeOf(sound);
    struct Case {
        const char* name;
        long offsetNs;
        bool reused;
    } cases[] = {{"newer", 1000, true}, {"same", 0, false}, {"older", -1000000000L, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pixvane::test::WriteFileBytes(peaks, planted);
        timespec t = soundTime;
        t.tv_nsec += c.offsetNs;
        // tv_nsec must not be negative, so a second is borrowed: 300 ns less one second is
        // -999999700, which becomes 300 ns of the second before.
        while (t.tv_nsec < 0) {
            t.tv_nsec += 1000000000L;
            --t.tv_sec;
        }
        // Writing the file sets its time to now, so the wanted time has to be set after the bytes.
        SetWriteTime(peaks, t);
        Progress progress;
        ASSERT_TRUE(view.Open(sound.c_str(), &progress));
        EXPECT_EQ(ReadFileBytes(peaks), c.reused ? planted : real);
        // A reused file needs no reduction: only the final report.
        EXPECT_EQ(progress.reports.size() == 1, c.reused);
    }
    // Newer, but far more than the sound can fill: made again.
    pixvane::test::WriteFileBytes(peaks, planted);
    // Two seconds at 8000 Hz need 125 records, 500 bytes. Twice that plus 1 MiB is far too long,
    // so the newer time alone must not save the file. The time is set after the resize, which
    // changes it.
    fs::resize_file(peaks, real.size() * 2 + (1 << 20));
    timespec newer = soundTime;
    newer.tv_sec += 1;
    SetWriteTime(peaks, newer);
    ASSERT_TRUE(view.Open(sound.c_str(), nullptr));
    EXPECT_EQ(ReadFileBytes(peaks), real);
    // A peak file whose name differs in case is the sound's peak file.
    fs::remove(peaks);
    const fs::path upper = dir / "SONG.MPK";
    pixvane::test::WriteFileBytes(upper, planted);
    timespec later = soundTime;
    later.tv_sec += 1;
    SetWriteTime(upper, later);
    ASSERT_TRUE(view.Open(sound.c_str(), nullptr));
    // The file found under the other case is used in place, so no second one appears under the
    // usual name.
    EXPECT_FALSE(fs::exists(peaks));
    EXPECT_EQ(view.GetWave().m_peakPath, upper.string());
}

TEST_F(CtrlAudioTest, PeaksStayInMemoryWhereTheFolderCannotBeWritten) {
    const fs::path folder = dir / "ro";
    fs::create_directories(folder);
    const fs::path sound = folder / "song.wav";
    FfmpegOnce("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -ac 2 -c:a pcm_s16le",
               sound);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(sound.c_str(), 0644);
    ::chmod(folder.c_str(), 0555);
    const std::string expected = ExpectedPeaks(WavData(sound), 2, 16);
    {
        // The modes set above let any user read the sound but not write to its folder, so saving
        // the peaks is what fails. The block ends before the next chmod, which needs the owner's
        // or root's rights again.
        AsOrdinaryUser user;
        ASSERT_TRUE(view.Open(sound.c_str(), nullptr)) << view.GetLastError();
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"song.wav"});
    EXPECT_EQ(MemoryCopy(view), expected);
    // Drawn from memory like from a file: green in both lanes.
    view.Invalidate(FALSE);
    const QImage shot = Grab(view).convertToFormat(QImage::Format_RGB32);
    int green[2] = {0, 0};
    const int f = CCtrlAudio::CWave::LaneHeight(204);
    // Counting starts below the strip of 4 rows. Lane 0 ends 30 + f rows further down, with f = 85
    // at row 119, and greens from there on belong to the second lane.
    for (int y = 4; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == qRgb(0, 255, 0))
                ++green[y - 4 < 30 + f ? 0 : 1];
    EXPECT_GT(green[0], 100);
    EXPECT_GT(green[1], 100);
}

TEST_F(CtrlAudioTest, FullDiskLeavesNoPeakFileAndKeepsThePeaksInMemory) {
    const fs::path sound = dir / "song.wav";
    FfmpegOnce("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -ac 2 -c:a pcm_s16le",
               sound);
    {
        // The peaks take 500 bytes, so writing fails partway, as on a full disk. The sound is
        // written before the limit applies, and the limit ends with the block.
        pixvane::test::FileSizeLimit full(100);
        ASSERT_TRUE(view.Open(sound.c_str(), nullptr)) << view.GetLastError();
    }
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"song.wav"});
    EXPECT_EQ(MemoryCopy(view), ExpectedPeaks(WavData(sound), 2, 16));
}

TEST_F(CtrlAudioTest, CancelledBuildLeavesNothingThatLooksFinished) {
    const fs::path sound = dir / "long.wav";
    WriteSparseWav(sound, 44100, 2, 16, 44100 * 20);
    Progress progress;
    progress.stopAt = 3;  // 0, then two seconds read, then stop
    EXPECT_FALSE(view.Open(sound.c_str(), &progress));
    // Reports 0 to 3, and none after the one that was answered with FALSE.
    EXPECT_EQ(progress.reports.size(), 4u);
    EXPECT_NE(view.GetLastError().find(sound.string()), std::string::npos);
    EXPECT_NE(view.GetLastError().find("cancelled"), std::string::npos);
    EXPECT_FALSE(view.GetWave().m_loaded);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"long.wav"});
}

TEST_F(CtrlAudioTest, UnreadableSoundsGiveAnErrorNamingTheFile) {
    const fs::path garbage = dir / "broken.mp3";
    pixvane::test::WriteFileBytes(garbage, std::string(4000, '\x5a'));
    const fs::path cut = dir / "cut.wav";
    // The header is cut at 30 of its 44 bytes, inside the format chunk, so the rate and the sample
    // size cannot both be read.
    pixvane::test::WriteFileBytes(cut, WavHeader(44100, 2, 16, 1000000).substr(0, 30));
    const fs::path six = dir / "six.wav";
    // 1280 frames would make ten whole groups, so this sound is refused for its six channels and
    // not for its length. The next one has two channels but just 100 frames, too few for a single
    // record.
    WriteWav(six, 8000, 6, 16, std::string(6 * 2 * 1280, '\0'));
    const fs::path tiny = dir / "tiny.wav";
    WriteWav(tiny, 8000, 2, 16, std::string(4 * 100, '\0'));
    const fs::path missing = dir / "missing.wav";
    for (const fs::path& p : {garbage, cut, six, tiny, missing}) {
        SCOPED_TRACE(p.filename().string());
        EXPECT_FALSE(view.Open(p.c_str(), nullptr));
        const std::string& error = view.GetLastError();
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        // The message must hold more than the path, so that it also says something about the
        // failure.
        EXPECT_GT(error.size(), p.string().size() + 4) << error;
        EXPECT_FALSE(view.GetWave().m_loaded);
        EXPECT_FALSE(fs::exists(PeakFilePath(p.string())));
    }
    EXPECT_NE(view.GetLastError().find("missing"), std::string::npos);
    // An unloaded view is black below its strip.
    view.Invalidate(FALSE);
    const QImage shot = Grab(view).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixel(100, 100), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(10, 40), qRgb(0, 0, 0));
}

TEST(PeakFilePath, ReplacesTheExtensionOfTheFileNameOnly) {
    EXPECT_EQ(PeakFilePath("/music/song.mp3"), "/music/song.mpk");
    EXPECT_EQ(PeakFilePath("/music/song.v2.wav"), "/music/song.v2.mpk");
    EXPECT_EQ(PeakFilePath("/music/song"), "/music/song.mpk");
    // The last dot here belongs to the folder, so the extension is appended and the folder's name
    // stays whole. The next line expects the same with backslashes as separators.
    EXPECT_EQ(PeakFilePath("/my.music/song"), "/my.music/song.mpk");
    EXPECT_EQ(PeakFilePath("C:\\my.music\\song"), "C:\\my.music\\song.mpk");
}

// ---- zoom

TEST_F(CtrlAudioTest, FiveMinutesOpenAtTheCoarsestZoomAndZoomInTo128) {
    const fs::path sound = dir / "five.wav";
    WriteSparseWav(sound, 44100, 2, 16, 300 * 44100);
    ASSERT_TRUE(view.Open(sound.c_str(), nullptr)) << view.GetLastError();
    EXPECT_EQ(fs::file_size(dir / "five.mpk"), 300u * 44100 / 128 * 4);
    // 300 s are 13230000 frames, 403 columns at this zoom. One step finer there would be 807.
    EXPECT_EQ(view.GetFramesPerColumn(), 32768);
    int lo = -1, hi = -1;
    view.GetScrollRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 300 * 44100 / 32768);
    EXPECT_LT(hi, 512);
    view.ZoomOut();
    EXPECT_EQ(view.GetFramesPerColumn(), 32768);
    // Each step halves the frames per column, eight times from 32768 down to 128, which is the
    // span of one record. A further ZoomIn must change nothing.
    for (int expected = 16384; expected >= 128; expected /= 2) {
        view.ZoomIn();
        EXPECT_EQ(view.GetFramesPerColumn(), expected);
    }
    view.ZoomIn();
    EXPECT_EQ(view.GetFramesPerColumn(), 128);
    view.GetScrollRange(&lo, &hi);
    EXPECT_EQ(hi, 300 * 44100 / 128);
    // A short sound: the coarsest zoom is the finest.
    const fs::path shortSound = dir / "short.wav";
    // 600 groups make 600 columns, more than the view's 520, and still the zoom opens at 128 and
    // ZoomOut leaves it there.
    WriteSparseWav(shortSound, 44100, 2, 16, 128 * 600);
    ASSERT_TRUE(view.Open(shortSound.c_str(), nullptr));
    EXPECT_EQ(view.GetFramesPerColumn(), 128);
    view.ZoomOut();
    EXPECT_EQ(view.GetFramesPerColumn(), 128);
}

TEST_F(CtrlAudioTest, SoundsLongerThanThreeAndAHalfHoursKeepTheirLength) {
    // 3.5 hours at 44100 Hz: 2.2 GB as 16-bit stereo, more than a signed
    // 32-bit size holds. 8-bit mono keeps the file small and quick to read.
    const std::int64_t frames = std::int64_t(44100) * 3600 * 7 / 2;
    const fs::path sound = dir / "night.wav";
    WriteSparseWav(sound, 44100, 1, 8, static_cast<std::uint64_t>(frames));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(view.Open(sound.c_str(), nullptr)) << view.GetLastError();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The size is that of the stored format, 4 bytes a frame, not the 1 byte of the file:
    // 555660000 * 4 = 2222640000, above the signed 32-bit limit of 2147483647.
    EXPECT_EQ(view.GetWave().m_totalSize, frames * 4);
    EXPECT_EQ(view.GetWave().GetTotalFrames(), frames);
    EXPECT_DOUBLE_EQ(view.GetDuration(), 3.5 * 3600);
    const int zoom = view.GetFramesPerColumn();
    EXPECT_EQ(zoom, 128 << 14);
    int lo = 0, hi = 0;
    view.GetScrollRange(&lo, &hi);
    EXPECT_EQ(hi, frames / zoom);
    // A range near the end reads back as set.
    view.SetSelection(12000.0, 300.0);
    double s = 0, n = 0;
    ASSERT_TRUE(view.GetSelection(&s, &n));
    // The start may be off by the rounding to one frame. The length depends on two rounded ends
    // and so may be off by two.
    EXPECT_NEAR(s, 12000.0, 1.0 / 44100);
    EXPECT_NEAR(n, 300.0, 2.0 / 44100);
    // Marking past the clip's end stops at its last frame.
    view.UpdateWindow();
    // The clip has 264 whole columns here. The drag runs from column 244 to 304, past the clip but
    // still inside the view, so the end must be held at the last frame and not at the window's
    // edge.
    QTest::mousePress(view.GetWidget(), Qt::LeftButton, {}, QPoint(hi - 20, 100));
    QTest::mouseMove(view.GetWidget(), QPoint(hi + 40, 100));
    QTest::mouseRelease(view.GetWidget(), Qt::LeftButton, {}, QPoint(hi + 40, 100));
    ASSERT_TRUE(view.GetSelection(&s, &n));
    EXPECT_DOUBLE_EQ(s, double(hi - 20) * zoom / 44100);
    EXPECT_DOUBLE_EQ(s + n, double(frames) / 44100);
    // At the finest zoom the points cover the view and a margin, not the
    // 4.3 million columns of the clip.
    while (view.GetFramesPerColumn() > 128)
        view.ZoomIn();
    view.SetFirstColumn(4000000);
    view.UpdateWindow();
    EXPECT_GT(view.GetWave().m_pointCount, 0);
    // Two points a column for the 520 visible columns and up to 1024 more on either side, 5136 at
    // most.
    EXPECT_LE(view.GetWave().m_first.size(), 2u * (520 + 2 * 1024));
    EXPECT_EQ(view.GetWave().m_first.front().x, view.GetWave().m_pointsFirst);
}

// ---- drawing and marking

// 30 s of a sine at 8000 Hz: 240000 frames, 512 frames a column at the
// coarsest zoom, 468 columns, so the whole clip fits the 520-pixel view.
class CtrlAudioViewTest : public CtrlAudioTest {
protected:
    std::vector<UINT> scrolls;
    void SetUp() override {
        // The base creates the view, so it must run before Open.
        CtrlAudioTest::SetUp();
        const fs::path sound = dir / "tune.wav";
        FfmpegOnce(
            "-f lavfi -i sine=frequency=220:sample_rate=8000:duration=30 -af volume=4 "
            "-ac 2 -c:a pcm_s16le",
            sound);
        ASSERT_TRUE(view.Open(sound.c_str(), nullptr)) << view.GetLastError();
        ASSERT_EQ(view.GetFramesPerColumn(), 512);
        parent.onMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam) {
            // A zero lParam means that the message does not come from a scroll bar control. wParam
            // is then kept as the scroll code.
            if (msg == WM_HSCROLL && lParam == 0)
                scrolls.push_back(static_cast<UINT>(wParam));
        };
        view.Invalidate(FALSE);
    }
    QImage Shot() { return Grab(view).convertToFormat(QImage::Format_RGB32); }
    void Drag(int from, int to) {
        QTest::mouseMove(view.GetWidget(), QPoint(from, 100));
        QTest::mousePress(view.GetWidget(), Qt::LeftButton, {}, QPoint(from, 100));
        QTest::mouseMove(view.GetWidget(), QPoint(to, 100));
        QTest::mouseRelease(view.GetWidget(), Qt::LeftButton, {}, QPoint(to, 100));
    }
    static int Count(const QImage& image, QRect box, QRgb colour) {
        int n = 0;
        // QRect's bottom and right are the last row and column inside the box, hence the <=.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
};

TEST_F(CtrlAudioViewTest, DrawsStripRulerLanesAndLabelsWithinTheClip) {
    const QImage shot = Shot();
    const int f = CCtrlAudio::CWave::LaneHeight(204);  // 85
    EXPECT_EQ(shot.pixel(300, 1), qRgb(0x32, 0x32, 0x32));
    EXPECT_EQ(shot.pixel(45, 4 + 5), qRgb(0x64, 0x64, 0x64));
    // The separator, the level lines at 30 % about each lane's centre.
    const float scale = 65535.0f / (f - 1);
    // Column 490 lies after the clip's end near 468, so no wave covers the lines tested here. The
    // 4 is the strip above the drawing.
    EXPECT_EQ(shot.pixel(490, 4 + 30 + f), qRgb(255, 255, 255));
    for (int top : {30, f + 31}) {
        // With f = 85 a pixel stands for about 780 sample steps. The first lane's centre is then
        // 30 + 42 = 72 and its level lines lie 12.6 rows away, at 59 and 84 before the strip is
        // added.
        const int c = static_cast<int>(top + 32768 / scale);
        const double d = 0.3 * 32768 / scale;
        EXPECT_EQ(shot.pixel(490, 4 + static_cast<int>(c - d)), qRgb(0x96, 0x96, 0x96)) << top;
        EXPECT_EQ(shot.pixel(490, 4 + static_cast<int>(c + d)), qRgb(0x96, 0x96, 0x96)) << top;
    }
    // The wave fills the clip's columns of both lanes, and nothing after.
    const QRgb green = qRgb(0, 255, 0);
    EXPECT_GT(Count(shot, QRect(0, 34, 468, f), green), 468 * 10);
    EXPECT_GT(Count(shot, QRect(0, 35 + f, 468, f - 2), green), 468 * 10);
    EXPECT_EQ(Count(shot, QRect(469, 34, 50, 2 * f - 2), green), 0);
    // Labels every 80 columns while the time is inside the clip.
    auto light = [&](QRect box) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += qGray(shot.pixel(x, y)) > 200;
        return n;
    };
    for (int i = 0; i <= 400; i += 80)
        EXPECT_GT(light(QRect(i + 1, 4, 60, 20)), 20) << i;
    // Column 480 is 480 * 512 / 8000 = 30.72 s, past the end of the 30 s clip, so it gets no
    // label. Column 400, at 25.6 s, is the last with one.
    EXPECT_EQ(light(QRect(481, 4, 38, 20)), 0);
    EXPECT_EQ(shot.pixel(480, 4 + 2), qRgb(0, 0, 0));  // its tick still stands
}

TEST(CtrlAudioLabel, ShowsHoursFromAnHourOn) {
    EXPECT_EQ(CCtrlAudio::CWave::TimeLabel(0), "0:00.00");
    EXPECT_EQ(CCtrlAudio::CWave::TimeLabel(83.456), "1:23.45");
    // The hundredths are cut, not rounded. Rounding would turn this into a full hour and change
    // the form of the label.
    EXPECT_EQ(CCtrlAudio::CWave::TimeLabel(3599.995), "59:59.99");
    EXPECT_EQ(CCtrlAudio::CWave::TimeLabel(3600), "1:00:00.00");
    EXPECT_EQ(CCtrlAudio::CWave::TimeLabel(12662.5), "3:31:02.50");
}

TEST_F(CtrlAudioViewTest, MarksARangeByDraggingAndMovesOneEdgeAtATime) {
    const QImage before = Shot();
    double start = 0, length = 0;
    // A click alone marks nothing.
    Drag(120, 120);
    EXPECT_FALSE(view.GetSelection(&start, &length));
    Drag(100, 200);
    ASSERT_TRUE(view.GetSelection(&start, &length));
    // Column 100 at 512 frames a column is frame 51200, or 6.4 s. The drag of 100 columns has the
    // same length.
    EXPECT_DOUBLE_EQ(start, 100 * 512 / 8000.0);
    EXPECT_DOUBLE_EQ(length, 100 * 512 / 8000.0);
    // Inverted from y 35 to the bottom between the ends' columns.
    const QImage marked = Shot();
    for (QPoint p : {QPoint(150, 35), QPoint(101, 120), QPoint(199, 203)})
        EXPECT_EQ(marked.pixel(p), before.pixel(p) ^ 0xFFFFFF) << p.x() << "," << p.y();
    // (The caret stands at column 200.)
    for (QPoint p : {QPoint(150, 34), QPoint(99, 120), QPoint(203, 120)})
        EXPECT_EQ(marked.pixel(p), before.pixel(p)) << p.x() << "," << p.y();
    // Grabbed within 4 pixels of its right edge: only that end moves.
    Drag(203, 260);
    ASSERT_TRUE(view.GetSelection(&start, &length));
    EXPECT_DOUBLE_EQ(start, 100 * 512 / 8000.0);
    // Grabbed at 203, three pixels off the edge at 200, the end still lands exactly on column 260:
    // 160 columns from the start at 100.
    EXPECT_DOUBLE_EQ(length, 160 * 512 / 8000.0);
    // And the left edge, dragged past the right one.
    Drag(97, 300);
    ASSERT_TRUE(view.GetSelection(&start, &length));
    // The ends swap when one passes the other, so the start is the old right edge, 260, and the
    // length stays positive at 40 columns.
    EXPECT_DOUBLE_EQ(start, 260 * 512 / 8000.0);
    EXPECT_DOUBLE_EQ(length, 40 * 512 / 8000.0);
    // Five pixels off the edge starts a new range.
    Drag(265, 330);
    ASSERT_TRUE(view.GetSelection(&start, &length));
    EXPECT_DOUBLE_EQ(start, 265 * 512 / 8000.0);
    // Set in seconds, read back from the frames.
    view.SetSelection(2.5, 10);
    ASSERT_TRUE(view.GetSelection(&start, &length));
    // 2.5 s is frame 20000, which lies inside column 39. Reading it back exactly shows that the
    // range is kept in frames and not rounded to columns.
    EXPECT_DOUBLE_EQ(start, 2.5);
    EXPECT_DOUBLE_EQ(length, 10);
}

TEST_F(CtrlAudioViewTest, PlayCursorShowsWhereItsColumnIsInView) {
    const QImage before = Shot();
    view.SetPlayPos(200 * 512 / 8000.0);
    QImage shot = Shot();
    int changed = 0;
    for (int y = 34; y < 204; ++y)
        changed += shot.pixel(200, y) != before.pixel(200, y);
    EXPECT_GT(changed, 50);
    // Two columns away and in the row above the lanes nothing may change, which bounds the width
    // and the top of the cursor.
    EXPECT_EQ(shot.pixel(202, 100), before.pixel(202, 100));
    EXPECT_EQ(shot.pixel(200, 33), before.pixel(200, 33));
    view.SetPlayPos(-1);
    // The whole image is compared, so hiding the cursor must restore every pixel it covered.
    EXPECT_EQ(Shot(), before);
    // The first shown column counts as out of view.
    view.SetPlayPos(0);
    EXPECT_EQ(Shot(), before);
}

TEST_F(CtrlAudioViewTest, DraggingPastAnEdgeAsksTheOwnerToScrollEvery100Ms) {
    // At the opening zoom the whole clip fits the view. Two steps make it 1875 columns wide, so
    // there is something to scroll.
    view.ZoomIn();
    view.ZoomIn();  // 128 frames a column: 1875 columns
    view.SetFirstColumn(400);
    QTest::mousePress(view.GetWidget(), Qt::LeftButton, {}, QPoint(300, 100));
    QCursor::setPos(view.GetWidget()->mapToGlobal(QPoint(560, 100)));
    // No mouse event is sent while waiting, so the requests must keep coming with the cursor at
    // rest outside. Three fit into 350 ms, and asking for two leaves room for a late timer.
    QTest::qWait(350);
    const std::size_t right = scrolls.size();
    EXPECT_GE(right, 2u);
    for (UINT code : scrolls)
        EXPECT_EQ(code, UINT(SB_LINERIGHT));
    // The caret follows the cursor, kept to the view's columns.
    EXPECT_EQ(view.GetWave().m_caretEnd, std::int64_t(400 + 560) * 128);
    QCursor::setPos(view.GetWidget()->mapToGlobal(QPoint(-30, 100)));
    QTest::qWait(250);
    ASSERT_GT(scrolls.size(), right + 1);
    EXPECT_EQ(scrolls.back(), UINT(SB_LINELEFT));
    QTest::mouseRelease(view.GetWidget(), Qt::LeftButton, {}, QPoint(-30, 100));
    // Counted after the release: the requests must stop with it, although the cursor is still
    // outside.
    const std::size_t after = scrolls.size();
    QTest::qWait(250);
    EXPECT_EQ(scrolls.size(), after);
    double start = 0, length = 0;
    ASSERT_TRUE(view.GetSelection(&start, &length));
    // Column 400 - 30 = 370. Dragged left past the press at column 700, the moving end has become
    // the start.
    EXPECT_DOUBLE_EQ(start, 370 * 128 / 8000.0);
}

TEST_F(CtrlAudioViewTest, ZoomRedrawsFromThePeaksAndScrollingMovesTheWave) {
    const QImage coarse = Shot();
    view.ZoomIn();
    const QImage fine = Shot();
    EXPECT_NE(fine, coarse);
    // At 256 frames a column the clip is 937 columns: the wave fills the view.
    EXPECT_GT(Count(fine, QRect(469, 34, 50, 80), qRgb(0, 255, 0)), 50 * 10);
    int lo = 0, hi = 0;
    view.GetScrollRange(&lo, &hi);
    EXPECT_EQ(hi, 240000 / 256);
    view.SetFirstColumn(80);
    const QImage scrolled = Shot();
    // The lanes moved by 80 columns: column 100 now shows what 180 showed.
    for (int y = 34; y < 204; ++y)
        ASSERT_EQ(scrolled.pixel(100, y), fine.pixel(180, y)) << y;
    // A taller view draws its lanes at their new height.
    view.MoveWindow(0, 0, 520, 254);
    const QImage tall = Shot();
    const int f = CCtrlAudio::CWave::LaneHeight(254);
    EXPECT_GT(Count(tall, QRect(0, 35 + f, 520, f - 2), qRgb(0, 255, 0)), 520 * 10);
    // Both channels carry the same sine, so the two lanes must hold equally many green pixels.
    EXPECT_EQ(Count(tall, QRect(0, 4 + 30, 520, f), qRgb(0, 255, 0)),
              Count(tall, QRect(0, 35 + f, 520, f), qRgb(0, 255, 0)));
    view.MoveWindow(0, 0, 520, 204);
    // The peak file gone and no copy in memory: black, then drawn again once it is back.
    const fs::path peaks = dir / "tune.mpk";
    const std::string bytes = ReadFileBytes(peaks);
    fs::remove(peaks);
    // The change of zoom needs points from the peak file again, which is now missing.
    view.ZoomIn();
    EXPECT_EQ(Count(Shot(), QRect(0, 4, 520, 200), qRgb(0, 0, 0)), 520 * 200);
    pixvane::test::WriteFileBytes(peaks, bytes);
    view.Invalidate(FALSE);
    // A repaint is enough to bring the wave back. The sound is not opened a second time.
    EXPECT_GT(Count(Shot(), QRect(0, 34, 520, 80), qRgb(0, 255, 0)), 520 * 5);
}

}  // namespace
