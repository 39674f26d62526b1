/*
 * Holds one slide of a show, with its items, captions, subtitle, transition, timing, sound and
 * background, and copies, archives, digests and relinks it. Questions about sound, play length and
 * main file go through GetMainItem, which picks the single item, or the separate video once there
 * are several; sound falls back to the slide's own fields when it finds none. Items and captions
 * are cloned on insertion, so the slide owns its copies, and items point back to it. The container
 * pointer leads to neighbours and to the following time. Caption placeholders are filled from file
 * and container facts.
 */
#include "core/model/Slide.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <set>
#include <stdexcept>

#include <sys/stat.h>

#include "core/model/AlbumItem.h"
#include "core/model/Image.h"
#include "core/model/MainDoc.h"
#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/model/Project.h"
#include "core/model/SlideContainer.h"
#include "core/model/PictureSize.h"
#include "media/picture/AnyDecoder.h"
#include "core/model/TextCaption.h"
#include "core/model/Video.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "platform/mfc/Archive.h"
#include "util/FileUtil.h"
#include "util/MD5.h"

using pixvane::model::CheckBodyVersion;
using pixvane::model::ObjectReadScope;
using pixvane::model::ReadElementCount;

// The schema number stays 0; differences between saved layouts are handled in Serialize by the
// version that CheckBodyVersion returns.
IMPLEMENT_SERIAL(CSlide, CProjItem, 0)

// ---- subtitle ----

CSlide::CSubtitle::CSubtitle() {
    m_nSize = 14;
    m_nFlags |= CStyledString::SS_BOLD;
}

// The colour belongs to the project, so its subtitles share one. The subtitle's own m_crText
// counts only while no project is open.
COLORREF CSlide::CSubtitle::GetTextColor() const {
    CProject* project = GetAppContext()->GetProject();
    return project != nullptr ? project->GetSubtitleColor() : m_crText;
}

// Without a project the call does nothing: m_crText, which GetTextColor would then return, is left
// as it was.
void CSlide::CSubtitle::SetTextColor(COLORREF colour) {
    if (CProject* project = GetAppContext()->GetProject())
        project->SetSubtitleColor(colour);
}

// Mixes two sources: the colour comes from the project when there is one, the width from this
// subtitle. Either pointer may be null, and the result says whether there is an outline to draw,
// which is a width above 0.
BOOL CSlide::CSubtitle::GetOutline(COLORREF* colour, int* width) const {
    CProject* project = GetAppContext()->GetProject();
    if (colour != nullptr)
        *colour = project != nullptr ? project->GetSubtitleOutlineColor() : m_crOutline;
    if (width != nullptr)
        *width = m_nOutlineWidth;
    return m_nOutlineWidth > 0;
}

void CSlide::CSubtitle::SetOutlineColor(COLORREF colour) {
    if (CProject* project = GetAppContext()->GetProject())
        project->SetSubtitleOutlineColor(colour);
}

// The styled string reads or writes its own part first; the subtitle adds no data, just the size
// correction for older files.
void CSlide::CSubtitle::Serialize(CArchive& ar) {
    CStyledString::Serialize(ar);
    if (ar.IsStoring())
        return;
    double v = CheckBodyVersion(ar, "subtitle");
    if (v < 19) {
        // Old subtitles were sized for the output frame, today's for 240
        // lines: the size whose measured text is that much smaller.
        const double height = GetSettingInt("PAL", 0) != 0 ? 576.0 : 480.0;
        // The factor is 240 / 480 = 0.5, or 240 / 576, about 0.42, when the PAL setting is on. The
        // setting in force at load time decides, not anything stored in the file.
        ScaleFontSize(240.0 / height, nullptr);
    }
}

// ---- slide ----

CSlide::CSlide()
    : m_strTransition(GetSettingString("Effect", "Fade Plugin")),
      m_pictureTime(GetSettingInt("PicDelay", 2)),
      m_transitionTime(GetSettingInt("EffDelay", 2)),
      m_crBackground(static_cast<COLORREF>(GetSettingInt("ImgBkColor", 0))) {
    InitRandomSeed();
}

