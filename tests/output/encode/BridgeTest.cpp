// The MPEG engine choice and the outside encoder bridge, driven by a small
// shell-script encoder the tests write: it reads the job, finds the channel
// in the frame-server file, reads frames and sound with frame_client and
// encodes them with ffmpeg (or fails, or hangs, as a case asks).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "services/RegString.h"
#include "services/Settings.h"
#include "output/encode/McMpgEngine.h"
#include "output/encode/MpgEngine.h"
#include "output/encode/TMpgEngine.h"
#include "tests/support/TestSources.h"
#include "tests/support/Tools.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

// What the stand-in encoder does after reading its job. "frames MS" reads
// every frame (MS milliseconds apart) into frames.raw, "sound" the sound
// into sound.raw. Frames come bottom-up, as the album source holds them.
const char* const kWriteDvdVideo =
    "frames 0 || exit 6\n"
    "ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s \"$(value Video.Width)x$(value "
    "Video.Height)\" -r 25 -i \"$raw/frames.raw\" -vf vflip -c:v mpeg2video "
    "-b:v 6000k -maxrate 8000k -bufsize 1835008 -f mpeg2video -y \"$out\" || exit 7";
// Raw files carry no header, so size, rate and sample layout stand on the command line and must
// match the sources of the VCD test. Status 6 means that reading from the channel failed, 7 that
// ffmpeg did.
const char* const kWriteVcdStream =
    "frames 0 && sound || exit 6\n"
    "ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s 352x288 -r 25 -i \"$raw/frames.raw\" "
    "-f s16le -ar 44100 -ac 2 -i \"$raw/sound.raw\" -vf vflip -target pal-vcd -y \"$out\" "
    "|| exit 7";

