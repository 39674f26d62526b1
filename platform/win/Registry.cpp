/*
 * Implements the Windows registry calls on a text file in the profile folder, held in memory as a
 * map from lower-cased key path to key. A handle carries only a path and access rights, so the
 * calls look their key up in the shared Store each time. Reads go through Store::Read, which loads
 * the file again when a check is due and finds it changed. Changes go through Store::Modify, which
 * locks out other processes, refreshes, edits a copy and writes it out. The helpers at the end
 * open or create a key, move one value and close the handle.
 */
#include "platform/win/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/AsciiCase.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/XdgPaths.h"

// What a key handle points to. The path is text rather than a pointer into the map, because a
// refresh replaces the whole map and another process may delete the key. A value call on such a
// handle then gives ERROR_FILE_NOT_FOUND.
struct RegistryKey {
    std::string path;  // full path from the root name, levels joined by '\'
    DWORD access = 0;
    // True for the entries of g_roots, which are static and must not be deleted by RegCloseKey.
    bool predefined = false;
};

namespace {

const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

RegistryKey g_roots[3] = {{kRootNames[0], KEY_ALL_ACCESS, true},
                          {kRootNames[1], KEY_ALL_ACCESS, true},
                          {kRootNames[2], KEY_ALL_ACCESS, true}};

// data holds the bytes as the caller passed them, with the closing zero of a string if it was
// included: "ab" written by WriteString is three bytes.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct Key {
    std::string path;
    std::vector<Value> values;  // creation order
};

using pixvane::ascii::EqualsNoCase;
using pixvane::ascii::Lower;

// Joins a handle's path and a sub-key, normalising separators; false when a
// level is empty in the middle (a malformed path).
std::string JoinPath(const std::string& base, const char* subKey) {
    std::string out = base;
    if (!subKey)
        return out;
    std::string level;
    // A level is added only when it has text, so leading, doubled and trailing separators vanish:
    // base "R" with "/A//B/" gives "R\A\B".
    auto flush = [&]() {
        if (!level.empty()) {
            out += '\\';
            out += level;
            level.clear();
        }
    };
    for (const char* p = subKey; *p; ++p) {
        if (*p == '\\' || *p == '/')
            flush();
        else
            level += *p;
    }
    flush();
    return out;
}

// A root name has no separator and gives an empty parent, which ends the walk in EnsureKeyLevels.
std::string ParentPath(const std::string& path) {
    auto pos = path.rfind('\\');
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

using KeyMap = std::map<std::string, Key>;  // by lower-cased path

// An empty name finds the key's default value. The pointer holds only until the key's values
// change or the map is replaced.
Value* FindValue(Key& key, const std::string& name) {
    for (auto& v : key.values)
        if (EqualsNoCase(v.name, name))
            return &v;
    return nullptr;
}

// --- store file text form -------------------------------------------------

void AppendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            // Two hex digits, as ParseQuoted expects. A newline becomes \x0a, so a text value
            // cannot break the one-line form that Parse splits on.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Reads a quoted text starting at s[i] == '"'; i ends after the closing quote.
bool ParseQuoted(const std::string& s, size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"')
        return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= s.size())
            return false;
        char e = s[i++];
        // Only 'x' starts a hex escape. Any other character after a backslash stands for itself,
        // which undoes the escaped quote and backslash of AppendQuoted.
        if (e == 'x') {
            if (i + 2 > s.size())
                return false;
            char hex[3] = {s[i], s[i + 1], 0};
            char* end = nullptr;
            long v = std::strtol(hex, &end, 16);
            if (end != hex + 2)
                return false;
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += e;
        }
    }
    // The text ended before a closing quote. out may hold a part of it, so callers must drop it.
    return false;
}

