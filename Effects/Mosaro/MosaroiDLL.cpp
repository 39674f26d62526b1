/*
 * Keeps an ordered list of picture sources and turns it into either key-frame settings or composed
 * frames. For settings, GetKeyFrameSettings collects the records MakeKeyFrames yields for each
 * picture and caches the array by picture count. For frames, Render checks its inputs and calls
 * Draw; the placing helpers set a source's placement before blending its image, so later pictures
 * cover earlier ones. The layouts are plain arithmetic on an index, an angle or random draws.
 */
#include "Effects/Mosaro/MosaroiDLL.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <new>

#include "Effects/WinRand.h"
#include "Simdora/CPU.h"

// ---- random generator ----

namespace mosaro {

namespace {
thread_local bool t_seeded = false;
}

void Srand(std::uint32_t seed) {
    winrand::Seed(seed);
    // Set for explicit seeds too, so the next Rand() on this thread continues the chosen sequence
    // instead of reseeding from the clock.
    t_seeded = true;
}

void SeedWithTime() {
    Srand(static_cast<std::uint32_t>(std::time(nullptr)));
}

int Rand() {
    // Threads started after the library was loaded are seeded on first use.
    if (!t_seeded)
        SeedWithTime();
    return winrand::Next();
}

// ---- layouts ----

Place GridPlace(int j, int n) {
    // The smallest d whose square reaches n. For n = 5, d is 3 and rows is 2, so picture 4 lands
    // in column 1 of row 1 with scale 1/3, x 0 and y -0.25.
    int d = 1;
    while (d * d < n)
        ++d;
    const int rows = (n + d - 1) / d;
    Place p;
    p.scale = 1.0 / d;
    p.x = (1.0 / d) * (j % d) + (0.5 / d - 0.5);
    p.y = (0.5 - 0.5 / rows) - (1.0 / rows) * (j / d);
    return p;
}

Place FanAngle(double t, double scale) {
    Place p;
    p.rotation = t;
    p.x = std::sin(-t * M_PI) / 2;
    p.y = std::cos(t * M_PI) / 2 - 0.5;
    p.scale = scale;
    return p;
}

Place FanPlace(int a, int n, double spread, double scale) {
    // Runs from spread for card 0 down to -spread for the last: n = 5 and spread 0.25 give cards
    // 0, 2 and 4 the angles 0.25, 0 and -0.25. A single card takes 0, as n - 1 would divide by
    // zero.
    const double t = n < 2 ? 0.0 : (n - a - 1) * 2 * spread / (n - 1) - spread;
    return FanAngle(t, scale);
}

Place RandomPlace(double smin, double smax) {
    Place p;
    p.scale = smin + Rand() * (smax - smin) / 32767;
    // c is the lowest centre that keeps the scaled picture inside and m the room to move: scale
    // 0.4 gives -0.3 and 0.6, so centres span -0.3 to 0.3.
    const double m = 1 - p.scale, c = p.scale / 2 - 0.5;
    p.x = c + Rand() * m / 32767;
    p.y = c + Rand() * m / 32767;
    return p;
}

}  // namespace mosaro

// ---- common operations ----

CPictureEffect::CPictureEffect(const char* name, int displayName, int minPictures, int maxPictures)
    : TEffectCommon(name, displayName, mosaro::Text),
      m_minPictures(minPictures),
      m_maxPictures(maxPictures) {}

int CPictureEffect::Reset() {
    m_width = m_height = m_frames = 0;
    m_pictures.clear();
    return 0;
}

void CPictureEffect::GetPictureRange(int* min, int* max) {
    if (min != nullptr)
        *min = m_minPictures;
    if (max != nullptr)
        *max = m_maxPictures;
}

int CPictureEffect::GetPreferredPictureCount() {
    int lo = 0, hi = 0;
    GetPictureRange(&lo, &hi);
    // A negative maximum means no upper limit. A range of 2 to 5 gives 4, the midpoint rounded up;
    // 1 to -1 skips this and gives 4 below.
    if (hi >= 0)
        return (lo + hi + 1) / 2;
    return lo < 5 ? 4 : lo;
}

int CPictureEffect::InsertPicture(int after, IMosaroiSrc* source) {
    try {
        // An index past the end appends: the list keeps every picture.
        if (after < 0 || after >= GetPictureCount()) {
            // A negative index appends as well, so an insertion after picture 0 lands at index 1
            // and the front is never displaced.
            m_pictures.push_back(source);
            return GetPictureCount() - 1;
        }
        m_pictures.insert(std::next(m_pictures.begin(), after + 1), source);
        return after + 1;
    } catch (const std::bad_alloc&) {
        return -1;  // never the index the host expects
    }
}

BOOL CPictureEffect::ReplacePicture(int index, IMosaroiSrc* source) {
    if (index < 0 || index >= GetPictureCount())
        return 0;
    *std::next(m_pictures.begin(), index) = source;
    return 1;
}

BOOL CPictureEffect::RemovePicture(int index) {
    if (index < 0 || index >= GetPictureCount())
        return 0;
    m_pictures.erase(std::next(m_pictures.begin(), index));
    return 1;
}

// ---- key-frame effects ----

CEffKf::~CEffKf() {
    delete[] m_cache;
}

CEffectSetting* CEffKf::GetSettings(int* count) {
    return GetKeyFrameSettings(GetPictureCount(), count);
}

