#pragma once

// The faces of the bar manager's buttons, drawn with Qt's painter, each a
// strip of three images side by side (normal, pressed, lit); the button
// writes its caption over them:
//
//   199 .. 203  the effects, import, disc-menu, music and burn tabs (104 x 24)
//   191         the project preview (96 x 24)
//   179 / 195   collapse (chevron down) / expand (chevron up) (104 x 12): short enough
//             to stand between the buttons and the gauge of a collapsed strip

#include "resources/Bitmaps.h"

namespace pixvane::res {

bool LoadBarPicture(unsigned id, Bitmap& out);

}  // namespace pixvane::res
