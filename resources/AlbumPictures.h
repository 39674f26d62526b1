#pragma once

// The pictures of the album's list views, drawn with Qt's painter:
//
//   173  a thumbnail still loading: a light frame with an hourglass (96 x 96)
//   206  no thumbnail can be made: a crossed-out picture sign (96 x 96)
//   182  a slide without media (96 x 96)
//   183  the same, small, for the detail view (16 x 16, clear around it)
//
// and the badges drawn on thumbnails, icons whose pixels of alpha 0 are
// transparent:
//
//   229  the slide has captions: a speech bubble with a "T" (16 x 16)
//   230  the slide has its own sound: a note (16 x 16)

#include "resources/Bitmaps.h"

namespace pixvane::res {

bool LoadAlbumPicture(unsigned id, Bitmap& out);
bool LoadAlbumIcon(unsigned id, Bitmap& out);

}  // namespace pixvane::res
