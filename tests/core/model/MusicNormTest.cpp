/*
 * Checks the store that keeps a loudness gain for a track, from measuring the sound to finding the
 * number again on disk. The tests give the store a file in a temporary folder of their own, so
 * gains do not leak between them, while the audio files are made once and shared. GetGain derives
 * a key from the track, looks it up and, if its second argument is FALSE, analyses the sound and
 * stores the result. A store writes its new entries when it is destroyed or when Save is called,
 * which is why several tests close a block before they read the file. The remaining tests cover
 * damaged files, parallel use and failed saves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/model/MusicFile.h"
#include "core/model/MusicNorm.h"
#include "services/Progress.h"
#include "platform/win/AtomicFile.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using pixvane::test::FfmpegOnce;
using pixvane::test::ReadFileBytes;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// Keeps the percentages in the order they arrive, so that a test can check how they grow and where
// they end.
class Recorder : public IProgress {
public:
    BOOL SetProgress(int percent) override {
        seen.push_back(percent);
        return TRUE;
    }
    std::vector<int> seen;
};

// Builds the ffmpeg arguments for a 6 s tone. The amplitude is a factor on the source's peak of
// 1/8: 0.2 gives a peak of 0.025, and 7.5 gives 0.9375, just below full scale.
std::string Tone(double amplitude, const std::string& extra) {
    return "-f lavfi -i \"sine=frequency=440:duration=6:sample_rate=44100\" -af volume=" +
           std::to_string(amplitude) + " " + extra + " ";
}

class MusicNormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        // The sine source peaks at 1/8: a quiet and a loud stereo track.
        FfmpegOnce(Tone(0.2, "-ac 2 -c:a pcm_s16le"), P("quiet.wav"));
        FfmpegOnce(Tone(7.5, "-ac 2 -c:a pcm_s16le"), P("loud.wav"));
        FfmpegOnce(Tone(0.2, "-ac 1 -c:a pcm_u8"), P("quiet8.wav"));
        FfmpegOnce(Tone(1.0, "-ac 6 -c:a pcm_s16le"), P("six.wav"));
        FfmpegOnce("-f lavfi -i \"anullsrc=r=44100:cl=stereo\" -t 3 -c:a pcm_s16le ",
                   P("silent.wav"));
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string P(const std::string& name) { return (*dir / name).string(); }
    static TempDir* dir;
};
TempDir* MusicNormTest::dir = nullptr;

}  // namespace

TEST_F(MusicNormTest, GainsBringTracksToOneLoudness) {
    enum Expect { Above1, Below1, Zero };
    struct Case {
        const char* file;
        Expect expect;
    };
    const Case cases[] = {
        {"quiet.wav", Above1},  {"loud.wav", Below1},
        {"quiet8.wav", Above1}, {"silent.wav", Zero},  // too little sound to measure
        {"six.wav", Zero},                             // only one or two channels are analysed
        {"absent.wav", Zero},                          // no file status: no key, nothing stored
    };
    TempDir store;
    CMusicNorm norm((store / "MusicNorm.db").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CMusicFile track(P(c.file).c_str());
        Recorder progress;
        // FALSE allows the analysis; with TRUE the call only looks in the store and gives 0 for a
        // key it lacks.
        double gain = norm.GetGain(track, FALSE, &progress);
        if (c.expect == Above1)
            EXPECT_GT(gain, 1.5);
        else if (c.expect == Below1)
            EXPECT_LT(gain, 0.5);
        else
            EXPECT_EQ(gain, 0.0);
        std::string key;
        // A track without a key has nothing to store or look up, and no progress is reported, so
        // the checks below do not apply to it.
        if (!CMusicNorm::MakeKey(track, key)) {
            EXPECT_STREQ(c.file, "absent.wav");
            EXPECT_TRUE(progress.seen.empty());
            continue;
        }
        // Progress runs up to 100 even where the gain turns out to be 0. Repeated values are
        // allowed, falling ones are not.
        ASSERT_FALSE(progress.seen.empty());
        EXPECT_EQ(progress.seen.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));

        // Stored: later lookups give it without analysis, 0 included.
        double stored = -1;
        // A gain of 0 is a real entry here. Lookup tells it from a missing one by its return
        // value, which GetGain cannot do.
        EXPECT_TRUE(norm.Lookup(key, stored));
        EXPECT_EQ(stored, gain);
        EXPECT_EQ(norm.GetGain(track, TRUE, nullptr), gain);
    }
}

TEST_F(MusicNormTest, GainsSurviveInTheFileAndNewVersionsGetNewKeys) {
    TempDir store;
    // The test does not create the folder sub; saving has to.
    const std::string db = (store / "sub" / "MusicNorm.db").string();
    const std::string file = P("quiet.wav");
    double gain;
    {
        CMusicNorm norm(db);
        CMusicFile track(file.c_str());
        gain = norm.GetGain(track, FALSE, nullptr);
        ASSERT_GT(gain, 1.0);
    }
    // Count, key as an archive string of 32 lower-case hex digits, the double.
    std::string bytes = ReadFileBytes(db);
    // The 43 bytes are a 2-byte count of 1, a length byte of 0x20 = 32, the key, and the double at
    // offset 2 + 1 + 32 = 35.
    ASSERT_EQ(bytes.size(), 2u + 1 + 32 + 8);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x01\x00\x20", 3));
    EXPECT_EQ(bytes.substr(3, 32).find_first_not_of("0123456789abcdef"), std::string::npos);
    double onDisk;
    std::memcpy(&onDisk, bytes.data() + 35, 8);
    EXPECT_EQ(onDisk, gain);

    CMusicNorm again(db);
    CMusicFile track(file.c_str());
    EXPECT_EQ(again.GetGain(track, TRUE, nullptr), gain);

    CMusicFile later(track);
    // The range is part of the key, so the same file from 1 s on is unknown until it has been
    // analysed.
    later.SetRange(1.0, -1);
    EXPECT_EQ(again.GetGain(later, TRUE, nullptr), 0.0);
    EXPECT_GT(again.GetGain(later, FALSE, nullptr), 1.0);

    auto when = std::filesystem::last_write_time(file);
    // The file's write time is part of the key too. Moving it hides the stored gain without
    // deleting it, and putting it back finds the gain again. The file is shared with other tests,
    // another reason to restore the time.
    std::filesystem::last_write_time(file, when + std::chrono::seconds(30));
    EXPECT_EQ(again.GetGain(track, TRUE, nullptr), 0.0);
    std::filesystem::last_write_time(file, when);
    EXPECT_EQ(again.GetGain(track, TRUE, nullptr), gain);
}

TEST_F(MusicNormTest, LargeStoresUseTheLongCount) {
    TempDir store;
    const std::string db = (store / "MusicNorm.db").string();
    const int count = 70000;
    {
        CMusicNorm norm(db);
        for (int i = 0; i < count; ++i)
            norm.SetGain("k" + std::to_string(i), i * 0.5);
    }
    std::string bytes = ReadFileBytes(db);
    ASSERT_GE(bytes.size(), 6u);
    // 70000 does not fit in 16 bits, so the count is the marker 0xFFFF followed by 32 bits, low
    // byte first: 0x00011170 is 70 11 01 00. The explicit length 6 is needed because the literal
    // contains a zero byte.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\xff\xff\x70\x11\x01\x00", 6));
    CMusicNorm again(db);
    double gain = 0;
    EXPECT_TRUE(again.Lookup("k69999", gain));
    EXPECT_EQ(gain, 69999 * 0.5);
    // The stored gain of 0 has to overwrite the 34999.5 left in the variable by the lookup before.
    EXPECT_TRUE(again.Lookup("k0", gain));
    EXPECT_EQ(gain, 0.0);
}

TEST_F(MusicNormTest, DamagedFilesGiveAnEmptyStore) {
    TempDir store;
    const std::string db = (store / "MusicNorm.db").string();
    {
        CMusicNorm norm(db);
        norm.SetGain("first", 1.25);
        norm.SetGain("second", 0.75);
    }
    const std::string good = ReadFileBytes(db);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The count case claims 4294967295 entries in front of two real ones. The key case has its
    // length field filled with ones through the wider forms, far beyond the 20 characters that
    // follow. Neither number may be believed before the data has been read.
    const Case cases[] = {
        {"empty", ""},
        {"cut in the second entry", good.substr(0, good.size() - 3)},
        {"count beyond the entries", std::string("\xff\xff\xff\xff\xff\xff", 6) + good.substr(2)},
        {"huge key length",
         std::string("\x01\x00\xff\xff\xff\xff\xff\xff\xff", 9) + std::string(20, 'a')},
        {"garbage", std::string(300, '\x93')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged bytes are in place before the store is made, so it has no good entries to
        // fall back on.
        WriteFileBytes(db, c.bytes);
        CMusicNorm norm(db);
        double gain = 0;
        EXPECT_FALSE(norm.Lookup("first", gain));
    }
    std::filesystem::remove(db);
    CMusicNorm missing(db);
    double gain = 0;
    EXPECT_FALSE(missing.Lookup("first", gain));
    // Nothing added: a missing file stays missing.
}

TEST_F(MusicNormTest, LookupsGoOnWhileEntriesAreAdded) {
    TempDir store;
    CMusicNorm norm((store / "MusicNorm.db").string());
    CMusicFile track(P("quiet.wav").c_str());
    const int count = 50000;
    std::atomic<int> published{0};
    std::atomic<int> misses{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            unsigned seed = 12345u + t;
            while (published < count) {
                norm.GetGain(track, TRUE, nullptr);
                int known = published;
                // Nothing is published yet, and the remainder below would divide by zero.
                if (known == 0)
                    continue;
                seed = seed * 1103515245u + 12345u;
                // Picks an index from 0 to known - 1, all of them added before published reached
                // known. A miss is therefore a real loss and not a matter of timing.
                int j = static_cast<int>(seed % known);
                double gain = -1;
                if (!norm.Lookup("k" + std::to_string(j), gain) || gain != j)
                    ++misses;
            }
        });
    }
    for (int i = 0; i < count; ++i) {
        norm.SetGain("k" + std::to_string(i), i);
        // Raised only after SetGain has returned; the other way round, readers could ask for a key
        // not yet added.
        published = i + 1;
    }
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(misses, 0);
}

TEST_F(MusicNormTest, SavesGoToDiskWholeAndFailuresAreReported) {
    TempDir store;
    const std::string db = (store / "MusicNorm.db").string();
    CMusicNorm norm(db);
    norm.SetGain("a", 1.5);
    // The counters are compared as differences, because earlier saves in the same process may have
    // raised them.
    const auto before = pixvane::GetAtomicFileSyncs();
    ASSERT_TRUE(norm.Save());
    const auto after = pixvane::GetAtomicFileSyncs();
    EXPECT_EQ(after.files, before.files + 1);  // the data, then the folder entry
    EXPECT_EQ(after.folders, before.folders + 1);

    // A file that cannot be replaced: FALSE, and nothing is left beside it.
    const auto blockedPath = store / "blocked.db";
    // A folder with something in it stands where the file should go, so it cannot be replaced by a
    // file.
    std::filesystem::create_directories(blockedPath / "inside");
    CMusicNorm blocked(blockedPath.string());
    blocked.SetGain("a", 1.0);
    EXPECT_FALSE(blocked.Save());
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(store.path()))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted; capital letters come before small
    // ones. A leftover temporary file would show up as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"MusicNorm.db", "blocked.db"}), names);
}

TEST_F(MusicNormTest, EntriesAddedWhileASaveRunsAreNotLost) {
    TempDir store;
    const std::string db = (store / "MusicNorm.db").string();
    const int count = 20000;
    {
        CMusicNorm norm(db);
        std::atomic<bool> done{false};
        std::thread adder([&] {
            for (int i = 0; i < count; ++i)
                norm.SetGain("k" + std::to_string(i), i);
            done = true;
        });
        // The adder finishes while one of these saves writes; what that save
        // missed is written when the store goes.
        while (!done)
            norm.Save();
        // The adder uses norm, so it must have ended before the block destroys the store and
        // triggers the last write.
        adder.join();
    }
    // A new store knows only what reached the disk.
    CMusicNorm again(db);
    int missing = 0;
    for (int i = 0; i < count; ++i) {
        double gain = -1;
        // Adds 1 for a key that is absent or has the wrong gain. Lookup runs first, so the
        // comparison sees the value it filled in.
        missing += !again.Lookup("k" + std::to_string(i), gain) || gain != i;
    }
    EXPECT_EQ(missing, 0);
}
