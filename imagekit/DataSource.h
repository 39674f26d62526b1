#pragma once

// Data sources of the image kit. Every source here holds its whole content
// in memory, so decoders work on one byte range.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PLIProgressNotification {
public:
    virtual ~PLIProgressNotification() = default;
    virtual void OnProgress(double part) = 0;
};

class PLDataSource {
public:
    explicit PLDataSource(PLIProgressNotification* notification = nullptr)
        : m_pNotification(notification) {}
    virtual ~PLDataSource() = default;
    PLDataSource(const PLDataSource&) = delete;
    PLDataSource& operator=(const PLDataSource&) = delete;

    virtual void Close();
    const char* GetName() const { return m_Name.c_str(); }
    std::size_t GetFileSize() const { return m_Size; }
    const std::uint8_t* GetBufferPtr() const { return m_pData; }

    // Sequential reading; throws PLTextException (PL_ERREND_OF_FILE) past the end.
    const std::uint8_t* ReadNBytes(std::size_t n);
    std::size_t GetCurPos() const { return m_Pos; }
    void Seek(std::size_t pos);
    std::size_t BytesLeft() const { return m_Size - m_Pos; }

    void OProgressNotification(double part) {
        if (m_pNotification)
            m_pNotification->OnProgress(part);
    }
    bool HasProgressNotification() const { return m_pNotification != nullptr; }

protected:
    void setData(const std::string& name, const std::uint8_t* data, std::size_t size);

    std::string m_Name;
    const std::uint8_t* m_pData = nullptr;
    std::size_t m_Size = 0;
    std::size_t m_Pos = 0;
    PLIProgressNotification* m_pNotification;
};

// The content of a file, read at Open.
class PLFileSource : public PLDataSource {
public:
    using PLDataSource::PLDataSource;
    // 0 on success, else PL_ERRFILE_NOT_FOUND, PL_ERRACCESS_DENIED or
    // PL_ERRNO_MEMORY.
    int Open(const char* path);
    void Close() override;

private:
    std::vector<std::uint8_t> m_Buffer;
};

// Bytes owned by the caller, who keeps them alive while the source is used.
class PLMemSource : public PLDataSource {
public:
    using PLDataSource::PLDataSource;
    int Open(const std::uint8_t* data, std::size_t size, const char* name = "");
};

// A source carrying only a name: readers that open files themselves (the
// video readers) take the name from it.
class PLFakeDataSrc : public PLDataSource {
public:
    using PLDataSource::PLDataSource;
    int Open(const char* name, std::size_t size = 0);
};
