#pragma once

// Runs the ffmpeg command line quietly with the given arguments, for tests
// that make their media fixtures; fails the test when ffmpeg fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pixvane::test {

inline void Ffmpeg(const std::string& args) {
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace pixvane::test
