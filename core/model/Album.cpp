/*
 * Holds an album's slides, music and closing transition, and reads and writes them as an archive
 * body. Slides enter the list as clones made by InsertSlideCopy, which ties each one to this
 * album; pictures, videos and old items are first wrapped by InsertItemAsSlide. Serialize writes
 * one layout but reads many, branching on the body version, and hands the slide part to ReadSlides
 * and ReadOldItems. Old items are converted on the way in: first their timings, then their
 * captions, and last the video slides' times, which depend on the neighbouring slides.
 */
#include "core/model/Album.h"

#include <algorithm>

#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/CustomizeRandom.h"
#include "core/model/Image.h"
#include "core/model/Image000.h"
#include "core/model/Video.h"
#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/model/PictureSize.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "services/Settings.h"
#include "platform/mfc/Archive.h"
#include "util/FileUtil.h"
#include "util/MD5.h"

using namespace pixvane::model;

// The schema number is 0; body layouts are told apart by the version that CheckBodyVersion
// returns.
IMPLEMENT_SERIAL(CAlbum, CProjItem, 0)

namespace {
double EffDelay() {
    return GetSettingInt("EffDelay", 2);
}
std::string DefaultEffect() {
    return GetSettingString("Effect", "Fade Plugin");
}
int DefaultFadeOut() {
    // The fraction is cut off, so a setting of 4.9 gives 4.
    return static_cast<int>(GetSettingFloat("AudioFade", 4.0f));
}
// A picture item of kind 1. A poster of a picture file reports kind 1 too
// but has none of the old picture fields, and a body may hold one anywhere.
const CImage* AsPicture(const CAlbumItem* item) {
    return item != nullptr && item->GetKind() == 1 ? dynamic_cast<const CImage*>(item) : nullptr;
}
}  // namespace

CAlbum::CAlbum()
    : m_strTransition(DefaultEffect()),
      m_transitionTime(EffDelay()),
      m_nFadeOut(DefaultFadeOut()) {}

// The zeroes are placeholders that CopyFrom overwrites at once; a copy takes its times from the
// other album, not from the settings.
CAlbum::CAlbum(const CAlbum& other)
    : CProjItem(other), ISlideContainer(), m_transitionTime(0), m_nFadeOut(0) {
    CopyFrom(other);
}

CAlbum::~CAlbum() {
    DeleteAllSlides();
    m_pGroup = nullptr;
}

void CAlbum::CopyFrom(const CAlbum& other) {
    // Without this test a self-copy would delete the very slides it is about to clone.
    if (this == &other)
        return;
    m_strName = other.m_strName;
    m_bPrelude = other.m_bPrelude;
    m_strTransition = other.m_strTransition;
    m_transitionTime = other.m_transitionTime;
    // The copy refers to the same group, but nothing here enters it in that group's list of
    // albums.
    m_pGroup = other.m_pGroup;
    m_nMusicFlags = other.m_nMusicFlags;
    m_nFadeIn = other.m_nFadeIn;
    m_nFadeOut = other.m_nFadeOut;
    m_nVolume = other.m_nVolume;
    m_music = other.m_music;
    DeleteAllSlides();
    for (const auto& slide : other.m_slides)
        InsertSlideCopy(slide.get(), -1);
}

std::string CAlbum::GetName(BOOL shortForm) const {
    if (!shortForm)
        return m_strName;
    std::string iso;
    MakeIsoName(m_strName, iso, FALSE, 8);
    return iso;
}

// The group name stands alone while the group has at most one album. With two albums, "Day1" in
// group "Trip" reads "Trip:Day1", or "[Trip:Day1]" with brackets.
std::string CAlbum::GetDisplayName(BOOL brackets) const {
    std::string text;
    if (m_pGroup == nullptr)
        text = m_strName;
    else if (m_pGroup->GetAlbumCount() <= 1)
        text = m_pGroup->GetName(FALSE);
    else
        text = m_pGroup->GetName(FALSE) + ":" + m_strName;
    return brackets ? "[" + text + "]" : text;
}

void CAlbum::GetTransition(std::string* name, double* time) const {
    if (name != nullptr)
        *name = m_strTransition;
    if (time != nullptr)
        *time = m_transitionTime;
}

