#pragma once
// Slides on the clipboard: the album-items block ("PXVN_ALBUMITEMS": a
// 32-bit count, then each slide as a tagged archive object) that one album,
// or another running copy of the program, pastes back; and files from the
// file manager (CF_HDROP), pasted as new slides.
//
// The block can come from any program, so reading it makes only slides and
// what slides hold, trusts no count beyond the block's size and turns a
// damaged block into an error instead of half a paste.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/GlobalMemory.h"
#include "platform/win/Types.h"

class CAlbum;
class CSlide;

namespace pixvane::shell {

inline constexpr char kAlbumItemsFormat[] = "PXVN_ALBUMITEMS";
// The registered number of the album-items format; 0 when it cannot be
// registered.
UINT AlbumItemsFormat();

// A new block (the caller's) with the slides in order.
HGLOBAL WriteAlbumItems(const std::vector<const CSlide*>& slides);

struct SlideBatch {
    std::vector<std::unique_ptr<CSlide>> slides;
    // Empty unless the data was refused; then no slide is kept.
    std::string error;
    // New slides of files, whose picture time is still to be fitted.
    bool fromFiles = false;
};
// The slides of an album-items block; a count of 0 or less gives none.
SlideBatch ReadAlbumItems(const void* data, std::size_t size);

// The picture and video extensions a slide may hold, by the path's name.
bool HasSlideExtension(const std::string& path);
bool HasVideoExtension(const std::string& path);
// Whether a path may become a slide: an existing regular file (no folder,
// no link) whose extension is a picture's or a video's.
bool IsSlideFile(const std::string& path);
// A new slide holding the file as a picture, or as a video for the video
// extensions; no check of the path.
std::unique_ptr<CSlide> MakeSlide(const std::string& path);

// Puts the slides on the clipboard; false, and the clipboard left as it
// was, when there are none or the clipboard cannot be had.
bool CopySlides(const std::vector<const CSlide*>& slides);
// The clipboard holds album items or files.
bool CanPasteSlides();
// The clipboard's slides: album items when offered, else new slides of the
// listed files that IsSlideFile accepts (others skipped without a word).
SlideBatch TakeSlidesFromClipboard();

// Album edits through the clipboard. Each change is reported to the album's
// owner, which records an undo snapshot of the project. indexes are slide
// positions in the album; out-of-range ones are ignored.
bool CopyAlbumSlides(const CAlbum& album, const std::vector<int>& indexes);
// Copy, then remove those slides from the album.
bool CutAlbumSlides(CAlbum& album, const std::vector<int>& indexes);
// Inserts the clipboard's slides at index (-1: the end) in clipboard order;
// returns how many. A refused block adds nothing and says why in *error.
int PasteIntoAlbum(CAlbum& album, int index, std::string* error = nullptr);

}  // namespace pixvane::shell
