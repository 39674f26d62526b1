/*
 * Keeps global memory blocks in one process-wide table that maps a number, given out as the
 * handle, to the block's bytes and its lock count. Each call takes the table's mutex, looks the
 * handle up and works on the block it finds. The mutex covers the table and the counts, but not
 * the bytes a caller reaches through a locked pointer. A count above zero refuses a resize, so
 * that pointer stays good until the block is unlocked or freed.
 */
#include "platform/win/GlobalMemory.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

struct Block {
    std::vector<std::byte> bytes;
    int locks = 0;
};

struct Table {
    std::mutex lock;
    std::uintptr_t next = 1;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Block>> blocks;
};

Table& TheTable() {
    static Table table;
    return table;
}

std::uintptr_t Key(HGLOBAL mem) {
    return reinterpret_cast<std::uintptr_t>(mem);
}

Block* Find(Table& t, HGLOBAL mem) {
    auto it = t.blocks.find(Key(mem));
    return it == t.blocks.end() ? nullptr : it->second.get();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
    auto block = std::make_unique<Block>();
    try {
        block->bytes.resize(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    // Odd numbers: no block handle is ever a pointer to anything.
    const std::uintptr_t key = t.next;
    // Handles run 1, 3, 5 and so on, which also keeps them apart from null, the sign of failure.
    t.next += 2;
    t.blocks.emplace(key, std::move(block));
    return reinterpret_cast<HGLOBAL>(key);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    Block* block = Find(t, mem);
    // A resize may move the vector's storage and would leave pointers from GlobalLock dangling.
    if (!block || block->locks > 0)
        return nullptr;
    try {
        block->bytes.resize(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
    return mem;
}

void* GlobalLock(HGLOBAL mem) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    Block* block = Find(t, mem);
    if (!block)
        return nullptr;
    ++block->locks;
    // An empty block still gives a pointer that is not null.
    static std::byte empty;
    return block->bytes.empty() ? &empty : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    Block* block = Find(t, mem);
    if (!block || block->locks == 0)
        return FALSE;
    // After two locks the first unlock gives TRUE and the second FALSE.
    return --block->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    Block* block = Find(t, mem);
    return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    // Declared before the guard and so destroyed after it: the bytes are released once the mutex
    // is let go.
    std::unique_ptr<Block> gone;  // freed outside the lock
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.blocks.find(Key(mem));
    if (it == t.blocks.end())
        return mem;
    gone = std::move(it->second);
    t.blocks.erase(it);
    return nullptr;
}
