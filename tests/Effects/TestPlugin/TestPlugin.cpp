// An effect library for the host's tests, built like a real plug-in from the
// shared interface header only. It offers one effect of each kind, a
// key-frame effect, an index that yields no object and an effect whose name
// fills the host's buffer, and counts its live and released objects.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Effects/IEffect.h"

namespace {

// Both arrays are indexed by kind, 0 to 2, which Base takes as a template argument. g_live rises
// in Base's constructor and falls in its destructor, while g_released rises in Release alone, so
// an object ended in any other way lowers the first without raising the second.
int g_live[3];
int g_released[3];

// Copies at most 256 bytes, however large the buffer. The 300-letter name fills a buffer of 256
// and gets no terminator; with a len of 300 it is cut to 256 bytes and buf[256] ends it. len must
// not be negative.
void CopyName(const std::string& name, char* buf, int len) {
    const std::size_t n = std::min<std::size_t>(name.size(), len < 256 ? len : 256);
    std::memcpy(buf, name.data(), n);
    if (n < static_cast<std::size_t>(len))
        buf[n] = '\0';  // no terminator when the name fills the buffer
}

template <class Interface, int Kind>
class Base : public Interface {
public:
    Base(const char* name, const char* display) : m_name(name), m_display(display) {
        ++g_live[Kind];
    }
    ~Base() { --g_live[Kind]; }
    // The object must come from new, as CreateEffect makes it, and is gone when this returns.
    void Release() override {
        ++g_released[Kind];
        delete this;
    }

    int GetKind() override { return Kind; }
    char* GetName(char* buf, int len) override {
        CopyName(m_name, buf, len);
        return buf;
    }
    int GetDisplayName(char* buf, int len) override {
        if (m_display.empty()) {
            GetName(buf, len);
            return static_cast<int>(std::strlen(buf));
        }
        // One byte is held back for the terminator: "Fade" with a len of 3 becomes "Fa" and
        // returns 2. The cut counts bytes, so it can fall inside a multi-byte character. len must
        // be at least 1.
        const int n = std::min(static_cast<int>(m_display.size()), len - 1);
        std::memcpy(buf, m_display.data(), static_cast<std::size_t>(n));
        buf[n] = '\0';
        return n;
    }
    // Hands out the object's own array, not a copy, so values the caller writes stay with this
    // effect and the pointer ends with it. With no settings the result is null and the count 0.
    CEffectSetting* GetSettings(int* count) override {
        *count = m_count;
        return m_count > 0 ? m_settings : nullptr;
    }
    // Caption is the one class that keeps this version, since it draws through RenderFrame; the
    // others override it.
    int Render(int, void*, int) override { return 0; }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    void GetSize(int* w, int* h) override {
        *w = m_width;
        *h = m_height;
    }
    int GetFrameCount() override { return m_frames; }
    void SetSize(int w, int h) override {
        m_width = w;
        m_height = h;
    }
    void SetFrameCount(int n) override { m_frames = n; }
    // Clears the size and frame count only. Settings, a transition's sources and a grid's pictures
    // stay as they were.
    int Reset() override {
        m_width = m_height = m_frames = 0;
        return 0;
    }

protected:
    std::string m_name, m_display;
    int m_width = 0, m_height = 0, m_frames = 0;
    // Room for the largest table, Fade's two records; m_count tells how many of them GetSettings
    // reports.
    CEffectSetting m_settings[2];
    int m_count = 0;
};

// A cross-fade, driven as every transition is.
class Fade : public Base<IVeilshiftDLL, 0> {
public:
    Fade(const char* name, const char* display) : Base(name, display) {
        static const char* const kModes[] = {"Normal", "Fade to Black", "Fade to White"};
        m_settings[0].FillChoice("FadeMode", "Fade Mode", 0, kModes, 3);
        m_settings[1].FillRange("Softness", "Softness", 5, 0, 10);
        m_count = 2;
    }
    void SetSources(IVeilshiftSrc* from, IVeilshiftSrc* to) override {
        m_from = from;
        m_to = to;
    }
    void Begin() override {}
    int Render(int frame, void* dst, int dstStride) override {
        void *from = nullptr, *to = nullptr;
        int fromStride = 0, toStride = 0;
        // Result 1 means nothing was drawn, because a source is missing or gave no frame.
        if (m_from == nullptr || m_to == nullptr || !m_from->GetFrame(&from, &fromStride) ||
            !m_to->GetFrame(&to, &toStride))
            return 1;
        // The sign of the old picture's stride stands for all three buffers, so they must share
        // one row order. With negative strides each pointer is at the first row in memory;
        // flipping all three lets RenderFrame walk upwards through memory, and since each byte is
        // blended with its counterpart, row order does not affect the result.
        const int bottomUp = fromStride < 0 ? 1 : 0;
        if (bottomUp) {
            fromStride = -fromStride;
            toStride = -toStride;
            dstStride = -dstStride;
        }
        return RenderFrame(frame, static_cast<BYTE*>(dst), dstStride, static_cast<BYTE*>(from),
                           fromStride, static_cast<BYTE*>(to), toStride, bottomUp);
    }
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int) override {
        // Dividing by one less than the frame count makes the last frame exactly the new picture.
        // A run of one frame uses 1, which avoids a division by zero and shows the old picture.
        const int span = m_frames > 1 ? m_frames - 1 : 1;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width * 4; ++x) {
                const int a = from[y * fromStride + x], b = to[y * toStride + x];
                // Multiplying before dividing keeps the fraction: from 100 to 200 over 5 frames,
                // frame 1 gives 100 + 100 * 1 / 4 = 125 and frame 4 gives 200. Alpha is blended
                // like the colours.
                dst[y * dstStride + x] = static_cast<BYTE>(a + (b - a) * frame / span);
            }
        return 0;
    }
    const EffectBitmap* GetBitmap() override { return &m_thumb; }

