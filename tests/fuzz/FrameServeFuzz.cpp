// The frame server's side of its channel: whatever a peer puts in the shared
// block (any code, a payload length up to 4 GB, requests of any kind, index
// and count), the server answers within the block's capacity or ends the
// conversation, and never reads its sources out of range.
//
// An input is the peer's messages, each: payload bytes given (1), code (4),
// payload length claimed (4), the payload bytes. The peer writes the block
// itself under the id of this process's parent (a process of this user that
// is not the server), waits for the receipt, and reads the reply that the
// request's kind calls for. The first byte picks the sources' formats.

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/render/VideoSrc.h"
#include "media/audio/AudioSrc.h"
#include "output/frameserve/FrameServe.h"
#include "output/frameserve/IPC.h"
#include "platform/win/SharedMemory.h"
#include "tests/fuzz/Fuzz.h"

namespace pixvane::fuzz {

namespace {

using ipc::Get32;
using ipc::Put32;

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Frames of a pattern; the stride may be padded or negative (bottom-up).
class Frames : public IVideoSrc {
public:
    Frames(int w, int h, int bpp, int stride, int count)
        : m_w(w), m_h(h), m_bpp(bpp), m_stride(stride), m_count(count) {
        const int step = std::abs(stride);
        m_pixels.resize(std::size_t(step) * h);
        for (std::size_t i = 0; i < m_pixels.size(); ++i)
            m_pixels[i] = BYTE(i * 7 + i / step);
    }
    double GetFrameRate() override { return 25.0; }
    void GetFrameSize(int* w, int* h) override {
        *w = m_w;
        *h = m_h;
    }
    int GetBitsPerPixel() override { return m_bpp; }
    int GetFrameCount() override { return m_count; }
    const BYTE* GetFrame(int index, int* stride) override {
        if (index < 0 || index >= m_count)
            Fault("frame " + std::to_string(index) + " read outside the source");
        *stride = m_stride;  // negative: bottom-up, still from the lowest address
        return m_pixels.data();
    }

private:
    int m_w, m_h, m_bpp, m_stride, m_count;
    std::vector<BYTE> m_pixels;
};

class Samples : public IAudioSrc {
public:
    Samples(int channels, int bits) : IAudioSrc(44100, channels, bits) {}
    BOOL Open() override { return TRUE; }
    void Close() override {}
    std::int64_t GetLength() override { return 22050; }
    std::int64_t Seek(std::int64_t pos, int) override { return m_pos = pos; }
    std::int64_t GetPosition() override { return m_pos; }
    std::uint8_t* Read(int* count) override {
        if (*count < 0)
            Fault("a negative run read from the source");
        const int n = int(std::min<std::int64_t>(*count, GetLength() - m_pos));
        *count = std::max(n, 0);
        if (n <= 0)
            return nullptr;
        m_buf.assign(std::size_t(n) * GetBlockAlign(), 0x55);
        m_pos += n;
        return m_buf.data();
    }

private:
    std::int64_t m_pos = 0;
    std::vector<std::uint8_t> m_buf;
};

// The peer's end of the channel, opened on the objects the server made.
struct Peer {
    SharedMemory block;
    NamedSemaphore cs, cr, ss, sr, abort;

