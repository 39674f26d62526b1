#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/Types.h"

// MD5 digest (RFC 1321) with typed updates: integers and doubles go in as
// their little-endian bytes, booleans as one byte, texts without a terminator.
class MD5 {
public:
    using Digest = std::array<unsigned char, 16>;

    MD5();
    void init();

    void update(const void* bytes, unsigned count);
    void update(const std::string& text);
    void update(const char* text);
    void update(int value);
    void update(bool value);
    void update(double value);

    void finalize();

    // New arrays owned by the caller; null before finalize.
    std::unique_ptr<unsigned char[]> raw_digest() const;
    std::unique_ptr<char[]> hex_digest() const;

    // Finalize, then the digest.
    std::string hex_string();
    Digest GetDigest();

private:
    void transform(const unsigned char block[64]);

    std::uint32_t m_state[4];
    std::uint32_t m_count[2];  // bit count, low word first
    unsigned char m_buffer[64];
    Digest m_digest;
    bool m_finalized;
};

// Text key of a file version: MD5 of path, modification time, low 32 bits of
// the size and the extra text. FALSE (key unchanged) when the file has no status.
BOOL MakeFileKey(const char* path, std::string& key, const char* extra = nullptr);

// The modification time as "%c" of the local time in the C locale, so that keys
// do not depend on the user's language. Empty when the file has no status.
bool FormatFileTime(const char* path, std::string& text, std::uint64_t* size = nullptr);
