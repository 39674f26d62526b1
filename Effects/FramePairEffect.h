#pragma once

// What the transitions of every plug-in share: the two sources, parameter
// records read by key, and the checks a frame passes before the effect's own
// pixel work (RenderFrame) sees it.

#include "Effects/EffectCommon.h"

class CFramePairEffect : public TEffectCommon<IVeilshiftDLL> {
public:
    static constexpr int kMaxSettings = 4;

    using TEffectCommon::TEffectCommon;

    int GetKind() override { return 0; }
    CEffectSetting* GetSettings(int* count) override;
    int Render(int frame, void* dst, int dstStride) override;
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

    IVeilshiftSrc* m_from = nullptr;
    IVeilshiftSrc* m_to = nullptr;

private:
    CEffectSetting m_settings[kMaxSettings];
    int m_numSettings = 0;
};
