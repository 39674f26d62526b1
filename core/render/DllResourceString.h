#pragma once

// Texts that plug-ins supply (effect display names, parameter and choice
// labels) shown in the program's language: the plug-in string map of the
// resource library ("DLLSTRMAP" number 236, ini text) maps a plug-in's text
// to the text to show. A text the map does not hold is shown as it is.

#include <string>
#include <unordered_map>

class CDllResourceString : public std::string {
public:
    // The translation of text, or text itself; a null text gives "".
    explicit CDllResourceString(const char* text);

    using StringMap = std::unordered_map<std::string, std::string>;
    // The process-wide map, built on the first call and never reloaded; empty
    // when the resource is missing.
    static const StringMap& GetStringMap();
    // Enters the entries of ini text: sections from the last to the first,
    // each section's entries from the last to the first, double quotes removed
    // from both ends of name and value. So when sections repeat a name, the
    // earliest section wins.
    static void FillStringMap(StringMap& map, const char* data, int length);
};