void CAlbum::SetTransition(const char* name, const double* time) {
    if (name != nullptr)
        m_strTransition = name;
    if (time != nullptr)
        m_transitionTime = *time;
}

// Gives the transition that follows the slide. A slide stores the transition leading into it, so
// the answer is the next slide's time; the last slide, and one not in this album, get the album's
// closing transition.
double CAlbum::GetSlideTime(const CSlide* slide) const {
    int i = IndexOfSlide(slide);
    if (i < 0 || i + 1 >= GetSlideCount())
        return m_transitionTime;
    double t = 0;
    m_slides[static_cast<std::size_t>(i + 1)]->GetTimes(nullptr, &t, nullptr);
    return t;
}

void CAlbum::AppendSlides(std::vector<CSlide*>& list, BOOL selectedOnly) const {
    if (selectedOnly)
        return;  // an album has no selection
    for (const auto& slide : m_slides)
        list.push_back(slide.get());
}

int CAlbum::IndexOfSlide(const CSlide* slide) const {
    for (std::size_t i = 0; i < m_slides.size(); ++i) {
        if (m_slides[i].get() == slide)
            return static_cast<int>(i);
    }
    return -1;
}

CSlide* CAlbum::GetSlide(int n) const {
    return n >= 0 && n < GetSlideCount() ? m_slides[static_cast<std::size_t>(n)].get() : nullptr;
}

CSlide* CAlbum::GetNextSlide(const CSlide* slide) const {
    int i = IndexOfSlide(slide);
    return i < 0 ? nullptr : GetSlide(i + 1);
}

// The caller keeps its own slide and gets back a pointer to the clone, which the album owns and
// which dies with DeleteAllSlides. A negative n, or one at or past the count, appends; with three
// slides, n = 1 puts the clone between the first and the second.
CSlide* CAlbum::InsertSlideCopy(const CSlide* slide, int n) {
    std::unique_ptr<CSlide> clone(slide->Clone());
    clone->SetContainer(this);
    CSlide* result = clone.get();
    if (n < 0 || n >= GetSlideCount())
        m_slides.push_back(std::move(clone));
    else
        m_slides.insert(m_slides.begin() + n, std::move(clone));
    return result;
}

// Builds a draft slide on the stack and inserts a clone of it, so changes made afterwards must go
// to the returned slide. An item without a path still yields a slide, just with no item in it.
CSlide* CAlbum::InsertItemAsSlide(const CAlbumItem* item, int n) {
    CSlide slide;
    if (!item->GetFilePath().empty())
        slide.InsertItem(item, -1);
    // Items from old bodies carried timing, transition and music level themselves; these move to
    // the slide. A negative time or an empty transition name means none was stored, and the draft
    // keeps its default.
    if (item->m_bLegacy) {
        if (item->m_legacyPictureTime >= 0)
            slide.SetPictureTime(item->m_legacyPictureTime);
        if (item->m_legacyTransitionTime >= 0)
            slide.SetTransitionTime(item->m_legacyTransitionTime);
        if (!item->m_strLegacyTransition.empty())
            slide.SetTransition(item->m_strLegacyTransition.c_str());
        // The old level is a percentage: 80 becomes 0.8.
        slide.SetMusicLevel(item->m_nLegacyMusicLevel / 100.0);
        slide.SetMusicRamp(TRUE, item->m_legacyRampEnd);
        slide.SetMusicRamp(FALSE, item->m_legacyRampStart);
        if (const CImage* picture = AsPicture(item))
            slide.SetBackgroundColor(picture->GetLegacyBackground());
    }
    return InsertSlideCopy(&slide, n);
}

CSlide* CAlbum::InsertPictureFile(const std::string& path, int n) {
    CImage item(path);
    return InsertItemAsSlide(&item, n);
}

void CAlbum::DeleteAllSlides() {
    m_slides.clear();
}

void CAlbum::InsertMusic(const CMusicFile& track, int n) {
    if (n < 0 || n >= GetMusicCount())
        m_music.push_back(track);
    else
        m_music.insert(m_music.begin() + n, track);
}

BOOL CAlbum::InsertMusicFile(const std::string& path, int n) {
    CMusicFile track(path.c_str());
    // An invalid track leaves the music list as it was.
    if (!track.IsValid())
        return FALSE;
    InsertMusic(track, n);
    return TRUE;
}