CEffectSetting* CEffKf::GetKeyFrameSettings(int pictures, int* count) {
    if (count != nullptr)
        *count = pictures > 0 ? pictures : 0;
    if (pictures < 1)
        return nullptr;
    // The same count keeps the array, so random key frames keep their values.
    if (m_cache != nullptr && pictures == m_cacheCount)
        return m_cache;
    CEffectSetting* made = new (std::nothrow) CEffectSetting[static_cast<std::size_t>(pictures)];
    if (made == nullptr) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    try {
        for (int i = 0; i < pictures; ++i) {
            int keys = 0;
            KeyFrame* records = MakeKeyFrames(i, pictures, &keys);
            // A picture without records keeps its default setting, so entry i still belongs to
            // picture i.
            if (records != nullptr && keys > 0) {
                made[i].SetKey("KeyFrames");
                made[i].SetLabel("Key Frames");
                made[i].m_nValue = made[i].m_nDefault = 0;
                made[i].SetKeyFrames(records, keys);
            }
            delete[] records;
        }
    } catch (const std::bad_alloc&) {
        delete[] made;
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    // The old array goes only once the new one is complete, so running out of memory above leaves
    // cache and count matching. Pointers returned for the previous count end here.
    delete[] m_cache;
    m_cache = made;
    m_cacheCount = pictures;
    return m_cache;
}

// ---- self-composing effects ----

CEffectSetting* CMosaroiDLL::GetSettings(int* count) {
    if (count != nullptr)
        *count = m_hasSetting ? 1 : 0;
    return m_hasSetting ? &m_setting : nullptr;
}

int CMosaroiDLL::Render(int frame, void* dst, int dstStride) {
    if (m_pictures.empty() || m_frames <= 0 || frame < 0 || dst == nullptr || m_width <= 0 ||
        m_height <= 0)
        return 0;
    Draw(frame, static_cast<BYTE*>(dst), dstStride);
    return 0;
}

void CMosaroiDLL::Compose(IMosaroiSrc* source, int frame, BYTE* dst, int dstStride) const {
    void* bits = nullptr;
    int stride = 0;
    EffectRect r{0, 0, 0, 0};
    if (!source->GetImage(frame, &bits, &stride, &r) || bits == nullptr)
        return;
    // The host's rectangle lies in the frame; one that does not is cut to
    // it, so nothing outside the destination is written.
    const bool bottomUp = dstStride < 0;
    // A negative stride marks bottom-up rows, with dst at the lowest address, so both strides are
    // negated to walk upwards through memory.
    const int step = bottomUp ? -dstStride : dstStride;
    const int srcStep = bottomUp ? -stride : stride;
    const BYTE* src = static_cast<const BYTE*>(bits);
    const int left = std::max(r.left, 0), right = std::min(r.right, m_width);
    const int top = std::max(r.top, 0), bottom = std::min(r.bottom, m_height);
    if (right <= left || bottom <= top)
        return;
    // The source's first row in memory is the rectangle's top row (top-down)
    // or its bottom row (bottom-up); skip what was cut on that side.
    const int skipRows = bottomUp ? r.bottom - bottom : top - r.top;
    src += static_cast<std::ptrdiff_t>(skipRows) * srcStep + 4 * std::ptrdiff_t(left - r.left);
    // In a bottom-up frame of height 100, a rectangle ending at 80 starts at memory row 20.
    BYTE* out = dst + static_cast<std::ptrdiff_t>(bottomUp ? m_height - bottom : top) * step +
                4 * std::ptrdiff_t(left);
    // The frame is both background and result, so the blend happens in place.
    CCPU::ippiAlphaComp_8u_AC4R(src, srcStep, out, step, out, step,
                                IppiSize{right - left, bottom - top}, ippAlphaOverPremul);
}

void CMosaroiDLL::PlaceGrid(double rotation, double opacity, BYTE* dst, int dstStride, int frame,
                            IMosaroiSrc* skip) const {
    const int n = static_cast<int>(m_pictures.size());
    int j = 0;
    for (IMosaroiSrc* source : m_pictures) {
        // The skipped picture still uses up its cell and is placed; only its composing is left
        // out.
        const mosaro::Place p = mosaro::GridPlace(j++, n);
        source->SetPlacement(p.scale, p.scale, p.x, p.y, rotation, opacity);
        if (dst != nullptr && source != skip)
            Compose(source, frame, dst, dstStride);
    }
}

void CMosaroiDLL::PlaceRandom(double smin, double smax, double rmin, double rmax, BYTE* dst,
                              int dstStride, int frame) const {
    for (IMosaroiSrc* source : m_pictures) {
        // The draws stay in the order scale, x, y, rotation, and happen without a destination too;
        // reordering them would change the layout a seed gives.
        const double scale = smin + (smax - smin) * mosaro::Rand() / 32767;
        const double m = 1 - scale, c = scale / 2 - 0.5;
        const double x = c + m * mosaro::Rand() / 32767;
        const double y = c + m * mosaro::Rand() / 32767;
        const double rotation = rmin + (rmax - rmin) * mosaro::Rand() / 32767;
        source->SetPlacement(scale, scale, x, y, rotation, 1);
        if (dst != nullptr)
            Compose(source, frame, dst, dstStride);
    }
}
