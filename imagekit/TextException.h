#pragma once

#include <stdexcept>
#include <string>

// Error codes of the image kit. 6 and 7 are the ones callers test for.
enum PLErrorCode {
    PL_ERROK = 0,
    PL_ERRWRONG_SIGNATURE = 1,
    PL_ERRFORMAT_UNKNOWN = 2,
    PL_ERRPATH_NOT_FOUND = 3,
    PL_ERRFILE_NOT_FOUND = 4,
    PL_ERRACCESS_DENIED = 5,
    PL_ERRFORMAT_NOT_SUPPORTED = 6,  // the input cannot be read this way
    PL_ERRINTERNAL = 7,              // an operation failed
    PL_ERRUNKNOWN_FILE_TYPE = 8,
    PL_ERRDIB_TOO_LARGE = 9,
    PL_ERRNO_MEMORY = 10,
    PL_ERREND_OF_FILE = 11,
};

// The kit's exception: a code and a text.
class PLTextException : public std::runtime_error {
public:
    PLTextException(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    int GetCode() const { return m_code; }
    operator const char*() const { return what(); }

private:
    int m_code;
};
