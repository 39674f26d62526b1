/*
 * Checks the organiser's button list in the registry and the state set up at program start. The
 * list is a run of values named "0", "1", "2" and so on; installing adds the program's button at
 * the first free number, and removing it moves the later ones down. The button tests share one key
 * and compare the whole list, so entries left there by another test in the same store count too.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "platform/media/QuickTimeSession.h"
#include "services/Startup.h"
#include "platform/win/Registry.h"
#include "platform/win/Window.h"

using namespace pixvane;

namespace {

// Gives the whole list as a map from number to text, and an empty map when the key does not exist.
std::map<std::string, std::string> ButtonValues() {
    std::map<std::string, std::string> out;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOrganiserButtonKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        // The buffers must hold the longest entry used below, about 410 characters. A value that
        // did not fit would end the loop as if the list were over.
        char name[300];
        BYTE data[1024];
        // RegEnumValueA overwrites both sizes with the lengths it found, so they are set again for
        // each value.
        DWORD ns = sizeof name, ds = sizeof data;
        if (RegEnumValueA(key, i, name, &ns, nullptr, nullptr, data, &ds) != ERROR_SUCCESS)
            break;
        // The text is taken up to its terminating zero.
        out[name] = std::string(reinterpret_cast<char*>(data));
    }
    RegCloseKey(key);
    return out;
}

void SetButton(const std::string& name, const std::string& data) {
    registry::WriteString(HKEY_CURRENT_USER, kOrganiserButtonKey, name, data);
}

const std::string kProgram = "/opt/pixvane/";

}  // namespace

TEST(OrganiserButton, InstallTakesTheFirstFreeNumberOnce) {
    SetButton("0", "other button");
    SetButton("1", "another");
    RegisterOrganiserButton(TRUE, kProgram);
    RegisterOrganiserButton(TRUE, kProgram);
    auto v = ButtonValues();
    ASSERT_EQ(3u, v.size());
    EXPECT_EQ("zip:///opt/pixvane/import/pxvn.pbz?{5C5B541E-6D6A-467c-A6DE-15A6209BA319}.pbf",
              v["2"]);
}

TEST(OrganiserButton, RemoveClosesTheGap) {
    SetButton("0", "a");
    SetButton("1", OrganiserButtonData(kProgram));
    SetButton("2", "c");
    SetButton("3", "d");
    // The button at 1 goes, "c" moves from 2 to 1 and "d" from 3 to 2, and the value 3 disappears.
    RegisterOrganiserButton(FALSE, kProgram);
    auto v = ButtonValues();
    EXPECT_EQ((std::map<std::string, std::string>{{"0", "a"}, {"1", "c"}, {"2", "d"}}), v);
    RegisterOrganiserButton(FALSE, kProgram);  // not present: nothing changes
    EXPECT_EQ(v, ButtonValues());
}

TEST(OrganiserButton, KeyIsCreatedOnlyToInstall) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOrganiserButtonKey, 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
        // The loop runs over a copy of the list, so deleting values does not upset the
        // enumeration.
        for (const auto& [name, data] : ButtonValues())
            RegDeleteValueA(key, name.c_str());
        RegCloseKey(key);
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, kOrganiserButtonKey));
    }
    // Removing from a missing key must not create it.
    RegisterOrganiserButton(FALSE, kProgram);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_CURRENT_USER, kOrganiserButtonKey, 0, KEY_READ, &key));
    RegisterOrganiserButton(TRUE, kProgram);
    EXPECT_EQ((std::map<std::string, std::string>{{"0", OrganiserButtonData(kProgram)}}),
              ButtonValues());
}

// Values longer than the organiser's own limit are still read whole.
TEST(OrganiserButton, LongValues) {
    const std::string deep = "/opt/" + std::string(300, 'p') + "/";
    const std::string longOther = "zip:///" + std::string(400, 'o') + ".pbf";
    SetButton("0", "a");
    RegisterOrganiserButton(TRUE, deep);
    RegisterOrganiserButton(TRUE, deep);  // found again: not a second button
    SetButton("2", longOther);
    ASSERT_EQ((std::map<std::string, std::string>{
                  {"0", "a"}, {"1", OrganiserButtonData(deep)}, {"2", longOther}}),
              ButtonValues());
    // The 400-letter entry moves from 2 to 1 and must arrive uncut.
    RegisterOrganiserButton(FALSE, deep);
    EXPECT_EQ((std::map<std::string, std::string>{{"0", "a"}, {"1", longOther}}), ButtonValues());
}

TEST(Startup, RegisteredMessagesAndSession) {
    InitStartupState();
    const auto& m = GetRegisteredMessages();
    // Windows gives registered messages numbers from 0xC000 up. A failed registration would give
    // 0.
    EXPECT_GE(m.comboSelEndOK, 0xC000u);
    EXPECT_NE(m.comboSelEndOK, m.xlistComboSelection);
    UINT fromThread = 0;
    // The same text must give the same number on another thread, as registration is not tied to
    // the thread that made it.
    std::thread t([&] { fromThread = RegisterWindowMessage("WM_XCOMBOLIST_KEYDOWN"); });
    t.join();
    EXPECT_EQ(m.xcombolistKeydown, fromThread);
    EXPECT_TRUE(GetQuickTimeSession().available);
    EXPECT_GE(GetQuickTimeSession().version, 0x07048000);
}
