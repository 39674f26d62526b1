// The engine's pinned frames (see RenderGolden.cpp for what each draws).

#include <gtest/gtest.h>

#include <string>

#include "tests/core/render/RenderGolden.h"
#include "tests/support/GoldenCheck.h"

TEST(RenderGolden, SlideCaptionAndMenuFramesKeepTheirChecksums) {
    pixvane::golden::ExpectTable(rendergolden::kRenderTable, rendergolden::RenderCases());
}
