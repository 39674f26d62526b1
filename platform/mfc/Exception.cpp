/*
 * Composes the messages of archive and file exceptions and sorts errno values into file causes.
 * Both constructors turn their cause into words, join these with the file name and detail through
 * Compose, and store the result, so what() only hands out finished text. OsErrorToCause stands
 * apart: the file constructor takes cause and errno as given and does not derive one from the
 * other.
 */
#include "platform/mfc/Exception.h"

#include <cerrno>
#include <system_error>

namespace {

// For "a.dat", "unexpected end of file" and "4 bytes missing" this gives "a.dat: unexpected end of
// file: 4 bytes missing". An empty detail leaves out the last colon as well.
std::string Compose(const std::string& fileName, const char* cause, const std::string& detail) {
    std::string text = fileName.empty() ? std::string("(no file)") : fileName;
    text += ": ";
    text += cause;
    if (!detail.empty()) {
        text += ": ";
        text += detail;
    }
    return text;
}

}  // namespace

CArchiveException::CArchiveException(int cause, std::string fileName, std::string reason)
    : m_cause(cause), m_strFileName(std::move(fileName)), m_strReason(std::move(reason)) {
    // Reads the members, since the parameters have been moved from by now.
    SetWhat(Compose(m_strFileName, CauseText(m_cause), m_strReason));
}

// Returns string literals, so the caller frees nothing. A number outside the enum gets the closing
// text.
const char* CArchiveException::CauseText(int cause) {
    switch (cause) {
        case none:
            return "no error";
        case genericException:
            return "archive error";
        case readOnly:
            return "writing to an archive opened for loading";
        case endOfFile:
            return "unexpected end of file";
        case writeOnly:
            return "reading from an archive opened for storing";
        case badIndex:
            return "invalid object index";
        case badClass:
            return "unexpected class";
        case badSchema:
            return "unsupported schema";
    }
    return "unknown archive error";
}

void AfxThrowArchiveException(int cause, const std::string& fileName, const std::string& reason) {
    // Thrown by value: handlers catch by reference and have nothing to delete.
    throw CArchiveException(cause, fileName, reason);
}

CFileException::CFileException(int cause, int osError, std::string fileName, std::string reason)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {
    // The reason is not kept in a member of its own, unlike in CArchiveException; it survives only
    // within what().
    std::string detail = std::move(reason);
    // An errno of 0 must add nothing, or the message would end in the system's text for no error.
    if (osError != 0) {
        if (!detail.empty())
            detail += ": ";
        detail += std::generic_category().message(osError);
    }
    SetWhat(Compose(m_strFileName, CauseText(m_cause), detail));
}

// Several errno values share one cause, so the exact one is kept only in m_lOsError. The causes
// removeCurrentDir, directoryFull and endOfFile do not come from here; code that means them has to
// name them.
int CFileException::OsErrorToCause(int osError) {
    switch (osError) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return badPath;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST:
            return accessDenied;
        case EBADF:
            return invalidFile;
        case ESPIPE:
        case EINVAL:
        case EOVERFLOW:
            return badSeek;
        case EIO:
            return hardIO;
        case ETXTBSY:
        case EBUSY:
            return sharingViolation;
        case EDEADLK:
        case ENOLCK:
            return lockViolation;
        case ENOSPC:
        case EDQUOT:
        // A file grown past the size limit is reported as a full disk too.
        case EFBIG:
            return diskFull;
    }
    return genericException;
}

// The two enums number their causes differently: 3 is badPath here but endOfFile for archives. A
// code must be looked up through its own class.
const char* CFileException::CauseText(int cause) {
    switch (cause) {
        case none:
            return "no error";
        case genericException:
            return "file error";
        case fileNotFound:
            return "file not found";
        case badPath:
            return "bad path";
        case tooManyOpenFiles:
            return "too many open files";
        case accessDenied:
            return "access denied";
        case invalidFile:
            return "invalid file";
        case removeCurrentDir:
            return "cannot remove the current folder";
        case directoryFull:
            return "folder full";
        case badSeek:
            return "bad seek";
        case hardIO:
            return "hardware I/O error";
        case sharingViolation:
            return "sharing violation";
        case lockViolation:
            return "lock violation";
        case diskFull:
            return "disk full";
        case endOfFile:
            return "end of file";
    }
    return "unknown file error";
}

void AfxThrowFileException(int cause, int osError, const std::string& fileName,
                           const std::string& reason) {
    // Both numbers pass through unchanged, so a caller that has only an errno gets the matching
    // cause from OsErrorToCause first.
    throw CFileException(cause, osError, fileName, reason);
}
