// A library without the effect exports; with HALF_EXPORTS it has the count
// but no factory.

#include "Effects/IEffect.h"

#ifdef HALF_EXPORTS
EFFECT_EXPORT int GetNumEffects() {
    return 2;
}
#else
EFFECT_EXPORT int GetNumFilters() {
    return 2;
}
#endif
