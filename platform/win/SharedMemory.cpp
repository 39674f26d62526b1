/*
 * Shares memory and counting semaphores between processes of one user through POSIX named objects.
 * One process creates an object under a name, others open it by that name, and the creator's close
 * removes the name. Both classes begin Create and Open with Close, so an instance holds at most
 * one resource and a failed call leaves nothing mapped or open.
 */
#include "platform/win/SharedMemory.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pixvane {

namespace {

// Only this user, and nobody else may even read it.
bool PrivateToUser(const struct stat& st) {
    // Mode 0600 & 077 is 0 and passes; 0640 & 077 is 040 and fails.
    return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

bool SharedMemory::Create(const std::string& name, std::size_t size) {
    Close();
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    // The umask cannot widen 0600, but make sure no inherited mode does either.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, off_t(size)) != 0) {
        ::close(fd);
        ::shm_unlink(name.c_str());
        return false;
    }
    m_name = name;
    // Set before Map so that Close removes the name if the mapping fails, as it does for size 0.
    m_owner = true;
    if (!Map(fd, size)) {
        Close();
        return false;
    }
    return true;
}

bool SharedMemory::Open(const std::string& name, std::size_t size) {
    Close();
    const int fd = ::shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    // Touching mapped pages past the end of the object raises SIGBUS, so a block that is too small
    // is refused here.
    if (::fstat(fd, &st) != 0 || !PrivateToUser(st) || std::size_t(st.st_size) < size) {
        ::close(fd);
        return false;
    }
    m_name = name;
    return Map(fd, size);
}

bool SharedMemory::Map(int fd, std::size_t size) {
    // The mapping outlives the descriptor, so Map closes fd on success and failure alike and its
    // callers must not.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return false;
    m_data = p;
    m_size = size;
    return true;
}

void SharedMemory::Close() {
    if (m_data)
        ::munmap(m_data, m_size);
    // Only the name goes; processes that have the block mapped keep their memory.
    if (m_owner)
        ::shm_unlink(m_name.c_str());
    m_data = nullptr;
    m_size = 0;
    m_owner = false;
    m_name.clear();
}

bool NamedSemaphore::Create(const std::string& name) {
    Close();
    sem_t* s = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0u);
    if (s == SEM_FAILED)
        return false;
    m_sem = s;
    m_name = name;
    m_owner = true;
    return true;
}

bool NamedSemaphore::Open(const std::string& name) {
    Close();
    // glibc keeps named semaphores as files of the shared-memory folder.
    struct stat st {};
    // "/x" becomes "/dev/shm/sem.x"; without a slash, npos + 1 is 0 and the whole name is used.
    const std::string file = "/dev/shm/sem." + name.substr(name.rfind('/') + 1);
    if (::stat(file.c_str(), &st) != 0 || !PrivateToUser(st))
        return false;
    sem_t* s = ::sem_open(name.c_str(), 0);
    if (s == SEM_FAILED)
        return false;
    m_sem = s;
    m_name = name;
    return true;
}

void NamedSemaphore::Close() {
    if (m_sem)
        ::sem_close(static_cast<sem_t*>(m_sem));
    if (m_owner)
        ::sem_unlink(m_name.c_str());
    m_sem = nullptr;
    m_owner = false;
    m_name.clear();
}

bool NamedSemaphore::Post() {
    return m_sem && ::sem_post(static_cast<sem_t*>(m_sem)) == 0;
}

bool NamedSemaphore::Wait() {
    if (!m_sem)
        return false;
    // A signal handler can interrupt the wait with EINTR; that is no failure, so it waits again.
    while (::sem_wait(static_cast<sem_t*>(m_sem)) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

int NamedSemaphore::Value() const {
    int v = 0;
    if (!m_sem || ::sem_getvalue(static_cast<sem_t*>(m_sem), &v) != 0)
        return 0;
    return v;
}

std::string RandomObjectName(const char* stem) {
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += std::size_t(n);
        else if (errno != EINTR)
            break;
    }
    std::string name = "/" + std::string(stem) + "-" + std::to_string(::geteuid()) + "-";
    char hex[3];
    for (unsigned char b : bytes) {
        // The 02 keeps a leading zero (10 gives "0a"), so 16 bytes make 32 digits.
        std::snprintf(hex, sizeof hex, "%02x", b);
        name += hex;
    }
    return name;
}

bool IsProcessOfSameUser(pid_t pid) {
    if (pid <= 0)
        return false;
    struct stat st {};
    const std::string dir = "/proc/" + std::to_string(pid);
    // The owner of the process's /proc folder tells its user; for a process that is gone the stat
    // fails and the answer is false.
    return ::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

}  // namespace pixvane
