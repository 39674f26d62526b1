#pragma once
// The effect parameter record is shared with the effect plug-ins and defined
// in their interface header; the model adds the random values and its view
// of the effect manager.

#include <string>
#include <vector>

#include "Effects/IEffect.h"

// What the slide model needs of the effect manager: the transitions that
// may be chosen at random, and an effect's default settings. The effect
// manager installs itself here; without one no random choice is made.
class IEffectCatalog {
public:
    virtual void GetEnabledTransitions(std::vector<std::string>& names) = 0;
    // The default settings of the named effect of a kind (0 transition,
    // 1 multi-picture, 2 caption), loading it when needed; false when no
    // installed effect has that name.
    virtual bool GetEffectDefaults(const std::string& name, int kind,
                                   std::vector<CEffectSetting>& settings) = 0;

protected:
    ~IEffectCatalog() = default;
};

void SetEffectCatalog(IEffectCatalog* catalog);
IEffectCatalog* GetEffectCatalog();
