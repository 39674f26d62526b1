/*
 * Implements an output byte stream as a set of functions over one FileSinkState, ending in atomic
 * files or in a pipe. Bytes arrive through request and confirm, which fill a buffer, or through
 * copy, which goes around it; both paths end in WriteOut. Auxiliary calls collect DVD navigation
 * data on the side, and a split flushes the buffer and moves on to the next numbered file.
 * FinishFileStream ends the stream: it flushes, patches the navigation packs, commits or abandons
 * the files and deletes the state. InitBufStream must have succeeded before the stream's
 * operations can be called, since it installs them.
 */
#include "output/encode/FileBS.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "output/dvd/NavPatch.h"
#include "platform/win/AtomicFile.h"

namespace {

// Caps on the collected navigation data. VOBUs, cell starts and sync values past their cap are
// dropped without an error, while one audio or sub-picture stream too many is refused with -1.
constexpr int kMaxVobus = 50400;
constexpr int kMaxAudio = 8;
constexpr int kMaxSubpic = 32;
constexpr int kMaxValues = 50400;
constexpr int kMaxCells = 999;

struct StreamPart {
    // firstVobu and count select this file's slice of the per-VOBU vectors in nav, which run on
    // across splits.
    std::int32_t firstVobu = 0;
    std::int32_t count = 0;
    std::int32_t endTime = 0;  // 90 kHz
    std::string name;
    std::size_t file = 0;  // index into the sink's files
};

}  // namespace

// Hangs on BufStream::state. Once attached, it is deleted by FinishFileStream, or by InitBufStream
// when that fails; both then clear the pointer.
struct FileSinkState {
    // File sink: one atomic writer per file written, the current one last;
    // all are committed together when the stream is done.
    std::vector<std::unique_ptr<pixvane::AtomicFile>> files;
    int pipeFd = -1;  // pipe sink
    // Once set it is not cleared: WriteOut refuses further data, and FinishFileStream abandons the
    // files.
    bool failed = false;
    std::string failure;  // "<file>: <cause>" of the first write that failed

    std::vector<std::uint8_t> buffer;
    // Bytes waiting in buffer; free room is bufferSize - fill.
    std::uint32_t fill = 0;
    std::uint32_t bufferSize = 0;
    std::uint32_t chunkSize = 0;
    // Counts confirmed bytes as well, so it runs ahead of the file by what is still buffered.
    std::int64_t bytesWritten = 0;  // to the current file
    // 0 for the file the stream was opened with, then the number in the current file's name.
    std::int32_t splitNumber = 0;
    std::string currentName, baseName, extension;

    // Set by kAuxNavStart once the vectors are reserved; most navigation calls do nothing while it
    // is false.
    bool collecting = false;
    bool noPatching = false;
    DvdNavData nav;
    std::vector<StreamPart> parts;  // in file order; the last is current
};

