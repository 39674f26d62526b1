// The effect manager and the effect wrapper against real plug-in libraries
// in a plug-ins folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/model/EffectSetting.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "tests/Effects/PluginFolder.h"

namespace fs = std::filesystem;
using pixvane::test::CountsOf;
using pixvane::test::IsLoaded;
using pixvane::test::PluginCounts;
using pixvane::test::PluginFolder;

namespace {

// Each test library offers two effects of every kind (indices 0, 5 / 1, 2 /
// 3, 6; index 4 yields nothing).
constexpr int kPerKind = 2;

// One side of a transition: a constant picture, rows top-down or bottom-up.
class Side : public IVeilshiftSrc {
public:
    Side(BYTE value, int stride) : pixels(2 * 16, value), stride(stride) {}
    BOOL GetFrame(void** bits, int* out) override {
        *bits = pixels.data();
        *out = stride;
        return TRUE;
    }
    std::vector<BYTE> pixels;
    int stride;
};

}  // namespace

TEST(EffectMgr, TheScanKeepsTheLibrariesThatMakeEffectsAndNothingElse) {
    PluginFolder folder;
    const fs::path test = folder.Add("TestPlugin", "TestPlugin.so");
    const fs::path upper = folder.Add("TestPlugin", "Second.SO");
    const fs::path unlisted = folder.Add("TestPlugin", "readme.txt");
    const fs::path idle[] = {
        folder.Add("EmptyPlugin", "Empty.so"),        // no effects
        folder.Add("NullPlugin", "Null.so"),          // effects that yield no object
        folder.Add("NoExportPlugin", "NoExport.so"),  // no exports
        folder.Add("HalfPlugin", "Half.so"),          // a count but no factory
    };
    pixvane::test::WriteFileBytes(folder / "junk.so", "not a library");
    fs::create_directories(folder / "folder.so");
    {
        CEffectMgr mgr(folder.str().c_str());
        for (int kind = 0; kind < 3; ++kind) {
            EXPECT_EQ(mgr.GetEffectCount(kind, FALSE), 2 * kPerKind) << kind;
            EXPECT_EQ(mgr.GetEffectCount(kind, TRUE), 2 * kPerKind) << kind;
        }
        EXPECT_TRUE(IsLoaded(test));
        EXPECT_TRUE(IsLoaded(upper));
        EXPECT_FALSE(IsLoaded(unlisted));
        for (const fs::path& p : idle)
            EXPECT_FALSE(IsLoaded(p)) << p << " is unloaded at once";

        // Libraries load in name order, so the fallback effect is the same on
        // every run; indices keep the library's numbering across its gap.
        CEffect* first = mgr.GetDefaultEffect(0);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(fs::equivalent(first->GetModule()->GetPath(), upper));
        EXPECT_EQ(first->GetName(), "Fade Plugin");
        EXPECT_EQ(mgr.GetEffect(0, 1)->GetIndex(), 5);
        EXPECT_EQ(mgr.GetEffect(0, 1)->GetName(), "Wipe Plugin");
        EXPECT_EQ(mgr.GetEffect(0, 4), nullptr);
        EXPECT_EQ(mgr.GetEffect(3, 0), nullptr);
    }
    EXPECT_FALSE(IsLoaded(test));
    EXPECT_FALSE(IsLoaded(upper));
}