private:
    IVeilshiftSrc* m_from = nullptr;
    IVeilshiftSrc* m_to = nullptr;
    std::uint32_t m_pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    // The stride of 8 is two pixels of four bytes. The bitmap points into this object, so it is
    // valid only while the effect lives.
    EffectBitmap m_thumb{2, 2, 8, m_pixels};
};

// A transition whose choice default lies outside its choices.
class Wipe : public Fade {
public:
    // Fade's constructor has already filled two records; this replaces the first and hides the
    // second by lowering m_count. Drawing is inherited, so the picture is still a cross-fade.
    Wipe() : Fade("Wipe Plugin", "Wipe") {
        static const char* const kDirections[] = {"Left", "Right", "Up"};
        m_settings[0].FillChoice("Direction", "Direction", 5, kDirections, 3);
        m_count = 1;
    }
};

// A multi-picture effect that composes its pictures itself.
class Grid : public Base<IMosaroiDLL, 1> {
public:
    Grid() : Base("Grid", "Grid") {
        m_settings[0].FillRange("Columns", "Columns", 3, 1, 8);
        m_count = 1;
    }
    void GetPictureRange(int* min, int* max) override {
        *min = 2;
        *max = 30;
    }
    int GetPreferredPictureCount() override { return 16; }
    int GetPictureCount() override { return static_cast<int>(m_pictures.size()); }
    CEffectSetting* GetKeyFrameSettings(int, int* count) override { return GetSettings(count); }
    int ReservedQuery() override { return -1; }
    // Returns the new picture's index. With three pictures, after = 0 inserts at 1 and moves the
    // later ones up, while -1 or 3 appends at 3. Nothing can be inserted in front of the first
    // picture.
    int InsertPicture(int after, IMosaroiSrc* source) override {
        if (after < 0 || after >= GetPictureCount()) {
            m_pictures.push_back(source);
            return GetPictureCount() - 1;
        }
        m_pictures.insert(m_pictures.begin() + after + 1, source);
        return after + 1;
    }
    BOOL ReplacePicture(int index, IMosaroiSrc* source) override {
        if (index < 0 || index >= GetPictureCount())
            return 0;
        m_pictures[static_cast<std::size_t>(index)] = source;
        return 1;
    }
    BOOL RemovePicture(int index) override {
        if (index < 0 || index >= GetPictureCount())
            return 0;
        // Later pictures move down by one, so indices the caller holds above this one change.
        m_pictures.erase(m_pictures.begin() + index);
        return 1;
    }
    // Every picture in its cell of a d x d grid (d = ceil(sqrt(n))), rows
    // from the top, each laid over the frame as soon as it is placed.
    int Render(int frame, void* dst, int dstStride) override {
        const int n = GetPictureCount();
        if (n == 0 || m_frames == 0)
            return 0;
        int d = 1;
        while (d * d < n)
            ++d;
        // Rounds up so a part-filled last row counts: 5 pictures give d = 3 and rows = (5 + 2) / 3
        // = 2.
        const int rows = (n + d - 1) / d;
        for (int j = 0; j < n; ++j) {
            // Offsets run from the frame's centre to the cell's centre, in fractions of the frame,
            // with y pointing up. For 5 pictures the columns lie at -1/3, 0 and 1/3 and the rows
            // at 0.25 and -0.25.
            const double x = (1.0 / d) * (j % d) + (0.5 / d - 0.5);
            const double y = (0.5 - 0.5 / rows) - (1.0 / rows) * (j / d);
            m_pictures[static_cast<std::size_t>(j)]->SetPlacement(1.0 / d, 1.0 / d, x, y, 0, 1);
            void* bits = nullptr;
            int stride = 0;
            EffectRect r{0, 0, 0, 0};
            // The placement has to be set first, as the image and its rectangle are asked for in
            // that state. A picture that yields no image is skipped and the rest are still drawn.
            if (m_pictures[static_cast<std::size_t>(j)]->GetImage(frame, &bits, &stride, &r) &&
                bits != nullptr)
                Over(static_cast<const BYTE*>(bits), stride, r, static_cast<BYTE*>(dst),
                     dstStride);
        }
        return 0;
    }

protected:
    // Premultiplied "over" of a picture's rectangle onto the frame.
    void Over(const BYTE* src, int srcStride, const EffectRect& r, BYTE* dst, int dstStride) const {
        // The frame's stride decides the row order for both buffers. In a bottom-up frame memory
        // starts at the last row, so a rectangle from 10 to 30 in a frame 60 high starts at memory
        // row 60 - 30 = 30. src already points at the rectangle's own first row. Nothing is
        // clipped, so the rectangle must lie inside the frame.
        const bool bottomUp = dstStride < 0;
        const int step = bottomUp ? -dstStride : dstStride;
        const int srcStep = bottomUp ? -srcStride : srcStride;
        BYTE* out = dst + static_cast<std::ptrdiff_t>(bottomUp ? m_height - r.bottom : r.top) * step +
                    4 * r.left;
        // Adding 127 rounds the division to nearest. Source 64 at alpha 128 over 100 gives 64 +
        // (100 * 127 + 127) / 255 = 114; at alpha 255 the old value drops out.
        for (int y = 0; y < r.bottom - r.top; ++y, out += step, src += srcStep)
            for (int x = 0; x < 4 * (r.right - r.left); x += 4)
                for (int c = 0; c < 4; ++c)
                    out[x + c] = static_cast<BYTE>(src[x + c] +
                                                   (out[x + c] * (255 - src[x + 3]) + 127) / 255);
    }

