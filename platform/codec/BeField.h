#pragma once

// Numbers as they lie in disc and stream structures: big-endian, byte
// aligned, so that a layout made of these and plain bytes has no padding
// and can be laid over a buffer as it is. Header only.

#include <cstddef>
#include <cstdint>

namespace pixvane::codec {

template <int N>
struct BeField {
    static_assert(N >= 1 && N <= 4);
    std::uint8_t b[N];

    constexpr BeField& operator=(std::uint32_t v) {
        for (int i = 0; i < N; ++i)
            b[i] = static_cast<std::uint8_t>(v >> (8 * (N - 1 - i)));
        return *this;
    }
    constexpr std::uint32_t Get() const {
        std::uint32_t v = 0;
        for (int i = 0; i < N; ++i)
            v = v << 8 | b[i];
        return v;
    }
};

using Be16 = BeField<2>;
using Be32 = BeField<4>;

static_assert(sizeof(Be16) == 2 && sizeof(Be32) == 4 && alignof(Be32) == 1);

// A layout laid over bytes that hold it (a sector, a pack).
template <class T>
T& LayoutAt(std::uint8_t* bytes) {
    static_assert(alignof(T) == 1, "a layout has byte alignment");
    return *reinterpret_cast<T*>(bytes);
}
template <class T>
const T& LayoutAt(const std::uint8_t* bytes) {
    static_assert(alignof(T) == 1, "a layout has byte alignment");
    return *reinterpret_cast<const T*>(bytes);
}

}  // namespace pixvane::codec
