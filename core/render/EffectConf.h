#pragma once

// The user's effect choices, kept in the settings profile: the transitions
// left out of random choice ("PluginExclude") and the user's own parameter
// values per effect ("PluginCustom", and per effect a section named by the
// effect's full name with "_Fields" and one integer per key). Loaded when
// built, saved when destroyed. Changed from the user-interface thread.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Effects/IEffect.h"

class CEffectConf {
public:
    using SettingList = std::vector<std::unique_ptr<CEffectSetting>>;

    // The process-wide configuration, built on first use and saved at exit.
    static CEffectConf* GetInstance();

    // Loads from the profile.
    CEffectConf();
    // Saves to the profile.
    virtual ~CEffectConf();
    CEffectConf(const CEffectConf&) = delete;
    CEffectConf& operator=(const CEffectConf&) = delete;

    // The stored values of a full effect name, or null.
    const SettingList* LookupSettings(const std::string& name) const;
    // Replaces the stored list of the name by copies of count records.
    void StoreSettings(const std::string& name, const CEffectSetting* records, int count);

    bool IsExcluded(const std::string& name) const { return m_excluded.count(name) != 0; }
    void Exclude(const std::string& name) { m_excluded.insert(name); }
    void IncludeAll() { m_excluded.clear(); }

    // Value stored for a key that has none.
    static constexpr int kAbsent = -32768;

private:
    void Load();
    void Save() const;

    std::set<std::string> m_excluded;
    std::map<std::string, SettingList> m_custom;
};