namespace {

FileSinkState* StateOf(BufStream* s) {
    return static_cast<FileSinkState*>(s->state);
}

// --- writing out ---

bool PipeWrite(int fd, const std::uint8_t* p, std::size_t n) {
    // A reader that went away must fail the write, not end the process.
    sigset_t pipeSet, old;
    // Blocking SIGPIPE in this thread alone leaves the process-wide handler untouched, so other
    // threads see no change.
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    bool ok = true;
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (errno == EPIPE) {
                // The failed write left a SIGPIPE pending. It is taken off with a zero timeout
                // before the old mask returns; otherwise unblocking would deliver it after all.
                const timespec zero{0, 0};
                sigtimedwait(&pipeSet, nullptr, &zero);
            }
            ok = false;
            break;
        }
        // A pipe may accept part of the data, so the loop goes on with the rest.
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

// The first failure is the cause; later ones follow from it.
void RecordFailure(FileSinkState* st, const std::string& name, int error) {
    if (st->failure.empty())
        st->failure = name + ": " + (error ? std::strerror(error) : "cannot be written");
}

// The single way out for data, to the pipe if there is one, else to the newest file. A pipe
// failure passes error 0 and so reads "cannot be written"; a file failure carries the writer's own
// error.
bool WriteOut(FileSinkState* st, const std::uint8_t* data, std::size_t n) {
    if (st->failed)
        return false;
    const bool pipe = st->pipeFd >= 0;
    const bool ok = pipe ? PipeWrite(st->pipeFd, data, n)
                         : (!st->files.empty() && st->files.back()->Write(data, n));
    if (!ok) {
        st->failed = true;
        RecordFailure(st, st->currentName,
                      pipe || st->files.empty() ? 0 : st->files.back()->Error());
    }
    return ok;
}

// An empty buffer counts as success even after an earlier failure, which is why FinishFileStream
// also looks at st->failed. The buffer is emptied whether or not the write worked.
bool FlushBuffer(FileSinkState* st) {
    if (st->fill == 0)
        return true;
    bool ok = WriteOut(st, st->buffer.data(), st->fill);
    st->fill = 0;
    return ok;
}

// --- the nine operations of the file sink ---

std::uint32_t SinkUsable(BufStream* s) {
    FileSinkState* st = StateOf(s);
    return st->bufferSize - st->fill;
}

// Returns n contiguous bytes, flushing first when they don't fit behind the waiting data. With a
// buffer of 100 and fill 80, a request for 20 gets offset 80, while one for 30 flushes and gets
// offset 0. Null means n exceeds the whole buffer or the flush failed.
std::uint8_t* SinkRequest(BufStream* s, std::uint32_t n) {
    FileSinkState* st = StateOf(s);
    if (n > st->bufferSize)
        return nullptr;
    if (st->fill + n <= st->bufferSize)
        return st->buffer.data() + st->fill;
    if (!FlushBuffer(st))
        return nullptr;
    return st->buffer.data();
}

// Makes requested bytes part of the stream. n is taken as given, so a caller must not confirm more
// than it requested: fill has to stay within bufferSize.
std::uint32_t SinkConfirm(BufStream* s, std::uint32_t n) {
    FileSinkState* st = StateOf(s);
    st->fill += n;
    st->bytesWritten += n;
    return n;
}

std::uint32_t SinkCopy(BufStream* s, std::uint8_t* data, std::uint32_t n) {
    FileSinkState* st = StateOf(s);
    // Buffered bytes are older than data, so they have to go out first to keep the stream in
    // order.
    if (!FlushBuffer(st) || !WriteOut(st, data, n))
        return 0;
    st->bytesWritten += n;
    return n;
}

std::uint32_t SinkChunk(BufStream* s) {
    return StateOf(s)->chunkSize;
}

std::uint32_t SinkSplit(BufStream* s);

// Drops the collected lists and stops collecting. The highlight flag and the sync limit are left
// alone; InitBufStream resets those.
void FreeNavigation(FileSinkState* st) {
    st->collecting = false;
    st->nav.vobuSector.clear();
    st->nav.vobuDuration.clear();
    st->nav.vobuFlags.clear();
    st->parts.clear();
    st->nav.audio.clear();
    st->nav.subpic.clear();
    st->nav.cellStarts.clear();
}

// Side channel for everything that isn't stream bytes. The meaning of offset, info, size and the
// result depends on code; unknown codes are ignored and return 0.
std::uint32_t SinkAux(BufStream* s, std::uint32_t offset, std::uint32_t code, void* info,
                      std::uint32_t size) {
    FileSinkState* st = StateOf(s);
    DvdNavData& nav = st->nav;
    auto* ints = static_cast<std::int32_t*>(info);
    switch (code) {
        case kAuxNavStart:
            // A repeated start changes nothing. Reserving up to the caps here means that running
            // out of memory shows now, and leaves collecting off, instead of in the middle of the
            // stream.
            if (!st->collecting) {
                try {
                    nav.vobuSector.reserve(kMaxVobus);
                    nav.vobuDuration.reserve(kMaxVobus);
                    nav.vobuFlags.reserve(kMaxVobus);
                    nav.cellStarts.reserve(kMaxCells);
                    StreamPart first;
                    first.name = st->currentName;
                    first.file = st->files.empty() ? 0 : st->files.size() - 1;
                    st->parts.push_back(first);
                    st->collecting = true;
                } catch (const std::bad_alloc&) {
                    FreeNavigation(st);
                }
            }
            return 0;
        case kAuxNavVobu:
            // info holds three values, one for each vector, which therefore stay the same length.
            // The part's count rises with them, so that the parts' slices stay lined up.
            if (st->collecting && ints && nav.vobuSector.size() < std::size_t(kMaxVobus)) {
                nav.vobuSector.push_back(ints[0]);
                nav.vobuDuration.push_back(ints[1]);
                nav.vobuFlags.push_back(ints[2]);
                st->parts.back().count++;
            }
            return 0;
        case kAuxNavEndTime:
            if (st->collecting && ints)
                st->parts.back().endTime = ints[0];
            return 0;
        case kAuxNavCellStart:
            // A cell start is the index of the next VOBU to be reported, so this call belongs
            // before that VOBU's kAuxNavVobu.
            if (nav.cellStarts.size() < std::size_t(kMaxCells))
                nav.cellStarts.push_back(std::int32_t(nav.vobuSector.size()));
            return 0;
        case kAuxNavHighlight:
            if (st->collecting)
                nav.highlight = true;
            return 0;
        case kAuxNavAddAudio:
        case kAuxNavAddSubpic: {
            if (!st->collecting)
                return 0;
            auto& list = code == kAuxNavAddAudio ? nav.audio : nav.subpic;
            const std::size_t max = code == kAuxNavAddAudio ? kMaxAudio : kMaxSubpic;
            // The result is the new stream's index, which the sync calls pass back as ints[0]; -1
            // means no room. While nothing is collected the result is 0, and later sync calls are
            // ignored.
            if (list.size() >= max)
                return std::uint32_t(-1);
            try {
                list.emplace_back();
                list.back().reserve(kMaxValues);
            } catch (const std::bad_alloc&) {
                if (!list.empty())
                    list.pop_back();
                return std::uint32_t(-1);
            }
            return std::uint32_t(list.size() - 1);
        }
        case kAuxNavAudioSync:
        case kAuxNavSubpicSync: {
            // info must be exactly two 32-bit values: the stream index and the value to append. An
            // index outside the list is ignored.
            if (!st->collecting || size != 8 || !ints)
                return 0;
            auto& list = code == kAuxNavAudioSync ? nav.audio : nav.subpic;
            const std::int32_t stream = ints[0];
            if (stream >= 0 && std::size_t(stream) < list.size() &&
                list[stream].size() < std::size_t(kMaxValues))
                list[stream].push_back(ints[1]);
            return 0;
        }
        case kAuxNavAudioSyncLimit:
            if (st->collecting)
                nav.audioSyncLimit = std::int32_t(offset);
            return 0;
        case kAuxBytesWritten:
            if (size == 8 && info)
                std::memcpy(info, &st->bytesWritten, 8);
            return 0;
        case kAuxFlush:
            // The atomic writer syncs every file when it commits.
            FlushBuffer(st);
            return 0;
        case kAuxSplit:
            return SinkSplit(s);
        case kAuxNoPatching:
            st->noPatching = true;
            return 0;
        case kAuxSplitNumber:
            if (size == 4 && info)
                std::memcpy(info, &st->splitNumber, 4);
            return 0;
        case kAuxCurrentName:
            // The terminating zero needs room too: a name of 9 characters takes a size of at least
            // 10.
            if (!info || st->currentName.size() >= size)
                return std::uint32_t(-1);
            std::memcpy(info, st->currentName.c_str(), st->currentName.size() + 1);
            return 0;
        default:
            return 0;
    }
}

// Closes off the current part and directs later writes to a new file. Earlier files stay open in
// st->files, because patching and committing wait for FinishFileStream.
std::uint32_t SinkSplit(BufStream* s) {
    FileSinkState* st = StateOf(s);
    if (st->pipeFd >= 0)
        return std::uint32_t(-1);  // a pipe has no next file
    // Bytes still buffered belong to the old file, so they must leave before files.back() changes.
    if (!FlushBuffer(st))
        return std::uint32_t(-1);
    if (st->splitNumber < 0)
        return std::uint32_t(-1);
    // The name is taken apart on the first split only, as currentName carries a number afterwards.
    // A dot before the last slash belongs to a directory: "a.b/movie" has no extension and
    // continues as "a.b/movie001".
    if (st->splitNumber == 0) {
        const std::string& first = st->currentName;
        const std::size_t slash = first.find_last_of('/');
        const std::size_t dot = first.find_last_of('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            st->baseName = first.substr(0, dot);
            st->extension = first.substr(dot);
        } else {
            st->baseName = first;
            st->extension.clear();
        }
    }
    // MOVIE.MPG continues in MOVIE001.MPG, MOVIE002.MPG, ...: at least three
    // digits, more once the number needs them.
    const long long number = static_cast<long long>(st->splitNumber) + 1;
    int digits = 3;
    for (long long limit = 1000; st->splitNumber >= limit && digits < 10; limit *= 10)
        ++digits;
    char num[32];
    std::snprintf(num, sizeof num, "%0*lld", digits, number);
    const std::string name = st->baseName + num + st->extension;
    auto file = std::make_unique<pixvane::AtomicFile>();
    if (!file->Open(name)) {
        // Without the next file the stream cannot be whole, so the failure sticks and the earlier
        // files are abandoned as well.
        st->failed = true;
        RecordFailure(st, name, file->Error());
        return std::uint32_t(-1);
    }
    st->files.push_back(std::move(file));
    st->currentName = name;
    st->splitNumber++;
    st->bytesWritten = 0;
    if (st->collecting) {
        StreamPart part;
        // The new part begins where the VOBUs collected so far end: after 1200 of them, firstVobu
        // is 1200.
        part.firstVobu = std::int32_t(st->nav.vobuSector.size());
        part.name = name;
        part.file = st->files.size() - 1;
        st->parts.push_back(part);
    }
    return 0;
}

void SinkDone(BufStream* s, int abort) {
    FinishFileStream(s, abort);
}

void SinkFree(BufStream* s) {
    // A stream freed without being done is abandoned: no half-written file
    // appears under its name.
    if (s->state)
        s->done(s, 1);
    delete s;
}

// Also marks the stream as a writer. SinkFree deletes the record, so one released through free
// must have come from new.
void FillOperations(BufStream* s) {
    s->usable_bytes = SinkUsable;
    s->request = SinkRequest;
    s->confirm = SinkConfirm;
    s->copy_bytes = SinkCopy;
    s->chunk_size = SinkChunk;
    s->aux_info = SinkAux;
    s->split = SinkSplit;
    s->done = SinkDone;
    s->free = SinkFree;
    s->writer = 1;
}

// Rewrites the search, end-time and sync fields of one part's navigation
// packs from the collected data.
void PatchNavPacks(FileSinkState* st, std::size_t partIndex) {
    // Parts without VOBUs are skipped, as they have nothing to patch.
    if (partIndex >= st->parts.size())
        return;
    const StreamPart& part = st->parts[partIndex];
    if (part.count <= 0 || part.file >= st->files.size())
        return;
    // A failure abandons the file, so that its commit fails too.
    PatchDvdNavPacks(st->nav, part.firstVobu, part.count, part.endTime, *st->files[part.file]);
}

}  // namespace