// Each slide adds its picture time and the transition leading into it, and the album's closing
// transition comes once at the end. Slides with pictures of 5 and 4 and transitions of 2 and 3,
// closed by 2, make 16. An empty album lasts 0, whatever its closing transition.
double CAlbum::GetDuration() const {
    double total = 0;
    for (const auto& slide : m_slides) {
        double p = 0, t = 0;
        slide->GetTimes(&p, &t, nullptr);
        total += p + t;
    }
    if (!m_slides.empty())
        total += m_transitionTime;
    return total;
}

double CAlbum::GetMusicLength() const {
    double total = 0;
    for (const auto& track : m_music)
        total += track.GetLength();
    return total;
}

std::string CAlbum::GetFirstFilePath() const {
    for (const auto& slide : m_slides) {
        std::string path = slide->GetMainItemPath();
        if (!path.empty())
            return path;
    }
    return {};
}

// The map serves as a set of paths; the value 0 carries no information.
void CAlbum::CollectMediaPaths(std::map<std::string, int>& map) const {
    for (const auto& slide : m_slides)
        slide->CollectMediaPaths(map);
    for (const auto& track : m_music) {
        if (!track.GetPath().empty())
            map[track.GetPath()] = 0;
    }
}

// Lists files in order of first use. Passing the same seen map for several albums keeps a file
// they share from being listed twice; without one, repeats are caught within this album only.
void CAlbum::AppendMediaFiles(std::vector<std::string>& list,
                              std::map<std::string, int>* seen) const {
    std::map<std::string, int> local;
    std::map<std::string, int>& known = seen != nullptr ? *seen : local;
    for (const auto& slide : m_slides)
        slide->AppendMediaFiles(list, known);
    for (const auto& track : m_music) {
        const std::string& path = track.GetPath();
        // emplace reports true only for a path not yet known, so testing and recording are one
        // step.
        if (!path.empty() && known.emplace(path, 0).second)
            list.push_back(path);
    }
}

void CAlbum::RemapMediaPaths(const std::map<std::string, std::string>& map) {
    for (const auto& slide : m_slides)
        slide->RemapMediaPaths(map);
    for (auto& track : m_music)
        track.RelinkPath(map);
}

// The order of the updates is part of the result, so reordering them changes the digest of an
// unchanged album. The prelude flag and the group are not fed in here.
void CAlbum::AddToDigest(MD5& md5) const {
    md5.update(m_strName);
    for (const auto& slide : m_slides)
        slide->AddToDigest(md5);
    md5.update(m_strTransition);
    md5.update(m_transitionTime);
    for (const auto& track : m_music)
        track.AddToDigest(md5);
    md5.update(m_nMusicFlags);
    md5.update(m_nFadeIn);
    md5.update(m_nFadeOut);
    md5.update(m_nVolume);
}

// Makes an album of one slide, marked as a prelude. The caller owns the result; a null path or an
// extension in neither list gives nullptr. The video list is tried first, so it wins for an
// extension found in both.
CAlbum* CAlbum::CreateFromMediaFile(const char* path) {
    if (path == nullptr)
        return nullptr;
    std::unique_ptr<CAlbumItem> item;
    if (IsExtensionInList(path, kVideoExtensions))
        item = std::make_unique<CVideo>(path);
    else if (IsExtensionInList(path, kPictureExtensions))
        item = std::make_unique<CImage>(path);
    else
        return nullptr;
    auto album = std::make_unique<CAlbum>();
    album->m_bPrelude = TRUE;
    CSlide* slide = album->InsertItemAsSlide(item.get(), -1);
    slide->SetTransition("");
    slide->SetPictureTime(2.0);
    slide->SetTransitionTime(3.0);
    slide->SetMultiEffect(nullptr);
    return album.release();
}

// ---- body ----