// Does not draw a new random seed: CopyFrom takes over the source's seed along with the rest, and
// also replaces the zero times set here.
CSlide::CSlide(const CSlide& other) : CProjItem(other), m_pictureTime(0), m_transitionTime(0) {
    CopyFrom(other);
}

CSlide::~CSlide() = default;

// The counter starts from the clock on first use and then goes up by one per slide, so slides made
// within the same second still seed the generator differently. As a side effect this reseeds the
// generator that SetRandomTransition draws from.
void CSlide::InitRandomSeed() {
    static std::atomic<unsigned> counter{0};
    static std::atomic<bool> started{false};
    if (!started.exchange(true))
        counter = static_cast<unsigned>(std::time(nullptr));
    pixvane::model::SeedRandom(counter++);
    m_nRandomSeed = pixvane::model::NextRandom();
}

void CSlide::CopyFrom(const CSlide& other) {
    // Without this check the clear() calls below would destroy the very items and captions about
    // to be copied.
    if (this == &other)
        return;
    m_pSeparateVideo.reset();
    if (other.m_pSeparateVideo) {
        m_pSeparateVideo = std::make_unique<CVideo>();
        m_pSeparateVideo->CopyFrom(*other.m_pSeparateVideo);
        // The copied video must point to this slide, not to the one it was copied from. For the
        // items InsertItem does the same.
        m_pSeparateVideo->SetSlide(this);
    }
    m_bShadow = other.m_bShadow;
    m_strTransition = other.m_strTransition;
    m_pictureTime = other.m_pictureTime;
    m_transitionTime = other.m_transitionTime;
    m_nBackgroundKind = other.m_nBackgroundKind;
    m_crBackground = other.m_crBackground;
    m_strBackground = other.m_strBackground;
    m_soundVolume = other.m_soundVolume;
    m_soundFadeIn = other.m_soundFadeIn;
    m_soundFadeOut = other.m_soundFadeOut;
    m_soundOffset = other.m_soundOffset;
    m_musicLevel = other.m_musicLevel;
    m_rampEnd = other.m_rampEnd;
    m_rampStart = other.m_rampStart;
    m_bPlayThrough = other.m_bPlayThrough;
    m_ownSound = other.m_ownSound;
    static_cast<CStyledString&>(m_subtitle) = other.m_subtitle;
    // The copy names the same container but is not added to its list here. Until it is,
    // NeighbourSlide does not find it and returns null.
    m_pContainer = other.m_pContainer;
    m_pPidl = other.m_pPidl;
    m_nRandomSeed = other.m_nRandomSeed;
    m_strMultiEffect = other.m_strMultiEffect;
    m_items.clear();
    for (const auto& item : other.m_items)
        InsertItem(item.get(), -1);
    m_captions.clear();
    for (const auto& caption : other.m_captions)
        InsertCaption(caption.get(), -1);
    m_transitionSettings.clear();
    for (const auto& s : other.m_transitionSettings)
        m_transitionSettings.push_back(std::make_unique<CEffectSetting>(*s));
    m_multiSettings.clear();
    for (const auto& s : other.m_multiSettings)
        m_multiSettings.push_back(std::make_unique<CEffectSetting>(*s));
}

// Each output may be null when the caller does not need it. The following time is not stored in
// the slide: the container works it out, and without a container it is 0.
void CSlide::GetTimes(double* picture, double* transition, double* following) const {
    if (picture != nullptr)
        *picture = m_pictureTime;
    if (transition != nullptr)
        *transition = m_transitionTime;
    if (following != nullptr)
        *following = m_pContainer != nullptr ? m_pContainer->GetSlideTime(this) : 0.0;
}

double CSlide::GetDuration() const {
    double p, t, n;
    GetTimes(&p, &t, &n);
    return p + t + n;
}

// A video's own length wins if it is above 0; an unknown or empty length falls back to the sum of
// the slide's times.
double CSlide::GetPlayDuration() const {
    if (IsVideo()) {
        double length = GetMainItem()->GetPlayLength(TRUE);
        if (length > 0)
            return length;
    }
    return GetDuration();
}

