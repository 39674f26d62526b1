/*
 * Builds new file content in a uniquely named temporary and swaps it in with rename. Open makes
 * the temporary, Write appends, ReadAt and WriteAt work on bytes already there, and Commit syncs,
 * closes, renames and syncs the folder, in that order. m_fd and m_temp say what is still to be
 * cleaned up. Failures other than ReadAt's go through Fail, which keeps the first error and drops
 * the temporary.
 */
#include "platform/win/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pixvane {
namespace {

std::atomic<unsigned long> g_fileSyncs{0};
std::atomic<unsigned long> g_folderSyncs{0};

// The umask without changing it: umask() can only be read by setting it,
// which would race with other threads creating files.
mode_t CurrentUmask() {
    // Used when the status file cannot be opened or has no Umask line.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                // The field is octal: "0022" gives 022, and strtoul skips the tab before it.
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(f);
    }
    return mask & 0777;
}

// Long names are cut so that the temporary name stays within NAME_MAX.
constexpr std::size_t kMaxTempStem = 200;

bool SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int r = ::fsync(fd);
    // Kept because close may change errno, which Commit reads after a failure.
    int e = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; their renames are as safe as
    // they get.
    if (r != 0 && e != EINVAL) {
        errno = e;
        return false;
    }
    ++g_folderSyncs;
    return true;
}

}  // namespace

AtomicFile::~AtomicFile() {
    Abandon();
}

bool AtomicFile::Fail(int error) {
    // The first error wins, and an error of 0 becomes EIO, so m_error is never 0 after a failure.
    if (m_error == 0)
        m_error = error ? error : EIO;
    Abandon();
    return false;
}

void AtomicFile::Abandon() {
    // Tested apart from m_temp because Commit closes the descriptor before the rename, when only
    // the name is left to remove. After a successful commit both are empty and the destructor does
    // nothing.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

bool AtomicFile::Open(const std::string& target, mode_t mode) {
    Abandon();
    m_error = 0;
    m_target = target;
    std::size_t slash = target.rfind('/');
    // The folder keeps its slash: "out/a.png" splits into "out/" and "a.png". A bare name leaves
    // it empty, so the temporary lands in the current folder. It must share the target's folder
    // because rename cannot cross file systems.
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty())
        return Fail(EINVAL);
    std::string temp = folder + name.substr(0, kMaxTempStem) + ".XXXXXX";
    // Replaces the X's inside temp, so m_temp can only be set afterwards.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(errno);
    m_fd = fd;
    m_temp = temp;
    // mkostemp creates the file as 0600 and fchmod ignores the umask, so it is applied by hand:
    // 0666 with umask 022 gives 0644.
    if (::fchmod(fd, mode & ~CurrentUmask() & 07777) != 0)
        return Fail(errno);
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0)
        return Fail(EBADF);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (n == 0)
            return Fail(EIO);
        // A write may take fewer bytes than asked, so the rest is tried again.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A failure here neither sets m_error nor abandons the file, though part of data may be filled.
// pread leaves the file position alone, so a later Write still appends.
bool AtomicFile::ReadAt(off_t offset, void* data, std::size_t size) {
    if (m_fd < 0 || offset < 0)
        return false;
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::pread(m_fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::WriteAt(off_t offset, const void* data, std::size_t size) {
    if (m_fd < 0)
        return Fail(EBADF);
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return Fail(errno);
    // With 100 bytes written, offset 96 accepts a size of 4 but not 5.
    if (offset < 0 ||
        static_cast<std::uint64_t>(offset) + size > static_cast<std::uint64_t>(st.st_size))
        return Fail(EINVAL);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(m_fd, p, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (n == 0)
            return Fail(EIO);
        p += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (m_fd < 0)
        return Fail(EBADF);
    // Must come before the rename, or a crash could leave the target's name on data that never
    // reached the disk.
    if (::fsync(m_fd) != 0)
        return Fail(errno);
    ++g_fileSyncs;
    int fd = m_fd;
    // Cleared before close so that Abandon cannot close the same number again after another thread
    // has been given it.
    m_fd = -1;
    // The data is synced: an interrupted close loses nothing.
    if (::close(fd) != 0 && errno != EINTR)
        return Fail(errno);
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return Fail(errno);
    // The temporary name is gone now; a failed folder sync must not try to unlink it.
    m_temp.clear();
    std::size_t slash = m_target.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", "/x/a.txt" gives "/x".
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0               ? std::string("/")
                                                    : m_target.substr(0, slash);
    if (!SyncFolder(folder))
        return Fail(errno);
    return true;
}

bool AtomicFile::WriteWhole(const std::string& target, std::string_view bytes, mode_t mode) {
    AtomicFile file;
    return file.Open(target, mode) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

AtomicFileSyncs GetAtomicFileSyncs() {
    return {g_fileSyncs.load(), g_folderSyncs.load()};
}

}  // namespace pixvane
