// The render cache's index "cache.map": any file loads (a damaged one as an
// empty index, never crashing or holding memory the file cannot account
// for), and the index it writes back reads again and writes the same bytes.
// The project's output folder is private, in /dev/shm where it exists.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "core/model/BurnInfo.h"
#include "core/model/Project.h"
#include "output/cache/AssetMap.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "tests/fuzz/Fuzz.h"
#include "util/MD5.h"

namespace pixvane::fuzz {

namespace {

namespace fs = std::filesystem;

std::string g_dir;
// Never destroyed: at exit the model's own statics may already be gone.
CProject* g_project = nullptr;
std::string g_index;   // the cache folder's "cache.map"
std::string g_stream;  // a stream file the seeds index

const char kKey[] = "M0123456789abcdef0123456789abcdef";

void RemoveDir() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Loads the index file and writes it back; what it wrote.
std::string LoadAndStore(bool* cached) {
    {
        CAssetMap map(g_project, 0);
        if (cached)
            *cached = map.IsCached(kKey, g_stream) != FALSE;
    }
    return ReadWhole(g_index);
}

Bytes Index(const std::vector<std::pair<std::string, std::string>>& entries) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteCount(static_cast<DWORD>(entries.size()));
        for (const auto& [key, value] : entries)
            ar << key << value;
        ar.Close();
    }
    return file.Detach();
}

}  // namespace

void Init() {
    const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/pxvn-cachemap-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_dir = tmpl;
    std::atexit(RemoveDir);
    g_project = new CProject;
    g_project->GetBurnInfo().SetOutputPath(g_dir);
    std::string folder;
    GetCacheFolder(g_project, &folder);
    fs::create_directories(folder);
    g_index = folder + "cache.map";
    g_stream = folder + "ALBUM.MPG";
    WriteWhole(g_stream, "stream", 6);
}

std::vector<Bytes> Seeds() {
    std::string identity;
    MakeFileKey(g_stream.c_str(), identity);
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 300; ++i)
        many.emplace_back("V" + std::to_string(i), std::string(i, 'p'));
    many.emplace_back(kKey, g_stream);
    many.emplace_back(std::string(kKey) + "h", identity);
    return {
        Index({{kKey, g_stream},
               {std::string(kKey) + "h", identity},
               {"A0123456789abcdef0123456789abcdef", g_dir + "/_cache/ALBUM.MPA"}}),
        Index(many),
    };
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    WriteWhole(g_index, data, size);
    bool cached = false;
    const std::string first = LoadAndStore(&cached);
    if (LoadAndStore(nullptr) != first) {
        std::fprintf(stderr, "an index read back writes other bytes\n");
        std::abort();
    }
    return cached;
}

}  // namespace pixvane::fuzz
