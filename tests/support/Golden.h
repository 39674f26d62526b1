#pragma once

// Golden checksums: small rendered frames whose MD5s are pinned in one table
// file per suite under the source tree. The suites compare against the table;
// only tools/golden_rewrite writes it, when a change of output is meant.
// Header only: its users link util (MD5).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "util/MD5.h"

namespace pixvane::golden {

// One pinned rendering: its name in the table and the bytes it pins.
struct Case {
    std::string name;
    std::function<std::vector<std::uint8_t>()> render;
};

// A table's rows: name and MD5, in the order of the file.
using Rows = std::vector<std::pair<std::string, std::string>>;

inline std::string Md5Of(const std::vector<std::uint8_t>& bytes) {
    MD5 md5;
    md5.update(bytes.data(), static_cast<unsigned>(bytes.size()));
    return md5.hex_string();
}

// The table file of a suite, by its path below the source tree.
inline std::filesystem::path TablePath(const char* relative) {
    return std::filesystem::path(PIXVANE_SOURCE_DIR) / relative;
}

// Lines "md5 name"; '#' starts a comment line. Empty for a missing file.
inline Rows ReadTable(const std::filesystem::path& file) {
    Rows rows;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            rows.emplace_back(line.substr(space + 1), line.substr(0, space));
    }
    return rows;
}

// Every case rendered, in the suite's order.
inline Rows Render(const std::vector<Case>& cases) {
    Rows rows;
    for (const Case& c : cases)
        rows.emplace_back(c.name, Md5Of(c.render()));
    return rows;
}

// What differs between a table and the rendered rows, one line each; empty
// when they agree row for row.
inline std::vector<std::string> Differences(const Rows& table, const Rows& rendered) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < std::max(table.size(), rendered.size()); ++i) {
        const std::string want = i < table.size() ? table[i].second + " " + table[i].first : "-";
        const std::string got =
            i < rendered.size() ? rendered[i].second + " " + rendered[i].first : "-";
        if (want != got)
            out.push_back("table: " + want + ", rendered: " + got);
    }
    return out;
}

// The text of a table file.
inline std::string TableText(const std::string& title, const Rows& rows) {
    std::ostringstream text;
    text << "# " << title << "\n# Written by tools/golden_rewrite; never edit by hand.\n";
    for (const auto& [name, md5] : rows)
        text << md5 << ' ' << name << '\n';
    return text.str();
}

}  // namespace pixvane::golden
