/*
 * Collects table bytes in memory and writes them to a file in whole sectors. Fill, Write and
 * WriteBE pass through Grow, which makes room before m_size moves, so a failed append leaves the
 * earlier contents intact. Flush then hands over the full capacity, and without free the contents
 * stay for another Flush.
 */
#include "output/dvd/DvdSectOut.h"

#include <cstring>
#include <new>

#include "output/dvd/DvdError.h"
#include "platform/codec/DvdTime.h"
#include "platform/win/AtomicFile.h"

int LDvdSectOut::Grow(std::size_t count) {
    // Capacity rises in whole sectors: a need of 2049 bytes gives 4096.
    const std::size_t need = m_size + count;
    if (need <= m_buf.size())
        return 0;
    try {
        m_buf.resize((need + kSector - 1) / kSector * kSector, 0);
    } catch (const std::bad_alloc&) {
        return DVDERR_MEMORY;
    }
    return 0;
}

int LDvdSectOut::Fill(uint8_t value, std::size_t count) {
    if (count == 0)
        return 0;
    if (int r = Grow(count))
        return r;
    std::memset(m_buf.data() + m_size, value, count);
    m_size += count;
    return 0;
}

int LDvdSectOut::Write(const void* bytes, std::size_t count) {
    if (count == 0)
        return 0;
    if (int r = Grow(count))
        return r;
    std::memcpy(m_buf.data() + m_size, bytes, count);
    m_size += count;
    return 0;
}

int LDvdSectOut::WriteBE(uint32_t number, int n) {
    if (n > 4)
        n = 4;
    uint8_t b[4];
    // WriteBE(0x1234, 2) appends 0x12, 0x34.
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(number >> (8 * (n - 1 - i)));
    return Write(b, static_cast<std::size_t>(n > 0 ? n : 0));
}

void LDvdSectOut::Reset() {
    std::vector<uint8_t>().swap(m_buf);
    m_size = 0;
}

int LDvdSectOut::Flush(pixvane::AtomicFile& file, bool free) {
    int r = 0;
    if (!m_buf.empty()) {
        std::memset(m_buf.data() + m_size, 0, m_buf.size() - m_size);
        if (!file.Write(m_buf.data(), m_buf.size()))
            r = DVDERR_WRITE;
    }
    if (free)
        Reset();
    return r;
}

uint32_t DvdTimeCode(uint64_t ticks, bool ntsc) {
    return pixvane::codec::DvdBcdTime(ticks, ntsc);
}

uint32_t DvdPaletteEntry(uint32_t rgb) {
    const int r = rgb & 0xFF, g = rgb >> 8 & 0xFF, b = rgb >> 16 & 0xFF;
    // Coefficients are in thousandths; 16500 is the offset 16 plus a half for rounding. White
    // gives Y = 235545 / 1000 = 235, with Cr and Cb at 128.
    const int y = (257 * r + 504 * g + 98 * b + 16500) / 1000;
    const int cr = (439 * r - 368 * g - 71 * b + 128500) / 1000;
    const int cb = (439 * b - 148 * r - 291 * g + 128500) / 1000;
    return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(cr) << 8 |
           static_cast<uint32_t>(cb);
}
