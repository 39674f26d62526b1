#pragma once

// The pipe sink: the file sink's stream written into a named pipe that an
// outside encoder reads, once it has connected.

#include <functional>
#include <string>

#include "output/encode/FileBS.h"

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

class CPipeBS : public CFileBS {
public:
    void SetWait(const PipeWait& wait) { m_wait = wait; }
    BOOL Open(const char* pipeName, int bufferSize) override;

private:
    PipeWait m_wait;
};