    bool Open(const std::string& name) {
        return block.Open(name, std::size_t(CFrameServe::kPayloadCapacity) + CIPC::kHeaderSize) &&
               cs.Open(name + "-cs") && cr.Open(name + "-cr") && ss.Open(name + "-ss") &&
               sr.Open(name + "-sr") && abort.Open(name + "-abort");
    }
    std::uint8_t* Data() { return static_cast<std::uint8_t*>(block.Data()); }
    void Abort() {
        abort.Post();
        for (NamedSemaphore* s : {&cs, &cr, &ss, &sr})
            s->Post();
    }
};

// Takes the semaphore once it is posted; false when the server has ended
// instead (it ends the conversation on an abort or a message it refuses).
bool Await(NamedSemaphore& sem, CFrameServe& serve) {
    while (sem.Value() == 0) {
        if (!serve.IsRunning())
            return sem.Value() > 0 && sem.Wait();
        std::this_thread::yield();
    }
    return sem.Wait();
}

Bytes Message(std::uint32_t code, const std::vector<std::int32_t>& words,
              std::uint32_t claimed = 0xFFFFFFFF) {
    Bytes out(9);
    out[0] = std::uint8_t(words.size() * 4);
    Put32(out.data() + 1, code);
    Put32(out.data() + 5, claimed != 0xFFFFFFFF ? claimed : std::uint32_t(words.size() * 4));
    for (std::int32_t w : words) {
        std::uint8_t b[4];
        Put32(b, std::uint32_t(w));
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

}  // namespace

void Init() {
    // The worker's end state and the waits go through the message core,
    // which needs an application's event loop on the main thread.
    static int argc = 1;
    static char name[] = "fuzz_frameserve";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> out;
    for (std::uint8_t format : {0, 1, 2}) {
        Bytes s = {format};
        for (const Bytes& m : {Message(0, {2, 0, 0}), Message(0, {3, 0, 0}), Message(0, {0, 3, 0}),
                               Message(0, {0, 9, 0}), Message(0, {1, 0, 1000}),
                               Message(0, {1, 0, -1}), Message(0, {0, -2, 0}),
                               Message(0, {7, 0, 0}), Message(0, {1, 0, 500000}, 0xFFFFFFF0u)})
            s.insert(s.end(), m.begin(), m.end());
        out.push_back(std::move(s));
    }
    return out;
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return false;
    static const struct {
        int w, h, bpp, stride;
    } kFormats[] = {{64, 48, 32, -64 * 4}, {48, 32, 24, 48 * 3}, {40, 30, 24, 128}};
    const auto& f = kFormats[data[0] % std::size(kFormats)];
    Frames video(f.w, f.h, f.bpp, f.stride, 10);
    Samples sound(data[0] & 4 ? 1 : 2, data[0] & 8 ? 8 : 16);

    CFrameServe serve;
    const std::string name = CIPC::MakeName();
    serve.Setup(name.c_str(), &video, &sound, nullptr);
    if (!serve.Start(nullptr))
        Fault("the server does not start");
    serve.WaitReady();
    Peer peer;
    if (!serve.IsServing() || !peer.Open(name))
        Fault("the channel cannot be opened");

    const std::uint32_t capacity = CFrameServe::kPayloadCapacity;
    const std::uint32_t self = std::uint32_t(::getpid());
    std::uint8_t* b = peer.Data();
    int replies = 0;
    std::size_t at = 1;
    while (at + 9 <= size) {
        const std::size_t given = std::min<std::size_t>(data[at], size - at - 9);
        Put32(b, std::uint32_t(::getppid()));
        std::memcpy(b + 4, data + at + 1, 8);
        std::memcpy(b + CIPC::kHeaderSize, data + at + 9, given);
        at += 9 + given;
        // What the server takes as its request: the first 12 bytes of the
        // payload it reads, which may reach past what was written.
        std::uint8_t request[12] = {};
        std::memcpy(request, b + CIPC::kHeaderSize,
                    std::min<std::uint32_t>(sizeof request, std::min(Get32(b + 8), capacity)));
        const std::int32_t kind = std::int32_t(Get32(request));
        peer.cs.Post();
        if (!Await(peer.sr, serve))
            break;  // the server ended the conversation
        if (kind < 0 || kind > 3)
            continue;  // no reply
        if (!Await(peer.ss, serve))
            break;
        const std::uint32_t length = Get32(b + 8), code = Get32(b + 4);
        if (Get32(b) != self || length > capacity || code > 1 || (kind >= 2 && length != 32))
            Fault("a reply of kind " + std::to_string(kind) + " with code " + std::to_string(code) +
                  " and length " + std::to_string(length));
        ++replies;
        peer.cr.Post();
    }
    peer.Abort();
    serve.StopAndWait();
    return replies > 0;
}

}  // namespace pixvane::fuzz
