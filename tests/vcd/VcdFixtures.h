#pragma once
// What the VCD tests share: MPEG fixtures (tracks from ffmpeg's VCD and SVCD
// targets, menu stills muxed here as still-picture streams), a reader of the
// written .bin that knows its ISO 9660 tree, and outside tools.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "services/IProgress.h"
#include "vcd/VcdMpeg.h"
#include "vcd/VcdStream.h"

namespace vcdtest {

namespace fs = std::filesystem;

// A PAL VCD (MPEG-1, 352x288) or SVCD (MPEG-2, 480x576) program stream of
// `seconds` with a tone, made once per run. `pattern` picks the picture.
fs::path MakeTrack(const fs::path& dir, const std::string& name, bool svcd, double seconds,
                   const std::string& pattern = "testsrc");
// A high-resolution menu still (704x576, one I-picture and a sequence end
// code) as stream 0xE2 in packs of 2324 bytes: MPEG-1 for VCD, MPEG-2 for SVCD.
fs::path MakeStill(const fs::path& dir, const std::string& name, bool svcd);

std::string ReadAll(const fs::path& file);

// The written image, sector by sector.
class BinImage {
public:
    explicit BinImage(const fs::path& bin);
    bool ok() const { return !m_bytes.empty(); }
    uint32_t Sectors() const { return static_cast<uint32_t>(m_bytes.size() / 2352); }
    const uint8_t* Raw(uint32_t sector) const {
        return reinterpret_cast<const uint8_t*>(m_bytes.data()) + std::size_t(sector) * 2352;
    }
    // Subheader bytes: file, channel, submode, coding.
    const uint8_t* Sub(uint32_t sector) const { return Raw(sector) + 16; }
    bool Form2(uint32_t sector) const { return Sub(sector)[2] & 0x20; }
    std::string Data(uint32_t sector) const;  // 2048 or 2324 bytes by form

    struct Entry {
        std::string name;  // as recorded, with ";1" for files
        uint32_t extent = 0, size = 0;
        bool directory = false;
        uint16_t attributes = 0;
        uint8_t fileNumber = 0;
        int recordLength = 0;
    };
    // The entries of a directory path ("" root, "VCD", "DATA/GROUP"),
    // without "." and ".."; empty when it is missing.
    std::vector<Entry> List(const std::string& dir) const;
    bool Find(const std::string& path, Entry* out) const;  // "MPEGAV/AVSEQ01.DAT;1"
    // The form 2 payload of a file's sectors.
    std::string FilePayload(const std::string& path) const;

private:
    std::string m_bytes;
};

// A write's progress sink: answers FALSE from the percent stopAt on (never
// when negative) and keeps the last percent it was given.
class Answer : public IProgress {
public:
    explicit Answer(int stopAt) : m_stopAt(stopAt) {}
    BOOL SetProgress(int percent) override {
        last = percent;
        return m_stopAt < 0 || percent < m_stopAt;
    }
    int last = -1;

private:
    int m_stopAt;
};

// Runs a shell command; its standard output and error together.
std::string RunTool(const std::string& command, int* status);
// Fails the test on any warning or error that vcd-info or cdrdao gives on
// the image of the cue sheet (cdrdao finds the bin from the cue's folder).
void CheckImage(const fs::path& cue);
// What every test that writes a whole image does with it: the check above,
// then copies of both files in $PIXVANE_TEST_KEEP/<test name>/, or in its
// folder `sub` when one test writes several images under one name.
void KeepImage(const fs::path& bin, const fs::path& cue, const std::string& sub = "");

// The input stream as the image carries it: whole 2324-byte packets.
std::string Padded(const std::string& stream);

// Hand-made packs of 2324 bytes: a pack header (MPEG-1 or MPEG-2), one unit
// of stream `stream` with an optional time stamp, the rest padding.
struct PackSpec {
    int version = 1;
    int stream = 0xE0;
    bool hasTime = false;
    double time = 0;
    std::string payload;
    bool padding = true;  // fill the pack with a padding packet
};
std::string Pack(const PackSpec& pack);
// Video payload pieces: start codes with what follows them.
std::string SequenceHeader(int width, int height, int rateCode);
std::string GopHeader(int seconds);
std::string Picture(int codingType);
std::string ScanInfoUserData();  // user data with an empty scan-information record

// A stream of `packets` video packs (an access point first), its last pack
// audio when `audioLast`, time stamps from 0 to `seconds`.
std::string SynthTrack(uint32_t packets, int version = 1, double seconds = 2.0,
                       bool audioLast = false, int width = 352, int height = 288);

// A source stream over bytes in memory.
class MemorySource : public VcdSourceStream {
public:
    explicit MemorySource(std::string bytes, int64_t time = 0)
        : m_bytes(std::move(bytes)), m_time(time) {}

protected:
    int DoOpen() override {
        m_at = 0;
        return 0;
    }
    int DoSeek(uint64_t position) override {
        m_at = position;
        return 0;
    }
    long long DoRead(void* buffer, std::size_t bytes) override;
    void DoClose() override {}
    long long DoSize() override { return static_cast<long long>(m_bytes.size()); }
    int64_t DoTime() override { return m_time; }

private:
    std::string m_bytes;
    int64_t m_time;
    uint64_t m_at = 0;
};
std::unique_ptr<VcdMpegSource> MemoryMpeg(const std::string& bytes);

// Collects what the writer logs, for the life of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    struct Line {
        int level;
        std::string text;
    };
    static std::vector<Line>& Lines();
    bool Has(int level, const std::string& part) const;
};

}  // namespace vcdtest
