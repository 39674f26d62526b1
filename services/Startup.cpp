/*
 * Prepares process-wide state at start-up and keeps the program's button in the photo organiser's
 * registry list. Start-up opens the media session and registers the shared window messages once,
 * then runs the class registrars collected beforehand. The button code reads the list of string
 * values, recognises its own entry by the file name in the text, and then adds it at a free number
 * or removes it and closes the gap.
 */
#include "services/Startup.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/QuickTimeSession.h"
#include "platform/win/Registry.h"
#include "platform/win/Window.h"

// This text forms the file name that OrganiserButtonData writes and RegisterOrganiserButton
// searches for. If it changed, a button registered earlier would no longer be recognised, and so
// neither removed nor kept from being added twice.
const char kImportWindowGuid[] = "{5C5B541E-6D6A-467c-A6DE-15A6209BA319}";
const char kOrganiserButtonKey[] =
    "Software\\Google\\Picasa\\Picasa2\\Preferences\\Buttons\\UserConfig";

namespace {

// Filled by InitStartupState, so the message ids must not be used before that has run.
RegisteredMessages g_messages;

std::vector<ClassRegistrar>& Registrars() {
    // A local static is built on first use, so a registrar can be added even from another file's
    // static initialiser, whatever the order of initialisation.
    static std::vector<ClassRegistrar> list;
    return list;
}

std::string ButtonFileName() {
    return std::string(kImportWindowGuid) + ".pbf";
}

}  // namespace

const RegisteredMessages& GetRegisteredMessages() {
    return g_messages;
}

void AddClassRegistrar(ClassRegistrar registrar) {
    auto& list = Registrars();
    // Adding the same function again has no effect; the others run in the order they were added.
    for (auto r : list)
        if (r == registrar)
            return;
    list.push_back(registrar);
}

void InitStartupState() {
    static std::once_flag once;
    std::call_once(once, [] {
        GetQuickTimeSession();
        g_messages.comboSelEndOK = RegisterWindowMessage("ComboSelEndOK");
        g_messages.xlistComboSelection = RegisterWindowMessage("WM_XLISTCTRL_COMBO_SELECTION");
        g_messages.xlistCheckboxClicked = RegisterWindowMessage("WM_XLISTCTRL_CHECKBOX_CLICKED");
        g_messages.xcombolistVkReturn = RegisterWindowMessage("WM_XCOMBOLIST_VK_RETURN");
        g_messages.xcombolistVkEscape = RegisterWindowMessage("WM_XCOMBOLIST_VK_ESCAPE");
        g_messages.xcombolistKeydown = RegisterWindowMessage("WM_XCOMBOLIST_KEYDOWN");
        g_messages.xcombolistLbuttonup = RegisterWindowMessage("WM_XCOMBOLIST_LBUTTONUP");
    });
    // Outside the call_once, so the registrars run on each call and must bear repetition. A
    // registrar must not add a new one, since growing the vector would invalidate this loop's
    // iterators.
    for (auto r : Registrars())
        r();
}

std::string OrganiserButtonData(const std::string& programFolder) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return "zip://" + folder + "import/pxvn.pbz?" + ButtonFileName();
}

// Can be repeated: an install that finds the button changes nothing, and so does a removal that
// does not find it.
void RegisterOrganiserButton(BOOL install, const std::string& programFolder) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOrganiserButtonKey, 0, KEY_READ | KEY_WRITE, &key) !=
        ERROR_SUCCESS) {
        // Nothing to remove; an install creates the key, so the button is
        // there once the organiser is.
        if (!install || RegCreateKeyExA(HKEY_CURRENT_USER, kOrganiserButtonKey, 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                                        &key, nullptr) != ERROR_SUCCESS)
            return;
    }

    std::map<std::string, std::string> values;  // string values by name
    std::string buttonName;
    bool found = false;
    // All values are collected before any is written or deleted, because changes during the
    // enumeration could shift the indices.
    for (DWORD i = 0;; ++i) {
        char name[257];
        DWORD nameSize = sizeof name, dataSize = 0, type = 0;
        // Asks for name, type and data size only; the data is fetched by a second call once the
        // buffer has the right size.
        LONG r = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, nullptr, &dataSize);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r == ERROR_MORE_DATA)
            continue;  // a name over 256 bytes is no button
        if (r != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        // Read whole: paths here may be longer than the organiser's own limit,
        // and a cut value would hide our button or lose a moved one's data.
        std::vector<BYTE> data(dataSize + 1, 0);
        // The first call replaced the buffer size with the length of the name, so it has to be set
        // again.
        nameSize = sizeof name;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data.data(), &dataSize) !=
            ERROR_SUCCESS)
            continue;
        std::string text(reinterpret_cast<char*>(data.data()));
        values[name] = text;
        if (text.find(ButtonFileName()) != std::string::npos) {
            buttonName = name;
            found = true;
        }
    }

    auto numbered = [](long n) { return std::to_string(n); };
    if (install && !found) {
        // Takes the lowest free number: with "0", "1" and "3" present the button becomes "2".
        long n = 0;
        while (values.count(numbered(n)))
            ++n;
        std::string data = OrganiserButtonData(programFolder);
        RegSetValueExA(key, numbered(n).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
    } else if (!install && found) {
        char* end = nullptr;
        long k = std::strtol(buttonName.c_str(), &end, 10);
        std::string last = buttonName;
        // Only a name that is a number throughout has followers to move up; a button under another
        // name is simply deleted.
        if (end && *end == '\0' && !buttonName.empty()) {
            // Moves each follower down by one so the numbers stay without a gap. With "0" to "3"
            // and the button at "1", "2" is written to "1" and "3" to "2", and last ends as "3".
            // The run stops at the first missing number.
            for (long j = k + 1; values.count(numbered(j)); ++j) {
                const std::string& moved = values[numbered(j)];
                RegSetValueExA(key, numbered(j - 1).c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(moved.c_str()),
                               static_cast<DWORD>(moved.size() + 1));
                last = numbered(j);
            }
        }
        // Deletes the end of the run, whose data now also stands one number lower, or the button
        // itself when nothing followed it.
        RegDeleteValueA(key, last.c_str());
    }
    RegCloseKey(key);
}
