#include "core/model/AlbumItem.h"

#include <algorithm>

#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/model/Slide.h"
#include "platform/mfc/Archive.h"
#include "util/FileUtil.h"
#include "util/MD5.h"

using pixvane::model::CheckBodyVersion;
using pixvane::model::ObjectReadScope;
using pixvane::model::ReadElementCount;

IMPLEMENT_SERIAL(CAlbumItem, CProjItem, 0)

CAlbumItem::CAlbumItem(const char* path) : m_strPath(path != nullptr ? path : "") {
    ResetKeyFrames(FALSE);
}

CAlbumItem::CAlbumItem(const CAlbumItem& other) : CProjItem(other) {
    ResetKeyFrames(FALSE);
    CopyBase(other);
}

CAlbumItem::~CAlbumItem() = default;

void CAlbumItem::CopyFrom(const CAlbumItem& other) {
    CopyBase(other);
}

void CAlbumItem::CopyBase(const CAlbumItem& other) {
    if (this == &other)
        return;
    m_strPath = other.m_strPath;
    m_strMask = other.m_strMask;
    m_strFrame = other.m_strFrame;
    m_sound = other.m_sound;
    m_spareA = other.m_spareA;
    m_spareB = other.m_spareB;
    m_soundVolume = other.m_soundVolume;
    m_fadeIn = other.m_fadeIn;
    m_fadeOut = other.m_fadeOut;
    m_trimStart = other.m_trimStart;
    m_trimLength = other.m_trimLength;
    m_extraTime = other.m_extraTime;
    m_nFit = other.m_nFit;
    m_nRotation = other.m_nRotation;
    m_bMirror = other.m_bMirror;
    m_bFlip = other.m_bFlip;
    m_brightness = other.m_brightness;
    m_contrast = other.m_contrast;
    m_bAutoLevel = other.m_bAutoLevel;
    m_cropX = other.m_cropX;
    m_cropY = other.m_cropY;
    m_cropW = other.m_cropW;
    m_cropH = other.m_cropH;
    SetFaces(other.m_pFaces.get(), other.m_nFaceWidth, other.m_nFaceHeight);
    m_pSlide = other.m_pSlide;
    SetKeyFrames(other.m_keyFrames);
}

int CAlbumItem::GetOwnerFlags() const {
    return m_pSlide != nullptr ? m_pSlide->GetShadow() : 0;
}

void CAlbumItem::SetOwnerFlags(int flags) {
    if (m_pSlide != nullptr)
        m_pSlide->SetShadow(flags);
}

BOOL CAlbumItem::FileExists() const {
    return !m_strPath.empty() && IsFileReadable(m_strPath);
}

CMusicFile& CAlbumItem::GetSound(int* separateFile) {
    if (separateFile != nullptr)
        *separateFile = 1;
    return m_sound;
}

void CAlbumItem::GetCropRect(double* cx, double* cy, double* w, double* h) const {
    if (cx != nullptr)
        *cx = m_cropX;
    if (cy != nullptr)
        *cy = m_cropY;
    if (w != nullptr)
        *w = m_cropW;
    if (h != nullptr)
        *h = m_cropH;
}

void CAlbumItem::SetCropRect(double cx, double cy, double w, double h) {
    m_cropX = cx;
    m_cropY = cy;
    m_cropW = w;
    m_cropH = h;
}

void CAlbumItem::GetTrim(double* start, double* length) const {
    if (start != nullptr)
        *start = m_trimStart;
    if (length != nullptr)
        *length = m_trimLength;
}

BOOL CAlbumItem::SetTrim(double start, double length) {
    double duration = GetMediaDuration();
    if (!(start < duration))
        return FALSE;
    start = std::max(start, 0.0);
    m_trimStart = start;
    if (length <= -0.000001)
        m_trimLength = length;
    else if (start + length > duration)
        m_trimLength = -1;
    else
        m_trimLength = length;
    return TRUE;
}

