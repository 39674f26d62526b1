/*
 * Holds the excluded effect names and the custom effect values in memory between one read of the
 * profile and one write. Construction fills both collections through Load, callers then read and
 * change them, and destruction writes them back through Save, so a change reaches the profile only
 * at the end. Lists are stored as text with ';' after each entry, the form SplitNames reads and
 * Save writes.
 */
#include "core/render/EffectConf.h"

#include "services/Settings.h"
#include "platform/win/Profile.h"

namespace {

// The names of a list in which each name is followed by ';'; a last name
// without one is not taken.
std::vector<std::string> SplitNames(const std::string& text) {
    // Each name runs from start to the next ';': "a;b;c" gives a and b, while "a;;" gives a and an
    // empty name.
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end = text.find(';'); end != std::string::npos;
         start = end + 1, end = text.find(';', start))
        names.push_back(text.substr(start, end - start));
    return names;
}

}  // namespace

CEffectConf* CEffectConf::GetInstance() {
    // Built after the profile store it reads, so it is saved before that goes.
    static CEffectConf conf;
    return &conf;
}

CEffectConf::CEffectConf() {
    Load();
}

CEffectConf::~CEffectConf() {
    Save();
}

void CEffectConf::Load() {
    m_excluded.clear();
    for (const std::string& name : SplitNames(GetSettingString("PluginExclude", "")))
        m_excluded.insert(name);
    m_custom.clear();
    for (const std::string& name : SplitNames(GetSettingString("PluginCustom", ""))) {
        SettingList& list = m_custom[name];
        list.clear();
        const std::string fields = GetProfileString(name.c_str(), "_Fields", "");
        for (const std::string& key : SplitNames(fields)) {
            // kAbsent is passed as the default, so a key without a stored value makes no record; a
            // stored -32768 cannot be told from that.
            const int value = static_cast<int>(GetProfileInt(name.c_str(), key.c_str(), kAbsent));
            if (value != kAbsent)
                list.push_back(std::make_unique<CEffectSetting>(key.c_str(), value));
        }
    }
}

void CEffectConf::Save() const {
    std::string excluded;
    for (const std::string& name : m_excluded)
        excluded += name + ";";
    WriteSettingString("PluginExclude", excluded.c_str());

    // The stored list is extended rather than rebuilt, so names already in it keep their place,
    // and known stops a name from being listed twice.
    std::string custom = GetSettingString("PluginCustom", "");
    // A last name without its ';' is no name; a name appended to it would be
    // lost in it.
    custom.erase(custom.rfind(';') + 1);
    const std::vector<std::string> known = SplitNames(custom);
    for (const auto& [name, list] : m_custom) {
        if (name.empty() || list.empty())
            continue;
        std::string fields;
        for (const auto& s : list) {
            WriteProfileInt(name.c_str(), s->GetKey(), s->m_nValue);
            fields += std::string(s->GetKey()) + ";";
        }
        WriteProfileString(name.c_str(), "_Fields", fields.c_str());
        bool listed = false;
        for (const std::string& k : known)
            listed = listed || k == name;
        if (!listed)
            custom += name + ";";
    }
    WriteSettingString("PluginCustom", custom.c_str());
}

const CEffectConf::SettingList* CEffectConf::LookupSettings(const std::string& name) const {
    auto it = m_custom.find(name);
    return it == m_custom.end() ? nullptr : &it->second;
}

void CEffectConf::StoreSettings(const std::string& name, const CEffectSetting* records, int count) {
    // Null records or a count of 0 leave an empty list under the name; LookupSettings then returns
    // that list, not null.
    SettingList& list = m_custom[name];
    list.clear();
    for (int i = 0; records != nullptr && i < count; ++i)
        list.push_back(std::make_unique<CEffectSetting>(records[i]));
}
