/*
 * Carries slides through the system clipboard and turns pasted files into new slides. Copying
 * writes the chosen slides as an archive into a global memory block and hands that over under a
 * registered format; cutting does the same, then rebuilds the album from the slides that are left.
 * Pasting reads that format first and falls back to a file list, and both routes fill a SlideBatch
 * that is then inserted into the album. Reading failures travel in the batch's error text, and an
 * album's owner is notified once, after the whole edit.
 */
#include "shell/SlideClipboard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

#include "core/model/Album.h"
#include "core/model/Image.h"
#include "core/model/ModelClasses.h"
#include "core/model/ModelUtil.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/Exception.h"
#include "platform/mfc/MemFile.h"
#include "platform/ui/Clipboard.h"
#include "platform/win/AsciiCase.h"

namespace pixvane::shell {

namespace {

constexpr std::size_t kArchiveBuffer = 4096;
// The clipboard takes only moveable global memory, so the block must be locked to get a pointer to
// its bytes.
constexpr UINT kBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE;
// The smallest tagged slide: a class reference and an empty body cannot
// take fewer bytes, so no count larger than the block allows is believed.
constexpr unsigned kMinSlideBytes = 2;

constexpr const char* kPictureExtensions[] = {"jpg", "jpeg", "gif", "bmp",  "png", "tif", "tiff",
                                              "pcx", "pgm",  "pct", "pict", "tga", "wmf", "eps"};
constexpr const char* kVideoExtensions[] = {"mpg", "mpeg", "avi", "mov", "mp4", "m4v", "3gp"};

// Text after the last dot of the file name, without the dot: "/a/b.tar.gz" gives "gz". A dot
// before the last slash belongs to a folder, so "/a.b/c" gives an empty string.
std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

template <std::size_t N>
bool InList(const std::string& ext, const char* const (&list)[N]) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* e) { return ascii::EqualsNoCase(ext, e); });
}

// A video slide plays its clip between its own transition and the next one.
void FitVideoSlide(CSlide& slide, const CAlbum& album, int index) {
    const CAlbumItem* item = slide.GetMainItem();
    if (item == nullptr || item->GetKind() != 3)
        return;
    // The slide at index is the one about to be pushed back, so this must run before the insert.
    // Past the end there is no such slide, and the album's own transition is used. A 10 second
    // clip with transitions of 1 and 2 seconds gets a picture time of 7; a clip shorter than both
    // gets 0.
    double following = 0;
    if (index < 0 || index >= album.GetSlideCount())
        album.GetTransition(nullptr, &following);
    else
        album.GetSlide(index)->GetTimes(nullptr, &following, nullptr);
    double own = 0;
    slide.GetTimes(nullptr, &own, nullptr);
    slide.SetPictureTime(std::max(0.0, item->GetPlayLength(FALSE) - own - following));
}

// The album's slides replaced by copies of these, in order.
void ReplaceSlides(CAlbum& album, const std::vector<const CSlide*>& slides) {
    std::vector<std::unique_ptr<CSlide>> copies;
    // Clone before emptying the album: the pointers passed in may belong to its own slides, as
    // they do when cutting.
    for (const CSlide* s : slides)
        copies.emplace_back(s->Clone());
    album.DeleteAllSlides();
    for (const auto& s : copies)
        album.InsertSlideCopy(s.get(), -1);
}

// The set sorts the indexes and drops duplicates, and those out of range are skipped: 4, 1, 4, 9
// in an album of five slides gives slides 1 and 4. The pointers stay the album's and are good only
// until its slides are deleted.
std::vector<const CSlide*> SlidesAt(const CAlbum& album, const std::vector<int>& indexes) {
    std::vector<const CSlide*> slides;
    for (int i : std::set<int>(indexes.begin(), indexes.end()))
        if (i >= 0 && i < album.GetSlideCount())
            slides.push_back(album.GetSlide(i));
    return slides;
}

}  // namespace

UINT AlbumItemsFormat() {
    return RegisterClipboardFormat(kAlbumItemsFormat);
}

// The block holds an int count followed by that many slide objects, the layout ReadAlbumItems
// expects. The caller owns the returned handle; it is null when allocation fails.
HGLOBAL WriteAlbumItems(const std::vector<const CSlide*>& slides) {
    CMemFile file(4096);
    {
        CArchive ar(&file, CArchive::store, kArchiveBuffer);
        ar << static_cast<int>(slides.size());
        for (const CSlide* slide : slides)
            ar.WriteObject(slide);
        // Closing flushes the archive's buffer; without it the length and data taken below could
        // miss the last bytes.
        ar.Close();
    }
    const std::size_t size = static_cast<std::size_t>(file.GetLength());
    HGLOBAL block = GlobalAlloc(kBlockFlags, size);
    if (block == nullptr)
        return nullptr;
    std::memcpy(GlobalLock(block), file.GetData(), size);
    GlobalUnlock(block);
    return block;
}

