/*
 * Turns the author's play items into playback-control lists and media registrations in the disc's
 * image. AddMedia registers an item's MPEG file and BuildPbc its list; both get the media id from
 * GetMediaId, so they must be given the same map. Lists refer to other items by id, taken from the
 * link pointers while BuildPbc runs, so links and areas must be set and the linked items alive by
 * then.
 */
#include "vcd/AuthorVCDObj.h"

#include <atomic>

#include "vcd/VcdUtil.h"

namespace {

// Ids of play items, in construction order over the whole run, never reused.
std::atomic<int> g_nextId{0};

// Keeps the low eight bits of each coordinate without clamping: 255 stays 255, but 256 becomes 0.
VcdArea AreaBytes(const int r[4]) {
    VcdArea a;
    a.x1 = static_cast<uint8_t>(r[0]);
    a.y1 = static_cast<uint8_t>(r[1]);
    a.x2 = static_cast<uint8_t>(r[2]);
    a.y2 = static_cast<uint8_t>(r[3]);
    return a;
}

}  // namespace

// A null file, as the end item passes, is stored as an empty path.
CAuthorVCD_Obj::CAuthorVCD_Obj(int kind, const char* mediaFile)
    : m_kind(kind), m_id(std::to_string(g_nextId++)), m_mediaFile(mediaFile ? mediaFile : "") {}

// Default for items without a file to register; the end item inherits it, so its FALSE is not a
// failed registration.
BOOL CAuthorVCD_Obj::AddMedia(CVcd*, CMediaIdMap&) {
    return FALSE;
}

// The first item asking for a path names it: if item 3 asks before item 5 for the same file, both
// get "PLAY3". Paths are compared as text, so two spellings of one file get separate ids.
std::string CAuthorVCD_Obj::GetMediaId(CMediaIdMap& map) const {
    auto it = map.find(m_mediaFile);
    if (it != map.end())
        return it->second;
    const std::string id = "PLAY" + m_id;
    map[m_mediaFile] = id;
    return id;
}

void CAuthorVCD_Obj::GetArea(int area[4]) const {
    for (int i = 0; i < 4; ++i)
        area[i] = m_area[i];
}

void CAuthorVCD_Obj::SetSelectionArea(int x1, int y1, int x2, int y2) {
    m_area[0] = x1;
    m_area[1] = y1;
    m_area[2] = x2;
    m_area[3] = y2;
}

// Segments and sequences are looked up separately, so a media id registered as one kind does not
// count as registered for the other.
BOOL CAuthorVCD_Obj::AddItem(CVcd* vcd, const char* mediaId, const char* path, bool segment) {
    if (!vcd || !mediaId || !path || !vcd->GetImage())
        return FALSE;
    VcdImage& image = *vcd->GetImage();
    // Items showing the same file share one registration.
    if (segment ? image.FindSegment(mediaId) != nullptr : image.FindSequence(mediaId) != nullptr)
        return TRUE;
    std::unique_ptr<VcdSourceStream> stream = VcdMakeFileSource(path);
    if (!stream)
        return FALSE;
    auto source = std::make_unique<VcdMpegSource>(std::move(stream));
    // Scan has to run before Info is consulted below, and both before the source is moved into the
    // image.
    source->Scan(m_strictAccessPoints == 1, m_updateScanOffsets == 1);
    // Named by its file here: the image only knows the item's id.
    if (const std::string fault = image.StreamFault(source->Info());
        source->Info().packets > 0 && !fault.empty()) {
        VcdLog(VCD_LOG_ERROR, "%s: %s", path, fault.c_str());
        return FALSE;
    }
    // The two calls report success differently: AddSegment with exactly 0, AddSequence with any
    // value that is not negative.
    if (segment)
        return image.AddSegment(std::move(source), mediaId) == 0;
    return image.AddSequence(std::move(source), mediaId, nullptr) >= 0;
}

BOOL CAuthorVCD_Obj::AddSequenceItem(CVcd* vcd, const char* mediaId, const char* path) {
    return AddItem(vcd, mediaId, path, false);
}

BOOL CAuthorVCD_Obj::AddSegmentItem(CVcd* vcd, const char* mediaId, const char* path) {
    return AddItem(vcd, mediaId, path, true);
}

