/*
 * Implements one media item of a slide: a picture or video path with optional mask, frame and
 * sound, plus trim, crop, orientation and a list of key frames that describes its motion. Every
 * key frame is added through InsertKeyFrameSorted, which keeps the list in time order. AutoPanZoom
 * and PanZoomFaces replace that list, using the face rectangles that DetectFaces stores along with
 * the picture size they refer to. Those rectangles are valid only for that size and rotation.
 * Serialize also reads several older body versions and fills in what they lack.
 */
#include "core/model/AlbumItem.h"

#include <algorithm>

#include "core/model/FaceTour.h"
#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/model/Slide.h"
#include "services/Settings.h"
#include "imagekit/Filter.h"
#include "imagekit/TextException.h"
#include "media/filter/Filters.h"
#include "media/picture/AnyDecoder.h"
#include "media/picture/FaceDetect.h"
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

// Copies faces and key frames deeply, so the two items share neither. The slide pointer is copied
// as it is, so the copy names the same slide until it is changed.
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
    // The flags live in the slide, not in the item. Without a slide they read as 0 and setting
    // them has no effect.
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
    // Written as a negated comparison so that a NaN start is refused too. On refusal the old trim
    // stays in place.
    if (!(start < duration))
        return FALSE;
    start = std::max(start, 0.0);
    m_trimStart = start;
    // A negative length means "to the end of the file". A length that runs past the end is stored
    // the same way: with a duration of 10, start 4 and length 8 reach 12, so -1 is stored and
    // GetPlayLength returns 10 - 4 = 6.
    if (length <= -0.000001)
        m_trimLength = length;
    else if (start + length > duration)
        m_trimLength = -1;
    else
        m_trimLength = length;
    return TRUE;
}

double CAlbumItem::GetPlayLength(BOOL withExtra) const {
    // A stored length of 0 counts as a real, empty length; only a negative one selects the rest of
    // the file. The tolerance keeps a tiny rounding error below zero from being taken for "to the
    // end".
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
    // Any nonzero argument becomes TRUE, so the comparison below recognises an unchanged flag.
    BOOL value = on ? TRUE : FALSE;
    if (flag == value)
        return;
    flag = value;
    if (!m_pFaces)
        return;
    // Known faces are mirrored along with the picture instead of being searched for again. Left
    // and right swap roles to keep left below right: in a picture 800 wide, a face from 100 to 300
    // moves to 500 to 700.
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
    // The new copy is made before the old list is freed, so passing this item's own faces works.
    // Null drops the list, which means "not searched", unlike an empty list.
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

// The default is two equal key frames at the start and end of the time range 0 to 1: centred,
// scale 1, no rotation and full opacity, which gives a still picture.
void CAlbumItem::ResetKeyFrames(BOOL leaveEmpty) {
    m_keyFrames.clear();
    if (!leaveEmpty) {
        AddKeyFrame(0, 0, 0, 1, 0, 1, 0, 0);
        AddKeyFrame(1, 0, 0, 1, 0, 1, 0, 0);
    }
}

// Takes ownership of the record. With alreadyListed set, a record whose time was edited is first
// taken out of the list and then put back at its new place; if it is not found, it is treated as a
// new one.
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
    // Looks for the first strictly later key frame, so a record goes behind others of equal time.
    // With times 0, 0.5 and 1, changing 0.5 to 1 places it last.
    auto at = std::find_if(m_keyFrames.begin(), m_keyFrames.end(),
                           [&](const auto& k) { return k->time > owned->time; });
    m_keyFrames.insert(at, std::move(owned));
    return TRUE;
}

// Rotation comes before opacity in these parameters, but the stored body and the digest have
// opacity first. Both are doubles, so the compiler does not notice a swap.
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
    // Without this check, passing the item's own list would clear the source before it is copied.
    if (&list == &m_keyFrames)
        return;
    m_keyFrames.clear();
    for (const auto& record : list)
        AddKeyFrameCopy(*record);
}

