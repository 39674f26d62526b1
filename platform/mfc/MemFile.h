#pragma once

// CMemFile: a file in memory. Either it owns a buffer that grows as it is
// written, or it reads a caller's bytes in place (read-only; the bytes must
// stay valid while the file is used). A path can be set for messages and
// for code that asks the file where it came from.

#include <cstddef>
#include <vector>

#include "platform/mfc/File.h"

class CMemFile : public CFile {
public:
    // An empty, growable file; the buffer grows in multiples of growBytes
    // (0 is taken as 1024).
    explicit CMemFile(UINT growBytes = 1024);
    // A read-only file over the caller's bytes, which are not copied.
    CMemFile(const void* data, std::size_t size);
    ~CMemFile() override;

    // Makes the file read the caller's bytes instead (read-only, in place).
    void Attach(const void* data, std::size_t size);
    // Hands over the file's bytes (a copy for an attached file) and leaves
    // the file empty and growable.
    std::vector<BYTE> Detach();

    // The file's bytes, GetLength() of them.
    const BYTE* GetData() const { return m_pAttached != nullptr ? m_pAttached : m_data.data(); }
    // Bytes allocated for an owned file (a multiple of the growth step).
    std::size_t GetBufferSize() const { return m_data.size(); }
    bool IsReadOnly() const { return m_pAttached != nullptr; }

    bool Open(const std::string& path, UINT openFlags, CFileException* pError = nullptr) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override { return m_fileSize; }
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetPosition() const override { return m_position; }
    void Flush() override {}
    // Frees the bytes; the file is then empty.
    void Close() override;
    void Abort() override { Close(); }
    bool IsOpen() const override { return true; }

private:
    void Grow(std::size_t needed);

    std::size_t m_growBytes;
    std::vector<BYTE> m_data;  // owned buffer; its size is the capacity
    const BYTE* m_pAttached = nullptr;
    std::size_t m_fileSize = 0;
    std::size_t m_position = 0;
};