// Writes a [path] line for each key and below it one line for each value, in the form Parse reads.
// Keys come out sorted by lower-cased path but spelled as they were created; values keep their
// creation order.
std::string Serialize(const KeyMap& keys) {
    std::string out = "; Pixvane registry store\n";
    for (const auto& [lower, key] : keys) {
        out += '\n';
        out += '[';
        out += key.path;
        out += "]\n";
        for (const auto& v : key.values) {
            if (v.name.empty())
                out += '@';
            else
                AppendQuoted(out, v.name);
            out += '=';
            // The quoted form leaves out the closing zero and Parse adds it again, so it fits only
            // a string with exactly one zero, at its end. A REG_SZ of the two bytes "ab" without a
            // zero goes out as hex(1):61,62 and keeps its exact bytes.
            bool plainText = v.type == REG_SZ && !v.data.empty() && v.data.back() == '\0' &&
                             v.data.find('\0') == v.data.size() - 1;
            if (plainText) {
                AppendQuoted(out, v.data.substr(0, v.data.size() - 1));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                DWORD d;
                std::memcpy(&d, v.data.data(), 4);
                char buf[24];
                std::snprintf(buf, sizeof buf, "dword:%08x", d);
                out += buf;
            } else {
                char buf[24];
                std::snprintf(buf, sizeof buf, "hex(%u):", v.type);
                out += buf;
                for (size_t i = 0; i < v.data.size(); ++i) {
                    // The comma goes before each byte but the first: 1 and 255 give "01,ff".
                    std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x",
                                  static_cast<unsigned char>(v.data[i]));
                    out += buf;
                }
            }
            out += '\n';
        }
    }
    return out;
}

// Windows' limits: key names of up to 255 characters, trees up to 512 levels
// deep. Every level of a key is an entry holding its whole path, so a longer
// store line would cost memory and store size in the square of its length.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxKeyDepth = 512;

// Depth counts separators, so the root name is not a level: "HKEY_CURRENT_USER\A\B" has depth 2. A
// name of 255 characters passes, and the 256th fails it. Parse and RegCreateKeyExA share this
// test, so a key that can be created can also be read back.
bool WithinKeyLimits(const std::string& path) {
    size_t depth = 0, length = 0;
    for (char c : path) {
        if (c == '\\') {
            length = 0;
            if (++depth > kMaxKeyDepth)
                return false;
        } else if (++length > kMaxKeyNameLength) {
            return false;
        }
    }
    return true;
}

// Adds the key and its missing parents, walking up: "HKEY_CURRENT_USER\A\B" also makes
// "HKEY_CURRENT_USER\A" and "HKEY_CURRENT_USER". A level that exists keeps its path, so the first
// spelling stays. RegDeleteKeyA and RegEnumKeyExA work on the map without looking for missing
// parents.
void EnsureKeyLevels(KeyMap& keys, const std::string& path) {
    std::string p = path;
    while (!p.empty()) {
        auto& k = keys[Lower(p)];
        if (k.path.empty())
            k.path = p;
        p = ParentPath(p);
    }
}