// Fields of missing neighbours keep the list's defaults. Areas are reset here, so the menu must
// fill in its own rectangles after this call.
void CAuthorVCD_Obj::FillPbcLinks(VcdPbcList& l) const {
    l.id = m_id;
    l.rejected = false;
    if (m_prev) {
        l.previousId = m_prev->GetId();
        l.previousArea = VcdArea();
    }
    if (m_next) {
        l.nextId = m_next->GetId();
        l.nextArea = VcdArea();
    }
    if (m_return) {
        l.returnId = m_return->GetId();
        l.returnArea = VcdArea();
    }
}

// Takes ownership of the list in every case; when it isn't passed to the image, it is destroyed on
// return.
BOOL CAuthorVCD_Obj::RegisterList(CVcd* vcd, std::unique_ptr<VcdPbcList> list) {
    if (!vcd || !vcd->GetImage())
        return FALSE;
    VcdImage& image = *vcd->GetImage();
    if (!image.Cap(VCD_CAP_PBC))
        return TRUE;  // a disc type without playback control plays its tracks in order
    return image.AddPbcList(std::move(list)) == 0;
}

// The play list names its file by the media id that AddMedia registers, not by the item's own id.
BOOL CAuthorVCD_Trk::BuildPbc(CVcd* vcd, CMediaIdMap& map) {
    auto l = std::make_unique<VcdPbcList>(VCD_PBC_PLAY);
    FillPbcLinks(*l);
    l->itemIds.push_back(GetMediaId(map));
    l->playingTime = 0;
    l->waitTime = 0;
    l->autoPauseWait = 0;
    return RegisterList(vcd, std::move(l));
}

BOOL CAuthorVCD_Trk::AddMedia(CVcd* vcd, CMediaIdMap& map) {
    const std::string id = GetMediaId(map);
    if (m_mediaFile.empty() || id.empty())
        return FALSE;
    return AddSequenceItem(vcd, id.c_str(), m_mediaFile.c_str());
}

CAuthorVCD_Menu::CAuthorVCD_Menu(const char* mediaFile, BOOL still)
    : CAuthorVCD_Obj(kMenu, mediaFile), m_still(still), m_timeoutWait(still ? -1 : 0) {}

// An index outside 0 to 2 or a null rectangle is ignored and leaves the stored areas alone.
void CAuthorVCD_Menu::SetArea(int index, const int rect[4]) {
    if (index < 0 || index > 2 || !rect)
        return;
    for (int i = 0; i < 4; ++i)
        m_areas[index][i] = rect[i];
}

BOOL CAuthorVCD_Menu::BuildPbc(CVcd* vcd, CMediaIdMap& map) {
    auto l = std::make_unique<VcdPbcList>(VCD_PBC_SELECTION);
    FillPbcLinks(*l);
    l->baseSelection = m_baseSelection;
    l->loopCount = m_loopCount;
    l->jumpTiming = false;
    l->timeoutWait = m_timeoutWait;
    l->itemId = GetMediaId(map);
    if (m_timeout)
        l->timeoutId = m_timeout->GetId();
    l->defaultMode = 0;
    // Each area is written only when its link exists, so a rectangle set without a neighbour has
    // no effect.
    if (m_prev)
        l->previousArea = AreaBytes(m_areas[0]);
    if (m_next)
        l->nextArea = AreaBytes(m_areas[1]);
    if (m_return)
        l->returnArea = AreaBytes(m_areas[2]);
    // Ids and areas are appended in pairs, so equal positions in the two vectors belong to the
    // same choice. The rectangle comes from the selected item's SetSelectionArea, not from this
    // menu, and no entry may be null.
    for (CAuthorVCD_Obj* item : m_selection) {
        int a[4];
        item->GetArea(a);
        l->selectionIds.push_back(item->GetId());
        l->selectionAreas.push_back(AreaBytes(a));
    }
    return RegisterList(vcd, std::move(l));
}

BOOL CAuthorVCD_Menu::AddMedia(CVcd* vcd, CMediaIdMap& map) {
    const std::string id = GetMediaId(map);
    if (m_mediaFile.empty() || id.empty())
        return FALSE;
    // Still pages are registered as segments, moving ones as sequences.
    return m_still ? AddSegmentItem(vcd, id.c_str(), m_mediaFile.c_str())
                   : AddSequenceItem(vcd, id.c_str(), m_mediaFile.c_str());
}

// Skips FillPbcLinks, so links set on an end item are ignored and the id must be set here.
BOOL CAuthorVCD_End::BuildPbc(CVcd* vcd, CMediaIdMap&) {
    auto l = std::make_unique<VcdPbcList>(VCD_PBC_END);
    l->id = m_id;
    l->rejected = true;
    l->nextDisc = 0;
    return RegisterList(vcd, std::move(l));
}
