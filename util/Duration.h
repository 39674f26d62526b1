#pragma once

// Durations as the user reads them, with given separators: styles 0 to 3
// hours, minutes and seconds ("01:02:05.50", "1:02:05.50", "01:02:05",
// "1:02:05"), 4 to 7 minutes and seconds ("02:05.50", "2:05.50", "02:05",
// "2:05"); hundredths truncated. Empty for a negative duration or another
// style. Kept apart from the locale look-up so that plug-ins can use it.

#include <string>

struct DurationSeparators {
    char time = ':';
    char decimal = '.';
};

// Or'ed into a minute style: the minutes count on past the hour ("62:05").
constexpr unsigned kDurationWholeMinutes = 0x100;

std::string FormatDuration(double seconds, unsigned style, DurationSeparators sep);
