/*
 * Reads and writes the program's settings in one profile section and builds on them for user
 * folders and upload accounts. Floats travel through the integer entries as bit patterns.
 * Application folders come from a fixed table joined once to the program or local data folder,
 * while user folders start from the desktop's standard locations and can be replaced by a
 * remembered path. Account passwords go through the protection functions on their way in and out
 * of the store.
 */
#include "services/Settings.h"

#include <QStandardPaths>
#include <QString>

#include <cstring>
#include <mutex>

#include "services/DecoratedString.h"
#include "platform/win/DataProtect.h"
#include "platform/win/Profile.h"
#include "platform/win/XdgPaths.h"
#include "util/FileUtil.h"

namespace {

constexpr char kSection[] = "Settings";

// Copies the bits instead of converting the number, so the value survives exactly: 1.0f is kept as
// 0x3F800000, the integer 1065353216. BitsFloat is the reverse.
std::uint32_t FloatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

struct AppFolderEntry {
    const char* name;
    // Chooses the base: the local data folder when true, the program folder when false.
    bool localData;
    // False for an entry that is not a folder to create, such as a database file.
    bool folder;
};

// Index 6 is reserved.
const AppFolderEntry kAppFolders[10] = {
    {"templates/", false, true}, {"borders/", false, true}, {"plugins/", false, true},
    {"panzoom/", true, true},    {"burn/", false, true},    {"export/", false, true},
    {"", false, false},          {"upload/", false, true},  {"MusicNorm.db", true, false},
    {"Face.db", false, false},
};

const char* const kUserFolderKeys[5] = {"UpathImg", "UpathAud", "UpathProj", "UpathRender",
                                        "UpathOut"};

// Shifts the 94 printable characters from '!' to '~' by 47, half their number, so a second pass
// restores the text: 'A' becomes 'p' and 'p' becomes 'A'. Spaces and bytes outside that range stay
// unchanged.
std::string Rot47(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= '!' && c <= '~')
            c = static_cast<char>('!' + (c - '!' + 47) % 94);
    return out;
}

// The entry name is the service, a space and the field, so each service has its own pair of
// entries. Changing this form would lose the sign-ins already stored.
std::string AccountKey(const char* service, const char* what) {
    return std::string(service ? service : "") + " " + what;
}

}  // namespace

int GetSettingInt(const char* key, int defaultValue) {
    return static_cast<int>(GetProfileInt(kSection, key, defaultValue));
}

std::string GetSettingString(const char* key, const char* defaultValue) {
    return GetProfileString(kSection, key, defaultValue ? defaultValue : "");
}

float GetSettingFloat(const char* key, float defaultValue) {
    // The default goes in as bits too, so a missing entry gives back exactly the caller's value.
    return BitsFloat(GetProfileInt(kSection, key, static_cast<int>(FloatBits(defaultValue))));
}

bool WriteSettingInt(const char* key, int value) {
    return WriteProfileInt(kSection, key, value);
}

bool WriteSettingString(const char* key, const char* value) {
    return WriteProfileString(kSection, key, value ? value : "");
}

bool WriteSettingFloat(const char* key, float value) {
    return WriteProfileInt(kSection, key, static_cast<int>(FloatBits(value)));
}

void GetProgramFolder(std::string& folder) {
    folder = pixvane::xdg::ModuleFolder();
}

bool GetAppFolder(unsigned index, std::string& path) {
    if (index > 9) {
        path.clear();
        return false;
    }
    // Built once; start-up and worker threads may race for the first call.
    static std::mutex mutex;
    static std::string table[10];
    static bool built = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!built) {
            std::string program = pixvane::xdg::ModuleFolder();
            std::string local = CombinePath(pixvane::xdg::LocalDataFolder(), "Talvex/Pixvane/");
            for (unsigned i = 0; i < 10; ++i)
                table[i] =
                    CombinePath(kAppFolders[i].localData ? local : program, kAppFolders[i].name);
            built = true;
        }
        // Copied under the lock, so the work below uses the caller's own string and folder
        // creation does not hold up other threads.
        path = table[index];
    }
    // For a file entry only the path is given; neither the file nor its folder is created here.
    if (!kAppFolders[index].folder)
        return true;
    // Runs on each call for a folder entry, not only when the table is built, and its result is
    // what the caller gets.
    return CreateFolderTree(path);
}

bool GetUserFolder(unsigned type, std::string& path, bool useRemembered) {
    // An unknown type leaves path as it was, whereas GetAppFolder clears it.
    if (type > 4)
        return false;
    static const QStandardPaths::StandardLocation kLocations[5] = {
        QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation,
        QStandardPaths::DocumentsLocation, QStandardPaths::DocumentsLocation,
        QStandardPaths::DocumentsLocation};
    std::string shell = QStandardPaths::writableLocation(kLocations[type]).toStdString();
    // When the system names no location, the path the caller passed in stays as the fallback.
    if (!shell.empty()) {
        // Types 3 and 4 go into a subfolder of the documents folder named by resource text 57344,
        // and type 3 one level deeper. Type 2 is the documents folder itself.
        if (type >= 3) {
            std::string title = LoadDecoratedString(57344, 0);
            shell = CombinePath(shell, title);
            shell = CombinePath(shell, type == 3 ? "ZedodIza/" : "");
        }
        path = shell;
    }
    if (useRemembered)
        path = GetSettingString(kUserFolderKeys[type], path.c_str());
    return CreateFolderTree(path);
}

void SetUserFolder(unsigned type, const std::string& path) {
    if (type <= 4)
        WriteSettingString(kUserFolderKeys[type], path.c_str());
}

// True only when both name and password are there. The user name is filled in even when the result
// is false, so a caller can still show it.
bool LoadAccountSettings(const char* service, std::string& user, std::string& password) {
    user = GetSettingString(AccountKey(service, "User").c_str(), "");
    std::string stored = GetSettingString(AccountKey(service, "Pass").c_str(), "");
    // Cleared first, so a password the caller had in the string does not pass for a stored one.
    password.clear();
    if (pixvane::protect::IsProtectedText(stored)) {
        // Sealed under another key or damaged: as if nothing was remembered.
        if (!pixvane::protect::UnprotectText(stored, password))
            password.clear();
    } else if (!stored.empty()) {
        // The old rotated form is turned back and sealed at once, so it does
        // not stay readable in the store.
        password = Rot47(stored);
        // The password is already set for the caller, so this sign-in does not depend on whether
        // sealing succeeds.
        std::string sealed;
        if (pixvane::protect::ProtectToText(password, sealed))
            WriteSettingString(AccountKey(service, "Pass").c_str(), sealed.c_str());
    }
    return !user.empty() && !password.empty();
}

// Both entries are rewritten each time. An empty password, or one that cannot be sealed, replaces
// the earlier one with an empty text, so the next load returns false although the user name is
// kept.
void SaveAccountSettings(const char* service, const char* user, const char* password) {
    WriteSettingString(AccountKey(service, "User").c_str(), user ? user : "");
    std::string sealed;
    std::string plain = password ? password : "";
    if (plain.empty() || !pixvane::protect::ProtectToText(plain, sealed))
        sealed.clear();  // never fall back to storing the clear text
    WriteSettingString(AccountKey(service, "Pass").c_str(), sealed.c_str());
}
