#pragma once

// The output byte streams of the MPEG pipeline: the file sink (buffered
// writes, numbered split files on request, and the DVD navigation data it
// collects to patch the navigation packs of the finished files) and the pipe
// sink (the same over a FIFO). Files go through the atomic writer: nothing
// appears under the target names until the stream is done without abort.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/codec/BufStream.h"
#include "platform/win/Types.h"

struct FileSinkState;

// printf-style receiver of the open errors.
using BsErrorCallback = void (*)(const char* format, ...);

BufStream* CreateFileStream(const char* path, int bufferSize, BsErrorCallback error);
int OpenFileStream(BufStream* record, const char* path, int bufferSize, BsErrorCallback error);
int InitBufStream(BufStream* record, int bufferSize);
// done (abort) then free; the pointer is cleared.
void CloseBufStream(BufStream*& record, int abort);
// done of the file and pipe sinks with its outcome: 0 when every file was
// written (and, without abort, committed), -1 otherwise; failure (may be
// null) gets "<file>: <cause>" of the first write that failed, or empty.
int FinishFileStream(BufStream* record, int abort, std::string* failure = nullptr);

// How the pipe sink waits for its reader.
struct PipeWait {
    int timeoutMs = 10000;
    std::function<bool()> cancelled;                     // polled while waiting
    std::function<void(const std::string& fifo)> ready;  // the FIFO exists; tell the reader
};

// A name "\\.\pipe\NAME" becomes a FIFO of mode 0600 in a private folder made
// for it (the folder and FIFO go once the reader has connected); any other
// name must be an existing FIFO. Waits for one reader within the time-out.
int OpenPipeStream(BufStream* record, const char* pipeName, int bufferSize,
                   const PipeWait* wait = nullptr);

// Rewrites the search, end-time and sync fields of one part's navigation
// packs from the collected data (done does this for every part).
void PatchNavPacks(FileSinkState* state, int part);

// Owner of an output stream; the stream is null when opening failed.
class CFileBS {
public:
    CFileBS() = default;
    virtual ~CFileBS();
    CFileBS(const CFileBS&) = delete;
    CFileBS& operator=(const CFileBS&) = delete;

    virtual BOOL Open(const char* path, int bufferSize);
    BufStream* Stream() const { return m_stream; }
    // Ends the stream; FALSE when its files could not all be finished.
    BOOL Close(int abort);
    // After Close: "<file>: <cause>" of the first write that failed (a full
    // disk, a size limit), empty when none did.
    const std::string& GetFailure() const { return m_failure; }

protected:
    BufStream* m_stream = nullptr;
    std::string m_failure;
};

class CPipeBS : public CFileBS {
public:
    void SetWait(const PipeWait& wait) { m_wait = wait; }
    BOOL Open(const char* pipeName, int bufferSize) override;

private:
    PipeWait m_wait;
};