TEST(EffectMgr, FindsEffectsByFullNameWithoutCaseAndMakesThemFromLoadedLibraries) {
    PluginFolder folder;
    folder.Add("TestPlugin", "TestPlugin.so");
    CEffectMgr mgr(folder.str().c_str());
    const std::string full256(256, 'L');
    struct Case {
        int kind;
        std::string name;
        BOOL load;
        const char* found;  // full name, null for none
        const char* shown;
    } cases[] = {
        {0, "fade plugin", FALSE, "Fade Plugin", "Fade"},
        {1, "Fade Plugin", FALSE, nullptr, nullptr},
        // The caption library's own text goes through the plug-in string map.
        {2, "FADE", FALSE, "Fade", "Fade"},
        {-1, "simple tile", FALSE, "Simple Tile", "Simple Tile"},
        // A name that fills the plug-in's 256 characters.
        {2, full256, FALSE, full256.c_str(), full256.c_str()},
        {0, "Nothing", TRUE, nullptr, nullptr},
        {0, "TestPlugin.so:Fade Plugin", FALSE, nullptr, nullptr},
        {0, "TestPlugin.so:Fade Plugin", TRUE, "TestPlugin.so:Fade Plugin", "TestPlugin:Fade"},
        {1, "testplugin.SO:grid", TRUE, "TestPlugin.so:Grid", "TestPlugin:Grid"},
        {0, "C:\\Program Files\\Pixvane\\plugins\\TestPlugin.dll:Wipe Plugin", TRUE,
         "TestPlugin.dll:Wipe Plugin", "TestPlugin:Wipe"},
        {0, "Other.so:Fade Plugin", TRUE, nullptr, nullptr},
        {0, ":Fade Plugin", TRUE, nullptr, nullptr},
    };
    std::vector<CEffect*> firstPass;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            CEffect* e = mgr.FindEffect(c.kind, c.name, c.load);
            if (pass == 1) {
                if (c.load) {
                    EXPECT_EQ(e, firstPass[i]) << c.name << ": found again, not made again";
                }
                continue;
            }
            firstPass.push_back(e);
            if (c.found == nullptr) {
                EXPECT_EQ(e, nullptr) << c.name;
                continue;
            }
            ASSERT_NE(e, nullptr) << c.name;
            std::string shown;
            e->GetDisplayName(shown);
            EXPECT_EQ(e->GetName(), c.found) << c.name;
            EXPECT_EQ(shown, c.shown) << c.name;
        }
    }
    // Each library-named load made the library's effects once, all kinds.
    EXPECT_EQ(mgr.GetEffectCount(0, FALSE), kPerKind);
    EXPECT_EQ(mgr.GetEffectCount(0, TRUE), 3 * kPerKind);
    EXPECT_EQ(mgr.GetEffectCount(2, TRUE), 3 * kPerKind);
    EXPECT_EQ(mgr.LoadEffectsFromFile("/any/folder/TESTPLUGIN.so", 2), kPerKind);
    EXPECT_EQ(mgr.GetEffectCount(2, TRUE), 4 * kPerKind);
    EXPECT_EQ(mgr.GetEffectCount(0, TRUE), 3 * kPerKind);

    std::vector<std::string> transitions;
    mgr.GetEnabledTransitions(transitions);
    EXPECT_EQ(transitions,
              (std::vector<std::string>{"Fade Plugin", "Wipe Plugin", "TestPlugin.so:Fade Plugin",
                                        "TestPlugin.so:Wipe Plugin", "TestPlugin.dll:Fade Plugin",
                                        "TestPlugin.dll:Wipe Plugin"}));
}

// A project naming an effect its library no longer has must not make the
// library's effects again on every slide load.
TEST(EffectMgr, AMissingEffectOfALoadedLibraryMakesItsEffectsOnlyOnce) {
    PluginFolder folder;
    folder.Add("TestPlugin", "TestPlugin.so");
    CEffectMgr mgr(folder.str().c_str());
    const int scanned = mgr.GetEffectCount(1, TRUE);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mgr.FindEffect(1, "TestPlugin.so:Removed", TRUE), nullptr);
    EXPECT_EQ(mgr.GetEffectCount(1, TRUE), 2 * scanned);
    // The effects it did make are found, and the same name in other case
    // or through a path makes nothing more.
    CEffect* grid = mgr.FindEffect(1, "TestPlugin.so:Grid", TRUE);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(mgr.FindEffect(1, "/else/where/TESTPLUGIN.SO:Removed", TRUE), nullptr);
    EXPECT_EQ(mgr.FindEffect(1, "testplugin.so:grid", TRUE), grid);
    EXPECT_EQ(mgr.GetEffectCount(1, TRUE), 2 * scanned);
    EXPECT_EQ(CountsOf(folder / "TestPlugin.so", 1).live, 2 * scanned);
}