void CAlbum::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName << m_strTransition << m_transitionTime;
        ar << static_cast<int>(m_music.size());
        for (const auto& track : m_music) {
            // The track is const here, so a copy gives Serialize an object it may modify.
            CMusicFile copy(track);
            copy.Serialize(ar);
        }
        ar << static_cast<int>(m_slides.size());
        for (const auto& slide : m_slides)
            ar.WriteObject(slide.get());
        ar << m_nMusicFlags << m_nFadeIn << m_nFadeOut << m_nVolume;
        return;
    }
    double v = CheckBodyVersion(ar, "album");
    ObjectReadScope scope;
    ar >> m_strName;

    std::string legacy;
    // Fields that are no longer used must still be read, or everything after them would be taken
    // from the wrong place. Before version 12 the body has no closing transition time, so the
    // setting supplies it.
    if (v < 12) {
        int ignored[2];
        ar >> legacy >> ignored[0] >> ignored[1];
        m_transitionTime = EffDelay();
    } else {
        if (v < 15) {
            double ignored[2];
            ar >> legacy >> ignored[0] >> ignored[1];
        }
        ar >> m_strTransition >> m_transitionTime;
        // An empty effect name or a negative time in the body falls back to the same defaults a
        // new album gets.
        if (m_strTransition.empty())
            m_strTransition = DefaultEffect();
        if (m_transitionTime < 0)
            m_transitionTime = EffDelay();
    }
    if (v >= 10 && v < 15) {
        // Whether this block is present depends on the text read above: versions 10 to below 14
        // have it only when that text is empty, while version 14 has it regardless. Hence legacy
        // must keep its value up to here.
        if (v >= 14 || legacy.empty()) {
            CCustomizeRandom discarded;
            discarded.Serialize(ar);
        }
        int ignored;
        ar >> ignored;
    }

    m_music.clear();
    int tracks = ReadElementCount(ar, 1, "album music");
    for (int i = 0; i < tracks; ++i) {
        CMusicFile track;
        track.Serialize(ar);
        // Invalid tracks are dropped only after their bytes have been read, so the list may end up
        // shorter than the stored count.
        if (track.IsValid())
            m_music.push_back(track);
    }

    DeleteAllSlides();
    ReadSlides(ar, v);

    // Set before the version tests, because bodies older than version 10 store none of the three.
    m_nFadeIn = 0;
    m_nFadeOut = DefaultFadeOut();
    m_nVolume = 100;
    // The music fields grew with the versions: up to 1 there are none and looping is assumed, from
    // 2 there are flags, from 4 to below 10 also a loop value that belongs to the group, and from
    // 10 the fades and the volume. New reads must keep this order.
    if (v <= 1) {
        m_nMusicFlags = ALBUM_MUSIC_LOOP;
    } else {
        ar >> m_nMusicFlags;
        m_nMusicFlags &= ~1;
        if (v >= 4) {
            if (v < 10) {
                int loop;
                ar >> loop;
                // An album read outside a group has nowhere to put the loop value, but it has been
                // taken from the archive all the same.
                if (m_pGroup != nullptr)
                    m_pGroup->SetLoop(loop);
            } else {
                ar >> m_nFadeIn >> m_nFadeOut >> m_nVolume;
                // A stored volume of 130 becomes 100, and -5 becomes 0.
                m_nVolume = std::clamp(m_nVolume, 0, 100);
                if (v < 19) {
                    if (v >= 15) {
                        std::string ignored;
                        ReadMediaPath(ar, ignored);
                    }
                    if (v >= 17) {
                        int ignoredInt;
                        std::string ignoredText;
                        ar >> ignoredInt >> ignoredText;
                    }
                }
            }
        }
    }
    if (v >= 13 && v < 15) {
        int ignored;
        ar >> ignored;
    }
}

void CAlbum::ReadSlides(CArchive& ar, double v) {
    // Three layouts exist: slide objects from version 15, single items from version 2, and bare
    // picture paths before that.
    if (v >= 15) {
        int count = ReadElementCount(ar, 2, "album slides");
        for (int i = 0; i < count; ++i) {
            CSlide* slide = PXVN_READ_NEW_OBJECT(ar, CSlide, "album slide");
            if (slide != nullptr)
                InsertSlideCopy(slide, -1);
        }
        return;
    }
    if (v >= 2) {
        ReadOldItems(ar, v);
        return;
    }
    // The oldest albums are a plain list of picture paths.
    DWORD count = ar.ReadCount();
    ar.EnsureRemaining(count, "album picture list");
    for (DWORD i = 0; i < count; ++i) {
        std::string path;
        ar >> path;
        // Unreadable files get no slide, so the album can hold fewer slides than the list had
        // paths.
        if (IsFileReadable(path))
            InsertPictureFile(path, -1);
    }
}

