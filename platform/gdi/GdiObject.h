#pragma once

// GDI objects: every handle points to an object that carries its kind. Live
// objects are kept in a table so that a stale or foreign handle is refused
// instead of being used.

#include "platform/win/Types.h"

enum class GdiKind { Bitmap, Brush, Pen, Font, Region, Palette, DeviceContext, Icon };

class GdiObject {
public:
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject();

    GdiKind kind() const { return m_kind; }
    // Stock objects live for the whole process; deleting one does nothing.
    bool stock() const { return m_stock; }

    // Fills the object's description (BITMAP, DIBSECTION, ...) into out; the
    // number of bytes written, 0 when size is too small for any form.
    virtual int Describe(int size, void* out) const = 0;

    // Adds the object to the table and gives its handle.
    static GdiObject* Register(GdiObject* object);
    // Registers a stock object: never deleted, never counted as selected.
    static GdiObject* RegisterStock(GdiObject* object);
    // The object when the handle is live and of that kind, else null.
    static GdiObject* Lookup(const GdiObject* handle, GdiKind kind);
    static GdiObject* Lookup(const GdiObject* handle);

    // Device contexts hold the objects selected into them, now or in a saved
    // state; a held object is not deleted. Acquire is Lookup that also holds.
    static GdiObject* Acquire(const GdiObject* handle, GdiKind kind);
    static void Release(GdiObject* object);
    // Takes the object out of the table (device contexts end this way);
    // false when it was not in it.
    static bool Unregister(GdiObject* object);

protected:
    explicit GdiObject(GdiKind kind) : m_kind(kind) {}

private:
    friend BOOL DeleteObject(GdiObject* object);
    GdiKind m_kind;
    bool m_stock = false;
    int m_holds = 0;  // under the table lock
};

using HGDIOBJ = GdiObject*;
class DeviceContext;
using HDC = DeviceContext*;

// Deletes a live object; FALSE for null, an unknown handle, a device
// context (DeleteDC ends those) or an object still selected into one. TRUE
// and nothing done for a stock object.
BOOL DeleteObject(HGDIOBJ object);
// Copies the object's description; bytes written, 0 on failure. With out null,
// the size of the object's fullest description.
int GetObject(HGDIOBJ object, int size, void* out);
