/*
 * Queues files and memory blocks by name and, on Close, turns the queue into a stored ZIP. The
 * inner object passes itself to WriteStoredArchive twice, as the output stream and as the callback
 * that describes and opens items, so item data and archive bytes both pass through it. Create
 * opens the output and must come before a Close that has items. Close then commits or abandons
 * that output and empties the queue whatever the outcome, so a retry has to add every item again.
 */
#include "output/pack/7Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/AtomicFile.h"
#include "platform/zip/ZipEngine.h"

namespace {

// A null name becomes an empty one, which AddFile and AddMemory refuse. Names are converted before
// the duplicate test, so "Files\a.jpg" and "Files/a.jpg" count as the same entry.
std::string ArchiveName(const char* name) {
    std::string out = name != nullptr ? name : "";
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// A source file, opened again when the engine reads it.
class C7ZipInFile : public pixvane::zip::IInStream {
public:
    // Takes over the descriptor, which the destructor closes.
    explicit C7ZipInFile(int fd) : m_fd(fd) {}
    ~C7ZipInFile() override { ::close(m_fd); }
    // Repeats a read that a signal interrupted. Otherwise it passes on what read gives: a count
    // that may be short, 0 at the end, or -1 on an error.
    long long Read(void* data, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(m_fd, data, size);
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

private:
    int m_fd;
};

// Counts what the engine reads of an item and lets the caller stop it.
class C7ZipCounted : public pixvane::zip::IInStream {
public:
    C7ZipCounted(std::unique_ptr<pixvane::zip::IInStream> in,
                 std::function<bool(std::size_t)> advance)
        : m_in(std::move(in)), m_advance(std::move(advance)) {}
    long long Read(void* data, std::size_t size) override {
        const long long n = m_in->Read(data, size);
        // The bytes are already read when the caller is asked, and a refusal is reported as -1,
        // the same value as a read error. Close therefore needs m_stopped to tell a cancel from a
        // real failure.
        if (n > 0 && !m_advance(static_cast<std::size_t>(n)))
            return -1;
        return n;
    }

private:
    std::unique_ptr<pixvane::zip::IInStream> m_in;
    std::function<bool(std::size_t)> m_advance;
};

class C7ZipInMemory : public pixvane::zip::IInStream {
public:
    // Borrows the data, which must outlive the stream.
    C7ZipInMemory(const void* data, std::size_t size)
        : m_data(static_cast<const char*>(data)), m_left(size) {}
    long long Read(void* data, std::size_t size) override {
        const std::size_t n = std::min(size, m_left);
        // An empty item may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (n > 0)
            std::memcpy(data, m_data, n);
        m_data += n;
        m_left -= n;
        return static_cast<long long>(n);
    }

private:
    const char* m_data;
    std::size_t m_left;
};

}  // namespace

class C7ZipInt : public pixvane::zip::IOutStream, public pixvane::zip::IUpdateCallback {
public:
    // Starts the position and length from zero for the new output. On failure the error names the
    // path and the system's reason.
    bool Create(const std::string& path) {
        m_position = 0;
        m_length = 0;
        if (!m_out.Open(path)) {
            m_error = path + ": " + std::strerror(m_out.Error());
            return false;
        }
        m_error.clear();
        return true;
    }

    bool AddFile(const char* source, const char* name) {
        const std::string archiveName = ArchiveName(name);
        if (source == nullptr || archiveName.empty() || Has(archiveName))
            return false;
        // Opened only to prove that the file can be read and is a regular one. The descriptor is
        // closed again at once, so a long queue holds none open; OpenItem reopens the file when
        // its turn comes.
        const int fd = ::open(source, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        if (!regular)
            return false;
        // The source is never empty here, since opening an empty path fails. An empty source can
        // therefore mark an in-memory item.
        m_items.emplace_back(source, archiveName);
        return true;
    }

    bool AddMemory(const void* data, std::size_t size, const char* name) {
        const std::string archiveName = ArchiveName(name);
        if (archiveName.empty() || Has(archiveName) || (data == nullptr && size > 0))
            return false;
        m_items.emplace_back(std::string(), archiveName);
        // Only the pointer and size are kept. The archive name can serve as the key because Has
        // has already refused duplicates.
        m_memory[archiveName] = {data, size};
        return true;
    }

    // With an empty queue the engine is not run: an open output is committed as it is, and with no
    // output either the call simply succeeds. That lets C7Zip::Create call it on a fresh object.
    bool Close() {
        bool ok = true;
        if (!m_items.empty()) {
            if (!m_out.IsOpen()) {
                m_error = "no archive was created";
                ok = false;
            } else {
                std::string why;
                // The counters and the stop flag are reset for each run, because the object can
                // write several archives one after another.
                m_done = 0;
                m_total = TotalBytes();
                m_stopped = false;
                ok = pixvane::zip::WriteStoredArchive(*this, *this, &why);
                // The most specific cause wins. A cancel looks like a read error to the engine, so
                // it is tested first; then comes the text that names a file, and last the engine's
                // own.
                if (!ok)
                    m_error = m_stopped ? "cancelled" : m_itemError.empty() ? why : m_itemError;
            }
        }
        if (m_out.IsOpen()) {
            if (!ok) {
                m_out.Abandon();
            } else if (!m_out.Commit()) {
                m_error = std::strerror(m_out.Error());
                ok = false;
            }
        }
        if (ok)
            m_error.clear();
        m_items.clear();
        m_memory.clear();
        m_itemError.clear();
        return ok;
    }

    const std::string& Error() const { return m_error; }
    void SetProgress(C7Zip::Progress progress) { m_progress = std::move(progress); }

    // Output stream. The atomic writer appends and rewrites what it holds;
    // positions past the end are filled with zero bytes first.
    bool Write(const void* data, std::size_t size) override {
        const char* bytes = static_cast<const char*>(data);
        // Splits a write that starts inside the existing data. With length 100, position 90 and 30
        // bytes to write, 10 bytes go over the old ones through WriteAt and 20 are appended,
        // leaving position and length at 120. Seek keeps the position from passing the length, so
        // the appended part begins exactly at the end.
        if (m_position < m_length) {
            const std::size_t inside =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, m_length - m_position));
            if (!m_out.WriteAt(static_cast<off_t>(m_position), bytes, inside))
                return false;
            m_position += inside;
            bytes += inside;
            size -= inside;
        }
        if (size == 0)
            return true;
        if (!m_out.Write(bytes, size))
            return false;
        m_position += size;
        m_length = m_position;
        return true;
    }
    // Going back only moves the position. Going past the end grows the output in blocks: from
    // length 100 to position 5000 it writes 4096 and then 804 zero bytes.
    bool Seek(std::uint64_t position) override {
        static const char zeros[4096] = {};
        while (m_length < position) {
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(sizeof zeros, position - m_length));
            if (!m_out.Write(zeros, n))
                return false;
            m_length += n;
        }
        m_position = position;
        return true;
    }
    std::uint64_t Tell() const override { return m_position; }