// Sets the picture time so that the three times add up to the video's length. With a 10 s video, a
// transition of 2 and a following time of 1.5, it becomes 6.5. A negative argument keeps the
// current transition time; another value is stored even when the slide is no video and the result
// is FALSE.
BOOL CSlide::FitToVideo(double transitionTime) {
    if (transitionTime >= 0)
        m_transitionTime = transitionTime;
    if (!IsVideo())
        return FALSE;
    double following = 0;
    GetTimes(nullptr, nullptr, &following);
    // Clamped at 0 for a video shorter than the two other times. If the video gives no length,
    // GetPlayDuration returns the slide's own sum and the picture time comes out unchanged.
    m_pictureTime = std::max(0.0, GetPlayDuration() - m_transitionTime - following);
    return TRUE;
}

BOOL CSlide::SetTransition(const char* name) {
    if (name == nullptr)
        throw std::invalid_argument("CSlide::SetTransition: null name");
    // The same name keeps the settings as they are. A new name drops them, since they belong to
    // the old transition.
    if (m_strTransition == name)
        return FALSE;
    m_strTransition = name;
    m_transitionSettings.clear();
    return TRUE;
}

void CSlide::SetRandomTransition() {
    IEffectCatalog* catalog = GetEffectCatalog();
    // With no catalog or no enabled transition the slide keeps what it has; the check for empty
    // names also guards the modulo below against a zero divisor.
    if (catalog == nullptr)
        return;
    std::vector<std::string> names;
    catalog->GetEnabledTransitions(names);
    if (names.empty())
        return;
    const std::string name =
        names[static_cast<std::size_t>(pixvane::model::NextRandom()) % names.size()];
    SetTransition(name.c_str());
    if (GetSettingInt("RndEffConf", 1) == 0)
        return;
    // Needed although SetTransition clears too: when the draw hits the current name, SetTransition
    // returns early and the old settings would stay in front of the new ones.
    RemoveTransitionSettings();
    std::vector<CEffectSetting> defaults;
    if (!catalog->GetEffectDefaults(name, 0, defaults))
        return;
    for (const CEffectSetting& d : defaults) {
        auto copy = std::make_unique<CEffectSetting>(d);
        CEffectSetting::Randomize(copy.get());
        m_transitionSettings.push_back(std::move(copy));
    }
}

// Null means no effect. Unlike SetTransition, this clears the settings even when the name stays
// the same.
void CSlide::SetMultiEffect(const char* name) {
    m_strMultiEffect = name != nullptr ? name : "";
    m_multiSettings.clear();
}

// With several items the result is the separate video, which may be null; with one item it is that
// item, even if a separate video exists. Adding or removing an item can therefore change which
// object the sound and length methods work on.
CAlbumItem* CSlide::GetMainItem() const {
    if (m_items.size() > 1)
        return m_pSeparateVideo.get();
    return m_items.empty() ? nullptr : m_items.front().get();
}

BOOL CSlide::IsVideo() const {
    CAlbumItem* item = GetMainItem();
    return item != nullptr && item->GetKind() == 3;
}

// Looks at the items alone. A slide of several pictures with a separate video can give FALSE here
// while IsVideo looks at that video instead.
BOOL CSlide::HasVideoItem() const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const auto& item) { return item->GetKind() == 3; });
}

CAlbumItem* CSlide::GetItem(int n) const {
    return n >= 0 && n < static_cast<int>(m_items.size())
               ? m_items[static_cast<std::size_t>(n)].get()
               : nullptr;
}

// A negative kind counts all items.
int CSlide::GetItemCount(int kind) const {
    if (kind < 0)
        return static_cast<int>(m_items.size());
    return static_cast<int>(std::count_if(
        m_items.begin(), m_items.end(), [&](const auto& item) { return item->GetKind() == kind; }));
}

// Stores a clone, so the caller keeps its own object. A position from 0 to size - 1 inserts before
// that item; any other value appends. Returns the index where the clone ended up.
int CSlide::InsertItem(const CAlbumItem* item, int n) {
    std::unique_ptr<CAlbumItem> clone(item->Clone());
    clone->SetSlide(this);
    if (n < 0 || n >= static_cast<int>(m_items.size())) {
        m_items.push_back(std::move(clone));
        return static_cast<int>(m_items.size()) - 1;
    }
    m_items.insert(m_items.begin() + n, std::move(clone));
    return n;
}

