#pragma once

// The base of every transition of this library: the shared transition
// operations and the library's thumbnail; each class adds its pixel work
// (RenderFrame).

#include "Effects/FramePairEffect.h"

class CVeilshiftDLL : public CFramePairEffect {
public:
    // index: the effect's place in the library's table (for its thumbnail).
    CVeilshiftDLL(int index, const char* name, int displayName, int bitmap);

    const EffectBitmap* GetBitmap() override;

protected:
    ~CVeilshiftDLL() override = default;

private:
    int m_bitmap;
    int m_index;
    const EffectBitmap* m_thumbnail = nullptr;
};

// The library's English texts by number; null for a number it lacks.
const char* VeilshiftText(int number);
// A new object of the table's entry, or null.
IEffect* CreateVeilshiftEffect(int index);
// The shared 24 x 18 thumbnail of that number, drawn on first use by the
// effect itself from two small pictures.
const EffectBitmap* VeilshiftThumbnail(int bitmap, int index);
