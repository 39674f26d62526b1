#pragma once

// The icons of the program's small picture buttons, drawn with Qt's
// painter; pixels of alpha 0 are transparent:
//
//   212  clear, remove or reset: a red cross (16 x 16)

#include "resources/Bitmaps.h"

namespace pixvane::res {

bool LoadButtonIcon(unsigned id, Bitmap& out);

}  // namespace pixvane::res
