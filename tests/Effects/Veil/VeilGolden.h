#pragma once

// The pinned middle frames of the transition plug-ins, drawn by their tests
// and by tools/golden_rewrite.

#include <vector>

#include "tests/support/Golden.h"

namespace veilgolden {

inline constexpr const char* kVeilshiftTable = "tests/Effects/Veil/golden/veilshift.txt";
inline constexpr const char* kVeilmaskTable = "tests/Effects/Veil/golden/veilmask.txt";

// Transitions whose other tests check only properties, with their settings.
std::vector<pixvane::golden::Case> VeilshiftCases();
// Every built-in mask with its default settings.
std::vector<pixvane::golden::Case> VeilmaskCases();

}  // namespace veilgolden
