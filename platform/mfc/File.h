#pragma once

// CFile: a binary file over a POSIX file descriptor, with the class
// library's open flags and seek origins. Errors throw CFileException naming
// the file and the system's error text. The share flags have no meaning
// here and are accepted and ignored; descriptors are never inherited.

#include <ctime>
#include <string>

#include "platform/mfc/Exception.h"
#include "platform/win/Types.h"

struct CFileStatus {
    std::time_t m_ctime = 0;  // status change time
    std::time_t m_mtime = 0;  // last modification
    std::time_t m_atime = 0;  // last access
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0;      // CFile::Attribute bits
    std::string m_szFullName;  // absolute path
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
    enum Attribute : BYTE {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };

    CFile() = default;
    // Opens at once; throws CFileException on failure.
    CFile(const std::string& path, UINT openFlags);
    // Closes without throwing.
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False on failure, with the cause in *pError when one is given.
    virtual bool Open(const std::string& path, UINT openFlags, CFileException* pError = nullptr);

    // Reads up to count bytes; fewer only at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    // Writes all count bytes or throws.
    virtual void Write(const void* buffer, UINT count);
    // Returns the new position.
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    // Closes; throws when the system reports a failure on closing.
    virtual void Close();
    // Closes and ignores every error.
    virtual void Abort();
    virtual bool IsOpen() const { return m_fd >= 0; }

    virtual std::string GetFilePath() const { return m_strFileName; }
    virtual void SetFilePath(const std::string& path) { m_strFileName = path; }
    // The name part of the path ('/' or '\' end the folder part).
    std::string GetFileName() const;

    // Facts about a file by path; false when it cannot be read.
    static bool GetStatus(const std::string& path, CFileStatus& status);

protected:
    [[noreturn]] void ThrowOsError(int osError, const char* what) const;

    int m_fd = -1;
    std::string m_strFileName;
};