void CAlbum::ReadOldItems(CArchive& ar, double v) {
    int count = ReadElementCount(ar, v >= 10 ? 2 : 30, "album items");
    for (int i = 0; i < count; ++i) {
        // Holds the picture converted from an old record until the end of this pass, since item
        // points to it and is used again for the captions. Objects read from version 10 on are not
        // put in here.
        std::unique_ptr<CAlbumItem> owned;
        const CAlbumItem* item = nullptr;
        if (v >= 10) {
            item = PXVN_READ_NEW_OBJECT(ar, CAlbumItem, "album item");
        } else {
            CImage000 record;
            record.Serialize(ar);
            auto picture = std::make_unique<CImage>();
            picture->InitFromLegacy(record);
            item = picture.get();
            owned = std::move(picture);
        }
        if (item == nullptr)
            continue;
        CSlide* slide = InsertItemAsSlide(item, -1);
        // Videos and picture posters give null here and so bring no old captions.
        if (const CImage* picture = AsPicture(item))
            ConvertLegacyCaptions(picture, slide);
    }
    // Runs once after the loop, because a video's time depends on the transition of the slide
    // after it.
    RetimeVideoSlides();
}

// Turns pixel positions into fractions of the canvas measured from its centre, with y pointing up.
// A 600x600 picture sits in an 800x600 canvas with xo = 100, so a caption at (300, 300) gives 400
// / 800 - 0.5 = 0 and 0.5 - 300 / 600 = 0, the centre. When the file is missing or its size cannot
// be read, the canvas stays 800x600 without offsets.
void CAlbum::ConvertLegacyCaptions(const CImage* picture, CSlide* slide) {
    if (picture->GetLegacyCaptions().empty())
        return;
    // Old captions sit in pixels of a 4:3 canvas around the picture.
    double wc = 800, hc = 600, xo = 0, yo = 0;
    int w = 0, h = 0;
    if (picture->FileExists() && GetPictureFileSize(picture->GetFilePath(), w, h)) {
        long long e = 4LL * h / 3;
        // A picture no wider than 4:3 gets bars at the sides, a wider one above and below:
        // 1600x900 needs a height of 1200, so yo is 150.
        if (e >= w) {
            wc = static_cast<double>(e);
            hc = h;
            xo = static_cast<double>((e - w) / 2);
        } else {
            long long ch = 3LL * w / 4;
            wc = w;
            hc = static_cast<double>(ch);
            yo = static_cast<double>((ch - h) / 2);
        }
    }
    double p = 0, t = 0;
    slide->GetTimes(&p, &t, nullptr);
    for (const auto& old : picture->GetLegacyCaptions()) {
        CTextCaption caption(old.text, (old.x + xo) / wc - 0.5, 0.5 - (old.y + yo) / hc);
        caption.SetTiming(t, p);
        slide->InsertCaption(&caption, -1);
    }
}

// Fits each video slide to its clip, which also plays during the transitions on both sides. A clip
// of 10 with transitions of 3 and 2 gets a picture time of 5.
void CAlbum::RetimeVideoSlides() {
    for (std::size_t i = 0; i < m_slides.size(); ++i) {
        CSlide* slide = m_slides[i].get();
        if (!slide->IsVideo())
            continue;
        const CAlbumItem* clip = slide->GetMainItem();
        double length = clip->GetPlayLength(TRUE);
        // Without a positive play length the duration of the whole media file is used.
        if (length <= 0)
            length = clip->GetMediaDuration();
        double t = 0;
        slide->GetTimes(nullptr, &t, nullptr);
        CSlide* next = i + 1 < m_slides.size() ? m_slides[i + 1].get() : nullptr;
        double n = m_transitionTime;
        if (next != nullptr)
            next->GetTimes(nullptr, &n, nullptr);
        if (length > t + n) {
            slide->SetPictureTime(length - t - n);
        } else {
            // The clip is too short to cover both transitions, so it gets its full length and both
            // are set to 0. A clip of 4 between transitions of 3 and 2 is shown for 4. After the
            // last slide it is the album's closing transition that goes.
            slide->SetPictureTime(length);
            slide->SetTransitionTime(0);
            if (next != nullptr)
                next->SetTransitionTime(0);
            else
                m_transitionTime = 0;
        }
    }
}