double CAlbumItem::GetPlayLength(BOOL withExtra) const {
    double length = m_trimLength > -0.000001 ? m_trimLength : GetMediaDuration() - m_trimStart;
    return withExtra ? length + m_extraTime : length;
}

void CAlbumItem::SetRotation(int quarterTurns) {
    if (quarterTurns == m_nRotation)
        return;
    m_nRotation = quarterTurns;
    // Faces were found for the old orientation.
    m_pFaces.reset();
}

void CAlbumItem::SetFlip(BOOL horizontal, BOOL on) {
    BOOL& flag = horizontal ? m_bMirror : m_bFlip;
    BOOL value = on ? TRUE : FALSE;
    if (flag == value)
        return;
    flag = value;
    if (!m_pFaces)
        return;
    for (RECT& face : *m_pFaces) {
        if (horizontal) {
            LONG left = face.left;
            face.left = m_nFaceWidth - face.right;
            face.right = m_nFaceWidth - left;
        } else {
            LONG top = face.top;
            face.top = m_nFaceHeight - face.bottom;
            face.bottom = m_nFaceHeight - top;
        }
    }
}

void CAlbumItem::GetSpareValues(double* a, double* b) const {
    if (a != nullptr)
        *a = m_spareA;
    if (b != nullptr)
        *b = m_spareB;
}

void CAlbumItem::SetFaces(const std::vector<RECT>* faces, int width, int height) {
    m_pFaces.reset(faces != nullptr ? new std::vector<RECT>(*faces) : nullptr);
    m_nFaceWidth = width;
    m_nFaceHeight = height;
}

void CAlbumItem::GetFacePictureSize(int* width, int* height) const {
    if (width != nullptr)
        *width = m_nFaceWidth;
    if (height != nullptr)
        *height = m_nFaceHeight;
}

// ---- key frames ----

KeyFrame* CAlbumItem::GetKeyFrame(int n) const {
    return n >= 0 && n < GetKeyFrameCount() ? m_keyFrames[static_cast<std::size_t>(n)].get()
                                            : nullptr;
}

int CAlbumItem::IndexOfKeyFrame(const KeyFrame* record) const {
    for (std::size_t i = 0; i < m_keyFrames.size(); ++i) {
        if (m_keyFrames[i].get() == record)
            return static_cast<int>(i);
    }
    return -1;
}

void CAlbumItem::ResetKeyFrames(BOOL leaveEmpty) {
    m_keyFrames.clear();
    if (!leaveEmpty) {
        AddKeyFrame(0, 0, 0, 1, 0, 1, 0, 0);
        AddKeyFrame(1, 0, 0, 1, 0, 1, 0, 0);
    }
}

BOOL CAlbumItem::InsertKeyFrameSorted(KeyFrame* record, BOOL alreadyListed) {
    std::unique_ptr<KeyFrame> owned;
    if (alreadyListed) {
        int index = IndexOfKeyFrame(record);
        if (index >= 0) {
            owned = std::move(m_keyFrames[static_cast<std::size_t>(index)]);
            m_keyFrames.erase(m_keyFrames.begin() + index);
        }
    }
    if (!owned)
        owned.reset(record);
    auto at = std::find_if(m_keyFrames.begin(), m_keyFrames.end(),
                           [&](const auto& k) { return k->time > owned->time; });
    m_keyFrames.insert(at, std::move(owned));
    return TRUE;
}

KeyFrame* CAlbumItem::AddKeyFrame(double time, double x, double y, double scale, double rotation,
                                  double opacity, int easing, int flag) {
    auto* record = new KeyFrame;
    record->time = time;
    record->x = x;
    record->y = y;
    record->scale = scale;
    record->rotation = rotation;
    record->opacity = opacity;
    record->easing = easing;
    record->flag = flag;
    InsertKeyFrameSorted(record, FALSE);
    return record;
}

KeyFrame* CAlbumItem::AddKeyFrameCopy(const KeyFrame& record) {
    auto* copy = new KeyFrame(record);
    InsertKeyFrameSorted(copy, FALSE);
    return copy;
}

