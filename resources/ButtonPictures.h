#pragma once

// The icons of the program's small picture buttons, drawn with Qt's
// painter; pixels of alpha 0 are transparent:
//
//   211  play: a green triangle (16 x 16)
//   212  clear, remove or reset: a red cross (16 x 16)
//   214  the burn bar's menu: a disc (16 x 16)
//   215  stop: a red square (16 x 16)
//   216  zoom in, 217 zoom out: a lens with a plus or a minus (16 x 16)

#include "resources/Bitmaps.h"

namespace pixvane::res {

bool LoadButtonIcon(unsigned id, Bitmap& out);

}  // namespace pixvane::res