// Lines that do not parse are skipped: a damaged store loses only them.
KeyMap Parse(const std::string& text) {
    KeyMap keys;
    // The key that value lines go to. It is null after a bad header, so the values below that
    // header are dropped and do not land in the key before it. A std::map does not move its
    // elements, so the pointer holds while keys are added.
    Key* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // The last line may lack a newline; pos then moves past the end and the loop stops.
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                current = nullptr;
                continue;
            }
            std::string path = JoinPath("", line.substr(1, line.size() - 2).c_str());
            if (!path.empty())
                path.erase(0, 1);  // JoinPath starts with a separator
            // An empty header "[]" gives an empty root, which matches no known name and is skipped
            // like any other foreign root.
            std::string root = path.substr(0, path.find('\\'));
            bool known = std::any_of(std::begin(kRootNames), std::end(kRootNames),
                                     [&](const char* r) { return EqualsNoCase(r, root); });
            if (!known || !WithinKeyLimits(path)) {
                current = nullptr;
                continue;
            }
            EnsureKeyLevels(keys, path);
            current = &keys[Lower(path)];
            continue;
        }
        if (!current)
            continue;
        size_t i = 0;
        Value v;
        // A bare @ is the default value, whose name stays empty. A value really named "@" is
        // written in quotes, so the two cannot be confused.
        if (line[0] == '@') {
            i = 1;
        } else if (!ParseQuoted(line, i, v.name)) {
            continue;
        }
        if (i >= line.size() || line[i] != '=')
            continue;
        ++i;
        std::string rest = line.substr(i);
        if (!rest.empty() && rest[0] == '"') {
            size_t j = 0;
            if (!ParseQuoted(rest, j, v.data))
                continue;
            v.type = REG_SZ;
            // Puts back the closing zero that Serialize left out.
            v.data += '\0';
        } else if (rest.rfind("dword:", 0) == 0) {
            char* end = nullptr;
            unsigned long d = std::strtoul(rest.c_str() + 6, &end, 16);
            // Refuses a number without digits or with text after it; "dword:0000000a" gives 10.
            if (end == rest.c_str() + 6 || *end)
                continue;
            DWORD dw = static_cast<DWORD>(d);
            v.type = REG_DWORD;
            v.data.assign(reinterpret_cast<const char*>(&dw), 4);
        } else if (rest.rfind("hex(", 0) == 0) {
            char* end = nullptr;
            unsigned long t = std::strtoul(rest.c_str() + 4, &end, 10);
            // The type is decimal and must be followed at once by "):", which end then points to.
            if (std::strncmp(end, "):", 2) != 0)
                continue;
            v.type = static_cast<DWORD>(t);
            const char* p = end + 2;
            bool ok = true;
            // Each round takes one hex number and the comma after it, if there is one: "01,ff"
            // gives the bytes 1 and 255. An empty list is valid and gives a value without data.
            while (*p) {
                char* e2 = nullptr;
                unsigned long b = std::strtoul(p, &e2, 16);
                if (e2 == p || b > 255) {
                    ok = false;
                    break;
                }
                v.data += static_cast<char>(b);
                p = e2;
                if (*p == ',')
                    ++p;
            }
            if (!ok)
                continue;
        } else {
            continue;
        }
        // When a name appears twice under a key, in whatever case, the later line replaces the
        // earlier value in its place.
        if (Value* existing = FindValue(*current, v.name))
            *existing = v;
        else
            current->values.push_back(std::move(v));
    }
    // The roots exist even when the store is empty or missing, so opening a root without a sub-key
    // succeeds.
    for (const char* r : kRootNames)
        EnsureKeyLevels(keys, r);
    return keys;
}

// --- the shared store -------------------------------------------------------

