// The settings store's file: any text is read (lines that do not parse are
// dropped), every key and value read can be listed, and what the store
// writes back reads again as the same keys and values.
//
// The store lives in a private XDG_CONFIG_HOME (in /dev/shm where it exists,
// so that the store's fsyncs cost nothing); each input replaces the store
// file under a new inode, and a write through the store makes it read that
// file at once.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win/Registry.h"
#include "tests/fuzz/Fuzz.h"

namespace pixvane::fuzz {

namespace {

namespace fs = std::filesystem;

const char kProbeKey[] = "FuzzProbe";
std::string g_home;

void RemoveHome() {
    std::error_code ec;
    fs::remove_all(g_home, ec);
}

void ReplaceStoreFile(const std::string& text) {
    const std::string file = registry::StoreFilePath();
    const std::string part = file + ".fuzz";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::error_code ec;
    fs::rename(part, file, ec);
}

std::string ReadStoreFile() {
    std::ifstream in(registry::StoreFilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the store read its file now: a write always starts from the file.
void Refresh() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS)
        RegCloseKey(key);
}

// Every key and value under the three roots, as "path" and "path|name|type|data"
// lines, walked without recursion (a key may be thousands of levels deep).
std::vector<std::string> Snapshot(std::size_t maxName) {
    std::vector<std::string> out;
    std::vector<char> name(maxName + 2);
    std::vector<BYTE> data;
    std::vector<std::string> pending = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                        "HKEY_LOCAL_MACHINE"};
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        const std::size_t slash = path.find('\\');
        const std::string rootName = path.substr(0, slash);
        HKEY root = rootName == "HKEY_CLASSES_ROOT"   ? HKEY_CLASSES_ROOT
                    : rootName == "HKEY_CURRENT_USER" ? HKEY_CURRENT_USER
                                                      : HKEY_LOCAL_MACHINE;
        HKEY key = nullptr;
        const std::string sub = slash == std::string::npos ? "" : path.substr(slash + 1);
        if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            std::fprintf(stderr, "listed key %s does not open\n", path.c_str());
            std::abort();
        }
        out.push_back(path);
        for (DWORD i = 0;; ++i) {
            DWORD nameSize = static_cast<DWORD>(name.size());
            DWORD type = 0, dataSize = 0;
            LONG r = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, nullptr,
                                   &dataSize);
            if (r == ERROR_NO_MORE_ITEMS)
                break;
            data.resize(dataSize);
            nameSize = static_cast<DWORD>(name.size());
            r = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(),
                              &dataSize);
            if (r != ERROR_SUCCESS) {
                std::fprintf(stderr, "value %u of %s cannot be read: %ld\n", i, path.c_str(),
                             static_cast<long>(r));
                std::abort();
            }
            out.push_back(path + "|" + std::string(name.data(), nameSize) + "|" +
                          std::to_string(type) + "|" +
                          std::string(reinterpret_cast<const char*>(data.data()), dataSize));
        }
        for (DWORD i = 0;; ++i) {
            DWORD nameSize = static_cast<DWORD>(name.size());
            if (RegEnumKeyExA(key, i, name.data(), &nameSize) != ERROR_SUCCESS)
                break;
            pending.push_back(path + "\\" + std::string(name.data(), nameSize));
        }
        RegCloseKey(key);
    }
    return out;
}

}  // namespace

void Init() {
    const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/pxvn-settings-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_home = tmpl;
    setenv("XDG_CONFIG_HOME", g_home.c_str(), 1);
    std::atexit(RemoveHome);
    Refresh();  // makes the profile folder
}

std::vector<Bytes> Seeds() {
    const char* const stores[] = {
        "; Pixvane registry store\n"
        "\n[HKEY_CURRENT_USER\\Software\\Talvex\\Pixvane\\Settings]\n"
        "\"Folder\"=\"/home/u/Pictures\"\n\"Count\"=dword:0000002a\n"
        "@=\"default\"\n\"Blob\"=hex(3):00,ff,10,20\n"
        "\"Quoted \\\"name\\\"\"=\"tab\\x09and\\\\back\"\n"
        "\n[HKEY_LOCAL_MACHINE\\Software\\Talvex]\n\"Multi\"=hex(7):61,00,62,00,00\r\n",
        "[HKEY_CLASSES_ROOT\\.jqz]\n@=\"Pixvane.Project\"\n"
        "[hkey_classes_root\\.JQZ\\Shell\\Open]\n\"Cmd\"=hex(2):2f,61,00\n",
    };
    std::vector<Bytes> out;
    for (const char* s : stores)
        out.emplace_back(s, s + std::char_traits<char>::length(s));
    return out;
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    ReplaceStoreFile(std::string(reinterpret_cast<const char*>(data), size));
    Refresh();
    const std::vector<std::string> before = Snapshot(size);

    // A change makes the store write the file; read that again from scratch.
    HKEY probe = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kProbeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &probe, &disposition) != ERROR_SUCCESS) {
        std::fprintf(stderr, "the store cannot be written\n");
        std::abort();
    }
    RegCloseKey(probe);
    const std::string written = ReadStoreFile();
    ReplaceStoreFile(written);
    Refresh();
    std::vector<std::string> after = Snapshot(written.size());
    if (disposition == REG_CREATED_NEW_KEY)
        std::erase(after, std::string("HKEY_CURRENT_USER\\") + kProbeKey);
    if (after != before) {
        std::fprintf(stderr, "the store reads back other keys or values than it wrote\n");
        std::abort();
    }
    return !before.empty();
}

}  // namespace pixvane::fuzz
