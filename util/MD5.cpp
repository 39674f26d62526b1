/*
 * Computes MD5 digests incrementally and builds text keys for file versions from them. The typed
 * update overloads turn their value into bytes and pass them to the byte-wise update, which
 * buffers partial blocks and runs transform on each full 64 bytes. finalize pads the message and
 * stores the digest; after that, updates are refused until init starts a new message, and the
 * digest getters return null before it. MakeFileKey feeds a file's path, time and size through one
 * such object.
 */
#include "util/MD5.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <locale.h>

namespace {

// Entry i is the integer part of 2^32 times |sin(i + 1)|, with the angle in radians; entry 0 comes
// out as 0xd76aa478.
struct SineTable {
    std::uint32_t t[64];
    SineTable() {
        for (int i = 0; i < 64; ++i)
            t[i] =
                static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    }
};

// Built on the first call and shared afterwards; the language makes this initialization safe when
// several threads hash at once.
const SineTable& Sines() {
    static const SineTable table;
    return table;
}

// Row is the round, column the step modulo 4: step 17 is in round 1, column 1, and rotates by 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since shifting a 32-bit value by 32 is undefined; kShift stays within 4 to
// 23.
inline std::uint32_t Rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void Complain(const char* text) {
    std::cerr << text << std::endl;  // endl flushes
}

}  // namespace

MD5::MD5() {
    init();
}

// Also makes a finalized object usable again, as it clears both the count and the finalized flag.
void MD5::init() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = m_count[1] = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_digest.fill(0);
    m_finalized = false;
}

void MD5::update(const void* bytes, unsigned count) {
    if (m_finalized) {
        Complain("MD5::update:  Can't update a finalized digest!");
        return;
    }
    const auto* in = static_cast<const unsigned char*>(bytes);
    // The count is in bits, so dividing by 8 and taking the low six bits gives the bytes waiting
    // in m_buffer.
    unsigned index = (m_count[0] >> 3) & 0x3F;
    std::uint64_t bits = (static_cast<std::uint64_t>(m_count[1]) << 32) | m_count[0];
    bits += static_cast<std::uint64_t>(count) << 3;
    m_count[0] = static_cast<std::uint32_t>(bits);
    m_count[1] = static_cast<std::uint32_t>(bits >> 32);

    unsigned room = 64 - index;
    unsigned i = 0;
    // With 10 bytes waiting and 100 arriving, 54 complete the buffered block, no further full
    // block fits, and the last 46 go to the start of the buffer.
    if (count >= room) {
        std::memcpy(m_buffer + index, in, room);
        transform(m_buffer);
        for (i = room; i + 63 < count; i += 64)
            transform(in + i);
        index = 0;
    }
    if (count > i)
        std::memcpy(m_buffer + index, in + i, count - i);
}

void MD5::update(const std::string& text) {
    update(text.data(), static_cast<unsigned>(text.size()));
}

void MD5::update(const char* text) {
    if (text)
        update(text, static_cast<unsigned>(std::strlen(text)));
}

// Shifting the bytes out, low one first, gives the same digest on hosts of either byte order.
void MD5::update(int value) {
    auto v = static_cast<std::uint32_t>(value);
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    update(b, 4);
}

void MD5::update(bool value) {
    unsigned char b = value ? 1 : 0;
    update(&b, 1);
}

void MD5::update(double value) {
    std::uint64_t v;
    std::memcpy(&v, &value, 8);
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
    update(b, 8);
}

void MD5::finalize() {
    if (m_finalized) {
        Complain("MD5::finalize:  Already finalized this digest!");
        return;
    }
    // The length must be saved before padding, because update adds the padding to m_count as well.
    unsigned char bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<unsigned char>(m_count[0] >> (8 * i));
        bits[4 + i] = static_cast<unsigned char>(m_count[1] >> (8 * i));
    }
    unsigned index = (m_count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes that complete the last
    // block. At least one byte is added: index 55 needs 1, index 56 needs 64.
    unsigned padLen = index < 56 ? 56 - index : 120 - index;
    static const unsigned char kPadding[64] = {0x80};
    update(kPadding, padLen);
    update(bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m_digest[4 * i + j] = static_cast<unsigned char>(m_state[i] >> (8 * j));
    std::memset(m_buffer, 0, sizeof m_buffer);
    // Set last, because the two update calls above would be refused otherwise.
    m_finalized = true;
}

std::unique_ptr<unsigned char[]> MD5::raw_digest() const {
    if (!m_finalized) {
        Complain(
            "MD5::raw_digest:  Can't get digest if you haven't "
            "finalized the digest!");
        return nullptr;
    }
    std::unique_ptr<unsigned char[]> out(new unsigned char[16]);
    std::memcpy(out.get(), m_digest.data(), 16);
    return out;
}

std::unique_ptr<char[]> MD5::hex_digest() const {
    if (!m_finalized) {
        Complain(
            "MD5::hex_digest:  Can't get digest if you haven't "
            "finalized the digest!");
        return nullptr;
    }
    // Each snprintf writes two digits and a terminator that the next pair overwrites; the last
    // terminator lands in byte 32.
    std::unique_ptr<char[]> out(new char[33]);
    for (int i = 0; i < 16; ++i)
        std::snprintf(out.get() + 2 * i, 3, "%02x", m_digest[i]);
    return out;
}

// On an already finalized object finalize only complains, and the stored digest is returned again.
std::string MD5::hex_string() {
    finalize();
    auto hex = hex_digest();
    return hex ? std::string(hex.get()) : std::string();
}

MD5::Digest MD5::GetDigest() {
    finalize();
    return m_digest;
}

void MD5::transform(const unsigned char block[64]) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<std::uint32_t>(block[4 * i]) |
               (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) |
               (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
    const std::uint32_t* t = Sines().t;
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    // Step 17, for example, is in round 1 and reads word (5 * 17 + 1) % 16 = 6.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        int round = i / 16;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
        }
        std::uint32_t next = b + Rotl(a + f + t[i] + x[g], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

// With a null path or a failed stat, text and size keep their old contents.
bool FormatFileTime(const char* path, std::string& text, std::uint64_t* size) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return false;
    std::time_t when = st.st_mtime;
    std::tm local{};
    localtime_r(&when, &local);
    // Created once and kept for the whole run; if creation fails, the process locale is used
    // instead.
    static locale_t cLocale = newlocale(LC_TIME_MASK, "C", nullptr);
    char buf[128];
    size_t n = cLocale ? strftime_l(buf, sizeof buf, "%c", &local, cLocale)
                       : std::strftime(buf, sizeof buf, "%c", &local);
    text.assign(buf, n);
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

BOOL MakeFileKey(const char* path, std::string& key, const char* extra) {
    std::string when;
    std::uint64_t size = 0;
    if (!FormatFileTime(path, when, &size))
        return FALSE;
    MD5 md5;
    md5.update(path);
    md5.update(when);
    char sizeText[16];
    // Only the low 32 bits count, so a size of 4294967301 is hashed as "5".
    std::snprintf(sizeText, sizeof sizeText, "%u", static_cast<unsigned>(size & 0xFFFFFFFFu));
    md5.update(sizeText);
    if (extra)
        md5.update(extra);
    key = md5.hex_string();
    return TRUE;
}
