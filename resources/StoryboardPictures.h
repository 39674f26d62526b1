#pragma once

// The storyboard's pictures, drawn with Qt's painter:
//
//   187 / 188  play, normal and pressed (28 x 24)
//   198 / 197  pause (shown while playing), normal and pressed
//   189 / 190  to the start, normal and pressed
//   177 / 178  to the end, normal and pressed
//
// and the fixed images of the effect icon list (32 x 24): 172 no effect
// chosen, 171 an effect without a thumbnail, 170 an effect that is not
// loaded, 169 the empty effect key.

#include "resources/Bitmaps.h"

namespace pixvane::res {

bool LoadStoryboardPicture(unsigned id, Bitmap& out);

}  // namespace pixvane::res
