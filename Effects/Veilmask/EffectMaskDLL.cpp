#include "Effects/Veilmask/EffectMaskDLL.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#include <emmintrin.h>

#include "Simdora/CPU.h"

using veilmask::GreyPicture;

namespace {

struct Text {
    int number;
    const char* text;
};
const Text kTexts[] = {
    {101, "方向"},        {102, "前进"},        {103, "后退"},        {104, "柔和"},
    {105, "棋格蒙版"},    {106, "圆型蒙版"},    {107, "碎玻璃蒙版"},  {108, "手型蒙版"},
    {109, "心型蒙版"},    {110, "心型-2 蒙版"}, {111, "线条蒙版"},    {112, "线条-2 蒙版"},
    {113, "彩绘蒙版"},    {114, "彩绘-2 蒙版"}, {115, "图案蒙版"},    {116, "手掌蒙版"},
    {117, "乳浆蒙版"},    {118, "拼图蒙版"},    {119, "放射状蒙版"},  {120, "星型-1 蒙版"},
    {121, "星型-2 蒙版"}, {122, "星型-3 蒙版"}, {123, "星型-4 蒙版"}, {124, "纹理蒙版"},
    {125, "旋转蒙版"},    {126, "旋转-2 蒙版"},
};

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The first ".JPG", else the first ".BMP", else the first ".GIF" must end the name.
bool IsMaskFileName(const std::string& name) {
    const std::string upper = Upper(name);
    for (const char* ext : {".JPG", ".BMP", ".GIF"}) {
        const std::size_t at = upper.find(ext);
        if (at != std::string::npos)
            return at + 4 == upper.size();
    }
    return false;
}

std::string LibraryFolder();

// The "Masks" folder beside the library (its name matched without case) and
// its picture files, sorted by name without case as Windows lists them.
std::vector<std::string> ListMaskFiles() {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    const std::string folder = LibraryFolder();
    std::error_code ec;
    fs::path masks;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (Upper(name) == "MASKS" && it->is_directory(kind) && (masks.empty() || name == "Masks"))
            masks = it->path();
    }
    if (masks.empty())
        return files;
    std::vector<std::pair<std::string, std::string>> found;  // upper-cased name, name
    for (fs::directory_iterator it(masks, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (IsMaskFileName(name) && !it->is_directory(kind))
            found.emplace_back(Upper(name), name);
    }
    std::sort(found.begin(), found.end());
    for (const auto& [upper, name] : found)
        files.push_back((masks / name).string());
    return files;
}

struct MaskLists {
    std::vector<int> resources;
    std::vector<std::string> files;
};

// Built at the first call of either export; files added later are seen at
// the next load of the library.
const MaskLists& Lists() {
    static const MaskLists lists{veilmask::BuiltInMasks(), ListMaskFiles()};
    return lists;
}

std::string LibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Lists), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

const char* VeilmaskText(int number) {
    for (const Text& t : kTexts)
        if (t.number == number)
            return t.text;
    return nullptr;
}

// ---- the transition ----

CEffectMaskDLL::CEffectMaskDLL(const char* name, int displayName)
    : CFramePairEffect(name, displayName, VeilmaskText) {
    const char* directions[] = {VeilmaskText(102), VeilmaskText(103)};
    AddSetting()->FillChoice("Direction", VeilmaskText(101), 0, directions, 2);
    AddSetting()->FillRange("Softness", VeilmaskText(104), 5, 0, 10);
}

bool CEffectMaskDLL::MakePicture() {
    if (m_picture == nullptr) {
        try {
            m_picture = CreateMaskBitmap();
        } catch (const std::bad_alloc&) {
            m_picture.reset();
        }
    }
    return m_picture != nullptr;
}

const EffectBitmap* CEffectMaskDLL::GetBitmap() {
    if (m_thumb.bits != nullptr)
        return &m_thumb;
    if (!MakePicture())
        return nullptr;
    const GreyPicture& p = *m_picture;
    m_thumbPixels.resize(p.pixels.size() * 4);
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        const BYTE g = p.pixels[i];
        m_thumbPixels[4 * i] = m_thumbPixels[4 * i + 1] = m_thumbPixels[4 * i + 2] = g;
        m_thumbPixels[4 * i + 3] = 255;
    }
    m_thumb = EffectBitmap{p.width, p.height, p.width * 4, m_thumbPixels.data()};
    return &m_thumb;
}

void CEffectMaskDLL::SetSize(int width, int height) {
    if (width == m_width && height == m_height)
        return;
    CFramePairEffect::SetSize(width, height);
    if (!MakePicture() || width <= 0 || height <= 0) {
        std::vector<BYTE>().swap(m_mask);
        return;
    }
    const GreyPicture& p = *m_picture;
    m_mask.assign(static_cast<std::size_t>(width) * height, 0);
    if (p.width == width && p.height == height)
        std::copy(p.pixels.begin(), p.pixels.end(), m_mask.begin());
    else
        CCPU::ippiResize_8u_C1R(p.pixels.data(), IppiSize{p.width, p.height}, p.width,
                                IppiRect{0, 0, p.width, p.height}, m_mask.data(), width,
                                IppiSize{width, height}, static_cast<double>(width) / p.width,
                                static_cast<double>(height) / p.height, IPPI_INTER_LINEAR);
    // Level 0 would show the new picture at t = 0, on the first frame of a
    // run (and the old one on the last frame of a backward run): it changes
    // with level 1 instead.
    std::replace(m_mask.begin(), m_mask.end(), BYTE{0}, BYTE{1});
}