void CAlbumItem::SetKeyFrames(const std::vector<std::unique_ptr<KeyFrame>>& list) {
    if (&list == &m_keyFrames)
        return;
    m_keyFrames.clear();
    for (const auto& record : list)
        AddKeyFrameCopy(*record);
}

BOOL CAlbumItem::RemoveCloseKeyFrames(double gap) {
    BOOL removed = FALSE;
    double previous = -1.0;
    for (std::size_t i = 0; i + 1 < m_keyFrames.size();) {
        double time = m_keyFrames[i]->time;
        if (time - previous < gap) {
            m_keyFrames.erase(m_keyFrames.begin() + static_cast<std::ptrdiff_t>(i));
            removed = TRUE;
        } else {
            previous = time;
            ++i;
        }
    }
    std::size_t n = m_keyFrames.size();
    if (n > 2 && m_keyFrames[n - 1]->time - m_keyFrames[n - 2]->time < gap) {
        m_keyFrames.erase(m_keyFrames.end() - 2);
        removed = TRUE;
    }
    return removed;
}

void CAlbumItem::RemoveKeyFramesFrom(int n) {
    if (n >= 0 && n < GetKeyFrameCount())
        m_keyFrames.erase(m_keyFrames.begin() + n, m_keyFrames.end());
}

void CAlbumItem::AutoPanZoom(int, int, int, int, int, int) {}

// ---- media files ----

void CAlbumItem::CollectMediaTypes(std::map<std::string, int>& map) const {
    if (!m_strPath.empty())
        map[m_strPath] = 0;
    if (!m_strMask.empty())
        map[m_strMask] = kMediaBorderMask;
    if (!m_strFrame.empty())
        map[m_strFrame] = kMediaBorderFrame;
    if (!m_sound.GetPath().empty())
        map[m_sound.GetPath()] = 0;
}

void CAlbumItem::CollectMediaPaths(std::vector<std::string>& list,
                                   std::map<std::string, int>* seen) const {
    std::map<std::string, int> local;
    std::map<std::string, int>& map = seen != nullptr ? *seen : local;
    for (const std::string* name : {&m_strPath, &m_strMask, &m_strFrame, &m_sound.GetPath()}) {
        if (!name->empty() && map.emplace(*name, 0).second)
            list.push_back(*name);
    }
}

void CAlbumItem::RelinkMediaPaths(const std::map<std::string, std::string>& map) {
    for (std::string* name : {&m_strPath, &m_strMask, &m_strFrame}) {
        auto it = map.find(*name);
        if (it != map.end())
            *name = it->second;
    }
    m_sound.RelinkPath(map);
}

void CAlbumItem::AddToDigest(MD5& md5) const {
    auto flag = [&](BOOL on) {
        BYTE b = on ? 1 : 0;
        md5.update(&b, 1);
    };
    md5.update(m_strPath);
    md5.update(m_spareA);
    md5.update(m_spareB);
    m_sound.AddToDigest(md5);
    md5.update(m_soundVolume);
    md5.update(m_fadeIn);
    md5.update(m_fadeOut);
    md5.update(m_trimStart);
    md5.update(m_trimLength);
    md5.update(m_extraTime);
    md5.update(m_nFit);
    md5.update(m_nRotation);
    flag(m_bMirror);
    flag(m_bFlip);
    md5.update(m_brightness);
    md5.update(m_contrast);
    flag(m_bAutoLevel);
    md5.update(m_cropX);
    md5.update(m_cropY);
    md5.update(m_cropW);
    md5.update(m_cropH);
    for (const auto& k : m_keyFrames) {
        md5.update(k->time);
        md5.update(k->x);
        md5.update(k->y);
        md5.update(k->scale);
        md5.update(k->opacity);
        md5.update(k->rotation);
        md5.update(static_cast<int>(k->easing));
        flag(k->flag);
    }
}

// ---- body ----

