#pragma once

// The project packer: a ZIP archive of stored (uncompressed) entries holding
// media files under the names given and in-memory items such as the project
// body. Nothing reaches the target path before Close: the archive is written
// to a temporary file beside it and renamed over it only when complete, so a
// failed pack leaves the previous archive as it was.
//
//   C7Zip zip(0);
//   zip.Create(path); zip.AddFile(src, "Files\\a.jpg"); zip.AddMemory(p, n, "x.jqz");
//   if (!zip.Close()) ...  // the old archive, if any, is still there

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win/Types.h"

class C7ZipInt;

class C7Zip {
public:
    explicit C7Zip(int flag = 0);
    ~C7Zip();
    C7Zip(const C7Zip&) = delete;
    C7Zip& operator=(const C7Zip&) = delete;

    // Closes (writes) a pending archive first, then starts a new one for path.
    // FALSE when the temporary file beside path cannot be made.
    BOOL Create(const char* path);
    // The source must be a readable file; every '\' of the name becomes '/'.
    // FALSE also for a name already added.
    BOOL AddFile(const char* source, const char* name);
    // The data stays the caller's and must stay valid until Close.
    BOOL AddMemory(const void* data, std::size_t size, const char* name);
    BOOL AddBuffer(const void* data, std::size_t size, const char* name) {
        return AddMemory(data, size, name);
    }
    // Writes every item and puts the archive in place. FALSE when an item
    // cannot be read or the archive cannot be written; the target is then
    // untouched. With nothing added the target becomes an empty file.
    BOOL Close();

    // Told while Close writes: the bytes of the items written so far and of
    // all items. Answering false stops the writing; Close then fails and the
    // target is untouched.
    using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
    void SetProgress(Progress progress);

    // Why the last Create or Close failed; empty after a success.
    const char* GetError() const;

private:
    std::unique_ptr<C7ZipInt> m_int;
};
