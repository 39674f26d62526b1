#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/Types.h"

// A string array that sorts itself byte-wise and case-sensitively.
class CSortedStringArr : public std::vector<std::string> {
public:
    using std::vector<std::string>::vector;

    void Sort(BOOL ascending = TRUE) {
        if (empty())
            return;
        // std::string compares as unsigned bytes, as the multibyte comparison did.
        if (ascending)
            std::sort(begin(), end());
        else
            std::sort(begin(), end(),
                      [](const std::string& a, const std::string& b) { return b < a; });
    }
};
