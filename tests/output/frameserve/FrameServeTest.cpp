// The frame server answering a reader in another process over shared memory:
// the records, frames and sample runs it serves, the requests it refuses,
// and how aborts and cancels end both sides.
#include "output/frameserve/FrameServe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "output/frameserve/IPC.h"
#include "tests/support/TestSources.h"
#include "tests/support/Tools.h"

using namespace pixvane::test;

namespace {

std::string Client(const std::string& channel, const std::string& commands) {
    return RunCapture(std::string(FRAME_CLIENT) + " '" + channel + "' " + commands);
}

std::string Sum(const std::vector<BYTE>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (BYTE b : bytes)
        h = (h ^ b) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Frame index of a source as the server must send it: rows as they lie in
// memory, 3 bytes a pixel.
std::string ExpectedFrame(IVideoSrc& source, int index) {
    int w = 0, h = 0, stride = 0;
    source.GetFrameSize(&w, &h);
    const BYTE* p = source.GetFrame(index, &stride);
    const int step = stride < 0 ? -stride : stride, bytes = source.GetBitsPerPixel() / 8;
    std::vector<BYTE> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.insert(out.end(), p + y * step + x * bytes, p + y * step + x * bytes + 3);
    return Sum(out);
}

class Percents : public IProgress {
public:
    explicit Percents(int stopAt = -1) : m_stopAt(stopAt) {}
    BOOL SetProgress(int percent) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(percent);
        return m_stopAt < 0 || percent < m_stopAt;
    }
    std::vector<int> Values() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_values;
    int m_stopAt;
};

// Starts serving on a fresh channel and answers its name once it exists.
std::string Serve(CFrameServe& serve, IVideoSrc* video, IAudioSrc* sound, IProgress* progress,
                  std::string name = CIPC::MakeName()) {
    serve.Setup(name.c_str(), video, sound, progress);
    EXPECT_TRUE(serve.Start(nullptr));
    serve.WaitReady();
    return name;
}

bool EndsWithin(CFrameServe& serve, int ms) {
    for (int i = 0; i < ms / 10 && serve.IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !serve.IsRunning();
}

struct RateCase {
    double rate;
    const char* expected;
};

TEST(FrameServe, ServesRecordsFramesAndSamplesAndRefusesHostileRequests) {
    for (const RateCase& rc : {RateCase{25.0, "25/1"}, RateCase{29.97, "30000/1001"}}) {
        SCOPED_TRACE(rc.expected);
        MovingFrames video(720, 576, rc.rate, 20);
        MovingFrames reference(720, 576, rc.rate, 20);
        Tone tone(2.0);
        Percents progress;
        CFrameServe serve;
        const std::string name = Serve(serve, &video, &tone, &progress);

        const std::string out =
            Client(name,
                   "video audio frame 0 frame 7 frame 20 frame -1 frame 2147483647 samples 44100 "
                   "samples 2000000 samples -5 samples 1000 raw 1 0 500000 forge 2 abort");
        const std::string expected =
            std::string("video code=0 len=32 size=32 count=20 rate=") + rc.expected +
            " 720x576 bpp=24\n"
            "audio code=0 len=32 size=32 length=88200 rate=44100 one=1 ch=2 bits=16 align=4\n"
            "frame 0 code=0 len=1244160 sum=" +
            ExpectedFrame(reference, 0) +
            "\n"
            "frame 7 code=0 len=1244160 sum=" +
            ExpectedFrame(reference, 7) +
            "\n"
            // Beyond the frames, negative, and far out: empty, code 1.
            "frame 20 code=1 len=0 sum=cbf29ce484222325\n"
            "frame -1 code=1 len=0 sum=cbf29ce484222325\n"
            "frame 2147483647 code=1 len=0 sum=cbf29ce484222325\n"
            "samples 44100 code=0 len=176400\n"
            // A run that cannot fit the payload, or a negative one: refused.
            "samples 2000000 code=1 len=0\n"
            "samples -5 code=1 len=0\n"
            "samples 1000 code=0 len=4000\n"  // the refused runs read nothing
            // The largest run that fits (500,000 frames): the rest of the tone.
            "raw code=0 len=172400\n"
            // A header claiming 4 GB of request is read as what the block holds.
            "forge code=0 len=32\n"
            "abort\n";
        EXPECT_EQ(out, expected);
        EXPECT_TRUE(EndsWithin(serve, 5000));  // the reader's abort ends the serving
        EXPECT_EQ(serve.StopAndWait(), 0u);
        EXPECT_EQ(tone.GetPosition(), 88200);
        EXPECT_FALSE(serve.IsCancelled());
        EXPECT_EQ(progress.Values(), (std::vector<int>{0, 35, 100, 0, 100}));
    }
}

TEST(FrameServe, WithoutSoundAnswersTheDefaultRecordAndEmptyRuns) {
    MovingFrames video(352, 288, 25.0, 3), reference(352, 288, 25.0, 3);
    CFrameServe serve;
    const std::string name = Serve(serve, &video, nullptr, nullptr);
    EXPECT_EQ(Client(name, "audio samples 1000 frame 2"),
              "audio code=0 len=32 size=32 length=0 rate=44100 one=1 ch=2 bits=16 align=4\n"
              "samples 1000 code=0 len=0\n"
              "frame 2 code=0 len=304128 sum=" +
                  ExpectedFrame(reference, 2) + "\n");
    serve.Abort();
    EXPECT_TRUE(EndsWithin(serve, 5000));
    serve.StopAndWait();
}

// The channel belongs to this user alone: its objects are 0600 under a
// fresh name per run, a taken name is not reused, and a reader refuses a
// block others could read.
TEST(FrameServe, ChannelIsPrivateToTheRun) {
    MovingFrames video(64, 48, 25.0, 3);
    CFrameServe serve;
    const std::string name = CIPC::MakeName();
    EXPECT_NE(name, CIPC::MakeName());
    serve.Setup(name.c_str(), &video, nullptr, nullptr);
    ASSERT_TRUE(serve.Start(nullptr));
    serve.WaitReady();
    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    ASSERT_EQ(::stat(("/dev/shm/sem." + name.substr(1) + "-abort").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CFrameServe second;  // the same name a second time
    Serve(second, &video, nullptr, nullptr, name);
    EXPECT_TRUE(EndsWithin(second, 5000));
    EXPECT_EQ(second.StopAndWait(), DWORD(-1));
    EXPECT_NE(second.GetEndText().find(name), std::string::npos) << second.GetEndText();
    EXPECT_EQ(Client(name, "video"),
              "video code=0 len=32 size=32 count=3 rate=25/1 64x48 bpp=24\n");

    serve.Abort();
    EXPECT_TRUE(EndsWithin(serve, 5000));
    serve.StopAndWait();
    EXPECT_NE(::stat(("/dev/shm" + name).c_str(), &st), 0);  // names removed

    // A block with the right name but open to others.
    const std::string open = CIPC::MakeName();
    const int fd = ::shm_open(open.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0644);
    ASSERT_EQ(::ftruncate(fd, 2000012), 0);
    ::close(fd);
    CIPC client;
    EXPECT_FALSE(client.Open(open.c_str(), 2000000, FALSE));
    ::shm_unlink(open.c_str());
    EXPECT_EQ(Client(CIPC::MakeName(), "video"), "open=0\n");
    EXPECT_TRUE(pixvane::IsProcessOfSameUser(::getpid()));
    EXPECT_FALSE(pixvane::IsProcessOfSameUser(0));
    EXPECT_FALSE(pixvane::IsProcessOfSameUser(-1));
}

// Aborting the task wakes a reader that waits for a reply; a sink that
// cancels ends the serving and aborts the channel.
TEST(FrameServe, AbortAndCancelEndBothSides) {
    {
        MovingFrames video(64, 48, 25.0, 3);
        Percents progress;
        CFrameServe serve;
        const std::string name = Serve(serve, &video, nullptr, &progress);
        std::string out;
        std::thread reader([&] { out = Client(name, "frame 0 noreply 9 wait"); });
        // The frame's progress report says the reader is connected; the
        // request without a reply follows at once.
        for (int i = 0; i < 1000 && progress.Values().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The reader waits without a time-out: only the abort can end it.
        serve.Abort();
        reader.join();
        EXPECT_EQ(out.substr(out.find('\n') + 1), "noreply sent=1\nwait code=-1\n") << out;
        EXPECT_TRUE(EndsWithin(serve, 5000));
        serve.StopAndWait();
        EXPECT_FALSE(serve.IsCancelled());
    }
    {
        MovingFrames video(64, 48, 25.0, 20);
        Percents progress(50);
        CFrameServe serve;
        const std::string name = Serve(serve, &video, nullptr, &progress);
        const std::string out = Client(name, "frame 5 frame 10 frame 11");
        EXPECT_EQ(out.substr(0, out.find(" sum")), "frame 5 code=0 len=9216");
        // Frame 10 is served, then the cancel aborts the channel.
        EXPECT_NE(out.find("frame 10 code=0 len=9216"), std::string::npos) << out;
        EXPECT_EQ(out.substr(out.rfind("sum=") + 21), "send=0\n") << out;
        EXPECT_TRUE(EndsWithin(serve, 5000));
        serve.StopAndWait();
        EXPECT_TRUE(serve.IsCancelled());
        EXPECT_EQ(progress.Values(), (std::vector<int>{25, 50}));
    }
}

}  // namespace
