#include "core/model/Slide.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <stdexcept>

#include "core/model/AlbumItem.h"
#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/model/Project.h"
#include "core/model/SlideContainer.h"
#include "core/model/TextCaption.h"
#include "core/services/AppContext.h"
#include "core/services/Settings.h"
#include "platform/mfc/Archive.h"
#include "util/MD5.h"

using pixvane::model::CheckBodyVersion;
using pixvane::model::ObjectReadScope;
using pixvane::model::ReadElementCount;

IMPLEMENT_SERIAL(CSlide, CProjItem, 0)

// ---- subtitle ----

CSlide::CSubtitle::CSubtitle() {
    m_nSize = 14;
    m_nFlags |= SS_BOLD;
}

COLORREF CSlide::CSubtitle::GetTextColor() const {
    CProject* project = GetAppContext()->GetProject();
    return project != nullptr ? project->GetSubtitleColor() : m_crText;
}

void CSlide::CSubtitle::SetTextColor(COLORREF colour) {
    if (CProject* project = GetAppContext()->GetProject())
        project->SetSubtitleColor(colour);
}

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

void CSlide::CSubtitle::Serialize(CArchive& ar) {
    CStyledString::Serialize(ar);
    if (ar.IsStoring())
        return;
    double v = CheckBodyVersion(ar, "subtitle");
    if (v < 19) {
        // Old subtitles were sized for the output frame; today's for 240
        // lines. Font heights scale with the size, so the rescaled size is
        // the factor times the size; below 6 points the size stays.
        double height = GetSettingInt("PAL", 0) != 0 ? 576.0 : 480.0;
        double scaled = 240.0 / height * m_nSize + 0.5;
        if (scaled >= 6.0 && scaled < 2147483647.0)
            m_nSize = static_cast<int>(scaled);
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

CSlide::CSlide(const CSlide& other) : CProjItem(other), m_pictureTime(0), m_transitionTime(0) {
    CopyFrom(other);
}

CSlide::~CSlide() = default;

void CSlide::InitRandomSeed() {
    static std::atomic<unsigned> counter{0};
    static std::atomic<bool> started{false};
    if (!started.exchange(true))
        counter = static_cast<unsigned>(std::time(nullptr));
    pixvane::model::SeedRandom(counter++);
    m_nRandomSeed = pixvane::model::NextRandom();
}

void CSlide::CopyFrom(const CSlide& other) {
    if (this == &other)
        return;
    m_pSeparateVideo.reset(other.m_pSeparateVideo ? other.m_pSeparateVideo->Clone() : nullptr);
    if (m_pSeparateVideo)
        m_pSeparateVideo->SetOwnerSlide(this);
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

double CSlide::GetPlayDuration() const {
    if (IsVideo()) {
        double length = GetMainItem()->GetPlayLength(TRUE);
        if (length > 0)
            return length;
    }
    return GetDuration();
}

BOOL CSlide::FitToVideo(double transitionTime) {
    if (transitionTime >= 0)
        m_transitionTime = transitionTime;
    if (!IsVideo())
        return FALSE;
    double following = 0;
    GetTimes(nullptr, nullptr, &following);
    m_pictureTime = std::max(0.0, GetPlayDuration() - m_transitionTime - following);
    return TRUE;
}

BOOL CSlide::SetTransition(const char* name) {
    if (name == nullptr)
        throw std::invalid_argument("CSlide::SetTransition: null name");
    if (m_strTransition == name)
        return FALSE;
    m_strTransition = name;
    m_transitionSettings.clear();
    return TRUE;
}

void CSlide::SetMultiEffect(const char* name) {
    m_strMultiEffect = name != nullptr ? name : "";
    m_multiSettings.clear();
}

CAlbumItem* CSlide::GetMainItem() const {
    if (m_items.size() > 1)
        return m_pSeparateVideo.get();
    return m_items.empty() ? nullptr : m_items.front().get();
}

BOOL CSlide::IsVideo() const {
    CAlbumItem* item = GetMainItem();
    return item != nullptr && item->GetKind() == 3;
}

BOOL CSlide::HasVideoItem() const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const auto& item) { return item->GetKind() == 3; });
}

