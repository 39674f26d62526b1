#pragma once

// What the transitions of every plug-in share: name, size, frame count, the
// two sources, parameter records read by key, and the checks a frame passes
// before the effect's own pixel work (RenderFrame) sees it.

#include "Effects/IEffect.h"

class CFramePairEffect : public IVeilshiftDLL {
public:
    static constexpr int kMaxSettings = 4;
    // The library's texts by number; null for a number it lacks.
    using TextFn = const char* (*)(int number);

    CFramePairEffect(const char* name, int displayName, TextFn text);

    int GetKind() override { return 0; }
    char* GetName(char* buf, int len) override;
    int GetDisplayName(char* buf, int len) override;
    CEffectSetting* GetSettings(int* count) override;
    int Render(int frame, void* dst, int dstStride) override;
    void GetSize(int* width, int* height) override;
    int GetFrameCount() override { return m_frames; }
    void SetSize(int width, int height) override;
    void SetFrameCount(int frames) override { m_frames = frames; }
    int Reset() override;
    void SetSources(IVeilshiftSrc* from, IVeilshiftSrc* to) override;
    void Begin() override {}
    void Release() override { delete this; }

    // The next free record, or null once kMaxSettings are taken.
    CEffectSetting* AddSetting();

protected:
    ~CFramePairEffect() override = default;
    // The value of the record with that key; 0 for a key the effect lacks.
    int Value(const char* key) const;

    int m_width = 0;
    int m_height = 0;
    int m_frames = 0;
    IVeilshiftSrc* m_from = nullptr;
    IVeilshiftSrc* m_to = nullptr;

private:
    char m_name[CEffectSetting::kTextSize];
    int m_displayName;
    TextFn m_text;
    CEffectSetting m_settings[kMaxSettings];
    int m_numSettings = 0;
};
