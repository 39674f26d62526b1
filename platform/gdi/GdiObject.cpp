/*
 * Keeps the addresses of live GDI objects in one set behind one mutex, so a handle is checked by
 * address before anything is read through it. Register adds an object, and Unregister or
 * DeleteObject takes it out. Acquire and Release count holds under the same mutex, and
 * DeleteObject refuses an object while its count is above zero.
 */
#include "platform/gdi/GdiObject.h"

#include <mutex>
#include <unordered_set>

namespace {

// Never destroyed: caches that live in other statics (the font manager) delete
// their objects at exit, after this file's statics would have gone.
std::mutex& TableLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::unordered_set<const GdiObject*>& Table() {
    static auto* table = new std::unordered_set<const GdiObject*>;
    return *table;
}

}  // namespace

GdiObject::~GdiObject() = default;

GdiObject* GdiObject::Register(GdiObject* object) {
    if (object) {
        std::lock_guard<std::mutex> lock(TableLock());
        Table().insert(object);
    }
    return object;
}

GdiObject* GdiObject::RegisterStock(GdiObject* object) {
    // The flag is set before the object enters the table, so DeleteObject can't find it there
    // unmarked.
    if (object)
        object->m_stock = true;
    return Register(object);
}

GdiObject* GdiObject::Lookup(const GdiObject* handle) {
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> lock(TableLock());
    if (!Table().count(handle))
        return nullptr;
    return const_cast<GdiObject*>(handle);
}

GdiObject* GdiObject::Lookup(const GdiObject* handle, GdiKind kind) {
    GdiObject* object = Lookup(handle);
    return object && object->kind() == kind ? object : nullptr;
}

GdiObject* GdiObject::Acquire(const GdiObject* handle, GdiKind kind) {
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> lock(TableLock());
    // Membership comes first: for an address not in the table, kind() is not called. Check and
    // count share one lock, so no deletion can fall between them.
    if (!Table().count(handle) || handle->kind() != kind)
        return nullptr;
    auto* object = const_cast<GdiObject*>(handle);
    ++object->m_holds;
    return object;
}

bool GdiObject::Unregister(GdiObject* object) {
    std::lock_guard<std::mutex> lock(TableLock());
    return object && Table().erase(object) > 0;
}

void GdiObject::Release(GdiObject* object) {
    if (!object)
        return;
    std::lock_guard<std::mutex> lock(TableLock());
    --object->m_holds;
}

BOOL DeleteObject(HGDIOBJ object) {
    {
        std::lock_guard<std::mutex> lock(TableLock());
        if (!object || !Table().count(object) || object->kind() == GdiKind::DeviceContext)
            return FALSE;
        if (object->m_stock)
            return TRUE;
        if (object->m_holds > 0)
            return FALSE;
        Table().erase(object);
    }
    // Deleted after the lock is released: the mutex is not recursive, so a destructor calling
    // Release or DeleteObject would deadlock.
    delete object;
    return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* out) {
    GdiObject* live = GdiObject::Lookup(object);
    if (!live)
        return 0;
    return live->Describe(size, out);
}