BOOL CAlbumItem::RemoveCloseKeyFrames(double gap) {
    BOOL removed = FALSE;
    // Starting at -1 keeps a first key frame at time 0 for any gap up to 1.
    double previous = -1.0;
    // Drops each key frame that follows the last kept one by less than gap. The index stays put
    // after an erase because the next entry has moved into its place, and the final key frame is
    // left out of the loop.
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
    // The final key frame must survive, so its neighbour goes if the two are too close, unless
    // only two are left. With gap 0.1, the times 0, 0.05, 0.5, 0.95 and 1 become 0, 0.5 and 1.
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

// ---- automatic pan-and-zoom and the face tour ----

namespace {

// Frame aspect k:d, 16:9 or 4:3.
void FrameAspect(int* k, int* d) {
    const bool wide = GetSettingInt("AspRatio", 0) != 0;
    *k = wide ? 16 : 4;
    *d = wide ? 9 : 3;
}

int AspectClass(int width, int height) {
    int k, d;
    FrameAspect(&k, &d);
    // Compares the picture with the width a frame of the same height would have: 1 is a picture
    // narrower than the frame, 2 a wider one, 3 an equal one. For 4:3, a 600 x 600 picture gives
    // 800 and so class 1.
    const int fw = k * height / d;
    return fw > width ? 1 : fw < width ? 2 : 3;
}

// R / 32767 of the process's generator.
double Unit() {
    return pixvane::model::NextRandom() / 32767.0;
}

}  // namespace

// Gives the smallest box of the frame's aspect that holds the whole face picture, by widening a
// narrow picture or heightening a wide one. At 4:3, 600 x 600 becomes 800 x 600. Other classes
// keep the picture's own size.
void CAlbumItem::GetFrameBox(int aspect, int* width, int* height) const {
    int k, d;
    FrameAspect(&k, &d);
    *width = m_nFaceWidth;
    *height = m_nFaceHeight;
    if (aspect == 1)
        *width = m_nFaceHeight * k / d;
    else if (aspect == 2)
        *height = m_nFaceWidth * d / k;
}

// Finds faces and stores them in m_pFaces with the matching picture size. The result is TRUE only
// when faces were found and marked in the caller's bitmap, so a caller that passes no bitmap must
// look at m_pFaces instead. With run off, only the aspect class is determined.
BOOL CAlbumItem::DetectFaces(BOOL run, PLBmp* bitmap, int* aspect) {
    if (aspect != nullptr)
        *aspect = 0;
    int q = GetSettingInt("FaceDetect", 3);
    if (q < 1)
        q = 3;
    // The setting controls the detection size: the default 3 allows 800 x 600, and 1 allows 400 x
    // 300.
    const int maxW = (q + 1) * 200, maxH = maxW * 3 / 4;
    if (m_strPath.empty())
        return FALSE;
    PLAnyDecoder reader;
    reader.SetRequestedSize(maxW, maxH);
    if (!reader.OpenFile2(m_strPath.c_str()))
        return FALSE;
    const int rw = reader.GetWidth(), rh = reader.GetHeight();
    const bool turned = m_nRotation == 1 || m_nRotation == 3;
    // Width and height are swapped for quarter turns, since faces are stored in the coordinates of
    // the rotated picture.
    const int w = turned ? rh : rw, h = turned ? rw : rh;
    if (aspect != nullptr)
        *aspect = AspectClass(w, h);
    if (!run)
        return FALSE;
    // Reuses an earlier result if the size still matches. An empty list counts as a result, so a
    // picture without faces is not searched again. A picture above the limits is, because its
    // stored size is the reduced one.
    if (m_pFaces && m_nFaceWidth == w && m_nFaceHeight == h && rw <= maxW && rh <= maxH)
        return FALSE;
    // An empty list is set up before decoding, so a video or an unreadable picture ends as
    // "searched, no faces" rather than with old rectangles.
    m_pFaces = std::make_unique<std::vector<RECT>>();
    m_nFaceWidth = w;
    m_nFaceHeight = h;
    if (reader.IsVideo())
        return FALSE;
    PLAnyBmp local;
    PLBmp* bmp = bitmap != nullptr ? bitmap : &local;
    try {
        reader.MakeBmp(bmp, 32);
        reader.Close();
        if (bmp->GetWidth() > maxW || bmp->GetHeight() > maxH) {
            // The smaller ratio makes both sides fit: 1600 x 1000 in 800 x 600 gives min(0.5, 0.6)
            // = 0.5 and thus 800 x 500.
            const double f =
                std::min(double(maxW) / bmp->GetWidth(), double(maxH) / bmp->GetHeight());
            const int sw = static_cast<int>(bmp->GetWidth() * f);
            const int sh = static_cast<int>(bmp->GetHeight() * f);
            PLFilterResize2(sw, sh).ApplyInPlace(bmp);
            // The bitmap is not yet rotated at this point, so the reduced sides are swapped here
            // for quarter turns.
            m_nFaceWidth = turned ? sh : sw;
            m_nFaceHeight = turned ? sw : sh;
        }
        // Must come before detection, so that the faces are found upright and their rectangles
        // match the stored size.
        if (m_nRotation >= 1 && m_nRotation <= 3)
            PLFilterRotate(90 * m_nRotation).ApplyInPlace(bmp);
    } catch (const PLTextException&) {
        return FALSE;
    }
    GetFaceDetect().Detect(bmp, *m_pFaces, 37, 37, 0, 0, 2, 5.0f, 1.3f, 1.12f, 0, 0);
    if (m_pFaces->empty() || bitmap == nullptr)
        return FALSE;
    // Tinted red so the dialogs show what was found.
    for (const RECT& r : *m_pFaces) {
        // Rectangles may reach beyond the picture, so rows and columns are limited to the bitmap
        // before its memory is touched.
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, bmp->GetHeight()); ++y) {
            std::uint8_t* line = bmp->GetLine(y);
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, bmp->GetWidth());
                 ++x) {
                std::uint8_t* p = line + 4 * x;
                // Halves two channels and moves the third halfway to 255, so a grey of 100 becomes
                // 50, 50, 177.
                p[0] = static_cast<std::uint8_t>(p[0] / 2);
                p[1] = static_cast<std::uint8_t>(p[1] / 2);
                p[2] = static_cast<std::uint8_t>((p[2] + 255) / 2);
            }
        }
    }
    return TRUE;
}