TEST(EffectMgr, NoNameEverLoadsALibraryFromOutsideThePluginsFolder) {
    pixvane::test::TempDir scratch("pxvn-marker");
    const fs::path marker = scratch / "loaded";
    setenv("PIXVANE_PLUGIN_MARKER", marker.c_str(), 1);
    {
        // The marker library does write its file whenever it is loaded.
        PluginFolder control;
        control.Add("MarkerPlugin", "Marked.so");
        CEffectMgr mgr(control.str().c_str());
        ASSERT_TRUE(fs::exists(marker));
    }
    fs::remove(marker);

    PluginFolder root;
    root.Add("TestPlugin", "plugins/TestPlugin.so");
    const fs::path elsewhere = root / "elsewhere";
    const fs::path planted[] = {
        root.Add("MarkerPlugin", "elsewhere/Planted.so"),
        root.Add("MarkerPlugin", "elsewhere/Planted.dll"),
        root.Add("MarkerPlugin", "elsewhere/TestPlugin.so"),
    };
    CEffectMgr mgr((root / "plugins").c_str());
    // From here a relative name would reach the planted files.
    const fs::path cwd = fs::current_path();
    fs::current_path(elsewhere);
    const std::string names[] = {
        planted[0].string() + ":Fade Plugin",
        "./Planted.so:Fade Plugin",
        "Planted.so:Fade Plugin",
        "../elsewhere/Planted.so:Fade Plugin",
        "C:\\elsewhere\\Planted.dll:Fade Plugin",
        "Planted.dll:Fade Plugin",
        planted[0].string() + ":",
    };
    for (const std::string& name : names) {
        EXPECT_EQ(mgr.FindEffect(-1, name, TRUE), nullptr) << name;
        EXPECT_EQ(mgr.LoadEffectsFromFile(CEffectMgr::GetFilePart(name), -1), 0) << name;
    }
    // The file name of a folder library, in another folder: the folder's own
    // library answers.
    CEffect* e = mgr.FindEffect(0, planted[2].string() + ":Fade Plugin", TRUE);
    fs::current_path(cwd);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetName(), "TestPlugin.so:Fade Plugin");
    EXPECT_TRUE(fs::equivalent(e->GetModule()->GetPath(), root / "plugins/TestPlugin.so"));

    EXPECT_FALSE(fs::exists(marker));
    for (const fs::path& p : planted)
        EXPECT_FALSE(IsLoaded(p)) << p;
}

TEST(EffectMgr, ClonesAreFreshObjectsEndedThroughTheReleaseOfTheirKind) {
    PluginFolder folder;
    const fs::path lib = folder.Add("TestPlugin", "TestPlugin.so");
    auto mgr = std::make_unique<CEffectMgr>(folder.str().c_str());
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(CountsOf(lib, kind), (PluginCounts{kPerKind, 0})) << kind;
        CEffect* first = mgr->GetEffect(kind, 0);
        CEffect* a = first->Clone();
        CEffect* b = a->Clone();
        ASSERT_TRUE(a != nullptr && b != nullptr);
        EXPECT_EQ(first->GetNextClone(), a);
        EXPECT_EQ(a->GetNextClone(), b);
        EXPECT_EQ(b->GetPreviousClone(), a);
        EXPECT_NE(a->GetObject(), first->GetObject());
        EXPECT_EQ(b->GetName(), first->GetName());
        EXPECT_EQ(CountsOf(lib, kind), (PluginCounts{kPerKind + 2, 0})) << kind;

        a->DeleteClone();
        EXPECT_EQ(first->GetNextClone(), b);
        EXPECT_EQ(b->GetPreviousClone(), first);
        EXPECT_EQ(CountsOf(lib, kind), (PluginCounts{kPerKind + 1, 1})) << kind;
        first->DeleteClone();  // the first instance stays
        EXPECT_EQ(CountsOf(lib, kind), (PluginCounts{kPerKind + 1, 1})) << kind;
    }
    // The effect after the library's gap clones as itself.
    CEffect* wipe = mgr->GetEffect(0, 1)->Clone();
    ASSERT_NE(wipe, nullptr);
    EXPECT_EQ(wipe->GetName(), "Wipe Plugin");

    // Clones keep their own parameter values.
    CEffect* fade = mgr->GetEffect(0, 0);
    CEffect* mine = fade->Clone();
    int n = 0;
    mine->GetSettings(&n)[0].m_nValue = 2;
    EXPECT_EQ(fade->GetSettings(&n)[0].m_nValue, 0);

    // The manager ends every object, clones included, before its libraries.
    void* keep = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(keep, nullptr);
    mgr.reset();
    EXPECT_EQ(CountsOf(lib, 0), (PluginCounts{0, kPerKind + 4}));
    EXPECT_EQ(CountsOf(lib, 1), (PluginCounts{0, kPerKind + 2}));
    EXPECT_EQ(CountsOf(lib, 2), (PluginCounts{0, kPerKind + 2}));
    ::dlclose(keep);
    EXPECT_FALSE(IsLoaded(lib));
}

