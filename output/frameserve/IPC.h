#pragma once

// The frame-server channel: one shared block that carries one message at a
// time, and semaphores that hand it back and forth. Block layout (little
// endian): sender's process id (4), code (4), payload length (4), payload.
//
// Every name derives from the channel name, which the server makes at
// random per run (MakeName), so the channel is private to that run; all
// objects are the user's own with mode 0600 and a client refuses any other.
// Payload lengths read from the block are never trusted beyond its capacity.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/SharedMemory.h"
#include "platform/win/Types.h"

namespace pixvane::ipc {

// Little-endian 32-bit fields of the block and its messages.
inline void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

}  // namespace pixvane::ipc

class CIPC {
public:
    enum : std::uint32_t { kHeaderSize = 12 };

    CIPC();
    virtual ~CIPC();
    CIPC(const CIPC&) = delete;
    CIPC& operator=(const CIPC&) = delete;

    // The server makes the block of capacity + 12 bytes and its semaphores
    // (FALSE when the name is taken); a client opens them. FALSE on failure.
    BOOL Open(const char* name, std::uint32_t capacity, BOOL server);
    // Writes one message and waits for the peer's receipt: TRUE then, FALSE
    // when the conversation was aborted or the data does not fit (nothing is
    // sent then).
    BOOL Send(const void* data, std::uint32_t length, int code);
    // Waits for the peer's message; copies at most *length bytes of it and
    // sets *length to its payload length. The message's code, or -1 when
    // the conversation was aborted or the block does not hold a message from
    // a peer of this user.
    int Receive(void* buffer, std::uint32_t* length);
    // Ends the conversation for both sides, for good.
    void SignalAbort();
    BOOL IsAborted() const;

    std::uint32_t GetCapacity() const { return m_capacity; }

    static std::string MakeName();

private:
    // Waits for sem or the abort; TRUE for sem.
    bool WaitFor(pixvane::NamedSemaphore& sem);
    std::uint8_t* Block() const { return static_cast<std::uint8_t*>(m_block.Data()); }

    BOOL m_server = FALSE;
    std::uint32_t m_pid = 0;
    std::uint32_t m_capacity = 0;
    pixvane::SharedMemory m_block;
    // Client sent, client received, server sent, server received, abort.
    pixvane::NamedSemaphore m_doneCS, m_doneCR, m_doneSS, m_doneSR, m_abort;
};
