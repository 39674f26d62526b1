#include "util/Duration.h"

#include <cmath>
#include <cstdio>

std::string FormatDuration(double seconds, unsigned style, DurationSeparators sep) {
    // Beyond about 3e12 hours the hundredths no longer fit the counter.
    const bool wholeMinutes = (style & kDurationWholeMinutes) != 0;
    style &= ~kDurationWholeMinutes;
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
    const char t = sep.time, d = sep.decimal;
    char buf[96];
    switch (style) {
        case 0:
            std::snprintf(buf, sizeof buf, "%02lld%c%02lld%c%02d%c%02d", h, t, m, t, s, d, c);
            break;
        case 1:
            std::snprintf(buf, sizeof buf, "%lld%c%02lld%c%02d%c%02d", h, t, m, t, s, d, c);
            break;
        case 2:
            std::snprintf(buf, sizeof buf, "%02lld%c%02lld%c%02d", h, t, m, t, s);
            break;
        case 3:
            std::snprintf(buf, sizeof buf, "%lld%c%02lld%c%02d", h, t, m, t, s);
            break;
        case 4:
            std::snprintf(buf, sizeof buf, "%02lld%c%02d%c%02d", m, t, s, d, c);
            break;
        case 5:
            std::snprintf(buf, sizeof buf, "%lld%c%02d%c%02d", m, t, s, d, c);
            break;
        case 6:
            std::snprintf(buf, sizeof buf, "%02lld%c%02d", m, t, s);
            break;
        default:
            std::snprintf(buf, sizeof buf, "%lld%c%02d", m, t, s);
            break;
    }
    return buf;
}
