#pragma once

// Bitmaps kept as files of the resource library: a device-independent
// bitmap file (.bmp) of type "BITMAP" by number, made at build time (the
// tool-bar strips, from the desktop's icon theme).

#include <string>

#include "resources/Bitmaps.h"

namespace pixvane::res {

// A .bmp file's picture: 4 or 8 bits with a colour table, 24 or 32 bits
// (alpha kept when the file has any), uncompressed. colours: the size of
// its colour table. False (out emptied) for anything else.
bool DecodeDib(const std::string& bytes, Bitmap& out, int* colours = nullptr);

// The drawn picture of that number, else the "BITMAP" file.
bool LoadBitmapResource(unsigned id, Bitmap& out, int* colours = nullptr);

}  // namespace pixvane::res