// Picks one of the enabled motions at random and writes it as two key frames, at times 0 and 1.
// Known faces limit the zoom and set the place it aims at.
void CAlbumItem::AutoPanZoom(int detect, int useFaces, int pan, int zoomIn, int zoomOut, int tilt) {
    m_keyFrames.clear();
    std::vector<int> motions;
    // Gathers the numbers of the enabled motions: 0 pan, 1 zoom in, 2 zoom out, 3 tilt. The switch
    // below relies on the same numbers.
    for (int m : {pan ? 0 : -1, zoomIn ? 1 : -1, zoomOut ? 2 : -1, tilt ? 3 : -1})
        if (m >= 0)
            motions.push_back(m);
    if (motions.empty()) {
        // An item without key frames would not render: keep the still picture.
        ResetKeyFrames(FALSE);
        return;
    }
    double zMax = 1.4;
    int aspect = 0;
    // Called even when detect is off, because the pan below needs the aspect class.
    DetectFaces(detect, nullptr, &aspect);
    bool haveUnion = false;
    RECT U{0, 0, 0, 0};
    int Wv = 0, Hv = 0;
    // Faces stored earlier are enough here; useFaces allows them without a new search.
    if ((detect || useFaces) && m_pFaces && !m_pFaces->empty()) {
        U = m_pFaces->front();
        for (const RECT& f : *m_pFaces)
            U = {std::min(U.left, f.left), std::min(U.top, f.top), std::max(U.right, f.right),
                 std::max(U.bottom, f.bottom)};
        GetFrameBox(aspect, &Wv, &Hv);
        if (Wv > 0 && Hv > 0) {
            haveUnion = true;
            // The larger share of the frame box that all faces together take up, whose inverse is
            // the zoom at which they still fit. Faces 640 x 300 in a box of 800 x 600 give 0.8, so
            // the zoom stops at 1.25 instead of 1.4.
            const double r = std::max(double(U.right - U.left) / Wv, double(U.bottom - U.top) / Hv);
            if (r > 0 && 1 / r <= 1.4)
                zMax = 1 / r;
        }
    }
    const double z = 1 + (zMax - 1) * Unit();
    const int motion =
        motions[static_cast<std::size_t>(pixvane::model::NextRandom()) % motions.size()];
    auto place = [&] { return PlaceInFrame(U, z, true, Wv, Hv, m_nFaceWidth, m_nFaceHeight); };
    switch (motion) {
        case 0: {
            // Without faces the pan is centred and its reach follows from the zoom: at z = 1.25 it
            // is (1 - 0.8) / 2 = 0.1 to each side. At z = 1 it is 0, as there is nothing to move
            // within.
            double cx = 0, cy = 0, hx = (1 - 1 / z) / 2, hy = hx;
            if (haveUnion) {
                const FramePlacement p = place();
                cx = p.cx;
                cy = p.cy;
                hx = p.hx;
                hy = p.hy;
            }
            const double dx = (2 * Unit() - 1) * hx;
            const double dy = (2 * Unit() - 1) * hy;
            // A picture narrower than the frame can only move up and down.
            const double X = aspect == 1 ? 0 : dx, Y = aspect == 2 ? 0 : dy;
            // The two ends lie opposite each other around the centre point, so the movement passes
            // through it at constant zoom.
            AddKeyFrame(0, cx + X, cy + Y, z, 0, 1, 0, 0);
            AddKeyFrame(1, cx - X, cy - Y, z, 0, 1, 0, 0);
            break;
        }
        case 1:
        case 2: {
            double cx = 0, cy = 0;
            if (haveUnion) {
                const FramePlacement p = place();
                cx = p.cx;
                cy = p.cy;
            } else {
                // Without faces each axis draws the middle or one of two sides, giving nine
                // possible targets. After the multiplication by z the offset is (z - 1) / 2, so z
                // = 1.4 yields 0, -0.2 or 0.2.
                const double offsets[3] = {0, (1 - 1 / z) / 2, (1 / z - 1) / 2};
                const double ax = offsets[pixvane::model::NextRandom() % 3];
                const double ay = offsets[pixvane::model::NextRandom() % 3];
                cx = -ax * z;
                cy = -ay * z;
            }
            // Zooming out uses the same two key frames as zooming in, in reverse order.
            if (motion == 1) {
                AddKeyFrame(0, 0, 0, 1, 0, 1, 0, 0);
                AddKeyFrame(1, cx, cy, z, 0, 1, 0, 0);
            } else {
                AddKeyFrame(0, cx, cy, z, 0, 1, 0, 0);
                AddKeyFrame(1, 0, 0, 1, 0, 1, 0, 0);
            }
            break;
        }
        default: {
            const double a = (1 - 2 * Unit()) / 18;  // half turns: within 10 degrees
            AddKeyFrame(0, 0, 0, z, a, 1, 0, 0);
            AddKeyFrame(1, 0, 0, z, -a, 1, 0, 0);
            break;
        }
    }
}

