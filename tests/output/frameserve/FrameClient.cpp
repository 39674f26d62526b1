// A reader of the frame-server channel, as the outside encoder's reader
// would be, for the tests: opens the channel named on the command line and
// runs the requests that follow, one line of output per step.
//
//   frame_client NAME video | audio | frame N | samples N | raw K A B
//                | noreply K | forge K | wait | abort
//                | frames FILE MS | sound FILE ...
//
// frames and sound read the whole video (MS milliseconds between frames)
// or sound into FILE, as an encoder would.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "output/frameserve/IPC.h"

namespace {

std::uint32_t U32(const std::uint8_t* p) {
    return pixvane::ipc::Get32(p);
}

std::uint64_t Fnv(const std::uint8_t* p, std::size_t n) {
    // FNV-1a: XOR the byte in first, then multiply. With no bytes the start value comes back,
    // cbf29ce484222325 in hex, which is the sum printed for a refused frame. The test computes its
    // expected sums the same way, so both must change together.
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for no channel name or a failed open, 1 for a failed request or an incomplete
    // frame run, 3 when forge can't open its objects, 4 for file trouble. Unknown commands are
    // passed over.
    if (argc < 2)
        return 2;
    CIPC channel;
    // The payload size must match the server's; FALSE joins an existing channel and does not
    // create one.
    if (!channel.Open(argv[1], 2000000, FALSE)) {
        std::printf("open=0\n");
        return 2;
    }
    std::vector<std::uint8_t> reply(2000000);
    // One round trip: three 32-bit words go out, then the reply lands in the shared buffer. The
    // length goes in as the buffer's capacity and comes back as the reply's size. A failed send or
    // a -1 ends the whole program, so callers see only answered requests, where 0 means served and
    // 1 refused.
    auto ask = [&](int kind, int a, int b, std::uint32_t* length) {
        std::int32_t req[3] = {kind, a, b};
        if (!channel.Send(req, sizeof req, 0)) {
            std::printf("send=0\n");
            std::exit(1);
        }
        *length = std::uint32_t(reply.size());
        const int code = channel.Receive(reply.data(), length);
        if (code == -1) {
            std::printf("receive=-1\n");
            std::exit(1);
        }
        return code;
    };
    for (int i = 2; i < argc; ++i) {
        const std::string cmd = argv[i];
        // Takes the next argument and moves the loop past it, so it isn't read as a command. A
        // missing one counts as 0.
        auto num = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        std::uint32_t len = 0;
        if (cmd == "video") {
            const int code = ask(2, 0, 0, &len);
            const std::uint8_t* r = reply.data();
            std::printf("video code=%d len=%u size=%u count=%u rate=%u/%u %ux%u bpp=%u\n", code,
                        len, U32(r), U32(r + 4), U32(r + 12), U32(r + 16), U32(r + 20), U32(r + 24),
                        U32(r + 28));
        } else if (cmd == "audio") {
            const int code = ask(3, 0, 0, &len);
            const std::uint8_t* r = reply.data();
            // The length is 64 bits wide, low word at offset 4 and high word at 8. The cast must
            // come before the shift, or the high word would be lost.
            const std::uint64_t samples = U32(r + 4) | std::uint64_t(U32(r + 8)) << 32;
            std::printf(
                "audio code=%d len=%u size=%u length=%llu rate=%u one=%u ch=%u bits=%u "
                "align=%u\n",
                code, len, U32(r), static_cast<unsigned long long>(samples), U32(r + 12),
                U32(r + 16), U32(r + 20), U32(r + 24), U32(r + 28));
        } else if (cmd == "frame") {
            const int n = num();
            const int code = ask(0, n, 0, &len);
            std::printf("frame %d code=%d len=%u sum=%016llx\n", n, code, len,
                        static_cast<unsigned long long>(Fnv(reply.data(), len)));
        } else if (cmd == "samples") {
            const int n = num();
            // The first argument stays 0 because a run continues where the last one ended: after
            // runs of 44100 and 1000 from 88200 samples, 43100 remain.
            const int code = ask(1, 0, n, &len);
            std::printf("samples %d code=%d len=%u\n", n, code, len);
        } else if (cmd == "raw") {
            // Separate declarations fix the order in which the arguments are taken; calls placed
            // directly in the argument list of ask could run in any order.
            const int k = num(), a = num(), b = num();
            const int code = ask(k, a, b, &len);
            std::printf("raw code=%d len=%u\n", code, len);
        } else if (cmd == "noreply") {
            // No reply is collected, so a following wait blocks until one arrives or the channel
            // is aborted.
            std::int32_t req[3] = {num(), 0, 0};
            std::printf("noreply sent=%d\n", channel.Send(req, sizeof req, 0));
        } else if (cmd == "forge") {
            // A request whose header claims far more payload than the block holds.
            const int kind = num();
            pixvane::SharedMemory block;
            pixvane::NamedSemaphore sent, received;
            const std::string name = argv[1];
            // 12 bytes of header and 2000000 of payload. The block is opened directly because the
            // header is to be written by hand.
            if (!block.Open(name, 2000012) || !sent.Open(name + "-cs") ||
                !received.Open(name + "-sr"))
                return 3;
            auto* b = static_cast<std::uint8_t*>(block.Data());
            pixvane::ipc::Put32(b, std::uint32_t(::getpid()));
            pixvane::ipc::Put32(b + 4, 0);
            // The claimed length, 4294967280 bytes, against a payload of 2000000. The request
            // itself starts at offset 12.
            pixvane::ipc::Put32(b + 8, 0xFFFFFFF0u);
            pixvane::ipc::Put32(b + 12, std::uint32_t(kind));
            // Post only after the header is complete, since it lets the other process read the
            // block.
            sent.Post();
            received.Wait();
            len = std::uint32_t(reply.size());
            const int code = channel.Receive(reply.data(), &len);
            std::printf("forge code=%d len=%u\n", code, len);
        } else if (cmd == "frames") {
            std::FILE* out = std::fopen(i + 1 < argc ? argv[++i] : "", "wb");
            const int ms = num();
            if (!out)
                return 4;
            ask(2, 0, 0, &len);
            const std::uint32_t count = U32(reply.data() + 4);
            // Width times height times 3 bytes a pixel: 720x576 gives 1244160. A frame of another
            // size stops the run.
            const std::uint32_t bytes = U32(reply.data() + 20) * U32(reply.data() + 24) * 3;
            for (std::uint32_t n = 0; n < count; ++n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                if (ask(0, int(n), 0, &len) != 0 || len != bytes ||
                    std::fwrite(reply.data(), 1, len, out) != len) {
                    std::printf("frames stopped at %u\n", n);
                    return 1;
                }
            }
            // Buffered data may reach the disk only now, so a full disk can first show here.
            if (std::fclose(out) != 0)
                return 4;
            std::printf("frames %u\n", count);
        } else if (cmd == "sound") {
            std::FILE* out = std::fopen(i + 1 < argc ? argv[++i] : "", "wb");
            if (!out)
                return 4;
            ask(3, 0, 0, &len);
            const std::uint32_t align = U32(reply.data() + 28);
            std::uint64_t total = 0;
            // The test of align comes first, as it guards the remainder against division by zero.
            // The loop normally ends on an empty run, the end of the sound. A full run of 4096
            // samples at align 4 is 16384 bytes and adds 4096 to the total.
            while (align > 0 && ask(1, 0, 4096, &len) == 0 && len > 0 && len % align == 0 &&
                   std::fwrite(reply.data(), 1, len, out) == len)
                total += len / align;
            if (std::fclose(out) != 0)
                return 4;
            std::printf("sound %llu\n", static_cast<unsigned long long>(total));
        } else if (cmd == "wait") {
            len = std::uint32_t(reply.size());
            // Unlike ask, this reports -1 and carries on, so a test can see the abort in the
            // output.
            std::printf("wait code=%d\n", channel.Receive(reply.data(), &len));
        } else if (cmd == "abort") {
            channel.SignalAbort();
            std::printf("abort\n");
        }
        // Output to a pipe is held back in a buffer; flushing shows each finished step even while
        // the next one blocks.
        std::fflush(stdout);
    }
    return 0;
}