// Ends the stream and deletes its state. A second call finds no state, returns 0 and leaves
// failure untouched, which lets done be followed by free. With abort the files are abandoned, yet
// the result still tells whether the writes worked.
int FinishFileStream(BufStream* s, int abort, std::string* failure) {
    FileSinkState* st = StateOf(s);
    if (!st)
        return 0;
    // The flush comes first because patching needs the navigation packs in the file; patching in
    // turn must precede the commit.
    bool ok = FlushBuffer(st) && !st->failed;
    if (ok && !abort && st->collecting && !st->noPatching)
        for (std::size_t i = 0; i < st->parts.size(); ++i)
            PatchNavPacks(st, i);
    if (st->pipeFd >= 0) {
        ::close(st->pipeFd);
        st->pipeFd = -1;
    }
    // A file whose patching failed was abandoned by its writer, so its commit
    // fails too.
    for (auto& f : st->files) {
        // After one failed commit ok is false, so the files behind it are abandoned.
        if (ok && !abort) {
            ok = f->Commit();
            if (!ok)
                RecordFailure(st, st->currentName, f->Error());
        } else {
            f->Abandon();
        }
    }
    // Copied out before the state that holds the text is deleted.
    if (failure)
        *failure = st->failure;
    delete st;
    s->state = nullptr;
    return ok ? 0 : -1;
}

