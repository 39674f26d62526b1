// The exporter, uploader and burner managers over small plug-in libraries
// built for the tests, copied into folders of the tests' own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "output/plugin/BurnMgr.h"
#include "output/plugin/PluginMgr.h"
#include "tests/Effects/PluginFolder.h"

using pixvane::test::CountsOf;
using pixvane::test::IsLoaded;
using pixvane::test::PluginCounts;
using pixvane::test::PluginFolder;
namespace fs = std::filesystem;

namespace {

// Keeps a library loaded past its manager, to read its counts afterwards.
class Hold {
public:
    // RTLD_NOLOAD yields a handle only for a library that is already loaded and never loads one
    // itself. The hold must therefore be taken while the manager still has the library open; its
    // own reference then keeps the counters in memory.
    explicit Hold(const fs::path& file)
        : m_handle(::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    // Gives back the one reference taken above. Without this the library would stay loaded and
    // later IsLoaded checks would fail.
    ~Hold() {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
    }
    bool held() const { return m_handle != nullptr; }

private:
    void* m_handle;
};

}  // namespace

TEST(PluginMgr, KeepsOnlyLibrariesThatMakeObjectsAndEndsThemBeforeUnloading) {
    PluginFolder folder("pxvn-export");
    const fs::path two = folder.Add("ExportTwo", "Two.so");
    const fs::path none = folder.Add("ExportNone", "None.so");
    const fs::path nulls = folder.Add("ExportNulls", "Nulls.so");
    const fs::path noCreate = folder.Add("ExportNoCreate", "NoCreate.so");
    const fs::path uploader = folder.Add("UploadOne", "Upload.so");
    // This copy and the next are working exporters. They are passed over only for lying in a
    // subfolder and for lacking the ".so" ending.
    const fs::path nested = folder.Add("ExportTwo", "sub/Nested.so");
    const fs::path otherName = folder.Add("ExportTwo", "Two.dll");
    {
        // Held by pointer so that the manager can be ended in the middle of the block, while the
        // library is still held.
        auto exporters = std::make_unique<CExporterMgr>(folder.str().c_str());
        // Both objects come from Two.so. The other libraries offer no objects, null objects, no
        // create function or a different kind of plug-in.
        EXPECT_EQ(exporters->GetCount(), 2);
        ASSERT_NE(exporters->GetAt(1), nullptr);
        EXPECT_EQ(exporters->GetAt(2), nullptr);
        EXPECT_EQ(exporters->GetAt(-1), nullptr);
        char name[256];
        exporters->GetAt(0)->GetName(name, sizeof name);
        EXPECT_STREQ(name, "Test exporter");
        EXPECT_TRUE(IsLoaded(two));
        // Rejecting a library includes closing it again, so none of these may remain in the
        // process.
        for (const fs::path& gone : {none, nulls, noCreate, uploader, nested, otherName})
            EXPECT_FALSE(IsLoaded(gone)) << gone;

        // The same folder seen by the uploader manager: only the uploader.
        CUploaderMgr uploaders(folder.str().c_str());
        EXPECT_EQ(uploaders.GetCount(), 1);
        EXPECT_TRUE(IsLoaded(uploader));
        EXPECT_FALSE(IsLoaded(none));

        // Must come before the reset: the manager would otherwise drop the last reference and take
        // the counters with it. A live count of 0 with 2 ended then shows that the objects were
        // destroyed and not merely abandoned.
        Hold keep(two);
        ASSERT_TRUE(keep.held());
        exporters.reset();
        EXPECT_EQ(CountsOf(two, 0), (PluginCounts{0, 2})) << "both ended, then unloaded";
    }
    // The hold and the uploader manager ended with the block, so no reference to either library is
    // left.
    EXPECT_FALSE(IsLoaded(two));
    EXPECT_FALSE(IsLoaded(uploader));
}

TEST(PluginMgr, NeverLoadsFromTheCurrentFolder) {
    PluginFolder planted("pxvn-cwd");
    const fs::path exporter = planted.Add("ExportTwo", "Planted.so");
    const fs::path burner = planted.Add("BurnNative", "BurnPlanted.so");
    const fs::path old = fs::current_path();
    // The working folder is the planted one, so any lookup that resolved "." or an empty name
    // against it would find both libraries.
    fs::current_path(planted.str());
    {
        CExporterMgr defaults(nullptr);  // "export/" beside the test program
        CExporterMgr empty("");
        CExporterMgr relative(".");
        CUploaderMgr uploaders("");
        CBurnMgr burners;
        // "" is "burn/" beside the test program, which holds the built burners.
        int beside = 0;
        const fs::path own = fs::read_symlink("/proc/self/exe").parent_path() / "burn";
        std::error_code ec;
        // With the error code overload a missing folder gives an empty loop and a count of 0
        // instead of an exception. The count takes names that start with "Burn" and end in ".so".
        for (const auto& e : fs::directory_iterator(own, ec))
            beside +=
                e.path().extension() == ".so" && e.path().filename().string().rfind("Burn", 0) == 0;
        for (const char* folder : {"", ".", "./"}) {
            burners.Scan(folder);
            EXPECT_EQ(burners.GetDriverCount(), *folder == '\0' ? beside : 0)
                << '"' << folder << '"';
            EXPECT_FALSE(IsLoaded(burner)) << '"' << folder << '"';
        }
        EXPECT_EQ(defaults.GetCount() + empty.GetCount() + relative.GetCount(), 0);
        EXPECT_EQ(uploaders.GetCount(), 0);
        EXPECT_FALSE(IsLoaded(exporter));
        EXPECT_FALSE(IsLoaded(burner));
    }
    // The working folder belongs to the whole process, so it has to be put back for the tests that
    // follow.
    fs::current_path(old);
}

TEST(BurnMgr, FindsDriversByNameAndKeepsOneBurner) {
    PluginFolder folder("pxvn-burn");
    const fs::path native = folder.Add("BurnNative", "BurnNative.so");
    const fs::path other = folder.Add("BurnOther", "BurnOther.so");
    // A lower-case prefix is accepted too, while "NotBurn.so" has the word in the wrong place and
    // "BurnHalf.so" cannot create a burner.
    const fs::path lower = folder.Add("BurnOther", "burnlower.so");
    const fs::path unmatched = folder.Add("BurnNative", "NotBurn.so");
    const fs::path half = folder.Add("BurnNoCreate", "BurnHalf.so");

    CBurnMgr burners;
    burners.Scan(folder.str().c_str());
    ASSERT_EQ(burners.GetDriverCount(), 3);  // in name order: BurnNative, BurnOther, burnlower
    EXPECT_FALSE(IsLoaded(unmatched));
    EXPECT_FALSE(IsLoaded(half));
    EXPECT_EQ(burners.GetDriverName(0), "NATIVE");
    // Indexes past either end give an empty name rather than a failure.
    EXPECT_EQ(burners.GetDriverName(3), "");
    EXPECT_EQ(burners.GetDriverName(-1), "");
    EXPECT_EQ(burners.FindDriver(""), 0) << "an empty name means Native, in any case";
    EXPECT_EQ(burners.FindDriver(nullptr), 0);
    EXPECT_EQ(burners.FindDriver("other"), 1);
    EXPECT_EQ(burners.FindDriver("Half"), -1);

    IBurn* first = burners.CreateBurner(0);
    ASSERT_NE(first, nullptr);
    // Asking for the same driver again returns the burner already made, so its live count stays at
    // 1.
    EXPECT_EQ(burners.CreateBurner(0), first);
    EXPECT_EQ(CountsOf(native, 0), (PluginCounts{1, 0}));
    // Changing drivers releases the old burner. This driver is a second copy of the library behind
    // driver 1, and its separate counters show which copy made the object.
    ASSERT_NE(burners.CreateBurner(2), nullptr);
    EXPECT_EQ(CountsOf(native, 0), (PluginCounts{0, 1})) << "the first burner was released";
    EXPECT_EQ(CountsOf(lower, 0), (PluginCounts{1, 0}));
    // Even a request that fails ends the current burner, so the pointer from the call before is no
    // longer valid. The release that follows finds nothing to release and must accept that.
    EXPECT_EQ(burners.CreateBurner(7), nullptr);
    EXPECT_EQ(CountsOf(lower, 0), (PluginCounts{0, 1}));
    burners.ReleaseBurner();

    // A new scan lets the old libraries go, after their burner.
    ASSERT_NE(burners.CreateBurner(1), nullptr);
    // Only this library is held, so its counters can be read after the scan, while the native one
    // shows that libraries really are unloaded.
    Hold keep(other);
    burners.Scan("/nonexistent-folder");
    EXPECT_EQ(burners.GetDriverCount(), 0);
    EXPECT_EQ(CountsOf(other, 0), (PluginCounts{0, 1}));
    EXPECT_FALSE(IsLoaded(native));
}

TEST(BurnMgr, TheBurnJobAndTheInterfaceMayAskAtOnce) {
    PluginFolder folder("pxvn-burn");
    const fs::path native = folder.Add("BurnNative", "BurnNative.so");
    folder.Add("BurnOther", "BurnOther.so");
    CBurnMgr burners;
    burners.Scan(folder.str().c_str());
    // The two threads start on different drivers and alternate, so each keeps replacing the burner
    // of the other. The pointer is only compared with null: the other thread may release that
    // burner at any moment, so using it here would be wrong.
    auto work = [&](int driver) {
        for (int i = 0; i < 200; ++i) {
            EXPECT_NE(burners.CreateBurner((driver + i) % 2), nullptr);
            EXPECT_FALSE(burners.GetDriverName(driver).empty());
            if (i % 3 == 0)
                burners.ReleaseBurner();
        }
    };
    std::thread job(work, 0);
    work(1);
    job.join();
    // The last pass has i = 199, which is not a multiple of 3, so a burner may still be alive
    // after both loops.
    burners.ReleaseBurner();
    EXPECT_EQ(CountsOf(native, 0).live, 0);
}
