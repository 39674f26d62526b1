/*
 * Numbers project items from 1 upwards, atomically, for the whole process.
 */
#include "core/model/ProjItem.h"

#include <atomic>

IMPLEMENT_DYNAMIC(CProjItem, CObject)

std::uint64_t CProjItem::NextSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