SlideBatch ReadAlbumItems(const void* data, std::size_t size) {
    SlideBatch batch;
    if (data == nullptr || size < sizeof(int)) {
        batch.error = "the album items on the clipboard are damaged: the block is too short";
        return batch;
    }
    CMemFile file(data, size);
    try {
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        ar.SetLoadableClasses(&SlideBodyClasses());
        int count = 0;
        ar >> count;
        if (count <= 0)
            return batch;
        // Checked before any object is read. A 10-byte block has 6 bytes left after the count, so
        // at most 3 slides are accepted. The 64-bit product keeps a huge count from wrapping
        // round.
        if (static_cast<ULONGLONG>(count) * kMinSlideBytes > ar.GetRemaining())
            model::ThrowArchive(
                ar, CArchiveException::endOfFile,
                "count " + std::to_string(count) + " exceeds the slides the block can hold");
        // Objects read stay alive until every slide is in, for references
        // between them; the batch keeps copies.
        model::ObjectReadScope scope;
        for (int i = 0; i < count; ++i) {
            const CSlide* slide = PXVN_READ_NEW_OBJECT(ar, CSlide, "pasted slide");
            if (slide != nullptr)
                batch.slides.emplace_back(slide->Clone());
        }
    } catch (const CException& e) {
        // A failure part way discards the slides already read, so a batch with an error never
        // carries half a paste.
        batch.slides.clear();
        batch.error = std::string("the album items on the clipboard are damaged: ") + e.what();
    } catch (const std::exception& e) {
        batch.slides.clear();
        batch.error = std::string("the album items on the clipboard cannot be read: ") + e.what();
    }
    for (auto& slide : batch.slides)
        slide->SetContainer(nullptr);
    return batch;
}

bool HasSlideExtension(const std::string& path) {
    const std::string ext = Extension(path);
    return InList(ext, kPictureExtensions) || InList(ext, kVideoExtensions);
}

bool HasVideoExtension(const std::string& path) {
    return InList(Extension(path), kVideoExtensions);
}

bool IsSlideFile(const std::string& path) {
    struct stat st {};
    // Only absolute paths count, and lstat does not follow links, so a symbolic link to a picture
    // is refused, as are folders.
    if (path.empty() || path[0] != '/' || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return HasSlideExtension(path);
}

// Whatever lacks a video extension becomes an image, so callers filter with IsSlideFile first.
std::unique_ptr<CSlide> MakeSlide(const std::string& path) {
    std::unique_ptr<CAlbumItem> item;
    if (HasVideoExtension(path))
        item = std::make_unique<CVideo>(path);
    else
        item = std::make_unique<CImage>(path);
    auto slide = std::make_unique<CSlide>();
    slide->InsertItem(item.get(), -1);
    return slide;
}

bool CopySlides(const std::vector<const CSlide*>& slides) {
    if (slides.empty())
        return false;
    const UINT format = AlbumItemsFormat();
    // Built before the clipboard is opened, so a failed allocation leaves the old contents in
    // place.
    HGLOBAL block = WriteAlbumItems(slides);
    if (format == 0 || block == nullptr || !OpenClipboard(nullptr)) {
        if (block != nullptr)
            GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    const bool put = SetClipboardData(format, block) != nullptr;
    CloseClipboard();
    // After a successful SetClipboardData the system owns the block and it must not be freed here;
    // after a failure it is still ours.
    if (!put)
        GlobalFree(block);
    return put;
}

// Looks only at the formats on offer, without opening the clipboard. A paste can still yield
// nothing, for instance when none of the listed files is a picture or video.
bool CanPasteSlides() {
    const UINT format = AlbumItemsFormat();
    return (format != 0 && IsClipboardFormatAvailable(format)) ||
           IsClipboardFormatAvailable(CF_HDROP);
}

SlideBatch TakeSlidesFromClipboard() {
    SlideBatch batch;
    if (!OpenClipboard(nullptr)) {
        batch.error = "the clipboard is in use by another window";
        return batch;
    }
    const UINT format = AlbumItemsFormat();
    // Slides win over files when both are present, and a damaged slide block is reported rather
    // than replaced by the file list. The handles belong to the clipboard, so they are read before
    // it is closed and never freed.
    if (HANDLE items = format != 0 ? GetClipboardData(format) : nullptr) {
        const void* data = GlobalLock(items);
        batch = ReadAlbumItems(data, GlobalSize(items));
        GlobalUnlock(items);
    } else if (HANDLE files = GetClipboardData(CF_HDROP)) {
        batch.fromFiles = true;
        for (const std::string& path : ui::ReadDropFiles(files))
            if (IsSlideFile(path))
                batch.slides.push_back(MakeSlide(path));
    }
    CloseClipboard();
    return batch;
}

bool CopyAlbumSlides(const CAlbum& album, const std::vector<int>& indexes) {
    return CopySlides(SlidesAt(album, indexes));
}

bool CutAlbumSlides(CAlbum& album, const std::vector<int>& indexes) {
    const std::vector<const CSlide*> cut = SlidesAt(album, indexes);
    // The album is changed only once the copy is on the clipboard, so a failed or empty copy loses
    // no slides.
    if (!CopySlides(cut))
        return false;
    std::vector<const CSlide*> kept;
    for (int i = 0; i < album.GetSlideCount(); ++i)
        if (std::find(cut.begin(), cut.end(), album.GetSlide(i)) == cut.end())
            kept.push_back(album.GetSlide(i));
    ReplaceSlides(album, kept);
    album.NotifyOwner();
    return true;
}

int PasteIntoAlbum(CAlbum& album, int index, std::string* error) {
    SlideBatch batch = TakeSlidesFromClipboard();
    if (error != nullptr)
        *error = batch.error;
    if (batch.slides.empty())
        return 0;
    // An index outside the album appends; one equal to the slide count is already the end.
    if (index < 0 || index > album.GetSlideCount())
        index = album.GetSlideCount();
    for (auto& slide : batch.slides) {
        // Only slides made from files need their time worked out; copied slides keep the times
        // they came with.
        if (batch.fromFiles)
            FitVideoSlide(*slide, album, index);
        // Stepping the index keeps the batch in order: two slides pasted at 3 land at 3 and 4.
        album.InsertSlideCopy(slide.get(), index++);
    }
    album.NotifyOwner();
    return static_cast<int>(batch.slides.size());
}

}  // namespace pixvane::shell
