#pragma once

// The cause of the archive exception a read (or write) throws, 0 when none
// is thrown. Every archive error must also say what went wrong.

#include <gtest/gtest.h>

#include <functional>

#include "platform/mfc/Exception.h"

namespace pixvane::test {

inline int ReadCause(const std::function<void()>& read) {
    try {
        read();
    } catch (const CArchiveException& e) {
        EXPECT_FALSE(e.m_strReason.empty());
        return e.m_cause;
    }
    return 0;
}

}  // namespace pixvane::test