BufStream* CreateFileStream(const char* path, int bufferSize, BsErrorCallback error) {
    auto* record = new (std::nothrow) BufStream{};
    if (!record)
        return nullptr;
    // On failure the operations may not be installed, so the record is deleted directly and not
    // through free.
    if (OpenFileStream(record, path, bufferSize, error) != 0) {
        delete record;
        return nullptr;
    }
    return record;
}

// Attaches a file sink to a record the caller provides. On -1 the state is already gone, and the
// record remains the caller's to delete.
int OpenFileStream(BufStream* record, const char* path, int bufferSize, BsErrorCallback error) {
    auto* st = new (std::nothrow) FileSinkState;
    if (!st) {
        if (error)
            error("BUFSTRM:Unable to allocate %d bytes for bufstream object",
                  int(sizeof(FileSinkState)));
        return -1;
    }
    auto file = std::make_unique<pixvane::AtomicFile>();
    if (!path || !file->Open(path)) {
        if (error)
            error("BUFSTRM:Unable to open file for writing");
        delete st;
        return -1;
    }
    st->files.push_back(std::move(file));
    st->currentName = path;
    // InitBufStream finds the state through the record, so it has to be attached first. If that
    // call fails it deletes the state itself.
    record->state = st;
    if (InitBufStream(record, bufferSize) != 0)
        return -1;
    return 0;
}

