#include "platform/gdi/GdiObject.h"

#include <mutex>
#include <unordered_set>

namespace {

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_set<const GdiObject*>& Table() {
    static std::unordered_set<const GdiObject*> table;
    return table;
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

BOOL DeleteObject(HGDIOBJ object) {
    {
        std::lock_guard<std::mutex> lock(TableLock());
        if (!object || !Table().erase(object))
            return FALSE;
    }
    delete object;
    return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* out) {
    GdiObject* live = GdiObject::Lookup(object);
    if (!live)
        return 0;
    return live->Describe(size, out);
}
