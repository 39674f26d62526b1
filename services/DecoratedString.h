#pragma once

#include <initializer_list>
#include <string>

// Flags of LoadDecoratedString, applied in this order.
enum : unsigned char {
    DS_PARENS = 0x01,    // "(%s)"; wins over DS_BRACKETS
    DS_BRACKETS = 0x02,  // "[%s]"
    DS_SPACED = 0x04,    // " %s "
    DS_COLON = 0x08,     // trailing ':'
    DS_ELLIPSIS = 0x10,  // trailing "..."
    DS_PERIOD = 0x20,    // trailing '.'
    DS_UPPER = 0x40,
    DS_LOWER = 0x80,  // applied after DS_UPPER, so it wins
};

// The resource text id decorated by flags; a missing text is empty and is
// still decorated.
std::string LoadDecoratedString(unsigned id, unsigned char flags);

// The decoration alone, on a given text.
std::string DecorateString(std::string text, unsigned char flags);

// A resource text with one placeholder ("Album %d", "Encoding %s") filled
// without handing the text to printf: the first %s, %d, %i or %u takes arg,
// "%%" becomes '%', anything else stays literal.
std::string FillTextArg(const std::string& text, const std::string& arg);
// The same with several placeholders, filled in order in one pass, so that an
// argument holding "%s" (a file name) is never filled in itself.
std::string FillTextArgs(const std::string& text, std::initializer_list<std::string> args);
