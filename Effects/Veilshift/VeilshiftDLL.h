#pragma once

// The base of every transition of this library: the common operations of
// the transition interface; each class adds its pixel work (RenderFrame).

#include "Effects/IEffect.h"

class CVeilshiftDLL : public IVeilshiftDLL {
public:
    static constexpr int kMaxSettings = 4;

    // index: the effect's place in the library's table (for its thumbnail).
    CVeilshiftDLL(int index, const char* name, int displayName, int bitmap);

    int GetKind() override { return 0; }
    char* GetName(char* buf, int len) override;
    int GetDisplayName(char* buf, int len) override;
    CEffectSetting* GetSettings(int* count) override;
    int Render(int frame, void* dst, int dstStride) override;
    const EffectBitmap* GetBitmap() override;
    void GetSize(int* width, int* height) override;
    int GetFrameCount() override { return m_frames; }
    void SetSize(int width, int height) override;
    void SetFrameCount(int frames) override { m_frames = frames; }
    int Reset() override;
    void SetSources(IVeilshiftSrc* from, IVeilshiftSrc* to) override;
    void Begin() override {}
    void Release() override { delete this; }

    // The factory fills the records, 1 to kMaxSettings of them.
    CEffectSetting* AddSetting();

protected:
    ~CVeilshiftDLL() override = default;
    int Value(int i) const { return m_settings[i].m_nValue; }

    int m_width = 0;
    int m_height = 0;
    int m_frames = 0;
    IVeilshiftSrc* m_from = nullptr;
    IVeilshiftSrc* m_to = nullptr;

private:
    char m_name[CEffectSetting::kTextSize];
    int m_displayName;
    int m_bitmap;
    int m_index;
    const EffectBitmap* m_thumbnail = nullptr;
    CEffectSetting m_settings[kMaxSettings];
    int m_numSettings = 0;
};

// The library's English texts by number; null for a number it lacks.
const char* VeilshiftText(int number);
// A new object of the table's entry, or null.
IEffect* CreateVeilshiftEffect(int index);
// The shared 24 x 18 thumbnail of that number, drawn on first use by the
// effect itself from two small pictures.
const EffectBitmap* VeilshiftThumbnail(int bitmap, int index);
