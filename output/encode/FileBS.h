#pragma once

// The output byte streams of the MPEG pipeline: the file sink (buffered
// writes, numbered split files on request, and the DVD navigation data it
// collects for the navigation pack patcher of the DVD library, which it runs
// over each finished file), also over a connected pipe (PipeBS.h). Files go
// through the atomic writer: nothing appears under the target names until
// the stream is done without abort.

#include <cstdint>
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

// The sink over a connected pipe's descriptor, which it owns from here on
// (closed when done, or now when the stream cannot be made); name is what
// failures are reported under.
int OpenFdStream(BufStream* record, int fd, const std::string& name, int bufferSize);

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
