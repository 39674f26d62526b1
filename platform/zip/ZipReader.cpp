/*
 * Lists, finds and extracts the members of a ZIP archive through one minizip handle. The handle
 * has a current member, which Locate sets and the size, link and read methods then act on, so they
 * locate their name first and calls on one reader must not overlap.
 */
#include "platform/zip/ZipReader.h"

#include <minizip/unzip.h>
#include <algorithm>
#include <sys/stat.h>

namespace {

// Case-insensitive name comparison of minizip.
constexpr int kNoCase = 2;

unzFile Zip(void* p) {
    return static_cast<unzFile>(p);
}

}  // namespace

CZipReader::CZipReader(const char* path) {
    if (path)
        m_zip = unzOpen64(path);
}

CZipReader::~CZipReader() {
    Close();
}

void CZipReader::Close() {
    if (m_zip)
        unzClose(Zip(m_zip));
    // Makes a second Close do nothing and lets later lookups answer kNoArchive.
    m_zip = nullptr;
}

int CZipReader::ListNames(std::vector<std::string>& out) {
    if (!m_zip)
        return kNoArchive;
    unz_global_info64 info;
    int rc = unzGetGlobalInfo64(Zip(m_zip), &info);
    if (rc != UNZ_OK)
        return rc;
    rc = unzGoToFirstFile(Zip(m_zip));
    if (rc != UNZ_OK)
        return rc;
    out.clear();
    for (ZPOS64_T i = 0; i < info.number_entry; ++i) {
        char name[512];
        unz_file_info64 file;
        rc = unzGetCurrentFileInfo64(Zip(m_zip), &file, name, sizeof name, nullptr, 0, nullptr, 0);
        if (rc != UNZ_OK)
            return rc;
        // minizip adds no terminator when the name fills the buffer, so a name of 600 bytes is
        // listed as its first 511.
        name[sizeof name - 1] = 0;
        out.emplace_back(name);
        // Stepping past the last member would return an error, hence the check on i.
        if (i + 1 < info.number_entry && (rc = unzGoToNextFile(Zip(m_zip))) != UNZ_OK)
            return rc;
    }
    return static_cast<int>(out.size());
}

int CZipReader::Locate(const char* name) {
    if (!m_zip)
        return kNoArchive;
    if (!name)
        return kNoName;
    return unzLocateFile(Zip(m_zip), name, kNoCase) == UNZ_OK ? 0 : kNotFound;
}

long long CZipReader::GetSize(const char* name) {
    if (int rc = Locate(name); rc < 0)
        return rc;
    unz_file_info64 file;
    const int rc = unzGetCurrentFileInfo64(Zip(m_zip), &file, nullptr, 0, nullptr, 0, nullptr, 0);
    if (rc != UNZ_OK)
        return rc;
    return static_cast<long long>(file.uncompressed_size);
}

bool CZipReader::IsLink(const char* name) {
    if (Locate(name) < 0)
        return false;
    unz_file_info64 file;
    if (unzGetCurrentFileInfo64(Zip(m_zip), &file, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // The high byte tells which system made the entry: a version of 0x0314 gives 3. Attributes of
    // 0xA1FF0000 then give the mode 0xA1FF, a symbolic link.
    const unsigned made = file.version >> 8;
    const unsigned mode = static_cast<unsigned>(file.external_fa >> 16);
    // 3 = Unix, 19 = OS X: the high half of the attributes is the file mode.
    return (made == 3 || made == 19) && S_ISLNK(mode);
}

long long CZipReader::Read(const char* name, void* buffer, long long length) {
    if (int rc = Locate(name); rc < 0)
        return rc;
    int rc = unzOpenCurrentFile(Zip(m_zip));
    if (rc != UNZ_OK)
        return rc;
    long long total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < length) {
        // minizip returns its count as an int, so a long request goes in pieces of at most 1 MiB;
        // 2.5 MiB takes at least three calls.
        const long long chunk = std::min<long long>(length - total, 1 << 20);
        const int n = unzReadCurrentFile(Zip(m_zip), out + total, static_cast<unsigned>(chunk));
        if (n < 0) {
            unzCloseCurrentFile(Zip(m_zip));
            return n;
        }
        if (n == 0)
            break;
        total += n;
    }
    // A checksum mismatch shows when the whole member was read.
    rc = unzCloseCurrentFile(Zip(m_zip));
    // A read that stopped at length before the member's end passes unchecked.
    if (rc != UNZ_OK)
        return rc;
    return total;
}

long long CZipReader::ReadTo(const char* name,
                             const std::function<bool(const void*, std::size_t)>& sink,
                             long long limit) {
    if (int rc = Locate(name); rc < 0)
        return rc;
    int rc = unzOpenCurrentFile(Zip(m_zip));
    if (rc != UNZ_OK)
        return rc;
    char piece[1 << 16];
    long long total = 0;
    for (;;) {
        const int n = unzReadCurrentFile(Zip(m_zip), piece, sizeof piece);
        if (n == 0)
            break;
        long long fail = n < 0 ? n : 0;
        // The limit is tested before the sink sees the piece. With a limit of 100000 and full
        // pieces of 65536, the second would make 131072, so the sink has received 65536 bytes when
        // kTooLong is returned.
        if (!fail && total + n > limit)
            fail = kTooLong;
        if (!fail && !sink(piece, static_cast<std::size_t>(n)))
            fail = kRefused;
        if (fail) {
            unzCloseCurrentFile(Zip(m_zip));
            return fail;
        }
        total += n;
    }
    // The checksum result comes after the sink has received the data, so a caller must drop what
    // it collected when the result is negative.
    rc = unzCloseCurrentFile(Zip(m_zip));
    return rc != UNZ_OK ? rc : total;
}

bool CZipReader::Contains(const char* name) {
    return Locate(name) == 0;
}
