// The user's effect settings in the profile and how an effect takes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/EffectConf.h"
#include "core/render/EffectMgr.h"
#include "services/Settings.h"
#include "platform/win/Profile.h"
#include "tests/Effects/PluginFolder.h"

using pixvane::test::PluginFolder;

namespace {

// Builds a list as if read from the profile: each record has just a key and a value. The list owns
// its records, so it must outlive the ApplySettings call that is given its address.
CEffect::SettingList Saved(std::vector<std::pair<const char*, int>> values) {
    CEffect::SettingList list;
    for (const auto& [key, value] : values)
        list.push_back(std::make_unique<CEffectSetting>(key, value));
    return list;
}

// Reads the effect's current values in the order of its own records, which is the order the
// expected vectors use.
std::vector<int> Values(const CEffect* e) {
    int n = 0;
    const CEffectSetting* r = e->GetSettings(&n);
    std::vector<int> values;
    for (int i = 0; i < n; ++i)
        values.push_back(r[i].m_nValue);
    return values;
}

}  // namespace

TEST(EffectConf, StoredValuesRoundTripThroughTheProfileIntoTheEffect) {
    PluginFolder folder;
    folder.Add("TestPlugin", "TestPlugin.so");
    CEffectMgr mgr(folder.str().c_str());
    CEffect* fade = mgr.FindEffect(0, "Fade Plugin", FALSE);
    ASSERT_NE(fade, nullptr);
    int n = 0;
    const CEffectSetting* records = fade->GetSettings(&n);
    ASSERT_EQ(n, 2);
    // The new values go into a copy. The effect keeps its own until ApplySettings below, so the
    // later check proves that 2 and 7 came through the profile.
    std::vector<CEffectSetting> chosen(records, records + n);
    chosen[0].m_nValue = 2;
    chosen[1].m_nValue = 7;
    {
        // The block ends this object before the profile is read, so the checks look at what it
        // left behind.
        CEffectConf conf;
        conf.StoreSettings(fade->GetName(), chosen.data(), n);
        // A name stored with no records is not listed, as the PluginCustom check below shows.
        conf.StoreSettings("Nothing Stored", nullptr, 0);
        conf.Exclude("Wipe Plugin");
    }
    EXPECT_EQ(GetSettingString("PluginCustom", ""), "Fade Plugin;");
    EXPECT_EQ(GetSettingString("PluginExclude", ""), "Wipe Plugin;");
    EXPECT_EQ(GetProfileString("Fade Plugin", "_Fields", ""), "FadeMode;Softness;");
    EXPECT_EQ(static_cast<int>(GetProfileInt("Fade Plugin", "FadeMode", -1)), 2);
    EXPECT_EQ(static_cast<int>(GetProfileInt("Fade Plugin", "Softness", -1)), 7);

    // The process-wide configuration reads them back at its first use.
    fade->ApplySettings(nullptr);
    EXPECT_EQ(Values(fade), (std::vector<int>{2, 7}));
    std::vector<std::string> names;
    mgr.GetEnabledTransitions(names);
    // Wipe Plugin is missing because the exclusion stored above was read back as well.
    EXPECT_EQ(names, std::vector<std::string>{"Fade Plugin"});
    mgr.ExcludeEffect("fade plugin");  // names are excluded exactly as written
    mgr.GetEnabledTransitions(names);
    EXPECT_EQ(names, std::vector<std::string>{"Fade Plugin"});
    mgr.IncludeAllEffects();
    mgr.GetEnabledTransitions(names);
    // Including all effects lifts the stored exclusion too, not just those made through this
    // manager.
    EXPECT_EQ(names, (std::vector<std::string>{"Fade Plugin", "Wipe Plugin"}));
}

