/*
 * Writes encoder output to a file and remembers a failed write until Finish reports it.
 */
#include "imagekit/DataSink.h"

#include <vector>

#include "imagekit/TextException.h"

void PLDataSink::WriteNullBytes(std::size_t n) {
    const std::vector<std::uint8_t> zeros(n, 0);
    WriteNBytes(n, zeros.data());
}

PLFileSink::~PLFileSink() {
    PLFileSink::Close();
}

int PLFileSink::Open(const char* path) {
    Close();
    m_pFile = std::fopen(path, "wb");
    m_bFailed = false;
    m_Name = path;
    return m_pFile ? PL_ERROK : PL_ERRACCESS_DENIED;
}

std::size_t PLFileSink::WriteNBytes(std::size_t n, const std::uint8_t* data) {
    if (!m_pFile || std::fwrite(data, 1, n, m_pFile) != n) {
        m_bFailed = true;
        return 0;
    }
    return n;
}

bool PLFileSink::Finish() {
    if (!m_pFile)
        return false;
    // fclose flushes what is still buffered, so a full disk may show only here; it runs first so
    // that the file is closed even after a failed write.
    const bool ok = std::fclose(m_pFile) == 0 && !m_bFailed;
    m_pFile = nullptr;
    return ok;
}

void PLFileSink::Close() {
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
}
