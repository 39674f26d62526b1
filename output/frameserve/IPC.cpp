/*
 * Carries messages both ways through one shared block, with the sender's process id, a code and a
 * length ahead of the payload. Send fills the block, posts one semaphore and waits for the
 * receipt; Receive waits for that post, copies and posts the receipt, so the sender does not go on
 * before the peer has taken the message. Each direction has its own pair of semaphores, and the
 * fifth carries the abort.
 */
#include "output/frameserve/IPC.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

using pixvane::ipc::Get32;
using pixvane::ipc::Put32;

CIPC::CIPC() = default;
CIPC::~CIPC() = default;

std::string CIPC::MakeName() {
    return pixvane::RandomObjectName("pxvn-frames");
}

BOOL CIPC::Open(const char* name, std::uint32_t capacity, BOOL server) {
    if (!name || !*name || name[0] != '/' || std::strchr(name + 1, '/') || capacity == 0 ||
        capacity > 0x7FFFFFFF - kHeaderSize)
        return FALSE;
    m_server = server;
    m_pid = std::uint32_t(::getpid());
    m_capacity = capacity;
    const std::string base = name;
    const std::size_t size = std::size_t(capacity) + kHeaderSize;
    // Each entry pairs with the suffix at the same index below.
    pixvane::NamedSemaphore* sems[] = {&m_doneCS, &m_doneCR, &m_doneSS, &m_doneSR, &m_abort};
    const char* suffix[] = {"-cs", "-cr", "-ss", "-sr", "-abort"};
    if (!(server ? m_block.Create(base, size) : m_block.Open(base, size)))
        return FALSE;
    for (int i = 0; i < 5; ++i) {
        const std::string semName = base + suffix[i];
        if (!(server ? sems[i]->Create(semName) : sems[i]->Open(semName))) {
            // One failure closes everything, so a failed Open leaves no half-made channel behind.
            for (auto* s : sems)
                s->Close();
            m_block.Close();
            return FALSE;
        }
    }
    if (server)
        Put32(Block(), m_pid);  // no message from the peer yet
    return TRUE;
}

BOOL CIPC::IsAborted() const {
    return m_abort.Value() > 0;
}

bool CIPC::WaitFor(pixvane::NamedSemaphore& sem) {
    // The abort is a count that only ever rises; SignalAbort also posts every
    // hand-over semaphore so that a side waiting on one wakes and sees it.
    if (IsAborted())
        return false;
    if (!sem.Wait())
        return false;
    return !IsAborted();
}

BOOL CIPC::Send(const void* data, std::uint32_t length, int code) {
    if (!m_block.Data())
        return FALSE;
    if (!data)
        length = 0;
    if (length > m_capacity)
        return FALSE;
    std::uint8_t* b = Block();
    // All fields and the payload must be in place before the post, which lets the peer read them.
    Put32(b, m_pid);
    Put32(b + 4, std::uint32_t(code));
    Put32(b + 8, length);
    if (length)
        std::memcpy(b + kHeaderSize, data, length);
    (m_server ? m_doneSS : m_doneCS).Post();
    return WaitFor(m_server ? m_doneCR : m_doneSR) ? TRUE : FALSE;
}

int CIPC::Receive(void* buffer, std::uint32_t* length) {
    if (!m_block.Data() || !WaitFor(m_server ? m_doneCS : m_doneSS))
        return -1;
    const std::uint8_t* b = Block();
    const std::uint32_t sender = Get32(b);
    // A block still carrying our own id holds no message from the peer; the
    // server also wants the sender to run as this user.
    if (sender == m_pid || (m_server && !pixvane::IsProcessOfSameUser(pid_t(sender))))
        return -1;
    const int code = int(Get32(b + 4));
    // The length comes from shared memory that the peer writes, so it is held to the block's
    // capacity.
    const std::uint32_t payload = std::min(Get32(b + 8), m_capacity);
    const std::uint32_t wanted = length ? *length : 0;
    const std::uint32_t n = std::min(wanted, payload);
    if (n && buffer)
        std::memcpy(buffer, b + kHeaderSize, n);
    // The caller learns the full payload length, which can exceed what was copied: a 12-byte
    // buffer and a 32-byte message give 12 bytes and a *length of 32.
    if (length)
        *length = payload;
    (m_server ? m_doneSR : m_doneCR).Post();
    return code;
}

void CIPC::SignalAbort() {
    if (!m_abort.IsOpen())
        return;
    m_abort.Post();
    for (auto* s : {&m_doneCS, &m_doneCR, &m_doneSS, &m_doneSR})
        s->Post();
}
