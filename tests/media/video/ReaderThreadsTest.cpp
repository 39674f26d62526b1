#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "media/picture/AnyDecoder.h"
#include "media/video/VideoReaders.h"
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

// Video files open and decode while another thread holds the lock of the
// media conversion library's opening: the video readers do not take it.
TEST_F(ReaderThreadsTest, OpeningDoesNotWaitOnTheConversionLock) {
    const std::string mpg = Path("clip.mpg"), mp4 = Path("clip.mp4");
    ASSERT_TRUE(MakeClip(mpg, "-c:v mpeg2video -g 12 -bf 2 -q:v 4"));
    ASSERT_TRUE(MakeClip(mp4, "-c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p"));
    std::unique_lock<std::mutex> held(pixvane::media::MediaOpenLock());
    auto opened = std::async(std::launch::async, [&] {
        int frames = 0;
        for (const std::string& clip : {mpg, mp4}) {
            pixvane::media::VideoFileReader r;
            int stride = 0;
            if (r.Open(clip) && r.GetFrame(20, stride))
                ++frames;
        }
        return frames;
    });
    const bool done = opened.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.unlock();  // lets a reader that waits for it finish
    EXPECT_TRUE(done);
    EXPECT_EQ(opened.get(), 2);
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
