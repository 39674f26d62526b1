#pragma once

// The in-memory FIFO between a codec stage and the multiplexer: a ring with a
// linear margin in front of it, and a writer and a reader BufStream over it.
// The margin lets the writer get up to a margin's worth of contiguous room
// across the end of the ring, and lets the reader see wrapped data in one
// piece, without a second buffer.

#include <cstdint>

#include "platform/codec/BufStream.h"

struct RingBuffer {
    std::uint8_t* storage;
    std::uint32_t storageSize;  // bytes
    std::uint32_t elementSize;
    std::uint32_t start;  // the margin is [0, start), the ring [start, end)
    std::uint32_t read;
    std::uint32_t write;  // read == write means empty
    std::uint32_t end;
    std::uint32_t lastRequest;  // position of the writer's last request
};

struct FifoBlock {
    BufStream writer;
    BufStream reader;
    RingBuffer* ring;
};

// Null when capacity < margin. The margin kept is margin - 1 (a margin
// argument of 4097 keeps 4096).
RingBuffer* CreateRing(std::uint32_t capacity, std::uint32_t margin, std::uint32_t elementSize);
void FreeRing(RingBuffer* ring);

FifoBlock* CreateFifo(std::uint32_t capacity, std::uint32_t margin);
void FreeFifo(FifoBlock* fifo);
