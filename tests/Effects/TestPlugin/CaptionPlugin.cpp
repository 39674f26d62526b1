// Caption effects for the caption layer's tests, built like a real plug-in
// from the shared interface header only. Both split a caption's frames into
// an in phase, a hold and an out phase (the in phase played backwards):
//   0 "Lift": character by character; in the in phase at p = i / (c - 1)
//     character k is lifted by kLift * (k + 1) * (1 - p) of the frame height
//     and drawn at opacity p; in the hold every character sits at home.
//   1 "Slide": the whole string; in the in phase it comes from the right,
//     offset kSlide * (1 - p) of the frame width, opaque; in the hold it
//     sits at home and the effect underlines its rectangle's last row in
//     the text colour itself, through the caption image.

#include <cstdint>
#include <cstring>
#include <string>

#include "Effects/IEffect.h"

namespace {

constexpr double kLift = 0.05;
constexpr double kSlide = 0.25;

class Phased : public IGlyphraDLL {
public:
    Phased(const char* name, int wants) : m_name(name), m_wants(wants) {}
    void Release() override { delete this; }

    int GetKind() override { return 2; }
    char* GetName(char* buf, int len) override {
        std::strncpy(buf, m_name.c_str(), std::size_t(len));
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
    int Render(int, void*, int) override { return 1; }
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
    int Reset() override {
        m_width = m_height = m_frames = 0;
        m_whole = nullptr;
        m_first = nullptr;
        return 0;
    }

    int WantsGlyphs() override { return m_wants; }
    void SetGlyphs(IEffectGlyphSrc* whole, EffectGlyphNode* first) override {
        m_whole = whole;
        m_first = first;
        m_count = 0;
        for (EffectGlyphNode* n = first; n != nullptr; n = n->next)
            ++m_count;
    }
    void SetPhaseRatio(double ratio) override { m_ratio = ratio; }
    int RenderFrame(int frame) override {
        if (m_wants && (m_first == nullptr || m_count < 1))
            return 1;
        int c = m_ratio >= 0 ? int(m_ratio * m_frames) : int(unsigned(m_frames) / 3u);
        if (c < 2)
            c = 0;
        const int hold = m_frames - 2 * c;
        if (frame < c)
            return Phase(frame, c);
        if (frame - c < hold)
            return Hold();
        return Phase(c - 1 - (frame - c - hold), c);
    }

protected:
    virtual int Phase(int i, int count) = 0;
    virtual int Hold() = 0;

    std::string m_name;
    int m_wants;
    int m_width = 0, m_height = 0, m_frames = 0;
    IEffectGlyphSrc* m_whole = nullptr;
    EffectGlyphNode* m_first = nullptr;
    int m_count = 0;
    double m_ratio = -1.0;
};

class Lift : public Phased {
public:
    Lift() : Phased("Lift", 1) {}

protected:
    int Phase(int i, int count) override {
        const double p = double(i) / (count - 1);
        int k = 0;
        for (EffectGlyphNode* n = m_first; n != nullptr; n = n->next, ++k) {
            n->glyph->SetPlacement(1, 1, 0, kLift * (k + 1) * (1 - p), 0, p);
            if (!n->glyph->Render(nullptr))
                return 0;
        }
        return 1;
    }
    int Hold() override {
        for (EffectGlyphNode* n = m_first; n != nullptr; n = n->next) {
            n->glyph->SetPlacement(1, 1, 0, 0, 0, 1);
            if (!n->glyph->Render(nullptr))
                return 0;
        }
        return 1;
    }
};

class Slide : public Phased {
public:
    Slide() : Phased("Slide", 0) {}

protected:
    int Phase(int i, int count) override {
        const double p = double(i) / (count - 1);
        m_whole->SetPlacement(1, 1, kSlide * (1 - p), 0, 0, 1);
        return m_whole->Render(nullptr);
    }
    int Hold() override {
        m_whole->SetPlacement(1, 1, 0, 0, 0, 1);
        if (!m_whole->Render(nullptr))
            return 0;
        EffectRect r;
        m_whole->GetOrigin(nullptr, nullptr, &r);
        void* bits = nullptr;
        int stride = 0;
        if (!m_whole->GetImage(&bits, &stride) || r.bottom < 1 || r.bottom > m_height)
            return 0;
        // Row r.bottom - 1 from the top; a negative stride means the first
        // row in memory is the frame's last.
        const int memoryRow = stride < 0 ? m_height - r.bottom : r.bottom - 1;
        auto* row =
            static_cast<BYTE*>(bits) + std::ptrdiff_t(memoryRow) * (stride < 0 ? -stride : stride);
        const int colour = m_whole->GetColor();
        for (int x = r.left < 0 ? 0 : r.left; x < r.right && x < m_width; ++x) {
            row[4 * x + 0] = BYTE(colour >> 16);
            row[4 * x + 1] = BYTE(colour >> 8);
            row[4 * x + 2] = BYTE(colour);
            row[4 * x + 3] = 0xFF;
        }
        return 1;
    }
};

}  // namespace

EFFECT_EXPORT int GetNumEffects() {
    return 2;
}

EFFECT_EXPORT IEffect* CreateEffect(int index) {
    switch (index) {
        case 0:
            return new Lift();
        case 1:
            return new Slide();
        default:
            return nullptr;
    }
}