// Sets up the buffer, resets counters and navigation data, and installs the operations last. On
// failure it consumes the state: the pipe is closed and the files are abandoned.
int InitBufStream(BufStream* record, int bufferSize) {
    FileSinkState* st = StateOf(record);
    if (!st)
        return -1;
    try {
        // A size of zero or less takes the same cleanup path as a failed allocation.
        if (bufferSize <= 0)
            throw std::bad_alloc();
        st->buffer.assign(std::size_t(bufferSize), 0);
    } catch (const std::bad_alloc&) {
        if (st->pipeFd >= 0)
            ::close(st->pipeFd);
        delete st;  // its atomic writers abandon their files
        record->state = nullptr;
        return -1;
    }
    st->bufferSize = st->chunkSize = std::uint32_t(bufferSize);
    st->fill = 0;
    st->bytesWritten = 0;
    st->splitNumber = 0;
    st->baseName.clear();
    st->extension.clear();
    FreeNavigation(st);
    st->noPatching = false;
    st->nav.highlight = false;
    st->nav.audioSyncLimit = 0;
    FillOperations(record);
    return 0;
}

void CloseBufStream(BufStream*& record, int abort) {
    if (!record)
        return;
    // done leaves the state null, so the free that follows does not finish the stream again.
    record->done(record, abort);
    if (record->free)
        record->free(record);
    record = nullptr;
}

// --- a stream into a connected pipe ---

int OpenFdStream(BufStream* record, int fd, const std::string& name, int bufferSize) {
    if (!record || fd < 0)
        return -1;
    auto* st = new (std::nothrow) FileSinkState;
    if (!st) {
        ::close(fd);
        return -1;
    }
    st->pipeFd = fd;
    st->currentName = name;
    record->state = st;
    // From here InitBufStream closes the descriptor if it fails.
    return InitBufStream(record, bufferSize);
}

// --- owners ---

CFileBS::~CFileBS() {
    Close(1);
}

BOOL CFileBS::Open(const char* path, int bufferSize) {
    // A stream still open is abandoned, not committed, so Close(0) must come first if its files
    // are to be kept.
    Close(1);
    m_stream = CreateFileStream(path, bufferSize, nullptr);
    return m_stream != nullptr;
}

BOOL CFileBS::Close(int abort) {
    if (!m_stream)
        return FALSE;
    // Called directly instead of through done, which returns nothing, to get the result and the
    // failure text.
    const int r = FinishFileStream(m_stream, abort, &m_failure);
    if (m_stream->free)
        m_stream->free(m_stream);
    m_stream = nullptr;
    // An aborted stream gives FALSE even when its writes succeeded.
    return r == 0 && !abort ? TRUE : FALSE;
}
