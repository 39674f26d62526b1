// The driver installer's list edit, its work on the settings store, its
// recorder access check and its exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "filterinst/FilterInst.h"
#include "platform/win/Registry.h"
#include "platform/win/Service.h"
#include "tests/support/TempDir.h"

using namespace filterinst;
using Entries = std::vector<std::string>;

namespace {

// Stores the bytes exactly as given, so callers pass a list already joined with its zeros. The key
// is created when absent. A failed ASSERT leaves only this helper, and the calling test runs on.
void SetFilters(const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCdromClassKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "LowerFilters", 0, REG_MULTI_SZ, data.data(), DWORD(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The list as stored, or {"<none>"} when the value is absent.
Entries Filters() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCdromClassKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {"<none>"};
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the size; the second fills a buffer of that
    // size and is skipped when the first failed.
    LONG r = RegQueryValueExA(key, "LowerFilters", nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (r == ERROR_SUCCESS)
        r = RegQueryValueExA(key, "LowerFilters", nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return {"<none>"};
    EXPECT_EQ(type, REG_MULTI_SZ);
    // A stored list ends in two zeros, one closing the last string and one closing the list; a
    // lone zero byte passes as the empty list. Testing size first keeps the index from going below
    // zero.
    EXPECT_TRUE(size >= 1 && data[size - 1] == 0 && (size < 2 || data[size - 2] == 0));
    return SplitMultiString(data.data(), data.size());
}

std::string ServiceValue(const char* name) {
    std::string v;
    if (!pixvane::registry::ReadString(HKEY_LOCAL_MACHINE,
                                       "SYSTEM\\CurrentControlSet\\Services\\pfc", name, v))
        return "<none>";
    return v;
}

}  // namespace

// The byte strings carry explicit lengths because a std::string built from a bare literal would
// stop at the first embedded zero.
TEST(FilterInst, MultiStringsSplitAsStored) {
    const struct {
        std::string bytes;
        Entries entries;
    } cases[] = {
        {std::string("a\0bb\0\0", 6), {"a", "bb"}},
        {std::string("a\0bb", 4), {"a", "bb"}},  // no zero at the end
        {std::string("a\0\0zz\0\0", 7), {"a"}},  // the list ends at its empty string
        {std::string("\0", 1), {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitMultiString(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size()),
                  c.entries);
        // Joining need not restore the original bytes: "a\0bb" has no closing zeros and "zz" is
        // dropped after the empty string. So the round trip compares entries.
        const std::vector<BYTE> joined = JoinMultiString(c.entries);
        EXPECT_EQ(SplitMultiString(joined.data(), joined.size()), c.entries);
    }
}

// The cases fix the matching rules: "PFC" counts as "Pfc" whatever its case, but "pfcx" is another
// filter. An entry already there keeps its spelling and place, and the edit reports no change.
TEST(FilterInst, TheFilterListEdit) {
    const struct {
        Entries before;
        bool add;
        Entries after;
        bool changed;
    } cases[] = {
        {{}, true, {"Pfc"}, true},
        {{"PFC", "imapi"}, true, {"PFC", "imapi"}, false},
        {{"imapi", "PFC"}, false, {"imapi"}, true},
        {{"_"}, true, {"Pfc"}, true},
        {{"_"}, false, {}, true},
        {{"pfc"}, false, {}, true},
        {{"redbook", "_", "_"}, true, {"Pfc", "redbook", "_"}, true},  // only the first "_"
        {{"pfcx"}, false, {"pfcx"}, false},
    };
    for (const auto& c : cases) {
        // The edit works in place, so it gets a copy and the messages can still print the list as
        // it was.
        Entries e = c.before;
        EXPECT_EQ(EditFilterList(e, c.add), c.changed) << ::testing::PrintToString(c.before);
        EXPECT_EQ(e, c.after) << ::testing::PrintToString(c.before) << (c.add ? " add" : " remove");
    }
}

// Needs a store without a filter list, since the first check wants exactly one entry. It ends with
// 100 entries stored, so a test that expects a short list needs a store of its own.
TEST(FilterInst, UpdatesTheStoredListOfAnyLength) {
    EXPECT_EQ(UpdateLowerFilters(true), 0);
    EXPECT_EQ(Filters(), (Entries{"Pfc"}));
    EXPECT_EQ(UpdateLowerFilters(false), 0);
    EXPECT_EQ(Filters(), (Entries{"<none>"})) << "an empty list deletes the value";
    EXPECT_EQ(UpdateLowerFilters(false), 0);

    // Far more than the 504 bytes a fixed buffer would hold.
    Entries many;
    // The names take 10 * 16 + 90 * 17 = 1690 bytes, counting one zero after each.
    for (int i = 0; i < 100; ++i)
        many.push_back("filter-driver-" + std::to_string(i));
    SetFilters(JoinMultiString(many));
    std::vector<std::string> report;
    EXPECT_EQ(UpdateLowerFilters(true, &report), 0);
    Entries expected = many;
    expected.insert(expected.begin(), "Pfc");
    EXPECT_EQ(Filters(), expected);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("-> Pfc, filter-driver-0"), std::string::npos) << report[0];
    EXPECT_EQ(UpdateLowerFilters(false), 0);
    EXPECT_EQ(Filters(), many);
}

TEST(FilterInst, InstallsTwiceAndRemovesWhatIsThere) {
    // An earlier boot-start install left a group dependency behind.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, 0xC0000000);
    // The "+" marks a group rather than a service in a dependency list. The written \0 and the
    // literal's own zero together give the double zero that ends the list.
    SC_HANDLE old = CreateServiceA(manager, "pfc", "old", 0, SERVICE_KERNEL_DRIVER,
                                   SERVICE_BOOT_START, SERVICE_ERROR_NORMAL, "old.sys",
                                   "SCSI class", nullptr, "+SCSI miniport\0", nullptr, nullptr);
    ASSERT_NE(old, nullptr);
    CloseServiceHandle(old);
    CloseServiceHandle(manager);

    // The first call already meets a service named pfc and must overwrite its settings; the second
    // meets its own result, and the filter list must still hold a single "Pfc".
    EXPECT_EQ(InstallFilterService(true), 0u);
    EXPECT_EQ(InstallFilterService(true), 0u) << "installing again changes the service";
    EXPECT_EQ(ServiceValue("DisplayName"), "Padus ASPI Shell");
    EXPECT_EQ(ServiceValue("ImagePath"), "system32\\drivers\\pfc.sys");
    EXPECT_EQ(ServiceValue("Group"), "filter");
    // 99 is no start type, so a read that leaves the variable untouched cannot pass for a real
    // value.
    DWORD start = 99;
    EXPECT_TRUE(pixvane::registry::ReadDword(
        HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\pfc", "Start", start));
    EXPECT_EQ(start, SERVICE_DEMAND_START);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\pfc", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    // The value has to be gone, not merely changed, or the old group dependency would outlive the
    // reinstall.
    EXPECT_EQ(RegQueryValueExA(key, "DependOnGroup", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_EQ(Filters(), (Entries{"Pfc"}));

    EXPECT_EQ(InstallFilterService(false), 0u);
    EXPECT_EQ(ServiceValue("ImagePath"), "<none>");
    EXPECT_EQ(Filters(), (Entries{"<none>"}));
    // Nothing installed: the filter list is still cleaned.
    SetFilters(JoinMultiString({"other", "PFC"}));
    // With no service left, removal still returns 0, and it finds the entry although it is spelled
    // "PFC".
    EXPECT_EQ(InstallFilterService(false), 0u);
    EXPECT_EQ(Filters(), (Entries{"other"}));
}

// The low byte holds the major version, the next byte the minor, and the top bit marks systems
// that are not NT. So 0x80000005 falls in the older family despite its major version 5.
TEST(FilterInst, FamiliesOfWindowsVersions) {
    const struct {
        DWORD version;
        DWORD start;
        std::string group;
        bool dependencies;
    } cases[] = {
        {0x00000105, SERVICE_DEMAND_START, "filter", false},   // 5.1
        {0x00000006, SERVICE_DEMAND_START, "filter", false},   // 6.0
        {0x00000004, SERVICE_BOOT_START, "SCSI class", true},  // NT 4
        {0x80000005, SERVICE_BOOT_START, "SCSI class", true},  // not NT
    };
    for (const auto& c : cases) {
        const ServiceSettings s = SettingsFor(c.version);
        EXPECT_EQ(s.startType, c.start) << std::hex << c.version;
        EXPECT_EQ(s.group, c.group);
        EXPECT_EQ(s.dependencies != nullptr, c.dependencies);
    }
    // The install test relies on this: it expects the demand start and the "filter" group of the
    // newer family.
    EXPECT_TRUE(IsNt5OrLater(SystemVersion()));
}

// For sr0, mode 0660 admits root and members of group 24, so user 1000 outside it is told to join.
// On sr1, 0640 gives the group no write access, so joining would not help. The sr2 mode admits
// everyone, and sr3 belongs to user 1000.
TEST(FilterInst, RecorderAccessNamesTheGroupToJoin) {
    const DeviceFacts sr0{"/dev/sr0", 0660, 0, 24, "cdrom"};
    const struct {
        DeviceFacts device;
        UserFacts user;
        std::string problem;  // a part of the line, empty for none
    } cases[] = {
        {sr0, {1000, {1000, 24}}, ""},
        {sr0, {0, {0}}, ""},
        {sr0, {1000, {1000}}, "join the group \"cdrom\""},
        {{"/dev/sr1", 0640, 0, 24, "cdrom"}, {1000, {24}}, "no one but its owner"},
        {{"/dev/sr2", 0666, 0, 24, "cdrom"}, {1000, {1000}}, ""},
        {{"/dev/sr3", 0600, 1000, 24, ""}, {1000, {1000}}, ""},
    };
    for (const auto& c : cases) {
        const std::string p = AccessProblem(c.device, c.user);
        // Searching for an empty string always succeeds, so the cases without a problem need an
        // exact comparison.
        if (c.problem.empty())
            EXPECT_EQ(p, "") << c.device.path;
        else
            EXPECT_NE(p.find(c.problem), std::string::npos) << p;
    }
    pixvane::test::TempDir dev;
    // A folder with no recorder in it still yields one line.
    EXPECT_EQ(CheckRecorders(dev.str()).size(), 1u);
}

TEST(FilterInst, ExitsNonZeroWhenTheStoreCannotBeWritten) {
    std::string output;
    char name[] = "filterinst";
    char arg[] = "remove";
    char* argv[] = {name, arg, nullptr};
    // A count of 1 hides "remove" from the program; the later call with 2 passes it.
    EXPECT_EQ(filterinst::Run(1, argv, output), 0) << output;
    EXPECT_NE(output.find("no kernel driver"), std::string::npos) << output;
    EXPECT_EQ(filterinst::Run(2, argv, output), 0) << output;

    // A settings folder that cannot exist: the program says so and fails.
    pixvane::test::TempDir dir;
    // A regular file stands where a parent folder would be needed, so "file/sub" cannot be created
    // even by root.
    pixvane::test::WriteFileBytes(dir / "file", "x");
    // The variable is set for the child process only, so this process keeps its own settings
    // folder.
    const std::string command = "XDG_CONFIG_HOME='" + (dir / "file" / "sub").string() + "' '" +
                                FILTERINST_PROGRAM + "' 2>&1";
    const int status = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit. A shell that cannot find the program
    // returns 127, which the check for 1 also rules out.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string ok =
        "XDG_CONFIG_HOME='" + (dir / "cfg").string() + "' '" + FILTERINST_PROGRAM + "' >/dev/null";
    EXPECT_EQ(std::system(ok.c_str()), 0);
}