    // Borrowed pointers in index order; the grid does not delete them.
    std::vector<IMosaroiSrc*> m_pictures;
};

// A key-frame effect: one key-frame setting per picture, cached per count.
class Tile : public Grid {
public:
    Tile() {
        m_name = m_display = "Simple Tile";
        m_count = 0;
    }
    ~Tile() { delete[] m_keys; }
    void GetPictureRange(int* min, int* max) override {
        *min = 1;
        *max = -1;
    }
    int GetPreferredPictureCount() override { return 4; }
    int Render(int, void*, int) override { return 0; }  // the host draws the key frames
    // Grid routes GetKeyFrameSettings to GetSettings, and here the call goes the other way. The
    // two overrides belong together: without the one below, the calls would go round without end.
    CEffectSetting* GetSettings(int* count) override {
        return GetKeyFrameSettings(GetPictureCount(), count);
    }
    // Asking again for the same count returns the same array, with whatever was written into it. A
    // different count frees that array, so pointers from earlier calls end there. A count below 1
    // returns null and leaves the cache alone.
    CEffectSetting* GetKeyFrameSettings(int n, int* count) override {
        *count = n;
        if (n < 1)
            return nullptr;
        if (n == m_keyCount)
            return m_keys;
        auto* keys = new CEffectSetting[static_cast<std::size_t>(n)];
        for (int i = 0; i < n; ++i) {
            KeyFrame k[2];
            k[0].x = k[1].x = i;
            k[1].time = 1;
            k[1].scale = 1.0 / n;
            keys[i].SetKey("KeyFrames");
            keys[i].SetLabel("Key Frames");
            keys[i].SetKeyFrames(k, 2);
            keys[i].m_nValue = keys[i].m_nDefault = 0;
        }
        // The old array goes only once the new one is complete, so an exception while building
        // leaves the cache usable.
        delete[] m_keys;
        m_keys = keys;
        m_keyCount = n;
        return m_keys;
    }

private:
    CEffectSetting* m_keys = nullptr;
    int m_keyCount = 0;
};

