#pragma once

// Pixel addressing and block copies shared by the transitions' drawing.

#include <utility>

#include "Effects/Veilshift/TranTables.h"
#include "Simdora/CPU.h"

namespace veilshift {

inline void Copy(const BYTE* s, int ss, BYTE* d, int ds, int w, int h) {
    if (w > 0 && h > 0)
        CCPU::ippiCopy_8u_AC4R(s, ss, d, ds, IppiSize{w, h});
}

inline const BYTE* Px(const BYTE* base, int stride, int y, int x) {
    return RowAt(base, stride, y) + 4 * x;
}
inline BYTE* Px(BYTE* base, int stride, int y, int x) {
    return RowAt(base, stride, y) + 4 * x;
}

// Row 0 becomes the picture's top row when the rows are stored bottom-up.
inline void TopDown(int h, BYTE*& dst, int& ds, const BYTE*& from, int& fs, const BYTE*& to,
                    int& ts) {
    dst = RowAt(dst, ds, h - 1);
    from = RowAt(from, fs, h - 1);
    to = RowAt(to, ts, h - 1);
    ds = -ds;
    fs = -fs;
    ts = -ts;
}

// The run played backwards with the two pictures exchanged.
inline void Reverse(int n, int& a, const BYTE*& from, int& fs, const BYTE*& to, int& ts) {
    a = n - 1 - a;
    std::swap(from, to);
    std::swap(fs, ts);
}

// floor(p * num / den) for p = p0, p0 + 1, ... without a division per step
// (p0 >= 0, num >= 0, den > 0).
class Steps {
public:
    Steps(int p0, int num, int den)
        : m_q(static_cast<int>(static_cast<long long>(p0) * num / den)),
          m_r(static_cast<int>(static_cast<long long>(p0) * num % den)),
          m_dq(num / den),
          m_dr(num % den),
          m_den(den) {}
    int operator*() const { return m_q; }
    void Next() {
        m_q += m_dq;
        m_r += m_dr;
        if (m_r >= m_den) {
            m_r -= m_den;
            ++m_q;
        }
    }

private:
    int m_q, m_r, m_dq, m_dr, m_den;
};

}  // namespace veilshift