    // Update callback.
    int GetItemCount() override { return static_cast<int>(m_items.size()); }
    bool GetItem(int index, pixvane::zip::ItemInfo& info) override {
        if (index < 0 || index >= GetItemCount())
            return false;
        const auto& [source, name] = m_items[static_cast<std::size_t>(index)];
        info.name = name;
        if (source.empty()) {
            // The entry exists for each item with an empty source, so the lookup does not insert a
            // new one.
            info.size = m_memory[name].second;
            info.modified = std::time(nullptr);
            info.unixMode = S_IFREG | 0644;
            return true;
        }
        struct stat st;
        // Looked up again because the file may have changed or gone since AddFile. The size and
        // time are those found now.
        if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            m_itemError = source + ": " + std::strerror(errno ? errno : EINVAL);
            return false;
        }
        info.size = static_cast<std::uint64_t>(st.st_size);
        info.modified = st.st_mtime;
        // Keeps the read, write and execute bits and drops the set-id and sticky bits.
        info.unixMode = S_IFREG | (st.st_mode & 0777);
        return true;
    }
    // The returned stream is released from its owner here, so the caller takes it over. Null means
    // failure, with m_itemError set when the source could not be opened.
    pixvane::zip::IInStream* OpenItem(int index) override {
        if (index < 0 || index >= GetItemCount())
            return nullptr;
        const auto& [source, name] = m_items[static_cast<std::size_t>(index)];
        std::unique_ptr<pixvane::zip::IInStream> in;
        if (source.empty()) {
            in = std::make_unique<C7ZipInMemory>(m_memory[name].first, m_memory[name].second);
        } else {
            const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                m_itemError = source + ": " + std::strerror(errno);
                return nullptr;
            }
            in = std::make_unique<C7ZipInFile>(fd);
        }
        if (!m_progress)
            return in.release();
        // The wrapper calls back into this object, so it must not outlive it. Without a progress
        // function the plain stream is handed out and nothing is counted.
        return new C7ZipCounted(std::move(in), [this](std::size_t n) {
            m_done += n;
            // A file can grow after TotalBytes measured it, so the total is raised to match: 130
            // bytes read of an expected 100 are reported as 130 of 130.
            if (!m_progress(m_done, std::max(m_total, m_done)))
                m_stopped = true;
            return !m_stopped;
        });
    }

