#include "vcd/VcdSector.h"

#include <array>
#include <cstring>

#include "vcd/VcdFormat.h"
#include "vcd/VcdUtil.h"

using namespace pixvane::vcd;

static_assert(sizeof(CD_MODE2_FORM1::data) == kVcdForm1Data);
static_assert(sizeof(CD_MODE2_FORM2::data) == kVcdForm2Data);
static_assert(sizeof(CD_MODE2::data) == kVcdMode2Data);

namespace {

// EDC eight bytes per step through eight tables (slicing), each the plain
// CRC table advanced by one more byte.
struct EdcTables {
    uint32_t t[8][256];
    EdcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ ((c & 1) ? 0xD8018001u : 0u);
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};
const EdcTables kEdc;

// GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1: multiply by alpha, and divide by
// alpha + 1, as tables.
struct EccTables {
    uint8_t mulAlpha[256];
    uint8_t divAlpha1[256];
    EccTables() {
        uint8_t exp[255];
        int log[256] = {};
        unsigned x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = static_cast<uint8_t>(x);
            log[x] = i;
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
        const int log3 = log[3];
        for (int v = 0; v < 256; ++v) {
            mulAlpha[v] = v ? exp[(log[v] + 1) % 255] : 0;
            divAlpha1[v] = v ? exp[(log[v] - log3 + 255) % 255] : 0;
        }
    }
};
const EccTables kEcc;

// One plane of words (even or odd bytes from offset 12): codeword c of
// `count` such vectors, each of `length` data symbols at word positions
// (first(c) + step * k) mod wrap. The two parity words of codeword c go to
// words `parity + c` and `parity + count + c`. The checks are
// sum(v) = 0 and sum(alpha^(n-1-i) v_i) = 0 over the n = length + 2 symbols.
template <int kCount, int kLength, int kStep, int kWrap, int kParity>
void Parity(uint8_t* base, int plane, int (*first)(int)) {
    for (int c = 0; c < kCount; ++c) {
        uint8_t s0 = 0, s1 = 0;
        int w = first(c);
        for (int k = 0; k < kLength; ++k) {
            const uint8_t v = base[2 * w + plane];
            s0 ^= v;
            s1 = kEcc.mulAlpha[s1] ^ v;
            w += kStep;
            if (w >= kWrap)
                w -= kWrap;
        }
        // Two more powers of alpha for the parity positions.
        s1 = kEcc.mulAlpha[kEcc.mulAlpha[s1]];
        const uint8_t pa = kEcc.divAlpha1[s0 ^ s1];
        base[2 * (kParity + c) + plane] = pa;
        base[2 * (kParity + kCount + c) + plane] = s0 ^ pa;
    }
}

void PutSync(uint8_t (&sync)[12]) {
    sync[0] = 0;
    std::memset(sync + 1, 0xFF, 10);
    sync[11] = 0;
}

void PutHeader(CD_HEADER& h, uint32_t sector) {
    VcdSectorMsf(sector, &h.msf.m);
    h.mode = 2;
}

// The header counts as zeros in the parity of mode 2 sectors, so it is
// written after the parity.
void CompleteSector(uint8_t* out, uint32_t sector, bool form2) {
    CD_MODE2& raw = LayoutAt<CD_MODE2>(out);
    PutSync(raw.sync);
    std::memset(&raw.header, 0, sizeof raw.header);
    if (form2) {
        CD_MODE2_FORM2& s = LayoutAt<CD_MODE2_FORM2>(out);
        s.edc = VcdEdc(out + offsetof(CD_MODE2_FORM2, subheader),
                       offsetof(CD_MODE2_FORM2, edc) - offsetof(CD_MODE2_FORM2, subheader));
    } else {
        CD_MODE2_FORM1& s = LayoutAt<CD_MODE2_FORM1>(out);
        s.edc = VcdEdc(out + offsetof(CD_MODE2_FORM1, subheader),
                       offsetof(CD_MODE2_FORM1, edc) - offsetof(CD_MODE2_FORM1, subheader));
        VcdEcc(out);
    }
    PutHeader(raw.header, sector);
}

}  // namespace

uint32_t VcdEdc(const uint8_t* p, std::size_t n, uint32_t edc) {
    const auto& t = kEdc.t;
    while (n >= 8) {
        const uint32_t a = edc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                  uint32_t(p[3]) << 24);
        edc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
              t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--)
        edc = t[0][(edc ^ *p++) & 0xFF] ^ (edc >> 8);
    return edc;
}

void VcdEcc(uint8_t* sector) {
    uint8_t* base = sector + 12;
    for (int plane = 0; plane < 2; ++plane) {
        // P: 43 columns of 24 words, 43 apart; parity at words 1032 and 1075.
        Parity<43, 24, 43, 1118, 1032>(base, plane, [](int c) { return c; });
        // Q: 26 diagonals of 43 words, 44 apart modulo 1118; parity at 1118 and 1144.
        Parity<26, 43, 44, 1118, 1118>(base, plane, [](int d) { return 43 * d; });
    }
}

void VcdBuildSector(uint8_t* out, const void* data, uint32_t sector, uint8_t file, uint8_t channel,
                    uint8_t submode, uint8_t coding) {
    const bool form2 = (submode & VCD_SM_FORM2) != 0;
    const CD_SUBHEADER sub{file, channel, submode, coding};
    if (form2) {
        CD_MODE2_FORM2& s = LayoutAt<CD_MODE2_FORM2>(out);
        s.subheader[0] = s.subheader[1] = sub;
        std::memcpy(s.data, data, sizeof s.data);
    } else {
        CD_MODE2_FORM1& s = LayoutAt<CD_MODE2_FORM1>(out);
        s.subheader[0] = s.subheader[1] = sub;
        std::memcpy(s.data, data, sizeof s.data);
    }
    CompleteSector(out, sector, form2);
}

void VcdBuildFormlessSector(uint8_t* out, const void* data, uint32_t sector) {
    CD_MODE2& s = LayoutAt<CD_MODE2>(out);
    PutSync(s.sync);
    std::memcpy(s.data, data, sizeof s.data);
    PutHeader(s.header, sector);
}
