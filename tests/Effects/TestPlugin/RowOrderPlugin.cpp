// A transition for the strip tool's tests that shows the row order it is
// given: it refuses (result 1) any picture that is not bottom-up with a
// negative stride, as the program hands them over, copies the picture going
// (the first half of the run) or coming by memory rows, and whitens the first
// row in memory, which the program shows as the frame's bottom row.

#include <cstdlib>
#include <cstring>

#include "Effects/IEffect.h"

namespace {

class RowOrder : public IVeilshiftDLL {
public:
    void Release() override { delete this; }
    int GetKind() override { return 0; }
    char* GetName(char* buf, int len) override {
        std::strncpy(buf, "Row Order", std::size_t(len));
        return buf;
    }
    int GetDisplayName(char* buf, int len) override {
        GetName(buf, len);
        return int(std::strlen(buf));
    }
    CEffectSetting* GetSettings(int* count) override {
        *count = 0;
        return nullptr;
    }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    void GetSize(int* w, int* h) override {
        *w = m_w;
        *h = m_h;
    }
    int GetFrameCount() override { return m_frames; }
    void SetSize(int w, int h) override {
        m_w = w;
        m_h = h;
    }
    void SetFrameCount(int n) override { m_frames = n; }
    int Reset() override {
        m_from = m_to = nullptr;
        return 0;
    }
    void SetSources(IVeilshiftSrc* from, IVeilshiftSrc* to) override {
        m_from = from;
        m_to = to;
    }
    void Begin() override {}
    int Render(int frame, void* dst, int dstStride) override {
        IVeilshiftSrc* side = 2 * frame < m_frames ? m_from : m_to;
        void* bits = nullptr;
        int stride = 0;
        if (!side || !side->GetFrame(&bits, &stride) || stride >= 0 || dstStride >= 0)
            return 1;
        return RenderFrame(frame, static_cast<BYTE*>(dst), -dstStride,
                           static_cast<const BYTE*>(bits), -stride, nullptr, 0, 1);
    }
    int RenderFrame(int, BYTE* dst, int dstStride, const BYTE* from, int fromStride, const BYTE*,
                    int, int) override {
        const std::size_t row = std::size_t(m_w) * 4;
        for (int r = 0; r < m_h; ++r)
            std::memcpy(dst + std::size_t(r) * dstStride, from + std::size_t(r) * fromStride, row);
        std::memset(dst, 0xFF, row);
        return 0;
    }

private:
    int m_w = 0, m_h = 0, m_frames = 0;
    IVeilshiftSrc *m_from = nullptr, *m_to = nullptr;
};

}  // namespace

EFFECT_EXPORT int GetNumEffects() {
    return 1;
}

EFFECT_EXPORT IEffect* CreateEffect(int index) {
    return index == 0 ? new RowOrder() : nullptr;
}
