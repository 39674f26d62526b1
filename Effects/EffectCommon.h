#pragma once

// What every effect of the plug-ins shares, whatever its interface: its name,
// its display name (a number of the library's texts), the frame size and
// the frame count.

#include <cstring>

#include "Effects/EffectNames.h"
#include "Effects/IEffect.h"

template <class Interface>
class TEffectCommon : public Interface {
public:
    // The library's texts by number; null for a number it lacks.
    using TextFn = const char* (*)(int number);

    TEffectCommon(const char* name, int displayName, TextFn text)
        : m_displayName(displayName), m_text(text) {
        std::memset(m_name, 0, sizeof m_name);
        if (name != nullptr)
            std::strncpy(m_name, name, sizeof m_name - 1);
    }

    char* GetName(char* buf, int len) override { return CopyEffectName(m_name, buf, len); }
    int GetDisplayName(char* buf, int len) override {
        return CopyEffectDisplayName(m_name, m_displayName != 0 ? m_text(m_displayName) : nullptr,
                                     m_displayName != 0, buf, len);
    }
    void GetSize(int* width, int* height) override {
        if (width != nullptr)
            *width = m_width;
        if (height != nullptr)
            *height = m_height;
    }
    int GetFrameCount() override { return m_frames; }
    void SetSize(int width, int height) override {
        m_width = width;
        m_height = height;
    }
    void SetFrameCount(int frames) override { m_frames = frames; }

protected:
    ~TEffectCommon() override = default;

    int m_width = 0;
    int m_height = 0;
    int m_frames = 0;

private:
    char m_name[CEffectSetting::kTextSize];
    int m_displayName;
    TextFn m_text;
};