int CSlide::InsertPictureItem(const char* path, int n) {
    CImage picture(path);
    return InsertItem(&picture, n);
}

// Gives each new sample the lowest number not yet taken: with samples 1 and 3 present and a count
// of 2, the new ones get 2 and 4.
void CSlide::AddSampleItems(int count, int picture) {
    std::set<int> used;
    for (const auto& item : m_items) {
        // The cast below relies on kind 2 being used by CImageSamp alone.
        if (item->GetKind() == 2)
            used.insert(static_cast<const CImageSamp*>(item.get())->GetNumber());
    }
    int number = 1;
    for (int i = 0; i < count; ++i) {
        while (used.count(number) != 0)
            ++number;
        CImageSamp sample(number, picture);
        InsertItem(&sample, -1);
        used.insert(number);
    }
}

void CSlide::SetVideoFile(const char* path) {
    if (path == nullptr) {
        m_pSeparateVideo.reset();
    } else if (m_pSeparateVideo) {
        // An existing video is kept and just gets the new path, so the object and its link to this
        // slide stay. Null, handled above, removes it.
        m_pSeparateVideo->SetFilePath(path);
    } else {
        m_pSeparateVideo = std::make_unique<CVideo>(path);
        m_pSeparateVideo->SetSlide(this);
    }
}

// Returns the path of the separate video or null, whatever the items are; GetMainItemPath is the
// one that follows GetMainItem.
const char* CSlide::GetFilePath() const {
    return m_pSeparateVideo ? m_pSeparateVideo->GetFilePath().c_str() : nullptr;
}

const char* CSlide::GetItemPathAt(int position) const {
    const CAlbumItem* item = GetItem(position);
    return item != nullptr ? item->GetFilePath().c_str() : nullptr;
}

// Steps through the item paths: start with position 0 and stop once it is -1. With two items the
// calls return the first path and set 1, then the second and set -1. On an empty slide the first
// call returns null.
const char* CSlide::GetNextItemPath(int& position) const {
    const char* path = GetItemPathAt(position);
    if (path == nullptr) {
        position = -1;
        return nullptr;
    }
    ++position;
    if (position >= static_cast<int>(m_items.size()))
        position = -1;
    return path;
}

void CSlide::AutoPanZoom(CAlbumItem* item, int options) {
    // Options 0 resets the key frames; otherwise the bits are passed on as flags, 0x10 and 0x20
    // before the four low ones, so the argument order differs from the bit order.
    auto apply = [options](CAlbumItem* target) {
        if (options == 0)
            target->ResetKeyFrames(FALSE);
        else
            target->AutoPanZoom(options & 0x10, options & 0x20, options & 0x01, options & 0x02,
                                options & 0x04, options & 0x08);
    };
    if (item != nullptr) {
        apply(item);
        return;
    }
    // A null item means all items of the slide. The separate video is not among them.
    for (const auto& each : m_items)
        apply(each.get());
}

void CSlide::RemoveItem(int n) {
    if (n >= 0 && n < static_cast<int>(m_items.size()))
        m_items.erase(m_items.begin() + n);
}

std::string CSlide::GetMainItemPath() const {
    CAlbumItem* item = GetMainItem();
    return item != nullptr ? item->GetFilePath() : std::string();
}

// Returns a reference into the main item or into the slide, so it must not be kept while items are
// added or removed. The slide's own sound is used when there is no main item, and isOwn is then
// set to 1.
CMusicFile& CSlide::GetSound(int* isOwn) {
    if (CAlbumItem* item = GetMainItem())
        return item->GetSound(isOwn);
    if (isOwn != nullptr)
        *isOwn = 1;
    return m_ownSound;
}

double CSlide::GetSoundVolume() const {
    const CAlbumItem* item = GetMainItem();
    return item != nullptr ? item->GetSoundVolume() : m_soundVolume;
}

// Written to the same place GetSoundVolume reads from. With a main item the slide's own
// m_soundVolume stays untouched.
void CSlide::SetSoundVolume(double volume) {
    if (CAlbumItem* item = GetMainItem())
        item->SetSoundVolume(volume);
    else
        m_soundVolume = volume;
}