class Caption : public Base<IGlyphraDLL, 2> {
public:
    Caption(const char* name, const char* display) : Base(name, display) {}
    int WantsGlyphs() override { return 0; }
    void SetGlyphs(IEffectGlyphSrc* whole, EffectGlyphNode*) override { m_whole = whole; }
    void SetPhaseRatio(double ratio) override { m_ratio = ratio; }
    // Every frame shows the whole string at home; neither the frame number nor the phase ratio
    // matters. Here 1 means success, unlike a transition's Render, so having no text is not a
    // failure.
    int RenderFrame(int) override {
        if (m_whole == nullptr)
            return 1;
        m_whole->SetPlacement(1, 1, 0, 0, 0, 1);
        return m_whole->Render(nullptr);
    }

private:
    IEffectGlyphSrc* m_whole = nullptr;
    double m_ratio = -1;
};

#ifdef TEST_PLUGIN_MARKER
// Shows that this library was loaded: its code runs at load.
__attribute__((constructor)) void WriteMarker() {
    // Without the variable nothing is written. Append mode leaves one line for each load.
    if (const char* path = std::getenv("PIXVANE_PLUGIN_MARKER"))
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fputs("loaded\n", f);
            std::fclose(f);
        }
}
#endif

}  // namespace

// Must stay one above the highest index in CreateEffect, and includes index 4, which gives null.
EFFECT_EXPORT int GetNumEffects() {
    return 7;
}

EFFECT_EXPORT IEffect* CreateEffect(int index) {
    switch (index) {
        case 0:
            return new Fade("Fade Plugin", "Fade");
        case 1:
            return new Grid();
        case 2:
            return new Tile();
        case 3:
            // The caption library's own text, shown through the plug-in string map.
            return new Caption("Fade", "\xE6\xB7\xA1\xE5\x8F\x98");
        case 5:
            return new Wipe();
        case 6:
            // The temporary string lives until the constructor has copied it into m_name. The
            // empty display name makes GetDisplayName fall back on the name.
            return new Caption(std::string(300, 'L').c_str(), "");
        default:
            return nullptr;  // 4 yields nothing
    }
}

// Objects alive and objects ended through Release, per kind.
EFFECT_EXPORT void TestPluginCounts(int kind, int* live, int* released) {
    *live = g_live[kind];
    *released = g_released[kind];
}