struct FileIdentity {
    // False, with the other fields zero, when stat fails. Two such identities are equal, so a file
    // that stays missing is not handled as a change at each check.
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    long long ctimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::atomic<unsigned long> g_fileStats{0};
// Counts the RegSetValueExA calls that pass the argument checks, even if the value turns out
// unchanged. It is atomic because it is raised and read outside the store's mutex.
std::atomic<unsigned long> g_valueWrites{0};

FileIdentity Identify(const std::string& path) {
    ++g_fileStats;
    FileIdentity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return id;
}

// Reads up to the end of the file in chunks. A read broken off by a signal is tried again; after
// another error out may hold a part of the file, so the caller must go by the result.
bool ReadWhole(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// The process's one copy of the store. m_mutex guards all its members and is held while a callback
// runs, so a callback must not call a Reg function or the Store again: a std::mutex cannot be
// locked twice by one thread.
class Store {
public:
    static Store& Get() {
        static Store store;
        return store;
    }

    // The callback gets the live map and must not change it: the change would not reach the file
    // and would be lost at the next reload. The plain auto return hands its result back by value,
    // so no reference into the map leaves the lock.
    template <class F>
    auto Read(F&& f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        RefreshWhenDue();
        return f(m_keys);
    }

    // f returns a LONG result and sets changed; a change is written to the
    // store file before the lock is let go.
    template <class F>
    LONG Modify(F&& f) {
        // The mutex keeps out this process's other threads, and the flock below keeps out other
        // processes that use the same lock file.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string dir = pixvane::xdg::ProfileFolder();
        std::error_code ec;
        // An error is not looked at here; if the folder is missing, opening the lock file fails
        // below.
        std::filesystem::create_directories(dir, ec);
        // The lock has a file of its own. An flock belongs to the opened file and not to its name,
        // so a lock on the store file would not carry over to a replacement under the same name.
        int lockFd = ::open((dir + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd < 0)
            return ERROR_WRITE_FAULT;
        while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Always against the file as it is now: a change of another process
        // must not be lost under ours.
        Refresh(pixvane::registry::StoreFilePath());
        bool changed = false;
        // The callback edits a copy that becomes current only after the file is written. A refused
        // edit or a failed write thus leaves m_keys as it was. With changed still false nothing is
        // written, which makes setting an equal value cheap on disk.
        KeyMap copy = m_keys;
        LONG result = f(copy, changed);
        if (result == ERROR_SUCCESS && changed) {
            if (WriteStore(copy))
                m_keys = std::move(copy);
            else
                result = ERROR_WRITE_FAULT;
        }
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
        return result;
    }

private:
    using Clock = std::chrono::steady_clock;

    // Starts with the bare roots. m_file is still empty and so differs from any store path, which
    // makes the first Read or Modify look at the file.
    Store() { m_keys = Parse(""); }

    // One project load reads thousands of settings: the file is looked at
    // again only after the interval (or when the profile folder moved).
    void RefreshWhenDue() {
        std::string file = pixvane::registry::StoreFilePath();
        // Within the interval another process's change may go unseen by Read. The steady clock
        // keeps the interval right when the system time is set.
        if (file == m_file && Clock::now() - m_checked <
                                  std::chrono::milliseconds(pixvane::registry::kStoreRecheckMs))
            return;
        Refresh(file);
    }

    void Refresh(const std::string& file) {
        // Taken before the file is read. If the file changes in between, the older identity is the
        // one remembered, so the next check sees a difference and loads the file again.
        FileIdentity id = Identify(file);
        m_checked = Clock::now();
        if (file == m_file && id == m_identity)
            return;
        std::string text;
        if (id.exists && ReadWhole(file, text))
            m_keys = Parse(text);
        else
            m_keys = Parse("");
        m_file = file;
        m_identity = id;
    }

    bool WriteStore(const KeyMap& keys) {
        std::string file = pixvane::registry::StoreFilePath();
        // Sealed passwords live here too: the user's alone.
        if (!pixvane::AtomicFile::WriteWhole(file, Serialize(keys), 0600))
            return false;
        // Remembers the file just written, so the next check does not parse our own change again.
        m_file = file;
        m_identity = Identify(file);
        m_checked = Clock::now();
        return true;
    }

    std::mutex m_mutex;
    KeyMap m_keys;
    std::string m_file;
    FileIdentity m_identity;
    Clock::time_point m_checked;
};

// Tells null from a handle, but a handle must not be used after RegCloseKey has freed it.
bool ValidHandle(HKEY key) {
    return key != nullptr && !key->path.empty();
}

}  // namespace

// which must be 0 to 2, in the order of kRootNames: 1 gives HKEY_CURRENT_USER.
HKEY RegistryRoot(int which) {
    return &g_roots[which];
}

// Looks the path up and makes a new handle for it, which the caller must release with RegCloseKey.
// The access asked for is recorded, not judged; RegQueryValueExA, RegSetValueExA and
// RegDeleteValueA test it later. A null or empty sub-key gives a second handle to the same key.
LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, DWORD access, HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!ValidHandle(root))
        return ERROR_INVALID_HANDLE;
    std::string path = JoinPath(root->path, subKey);
    bool exists = Store::Get().Read([&](KeyMap& keys) { return keys.count(Lower(path)) != 0; });
    if (!exists)
        return ERROR_FILE_NOT_FOUND;
    *result = new RegistryKey{path, access, false};
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD, const char*, DWORD, DWORD access,
                     const void*, HKEY* result, DWORD* disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!ValidHandle(root))
        return ERROR_INVALID_HANDLE;
    std::string path = JoinPath(root->path, subKey);
    if (!WithinKeyLimits(path))
        return ERROR_INVALID_PARAMETER;  // the store would drop it on reading
    bool created = false;
    // Looking and adding happen in one Modify call, under the file lock, so two processes that
    // create the same key do not both report it as new. An existing key leaves changed false, and
    // the file is not written.
    LONG r = Store::Get().Modify([&](KeyMap& keys, bool& changed) {
        if (!keys.count(Lower(path))) {
            EnsureKeyLevels(keys, path);
            changed = created = true;
        }
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS)
        return r;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new RegistryKey{path, access, false};
    return ERROR_SUCCESS;
}

