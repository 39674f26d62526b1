#pragma once

// The resource library: the program's texts by number, read from the table
// "Pxvn.strings" beside the program on first use.
//
// The table is UTF-8 text, one entry a line: the number, a tab, the text.
// In the text, \n, \t and \\ stand for a line break, a tab and a backslash.
// Lines starting with '#' and lines that do not parse are skipped.

#include <string>

namespace pixvane::res {

// The file read on first use: ModuleFolder() + "Pxvn.strings".
std::string DefaultTablePath();

// Replaces the loaded table with the one in file; false (table unchanged) when
// the file cannot be read.
bool LoadTextTable(const std::string& file);

// The text of id; false and an empty text when no table holds it.
bool LoadText(unsigned id, std::string& text);

}  // namespace pixvane::res
