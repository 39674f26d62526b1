// A library that offers EMPTY_COUNT effects but makes none.

#include "Effects/IEffect.h"

EFFECT_EXPORT int GetNumEffects() {
    return EMPTY_COUNT;
}

EFFECT_EXPORT IEffect* CreateEffect(int) {
    return nullptr;
}
