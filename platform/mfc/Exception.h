#pragma once

// Exceptions of the class-library layer. Everything thrown here derives from
// CException, so a caller that only wants "did it work" catches that one type.

#include <exception>
#include <string>

class CException : public std::exception {
public:
    ~CException() override = default;
    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    CException() = default;
    explicit CException(std::string what) : m_what(std::move(what)) {}
    void SetWhat(std::string what) { m_what = std::move(what); }

private:
    std::string m_what;
};

// An allocation that the model cannot make (an object factory that fails).
class CMemoryException : public CException {
public:
    CMemoryException() : CException("out of memory") {}
};

// An argument the operation does not accept, such as an index outside a list.
class CInvalidArgException : public CException {
public:
    explicit CInvalidArgException(std::string what = "invalid argument")
        : CException(std::move(what)) {}
};

[[noreturn]] inline void AfxThrowInvalidArgException(const std::string& what = "invalid argument") {
    throw CInvalidArgException(what);
}

// Errors of reading or writing an archive. The cause codes keep the class
// library's numbering; the reason tells what was found (the unknown class
// name, the bad index, how many bytes were missing).
class CArchiveException : public CException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    explicit CArchiveException(int cause = none, std::string fileName = {},
                               std::string reason = {});

    static const char* CauseText(int cause);

    int m_cause;
    std::string m_strFileName;
    std::string m_strReason;
};

[[noreturn]] void AfxThrowArchiveException(int cause, const std::string& fileName = {},
                                           const std::string& reason = {});

// Errors of CFile and CMemFile, with the file's name and the system's error.
class CFileException : public CException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    // osError is an errno value, 0 when the failure is not the system's.
    explicit CFileException(int cause = none, int osError = 0, std::string fileName = {},
                            std::string reason = {});

    static int OsErrorToCause(int osError);
    static const char* CauseText(int cause);

    int m_cause;
    int m_lOsError;
    std::string m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, int osError = 0,
                                        const std::string& fileName = {},
                                        const std::string& reason = {});
