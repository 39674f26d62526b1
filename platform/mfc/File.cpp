/*
 * Carries out binary file access on a POSIX descriptor and turns failed system calls into
 * CFileException. Open fills m_fd, the I/O members work on it, and Close or Abort put back -1, the
 * value that means no open file. On that value reading, writing, seeking and the length calls
 * throw invalidFile, while Flush, Close and Abort simply return. m_strFileName outlives the
 * descriptor, so later errors can still name the file.
 */
#include "platform/mfc/File.h"

#include <cerrno>
#include <climits>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFile::CFile(const std::string& path, UINT openFlags) {
    CFileException error;
    if (!Open(path, openFlags, &error))
        throw error;
}

// Inside a destructor the call resolves to CFile::Abort, not to an override, so a derived class
// must release its own resources itself.
CFile::~CFile() {
    Abort();
}

bool CFile::Open(const std::string& path, UINT openFlags, CFileException* pError) {
    if (m_fd >= 0)
        Abort();
    // Stored before the attempt, so the new name stays even when opening fails; a file that was
    // open before is closed by then.
    m_strFileName = path;

    int flags = O_CLOEXEC;
    // modeRead is 0 and cannot be tested as a bit, so the low two bits are compared as a value; 3
    // falls to the default and opens for both. For example, 0x1001 (modeCreate with modeWrite)
    // gives O_WRONLY, O_CREAT and O_TRUNC, and adding modeNoTruncate drops O_TRUNC.
    switch (openFlags & 0x3) {
        case modeRead:
            flags |= O_RDONLY;
            break;
        case modeWrite:
            flags |= O_WRONLY;
            break;
        default:
            flags |= O_RDWR;
            break;
    }
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }

    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Copied first because building the exception may itself change errno.
        int err = errno;
        if (pError != nullptr)
            *pError = CFileException(CFileException::OsErrorToCause(err), err, path, "open");
        return false;
    }
    // Opening a folder succeeds for reading on Linux but is no file to us.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (pError != nullptr)
            *pError = CFileException(CFileException::accessDenied, EISDIR, path, "open");
        return false;
    }
    // Taken over only after the folder check, so each failing path leaves the object closed.
    m_fd = fd;
    return true;
}

void CFile::ThrowOsError(int osError, const char* what) const {
    throw CFileException(CFileException::OsErrorToCause(osError), osError, m_strFileName, what);
}

UINT CFile::Read(void* buffer, UINT count) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFileName, "read");
    auto* out = static_cast<char*>(buffer);
    UINT done = 0;
    // One read() may return less than asked, so the loop goes on until count is reached or 0
    // signals the end: a request for 10 may arrive as 4 and then 6. On an error the bytes read so
    // far are in the buffer, but their number is lost to the caller.
    while (done < count) {
        ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno, "read");
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFileName, "write");
    const auto* in = static_cast<const char*>(buffer);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno, "write");
        }
        // No progress without an error would repeat this loop forever, so it is reported as a full
        // disk.
        if (n == 0)
            throw CFileException(CFileException::diskFull, ENOSPC, m_strFileName, "write");
        done += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFileName, "seek");
    // An origin other than current or end counts as the beginning.
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0)
        ThrowOsError(errno, "seek");
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFileName, "length");
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        ThrowOsError(errno, "length");
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG newLength) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFileName, "set length");
    // Lengths above LLONG_MAX would turn negative in the cast, so they skip ftruncate. errno is
    // then not set, which is why the throw repeats the test and supplies EFBIG. The file position
    // does not move.
    if (newLength > static_cast<ULONGLONG>(LLONG_MAX) ||
        ::ftruncate(m_fd, static_cast<off_t>(newLength)) != 0)
        ThrowOsError(newLength > static_cast<ULONGLONG>(LLONG_MAX) ? EFBIG : errno, "set length");
}

ULONGLONG CFile::GetPosition() const {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFileName, "position");
    off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        ThrowOsError(errno, "position");
    return static_cast<ULONGLONG>(pos);
}

void CFile::Flush() {
    if (m_fd < 0)
        return;
    // Data is in the kernel after write(); syncing to the disk is only worth
    // its cost where a caller asks for durability, which nothing here does.
}

void CFile::Close() {
    if (m_fd < 0)
        return;
    // m_fd is cleared before closing, so the object counts as closed even when this throws, and
    // the destructor does not close the same number twice.
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowOsError(errno, "close");
}

void CFile::Abort() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

std::string CFile::GetFileName() const {
    // Without a separator the whole path is the name; "/a/b.txt" gives "b.txt", and a path ending
    // in a separator gives an empty name.
    std::size_t cut = m_strFileName.find_last_of("/\\");
    return cut == std::string::npos ? m_strFileName : m_strFileName.substr(cut + 1);
}

bool CFile::GetStatus(const std::string& path, CFileStatus& status) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    status.m_ctime = st.st_ctime;
    status.m_mtime = st.st_mtime;
    status.m_atime = st.st_atime;
    status.m_size = static_cast<ULONGLONG>(st.st_size);
    status.m_attribute = S_ISDIR(st.st_mode) ? directory : normal;
    // Looks at the owner's write bit alone, not at whether this process may write.
    if (!(st.st_mode & S_IWUSR))
        status.m_attribute |= readOnly;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // Resolves "." and ".." by text alone, so "/a/x/../b" becomes "/a/b" without following links;
    // if no absolute path can be formed, the path is stored as given.
    status.m_szFullName = ec ? path : full.lexically_normal().string();
    return true;
}
