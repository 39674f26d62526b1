/*
 * Callback tables for BufStream, filled with captureless lambdas that find their owner again
 * through the stream's state pointer. A codec can write in two ways: request a scratch buffer,
 * fill it and confirm the bytes used, or hand over finished bytes through copy_bytes. Records
 * travel beside the bytes through aux_info: Collector stores the ones it knows, while TestPipe
 * passes them to the handler set on its reader. In TestPipe both streams share one byte vector and
 * a read offset, so the reader sees written bytes at once.
 */
#pragma once

// Byte streams for driving the codec libraries directly: a sink that keeps
// what it is given (with the records), and a pipe whose writer side feeds a
// reader side the multiplexer takes.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/BufStream.h"

namespace pixvane::test {

struct Collector {
    BufStream bs{};
    std::string bytes;
    std::vector<BsPictureRecord> pictures;
    std::vector<BsAudioRecord> audio;
    int ends = 0;
    std::vector<std::uint8_t> scratch;
    std::uint32_t requested = 0;

    Collector() {
        // The stream points back at this very object, so use the Collector where it was built: a
        // copy would still write into the original.
        bs.state = this;
        bs.writer = 1;
        bs.usable_bytes = [](BufStream*) { return 1u << 30; };
        // The pointer lent here lasts only until the next request, whose resize may move the
        // buffer.
        bs.request = [](BufStream* s, std::uint32_t n) {
            auto* c = static_cast<Collector*>(s->state);
            c->scratch.resize(n);
            return c->scratch.data();
        };
        // Takes just the first n scratch bytes, so n must not exceed the last request: after a
        // request for 100, a confirm of 60 appends 60.
        bs.confirm = [](BufStream* s, std::uint32_t n) {
            auto* c = static_cast<Collector*>(s->state);
            c->bytes.append(reinterpret_cast<const char*>(c->scratch.data()), n);
            return n;
        };
        bs.copy_bytes = [](BufStream* s, std::uint8_t* d, std::uint32_t n) {
            static_cast<Collector*>(s->state)->bytes.append(reinterpret_cast<const char*>(d), n);
            return n;
        };
        bs.chunk_size = [](BufStream*) { return 4096u; };
        // Records are copied out during the call, so info need not outlive it. Codes other than
        // these three are ignored, and the offset and size are not kept.
        bs.aux_info = [](BufStream* s, std::uint32_t, std::uint32_t code, void* info,
                         std::uint32_t) -> std::uint32_t {
            auto* c = static_cast<Collector*>(s->state);
            if (code == kAuxPicture)
                c->pictures.push_back(*static_cast<BsPictureRecord*>(info));
            else if (code == kAuxAudioUnit)
                c->audio.push_back(*static_cast<BsAudioRecord*>(info));
            else if (code == kAuxEndOfStream)
                ++c->ends;
            return 0;
        };
        bs.done = [](BufStream*, int) {};
    }
};

// Writer and reader over one growing buffer; the reader's aux_info is what
// the consumer installs, and the writer forwards to it.
struct TestPipe {
    BufStream writer{}, reader{};
    std::vector<std::uint8_t> data;
    // Offset of the first unread byte in data. Consumed bytes are not erased, so a test can still
    // look at the whole output afterwards.
    std::size_t read = 0;
    std::vector<std::uint8_t> scratch;

    TestPipe() {
        writer.state = reader.state = this;
        writer.writer = 1;
        writer.usable_bytes = [](BufStream*) { return 1u << 30; };
        writer.request = [](BufStream* s, std::uint32_t n) {
            auto* p = static_cast<TestPipe*>(s->state);
            p->scratch.resize(n);
            return p->scratch.data();
        };
        writer.confirm = [](BufStream* s, std::uint32_t n) {
            auto* p = static_cast<TestPipe*>(s->state);
            p->data.insert(p->data.end(), p->scratch.begin(), p->scratch.begin() + n);
            return n;
        };
        writer.copy_bytes = [](BufStream* s, std::uint8_t* d, std::uint32_t n) {
            auto* p = static_cast<TestPipe*>(s->state);
            p->data.insert(p->data.end(), d, d + n);
            return n;
        };
        writer.chunk_size = [](BufStream*) { return 4096u; };
        // Passes the reader's own stream, not the writer's, so the handler finds the stream it was
        // installed on. Until one is installed the result is 0.
        writer.aux_info = [](BufStream* s, std::uint32_t off, std::uint32_t code, void* info,
                             std::uint32_t size) -> std::uint32_t {
            auto* p = static_cast<TestPipe*>(s->state);
            return p->reader.aux_info ? p->reader.aux_info(&p->reader, off, code, info, size) : 0;
        };
        writer.done = [](BufStream*, int) {};
        reader.usable_bytes = [](BufStream* s) {
            auto* p = static_cast<TestPipe*>(s->state);
            return std::uint32_t(p->data.size() - p->read);
        };
        // Gives all n bytes or null, and does not advance: with 10 bytes held and 4 read, 6
        // succeeds and 7 fails. The pointer goes straight into data, so a later write may
        // invalidate it.
        reader.request = [](BufStream* s, std::uint32_t n) -> std::uint8_t* {
            auto* p = static_cast<TestPipe*>(s->state);
            return p->data.size() - p->read >= n ? p->data.data() + p->read : nullptr;
        };
        // Moves on without a check; n must stay within the unread count, or the subtraction in
        // usable_bytes wraps round.
        reader.confirm = [](BufStream* s, std::uint32_t n) {
            static_cast<TestPipe*>(s->state)->read += n;
            return n;
        };
        reader.done = [](BufStream*, int) {};
    }
};

}  // namespace pixvane::test
