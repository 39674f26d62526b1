#pragma once

// Data sinks of the image kit: where encoders write their bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class PLDataSink {
public:
    PLDataSink() = default;
    virtual ~PLDataSink() = default;
    PLDataSink(const PLDataSink&) = delete;
    PLDataSink& operator=(const PLDataSink&) = delete;

    // Bytes written: n, or 0 when the sink cannot take them.
    virtual std::size_t WriteNBytes(std::size_t n, const std::uint8_t* data) = 0;
    virtual void WriteByte(std::uint8_t byte) { WriteNBytes(1, &byte); }
    virtual void WriteNullBytes(std::size_t n);
    virtual void Close() {}
    const char* GetName() const { return m_Name.c_str(); }

protected:
    std::string m_Name;
};

class PLFileSink : public PLDataSink {
public:
    ~PLFileSink() override;
    // 0 on success, else PL_ERRACCESS_DENIED.
    int Open(const char* path);
    std::size_t WriteNBytes(std::size_t n, const std::uint8_t* data) override;
    // Flushes and closes; false when the data did not all reach the file.
    bool Finish();
    void Close() override;

private:
    std::FILE* m_pFile = nullptr;
    bool m_bFailed = false;
};