// Builds a tour that starts with the whole picture, visits the faces in turn and ends with the
// whole picture again. Without faces it returns FALSE before touching the existing key frames.
BOOL CAlbumItem::PanZoomFaces() {
    int aspect = 0;
    DetectFaces(TRUE, nullptr, &aspect);
    if (!m_pFaces || m_pFaces->empty())
        return FALSE;
    std::vector<RECT> order;
    if (m_pFaces->size() == 1)
        order = *m_pFaces;
    else
        OrderFaces(*m_pFaces, order);
    int Wv = 0, Hv = 0;
    GetFrameBox(aspect, &Wv, &Hv);
    m_keyFrames.clear();
    AddKeyFrame(0, 0, 0, 1, 0, 1, 0, 0);
    // Spaces the stops evenly between 0 and 1: three faces give steps of 0.25, with stops at 0.25,
    // 0.5 and 0.75.
    const double step = 1.0 / (order.size() + 1);
    double t = step;
    for (const RECT& f : order) {
        const double w = f.right - f.left, h = f.bottom - f.top;
        // Zooms until the face fills half the frame box in its tighter direction. In 800 x 600, a
        // face of 100 x 100 gives min(4, 3) = 3. A face of 20 x 20 would give 15 and is held at 8,
        // the value also used for a rectangle without area.
        const double fit = w > 0 && h > 0 ? std::min(Wv / (2 * w), Hv / (2 * h)) : 8.0;
        const double z = std::clamp(fit, 1.0, 8.0);
        const FramePlacement p = PlaceInFrame(f, z, false, Wv, Hv, m_nFaceWidth, m_nFaceHeight);
        AddKeyFrame(t, p.cx, p.cy, z, 0, 1, 1, 0);
        t += step;
    }
    AddKeyFrame(1, 0, 0, 1, 0, 1, 0, 0);
    return TRUE;
}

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
        // The insertion succeeds only for a path not yet in the map, which keeps the list free of
        // repeats. With a shared map this works across items, otherwise within this item alone.
        if (!name->empty() && map.emplace(*name, 0).second)
            list.push_back(*name);
    }
}

