#pragma once
// One parameter record of an effect. Slides keep only key and value of the
// records they store; the effect manager fills in the rest.

#include <string>

struct CEffectSetting {
    std::string key;
    int value = 0;
    int kind = 0;
    std::string label;
    int defaultValue = -1;

    void CopyFrom(const CEffectSetting& other) { *this = other; }
};
