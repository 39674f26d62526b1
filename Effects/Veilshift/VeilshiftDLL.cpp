/*
 * Gives each transition its texts and a thumbnail looked up once and kept; bitmap number 0 leaves
 * it null.
 */
#include "Effects/Veilshift/VeilshiftDLL.h"

CVeilshiftDLL::CVeilshiftDLL(int index, const char* name, int displayName, int bitmap)
    : CFramePairEffect(name, displayName, VeilshiftText), m_bitmap(bitmap), m_index(index) {}

const EffectBitmap* CVeilshiftDLL::GetBitmap() {
    if (m_thumbnail == nullptr && m_bitmap != 0)
        m_thumbnail = VeilshiftThumbnail(m_bitmap, m_index);
    return m_thumbnail;
}
