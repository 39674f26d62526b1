#pragma once

// The engine's pinned frames on the offline clock, drawn by their test and
// by tools/golden_rewrite: a slide with pan-and-zoom, a caption with an
// effect, a disc-menu page. 96 x 64 each, with the built plug-ins.

#include <vector>

#include "tests/support/Golden.h"

namespace rendergolden {

inline constexpr const char* kRenderTable = "tests/core/render/golden/render.txt";

std::vector<pixvane::golden::Case> RenderCases();

}  // namespace rendergolden