// Closing a root succeeds and does nothing, so callers need not tell roots from opened keys.
LONG RegCloseKey(HKEY key) {
    if (!ValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if (!key->predefined)
        delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
    if (!ValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    std::string name = valueName ? valueName : "";
    return Store::Get().Read([&](KeyMap& keys) -> LONG {
        auto it = keys.find(Lower(key->path));
        if (it == keys.end())
            return ERROR_FILE_NOT_FOUND;
        Value* v = FindValue(it->second, name);
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        if (type)
            *type = v->type;
        // Callers may ask for the size first, with null data, and then call again with a buffer.
        // For 4 stored bytes and a buffer of 2, dataSize becomes 4, nothing is copied and the
        // result is ERROR_MORE_DATA; the type is filled in even then.
        DWORD needed = static_cast<DWORD>(v->data.size());
        if (!dataSize)
            return ERROR_SUCCESS;
        if (data && *dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (data)
            std::memcpy(data, v->data.data(), needed);
        *dataSize = needed;
        return ERROR_SUCCESS;
    });
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
    if (!ValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!data && dataSize)
        return ERROR_INVALID_PARAMETER;
    // Null data with size 0 passes the check above and stores an empty value.
    std::string bytes(reinterpret_cast<const char*>(data), dataSize);
    if (type == REG_DWORD && bytes.size() != 4)
        return ERROR_INVALID_PARAMETER;
    std::string name = valueName ? valueName : "";
    ++g_valueWrites;
    return Store::Get().Modify([&](KeyMap& keys, bool& changed) -> LONG {
        auto it = keys.find(Lower(key->path));
        if (it == keys.end())
            return ERROR_FILE_NOT_FOUND;  // deleted behind the handle
        Value* v = FindValue(it->second, name);
        // The type counts too: the same four bytes under another type are a change and must be
        // written.
        if (v && v->type == type && v->data == bytes)
            return ERROR_SUCCESS;
        if (v) {
            v->type = type;
            v->data = bytes;
        } else {
            it->second.values.push_back({name, type, bytes});
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
    if (!ValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::string name = valueName ? valueName : "";
    return Store::Get().Modify([&](KeyMap& keys, bool& changed) -> LONG {
        auto it = keys.find(Lower(key->path));
        if (it == keys.end())
            return ERROR_FILE_NOT_FOUND;
        auto& vals = it->second.values;
        auto v = std::find_if(vals.begin(), vals.end(),
                              [&](const Value& x) { return EqualsNoCase(x.name, name); });
        if (v == vals.end())
            return ERROR_FILE_NOT_FOUND;
        // Later values move down one index. A caller that deletes while it enumerates must ask for
        // the same index again, or it skips a value.
        vals.erase(v);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameSize, DWORD*,
                   DWORD* type, BYTE* data, DWORD* dataSize) {
    if (!ValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if (!valueName || !valueNameSize)
        return ERROR_INVALID_PARAMETER;
    return Store::Get().Read([&](KeyMap& keys) -> LONG {
        auto it = keys.find(Lower(key->path));
        if (it == keys.end())
            return ERROR_FILE_NOT_FOUND;
        const auto& vals = it->second.values;
        // Callers count index up from 0 until this result. The order is that of creation, and each
        // call looks at the store afresh, so a change in between can shift the indexes.
        if (index >= vals.size())
            return ERROR_NO_MORE_ITEMS;
        const Value& v = vals[index];
        // The name size excludes the zero on return, includes it on entry.
        if (*valueNameSize <= v.name.size())
            return ERROR_MORE_DATA;
        // Both sizes are tested before the first copy, so a call that fails leaves the name and
        // data buffers untouched.
        if (dataSize && data && *dataSize < v.data.size()) {
            *dataSize = static_cast<DWORD>(v.data.size());
            return ERROR_MORE_DATA;
        }
        std::memcpy(valueName, v.name.c_str(), v.name.size() + 1);
        *valueNameSize = static_cast<DWORD>(v.name.size());
        if (type)
            *type = v.type;
        if (dataSize) {
            if (data)
                std::memcpy(data, v.data.data(), v.data.size());
            *dataSize = static_cast<DWORD>(v.data.size());
        }
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize) {
    if (!ValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    return Store::Get().Read([&](KeyMap& keys) -> LONG {
        // Keys hold no list of sub-keys, so the whole map is searched for paths that start with
        // the prefix and have no separator after it. Under "r\a" the prefix is "r\a\": "r\a\b"
        // counts, "r\a\b\c" does not.
        std::string prefix = Lower(key->path) + "\\";
        DWORD n = 0;
        for (const auto& [lower, k] : keys) {
            if (lower.rfind(prefix, 0) != 0 || lower.find('\\', prefix.size()) != std::string::npos)
                continue;
            // n counts the matches passed so far, so index picks a sub-key in the map's sorted
            // order.
            if (n++ != index)
                continue;
            // The leaf comes from k.path to keep its spelling. Lower-casing ASCII does not change
            // the length, so the prefix length fits this path as well.
            std::string leaf = k.path.substr(prefix.size());
            if (*nameSize <= leaf.size())
                return ERROR_MORE_DATA;
            std::memcpy(name, leaf.c_str(), leaf.size() + 1);
            *nameSize = static_cast<DWORD>(leaf.size());
            return ERROR_SUCCESS;
        }
        return ERROR_NO_MORE_ITEMS;
    });
}

LONG RegDeleteKeyA(HKEY root, const char* subKey) {
    if (!ValidHandle(root))
        return ERROR_INVALID_HANDLE;
    std::string path = JoinPath(root->path, subKey);
    // A null or empty sub-key, or one of separators only, names the handle's own key. Refusing it
    // also keeps the roots from being deleted.
    if (path == root->path)
        return ERROR_ACCESS_DENIED;
    return Store::Get().Modify([&](KeyMap& keys, bool& changed) -> LONG {
        std::string lower = Lower(path);
        auto it = keys.find(lower);
        if (it == keys.end())
            return ERROR_FILE_NOT_FOUND;
        // Siblings such as "key-x" sort between a key and its sub-keys.
        auto sub = keys.lower_bound(lower + "\\");
        // With "a", "a-x" and "a\b" in the map, the entry after "a" is "a-x", so looking at the
        // next entry would miss the sub-key; lower_bound of "a\" finds "a\b".
        if (sub != keys.end() && sub->first.rfind(lower + "\\", 0) == 0)
            return ERROR_ACCESS_DENIED;  // has sub-keys
        keys.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}

namespace pixvane::registry {

std::string StoreFilePath() {
    return pixvane::xdg::ProfileFolder() + "/registry";
}

StoreCounters GetStoreCounters() {
    return {g_fileStats.load(), g_valueWrites.load()};
}

bool ReadDword(HKEY root, const std::string& keyPath, const std::string& name, DWORD& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof(DWORD), v = 0;
    LONG r =
        RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    // A value of another type counts as absent, and value is then left as the caller had it.
    if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(DWORD))
        return false;
    value = v;
    return true;
}

bool ReadString(HKEY root, const std::string& keyPath, const std::string& name,
                std::string& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    // This first query gets only the type and size, to test the one and make a buffer for the
    // other.
    LONG r = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::string buf;
    if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        buf.resize(size);
        r = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                             &size);
        // The store may have changed between the two queries. A shorter value is cut to its new
        // size here; a longer one gave ERROR_MORE_DATA, and the read fails below.
        buf.resize(size);
    } else if (r == ERROR_SUCCESS) {
        r = ERROR_FILE_NOT_FOUND;
    }
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return false;
    // Drops the stored closing zero and anything after the first zero; a value stored without one
    // is taken whole.
    auto zero = buf.find('\0');
    if (zero != std::string::npos)
        buf.resize(zero);
    value = buf;
    return true;
}

bool WriteDword(HKEY root, const std::string& keyPath, const std::string& name, DWORD value) {
    HKEY key = nullptr;
    // Creates the key and its missing parents if need be. This and the setting of the value are
    // two separate changes to the store, so if the second fails the new key stays, without the
    // value.
    if (RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof value);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

bool WriteString(HKEY root, const std::string& keyPath, const std::string& name,
                 const std::string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size takes in the closing zero of c_str, so "ab" is stored as three bytes and Serialize
    // can write it as quoted text.
    LONG r =
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

}  // namespace pixvane::registry