double CSlide::GetSoundFade(BOOL fadeIn) const {
    if (const CAlbumItem* item = GetMainItem())
        return item->GetSoundFade(fadeIn);
    return fadeIn ? m_soundFadeIn : m_soundFadeOut;
}

void CSlide::SetSoundFade(BOOL fadeIn, double seconds) {
    if (CAlbumItem* item = GetMainItem())
        item->SetSoundFade(fadeIn, seconds);
    else
        (fadeIn ? m_soundFadeIn : m_soundFadeOut) = seconds;
}

// Goes through SetSoundFade, so the fades land on the main item if there is one. SetMusicRamps
// uses the same AudioFade setting but writes to the slide itself.
void CSlide::SetSoundFades(BOOL on) {
    double fade = on ? GetSettingFloat("AudioFade", 4.0f) : 0.0;
    SetSoundFade(TRUE, fade);
    SetSoundFade(FALSE, fade);
}

void CSlide::SetMusicRamps(BOOL on) {
    double ramp = on ? GetSettingFloat("AudioFade", 4.0f) : 0.0;
    m_rampEnd = m_rampStart = ramp;
}

CTextCaption* CSlide::GetCaption(int n) const {
    return n >= 0 && n < GetCaptionCount() ? m_captions[static_cast<std::size_t>(n)].get()
                                           : nullptr;
}

// A valid n inserts after that caption, unlike InsertItem, which inserts before: with A and B and
// n = 0 the order becomes A, new, B. Other values append. The returned pointer stays good while
// other captions are inserted or moved, since the vector holds just pointers to them.
CTextCaption* CSlide::InsertCaption(const CTextCaption* caption, int n) {
    auto copy = std::make_unique<CTextCaption>(*caption);
    CTextCaption* result = copy.get();
    if (n >= 0 && n < GetCaptionCount())
        m_captions.insert(m_captions.begin() + n + 1, std::move(copy));
    else
        m_captions.push_back(std::move(copy));
    return result;
}

BOOL CSlide::DeleteCaption(int n) {
    if (n < 0 || n >= GetCaptionCount())
        return FALSE;
    m_captions.erase(m_captions.begin() + n);
    return TRUE;
}

void CSlide::MoveCaptionsToFront(const int* indexes, int count) {
    std::set<int> chosen;
    // Checks the whole index list before anything moves, so a throw leaves the captions as they
    // were. A repeated index is refused because its second move would put a null pointer into the
    // list.
    for (int i = 0; i < count; ++i) {
        int n = indexes[i];
        if (n < 0 || n >= GetCaptionCount() || !chosen.insert(n).second)
            throw std::invalid_argument("CSlide::MoveCaptionsToFront: bad caption index");
    }
    std::vector<std::unique_ptr<CTextCaption>> moved;
    for (int i = 0; i < count; ++i)
        moved.push_back(std::move(m_captions[static_cast<std::size_t>(indexes[i])]));
    // Captions already taken have left null pointers behind, which are passed over; the rest
    // follow in their old order. With A, B, C, D and indexes 2, 0 the result is C, A, B, D.
    for (auto& caption : m_captions) {
        if (caption)
            moved.push_back(std::move(caption));
    }
    m_captions = std::move(moved);
}

// Builds the container's slide list afresh on each call and moves step places from this slide.
// Past either end, without a container or when the slide is not listed, the result is null.
CSlide* CSlide::NeighbourSlide(int step) const {
    if (m_pContainer == nullptr)
        return nullptr;
    std::vector<CSlide*> slides;
    m_pContainer->AppendSlides(slides, FALSE);
    auto it = std::find(slides.begin(), slides.end(), this);
    if (it == slides.end())
        return nullptr;
    long long at = (it - slides.begin()) + step;
    if (at < 0 || at >= static_cast<long long>(slides.size()))
        return nullptr;
    return slides[static_cast<std::size_t>(at)];
}

CSlide* CSlide::GetNextSlide() const {
    return NeighbourSlide(1);
}

CSlide* CSlide::GetPrevSlide() const {
    return NeighbourSlide(-1);
}

