#pragma once

// The video stage that does not encode: it passes an existing MPEG-1 or
// MPEG-2 video elementary stream file unchanged to the multiplexer and
// announces each access unit with its picture record (type, headers, DTS and
// PTS in 27 MHz ticks, 3:2 pulldown taken into account).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "output/encode/McFilter.h"

class CVidMpv : public CVidMuxSrc {
public:
    explicit CVidMpv(const char* path);
    ~CVidMpv() override;

    int GetStreamKind() override { return 0; }
    BOOL Init(BufStream* out) override {
        m_writer = out;
        return TRUE;
    }
    int Done(BOOL) override { return 0; }
    int GetFifoSize() override { return 0x200000; }
    BOOL Open() override;
    // One access unit into the FIFO with its record: 0; the end of the file
    // (or a read error): -1.
    int EncodeNext() override;
    void Close() override;
    int GetPercent() override;
    BOOL IsStill() override { return FALSE; }

private:
    int ReadByte();  // -1 at the end
    bool ReadInto(std::uint8_t* p, int n);
    void Stage(std::uint8_t b);
    bool Flush(std::size_t keep);  // all staged bytes but the last `keep` into the FIFO
    // Reads up to and including the next start code; its value, or -1.
    int NextStartCode();

    std::string m_path;
    BufStream* m_writer = nullptr;
    std::FILE* m_file = nullptr;
    std::vector<std::uint8_t> m_in;
    std::size_t m_inPos = 0, m_inEnd = 0;
    std::int64_t m_size = 0;
    std::int64_t m_read = 0;
    int m_sinceGop = 0;
    int m_count = 0;
    BOOL m_progressive = FALSE;
    int m_pulldown = 3;
    BOOL m_mpeg2 = FALSE;
    std::uint32_t m_pending = 0;
    std::int64_t m_frame = 0, m_half = 0, m_oneHalf = 0;
    bool m_eof = false;
    // Bytes of the current unit not yet in the FIFO; the last start-code
    // bytes are held back until it is known whether they open the next unit.
    std::vector<std::uint8_t> m_stage;
    std::uint32_t m_unitBytes = 0;
    bool m_failed = false;
};
