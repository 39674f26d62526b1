/*
 * Turns a pipe name into a FIFO, waits for a reader to open it and wraps the descriptor in the
 * file sink's stream. OpenPipeStream does the work and returns 0 or -1; CPipeBS::Open adds the
 * ownership of the stream record.
 */
#include "output/encode/PipeBS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/win/AsciiCase.h"
#include "platform/win/ScratchFolder.h"

namespace {

std::string PipeFolderBase() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    return run && *run ? run : "/tmp";
}

}  // namespace

int OpenPipeStream(BufStream* record, const char* pipeName, int bufferSize, const PipeWait* wait) {
    if (!record || !pipeName)
        return -1;
    const PipeWait defaults;
    if (!wait)
        wait = &defaults;
    std::string name = pipeName;
    pixvane::win::ScratchFolder folder;
    std::string fifo;
    // The prefix is matched without regard to case, but the leaf keeps its own. Separators in it
    // are replaced so that it stays one name inside the folder: a/b becomes a_b.
    if (pixvane::ascii::Lower(name).rfind("\\\\.\\pipe\\", 0) == 0) {
        std::string leaf = name.substr(9);
        for (char& ch : leaf)
            if (ch == '/' || ch == '\\')
                ch = '_';
        if (leaf.empty() || leaf == "." || leaf == "..")
            leaf = "pipe";
        if (!folder.Make("pxvn-pipe", PipeFolderBase()))
            return -1;
        fifo = folder.Path() + "/" + leaf;
        if (::mkfifo(fifo.c_str(), 0600) != 0)
            return -1;
    } else {
        struct stat stt;
        if (::stat(name.c_str(), &stt) != 0 || !S_ISFIFO(stt.st_mode))
            return -1;
        fifo = name;
    }
    if (wait->ready)
        wait->ready(fifo);
    // A FIFO opened for writing without blocking fails with ENXIO until a
    // reader has it open; poll so that the wait can time out and be cancelled.
    int fd = -1;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(wait->timeoutMs);
    for (;;) {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            break;
        // Any other error will not pass by waiting, so it ends the loop at once.
        if (errno != ENXIO && errno != EINTR)
            break;
        if ((wait->cancelled && wait->cancelled()) || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Once connected, the name goes: no second reader can join.
    folder.Remove();
    if (fd < 0)
        return -1;
    // Non-blocking mode was needed only for the open. With it left on, a write to a full pipe
    // would fail instead of waiting for the reader.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return OpenFdStream(record, fd, fifo, bufferSize);
}

BOOL CPipeBS::Open(const char* pipeName, int bufferSize) {
    Close(1);
    auto* record = new (std::nothrow) BufStream{};
    if (!record)
        return FALSE;
    // The record becomes the sink's only on success; until then it is freed here.
    if (OpenPipeStream(record, pipeName, bufferSize, &m_wait) != 0) {
        delete record;
        return FALSE;
    }
    m_stream = record;
    return TRUE;
}