// An executable script in dir that records its job, process id, the
// frame-server file's mode and the channel named in it there.
fs::path MakeEncoder(const TempDir& dir, const std::string& action) {
    // The script stands in the root of dir and keeps its records there as seen.*, so a test that
    // puts its output in a subfolder can list that folder without them.
    const fs::path script = dir / "encoder.sh";
    // Wrong arguments end with status 9 and a missing frame-server file with 8. Mode and channel
    // name are noted before the action runs, since the engine removes that file afterwards.
    // value() matches only "key=" with no space before the sign and strips the single quotes.
    // Carriage returns go first, so the tests can look for lines ending in a plain newline.
    WriteFileBytes(script,
                   "#!/bin/sh\n"
                   "[ \"$1\" = /batch ] && [ \"$2\" = /close ] || exit 9\n"
                   "raw=$(dirname \"$0\")\n"
                   "seen=\"$raw/seen\"\n"
                   "echo $$ > \"$seen.pid\"\n"
                   "tr -d '\\r' < \"$3\" > \"$seen.job\"\n"
                   "value() { sed -n \"s/^JOB\\.$1=//p\" \"$seen.job\" | tr -d \"'\"; }\n"
                   "out=$(value Output.File)\n"
                   "source=$(value Video.Source)\n"
                   "[ -f \"$source\" ] || exit 8\n"
                   "stat -c %a \"$source\" > \"$seen.mode\"\n"
                   "channel=$(cat \"$source\")\n"
                   "echo \"$channel\" > \"$seen.channel\"\n"
                   "frames() { '" FRAME_CLIENT
                   "' \"$channel\" frames \"$raw/frames.raw\" $1 "
                   ">> \"$seen.client\"; }\n"
                   "sound() { '" FRAME_CLIENT
                   "' \"$channel\" sound \"$raw/sound.raw\" "
                   ">> \"$seen.client\"; }\n" +
                       action + "\n");
    // Without the execute bit the search for an encoder would refuse the script.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// The bridge, counting how often it starts and stops serving.
class Bridge : public CTMpgEngine {
public:
    // Raised before the base class is called, so an attempt to start counts even if it fails.
    int started = 0;
    int stopped = 0;

protected:
    BOOL StartServing(const std::string& file, IVideoSrc* video, IAudioSrc* sound,
                      IProgress* progress) override {
        ++started;
        return CTMpgEngine::StartServing(file, video, sound, progress);
    }
    void StopServing() override {
        ++stopped;
        CTMpgEngine::StopServing();
    }
};

// Answers FALSE from stopAt percent on; called from the frame server's
// worker while frames are served.
class Sink : public IProgress {
public:
    explicit Sink(int stopAt = -1) : m_stopAt(stopAt) {}
    BOOL SetProgress(int percent) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stored before the answer is given, so after a cancel Last returns the very percent that
        // was refused.
        m_last = percent;
        return m_stopAt < 0 || percent < m_stopAt;
    }
    int Last() {
        // The value is written on the server's worker and read on the test's thread, hence the
        // lock on both sides.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }

private:
    std::mutex m_mutex;
    int m_stopAt;
    // Stays -1 until a first report arrives.
    int m_last = -1;
};

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The channel the encoder found in the frame-server file is gone.
void ExpectChannelGone(const TempDir& dir) {
    const std::string channel = Trimmed(ReadFileBytes(dir / "seen.channel"));
    // rfind with position 0 tests for a prefix. An empty or odd channel name stops the helper
    // here; otherwise the check below could pass for a path that never existed.
    ASSERT_EQ(channel.rfind("/pxvn-frames-", 0), 0u) << channel;
    // Linux shows POSIX shared memory objects as files in /dev/shm. The name brings its own
    // leading slash, so the two are simply joined.
    EXPECT_FALSE(fs::exists("/dev/shm" + channel)) << channel;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // The order of a directory listing is unspecified; sorting makes the comparison with a fixed
    // list hold.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Tries settings that must be refused and one that must be taken: an absolute path to an
// executable regular file.
TEST(OutsideEncoder, OnlyOurOwnSettingNamesAnExecutableProgram) {
    TempDir dir;
    const fs::path script = MakeEncoder(dir, "exit 0");
    WriteFileBytes(dir / "plain.sh", "#!/bin/sh\n");
    // This names the same runnable script as the accepted case, so only its relative form can be
    // the reason for refusing it.
    const std::string relative = fs::relative(script, fs::current_path()).string();
    struct Case {
        std::string setting;
        bool found;
    } cases[] = {
        {"", false},
        {(dir / "missing.sh").string(), false},
        {(dir / "plain.sh").string(), false},  // not executable
        {dir.str(), false},                    // a folder
        {relative, false},                     // would follow the working folder
        {script.string(), true},
    };
    for (const Case& c : cases) {
        WriteSettingString("TMpgEnc", c.setting.c_str());
        // Starts non-empty to prove that a refusal clears the caller's string and does not just
        // leave it alone.
        std::string path = "x";
        EXPECT_EQ(FindExternalEncoder(&path), c.found ? TRUE : FALSE) << c.setting;
        EXPECT_EQ(path, c.found ? c.setting : "") << c.setting;
    }
    std::string folder;
    GetProgramFolder(folder);
    // The value under this key must name the library in the program's own folder, whatever encoder
    // setting the last case left.
    EXPECT_EQ(CRegString("Software\\VFPlugin\\Pixvane", "").GetValue(), folder + "JQZvfapi.so");
}

// Covers both halves of building a job: reading the user's override file, then applying variables
// and overrides to single lines.
TEST(OutsideEncoder, JobLinesTakeVariablesAndOverrides) {
    TempDir dir;
    CTMpgEngine bridge;
    // A braced value may run over a line end, which becomes one space, and it stops before the
    // closing brace, so " tail" is dropped. The line without an equals sign is ignored, and blanks
    // around a plain value are trimmed.
    WriteFileBytes(dir / "over.txt",
                   "Video.Bitrate={8000\r\n9000} tail\r\nno equals\r\n"
                   "Audio.Bitrate={224}\nAudio.Bitrate = 192 \n");
    ASSERT_TRUE(bridge.ReadJobOverrides((dir / "over.txt").c_str()));
    // Keys gain the "JOB." prefix on reading, so they match the job's lines directly. The opening
    // brace stays in the value and the closing one does not.
    EXPECT_EQ(bridge.GetOverrides().at("JOB.Video.Bitrate"), "{8000 9000");
    EXPECT_EQ(bridge.GetOverrides().at("JOB.Audio.Bitrate"), "192") << "a later line wins";
    EXPECT_EQ(bridge.GetOverrides().size(), 2u);
    EXPECT_FALSE(bridge.ReadJobOverrides((dir / "none.txt").c_str()));

    // Read again so that the cases below do not depend on what the failed read left behind.
    bridge.ReadJobOverrides((dir / "over.txt").c_str());
    // Only the width is set. The height line in the table shows that an unknown variable is left
    // as it stands.
    bridge.SetVariable("$$VIDEO_WIDTH", "720");
    struct Case {
        const char* line;
        const char* becomes;
        // TRUE tells the caller that the overridden value opened a block with "<" that goes on
        // over the next lines, which must be dropped too. "<224>" closes on its own line, so it
        // gives FALSE.
        BOOL skip;
    } cases[] = {
        {"JOB.Video.Width='$$VIDEO_WIDTH'", "JOB.Video.Width='720'", FALSE},
        {"JOB.Video.Width = $$VIDEO_WIDTH ", "JOB.Video.Width = 720 ", FALSE},
        {"JOB.Video.Height=$$VIDEO_HEIGHT", "JOB.Video.Height=$$VIDEO_HEIGHT", FALSE},
        {"JOB.Video.Bitrate=<", "JOB.Video.Bitrate = {8000 9000", TRUE},
        {"JOB.Audio.Bitrate=<224>", "JOB.Audio.Bitrate = 192", FALSE},
        {"[Job]", "[Job]", FALSE},
        {"", "", FALSE},
    };
    for (const Case& c : cases) {
        // SubstituteLine edits its argument in place, so it gets a copy.
        std::string line = c.line;
        EXPECT_EQ(bridge.SubstituteLine(line), c.skip) << c.line;
        EXPECT_EQ(line, c.becomes);
    }
}

// The encoder reads every served frame; its video, multiplexed with our
// sound, has them all.
TEST(OutsideEncoder, DvdVideoIsEncodedOutsideAndMultiplexedWithOurSound) {
    TempDir dir;
    WriteSettingString("TMpgEnc", MakeEncoder(dir, kWriteDvdVideo).c_str());
    WriteFileBytes(dir / "over.txt", "Video.Bitrate={8000\n9000}\n");
    WriteSettingString("TMpgEncDvdPAL", (dir / "over.txt").c_str());
    // A folder of its own lets the test demand that the target is the only file left there.
    fs::create_directories(dir / "out");
    const fs::path target = dir / "out" / "X.MPG";
    // 25 frames at 25 per second last as long as the one-second tone.
    MovingFrames video(720, 576, 25.0, 25);
    Tone tone(1.0);
    Sink sink;
    Bridge bridge;
    // The second argument is the TV standard, with 1 for the 25-frame, 576-line kind, and the
    // third asks for a wide picture.
    bridge.SetFormat(kFormatDvd, 1, FALSE);
    ASSERT_EQ(bridge.Encode(&video, &tone, nullptr, target.c_str(), &sink), 0) << bridge.GetError();
    EXPECT_EQ(bridge.started, 1);
    EXPECT_EQ(bridge.stopped, 1);
    EXPECT_EQ(FilesIn(dir / "out"), std::vector<std::string>{"X.MPG"}) << "no .MPV, .atv or .tbe";
    KeepForLooking(target);

    const std::string job = ReadFileBytes(dir / "seen.job");
    // The newline added in the search makes the end of the line count, so "Width=720" cannot match
    // a longer number. The overridden bitrate has blanks around its equals sign, unlike the lines
    // taken over from the template. The empty audio source shows that the encoder is given no
    // sound here.
    for (const std::string& line :
         {"JOB.Output.File='" + (dir / "out" / "X.MPV").string() + "'",
          "JOB.Video.Source='" + (dir / "out" / "X.MPV.atv").string() + "'",
          std::string("JOB.Audio.Source=''"), std::string("JOB.Video.Width=720"),
          std::string("JOB.Video.Height=576"),
          std::string("JOB.Output.StreamType=MPEG_OutputStreamType_VideoOnly"),
          std::string("JOB.GOP.MaxFrameCount=15"), std::string("JOB.Video.Bitrate = {8000 9000"),
          std::string("JOB.Audio.Bitrate=224")})
        EXPECT_NE(job.find(line + "\n"), std::string::npos) << line << "\n" << job;
    EXPECT_EQ(job.find("Rate=6000"), std::string::npos) << "the overridden block is skipped";
    // Whoever can read this file learns the channel's name, so only its owner may.
    EXPECT_EQ(ReadFileBytes(dir / "seen.mode"), "600\n");
    // The log has no sound line: the encoder fetched pictures only, and the sound found below was
    // added by the bridge.
    EXPECT_EQ(ReadFileBytes(dir / "seen.client"), "frames 25\n");
    ExpectChannelGone(dir);

    auto p = Probe(target.string(), "-count_frames");
    const int v = ProbeIndex(p, "video");
    // Stops before a missing stream's negative index is used for the lookups.
    ASSERT_GE(v, 0);
    EXPECT_EQ(ProbeValue(p, v, "codec_name"), "mpeg2video");
    EXPECT_EQ(ProbeValue(p, v, "nb_read_frames"), "25");
    EXPECT_GE(ProbeIndex(p, "audio"), 0);
}

// For VCD the encoder delivers the finished program stream, so it fetches both picture and sound
// through the channel and writes straight to the target.
TEST(OutsideEncoder, VcdStreamsComeWholeFromTheEncoder) {
    TempDir dir;
    WriteSettingString("TMpgEnc", MakeEncoder(dir, kWriteVcdStream).c_str());
    const fs::path target = dir / "V.MPG";
    MovingFrames video(352, 288, 25.0, 25);
    Tone tone(1.0);
    Bridge bridge;
    bridge.SetFormat(kFormatVcd, 1, FALSE);
    ASSERT_EQ(bridge.Encode(&video, &tone, nullptr, target.c_str(), nullptr), 0)
        << bridge.GetError();
    const std::string job = ReadFileBytes(dir / "seen.job");
    EXPECT_NE(job.find("JOB.Output.StreamType=MPEG_OutputStreamType_System_VideoAudio\n"),
              std::string::npos);
    // The frame-server file is named after the target itself, as there is no separate video file
    // in between. For DVD the name came from X.MPV.
    EXPECT_NE(job.find("JOB.Audio.Source='" + target.string() + ".atv'\n"), std::string::npos);
    EXPECT_NE(job.find("JOB.Video.AspectRatio=8\n"), std::string::npos);
    // The target shares its folder with the script and its records, so the leftovers are looked
    // for by name and not by listing.
    EXPECT_FALSE(fs::exists(target.string() + ".atv"));
    EXPECT_FALSE(fs::exists(target.string() + ".tbe"));
    // One second of the tone is 44100 samples per channel, counted once for both channels.
    EXPECT_EQ(ReadFileBytes(dir / "seen.client"), "frames 25\nsound 44100\n");
    ExpectChannelGone(dir);
    KeepForLooking(target);
    auto p = Probe(target.string(), "-count_frames");
    EXPECT_EQ(p["format.format_name"], "mpeg");
    EXPECT_EQ(ProbeValue(p, ProbeIndex(p, "video"), "nb_read_frames"), "25");
    EXPECT_EQ(ProbeValue(p, ProbeIndex(p, "audio"), "sample_rate"), "44100");
}

// A cancel comes from the progress sink while the encoder reads frames
// (one every 50 ms; the sink stops at 40 %, frame 10 of 25): the channel is
// aborted and the encoder, which would hang, is ended with what it started.
TEST(OutsideEncoder, FailuresAndCancelLeaveNothingBehind) {
    // Most actions end or break the encoder on purpose; the last two rows never reach it, because
    // their path cannot be written into a job.
    struct Case {
        const char* what;
        std::string action;
        std::string outName;
        // Percent at which the sink refuses; -1 lets the run go on.
        int stopAt;
        int result;
        const char* error;  // part of the error text
    } cases[] = {
        {"exit status", "exit 3", "X.MPG", -1, 2, "ended with status 3"},
        {"no output", "exit 0", "X.MPG", -1, 2, "wrote no output"},
        {"cut short", "echo partial > \"$out\"; kill -9 $$", "X.MPG", -1, 2, "signal 9"},
        // An encoder left to run would leave its mark beside the output.
        {"cancel while reading",
         "echo partial > \"$out\"; frames 50 || sleep 30; touch \"$out.waited\"; exit 0",
         "X.MPG", 40, 1, ""},
        {"quote in path", kWriteDvdVideo, "it's.MPG", -1, 2, "cannot be written into"},
        {"line end in path", kWriteDvdVideo, "a\nb.MPG", -1, 2, "cannot be written into"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so seen.pid can come only from this case's encoder.
        TempDir dir;
        WriteSettingString("TMpgEnc", MakeEncoder(dir, c.action).c_str());
        fs::create_directories(dir / "out");
        MovingFrames video(720, 576, 25.0, 25);
        Tone tone(1.0);
        Sink sink(c.stopAt);
        Bridge bridge;
        bridge.SetFormat(kFormatDvd, 1, FALSE);
        // What stood at a refused path before is not the encoder's to remove.
        const bool refused = std::string(c.error) == "cannot be written into";
        // Puts a file at the refused path, so the listing below can show that cleaning up did not
        // take it away.
        if (refused)
            WriteFileBytes(dir / "out" / c.outName, "older");
        EXPECT_EQ(bridge.Encode(&video, &tone, nullptr, (dir / "out" / c.outName).c_str(), &sink),
                  c.result);
        EXPECT_NE(std::string(bridge.GetError()).find(c.error), std::string::npos)
            << bridge.GetError();
        EXPECT_EQ(FilesIn(dir / "out"),
                  refused ? std::vector<std::string>{c.outName} : std::vector<std::string>{});
        // Even a refused path passes through StartServing once and gets its matching StopServing.
        EXPECT_EQ(bridge.started, 1);
        EXPECT_EQ(bridge.stopped, 1);
        // The last report must be the refused one; a later percent would mean that serving went on
        // after the cancel.
        if (c.stopAt >= 0) {
            EXPECT_EQ(sink.Last(), c.stopAt);
        }
        if (fs::exists(dir / "seen.pid")) {
            // Its process group empties once the killed reader is reaped.
            const pid_t pid = std::stoi(ReadFileBytes(dir / "seen.pid"));
            // Signal 0 sends nothing and only asks whether the target exists, and a negative id
            // means a whole process group, here the one led by the script. The wait lasts at most
            // 200 * 10 ms = 2 seconds.
            for (int i = 0; i < 200 && ::kill(-pid, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_NE(::kill(-pid, 0), 0) << "the encoder and what it started are gone";
            ExpectChannelGone(dir);
        } else {
            // Without a pid file the script did not start, which is right only for a path refused
            // beforehand.
            EXPECT_TRUE(refused) << "the encoder never ran";
        }
    }
}

// The configured encoder would end with status 3, so success, no start of serving and no pid file
// together show that the bridge was passed over.
TEST(OutsideEncoder, AOneFrameSourceGoesToTheBuiltInEngine) {
    TempDir dir;
    WriteSettingString("TMpgEnc", MakeEncoder(dir, "exit 3").c_str());
    MovingFrames still(352, 288, 25.0, 1);
    Bridge bridge;
    bridge.SetFormat(kFormatVcd, 1, FALSE);
    EXPECT_EQ(bridge.Encode(&still, nullptr, nullptr, (dir / "still.mpg").c_str(), nullptr), 0)
        << bridge.GetError();
    EXPECT_EQ(bridge.started, 0);
    EXPECT_FALSE(fs::exists(dir / "seen.pid"));
}

TEST(MpgEngine, ChoosesTheEngineAtEachEncodeAndKeepsItsError) {
    TempDir dir;
    CMpgEngine engine;
    // No engine exists before the first encode, so there is no error text either, not even an
    // empty one.
    EXPECT_EQ(engine.GetError(), nullptr);
    MovingFrames video(352, 288, 25.0, 10);
    engine.SetFormat(kFormatVcd, 1, FALSE);

    // "Encoder" = 1 without an encoder: the built-in pipeline, silently.
    WriteSettingInt("Encoder", 1);
    // This needs the "TMpgEnc" setting to name no usable program at this point, or the bridge
    // would be chosen.
    ASSERT_EQ(engine.Encode(&video, nullptr, nullptr, (dir / "a.mpg").c_str(), nullptr), 0)
        << engine.GetError();
    EXPECT_NE(dynamic_cast<CMcMpgEngine*>(engine.GetEngine()), nullptr);
    EXPECT_TRUE(fs::exists(dir / "a.mpg"));

    // With one: the bridge, and its error text until the next encode.
    WriteSettingString("TMpgEnc", MakeEncoder(dir, "exit 3").c_str());
    CMpgEncodeEngine* first = nullptr;
    EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, (dir / "b.mpg").c_str(), nullptr), 2);
    // Fetched only after Encode, because that call picks the engine; a pointer from an earlier
    // encode must not be relied on.
    first = engine.GetEngine();
    EXPECT_NE(dynamic_cast<CTMpgEngine*>(first), nullptr);
    EXPECT_STRNE(engine.GetError(), "");

    // Settings changed between encodes reach the next engine.
    WriteSettingInt("Encoder", 0);
    // "TMpgEnc" still names the script, so the switch back comes from "Encoder" = 0 alone. Format,
    // TV standard, width and stream kind all differ from before, which lets the checks below tell
    // new settings from old ones.
    engine.SetFormat(kFormatSvcd, 0, TRUE);
    engine.SetElementaryStreams(TRUE);
    MovingFrames svcd(480, 480, 30000.0 / 1001, 10);
    EXPECT_EQ(engine.Encode(&svcd, nullptr, nullptr, (dir / "c.m2v").c_str(), nullptr), 0)
        << engine.GetError();
    // The getters below go through this pointer, so a null or a wrong engine ends the test here.
    ASSERT_NE(dynamic_cast<CMcMpgEngine*>(engine.GetEngine()), nullptr);
    EXPECT_EQ(engine.GetEngine()->GetFormat(), kFormatSvcd);
    EXPECT_EQ(engine.GetEngine()->GetTvStandard(), 0);
    EXPECT_TRUE(engine.GetEngine()->IsWide());
    EXPECT_FALSE(engine.GetEngine()->IsProgramStream());
}
