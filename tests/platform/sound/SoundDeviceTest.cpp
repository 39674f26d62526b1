/*
 * Checks the DirectSound-style device by what it plays, where its cursor stands and which calls it
 * refuses. Most tests run on the silent output, which consumes sound at the real rate, so timing
 * can be checked without hardware. The order of calls is fixed: create the device, set the
 * cooperative level with a window, create a buffer, fill it between Lock and Unlock, then Play.
 * The last test lets the environment choose the output and only asks that the cursor moves.
 */
#include "platform/sound/SoundDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/Window.h"

namespace {

using namespace std::chrono_literals;

// Exists to supply the window handle that SetCooperativeLevel insists on; a null handle is
// refused.
class Window : public CMsgTarget {
public:
    Window() { CreateHandle(); }
    ~Window() override { DestroyWindow(); }
};

// Derives the two dependent fields so that they agree with the rest: 44100 Hz, 2 channels and 16
// bits give frames of 2 * 16 / 8 = 4 bytes and 176400 bytes a second.
WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// The description keeps the pointer, not a copy, so the format must outlive its use in
// CreateSoundBuffer.
DSBUFFERDESC Desc(WAVEFORMATEX* format, DWORD bytes) {
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_GETCURRENTPOSITION2;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = format;
    return d;
}

class SilentDevice : public testing::Test {
protected:
    void SetUp() override {
        // Must come before DirectSoundCreate, since the output is chosen there. The setting stays
        // in the process after the test.
        setenv("PIXVANE_SOUND", "silent", 1);
        ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
        ASSERT_EQ(device->GetOutputKind(), SoundOutputKind::Silent);
    }
    void TearDown() override {
        if (device)
            device->Release();
    }

    // TearDown runs before the fixture's members are destroyed, so the device is released while
    // its window still exists.
    Window window;
    IDirectSound* device = nullptr;
};

TEST_F(SilentDevice, LoopsTheRingAtTheRealRateAndHoldsStillWhenStopped) {
    std::mutex mutex;
    std::vector<std::int16_t> played;
    // The monitor gets the bytes as they are played, while the test thread goes on, so both sides
    // take the mutex around played. Samples are 16 bits, hence bytes / 2 new elements.
    device->SetMonitor([&](IDirectSoundBuffer*, const std::uint8_t* data, std::size_t bytes) {
        std::lock_guard lock(mutex);
        const std::size_t at = played.size();
        played.resize(at + bytes / 2);
        std::memcpy(played.data() + at, data, bytes);
    });
    ASSERT_EQ(device->SetCooperativeLevel(window.GetSafeHwnd(), DSSCL_NORMAL), DS_OK);
    WAVEFORMATEX format = Pcm(8000, 1, 16);
    const DWORD frames = 4000;  // half a second
    DSBUFFERDESC desc = Desc(&format, frames * 2);
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void* part1;
    void* part2;
    DWORD bytes1, bytes2;
    ASSERT_EQ(buffer->Lock(0, frames * 2, &part1, &bytes1, &part2, &bytes2, 0), DS_OK);
    ASSERT_EQ(bytes1, frames * 2);
    ASSERT_EQ(part2, nullptr);
    // Every sample holds its own frame number, so a skipped, repeated or misplaced stretch shows
    // up in the final comparison. 3999 fits easily in 16 bits.
    for (DWORD i = 0; i < frames; ++i)
        static_cast<std::int16_t*>(part1)[i] = static_cast<std::int16_t>(i);
    ASSERT_EQ(buffer->Unlock(part1, bytes1, nullptr, 0), DS_OK);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::this_thread::sleep_for(600ms);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t heard;
    {
        std::lock_guard lock(mutex);
        heard = played.size();
    }
    // The lower bound is loose for a busy machine: 0.6 s at 8000 Hz is 4800 samples, and 70% of
    // that is 3360. The upper bound uses the measured time, as the sleep may overrun: 0.62 s
    // allows 5208.
    EXPECT_GT(heard, 0.6 * 8000 * 0.7);
    EXPECT_LT(heard, seconds * 8000 * 1.05);
    DWORD cursor = 0;
    buffer->GetCurrentPosition(&cursor, nullptr);
    // The cursor counts bytes within the ring. If 4800 samples were heard, 4800 % 4000 = 800
    // frames, which is byte 1600.
    EXPECT_EQ(cursor, heard % frames * 2);
    std::this_thread::sleep_for(30ms);
    DWORD later = 0;
    buffer->GetCurrentPosition(&later, nullptr);
    EXPECT_EQ(later, cursor);

    // Playing again goes on from the cursor.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::this_thread::sleep_for(100ms);
    buffer->Release();
    std::lock_guard lock(mutex);
    EXPECT_GT(played.size(), heard);
    // One unbroken ramp is expected across the ring's wrap and across the Stop and second Play:
    // sample 4000 is 0 again, and sample 4800 is 800 whether or not playback paused there.
    for (std::size_t k = 0; k < played.size(); ++k)
        ASSERT_EQ(played[k], static_cast<std::int16_t>(k % frames)) << "sample " << k;
}

TEST_F(SilentDevice, LockHandsOutTheWrapAsTwoPartsAndRefusesMisuse) {
    WAVEFORMATEX format = Pcm(8000, 1, 16);
    DSBUFFERDESC desc = Desc(&format, 8000);
    IDirectSoundBuffer* buffer = nullptr;
    // The description itself is good; creation fails because no cooperative level has been set
    // yet.
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);
    ASSERT_EQ(device->SetCooperativeLevel(window.GetSafeHwnd(), DSSCL_NORMAL), DS_OK);

