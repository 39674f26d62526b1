#pragma once

// Writes a file so that readers, and the disk after a crash, see either the
// old file or the whole new one: the data goes to a temporary file beside the
// target, which is synced and renamed over the target, and then the folder is
// synced. Every output file is written through it.
//
//   pixvane::AtomicFile out;
//   if (!out.Open(path)) ...
//   while (...) if (!out.Write(data, size)) ...
//   if (!out.Commit()) ...   // FALSE: the target is as it was
//
// A file that is not committed is abandoned: its temporary is removed when
// the writer is destroyed, abandoned, or a step fails, and the target is left
// untouched.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace pixvane {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Starts a new version of target. The file gets mode (less the umask,
    // as a file the program creates would). FALSE when the temporary cannot
    // be made (a missing folder, no room, no permission); the folder is not
    // created here. A file still open is abandoned first.
    bool Open(const std::string& target, mode_t mode = 0666);
    bool IsOpen() const { return m_fd >= 0; }

    // Appends to the new version. FALSE once any step failed; the file is
    // then abandoned and Commit fails too.
    bool Write(const void* data, std::size_t size);

    // Reads or rewrites bytes already written to the new version, for
    // writers that patch what they wrote before committing. Rewriting never
    // extends the file. FALSE on any failure; a failed rewrite abandons the
    // file.
    bool ReadAt(off_t offset, void* data, std::size_t size);
    bool WriteAt(off_t offset, const void* data, std::size_t size);

    // Syncs the data, replaces the target and syncs its folder. FALSE on any
    // failure; the target then holds the old file, except when only the
    // final folder sync failed: the new file is in place but may not have
    // reached the disk.
    bool Commit();

    // Drops the new version; the target is left as it was.
    void Abandon();

    // errno of the first failure since Open, 0 when none.
    int Error() const { return m_error; }

    // The whole file in one call.
    static bool WriteWhole(const std::string& target, std::string_view bytes, mode_t mode = 0666);

private:
    bool Fail(int error);

    int m_fd = -1;
    int m_error = 0;
    std::string m_target;
    std::string m_temp;
};

// How many syncs of files and of folders the writer has made in this process;
// tests use them to see that a store went through it.
struct AtomicFileSyncs {
    unsigned long files = 0;
    unsigned long folders = 0;
};
AtomicFileSyncs GetAtomicFileSyncs();

}  // namespace pixvane
