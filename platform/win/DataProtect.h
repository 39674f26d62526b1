#pragma once

// Per-user data protection: secrets are sealed with authenticated encryption
// under a key that only this user can read (a 0600 key file in the profile
// folder, made on first use). Sealed data opens only with the same key and
// only when untouched.

#include <string>

namespace pixvane::protect {

// Seals plain bytes; false only when the key cannot be made or read.
bool Protect(const std::string& plain, std::string& sealed);
// Opens sealed bytes; false when they were sealed under another key or altered.
bool Unprotect(const std::string& sealed, std::string& plain);

// The same as text: a fixed prefix and base64, fit for a string setting.
bool ProtectToText(const std::string& plain, std::string& text);
bool IsProtectedText(const std::string& text);
bool UnprotectText(const std::string& text, std::string& plain);

}  // namespace pixvane::protect
