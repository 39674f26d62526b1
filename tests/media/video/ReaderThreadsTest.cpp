#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "media/picture/AnyDecoder.h"
#include "media/video/VideoReaders.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/MediaCommon.h"
#include "platform/media/VideoFileReader.h"
#include "tests/platform/media/VideoClips.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;

namespace {

class ReaderThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterVideoReaders(); }
    TempDir dir;
    std::string Path(const std::string& name) { return (dir / name).string(); }
};

}  // namespace

// A WAV file of `frames` silent 16-bit mono frames at 8 kHz.
std::string SilentWav(int frames) {
    auto le = [](std::string& b, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string b = "RIFF";
    le(b, 36 + 2 * frames, 4);
    b += "WAVEfmt ";
    le(b, 16, 4);
    le(b, 1, 2);
    le(b, 1, 2);
    le(b, 8000, 4);
    le(b, 16000, 4);
    le(b, 2, 2);
    le(b, 16, 2);
    b += "data";
    le(b, 2 * frames, 4);
    b.append(2 * frames, '\0');
    return b;
}

// While one open hangs (on a pipe that gives no data), audio and video
// files open and decode on another thread; the hanging open ends, cancelled,
// once its thread's flag is set and the pipe ends.
TEST_F(ReaderThreadsTest, OpensDoNotWaitOnAnOpenThatHangs) {
    const std::string mpg = Path("clip.mpg"), mp4 = Path("clip.mp4"), wav = Path("quiet.wav");
    const std::string pipe = Path("pipe.wav");
    ASSERT_TRUE(MakeClip(mpg, "-c:v mpeg2video -g 12 -bf 2 -q:v 4"));
    ASSERT_TRUE(MakeClip(mp4, "-c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p"));
    WriteFileBytes(wav, SilentWav(8000));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    std::atomic<bool> stop{false};
    auto hanging = std::async(std::launch::async, [&] {
        pixvane::media::MediaCancelScope scope(&stop);
        pixvane::media::AudioFileReader r;
        const bool opened = r.Open(pipe);
        return std::make_pair(opened, r.LastError());
    });
    // Once the writer end opens, the reader is inside its open, reading.
    int writer = -1;
    for (int i = 0; i < 6000 && writer < 0; ++i) {
        writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(writer, 0) << "the hanging open never started";

    auto others = std::async(std::launch::async, [&] {
        int done = 0;
        pixvane::media::AudioFileReader a;
        int count = 4000;
        if (a.Open(wav) && a.FileLength() == 8000 && a.Read(count) && count > 0)
            ++done;
        for (const std::string& clip : {mpg, mp4}) {
            pixvane::media::VideoFileReader r;
            int stride = 0;
            if (r.Open(clip) && r.GetFrame(20, stride))
                ++done;
        }
        return done;
    });
    const bool finished = others.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    stop = true;
    ::close(writer);  // the hanging read ends; a waiting open would go on now
    EXPECT_TRUE(finished);
    EXPECT_EQ(others.get(), 3);
    const auto [opened, error] = hanging.get();
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, pipe + ": cancelled");
}

// Readers on several threads at once, as the thumbnail loaders and render
// layers use them, two of them on the same file never listed before: each
// gives ffmpeg's frames.
TEST_F(ReaderThreadsTest, ReadersOnManyThreadsGiveTheirFrames) {
    const std::vector<std::string> files = {"clip2.mpg", "clip2.mpg", "mpeg4.avi", "clip.mp4"};
    std::vector<std::vector<std::string>> refs;
    for (const std::string& f : files) {
        const ClipKind* kind = nullptr;
        for (const ClipKind& k : ClipKinds())
            if (f == k.file)
                kind = &k;
        ASSERT_NE(kind, nullptr);
        ASSERT_TRUE(MakeClip(Path(f), *kind));
        refs.push_back(ReferenceFrames(Path(f), 160, 120));
        ASSERT_EQ(refs.back().size(), 40u);
    }
    std::vector<int> right(files.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < files.size(); ++t) {
        threads.emplace_back([&, t] {
            PLAnyDecoder r;
            if (r.OpenFile2(Path(files[t]).c_str()) != 1 || r.GetFrameCount() != 40)
                return;
            for (int i : {0, 1, 2, 39, 17, 5, 30, 31, 12}) {
                int pitch = 0;
                const std::uint8_t* p = r.GetFrame(i, &pitch);
                if (p && FrameDiff(refs[t][i], p, pitch, 160, 120) < 1.0)
                    ++right[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (std::size_t t = 0; t < files.size(); ++t)
        EXPECT_EQ(right[t], 9) << files[t] << " on thread " << t;
}
