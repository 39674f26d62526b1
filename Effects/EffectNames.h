#pragma once

// How every plug-in hands out an effect's name and display text: the name
// fills the caller's buffer like strncpy (no terminator when full, at most a
// setting text's size); the display text is always terminated.

#include <algorithm>
#include <cstring>

#include "Effects/IEffect.h"

inline char* CopyEffectName(const char* name, char* buf, int len) {
    const int n = std::min(len, CEffectSetting::kTextSize);
    if (buf != nullptr && n > 0)
        std::strncpy(buf, name, static_cast<std::size_t>(n));
    return buf;
}

// Without a display text of its own (hasText false) the effect shows its name.
inline int CopyEffectDisplayName(const char* name, const char* text, bool hasText, char* buf,
                                 int len) {
    if (!hasText) {
        CopyEffectName(name, buf, len);
        return buf != nullptr && len > 0
                   ? static_cast<int>(strnlen(buf, std::min(len, CEffectSetting::kTextSize)))
                   : 0;
    }
    if (buf == nullptr || len <= 0)
        return 0;
    std::size_t n =
        text != nullptr ? std::min(std::strlen(text), static_cast<std::size_t>(len - 1)) : 0;
    // A short buffer cuts before a whole character, never inside a UTF-8 sequence.
    if (text != nullptr && text[n] != '\0')
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(buf, text != nullptr ? text : "", n);
    buf[n] = '\0';
    return static_cast<int>(n);
}
