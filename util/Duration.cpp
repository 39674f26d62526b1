#include "util/Duration.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

std::string FormatDuration(double seconds, unsigned style, DurationSeparators sep) {
    const bool wholeMinutes = (style & kDurationWholeMinutes) != 0;
    style &= ~kDurationWholeMinutes;
    // Beyond about 3e12 hours the hundredths no longer fit the counter.
    if (!(seconds >= 0) || !std::isfinite(seconds) || seconds > 1e16 || style > 7)
        return std::string();
    // Truncated in whole hundredths, with room for the binary error of a
    // decimal duration: 2.3 s is stored as 2.2999... and must read 02.30.
    const auto hundredths = static_cast<long long>(seconds * 100 + 1e-6);
    long long m = hundredths / 6000;
    int s = static_cast<int>(hundredths / 100 % 60);
    int c = static_cast<int>(hundredths % 100);
    long long h = m / 60;
    if (!wholeMinutes || style < 4)
        m %= 60;
    // Even styles pad the leading field to two digits, styles 0, 1, 4 and 5
    // show hundredths, styles below 4 hours.
    const int lead = style % 2 == 0 ? 2 : 1;
    const char t = sep.time;
    char buf[96];
    const int n = style < 4
                      ? std::snprintf(buf, sizeof buf, "%0*lld%c%02lld%c%02d", lead, h, t, m, t, s)
                      : std::snprintf(buf, sizeof buf, "%0*lld%c%02d", lead, m, t, s);
    if (style % 4 < 2)
        std::snprintf(buf + n, sizeof buf - std::size_t(n), "%c%02d", sep.decimal, c);
    return buf;
}
