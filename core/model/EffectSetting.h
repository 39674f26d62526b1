#pragma once
// One parameter of an effect: the record that the host and the effect
// plug-ins share. A record owns its data: the labels of a choice, the
// minimum and maximum of an integer range, or the key frames of a
// key-frame setting.

#include <string>
#include <vector>

struct KeyFrame;

class CEffectSetting {
public:
    enum : int { kNone = 0, kChoice = 1, kRange = 2, kKeyFrames = 3 };
    static constexpr int kTextSize = 256;

    CEffectSetting();
    // A stored setting: key and value only.
    CEffectSetting(const char* key, int value);
    CEffectSetting(const CEffectSetting& other);
    CEffectSetting& operator=(const CEffectSetting& other);
    virtual ~CEffectSetting();

    // Label and key (at most 255 bytes each), type, value, default, count,
    // and the data copied deeply by type.
    void CopyFrom(const CEffectSetting& other);

    const char* GetKey() const { return m_szKey; }
    void SetKey(const char* key);
    const char* GetLabel() const { return m_szLabel; }
    void SetLabel(const char* label);
    // Typed data: count choice labels, or the minimum and maximum, or count
    // key frames. Any earlier data is freed.
    void SetChoices(const std::vector<std::string>& labels);
    void SetRange(int minimum, int maximum);
    void SetKeyFrames(const KeyFrame* frames, int count);
    const char* GetChoice(int n) const;
    bool GetRange(int* minimum, int* maximum) const;

    // A random value from the process-wide generator: a choice takes
    // random % count, an integer range minimum + random % (span); other
    // types keep their value.
    static void Randomize(CEffectSetting* setting);

    char m_szLabel[kTextSize];
    char m_szKey[kTextSize];
    int m_nType = kNone;
    int m_nValue = -1;
    int m_nDefault = -1;
    void* m_pData = nullptr;
    int m_nCount = 0;

private:
    void FreeData();
};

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
