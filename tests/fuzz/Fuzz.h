#pragma once

// What every fuzz target gives its driver. One harness source defines these
// three functions and links with one of two mains:
//   - LibFuzzerMain.cpp in clang builds with -DPIXVANE_FUZZ=ON: libFuzzer
//     mutates, guided by coverage; an empty corpus folder given on its command
//     line is filled with the seeds first;
//   - FuzzDriver.cpp everywhere else: deterministic mutations of the seeds for a
//     number of iterations or seconds (the CI run).
// A crash, a sanitizer report, a hang or running away with memory is a finding;
// rejecting a malformed input in the code's own way is not.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixvane::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Once, before the first input: class registration, folders, quiet libraries.
void Init();

// Small valid inputs the mutations start from.
std::vector<Bytes> Seeds();

// Feeds one input to the code under test. True when the input was read as
// valid; every seed must be, or its mutations would test little.
bool RunOne(const std::uint8_t* data, std::size_t size);

}  // namespace pixvane::fuzz