namespace {

// One pixel by its mask level g at t: the old picture below the soft band,
// the new one from g on, a fade of the colours inside it (alpha kept).
inline void MaskPixel(int g, int t, int soft, const BYTE* f, const BYTE* o, BYTE* d) {
    const int low = g * (10 - soft) / 10;
    if (t < low) {
        std::memcpy(d, f, 4);
    } else if (t < g) {
        const float k = static_cast<float>(t - low) / static_cast<float>(g - low);
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<BYTE>(f[c] + (o[c] - f[c]) * k);
    } else {
        std::memcpy(d, o, 4);
    }
}

// Four pixels of the soft band: the colours faded by k, one factor a pixel,
// in the same single-precision steps as MaskPixel; alpha is d's.
inline __m128i Fade4(__m128i a, __m128i b, __m128i d, __m128 k) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a16[2] = {_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero)};
    const __m128i b16[2] = {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
    __m128i r[4];
    for (int j = 0; j < 4; ++j) {
        const __m128i f =
            (j & 1) ? _mm_unpackhi_epi16(a16[j / 2], zero) : _mm_unpacklo_epi16(a16[j / 2], zero);
        const __m128i o =
            (j & 1) ? _mm_unpackhi_epi16(b16[j / 2], zero) : _mm_unpacklo_epi16(b16[j / 2], zero);
        const __m128 kj = j == 0   ? _mm_shuffle_ps(k, k, 0x00)
                          : j == 1 ? _mm_shuffle_ps(k, k, 0x55)
                          : j == 2 ? _mm_shuffle_ps(k, k, 0xAA)
                                   : _mm_shuffle_ps(k, k, 0xFF);
        r[j] = _mm_cvttps_epi32(
            _mm_add_ps(_mm_cvtepi32_ps(f), _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(o, f)), kj)));
    }
    const __m128i faded =
        _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(alpha, faded), _mm_and_si128(alpha, d));
}

// Sixteen pixels as MaskPixel draws them: each a copy of the old or the new
// picture's pixel, or a fade inside the soft band.
inline void Mask16(const BYTE* m, __m128i t, __m128i keep, const BYTE* f, const BYTE* o, BYTE* d) {
    const __m128i zero = _mm_setzero_si128(), tenth = _mm_set1_epi16(6554);
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
    const __m128i g16[2] = {_mm_unpacklo_epi8(g, zero), _mm_unpackhi_epi8(g, zero)};
    // g * (10 - soft) / 10 for products up to 2550, exactly.
    const __m128i low16[2] = {_mm_mulhi_epu16(_mm_mullo_epi16(g16[0], keep), tenth),
                              _mm_mulhi_epu16(_mm_mullo_epi16(g16[1], keep), tenth)};
    const __m128i old16[2] = {_mm_cmpgt_epi16(low16[0], t), _mm_cmpgt_epi16(low16[1], t)};
    const __m128i band16[2] = {_mm_andnot_si128(old16[0], _mm_cmpgt_epi16(g16[0], t)),
                               _mm_andnot_si128(old16[1], _mm_cmpgt_epi16(g16[1], t))};
    const __m128i t32 = _mm_unpacklo_epi16(t, zero);
    for (int i = 0; i < 4; ++i) {
        auto wide = [&](const __m128i* v) {
            return (i & 1) ? _mm_unpackhi_epi16(v[i / 2], v[i / 2])
                           : _mm_unpacklo_epi16(v[i / 2], v[i / 2]);
        };
        const __m128i old = wide(old16), band = wide(band16);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 16 * i));
        __m128i r = _mm_or_si128(_mm_and_si128(old, a), _mm_andnot_si128(old, b));
        if (_mm_movemask_epi8(band) != 0) {
            auto level = [&](const __m128i* v) {
                return (i & 1) ? _mm_unpackhi_epi16(v[i / 2], zero)
                               : _mm_unpacklo_epi16(v[i / 2], zero);
            };
            const __m128i gi = level(g16), lowi = level(low16);
            // Lanes outside the band may divide by zero; they are not taken.
            const __m128 k = _mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(t32, lowi)),
                                        _mm_cvtepi32_ps(_mm_sub_epi32(gi, lowi)));
            const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * i));
            r = _mm_or_si128(_mm_andnot_si128(band, r), _mm_and_si128(band, Fade4(a, b, was, k)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * i), r);
    }
}

}  // namespace

