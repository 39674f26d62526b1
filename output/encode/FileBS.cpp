#include "output/encode/FileBS.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/win/AsciiCase.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/ScratchFolder.h"

namespace {

constexpr int kMaxVobus = 50400;
constexpr int kMaxAudio = 8;
constexpr int kMaxSubpic = 32;
constexpr int kMaxValues = 50400;
constexpr int kMaxCells = 999;
constexpr int kPack = 2048;

struct StreamPart {
    std::int32_t firstVobu = 0;
    std::int32_t count = 0;
    std::int32_t endTime = 0;  // 90 kHz
    std::string name;
    std::size_t file = 0;  // index into the sink's files
};

}  // namespace

struct FileSinkState {
    // File sink: one atomic writer per file written, the current one last;
    // all are committed together when the stream is done.
    std::vector<std::unique_ptr<pixvane::AtomicFile>> files;
    int pipeFd = -1;  // pipe sink
    bool failed = false;
    std::string failure;  // "<file>: <cause>" of the first write that failed

    std::vector<std::uint8_t> buffer;
    std::uint32_t fill = 0;
    std::uint32_t bufferSize = 0;
    std::uint32_t chunkSize = 0;
    std::int64_t bytesWritten = 0;  // to the current file
    std::int32_t splitNumber = 0;
    std::string currentName, baseName, extension;

    bool collecting = false;
    bool noPatching = false;
    std::vector<std::int32_t> vobuSector, vobuDuration, vobuFlags;
    std::vector<StreamPart> parts;  // in file order; the last is current
    std::int32_t audioSyncLimit = 0;
    std::vector<std::vector<std::int32_t>> audio, subpic;
    bool highlight = false;
    std::vector<std::int32_t> cellStarts;
};

namespace {

FileSinkState* StateOf(BufStream* s) {
    return static_cast<FileSinkState*>(s->state);
}

// --- writing out ---

bool PipeWrite(int fd, const std::uint8_t* p, std::size_t n) {
    // A reader that went away must fail the write, not end the process.
    sigset_t pipeSet, old;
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
                const timespec zero{0, 0};
                sigtimedwait(&pipeSet, nullptr, &zero);
            }
            ok = false;
            break;
        }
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

std::uint32_t SinkConfirm(BufStream* s, std::uint32_t n) {
    FileSinkState* st = StateOf(s);
    st->fill += n;
    st->bytesWritten += n;
    return n;
}

std::uint32_t SinkCopy(BufStream* s, std::uint8_t* data, std::uint32_t n) {
    FileSinkState* st = StateOf(s);
    if (!FlushBuffer(st) || !WriteOut(st, data, n))
        return 0;
    st->bytesWritten += n;
    return n;
}

std::uint32_t SinkChunk(BufStream* s) {
    return StateOf(s)->chunkSize;
}

std::uint32_t SinkSplit(BufStream* s);

void FreeNavigation(FileSinkState* st) {
    st->collecting = false;
    st->vobuSector.clear();
    st->vobuDuration.clear();
    st->vobuFlags.clear();
    st->parts.clear();
    st->audio.clear();
    st->subpic.clear();
    st->cellStarts.clear();
}