void CAlbumItem::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WriteMediaPath(ar, m_strPath);
        WriteMediaPath(ar, m_strMask);
        WriteMediaPath(ar, m_strFrame);
        ar.WriteObject(m_pSlide);
        m_sound.Serialize(ar);
        ar << m_spareA << m_spareB << m_trimStart << m_trimLength << m_extraTime << m_soundVolume
           << m_fadeIn << m_fadeOut;
        ar << m_nFit << m_nRotation << m_bMirror << m_bFlip << m_bAutoLevel;
        ar << m_brightness << m_contrast << m_cropX << m_cropY << m_cropW << m_cropH;
        ar << GetKeyFrameCount();
        for (const auto& k : m_keyFrames) {
            ar << k->time << k->x << k->y << k->scale << k->opacity << k->rotation
               << static_cast<int>(k->easing) << static_cast<int>(k->flag);
        }
        return;
    }
    double v = CheckBodyVersion(ar, "media item");
    ObjectReadScope scope;
    ReadMediaPath(ar, m_strPath);
    m_strMask.clear();
    m_strFrame.clear();
    if (v >= 19) {
        ReadMediaPath(ar, m_strMask);
        ReadMediaPath(ar, m_strFrame);
    }
    m_sound.SetFile("", TRUE);
    m_brightness = m_contrast = 0;
    m_nFit = m_nRotation = 0;
    m_bMirror = m_bFlip = m_bAutoLevel = FALSE;
    SetCropRect(0, 0, 1, 1);
    m_pFaces.reset();
    m_nFaceWidth = m_nFaceHeight = 0;
    if (v < 15) {
        ResetKeyFrames(FALSE);
        m_bLegacy = TRUE;
        ar >> m_strLegacyTransition;
        if (v >= 4) {
            ar >> m_legacyPictureTime >> m_legacyTransitionTime;
        } else {
            int p = 0, t = 0;
            ar >> p >> t;
            m_legacyPictureTime = p;
            m_legacyTransitionTime = t;
        }
        if (v < 12) {
            // Old bodies used 0 for "none" and -1 for "immediately".
            auto swap = [](double x) { return x == 0 ? -1.0 : (x == -1 ? 0.0 : x); };
            m_legacyPictureTime = swap(m_legacyPictureTime);
            m_legacyTransitionTime = swap(m_legacyTransitionTime);
        }
        m_pSlide = nullptr;
        m_spareA = 0.0;
        m_spareB = 1.0;
        m_nLegacyMusicLevel = 100;
        m_soundVolume = 1.0;
        m_trimStart = m_extraTime = 0;
        m_fadeIn = m_fadeOut = 0;
        m_trimLength = -1;
        m_legacyRampEnd = m_legacyRampStart = 0;
        return;
    }
    m_keyFrames.clear();
    // The owner is normally the slide whose body holds this item; any other
    // slide named here is not kept as the owner.
    CObject* owner = ObjectReadScope::ReadReference(ar, RUNTIME_CLASS(CSlide), "item owner");
    m_pSlide = owner != nullptr && ObjectReadScope::IsBeingRead(owner) ? static_cast<CSlide*>(owner)
                                                                       : nullptr;
    m_sound.Serialize(ar);
    ar >> m_spareA >> m_spareB >> m_trimStart >> m_trimLength >> m_extraTime;
    if (v < 19 && m_trimLength < 0.000001)
        m_trimLength = -1;
    ar >> m_soundVolume >> m_fadeIn >> m_fadeOut;
    ar >> m_nFit >> m_nRotation >> m_bMirror >> m_bFlip >> m_bAutoLevel;
    ar >> m_brightness >> m_contrast >> m_cropX >> m_cropY >> m_cropW >> m_cropH;
    int count = ReadElementCount(ar, 56, "key frames");
    for (int i = 0; i < count; ++i) {
        double time, x, y, scale, opacity, rotation;
        int easing, flag;
        ar >> time >> x >> y >> scale >> opacity >> rotation >> easing >> flag;
        AddKeyFrame(time, x, y, scale, rotation, opacity, easing, flag);
    }
}