// The index counts from 0, and 0 is also the answer for a slide without a container or not in its
// list. Without a container, count is not written.
int CSlide::GetIndexInContainer(int* count) const {
    if (m_pContainer == nullptr)
        return 0;
    std::vector<CSlide*> slides;
    m_pContainer->AppendSlides(slides, FALSE);
    if (count != nullptr)
        *count = static_cast<int>(slides.size());
    auto it = std::find(slides.begin(), slides.end(), this);
    return it == slides.end() ? 0 : static_cast<int>(it - slides.begin());
}

// The effect library part is a name, not a media file: it is neither packed
// nor relinked.
void CSlide::CollectMediaPaths(std::map<std::string, int>& map) const {
    for (const auto& item : m_items)
        item->CollectMediaTypes(map);
    if (m_pSeparateVideo)
        m_pSeparateVideo->CollectMediaTypes(map);
    if (!m_ownSound.GetPath().empty())
        map[m_ownSound.GetPath()] = 0;
    if (!m_strBackground.empty())
        map[m_strBackground] = 0;
}

void CSlide::AppendMediaFiles(std::vector<std::string>& list,
                              std::map<std::string, int>& seen) const {
    for (const auto& item : m_items)
        item->CollectMediaPaths(list, &seen);
    if (m_pSeparateVideo)
        m_pSeparateVideo->CollectMediaPaths(list, &seen);
    // The seen map is shared with the items' calls above and may come in filled, so a path is
    // listed once, at its first appearance.
    for (const std::string* name : {&m_ownSound.GetPath(), &m_strBackground}) {
        if (!name->empty() && seen.emplace(*name, 0).second)
            list.push_back(*name);
    }
}

void CSlide::RemapMediaPaths(const std::map<std::string, std::string>& map) {
    for (const auto& item : m_items)
        item->RelinkMediaPaths(map);
    if (m_pSeparateVideo)
        m_pSeparateVideo->RelinkMediaPaths(map);
    m_ownSound.RelinkPath(map);
    // The whole path must match a key; a background that is not in the map keeps its path.
    auto it = map.find(m_strBackground);
    if (!m_strBackground.empty() && it != map.end())
        m_strBackground = it->second;
}

// The order of the updates is part of the result: moving, adding or dropping one gives another
// digest for an unchanged slide.
void CSlide::AddToDigest(MD5& md5) const {
    // Reduced to a 0 or 1 byte, so that two different non-zero BOOL values give the same digest.
    BYTE shadow = m_bShadow ? 1 : 0;
    md5.update(&shadow, 1);
    for (const auto& item : m_items)
        item->AddToDigest(md5);
    md5.update(m_strTransition);
    md5.update(m_pictureTime);
    md5.update(m_transitionTime);
    for (const auto& s : m_transitionSettings) {
        md5.update(s->GetKey());
        md5.update(s->m_nValue);
    }
    md5.update(m_strMultiEffect);
    for (const auto& s : m_multiSettings) {
        md5.update(s->GetKey());
        md5.update(s->m_nValue);
    }
    md5.update(m_soundOffset);
    md5.update(m_musicLevel);
    md5.update(m_rampEnd);
    md5.update(m_rampStart);
    BYTE through = m_bPlayThrough ? 1 : 0;
    md5.update(&through, 1);
    for (const auto& c : m_captions)
        c->AddToDigest(md5);
    m_subtitle.AddToDigest(md5);
    md5.update(m_nBackgroundKind);
    md5.update(static_cast<int>(m_crBackground));
    md5.update(m_strBackground);
}

// Writes the count, then key and value pairs; ReadSettings takes them back in the same order, so
// the two must change together.
void CSlide::WriteSettings(CArchive& ar, const std::vector<std::unique_ptr<CEffectSetting>>& list) {
    ar << static_cast<int>(list.size());
    for (const auto& s : list)
        ar << std::string(s->GetKey()) << s->m_nValue;
}

void CSlide::ReadSettings(CArchive& ar, std::vector<std::unique_ptr<CEffectSetting>>& list) {
    list.clear();
    int count = ReadElementCount(ar, 5, "effect settings");
    for (int i = 0; i < count; ++i) {
        std::string key;
        int value;
        ar >> key >> value;
        list.push_back(std::make_unique<CEffectSetting>(key.c_str(), value));
    }
}