private:
    // A file that cannot be examined adds nothing here; GetItem reports it when the engine gets to
    // it.
    std::uint64_t TotalBytes() const {
        std::uint64_t total = 0;
        for (const auto& [source, name] : m_items) {
            struct stat st;
            if (source.empty())
                total += m_memory.at(name).second;
            else if (::stat(source.c_str(), &st) == 0)
                total += static_cast<std::uint64_t>(st.st_size);
        }
        return total;
    }

    // Compares letter case exactly, so "A.jpg" and "a.jpg" are two entries. A caller that needs
    // them kept apart on other systems must choose the names itself.
    bool Has(const std::string& name) const {
        return std::any_of(m_items.begin(), m_items.end(),
                           [&](const auto& item) { return item.second == name; });
    }

    pixvane::AtomicFile m_out;
    std::uint64_t m_position = 0;
    // Bytes in the output so far; never less than m_position.
    std::uint64_t m_length = 0;
    // Source path (empty for an in-memory item) and archive name, in order.
    std::vector<std::pair<std::string, std::string>> m_items;
    // Borrowed data and size of the in-memory items, by archive name.
    std::map<std::string, std::pair<const void*, std::size_t>> m_memory;
    std::string m_error;
    std::string m_itemError;  // names the file that failed, ahead of the engine's text
    C7Zip::Progress m_progress;
    std::uint64_t m_done = 0;
    std::uint64_t m_total = 0;
    bool m_stopped = false;
};

C7Zip::C7Zip(int /*flag*/) : m_int(std::make_unique<C7ZipInt>()) {}

// A pack that was never closed is dropped; the target keeps its old content.
C7Zip::~C7Zip() = default;

// Closing first also empties the queue, so items added before this call never land in the new
// archive.
BOOL C7Zip::Create(const char* path) {
    Close();
    if (path == nullptr || *path == '\0')
        return FALSE;
    return m_int->Create(path) ? TRUE : FALSE;
}

BOOL C7Zip::AddFile(const char* source, const char* name) {
    return m_int->AddFile(source, name) ? TRUE : FALSE;
}

BOOL C7Zip::AddMemory(const void* data, std::size_t size, const char* name) {
    return m_int->AddMemory(data, size, name) ? TRUE : FALSE;
}

BOOL C7Zip::Close() {
    return m_int->Close() ? TRUE : FALSE;
}

// Stays in force for later archives until it is replaced.
void C7Zip::SetProgress(Progress progress) {
    m_int->SetProgress(std::move(progress));
}

// Points into the stored text, which the next Create or Close may change; copy it to keep it.
const char* C7Zip::GetError() const {
    return m_int->Error().c_str();
}
