/*
 * Gives the writer lazily opened byte streams over files, and a sink that turns raw sectors into a
 * bin file and its cue sheet. The public stream calls open on demand and keep the position, then
 * hand the work to the Do... overrides of the file classes. Sink bytes gather in a buffer, reach
 * the atomic file on a flush, and take the final name on commit. The image sink drives two such
 * streams; its keys must be set before the first cue list or sector, because that call creates
 * both streams from the paths.
 */
#include "vcd/VcdStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "vcd/VcdSector.h"
#include "vcd/VcdUtil.h"

// Sources and sinks

int VcdStreamBase::Open() {
    if (m_open)
        return 0;
    if (DoOpen() != 0)
        return -1;
    m_open = true;
    m_position = 0;
    return 0;
}

// Opening comes first because it resets the position to 0, which the comparison below relies on. A
// failed DoSeek leaves the recorded position as it was.
int VcdStreamBase::Seek(uint64_t position) {
    if (Open() != 0)
        return -1;
    if (position == m_position)
        return 0;
    if (DoSeek(position) != 0)
        return -1;
    m_position = position;
    return 0;
}

// Only bytes actually received advance the position, so a Seek to the place where a short read
// ended costs nothing.
long long VcdSourceStream::Read(void* buffer, std::size_t size, std::size_t count) {
    if (Open() != 0)
        return -1;
    const long long n = DoRead(buffer, size * count);
    if (n > 0)
        m_position += static_cast<uint64_t>(n);
    return n;
}

long long VcdSourceStream::Size() {
    return Open() == 0 ? DoSize() : -1;
}

int64_t VcdSourceStream::Time() {
    return Open() == 0 ? DoTime() : 0;
}

// Clearing the open flag lets a later Read open the source again from position 0.
void VcdSourceStream::Close() {
    if (!m_open)
        return;
    DoClose();
    m_open = false;
    m_position = 0;
}

namespace {

class FileSource : public VcdSourceStream {
public:
    FileSource(std::string path, long long size, int64_t time)
        : m_path(std::move(path)), m_size(size), m_time(time) {}
    // Close has to run here, while DoClose still resolves to this class; in a base destructor the
    // override would be gone.
    ~FileSource() override { Close(); }

protected:
    int DoOpen() override {
        m_file = std::fopen(m_path.c_str(), "rb");
        if (!m_file) {
            VcdLog(VCD_LOG_ERROR, "cannot open %s: %s", m_path.c_str(), std::strerror(errno));
            return -1;
        }
        // The stdio buffer belongs to this object and must be set before the first read or seek on
        // the file.
        m_buffer = std::make_unique<char[]>(kVcdStreamBuffer);
        std::setvbuf(m_file, m_buffer.get(), _IOFBF, kVcdStreamBuffer);
        return 0;
    }
    int DoSeek(uint64_t position) override {
        if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) {
            VcdLog(VCD_LOG_ERROR, "cannot seek in %s: %s", m_path.c_str(), std::strerror(errno));
            return -1;
        }
        return 0;
    }
    long long DoRead(void* buffer, std::size_t bytes) override {
        const std::size_t n = std::fread(buffer, 1, bytes, m_file);
        if (n < bytes) {
            if (std::ferror(m_file)) {
                VcdLog(VCD_LOG_ERROR, "cannot read %s: %s", m_path.c_str(), std::strerror(errno));
                std::clearerr(m_file);
                return -1;
            }
            // Clearing the end flag lets a later read try the file again instead of stopping on
            // the remembered state.
            std::clearerr(m_file);  // the end of the file is no error
        }
        return static_cast<long long>(n);
    }
    void DoClose() override {
        // The file is closed before its buffer is freed, since stdio may use that buffer until
        // fclose returns.
        if (std::fclose(m_file) != 0)
            VcdLog(VCD_LOG_ERROR, "cannot close %s: %s", m_path.c_str(), std::strerror(errno));
        m_file = nullptr;
        m_buffer.reset();
    }
    long long DoSize() override { return m_size; }
    int64_t DoTime() override { return m_time; }

private:
    std::string m_path;
    // Size and time are fixed when the source is made; a file that grows afterwards still reports
    // the old values.
    long long m_size;
    int64_t m_time;
    std::FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;
};

}  // namespace

