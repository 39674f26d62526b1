/*
 * Stores keywords as paths through a table of byte-indexed rows and walks a text along them. Each
 * entry packs the next state in its low 16 bits and a one-based keyword number in its high 16, so
 * zero means no path. FindFirst keeps a copy of the text, and FindNext continues from the position
 * saved after the last hit.
 */
#include "core/model/StringSet.h"

namespace {
constexpr int kRowEntries = 256;
constexpr int kRowBlock = 64;
}  // namespace

CStringSet::CStringSet(std::uint16_t rows)
    : m_rows(rows, Row(kRowEntries, 0)), m_nRowCapacity(rows) {}

BOOL CStringSet::Add(const std::string& keyword) {
    if (!AddToTrie(keyword, static_cast<std::uint16_t>(m_keywords.size() + 1)))
        return FALSE;
    m_keywords.push_back(keyword);
    return TRUE;
}

BOOL CStringSet::ReserveRows(int rows) {
    if (m_nRowCapacity >= rows)
        return TRUE;
    // Rounds up to whole blocks: 65 rows become (65 + 63) / 64 * 64 = 128.
    int capacity = (rows + kRowBlock - 1) / kRowBlock * kRowBlock;
    if (capacity >= 65535)
        return FALSE;
    m_rows.resize(static_cast<std::size_t>(capacity), Row(kRowEntries, 0));
    m_nRowCapacity = capacity;
    return TRUE;
}

BOOL CStringSet::AddToTrie(const std::string& keyword, std::uint16_t number) {
    int len = static_cast<int>(keyword.size());
    // One row more than characters: state 0 plus one state per character.
    if (m_nStates == 0xFFFF || !ReserveRows(m_nCharTotal + len + 1))
        return FALSE;
    std::uint32_t s = 0;
    for (int i = 0; i < len; ++i) {
        unsigned c = static_cast<unsigned char>(keyword[static_cast<std::size_t>(i)]);
        std::uint32_t& entry = m_rows[s][c];
        std::uint32_t t = entry & 0xFFFF;
        if (t == 0)
            t = ++m_nStates;
        if (i == len - 1) {
            // The next state is kept, so adding "ab" after "abc" leaves the longer path intact. A
            // keyword added twice is reported under its later number.
            entry = (static_cast<std::uint32_t>(number) << 16) | t;
            break;
        }
        if (entry == 0)
            entry = t;
        s = t;
    }
    // Shared prefixes count again, which makes this an upper bound on the states in use.
    m_nCharTotal += len;
    return TRUE;
}

int CStringSet::FindFirst(const std::string& text, int* index) {
    m_strSearch = text;
    m_nSearchPos = 0;
    return FindNext(index);
}

int CStringSet::FindNext(int* index) {
    int i = m_nSearchPos;
    int n = static_cast<int>(m_strSearch.size());
    std::uint32_t s = 0;
    int start = -1;
    if (m_rows.empty())
        return -1;  // a set made with no rows and never grown has no state 0
    while (i < n) {
        if (s == 0)
            start = i;
        unsigned c = static_cast<unsigned char>(m_strSearch[static_cast<std::size_t>(i)]);
        std::uint32_t e = m_rows[s][c];
        if ((e >> 16) != 0) {
            if (index != nullptr)
                *index = static_cast<int>(e >> 16) - 1;
            m_nSearchPos = i + 1;
            return start;
        }
        std::uint32_t t = e & 0xFFFF;
        if (s != 0 && t == 0)
            i = start;  // resume one byte after the failed match's start
        ++i;
        s = t;
        // The text ended inside a partial match, but a shorter keyword may begin within it: with
        // "abcd" and "bc" in "abc", the walk restarts at 1 and finds "bc".
        if (i >= n && s != 0) {
            i = start + 1;
            s = 0;
        }
    }
    return -1;
}
