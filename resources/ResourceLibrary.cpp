/*
 * Keeps one process-wide map from number to text, filled from a tab-separated file. LoadText fills
 * it from the default path on the first lookup, unless LoadTextTable has already put a table in;
 * both touch the map under the same mutex. ReadTable parses lines into the map its caller hands
 * in, and Unescape resolves the backslash pairs of each text.
 */
#include "resources/ResourceLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "platform/win/XdgPaths.h"

namespace pixvane::res {
namespace {

struct Table {
    std::mutex mutex;
    bool loaded = false;
    std::unordered_map<unsigned, std::string> texts;
};

Table& TheTable() {
    static Table table;
    return table;
}

std::string Unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has no partner and is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char e = s[++i];
        // Any other character after a backslash stands for itself, which also turns a doubled
        // backslash into one.
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    }
    return out;
}

bool ReadTable(const std::string& file, std::unordered_map<unsigned, std::string>& texts) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        std::string number = line.substr(0, tab);
        char* end = nullptr;
        // strtoul sets errno on overflow but does not reset it on success.
        errno = 0;
        unsigned long id = std::strtoul(number.c_str(), &end, 10);
        if (*end || errno || id > 0xFFFFFFFFul || number[0] == '-')
            continue;
        // A number listed twice keeps its last text.
        texts[static_cast<unsigned>(id)] = Unescape(line.substr(tab + 1));
    }
    return true;
}

}  // namespace

std::string DefaultTablePath() {
    return pixvane::xdg::ModuleFolder() + "Pxvn.strings";
}

bool LoadTextTable(const std::string& file) {
    // Parsed into a local map before the lock is taken, so lookups do not wait for the file.
    std::unordered_map<unsigned, std::string> texts;
    if (!ReadTable(file, texts))
        return false;
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.texts = std::move(texts);
    // Also keeps LoadText from reading the default file over this table.
    t.loaded = true;
    return true;
}

bool LoadText(unsigned id, std::string& text) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.loaded) {
        // Tried once: a missing table leaves every text empty.
        ReadTable(DefaultTablePath(), t.texts);
        t.loaded = true;
    }
    auto it = t.texts.find(id);
    if (it == t.texts.end()) {
        text.clear();
        return false;
    }
    text = it->second;
    return true;
}

}  // namespace pixvane::res
