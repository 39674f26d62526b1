/*
 * A byte queue whose writer and reader streams share one ring buffer. Each end asks for a
 * contiguous block with its request function and then moves its index with confirm, or does both
 * in one copy call. Bytes below the ring's start form a margin that makes a block contiguous even
 * when it straddles the ring's end. Nothing here waits: a request that cannot be met returns null.
 */
#include "output/encode/Fifo.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

RingBuffer* RingOf(BufStream* s) {
    return static_cast<FifoBlock*>(s->state)->ring;
}

// Equal indexes mean empty. With start 3, end 11, read 9 and write 5, the ring holds 2 + 2 = 4
// bytes and has room for 8 - 1 - 4 = 3.
std::uint32_t Available(const RingBuffer* r) {
    return r->write >= r->read ? r->write - r->read : (r->end - r->read) + (r->write - r->start);
}

// Free room; one byte always stays free so that a full ring never looks empty.
std::uint32_t Room(const RingBuffer* r) {
    const std::uint32_t ring = r->end - r->start;
    return ring - 1 - Available(r);
}

// --- writer ---

std::uint32_t WriterUsable(BufStream* s) {
    return Room(RingOf(s));
}

std::uint8_t* WriterRequest(BufStream* s, std::uint32_t n) {
    RingBuffer* r = RingOf(s);
    if (n > Room(r))
        return nullptr;
    const std::uint32_t tail = r->end - r->write;
    // While write is below read, the free room is one piece, and the check above has already shown
    // that n fits.
    if (r->write < r->read || n <= tail) {
        r->lastRequest = r->write;
        return r->storage + r->write;
    }
    // Straddling the end: the first tail bytes go into the margin just below
    // the ring's start and are moved to the end on confirm.
    if (tail > r->start)
        return nullptr;
    // lastRequest tells WriterConfirm where the block lies, so confirm must follow before another
    // request. With start 3, end 11, read 7 and write 9, a request for 4 returns index 1: two
    // bytes in the margin and two at the ring's start.
    r->lastRequest = r->start - tail;
    return r->storage + r->lastRequest;
}

std::uint32_t WriterConfirm(BufStream* s, std::uint32_t n) {
    RingBuffer* r = RingOf(s);
    // Only the margin bytes need moving; the rest were written in place. In the example above,
    // indexes 1 and 2 move to 9 and 10, and write becomes 1 + 4 = 5. A confirm shorter than the
    // margin part leaves write before the end.
    if (r->lastRequest < r->start) {
        const std::uint32_t inMargin = r->start - r->lastRequest;
        const std::uint32_t moved = n < inMargin ? n : inMargin;
        std::memmove(r->storage + r->write, r->storage + r->lastRequest, moved);
        r->write = n < inMargin ? r->write + n : r->lastRequest + n;
    } else {
        r->write += n;
    }
    if (r->write == r->end)
        r->write = r->start;
    r->lastRequest = r->write;
    return n;
}

std::uint32_t WriterCopy(BufStream* s, std::uint8_t* data, std::uint32_t n) {
    RingBuffer* r = RingOf(s);
    const std::uint32_t room = Room(r);
    // Takes as much as fits and returns that amount, whereas ReaderCopy takes all or nothing.
    if (n > room)
        n = room;
    std::uint32_t first = r->end - r->write;
    if (first > n)
        first = n;
    std::memcpy(r->storage + r->write, data, first);
    std::memcpy(r->storage + r->start, data + first, n - first);
    r->write += n;
    if (r->write >= r->end)
        r->write = r->start + (r->write - r->end);
    r->lastRequest = r->write;
    return n;
}

std::uint32_t WriterChunk(BufStream* s) {
    return RingOf(s)->start;
}

// Passes the call to whatever hook the reader end carries; the one CreateFifo installs answers 0.
std::uint32_t WriterAux(BufStream* s, std::uint32_t offset, std::uint32_t code, void* info,
                        std::uint32_t size) {
    BufStream* reader = &static_cast<FifoBlock*>(s->state)->reader;
    return reader->aux_info ? reader->aux_info(reader, offset, code, info, size) : 0;
}

// Closing one end frees nothing, as both ends live in the same block; FreeFifo releases them
// together.
void NoDone(BufStream*, int) {}

// --- reader ---

