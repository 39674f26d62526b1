#include "core/model/EffectSetting.h"

#include <atomic>

#include "core/model/ModelUtil.h"

namespace {
// Installed and read from different threads (the manager is built on first use).
std::atomic<IEffectCatalog*> g_catalog{nullptr};
}  // namespace

// A choice takes random % count, an integer range minimum + random % span;
// other types keep their value.
void CEffectSetting::Randomize(CEffectSetting* setting) {
    if (setting == nullptr)
        return;
    if (setting->m_nType == kChoice) {
        if (setting->m_nCount > 0)
            setting->m_nValue = pixvane::model::NextRandom() % setting->m_nCount;
    } else if (setting->m_nType == kRange) {
        int lo = 0, hi = 0;
        if (!setting->GetRange(&lo, &hi))
            return;
        long long span = static_cast<long long>(hi) - lo + 1;
        // An empty or reversed range has nothing to choose from.
        if (span > 0)
            setting->m_nValue = static_cast<int>(lo + pixvane::model::NextRandom() % span);
    }
}

void SetEffectCatalog(IEffectCatalog* catalog) {
    g_catalog.store(catalog);
}

IEffectCatalog* GetEffectCatalog() {
    return g_catalog.load();
}