CAlbumItem* CSlide::GetItem(int n) const {
    return n >= 0 && n < static_cast<int>(m_items.size())
               ? m_items[static_cast<std::size_t>(n)].get()
               : nullptr;
}

int CSlide::GetItemCount(int kind) const {
    if (kind < 0)
        return static_cast<int>(m_items.size());
    return static_cast<int>(std::count_if(
        m_items.begin(), m_items.end(), [&](const auto& item) { return item->GetKind() == kind; }));
}

int CSlide::InsertItem(const CAlbumItem* item, int n) {
    std::unique_ptr<CAlbumItem> clone(item->Clone());
    clone->SetOwnerSlide(this);
    if (n < 0 || n >= static_cast<int>(m_items.size())) {
        m_items.push_back(std::move(clone));
        return static_cast<int>(m_items.size()) - 1;
    }
    m_items.insert(m_items.begin() + n, std::move(clone));
    return n;
}

void CSlide::RemoveItem(int n) {
    if (n >= 0 && n < static_cast<int>(m_items.size()))
        m_items.erase(m_items.begin() + n);
}

std::string CSlide::GetMainItemPath() const {
    CAlbumItem* item = GetMainItem();
    return item != nullptr ? item->GetFilePath() : std::string();
}

CTextCaption* CSlide::GetCaption(int n) const {
    return n >= 0 && n < GetCaptionCount() ? m_captions[static_cast<std::size_t>(n)].get()
                                           : nullptr;
}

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

void CSlide::CollectMediaPaths(std::map<std::string, int>& map) const {
    for (const auto& item : m_items)
        item->CollectMediaPaths(map);
    if (m_pSeparateVideo)
        m_pSeparateVideo->CollectMediaPaths(map);
    if (!m_ownSound.GetPath().empty())
        map[m_ownSound.GetPath()] = 0;
    if (!m_strBackground.empty())
        map[m_strBackground] = 0;
}

void CSlide::AddToDigest(MD5& md5) const {
    BYTE shadow = m_bShadow ? 1 : 0;
    md5.update(&shadow, 1);
    md5.update(m_strTransition);
    md5.update(m_pictureTime);
    md5.update(m_transitionTime);
    for (const auto& s : m_transitionSettings) {
        md5.update(s->key);
        md5.update(s->value);
    }
    md5.update(m_strMultiEffect);
    for (const auto& s : m_multiSettings) {
        md5.update(s->key);
        md5.update(s->value);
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

void CSlide::WriteSettings(CArchive& ar, const std::vector<std::unique_ptr<CEffectSetting>>& list) {
    ar << static_cast<int>(list.size());
    for (const auto& s : list)
        ar << s->key << s->value;
}

void CSlide::ReadSettings(CArchive& ar, std::vector<std::unique_ptr<CEffectSetting>>& list) {
    list.clear();
    int count = ReadElementCount(ar, 5, "effect settings");
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<CEffectSetting>();
        ar >> s->key >> s->value;
        if (s->key.size() > 256)
            s->key.resize(256);
        list.push_back(std::move(s));
    }
}

void CSlide::Serialize(CArchive& ar) {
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
    m_pContainer = nullptr;
    ar >> m_strTransition >> m_transitionTime >> m_pictureTime >> m_nBackgroundKind >>
        m_crBackground;
    ReadMediaPath(ar, m_strBackground);
    ar >> m_soundVolume >> m_soundFadeIn >> m_soundFadeOut >> m_soundOffset >> m_bPlayThrough >>
        m_musicLevel >> m_rampEnd >> m_rampStart;
    m_pSeparateVideo.reset();
    CAlbumItem* video = PXVN_READ_NEW_OBJECT(ar, CAlbumItem, "separate video");
    bool dropItems = false;
    if (video != nullptr) {
        if (video->FileExists()) {
            m_pSeparateVideo.reset(video->Clone());
            m_pSeparateVideo->SetOwnerSlide(this);
        } else {
            dropItems = true;
        }
    }
    m_bShadow = FALSE;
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
        if (item != nullptr && !dropItems)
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
    ReadSettings(ar, m_multiSettings);
    ReadSettings(ar, m_transitionSettings);
}