void CAlbumItem::RelinkMediaPaths(const std::map<std::string, std::string>& map) {
    // Each path is looked up once and its replacement is not looked up again, so a map that
    // exchanges two paths works.
    for (std::string* name : {&m_strPath, &m_strMask, &m_strFrame}) {
        auto it = map.find(*name);
        if (it != map.end())
            *name = it->second;
    }
    m_sound.RelinkPath(map);
}

// Field order and types are part of the result: reordering, adding or dropping an update changes
// the digest of unchanged items.
void CAlbumItem::AddToDigest(MD5& md5) const {
    // Reduces a flag to one byte of 0 or 1, so different nonzero values give the same digest.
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
    // Must stay alive during the whole read, as the owner check further down asks which objects
    // are being read.
    ObjectReadScope scope;
    ReadMediaPath(ar, m_strPath);
    m_strMask.clear();
    m_strFrame.clear();
    if (v >= 19) {
        ReadMediaPath(ar, m_strMask);
        ReadMediaPath(ar, m_strFrame);
    }
    // Values that are missing from some older bodies are reset first, so reading into a used item
    // leaves nothing behind from before.
    m_sound.SetFile("", TRUE);
    m_brightness = m_contrast = 0;
    m_nFit = m_nRotation = 0;
    m_bMirror = m_bFlip = m_bAutoLevel = FALSE;
    SetCropRect(0, 0, 1, 1);
    m_pFaces.reset();
    m_nFaceWidth = m_nFaceHeight = 0;
    // Bodies before version 15 have no key frames or trim. Their transition and times go into the
    // legacy fields, the rest gets defaults, and reading ends here.
    if (v < 15) {
        ResetKeyFrames(FALSE);
        m_bLegacy = TRUE;
        ar >> m_strLegacyTransition;
        if (v >= 4) {
            ar >> m_legacyPictureTime >> m_legacyTransitionTime;
        } else {
            // Before version 4 the times were stored as integers, so they are read as such and
            // then converted; reading doubles would take the wrong number of bytes.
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
        // Stands for "to the end of the file", so an old item plays in full.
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
    // Before version 19 a length of 0 also meant the rest of the file. It is turned into -1
    // because GetPlayLength would take 0 as an empty clip.
    if (v < 19 && m_trimLength < 0.000001)
        m_trimLength = -1;
    ar >> m_soundVolume >> m_fadeIn >> m_fadeOut;
    ar >> m_nFit >> m_nRotation >> m_bMirror >> m_bFlip >> m_bAutoLevel;
    ar >> m_brightness >> m_contrast >> m_cropX >> m_cropY >> m_cropW >> m_cropH;
    // A key frame takes 56 bytes, six doubles and two integers (6 * 8 + 2 * 4), which is the size
    // given for checking the count.
    int count = ReadElementCount(ar, 56, "key frames");
    for (int i = 0; i < count; ++i) {
        double time, x, y, scale, opacity, rotation;
        int easing, flag;
        ar >> time >> x >> y >> scale >> opacity >> rotation >> easing >> flag;
        // Opacity is read before rotation but passed after it, to match the parameters. Insertion
        // also sorts the key frames by time, whatever their order in the archive.
        AddKeyFrame(time, x, y, scale, rotation, opacity, easing, flag);
    }
}
