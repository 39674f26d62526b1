/*
 * Reads still pictures from project bodies of several ages and turns their old crop data into key
 * frames. Serialize takes either crop rectangles or a region list, depending on the body version.
 * Regions become key frames at once, while rectangles only clear m_bConverted and wait for
 * ConvertOldCrop, which needs the picture size and the times. Both routes fill m_regions and end
 * in RegionsToKeyFrames. InitFromLegacy fills an item from a separate, older record instead, and
 * CopyFrom copies the old data only between items of the same kind.
 */
#include "core/model/Image.h"

#include <algorithm>

#include "core/model/Image000.h"
#include "core/model/ModelUtil.h"
#include "services/Settings.h"
#include "platform/mfc/Archive.h"

using pixvane::model::CheckBodyVersion;
using pixvane::model::ReadElementCount;

IMPLEMENT_SERIAL(CImage, CAlbumItem, 0)
IMPLEMENT_SERIAL(CImageSamp, CImage, 0)

namespace {
bool IsZeroRect(const RECT& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

void ReadRect(CArchive& ar, RECT& r) {
    int l, t, rt, b;
    ar >> l >> t >> rt >> b;
    r = RECT{l, t, rt, b};
}
}  // namespace

void CImage::CopyImage(const CImage& other) {
    m_regions = other.m_regions;
    m_bConverted = other.m_bConverted;
    m_crLegacyBackground = other.m_crLegacyBackground;
    m_legacyStart = other.m_legacyStart;
    m_legacyEnd = other.m_legacyEnd;
    m_legacyCaptions = other.m_legacyCaptions;
}

void CImage::CopyFrom(const CAlbumItem& other) {
    if (this == &other)
        return;
    CopyBase(other);
    // Equal kinds make the downcast valid; from another kind, a CImageSamp for instance, only the
    // base part is taken.
    if (other.GetKind() == GetKind())
        CopyImage(static_cast<const CImage&>(other));
}

void CImageSamp::CopyFrom(const CAlbumItem& other) {
    if (this == &other)
        return;
    CopyBase(other);
    if (other.GetKind() == GetKind()) {
        const auto& sample = static_cast<const CImageSamp&>(other);
        CopyImage(sample);
        m_nNumber = sample.m_nNumber;
        m_nPicture = sample.m_nPicture;
    }
}

void CImage::InitFromLegacy(const CImage000& record) {
    SetFilePath(record.GetPath());
    int p = 0, t = 0;
    record.GetTimes(&p, &t);
    // Swaps the two special values and leaves the rest: 0 becomes -1, -1 becomes 0, 500 stays 500.
    auto remap = [](int x) { return x == 0 ? -1 : (x == -1 ? 0 : x); };
    m_legacyPictureTime = remap(p);
    m_legacyTransitionTime = remap(t);
    m_strLegacyTransition = record.GetTransition();
    m_bLegacy = TRUE;
    // The record's crop rectangle is kept but, as before, not converted.
    const RECT& r = record.GetRect();
    if (r.right - r.left > 0 && r.bottom - r.top > 0)
        m_legacyStart = r;
    ClearLegacyCaptions();
    for (const auto& caption : record.GetCaptions())
        AddLegacyCaption(caption.text, caption.x, caption.y);
}

void CImage::Serialize(CArchive& ar) {
    CAlbumItem::Serialize(ar);
    if (ar.IsStoring())
        return;
    int background = GetSettingInt("ImgBkColor", 0);
    double v = CheckBodyVersion(ar, "picture");
    // From version 15 on nothing follows the base part, so reading further would eat into the next
    // object.
    if (v >= 15)
        return;
    if (v >= 11) {
        int ignored;
        ar >> ignored;
    }
    if (v < 12) {
        ReadRect(ar, m_legacyStart);
        // Bodies before version 10 hold one rectangle. Making both equal gives a still crop, as
        // ConvertOldCrop adds no second region for equal ones.
        if (v < 10)
            m_legacyEnd = m_legacyStart;
        else
            ReadRect(ar, m_legacyEnd);
        if (!IsZeroRect(m_legacyStart) || !IsZeroRect(m_legacyEnd))
            m_bConverted = FALSE;
    } else {
        // One region takes 28 bytes: an int, two floats and two doubles, 4 + 8 + 16.
        int n = ReadElementCount(ar, 28, "crop regions");
        m_regions.Clear();
        for (int i = 0; i < n; ++i) {
            int zoom;
            float x, y;
            double hold, move;
            ar >> zoom >> x >> y >> hold >> move;
            m_regions.Add(x, y, zoom, hold, move);
        }
        if (n > 0)
            RegionsToKeyFrames();
    }
    int c = ReadElementCount(ar, 9, "picture captions");
    ClearLegacyCaptions();
    for (int i = 0; i < c; ++i) {
        std::string text;
        int x, y;
        ar >> text >> x >> y;
        AddLegacyCaption(text, x, y);
    }
    m_crLegacyBackground = 0;
    if (v >= 10) {
        int colour;
        ar >> colour;
        // A negative colour stands for the ImgBkColor setting, which is 0 by default.
        m_crLegacyBackground = static_cast<COLORREF>(colour < 0 ? background : colour);
    }
}

void CImage::ConvertOldCrop(int width, int height, double T, double P, double N) {
    if (!m_bConverted) {
        m_regions.Clear();
        if (!IsZeroRect(m_legacyStart) || !IsZeroRect(m_legacyEnd)) {
            RectToRegion(m_legacyStart, width, height, 0);
            const RECT& s = m_legacyStart;
            const RECT& e = m_legacyEnd;
            if (s.left != e.left || s.top != e.top || s.right != e.right || s.bottom != e.bottom)
                RectToRegion(m_legacyEnd, width, height, m_legacyPictureTime);
        }
        if (m_regions.GetCount() == 2)
            InterpolateRegions(T, P, N);
        m_bConverted = TRUE;
    }
    RegionsToKeyFrames();
}

void CImage::RectToRegion(const RECT& rect, int width, int height, double move) {
    long long l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    long long W = width, H = height;
    int zoom = 100;
    double x = 0, y = 0;
    if (!IsZeroRect(rect) && W > 0 && H > 0) {
        // Takes the smaller of the width and height shares in percent: a 400 x 300 crop of an 800
        // x 600 picture gives 50. Above 100 the whole-picture defaults stay, and below 10 the zoom
        // is raised to 10. The 64-bit values keep the products from overflowing.
        long long z = (r - l) < W * (b - t) / H ? (r - l) * 100 / W : (b - t) * 100 / H;
        if (z <= 100) {
            x = static_cast<double>(l + r - W) * 100 / static_cast<double>(W);
            y = static_cast<double>(t + b - H) * 100 / static_cast<double>(H);
            zoom = static_cast<int>(std::max(z, 10LL));
        }
    }
    // The old limit is 0.9 although the values are percentages.
    x = std::clamp(x, -0.9, 0.9);
    y = std::clamp(y, -0.9, 0.9);
    m_regions.Add(static_cast<float>(x), static_cast<float>(y), zoom, 0, move);
}

// Replaces both ends with the points the pan has reached when the picture time starts and ends, as
// the pan spans all three times. With T 2, P 6 and N 2 the fractions are 0.2 and 0.8, so zooms 100
// and 50 become 90 and 60.
void CImage::InterpolateRegions(double T, double P, double N) {
    double m = T + P + N;
    if (m_regions.GetCount() < 2 || !(m > 0))
        return;
    float x0, y0, x1, y1;
    int z0 = m_regions.Get(0, &x0, &y0);
    int z1 = m_regions.Get(1, &x1, &y1);
    auto at = [&](double f, float* x, float* y) {
        *x = static_cast<float>(x0 + (x1 - x0) * f);
        *y = static_cast<float>(y0 + (y1 - y0) * f);
        return static_cast<int>(z0 + (z1 - z0) * f);
    };
    float ax, ay, bx, by;
    int za = at(T / m, &ax, &ay);
    int zb = at((T + P) / m, &bx, &by);
    // The negative times make RegionsToKeyFrames fall back to even spacing, which puts the two
    // frames at 0 and 1.
    m_regions.Set(0, ax, ay, za, -2, -2);
    m_regions.Set(1, bx, by, zb, -2, -2);
}

void CImage::RegionsToKeyFrames() {
    int count = m_regions.GetCount();
    // Without regions the existing key frames must survive, so this comes before the reset.
    if (count == 0)
        return;
    ResetKeyFrames(TRUE);
    float x, y;
    if (count == 1) {
        int z = std::max(m_regions.Get(0, &x, &y), 1);
        AddKeyFrame(0, x / 100.0, y / 100.0, 100.0 / z, 0, 1, 0, 0);
        AddKeyFrame(1, x / 100.0, y / 100.0, 100.0 / z, 0, 1, 0, 0);
        return;
    }
    double total = m_regions.GetTotalTime();
    // With no times stored, three regions step by 0.5 and land at 0, 0.5 and 1.
    double step = 1.0 / (count - 1);
    double b = 0;
    bool uneven = false;
    for (int i = 0; i < count; ++i) {
        int z = std::max(m_regions.Get(i, &x, &y), 1);
        if (i > 0) {
            double m = m_regions.GetMoveTime(i);
            // Without a total time the regions are spaced evenly too.
            if (m < 0 || !(total > 0)) {
                m = step;
                uneven = true;
            }
            b += m;
        }
        // Zoom 50 with x and y both 20 gives scale 2, kx -0.2 and ky 0.2.
        double kx = x / (-2.0 * z), ky = y / (2.0 * z), scale = 100.0 / z;
        double time = i == 0 ? 0.0 : (uneven ? b : b / total);
        AddKeyFrame(time, kx, ky, scale, 0, 1, 0, 0);
        double h = m_regions.GetHoldTime(i);
        // A hold adds a second, identical frame at its end, so the view rests between the two.
        if (h > 0) {
            b += h;
            AddKeyFrame(uneven ? b : b / total, kx, ky, scale, 0, 1, 0, 0);
        }
    }
    RemoveCloseKeyFrames(0.01);
}
