#pragma once

// The program's settings: section "Settings" of the application profile
// (HKEY_CURRENT_USER\Software\Talvex\Pixvane\Settings), the remembered user
// folders, the application folders and the stored accounts of upload services.
// Callable from any thread.

#include <string>

// Integer, text and float settings with the caller's default. A float is kept
// as the 32-bit pattern of the single-precision value in an integer entry.
int GetSettingInt(const char* key, int defaultValue);
std::string GetSettingString(const char* key, const char* defaultValue);
float GetSettingFloat(const char* key, float defaultValue);

bool WriteSettingInt(const char* key, int value);
bool WriteSettingString(const char* key, const char* value);
bool WriteSettingFloat(const char* key, float value);

// The folder of the running program, ending in '/'.
void GetProgramFolder(std::string& folder);

// Application folders by index: 0 "templates/", 1 "borders/", 2 "plugins/",
// 3 "panzoom/" (local data), 4 "burn/", 5 "export/", 7 "upload/",
// 8 "MusicNorm.db" (local data), 9 "Face.db". Folders are created.
bool GetAppFolder(unsigned index, std::string& path);

// User folders by type: 0 pictures, 1 music, 2 projects, 3 renders, 4 output.
bool GetUserFolder(unsigned type, std::string& path, bool useRemembered);
void SetUserFolder(unsigned type, const std::string& path);

// The remembered sign-in of an upload service. The password is stored only in
// protected form.
bool LoadAccountSettings(const char* service, std::string& user, std::string& password);
void SaveAccountSettings(const char* service, const char* user, const char* password);