std::uint32_t SinkAux(BufStream* s, std::uint32_t offset, std::uint32_t code, void* info,
                      std::uint32_t size) {
    FileSinkState* st = StateOf(s);
    auto* ints = static_cast<std::int32_t*>(info);
    switch (code) {
        case kAuxNavStart:
            if (!st->collecting) {
                try {
                    st->vobuSector.reserve(kMaxVobus);
                    st->vobuDuration.reserve(kMaxVobus);
                    st->vobuFlags.reserve(kMaxVobus);
                    st->cellStarts.reserve(kMaxCells);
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
            if (st->collecting && ints && st->vobuSector.size() < std::size_t(kMaxVobus)) {
                st->vobuSector.push_back(ints[0]);
                st->vobuDuration.push_back(ints[1]);
                st->vobuFlags.push_back(ints[2]);
                st->parts.back().count++;
            }
            return 0;
        case kAuxNavEndTime:
            if (st->collecting && ints)
                st->parts.back().endTime = ints[0];
            return 0;
        case kAuxNavCellStart:
            if (st->cellStarts.size() < std::size_t(kMaxCells))
                st->cellStarts.push_back(std::int32_t(st->vobuSector.size()));
            return 0;
        case kAuxNavHighlight:
            if (st->collecting)
                st->highlight = true;
            return 0;
        case kAuxNavAddAudio:
        case kAuxNavAddSubpic: {
            if (!st->collecting)
                return 0;
            auto& list = code == kAuxNavAddAudio ? st->audio : st->subpic;
            const std::size_t max = code == kAuxNavAddAudio ? kMaxAudio : kMaxSubpic;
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
            if (!st->collecting || size != 8 || !ints)
                return 0;
            auto& list = code == kAuxNavAudioSync ? st->audio : st->subpic;
            const std::int32_t stream = ints[0];
            if (stream >= 0 && std::size_t(stream) < list.size() &&
                list[stream].size() < std::size_t(kMaxValues))
                list[stream].push_back(ints[1]);
            return 0;
        }
        case kAuxNavAudioSyncLimit:
            if (st->collecting)
                st->audioSyncLimit = std::int32_t(offset);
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
            if (!info || st->currentName.size() >= size)
                return std::uint32_t(-1);
            std::memcpy(info, st->currentName.c_str(), st->currentName.size() + 1);
            return 0;
        default:
            return 0;
    }
}

std::uint32_t SinkSplit(BufStream* s) {
    FileSinkState* st = StateOf(s);
    if (st->pipeFd >= 0)
        return std::uint32_t(-1);  // a pipe has no next file
    if (!FlushBuffer(st))
        return std::uint32_t(-1);
    if (st->splitNumber < 0)
        return std::uint32_t(-1);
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
        part.firstVobu = std::int32_t(st->vobuSector.size());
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

// --- navigation pack patching ---

void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

struct Patcher {
    const FileSinkState& st;
    int first, last;                   // global VOBU indexes of the part
    int c = 0, d = 0;                  // the current cell
    std::vector<std::int64_t> prefix;  // prefix[j - first] = durations of first..j-1

    std::int64_t Start(int j) const { return prefix[j - first]; }
    bool Flag(int j) const { return (st.vobuFlags[j] & kNavVobuVideo) != 0; }
    std::uint32_t Dist(int a, int b) const {
        return std::uint32_t(st.vobuSector[b] - st.vobuSector[a]) & 0x3FFFFFFF;
    }
    bool AnyFlag(int from, int to) const {  // inclusive range
        for (int j = from; j <= to; ++j)
            if (Flag(j))
                return true;
        return false;
    }
    // The VOBU T later than i, within the cell; -1 when none.
    int Forward(int i, std::int64_t t) const {
        int j = i;
        std::int64_t sum = 0;
        while (sum < t && j <= d) {
            sum += st.vobuDuration[j];
            ++j;
        }
        return sum >= t && j <= d ? j : -1;
    }
    int Backward(int i, std::int64_t t) const {
        int j = i;
        std::int64_t sum = 0;
        while (sum < t) {
            --j;
            if (j < c)
                return -1;
            sum += st.vobuDuration[j];
        }
        return j;
    }
};

}  // namespace

void PatchNavPacks(FileSinkState* st, int partIndex) {
    if (!st || partIndex < 0 || std::size_t(partIndex) >= st->parts.size())
        return;
    const StreamPart& part = st->parts[partIndex];
    if (part.count <= 0 || part.file >= st->files.size())
        return;
    pixvane::AtomicFile& file = *st->files[part.file];
    if (!file.IsOpen())
        return;
    Patcher p{*st, part.firstVobu, part.firstVobu + part.count - 1, 0, 0, {}};
    p.prefix.resize(std::size_t(part.count) + 1);
    for (int j = p.first; j <= p.last; ++j)
        p.prefix[j - p.first + 1] = p.prefix[j - p.first] + st->vobuDuration[j];
    const auto& cells = st->cellStarts;
    std::size_t nextCell = 0;
    if (cells.size() >= 2) {
        p.c = cells[0];
        p.d = cells[1] - 1;
        nextCell = 1;
    } else {
        p.c = p.first;
        p.d = p.last;
    }
    static const std::int64_t kLong[4] = {900000, 2700000, 5400000, 10800000};  // 10..120 s
    std::uint8_t pack[kPack];
    for (int i = p.first; i <= p.last; ++i) {
        while (cells.size() >= 2 && nextCell < cells.size() && i >= cells[nextCell]) {
            p.c = cells[nextCell];
            p.d = nextCell + 1 < cells.size() ? cells[nextCell + 1] - 1 : p.last;
            ++nextCell;
        }
        const off_t at = off_t(st->vobuSector[i]) * kPack;
        if (!file.ReadAt(at, pack, kPack))
            return;

        if (st->highlight) {
            Put32(pack + 147, std::uint32_t(part.endTime));
            Put32(pack + 151, std::uint32_t(part.endTime));
        }
        Put32(pack + 1079, std::uint32_t(part.endTime));

        const bool hasNext = i + 1 <= p.d;
        Put32(pack + 1265, hasNext && p.Flag(i + 1) ? 0x80000000u + p.Dist(i, i + 1) : 0xBFFFFFFFu);
        // Short forward searches, 0.5 s to 7.5 s: FWDI 15 at 1285 ... FWDI 1 at 1341.
        int found = -1;
        for (int k = 1; k <= 15; ++k) {
            const int j = p.Forward(i, 45000LL * k);
            Put32(pack + 1341 - 4 * (k - 1),
                  j < 0 ? 0x3FFFFFFFu : (p.Flag(j) ? 0x80000000u : 0) + p.Dist(i, j));
            if (k == 15)
                found = j;
        }
        // Long forward searches, 10 s to 120 s: FWDI 20 at 1281 ... FWDI 240 at 1269.
        for (int k = 0; k < 4; ++k) {
            const int j = p.Forward(i, kLong[k]);
            std::uint32_t v;
            if (j >= 0) {
                v = (p.Flag(j) ? 0x80000000u : 0) + p.Dist(i, j);
                if (j - 1 >= i + 1 && p.AnyFlag(i + 1, j - 1))
                    v |= 0x40000000u;
            } else {
                v = found >= 0 && found + 1 <= p.d && p.AnyFlag(found + 1, p.d) ? 0x7FFFFFFFu
                                                                                : 0x3FFFFFFFu;
            }
            Put32(pack + 1281 - 4 * k, v);
            found = j;
        }
        Put32(pack + 1345,
              hasNext ? (p.Flag(i + 1) ? 0x80000000u : 0) + p.Dist(i, i + 1) : 0x3FFFFFFFu);
        const bool hasPrev = i - 1 >= p.c;
        Put32(pack + 1349,
              hasPrev ? (p.Flag(i - 1) ? 0x80000000u : 0) + p.Dist(i - 1, i) : 0x3FFFFFFFu);
        // Short backward searches: BWDI 1 at 1353 ... BWDI 15 at 1409.
        found = -1;
        for (int k = 1; k <= 15; ++k) {
            const int j = p.Backward(i, 45000LL * k);
            Put32(pack + 1353 + 4 * (k - 1),
                  j < 0 ? 0x3FFFFFFFu : (p.Flag(j) ? 0x80000000u : 0) + p.Dist(j, i));
            if (k == 15)
                found = j;
        }
        // Long backward searches: BWDI 20 at 1413 ... BWDI 240 at 1425.
        for (int k = 0; k < 4; ++k) {
            const int j = p.Backward(i, kLong[k]);
            std::uint32_t v;
            if (j >= 0) {
                v = (p.Flag(j) ? 0x80000000u : 0) + p.Dist(j, i);
                if (j + 1 <= i - 1 && p.AnyFlag(j + 1, i - 1))
                    v |= 0x40000000u;
            } else {
                v = found >= 0 && found - 1 >= p.c && p.AnyFlag(p.c, found - 1) ? 0x7FFFFFFFu
                                                                                : 0x3FFFFFFFu;
            }
            Put32(pack + 1413 + 4 * k, v);
            found = j;
        }
        std::uint32_t prevVideo = 0xBFFFFFFFu;
        for (int j = i - 1; j >= p.c; --j)
            if (p.Flag(j)) {
                prevVideo = 0x80000000u + p.Dist(j, i);
                break;
            }
        Put32(pack + 1429, prevVideo);

        for (std::size_t k = 0; k < st->audio.size(); ++k) {
            const auto& values = st->audio[k];
            std::int32_t v = std::size_t(i) < values.size() ? values[i] : 0;
            std::uint8_t back = 0;
            if (v < 0) {
                back = 0x80;
                v = -v;
            } else if (st->audioSyncLimit != 0 && st->vobuSector[i] + v > st->audioSyncLimit) {
                v -= 1;
            }
            if (v > 0x7FFF || v < 1)
                v = 0x7FFF;
            pack[1433 + 2 * k] = std::uint8_t(((v >> 8) & 0x7F) | back);
            pack[1434 + 2 * k] = std::uint8_t(v & 0xFF);
        }
        for (std::size_t k = 0; k < st->subpic.size(); ++k) {
            const auto& values = st->subpic[k];
            const std::int32_t s = std::size_t(i) < values.size() ? values[i] : st->vobuSector[i];
            std::uint32_t v = 0x7FFFFFFFu;
            if (s < st->vobuSector[i]) {
                int l = i;
                while (l > p.first) {
                    --l;
                    if (s >= st->vobuSector[l])
                        break;
                }
                v = 0x80000000u + std::uint32_t(st->vobuSector[i] - st->vobuSector[l + 1]);
            }
            Put32(pack + 1449 + 4 * k, v);
        }
        if (!file.WriteAt(at, pack, kPack))
            return;
    }
}

int FinishFileStream(BufStream* s, int abort, std::string* failure) {
    FileSinkState* st = StateOf(s);
    if (!st)
        return 0;
    bool ok = FlushBuffer(st) && !st->failed;
    if (ok && !abort && st->collecting && !st->noPatching)
        for (std::size_t i = 0; i < st->parts.size(); ++i)
            PatchNavPacks(st, int(i));
    if (st->pipeFd >= 0) {
        ::close(st->pipeFd);
        st->pipeFd = -1;
    }
    // A file whose patching failed was abandoned by its writer, so its commit
    // fails too.
    for (auto& f : st->files) {
        if (ok && !abort) {
            ok = f->Commit();
            if (!ok)
                RecordFailure(st, st->currentName, f->Error());
        } else {
            f->Abandon();
        }
    }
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
    if (OpenFileStream(record, path, bufferSize, error) != 0) {
        delete record;
        return nullptr;
    }
    return record;
}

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
    record->state = st;
    if (InitBufStream(record, bufferSize) != 0)
        return -1;
    return 0;
}

int InitBufStream(BufStream* record, int bufferSize) {
    FileSinkState* st = StateOf(record);
    if (!st)
        return -1;
    try {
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
    st->highlight = false;
    st->audioSyncLimit = 0;
    FillOperations(record);
    return 0;
}

void CloseBufStream(BufStream*& record, int abort) {
    if (!record)
        return;
    record->done(record, abort);
    if (record->free)
        record->free(record);
    record = nullptr;
}

// --- pipe sink ---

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
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    auto* st = new (std::nothrow) FileSinkState;
    if (!st) {
        ::close(fd);
        return -1;
    }
    st->pipeFd = fd;
    st->currentName = fifo;
    record->state = st;
    return InitBufStream(record, bufferSize);
}

// --- owners ---

CFileBS::~CFileBS() {
    Close(1);
}

BOOL CFileBS::Open(const char* path, int bufferSize) {
    Close(1);
    m_stream = CreateFileStream(path, bufferSize, nullptr);
    return m_stream != nullptr;
}

BOOL CFileBS::Close(int abort) {
    if (!m_stream)
        return FALSE;
    const int r = FinishFileStream(m_stream, abort, &m_failure);
    if (m_stream->free)
        m_stream->free(m_stream);
    m_stream = nullptr;
    return r == 0 && !abort ? TRUE : FALSE;
}

BOOL CPipeBS::Open(const char* pipeName, int bufferSize) {
    Close(1);
    auto* record = new (std::nothrow) BufStream{};
    if (!record)
        return FALSE;
    if (OpenPipeStream(record, pipeName, bufferSize, &m_wait) != 0) {
        delete record;
        return FALSE;
    }
    m_stream = record;
    return TRUE;
}
