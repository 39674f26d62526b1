// The loudness store "MusicNorm.db": any file loads (a damaged one as an
// empty store), and a store that was read writes a file that reads back and
// writes the same bytes again. The files live in a private folder in
// /dev/shm where it exists.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "core/model/MusicNorm.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "tests/fuzz/Fuzz.h"

namespace pixvane::fuzz {

namespace {

namespace fs = std::filesystem;

std::string g_dir;

void RemoveDir() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
}

void WriteWhole(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the store writes after a load and one change: the entries read, and
// the probe.
std::string Rewrite(const std::string& path) {
    CMusicNorm store(path);
    store.SetGain("fuzz probe", 0.5);
    if (!store.Save()) {
        std::fprintf(stderr, "the store cannot be written\n");
        std::abort();
    }
    return ReadWhole(path);
}

Bytes Store(const std::vector<std::pair<std::string, double>>& entries, bool longCount) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        if (longCount) {  // the 32-bit form of a small count
            ar << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(entries.size());
        } else {
            ar.WriteCount(static_cast<DWORD>(entries.size()));
        }
        for (const auto& [key, gain] : entries)
            ar << key << gain;
        ar.Close();
    }
    return file.Detach();
}

}  // namespace

void Init() {
    const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/pxvn-musicnorm-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_dir = tmpl;
    std::atexit(RemoveDir);
}

std::vector<Bytes> Seeds() {
    return {
        Store({{"0123456789abcdef0123456789abcdef", 1.25}, {"fedcba9876543210fedcba9876543210", 0}},
              false),
        Store({{"", -3.5}, {std::string(300, 'k'), 1e300}}, true),
    };
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    const std::string path = g_dir + "/MusicNorm.db";
    WriteWhole(path, data, size);
    double gain = 0;
    bool read = false;
    {
        CMusicNorm store(path);
        read = store.Lookup("0123456789abcdef0123456789abcdef", gain) ||
               store.Lookup(std::string(300, 'k'), gain) || store.Lookup("", gain);
    }
    const std::string first = Rewrite(path);
    const std::string second = Rewrite(path);
    if (first != second) {
        std::fprintf(stderr, "a store read back writes other bytes\n");
        std::abort();
    }
    return read;
}

}  // namespace pixvane::fuzz
