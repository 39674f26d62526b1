#pragma once

// Pictures of the resource library as GDI objects, the caller's to delete
// (DeleteObject, DestroyIcon); null when the library has none of that
// number.

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Icon.h"

HBITMAP LoadResourceBitmap(unsigned id);
HICON LoadResourceIcon(unsigned id);
