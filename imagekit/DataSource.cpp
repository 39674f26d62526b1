/*
 * Holds picture data in memory and hands out pointers into it rather than copies. Each Open sets
 * the byte range through setData, and ReadNBytes and Seek move a position that never passes the
 * end.
 */
#include "imagekit/DataSource.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "imagekit/TextException.h"

void PLDataSource::Close() {
    m_pData = nullptr;
    m_Size = 0;
    m_Pos = 0;
}

void PLDataSource::setData(const std::string& name, const std::uint8_t* data, std::size_t size) {
    m_Name = name;
    m_pData = data;
    m_Size = size;
    m_Pos = 0;
}

const std::uint8_t* PLDataSource::ReadNBytes(std::size_t n) {
    // Comparing with the bytes left avoids the overflow that m_Pos + n could have: at position 8
    // of 10, asking for 3 exceeds 2 and throws.
    if (n > m_Size - m_Pos)
        throw PLTextException(PL_ERREND_OF_FILE,
                              "Decoder error: " + m_Name + ": data ends early\n");
    const std::uint8_t* p = m_pData + m_Pos;
    m_Pos += n;
    return p;
}

void PLDataSource::Seek(std::size_t pos) {
    if (pos > m_Size)
        throw PLTextException(PL_ERREND_OF_FILE,
                              "Decoder error: " + m_Name + ": data ends early\n");
    m_Pos = pos;
}

int PLFileSource::Open(const char* path) {
    Close();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return errno == EACCES ? PL_ERRACCESS_DENIED : PL_ERRFILE_NOT_FOUND;
    struct stat st {};
    // Directories and pipes are refused, since st_size is used as the amount to read.
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return PL_ERRFILE_NOT_FOUND;
    try {
        m_Buffer.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return PL_ERRNO_MEMORY;
    }
    const std::size_t got = std::fread(m_Buffer.data(), 1, m_Buffer.size(), file.get());
    // The file may have shrunk since fstat; setData must follow this resize so that size and
    // pointer match the bytes read.
    m_Buffer.resize(got);
    setData(path, m_Buffer.data(), m_Buffer.size());
    return PL_ERROK;
}

void PLFileSource::Close() {
    PLDataSource::Close();
    m_Buffer.clear();
    m_Buffer.shrink_to_fit();
}

int PLMemSource::Open(const std::uint8_t* data, std::size_t size, const char* name) {
    setData(name ? name : "", data, size);
    return PL_ERROK;
}

int PLFakeDataSrc::Open(const char* name, std::size_t /*size*/) {
    setData(name ? name : "", nullptr, 0);
    return PL_ERROK;
}
