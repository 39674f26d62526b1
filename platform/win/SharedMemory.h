#pragma once

// Named shared memory and named semaphores between processes of one user:
// the stand-ins for named file mappings and named events. Objects are made
// with mode 0600 and never over an existing name; opening refuses an object
// that another user owns or that others may read or write.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace pixvane {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory() { Close(); }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Makes a block of size zeroed bytes; FALSE when the name exists. The
    // creator removes the name when it closes.
    bool Create(const std::string& name, std::size_t size);
    // Maps an existing block, which must hold at least size bytes.
    bool Open(const std::string& name, std::size_t size);
    void Close();

    void* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    bool Map(int fd, std::size_t size);

    void* m_data = nullptr;
    std::size_t m_size = 0;
    std::string m_name;
    bool m_owner = false;
};

class NamedSemaphore {
public:
    NamedSemaphore() = default;
    ~NamedSemaphore() { Close(); }
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    // Count 0; FALSE when the name exists. The creator removes the name when
    // it closes.
    bool Create(const std::string& name);
    bool Open(const std::string& name);
    void Close();

    bool Post();
    // Waits without time limit; FALSE on failure.
    bool Wait();
    int Value() const;
    bool IsOpen() const { return m_sem != nullptr; }

private:
    void* m_sem = nullptr;  // sem_t*
    std::string m_name;
    bool m_owner = false;
};

// "/<stem>-<uid>-<32 random hex digits>", a name nobody can guess.
std::string RandomObjectName(const char* stem);

// Whether process pid runs as this process's effective user.
bool IsProcessOfSameUser(pid_t pid);

}  // namespace pixvane