TEST(EffectMgr, CallsReachOnlyTheSlotsOfTheEffectsKind) {
    PluginFolder folder;
    folder.Add("TestPlugin", "TestPlugin.so");
    CEffectMgr mgr(folder.str().c_str());
    CEffect* fade = mgr.FindEffect(0, "Fade Plugin", FALSE);
    CEffect* grid = mgr.FindEffect(1, "Grid", FALSE);
    CEffect* tile = mgr.FindEffect(1, "Simple Tile", FALSE);
    CEffect* caption = mgr.FindEffect(2, "Fade", FALSE);
    ASSERT_TRUE(fade && grid && tile && caption);

    // A transition's output is cleared before the plug-in draws, whether or
    // not it draws: 3 x 2 pixels in rows of 16 bytes.
    fade->SetSize(3, 2);
    fade->SetFrameCount(5);
    std::vector<BYTE> out(32, 0xAB);
    auto pixelBytes = [&](BYTE v) {
        std::vector<BYTE> want(32, 0xAB);
        for (int y = 0; y < 2; ++y)
            std::fill(want.begin() + y * 16, want.begin() + y * 16 + 12, v);
        return out == want;
    };
    EXPECT_EQ(fade->Render(0, out.data(), 16), 1) << "no sources";
    EXPECT_TRUE(pixelBytes(0));
    Side from(10, -16), to(250, -16);
    fade->SetSources(&from, &to);
    fade->Begin();
    std::fill(out.begin(), out.end(), 0xAB);
    EXPECT_EQ(fade->Render(4, out.data(), -16), 0);
    EXPECT_TRUE(pixelBytes(250)) << "the last frame is the picture coming";
    ASSERT_NE(fade->GetBitmap(), nullptr);
    EXPECT_EQ(fade->GetBitmap()->width, 2);

    // Transition calls on other kinds do nothing (slot 11 of a multi-picture
    // effect is its destructor).
    grid->SetSources(&from, &to);
    grid->Begin();
    caption->SetSources(&from, &to);
    EXPECT_EQ(grid->AsMulti()->GetPictureCount(), 0);
    int min = 7, max = 7, count = 7;
    fade->GetPictureRange(&min, &max);
    EXPECT_EQ(std::make_pair(min, max), std::make_pair(0, 0));
    EXPECT_EQ(fade->GetKeyFrameSettings(3, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(fade->GetInsertIndex(), -1);
    EXPECT_EQ(fade->AsMulti(), nullptr);
    EXPECT_EQ(caption->AsMulti(), nullptr);
    EXPECT_EQ(grid->AsText(), nullptr);
    ASSERT_NE(caption->AsText(), nullptr);
    EXPECT_EQ(caption->AsText()->WantsGlyphs(), 0);

    grid->GetPictureRange(&min, &max);
    EXPECT_EQ(std::make_pair(min, max), std::make_pair(2, 30));
    EXPECT_EQ(grid->GetPreferredPictureCount(), 16);
    EXPECT_EQ(grid->GetInsertIndex(), -1);

    // The key-frame family: one type-3 setting per picture, owned by the
    // effect and kept for the same count; the host's copies are its own.
    CEffectSetting* keys = tile->GetKeyFrameSettings(3, &count);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(tile->GetKeyFrameSettings(3, &count), keys);
    EXPECT_EQ(keys[2].m_nType, CEffectSetting::kKeyFrames);
    EXPECT_EQ(keys[2].m_nCount, 2);
    CEffectSetting copy(keys[2]);
    EXPECT_NE(copy.m_pData, keys[2].m_pData);
    EXPECT_DOUBLE_EQ(copy.GetKeyFrames()[1].x, 2.0);
    EXPECT_DOUBLE_EQ(copy.GetKeyFrames()[1].time, 1.0);
    EXPECT_EQ(tile->GetKeyFrameSettings(0, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(EffectMgr, OneManagerServesManyThreads) {
    PluginFolder folder;
    folder.Add("TestPlugin", "TestPlugin.so");
    CEffectMgr mgr(folder.str().c_str());
    std::vector<CEffect*> found(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                found[t] = mgr.FindEffect(0, "TestPlugin.so:Fade Plugin", TRUE);
                mgr.FindEffect(2, "Fade", FALSE);
                mgr.GetEffectCount(0, TRUE);
                std::vector<std::string> names;
                mgr.GetEnabledTransitions(names);
            }
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(found[0], nullptr);
    for (CEffect* e : found)
        EXPECT_EQ(e, found[0]);
    EXPECT_EQ(mgr.GetEffectCount(0, TRUE), 2 * kPerKind) << "the library's effects made once";
}

TEST(EffectMgr, TheApplicationHoldsOneManagerOverThePluginsFolder) {
    std::vector<CEffectMgr*> seen(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] { seen[t] = GetAppContext()->GetEffectMgr(); });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (CEffectMgr* m : seen)
        EXPECT_EQ(m, seen[0]);
    std::string plugins;
    GetAppFolder(2, plugins);
    EXPECT_TRUE(fs::equivalent(seen[0]->GetFolder(), plugins));
    // The slide model reaches it for random transitions.
    IEffectCatalog* catalog = GetEffectCatalog();
    ASSERT_NE(catalog, nullptr);
    std::vector<CEffectSetting> defaults;
    EXPECT_FALSE(catalog->GetEffectDefaults("No Such Effect", 0, defaults));
}
