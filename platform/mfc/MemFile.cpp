/*
 * Keeps a file's contents in memory behind the CFile interface, without using the base class's
 * descriptor. A non-null m_pAttached marks the read-only mode over a caller's bytes; otherwise
 * m_data holds the contents. m_fileSize is the logical length and m_data.size() the capacity, so
 * bytes between the two are spare and may be stale. Write and SetLength call Grow before touching
 * the buffer and zero whatever gap they expose.
 */
#include "platform/mfc/MemFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

// The step must not be 0, since Grow divides by it.
CMemFile::CMemFile(UINT growBytes) : m_growBytes(growBytes != 0 ? growBytes : 1024) {}

CMemFile::CMemFile(const void* data, std::size_t size) : m_growBytes(1024) {
    Attach(data, size);
}

CMemFile::~CMemFile() = default;

void CMemFile::Attach(const void* data, std::size_t size) {
    m_data.clear();
    m_data.shrink_to_fit();
    m_pAttached = static_cast<const BYTE*>(data);
    m_fileSize = data != nullptr ? size : 0;
    m_position = 0;
    // A null buffer still makes a read-only (empty) file.
    if (m_pAttached == nullptr)
        m_pAttached = reinterpret_cast<const BYTE*>("");
}

std::vector<BYTE> CMemFile::Detach() {
    std::vector<BYTE> bytes;
    if (m_pAttached != nullptr) {
        bytes.assign(m_pAttached, m_pAttached + m_fileSize);
    } else {
        // Cuts off the spare capacity first: a file of 1500 bytes in a 2048-byte buffer is handed
        // over as 1500 bytes.
        m_data.resize(m_fileSize);
        bytes = std::move(m_data);
    }
    m_data = {};
    m_pAttached = nullptr;
    m_fileSize = 0;
    m_position = 0;
    return bytes;
}

// Contents and position stay as they are, and the flags are ignored, so modeCreate does not empty
// the file.
bool CMemFile::Open(const std::string& path, UINT, CFileException*) {
    // A memory file has nothing to open; the path only names it.
    SetFilePath(path);
    return true;
}

UINT CMemFile::Read(void* buffer, UINT count) {
    // Seek may leave the position beyond the end, where the subtraction below would wrap around.
    if (m_position >= m_fileSize)
        return 0;
    std::size_t n = std::min<std::size_t>(count, m_fileSize - m_position);
    std::memcpy(buffer, GetData() + m_position, n);
    m_position += n;
    return static_cast<UINT>(n);
}

void CMemFile::Grow(std::size_t needed) {
    if (needed <= m_data.size())
        return;
    // Whole growth steps, but at least half again the current size so that
    // writing a large file is not quadratic in copies.
    std::size_t target = std::max(needed, m_data.size() + m_data.size() / 2);
    // Rounds up to whole steps. With a step of 1024 and a 2048-byte buffer, a need of 2049 raises
    // the target to 3072, which is 3 steps. m_fileSize is left to the caller.
    std::size_t steps = target / m_growBytes + (target % m_growBytes != 0 ? 1 : 0);
    if (steps > std::numeric_limits<std::size_t>::max() / m_growBytes)
        throw CMemoryException();
    m_data.resize(steps * m_growBytes);
}

void CMemFile::Write(const void* buffer, UINT count) {
    if (m_pAttached != nullptr)
        throw CFileException(CFileException::accessDenied, EROFS, GetFilePath(),
                             "memory file is read-only");
    // An empty write after a seek past the end therefore does not lengthen the file.
    if (count == 0)
        return;
    std::size_t endPos = m_position + count;
    // An unsigned sum smaller than one of its parts has wrapped around.
    if (endPos < m_position)
        throw CMemoryException();
    Grow(endPos);
    // Writing past the end after a seek leaves zeros in the gap.
    if (m_position > m_fileSize)
        std::memset(m_data.data() + m_fileSize, 0, m_position - m_fileSize);
    std::memcpy(m_data.data() + m_position, buffer, count);
    m_position = endPos;
    m_fileSize = std::max(m_fileSize, endPos);
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
    LONGLONG base = from == current ? static_cast<LONGLONG>(m_position)
                    : from == end   ? static_cast<LONGLONG>(m_fileSize)
                                    : 0;
    // Rejects a result below zero or above the LONGLONG range, before m_position changes. A
    // position past the end is allowed.
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && base > std::numeric_limits<LONGLONG>::max() - offset))
        throw CFileException(CFileException::badSeek, EINVAL, GetFilePath(), "seek");
    m_position = static_cast<std::size_t>(base + offset);
    return m_position;
}

void CMemFile::SetLength(ULONGLONG newLength) {
    if (m_pAttached != nullptr)
        throw CFileException(CFileException::accessDenied, EROFS, GetFilePath(),
                             "memory file is read-only");
    if (newLength > std::numeric_limits<std::size_t>::max())
        throw CMemoryException();
    auto length = static_cast<std::size_t>(newLength);
    Grow(length);
    // Shrinking keeps the buffer, so old bytes may lie here; they must not reappear when the file
    // is lengthened again.
    if (length > m_fileSize)
        std::memset(m_data.data() + m_fileSize, 0, length - m_fileSize);
    m_fileSize = length;
    // Unlike CFile::SetLength, this pulls a position beyond the new end back to it.
    if (m_position > m_fileSize)
        m_position = m_fileSize;
}

// The path and growth step remain, so the object can be written again at once.
void CMemFile::Close() {
    m_data = {};
    m_pAttached = nullptr;
    m_fileSize = 0;
    m_position = 0;
}