    struct BadBuffer {
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT expected;
    };
    WAVEFORMATEX misaligned = Pcm(8000, 2, 16);
    misaligned.nBlockAlign = 2;
    // Each row is meant to fail for one reason. 8001 bytes are 2667 whole 3-byte frames, so only
    // the 24-bit format is at fault; 8002 bytes leave 2 over after 4-byte frames; 2 bytes are
    // whole 8-bit frames, yet still refused.
    const BadBuffer bad[] = {
        {Pcm(8000, 1, 24), 8001, DSERR_BADFORMAT},
        {misaligned, 8000, DSERR_BADFORMAT},
        {Pcm(8000, 2, 16), 8002, DSERR_INVALIDPARAM},  // not whole frames
        {Pcm(8000, 1, 8), 2, DSERR_INVALIDPARAM},
    };
    // Taken by value because Desc needs a pointer to a format that isn't const.
    for (BadBuffer b : bad) {
        DSBUFFERDESC d = Desc(&b.format, b.bytes);
        EXPECT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), b.expected) << b.bytes;
        EXPECT_EQ(buffer, nullptr);
    }

    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void* p1;
    void* p2;
    DWORD n1, n2;
    // Only 8000 - 7900 = 100 bytes remain before the end, so the other 200 come from the start of
    // the ring.
    ASSERT_EQ(buffer->Lock(7900, 300, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 200u);
    // A second Lock is refused while the first is held. It gets the same output variables, and the
    // memset calls below count on the refusal leaving them as they were.
    EXPECT_EQ(buffer->Lock(0, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDCALL);
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, n2);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DSERR_INVALIDPARAM);

    // Locking from 0 shows the ring in storage order: the wrapped 200 bytes come first, and the
    // 100 bytes written before the wrap stand at the very end.
    ASSERT_EQ(buffer->Lock(0, 8000, &p1, &n1, &p2, &n2, 0), DS_OK);
    const auto* all = static_cast<const std::uint8_t*>(p1);
    EXPECT_EQ(all[0], 0x22);
    EXPECT_EQ(all[199], 0x22);
    EXPECT_EQ(all[200], 0);  // a new buffer is silent
    EXPECT_EQ(all[7899], 0);
    EXPECT_EQ(all[7900], 0x11);
    // Zero bytes written is a valid way to end a lock that was only used for reading.
    EXPECT_EQ(buffer->Unlock(p1, 0, nullptr, 0), DS_OK);

    // Offsets run from 0 to 7999, so the buffer's size is already out of range.
    EXPECT_EQ(buffer->Lock(8000, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 8001, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_INVALIDPARAM);  // buffers always loop
    EXPECT_EQ(buffer->SetCurrentPosition(8000), DSERR_INVALIDPARAM);
    // A frame is 2 bytes here, so position 3 is rounded down to 2.
    ASSERT_EQ(buffer->SetCurrentPosition(3), DS_OK);
    DWORD cursor;
    buffer->GetCurrentPosition(&cursor, nullptr);
    EXPECT_EQ(cursor, 2u);  // whole frames
    buffer->Release();

    // 8-bit sound is silent at 0x80.
    WAVEFORMATEX eight = Pcm(8000, 1, 8);
    DSBUFFERDESC d8 = Desc(&eight, 100);
    ASSERT_EQ(device->CreateSoundBuffer(&d8, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(static_cast<const std::uint8_t*>(p1)[50], 0x80);
    buffer->Unlock(p1, 0, nullptr, 0);
    buffer->Release();
}

// Without a choice, PortAudio plays when it has an output and the silent
// device otherwise; asked for, PortAudio is there or refused.
TEST(SoundDevice, ChoosesTheOutputByTheEnvironment) {
    Window window;
    IDirectSound* device = nullptr;
    setenv("PIXVANE_SOUND", "portaudio", 1);
    // The answer depends on the machine, so both outcomes are accepted; it then predicts what the
    // default choice below must be.
    const HRESULT asked = DirectSoundCreate(nullptr, &device, nullptr);
    ASSERT_TRUE(asked == DS_OK || asked == DSERR_NODRIVER) << asked;
    const bool hasPortAudio = asked == DS_OK;
    if (device)
        device->Release();
    unsetenv("PIXVANE_SOUND");
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    EXPECT_EQ(device->GetOutputKind(),
              hasPortAudio ? SoundOutputKind::PortAudio : SoundOutputKind::Silent);

    // Whichever it is, it plays: the cursor moves.
    ASSERT_EQ(device->SetCooperativeLevel(window.GetSafeHwnd(), DSSCL_NORMAL), DS_OK);
    WAVEFORMATEX format = Pcm(44100, 2, 16);
    DSBUFFERDESC desc = Desc(&format, 44100 * 4);
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD cursor = 0;
    // Polls because a real output may take a while to start; the deadline keeps a stuck cursor
    // from hanging the test.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (cursor == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
        buffer->GetCurrentPosition(&cursor, nullptr);
    }
    EXPECT_GT(cursor, 0u);
    buffer->Release();
    device->Release();
}

}  // namespace