// Where the time goes: one pass over the pixels, sixteen at a time: two
// compares of their mask levels pick the old or the new pixel, and four
// pixels with any in the soft band take a division and the fade of their
// colours in single precision.
int CEffectMaskDLL::RenderFrame(int frame, BYTE* dst, int ds, const BYTE* from, int fs,
                                const BYTE* to, int ts, int bottomUp) {
    const int w = m_width, h = m_height;
    if (m_mask.size() != static_cast<std::size_t>(w) * h || m_mask.empty())
        return -1;
    int t = static_cast<int>(frame * 255.0 / static_cast<unsigned>(m_frames - 1) + 0.5);
    if (Value("Direction") == 1) {
        t = 255 - t;
        std::swap(from, to);
        std::swap(fs, ts);
    }
    const int soft = Value("Softness");
    // The mask is top-down like its picture: bottom-up frames take its rows
    // from the last one up, each left to right, so the mask shows as drawn.
    const std::ptrdiff_t maskStep = bottomUp ? -w : w;
    const BYTE* m =
        bottomUp ? m_mask.data() + static_cast<std::ptrdiff_t>(h - 1) * w : m_mask.data();
    // Levels and t within 16 bits, products within the exact tenth.
    const bool vector = soft >= 0 && soft <= 10 && t >= -32768 && t <= 32767;
    const __m128i tv = _mm_set1_epi16(static_cast<short>(vector ? t : 0));
    const __m128i keep = _mm_set1_epi16(static_cast<short>(vector ? 10 - soft : 0));
    for (int y = 0; y < h; ++y, m += maskStep) {
        const BYTE* f = from + static_cast<std::ptrdiff_t>(y) * fs;
        const BYTE* o = to + static_cast<std::ptrdiff_t>(y) * ts;
        BYTE* d = dst + static_cast<std::ptrdiff_t>(y) * ds;
        int x = 0;
        if (vector)
            for (; x + 16 <= w; x += 16)
                Mask16(m + x, tv, keep, f + 4 * x, o + 4 * x, d + 4 * x);
        for (; x < w; ++x)
            MaskPixel(m[x], t, soft, f + 4 * x, o + 4 * x, d + 4 * x);
    }
    return 0;
}

// ---- built-in masks and mask files ----

CEffectMaskRsrc::CEffectMaskRsrc(const char* name, int number)
    : CEffectMaskDLL(name, 0), m_number(number) {}

std::unique_ptr<GreyPicture> CEffectMaskRsrc::CreateMaskBitmap() {
    auto picture = std::make_unique<GreyPicture>();
    if (!veilmask::DrawBuiltInMask(m_number, *picture))
        return nullptr;
    return picture;
}

CEffectMaskFile::CEffectMaskFile(const char* name, std::string path)
    : CEffectMaskDLL(name, 0), m_path(std::move(path)) {}

// A mask picture is a few hundred KiB; anything past this is no mask, and
// reading it whole would take the host's memory.
constexpr std::size_t kMaxMaskFileBytes = std::size_t(64) << 20;

std::unique_ptr<GreyPicture> CEffectMaskFile::CreateMaskBitmap() {
    std::string reason;
    std::vector<std::uint8_t> data;
    if (std::FILE* file = std::fopen(m_path.c_str(), "rb")) {
        std::uint8_t buf[65536];
        for (std::size_t n; reason.empty() && (n = std::fread(buf, 1, sizeof buf, file)) > 0;) {
            if (data.size() + n > kMaxMaskFileBytes)
                reason = "the file is larger than the 64 MiB a mask may have";
            else
                data.insert(data.end(), buf, buf + n);
        }
        if (reason.empty() && std::ferror(file))
            reason = "read error";
        std::fclose(file);
    } else {
        reason = std::strerror(errno);
    }
    auto picture = std::make_unique<GreyPicture>();
    if (reason.empty() && veilmask::DecodeMaskPicture(data, *picture, reason))
        return picture;
    // Once per effect: the host may ask for the picture again and again.
    if (!m_logged)
        std::fprintf(stderr, "Veilmask: mask %s skipped: %s\n", m_path.c_str(), reason.c_str());
    m_logged = true;
    return nullptr;
}

// ---- exports ----

EFFECT_EXPORT int GetNumEffects() {
    const MaskLists& lists = Lists();
    return static_cast<int>(lists.resources.size() + lists.files.size());
}

EFFECT_EXPORT IEffect* CreateEffect(int index) {
    try {
        const MaskLists& lists = Lists();
        if (index < 0)
            return nullptr;
        const std::size_t i = static_cast<std::size_t>(index);
        if (i < lists.resources.size()) {
            const int number = lists.resources[i];
            return new (std::nothrow) CEffectMaskRsrc(VeilmaskText(number), number);
        }
        if (i - lists.resources.size() < lists.files.size()) {
            const std::string& path = lists.files[i - lists.resources.size()];
            const std::size_t slash = path.find_last_of("/\\");
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            return new (std::nothrow) CEffectMaskFile(name.c_str(), path);
        }
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}
