#pragma once

// A suite's check of its rendered cases against its golden table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Golden.h"

namespace pixvane::golden {

// What a failing suite tells the developer.
inline constexpr const char* kHowToRewrite =
    "when the change of output is meant, run build/bin/golden_rewrite and say why in the commit";

// Every row of the table (a path below the source tree) drawn again.
inline void ExpectTable(const char* table, const std::vector<Case>& cases) {
    const Rows rows = ReadTable(TablePath(table));
    ASSERT_FALSE(rows.empty()) << "no table " << table;
    for (const std::string& d : Differences(rows, Render(cases)))
        ADD_FAILURE() << d << "; " << kHowToRewrite;
}

}  // namespace pixvane::golden
