#pragma once

// The built effect plug-ins loaded with dlopen as the host loads them, and
// pictures in the frame layout they draw on: 32-bit pixels, top-down or
// bottom-up rows, rows padded and the whole block guarded, so any byte an
// effect writes outside its picture shows. No test framework: the golden
// rewrite tool draws with them too.

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Effects/IEffect.h"

namespace veiltest {

inline std::filesystem::path BuiltPlugin(const char* name) {
    return std::filesystem::path(PIXVANE_PLUGINS_DIR) / (std::string(name) + ".so");
}

// A plug-in library loaded for the life of the object; count and create
// are null when it could not be loaded (error says why) or lacks them.
class PluginLibrary {
public:
    explicit PluginLibrary(const std::filesystem::path& path)
        : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (m_handle == nullptr) {
            error = ::dlerror();
            return;
        }
        count = reinterpret_cast<GetNumEffectsProc>(::dlsym(m_handle, "GetNumEffects"));
        create = reinterpret_cast<CreateEffectProc>(::dlsym(m_handle, "CreateEffect"));
    }
    ~PluginLibrary() {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
    }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    bool loaded() const { return m_handle != nullptr; }
    bool ok() const { return count != nullptr && create != nullptr; }

    GetNumEffectsProc count = nullptr;
    CreateEffectProc create = nullptr;
    std::string error;

private:
    void* m_handle;
};

struct ReleaseEffect {
    void operator()(IVeilshiftDLL* e) const { e->Release(); }
};
using Transition = std::unique_ptr<IVeilshiftDLL, ReleaseEffect>;

// A picture in a guarded block: kGuard bytes before and after, kPad bytes
// after every row.
class Picture {
public:
    static constexpr int kGuard = 64, kPad = 12;
    static constexpr BYTE kFill = 0xA5;

    Picture(int w, int h, bool bottomUp)
        : w(w),
          h(h),
          bottomUp(bottomUp),
          m_block(2 * kGuard + std::size_t(h) * RowBytes(), kFill) {}

    int RowBytes() const { return w * 4 + kPad; }
    // What the host hands out: the lowest address and the signed stride.
    BYTE* Base() { return m_block.data() + kGuard; }
    int Stride() const { return bottomUp ? -RowBytes() : RowBytes(); }
    // Pixel (x, y) with y = 0 the picture's top row.
    BYTE* At(int x, int y) {
        const int row = bottomUp ? h - 1 - y : y;
        return Base() + std::size_t(row) * RowBytes() + 4 * std::size_t(x);
    }
    const BYTE* At(int x, int y) const { return const_cast<Picture*>(this)->At(x, y); }
    // Pixel k in memory order.
    BYTE* Mem(int k) { return Base() + std::size_t(k / w) * RowBytes() + 4 * std::size_t(k % w); }

    template <class F>
    void Paint(F colour) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                colour(x, y, At(x, y));
    }
    // The host's clearing before a render: the picture's bytes only.
    void Clear() {
        for (int r = 0; r < h; ++r)
            std::memset(Base() + std::size_t(r) * RowBytes(), 0, std::size_t(w) * 4);
    }
    // Guards and row padding still hold the fill.
    bool Untouched() const {
        for (int i = 0; i < kGuard; ++i)
            if (m_block[i] != kFill || m_block[m_block.size() - 1 - i] != kFill)
                return false;
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < kPad; ++i)
                if (m_block[kGuard + std::size_t(r) * RowBytes() + w * 4 + i] != kFill)
                    return false;
        return true;
    }
    // The colour bytes of every pixel, top row first.
    std::vector<BYTE> Colours() const {
        std::vector<BYTE> out;
        out.reserve(std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.insert(out.end(), At(x, y), At(x, y) + 3);
        return out;
    }
    const std::vector<BYTE>& Block() const { return m_block; }

    int w, h;
    bool bottomUp;

private:
    std::vector<BYTE> m_block;
};

// Two pictures that differ everywhere, no colour byte below 16.
inline void PaintFrom(Picture& p) {
    p.Paint([&](int x, int y, BYTE* c) {
        c[0] = BYTE(16 + (x * 7 + y * 3) % 200);
        c[1] = BYTE(40 + (x * y) % 180);
        c[2] = BYTE(230 - (x * 5) % 150);
        c[3] = 255;
    });
}
inline void PaintTo(Picture& p) {
    p.Paint([&](int x, int y, BYTE* c) {
        c[0] = BYTE(250 - (y * 9) % 180);
        c[1] = BYTE(20 + (x * 11 + y) % 60);
        c[2] = BYTE(60 + ((x / 4 + y / 4) % 2) * 120);
        c[3] = 200;
    });
}

class Side : public IVeilshiftSrc {
public:
    explicit Side(Picture* p) : picture(p) {}
    BOOL GetFrame(void** bits, int* stride) override {
        if (picture == nullptr)
            return 0;
        *bits = picture->Base();
        *stride = picture->Stride();
        return 1;
    }
    Picture* picture;
};

inline bool SameColours(const Picture& a, const Picture& b) {
    return a.Colours() == b.Colours();
}

// Sets the effect's records to values in record order, as many as both have.
inline void SetValues(IEffect* e, const std::vector<int>& values) {
    int count = 0;
    CEffectSetting* s = e->GetSettings(&count);
    for (int i = 0; i < count && i < int(values.size()); ++i)
        s[i].m_nValue = values[std::size_t(i)];
}

// Frame `frame` of a run of n frames between the two pictures, every frame
// before it drawn in order on the calling thread; failed counts the frames
// whose Render did not return 0.
inline Picture RenderUpTo(IVeilshiftDLL* e, Picture from, Picture to, int n, int frame,
                          int* failed) {
    Picture dst(from.w, from.h, from.bottomUp);
    Side a(&from), b(&to);
    e->SetSize(from.w, from.h);
    e->SetFrameCount(n);
    e->SetSources(&a, &b);
    e->Begin();
    for (int f = 0; f <= frame; ++f) {
        dst.Clear();
        *failed += e->Render(f, dst.Base(), dst.Stride()) != 0;
    }
    return dst;
}

}  // namespace veiltest
