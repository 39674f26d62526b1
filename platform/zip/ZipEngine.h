#pragma once

// The archive engine of the project packer. The caller owns the output and
// input streams and answers item questions through an update callback; the
// engine writes a ZIP archive of stored (uncompressed) entries. Nothing here
// touches a file by name, so the caller decides where bytes go and when a
// finished archive replaces an older one.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace pixvane::zip {

// Sequential reads of one item's bytes; Read returns the count read, 0 at the
// end, -1 on error.
class IInStream {
public:
    virtual ~IInStream() = default;
    virtual long long Read(void* data, std::size_t size) = 0;
};

// The archive's bytes. Writes go at the current position; Seek moves it
// within what was written (the engine patches entry headers after their data).
class IOutStream {
public:
    virtual ~IOutStream() = default;
    virtual bool Write(const void* data, std::size_t size) = 0;
    virtual bool Seek(std::uint64_t position) = 0;
    virtual std::uint64_t Tell() const = 0;
};

struct ItemInfo {
    std::string name;  // the archive name, '/' separated, UTF-8
    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::uint32_t unixMode = 0100644;
};

class IUpdateCallback {
public:
    virtual ~IUpdateCallback() = default;
    virtual int GetItemCount() = 0;
    // FALSE: the item cannot be described and the update fails.
    virtual bool GetItem(int index, ItemInfo& info) = 0;
    // A stream the engine reads once and then deletes; null fails the update.
    virtual IInStream* OpenItem(int index) = 0;
};

// Writes every item of the callback, in order, to out. FALSE with a reason in
// *error on any failure of the streams, the callback or the engine (an item
// shorter or longer than its stated size included); out then holds an
// incomplete archive that the caller must drop.
bool WriteStoredArchive(IOutStream& out, IUpdateCallback& items, std::string* error);

}  // namespace pixvane::zip
