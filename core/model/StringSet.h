#pragma once
// Keyword set over a byte trie: finds, from left to right, the leftmost and
// then shortest keyword occurrences in a text. Bytes compare exactly, so
// accented letters and UTF-8 sequences match only themselves.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Types.h"

class CStringSet {
public:
    explicit CStringSet(std::uint16_t rows);

    // FALSE, with nothing changed, when the table is full.
    BOOL Add(const std::string& keyword);
    int GetSize() const { return static_cast<int>(m_keywords.size()); }
    const std::string& GetAt(int i) const { return m_keywords[static_cast<std::size_t>(i)]; }

    // Start of the next occurrence, -1 when none; *index = the keyword's index.
    int FindFirst(const std::string& text, int* index);
    int FindNext(int* index);

    BOOL AddToTrie(const std::string& keyword, std::uint16_t number);
    BOOL ReserveRows(int rows);

private:
    using Row = std::vector<std::uint32_t>;  // one entry per byte value
    std::vector<std::string> m_keywords;
    std::vector<Row> m_rows;
    int m_nRowCapacity = 0;
    int m_nCharTotal = 0;
    std::uint16_t m_nStates = 0;
    std::string m_strSearch;
    int m_nSearchPos = 0;
};