void CSlide::Serialize(CArchive& ar) {
    // This order is the file format, and the loading half below must read in the same one. Note
    // that the transition time comes before the picture time, and the multi-effect settings before
    // the transition settings.
    if (ar.IsStoring()) {
        ar << m_strTransition << m_transitionTime << m_pictureTime << m_nBackgroundKind
           << m_crBackground;
        WriteMediaPath(ar, m_strBackground);
        ar << m_soundVolume << m_soundFadeIn << m_soundFadeOut << m_soundOffset << m_bPlayThrough
           << m_musicLevel << m_rampEnd << m_rampStart;
        ar.WriteObject(m_pSeparateVideo.get());
        ar << m_bShadow;
        m_subtitle.Serialize(ar);
        m_ownSound.Serialize(ar);
        ar << static_cast<int>(m_items.size());
        for (const auto& item : m_items)
            ar.WriteObject(item.get());
        ar << static_cast<int>(m_captions.size());
        for (const auto& caption : m_captions)
            ar.WriteObject(caption.get());
        ar << m_strMultiEffect << m_nRandomSeed;
        WriteSettings(ar, m_multiSettings);
        WriteSettings(ar, m_transitionSettings);
        return;
    }
    double v = CheckBodyVersion(ar, "slide");
    ObjectReadScope scope;
    ObjectReadScope::ReadingMark mark(this);
    // The container is not stored with the slide. Until its owner sets it after loading, the
    // neighbour methods return null and the following time is 0.
    m_pContainer = nullptr;
    ar >> m_strTransition >> m_transitionTime >> m_pictureTime >> m_nBackgroundKind >>
        m_crBackground;
    ReadMediaPath(ar, m_strBackground);
    ar >> m_soundVolume >> m_soundFadeIn >> m_soundFadeOut >> m_soundOffset >> m_bPlayThrough >>
        m_musicLevel >> m_rampEnd >> m_rampStart;
    m_pSeparateVideo.reset();
    CVideo* video = PXVN_READ_NEW_OBJECT(ar, CVideo, "separate video");
    // A composed video whose file is gone is made again from the items, so
    // the items stay; its path was recorded as missing when it was read.
    if (video != nullptr && video->FileExists()) {
        m_pSeparateVideo = std::make_unique<CVideo>();
        m_pSeparateVideo->CopyFrom(*video);
        m_pSeparateVideo->SetSlide(this);
    }
    m_bShadow = FALSE;
    // Fields added in later versions are read only when the file has them: the shadow from 19 on,
    // the slide's own sound from 16 on. Older files get defaults, and reading without the test
    // would shift everything after it.
    if (v >= 19)
        ar >> m_bShadow;
    m_subtitle.Serialize(ar);
    if (v >= 16)
        m_ownSound.Serialize(ar);
    else
        m_ownSound = CMusicFile();
    m_items.clear();
    int items = ReadElementCount(ar, 2, "slide items");
    for (int i = 0; i < items; ++i) {
        CAlbumItem* item = PXVN_READ_NEW_OBJECT(ar, CAlbumItem, "slide item");
        // InsertItem clones the object read, so the slide does not hold the pointer the archive
        // gave. Null entries are left out, and the slide may end up with fewer items than the
        // stored count.
        if (item != nullptr)
            InsertItem(item, -1);
    }
    m_captions.clear();
    int captions = ReadElementCount(ar, 2, "slide captions");
    for (int i = 0; i < captions; ++i) {
        CTextCaption* caption = PXVN_READ_NEW_OBJECT(ar, CTextCaption, "slide caption");
        if (caption != nullptr)
            InsertCaption(caption, -1);
    }
    ar >> m_strMultiEffect >> m_nRandomSeed;
    // Only the library's name is kept: which installed library it names is
    // the effect manager's look-up, never a path taken from the file.
    std::string part = GetEffectFilePart(m_strMultiEffect);
    if (!part.empty()) {
        std::string name;
        GetFileName(part, name);
        m_strMultiEffect = SetEffectFilePart(m_strMultiEffect, name);
    }
    ReadSettings(ar, m_multiSettings);
    ReadSettings(ar, m_transitionSettings);
}

// ---- placeholders ----

void CSlide::GetSubtitleText(CStyledString& styled) const {
    styled = m_subtitle;
    if (!styled.GetText().empty())
        ExpandCaptionMacros(styled);
}

