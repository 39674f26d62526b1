#pragma once

// Reads members of a ZIP archive (template packs) over minizip. Names are
// looked up without regard to case, '/' separated; a negative result is a
// minizip error code or one of the codes below.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CZipReader {
public:
    static constexpr int kNotFound = -100;  // the name is no member
    static constexpr int kNoName = -102;
    static constexpr int kNoArchive = -103;
    static constexpr int kTooLong = -104;  // more data than allowed
    static constexpr int kRefused = -105;  // the sink took no more

    explicit CZipReader(const char* path);
    ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    void Close();
    bool IsOpen() const { return m_zip != nullptr; }

    // Member names in archive order; the count or a negative code (the list
    // keeps what was read before an error).
    int ListNames(std::vector<std::string>& out);
    // Uncompressed size as the archive declares it.
    long long GetSize(const char* name);
    // Reads up to length bytes of the member; the count read or negative.
    // A member whose data does not match its checksum fails.
    long long Read(const char* name, void* buffer, long long length);
    // Streams the member to sink in pieces; fails (negative) when sink
    // refuses a piece, more than limit bytes arrive, or the data is damaged.
    long long ReadTo(const char* name, const std::function<bool(const void*, std::size_t)>& sink,
                     long long limit);
    bool Contains(const char* name);
    // True when the member is stored as a symbolic link (Unix mode bits).
    bool IsLink(const char* name);

private:
    int Locate(const char* name);
    void* m_zip = nullptr;
};