// A name in these lists counts only when a ';' closes it. "A;B;C" therefore gives A and B, "T1;T2"
// gives T1, and "x;y;gone;w" gives x, y and gone.
TEST(EffectConf, AProfileWrittenByHandLoadsAndSavesAsItShould) {
    WriteSettingString("PluginCustom", "A;B;C");  // C lacks its ';'
    WriteSettingString("PluginExclude", "T1;T2");
    WriteProfileString("A", "_Fields", "x;y;gone;w");
    WriteProfileInt("A", "x", 1);
    // A stored kAbsent reads the same as an entry that does not exist, so y is dropped although it
    // is there.
    WriteProfileInt("A", "y", CEffectConf::kAbsent);
    WriteProfileInt("A", "w", 4);
    {
        CEffectConf conf;
        const CEffectConf::SettingList* a = conf.LookupSettings("A");
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->size(), 1u) << "y is absent, gone has no entry, w lacks its ';'";
        const CEffectSetting& x = *a->front();
        // The profile holds only key and value, so the other fields show what a loaded record
        // gets: type 0, default -1 and an empty label.
        EXPECT_EQ(std::make_tuple(std::string(x.GetKey()), x.m_nValue, x.m_nType, x.m_nDefault,
                                  std::string(x.GetLabel())),
                  std::make_tuple(std::string("x"), 1, 0, -1, std::string()));
        // B is listed but has no _Fields, which gives an empty list; a name that is not listed,
        // such as C, gives null.
        ASSERT_NE(conf.LookupSettings("B"), nullptr);
        EXPECT_TRUE(conf.LookupSettings("B")->empty());
        EXPECT_EQ(conf.LookupSettings("C"), nullptr);
        EXPECT_EQ(conf.LookupSettings("a"), nullptr);
        EXPECT_TRUE(conf.IsExcluded("T1"));
        EXPECT_FALSE(conf.IsExcluded("T2"));

        CEffectSetting k("k", 3);
        conf.StoreSettings("D", &k, 1);
    }
    // A new name is not glued to a last name that lacked its ';'.
    EXPECT_EQ(GetSettingString("PluginCustom", ""), "A;B;D;");
    EXPECT_EQ(GetSettingString("PluginExclude", ""), "T1;");
    // The field list is written anew from the one record that loaded, so the dropped keys
    // disappear from it.
    EXPECT_EQ(GetProfileString("A", "_Fields", ""), "x;");
    EXPECT_EQ(static_cast<int>(GetProfileInt("A", "w", -1)), 4) << "entries of old keys stay";
    EXPECT_EQ(GetProfileString("B", "_Fields", "none"), "none") << "an empty list writes nothing";

    // A second object has to take D from the profile, as it shares no memory with the first.
    CEffectConf again;
    ASSERT_NE(again.LookupSettings("D"), nullptr);
    ASSERT_EQ(again.LookupSettings("D")->size(), 1u);
    EXPECT_EQ(again.LookupSettings("D")->front()->m_nValue, 3);
}

TEST(EffectConf, AnEffectTakesOnlyValuesValidForItsRecords) {
    PluginFolder folder;
    folder.Add("TestPlugin", "TestPlugin.so");
    CEffectMgr mgr(folder.str().c_str());
    CEffect* fade = mgr.FindEffect(0, "Fade Plugin", FALSE);
    CEffect* wipe = mgr.FindEffect(0, "Wipe Plugin", FALSE);
    ASSERT_TRUE(fade && wipe);
    int n = 0;
    CEffectSetting* f = fade->GetSettings(&n);
    // Neither 1 nor 9 is a default, so a value left untouched would show up in the results.
    f[0].m_nValue = 1;
    f[1].m_nValue = 9;
    // Defaults first; then the saved values that fit: 11 is out of 0..10.
    auto saved = Saved({{"FadeMode", 2}, {"Softness", 11}, {"Unknown", 1}});
    fade->ApplySettings(&saved);
    // FadeMode takes the saved 2. Softness refuses 11 and stays at its default 5, and the unknown
    // key is ignored.
    EXPECT_EQ(Values(fade), (std::vector<int>{2, 5}));
    saved = Saved({{"FadeMode", 3}, {"Softness", 0}});
    fade->ApplySettings(&saved);
    // FadeMode 3 is out of range and falls back to the default 0, not to the 2 from the call
    // before; Softness 0 is the lower end of its range and is taken.
    EXPECT_EQ(Values(fade), (std::vector<int>{0, 0}));

    // A choice whose default (5) lies outside its three choices keeps the
    // value it has until a valid one comes.
    CEffectSetting* w = wipe->GetSettings(&n);
    // These numbers are what the rest of the test rests on: one record, default 5 and three
    // choices, so 0 to 2 are valid.
    ASSERT_EQ(std::make_tuple(n, w[0].m_nDefault, w[0].m_nCount), std::make_tuple(1, 5, 3));
    w[0].m_nValue = 1;
    // An empty list, unlike null, does not turn to the process-wide configuration, so only the
    // step with the defaults is at work.
    CEffect::SettingList none;
    wipe->ApplySettings(&none);
    EXPECT_EQ(w[0].m_nValue, 1);
    saved = Saved({{"Direction", 2}});
    wipe->ApplySettings(&saved);
    EXPECT_EQ(w[0].m_nValue, 2);
    // 3 is the first value past the three choices; with no usable default either, the 2 taken
    // before stays.
    saved = Saved({{"Direction", 3}});
    wipe->ApplySettings(&saved);
    EXPECT_EQ(w[0].m_nValue, 2);
}