std::uint32_t ReaderUsable(BufStream* s) {
    return Available(RingOf(s));
}

std::uint8_t* ReaderRequest(BufStream* s, std::uint32_t n) {
    RingBuffer* r = RingOf(s);
    if (n > Available(r))
        return nullptr;
    if (r->write >= r->read || r->end - r->read >= n)
        return r->storage + r->read;
    // Wrapped: the part before the end goes into the margin below start.
    const std::uint32_t part = r->end - r->read;
    if (part > r->start)
        return nullptr;
    // Puts the ring's last bytes directly below those at its start. This cannot clash with a
    // writer's block in the margin: the writer uses it only while write >= read, the reader only
    // while write < read. The read index does not move, so a request can be repeated.
    std::memcpy(r->storage + r->start - part, r->storage + r->read, part);
    return r->storage + r->start - part;
}

std::uint32_t ReaderConfirm(BufStream* s, std::uint32_t n) {
    RingBuffer* r = RingOf(s);
    const std::uint32_t avail = Available(r);
    // Clamped so that read cannot pass write, which would make the ring look nearly full.
    if (n > avail)
        n = avail;
    r->read += n;
    if (r->read >= r->end)
        r->read = r->start + (r->read - r->end);
    return n;
}

std::uint32_t ReaderCopy(BufStream* s, std::uint8_t* out, std::uint32_t n) {
    RingBuffer* r = RingOf(s);
    if (n > Available(r))
        return 0;
    std::uint32_t first = r->end - r->read;
    if (first > n)
        first = n;
    std::memcpy(out, r->storage + r->read, first);
    std::memcpy(out + first, r->storage + r->start, n - first);
    return ReaderConfirm(s, n);
}

std::uint32_t ReaderAux(BufStream*, std::uint32_t, std::uint32_t, void*, std::uint32_t) {
    return 0;
}

}  // namespace

RingBuffer* CreateRing(std::uint32_t capacity, std::uint32_t margin, std::uint32_t elementSize) {
    if (capacity < margin || elementSize == 0)
        return nullptr;
    // A request of at most margin bytes that straddles the end has at most margin - 1 of them
    // before it, so that much is enough. Capacity 8 and margin 4 give start 3, end 11 and 7 usable
    // bytes.
    const std::uint32_t kept = margin ? margin - 1 : 0;
    auto* ring = new (std::nothrow) RingBuffer{};
    if (!ring)
        return nullptr;
    ring->storageSize = elementSize * (capacity + kept);
    ring->storage = static_cast<std::uint8_t*>(std::malloc(ring->storageSize));
    if (!ring->storage) {
        delete ring;
        return nullptr;
    }
    ring->elementSize = elementSize;
    ring->start = ring->read = ring->write = ring->lastRequest = kept;
    ring->end = capacity + kept;
    return ring;
}

void FreeRing(RingBuffer* ring) {
    if (!ring)
        return;
    std::free(ring->storage);
    delete ring;
}

FifoBlock* CreateFifo(std::uint32_t capacity, std::uint32_t margin) {
    RingBuffer* ring = CreateRing(capacity, margin, 1);
    if (!ring)
        return nullptr;
    auto* fifo = new (std::nothrow) FifoBlock{};
    if (!fifo) {
        FreeRing(ring);
        return nullptr;
    }
    fifo->ring = ring;
    // Both ends share the chunk size and the state; the rest is their own.
    auto end = [fifo](BufStream& b, auto usable, auto request, auto confirm, auto copy, auto aux,
                      int writer) {
        b.usable_bytes = usable;
        b.request = request;
        b.confirm = confirm;
        b.copy_bytes = copy;
        b.chunk_size = WriterChunk;
        b.aux_info = aux;
        b.done = NoDone;
        b.writer = writer;
        // RingOf and WriterAux cast state back to FifoBlock, so both ends must carry the block
        // itself, not the ring.
        b.state = fifo;
    };
    end(fifo->writer, WriterUsable, WriterRequest, WriterConfirm, WriterCopy, WriterAux, 1);
    end(fifo->reader, ReaderUsable, ReaderRequest, ReaderConfirm, ReaderCopy, ReaderAux, 0);
    return fifo;
}

void FreeFifo(FifoBlock* fifo) {
    if (!fifo)
        return;
    FreeRing(fifo->ring);
    delete fifo;
}