std::unique_ptr<VcdSourceStream> VcdMakeFileSource(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        VcdLog(VCD_LOG_ERROR, "cannot read the status of %s: %s", path.c_str(),
               std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<FileSource>(path, static_cast<long long>(st.st_size),
                                        static_cast<int64_t>(st.st_mtime));
}

// Sink streams

long long VcdSinkStream::Write(const void* buffer, std::size_t size, std::size_t count) {
    if (Open() != 0)
        return -1;
    const long long n = DoWrite(buffer, size * count);
    if (n < 0)
        return -1;
    // For a file sink these bytes may still sit in the buffer, so a disk error can first show up
    // in a later Write, Seek, Close or Commit.
    m_position += static_cast<uint64_t>(n);
    return n;
}

int VcdSinkStream::Print(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the full length wanted, so 4095 characters plus the terminator just fit.
    // Longer text is refused whole, and nothing of it is written.
    if (n < 0 || n > 4095) {
        VcdLog(VCD_LOG_ERROR, "text of %d bytes does not fit the print buffer", n);
        return -1;
    }
    return Write(text, 1, static_cast<std::size_t>(n)) == n ? 0 : -1;
}

// A stream that was never opened succeeds here without creating a file.
int VcdSinkStream::Close() {
    if (!m_open)
        return 0;
    const int r = DoClose();
    m_open = false;
    m_position = 0;
    return r;
}

// Goes straight to DoCommit and not through Open: a stream closed earlier, as the cue sheet is,
// still holds its written file, and opening it again would start an empty one. The stream counts
// as closed afterwards even when the commit fails.
int VcdSinkStream::Commit() {
    const int r = DoCommit();
    m_open = false;
    m_position = 0;
    return r;
}

namespace {

// Buffered writes into an atomic file; a seek flushes, and a write below the
// end rewrites what is there (the bin file is written in sector order, so
// this never happens while an image is written).
class FileSink : public VcdSinkStream {
public:
    explicit FileSink(std::string path) : m_path(std::move(path)) {}

protected:
    int DoOpen() override {
        // Like a fresh "wb" open: a file closed but not committed is dropped.
        m_failed = false;
        if (!m_file.Open(m_path)) {
            VcdLog(VCD_LOG_ERROR, "cannot create %s: %s", m_path.c_str(),
                   std::strerror(m_file.Error()));
            m_failed = true;
            return -1;
        }
        m_buffer = std::make_unique<uint8_t[]>(kVcdStreamBuffer);
        m_used = 0;
        m_bufStart = 0;
        m_size = 0;
        return 0;
    }
    // Buffered bytes belong to the old position, so they must go out before the buffer start
    // moves. Seeking past the end does not lengthen the file by itself; the gap is filled when
    // data written there is flushed.
    int DoSeek(uint64_t position) override {
        if (Flush() != 0)
            return -1;
        m_bufStart = position;
        return 0;
    }
    long long DoWrite(const void* data, std::size_t bytes) override {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        std::size_t left = bytes;
        while (left > 0) {
            // A full buffer is flushed only when more data arrives, so exactly 131072 bytes stay
            // in memory until the next write, seek, close or commit.
            if (m_used == kVcdStreamBuffer && Flush() != 0)
                return -1;
            const std::size_t n = std::min(left, kVcdStreamBuffer - m_used);
            std::memcpy(m_buffer.get() + m_used, p, n);
            m_used += n;
            p += n;
            left -= n;
        }
        return static_cast<long long>(bytes);
    }
    int DoClose() override { return Flush(); }
    int DoCommit() override {
        // After a failed open or write this step is skipped, and the flush below then reports the
        // failure instead of committing a fresh empty file.
        if (!m_file.IsOpen() && !m_failed && DoOpen() != 0)  // nothing written: an empty file
            return -1;
        if (Flush() != 0)
            return -1;
        if (!m_file.Commit()) {
            VcdLog(VCD_LOG_ERROR, "cannot complete %s: %s", m_path.c_str(),
                   std::strerror(m_file.Error()));
            return -1;
        }
        m_buffer.reset();
        return 0;
    }

private:
    // Brings the buffer to the file in up to three steps: overwrite below the end, fill a gap,
    // append. With 100 bytes in the file and 50 buffered for position 80, 20 bytes are rewritten
    // at 80 and 30 appended, giving a size of 130.
    int Flush() {
        if (m_failed)
            return -1;
        if (m_used == 0)
            return 0;
        const uint8_t* p = m_buffer.get();
        uint64_t at = m_bufStart;
        std::size_t n = m_used;
        bool ok = true;
        if (at < m_size) {  // rewrite the part below the end
            const std::size_t inside = static_cast<std::size_t>(std::min<uint64_t>(n, m_size - at));
            ok = m_file.WriteAt(static_cast<off_t>(at), p, inside);
            p += inside;
            at += inside;
            n -= inside;
        }
        static const uint8_t kZeros[4096] = {};
        // With 100 bytes in the file and data for position 5000, this writes 4096 zeros and then
        // 804, so that the append below lands at 5000.
        while (ok && at > m_size) {  // a gap reads as zeros
            const std::size_t z =
                static_cast<std::size_t>(std::min<uint64_t>(sizeof kZeros, at - m_size));
            ok = m_file.Write(kZeros, z);
            m_size += z;
        }
        if (ok && n > 0) {
            ok = m_file.Write(p, n);
            at += n;
        }
        if (!ok) {
            VcdLog(VCD_LOG_ERROR, "short write to %s: %s", m_path.c_str(),
                   std::strerror(m_file.Error()));
            // The failure sticks until the next DoOpen, so a partly written file cannot be
            // committed.
            m_failed = true;
            return -1;
        }
        // A rewrite wholly below the end leaves the size alone, hence the maximum.
        m_size = std::max(m_size, at);
        m_bufStart = at;
        m_used = 0;
        return 0;
    }

    std::string m_path;
    pixvane::AtomicFile m_file;
    std::unique_ptr<uint8_t[]> m_buffer;
    std::size_t m_used = 0;
    uint64_t m_bufStart = 0;  // file position of the buffer's first byte
    uint64_t m_size = 0;      // bytes in the file
    bool m_failed = false;
};

}  // namespace

std::unique_ptr<VcdSinkStream> VcdMakeFileSink(const std::string& path) {
    return std::make_unique<FileSink>(path);
}

// Image sink

void VcdRemoveImage(const std::string& binPath, const std::string& cuePath) {
    for (const std::string* path : {&binPath, &cuePath}) {
        struct stat st;
        // lstat looks at the link itself, so a symbolic link at the path is left in place along
        // with its target.
        if (::lstat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;  // nothing there, or not ours to remove
        if (::unlink(path->c_str()) != 0)
            VcdLog(VCD_LOG_WARN, "cannot remove the earlier %s: %s", path->c_str(),
                   std::strerror(errno));
    }
}

namespace {

class BinCueSink : public VcdImageSink {
public:
    // A null key counts as unknown. The sector size is read anew for each sector and track line,
    // so changing it midway would mix two layouts in one image.
    int SetKey(const char* key, const char* value) override {
        const std::string k = key ? key : "";
        if (k == "bin" || k == "cue") {
            if (!value)
                return -2;
            (k == "bin" ? m_binPath : m_cuePath) = value;
            return 0;
        }
        if (k == "sector") {
            const std::string v = value ? value : "";
            if (v == "2336")
                m_2336 = true;
            else if (v == "2352")
                m_2336 = false;
            else
                return -2;
            return 0;
        }
        return -1;
    }

    int SetCueList(const std::vector<VcdCue>& cues) override {
        MakeStreams();
        bool leadOut = false;
        // The list is checked before anything is printed, because the sheet is closed only on
        // reaching the lead-out.
        for (const VcdCue& c : cues)
            leadOut |= c.kind == VCD_CUE_LEADOUT;
        if (!leadOut) {
            VcdLog(VCD_LOG_ERROR, "cue list without lead-out");
            return -1;
        }
        // Only the file name goes into the sheet; both slash kinds count as separators.
        std::size_t slash = m_binPath.find_last_of("/\\");
        const std::string name =
            slash == std::string::npos ? m_binPath : m_binPath.substr(slash + 1);
        if (m_cue->Print("FILE \"%s\" BINARY\r\n", name.c_str()) != 0)
            return -1;
        int track = 0, index = 0;
        const VcdCue* previous = nullptr;
        for (const VcdCue& c : cues) {
            int r = 0;
            switch (c.kind) {
                case VCD_CUE_TRACK:
                    ++track;
                    r = m_cue->Print("  TRACK %2.2d MODE2/%d\r\n    FLAGS DCP\r\n", track,
                                     m_2336 ? 2336 : 2352);
                    // A pregap record prints nothing itself: its sector becomes INDEX 00 of the
                    // track that directly follows it.
                    if (r == 0 && previous && previous->kind == VCD_CUE_PREGAP)
                        r = PrintIndex(0, previous->sector);
                    if (r == 0)
                        r = PrintIndex(1, c.sector);
                    index = 1;
                    break;
                case VCD_CUE_ENTRY:
                    // The track start took index 1, so its entries are numbered from 2 upward.
                    r = PrintIndex(++index, c.sector);
                    break;
                case VCD_CUE_LEADOUT:
                    // Closing flushes the sheet but does not give it its final name; records after
                    // the lead-out are ignored.
                    return m_cue->Close();
                default:
                    break;
            }
            if (r != 0)
                return -1;
            previous = &c;
        }
        return 0;
    }

    int WriteSector(const uint8_t* sector, uint32_t number) override {
        MakeStreams();
        const std::size_t size = m_2336 ? kVcdMode2Data : kVcdRawSector;
        // The product is taken in 64 bits, as large images can pass 4 GiB. Sectors in ascending
        // order make this seek a no-op, so the buffer fills undisturbed.
        if (m_bin->Seek(uint64_t(number) * size) != 0)
            return -1;
        // Skips the 12 sync bytes and the 4-byte header, leaving 2336 bytes.
        const uint8_t* data = m_2336 ? sector + 16 : sector;
        return m_bin->Write(data, size, 1) == static_cast<long long>(size) ? 0 : -1;
    }

    int Commit() override {
        MakeStreams();
        if (m_bin->Commit() != 0)
            return -1;
        if (m_cue->Commit() != 0) {
            // A new image beside an old or missing sheet would look finished.
            ::unlink(m_binPath.c_str());
            return -1;
        }
        return 0;
    }

private:
    int PrintIndex(int index, uint32_t sector) {
        uint8_t msf[3];
        // Index times count from the start of the file, so the 150-sector offset is not added. The
        // BCD bytes print as decimal through the hex format: sector 4650 gives 01:02:00.
        VcdMsf(sector, msf);
        return m_cue->Print("    INDEX %2.2d %2.2x:%2.2x:%2.2x\r\n", index, msf[0], msf[1], msf[2]);
    }
    void MakeStreams() {
        // The bin stream doubles as the mark that the write has begun.
        if (m_bin)
            return;
        // The write begins: a pair left by an earlier build must not pass
        // for this one's result if it fails; the new pair appears on Commit.
        VcdRemoveImage(m_binPath, m_cuePath);
        m_bin = VcdMakeFileSink(m_binPath);
        m_cue = VcdMakeFileSink(m_cuePath);
    }

    std::string m_binPath = "videocd.bin";
    std::string m_cuePath = "videocd.cue";
    bool m_2336 = false;
    std::unique_ptr<VcdSinkStream> m_bin;
    std::unique_ptr<VcdSinkStream> m_cue;
};

}  // namespace

std::unique_ptr<VcdImageSink> VcdMakeBinCueSink() {
    return std::make_unique<BinCueSink>();
}
