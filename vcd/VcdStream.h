#pragma once
// What the writer reads MPEG tracks and extra files through (source streams),
// what it writes through (sink streams), and the image sink that turns raw
// sectors into a .bin file and its .cue sheet. Streams open on first use.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/AtomicFile.h"

constexpr std::size_t kVcdStreamBuffer = 131072;

// What sources and sinks share: opening when first needed and seeking only
// when not already there.
class VcdStreamBase {
public:
    virtual ~VcdStreamBase() = default;

    // Each opens when needed; failures are logged and answered with -1.
    int Open();
    int Seek(uint64_t position);  // from the start; nothing when already there
    uint64_t Position() const { return m_position; }

protected:
    virtual int DoOpen() = 0;
    virtual int DoSeek(uint64_t position) = 0;

    bool m_open = false;
    uint64_t m_position = 0;
};

class VcdSourceStream : public VcdStreamBase {
public:
    // Reads up to size x count bytes; the bytes read (short at the end), or -1.
    long long Read(void* buffer, std::size_t size, std::size_t count);
    long long Size();  // -1 when it cannot be opened
    int64_t Time();    // seconds since 1970
    void Close();

protected:
    virtual long long DoRead(void* buffer, std::size_t bytes) = 0;
    virtual void DoClose() = 0;
    virtual long long DoSize() = 0;
    virtual int64_t DoTime() = 0;
};

// A file, its size and time taken from its status now; null (logged) when the
// status cannot be read.
std::unique_ptr<VcdSourceStream> VcdMakeFileSource(const std::string& path);

class VcdSinkStream : public VcdStreamBase {
public:
    // Writes size x count bytes; the bytes written, or -1.
    long long Write(const void* buffer, std::size_t size, std::size_t count);
    int Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Close();
    // Makes what was written the file; a stream destroyed uncommitted leaves
    // no file behind.
    int Commit();

protected:
    virtual long long DoWrite(const void* buffer, std::size_t bytes) = 0;
    virtual int DoClose() = 0;
    virtual int DoCommit() = 0;
};

// Written to a temporary beside the path, renamed over it by Commit.
std::unique_ptr<VcdSinkStream> VcdMakeFileSink(const std::string& path);

// Cue records, by sector.
enum : int {
    VCD_CUE_TRACK = 1,
    VCD_CUE_PREGAP = 2,
    VCD_CUE_ENTRY = 3,
    VCD_CUE_LEADOUT = 4,
};
struct VcdCue {
    uint32_t sector;
    int kind;
};

class VcdImageSink {
public:
    virtual ~VcdImageSink() = default;
    // 0, or -1 when the list has no lead-out (or the sheet cannot be written).
    virtual int SetCueList(const std::vector<VcdCue>& cues) = 0;
    // A raw 2352-byte sector at its place; 0 or -1.
    virtual int WriteSector(const uint8_t* sector, uint32_t number) = 0;
    // 0 accepted, -1 unknown key, -2 bad value.
    virtual int SetKey(const char* key, const char* value) = 0;
    // After the last sector: both files take their names; 0 or -1. Without
    // it, nothing that was written stays.
    virtual int Commit() = 0;
};

// Removes the regular files of an earlier image at these paths, so that a
// write that fails leaves nothing that looks finished.
void VcdRemoveImage(const std::string& binPath, const std::string& cuePath);

// Keys "bin" and "cue" (paths, default "videocd.bin" and "videocd.cue") and
// "sector" ("2352" or "2336").
std::unique_ptr<VcdImageSink> VcdMakeBinCueSink();
