#pragma once

// GDI objects: every handle points to an object that carries its kind. Live
// objects are kept in a table so that a stale or foreign handle is refused
// instead of being used.

#include "platform/win/Types.h"

enum class GdiKind { Bitmap, Brush, Pen, Font, Region, Palette, DeviceContext };

class GdiObject {
public:
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject();

    GdiKind kind() const { return m_kind; }

    // Fills the object's description (BITMAP, DIBSECTION, ...) into out; the
    // number of bytes written, 0 when size is too small for any form.
    virtual int Describe(int size, void* out) const = 0;

    // Adds the object to the table and gives its handle.
    static GdiObject* Register(GdiObject* object);
    // The object when the handle is live and of that kind, else null.
    static GdiObject* Lookup(const GdiObject* handle, GdiKind kind);
    static GdiObject* Lookup(const GdiObject* handle);

protected:
    explicit GdiObject(GdiKind kind) : m_kind(kind) {}

private:
    GdiKind m_kind;
};

using HGDIOBJ = GdiObject*;
class DeviceContext;  // device contexts come with the drawing layer
using HDC = DeviceContext*;

// Deletes a live object; FALSE for null or an unknown handle.
BOOL DeleteObject(HGDIOBJ object);
// Copies the object's description; bytes written, 0 on failure. With out null,
// the size of the object's fullest description.
int GetObject(HGDIOBJ object, int size, void* out);