void CSlide::ExpandCaptionMacros(CStyledString& styled) const {
    std::map<std::string, std::string> map;
    auto key = [](unsigned id) { return LoadDecoratedString(id, 0); };
    // These four need a readable file. When there is no main item or stat fails, they are set to
    // empty text, so their keywords still have an entry in the map.
    const unsigned fileFacts[] = {32953, 32959, 32954, 33062};
    if (const CAlbumItem* item = GetMainItem()) {
        const std::string& path = item->GetFilePath();
        std::string name;
        GetFileName(path, name);
        map[key(32952)] = name;
        struct stat st {};
        if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
            std::time_t shot = 0;
            map[key(32953)] = GetPictureShotTime(path.c_str(), &shot)
                                  ? QLocale::system()
                                        .toString(QDateTime::fromSecsSinceEpoch(shot).date(),
                                                  QLocale::ShortFormat)
                                        .toStdString()
                                  : std::string();
            map[key(32959)] = FormatByteCount(static_cast<long long>(st.st_size));
            int w = 0, h = 0;
            map[key(32954)] = pixvane::model::GetPictureFileSize(path, w, h)
                                  ? std::to_string(w) + " x " + std::to_string(h)
                                  : std::string();
            std::string description = GetExifTagText(path.c_str(), "Main.Desc");
            DecodeHexEscapes(description);
            map[key(33062)] = description;
        } else {
            for (unsigned id : fileFacts)
                map[key(id)] = "";
        }
    } else {
        map[key(32952)] = "";
        for (unsigned id : fileFacts)
            map[key(id)] = "";
    }
    if (m_pContainer != nullptr) {
        // The index counts from 0, the number shown from 1.
        map[key(32960)] = std::to_string(m_pContainer->IndexOfSlide(this) + 1);
        map[key(32961)] = std::to_string(m_pContainer->GetCount());
    } else {
        map[key(32960)] = "";
        map[key(32961)] = "";
    }
    map[key(32955)] = "%";
    map.erase(std::string());  // a missing resource text is no keyword
    styled.SetText(styled.ExpandKeywords(map));
}

// Rounds up to whole units, so 1 byte gives "1 KB" and 1500 give (1500 + 1023) / 1024 = "2 KB";
// just 0 gives "0 KB". The unit changes at exactly 1 MB and 1 GB: 1048576 bytes are "1 MB", one
// byte more is "2 MB".
std::string FormatByteCount(long long bytes) {
    if (bytes < 0x100000)
        return std::to_string((bytes + 1023) / 1024) + " KB";
    if (bytes < 0x40000000)
        return std::to_string((bytes + 0xFFFFF) / 0x100000) + " MB";
    return std::to_string((bytes + 0x3FFFFFFF) / 0x40000000) + " GB";
}

// Replaces escapes of the form \0x41 by the single byte they name: "a\0x41b" has the escape at
// position 1, strtol reads 0x41 as 65, and the text becomes "aAb".
void DecodeHexEscapes(std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = text.find("\\0x", pos);
        if (pos == std::string::npos)
            return;
        std::string escape = text.substr(pos + 1, 4);
        char* end = nullptr;
        long code = std::strtol(escape.c_str(), &end, 0);
        // "\0x" without a hex digit after it is plain text.
        if (end == nullptr || end - escape.c_str() < 3) {
            ++pos;
            continue;
        }
        const std::string from = "\\" + escape;
        const std::string to(1, static_cast<char>(code));
        // Replaces each occurrence of the same escape in one go. The outer loop then searches
        // again from the unchanged pos.
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + 1))
            text.replace(at, from.size(), to);
    }
}

// Splits at the last colon, as the file part may hold one itself: "C:\fx\lib:Wave" gives
// "C:\fx\lib". A name without a colon has no file part and gives an empty string.
std::string GetEffectFilePart(const std::string& name) {
    std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

// Keeps the last colon and what follows: "old:Wave" with "new" becomes "new:Wave". A name without
// a colon comes back unchanged and the part is ignored.
std::string SetEffectFilePart(const std::string& name, const std::string& part) {
    std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : part + name.substr(colon);
}
