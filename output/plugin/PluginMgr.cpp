/*
 * Finds plug-in libraries in a folder, loads them and keeps the objects they create in one indexed
 * list. ListPluginFiles picks and sorts the paths, LoadFolder turns them into objects and dlopen
 * handles, and the derived managers supply the interface type, the export names and the default
 * folder. The objects are held as void pointers, so only a derived class knows the type to delete
 * them through.
 */
#include "output/plugin/PluginMgr.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "services/Settings.h"
#include "platform/win/AsciiCase.h"

namespace fs = std::filesystem;
using pixvane::ascii::EqualsNoCase;

std::vector<std::string> ListPluginFiles(const std::string& folder, const char* stem) {
    std::vector<std::string> paths;
    if (folder.empty() || folder.front() != '/')
        return paths;
    const std::string_view head = stem != nullptr ? stem : "";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test keeps stem and extension from overlapping and both substr calls in
        // range: with the stem "Burn" a name needs at least 7 characters.
        if (name.size() < head.size() + 3 ||
            !EqualsNoCase(std::string_view(name).substr(0, head.size()), head) ||
            !EqualsNoCase(std::string_view(name).substr(name.size() - 3), ".so"))
            continue;
        std::error_code statError;
        if (!it->is_regular_file(statError) || statError)
            continue;
        paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

CPluginMgr::~CPluginMgr() {
    // The derived managers have deleted the objects by now.
    for (void* module : m_modules)
        ::dlclose(module);
    m_modules.clear();
}

template <class Object>
void CPluginMgr::LoadFolder(const char* countName, const char* createName,
                            const std::string& folder) {
    using CountProc = int (*)();
    using CreateProc = Object* (*)(int);
    for (const std::string& path : ListPluginFiles(folder, "")) {
        // RTLD_NOW makes a library with unresolved symbols fail here instead of at a later call.
        // RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded afterwards.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            continue;
        auto count = reinterpret_cast<CountProc>(::dlsym(module, countName));
        auto create = reinterpret_cast<CreateProc>(::dlsym(module, createName));
        // A library that lacks either export counts as offering no objects and is closed below.
        const int n = count != nullptr && create != nullptr ? count() : 0;
        int made = 0;
        for (int i = 0; i < n; ++i) {
            if (Object* object = create(i)) {
                m_objects.push_back(object);
                ++made;
            }
        }
        if (made > 0)
            m_modules.push_back(module);
        else
            ::dlclose(module);
    }
}

void* CPluginMgr::GetObjectAt(int index) const {
    return index >= 0 && index < GetCount() ? m_objects[static_cast<std::size_t>(index)] : nullptr;
}

namespace {

std::string FolderOr(const char* folder, unsigned appFolder) {
    std::string path = folder != nullptr ? folder : "";
    if (path.empty())
        GetAppFolder(appFolder, path);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

}  // namespace

CExporterMgr& CExporterMgr::Get() {
    static CExporterMgr manager;
    return manager;
}

CExporterMgr::CExporterMgr(const char* folder) {
    LoadFolder<IExportEngine>("GetNumExporters", "CreateExporter", FolderOr(folder, 5));
}

CExporterMgr::~CExporterMgr() {
    // This has to happen here and not in the base destructor, which runs afterwards and closes the
    // libraries that hold the objects' code.
    for (void* object : m_objects)
        delete static_cast<IExportEngine*>(object);
    m_objects.clear();
}

CUploaderMgr& CUploaderMgr::Get() {
    static CUploaderMgr manager;
    return manager;
}

CUploaderMgr::CUploaderMgr(const char* folder) {
    LoadFolder<IUploadEngine>("GetNumUploaders", "CreateUploader", FolderOr(folder, 7));
}

CUploaderMgr::~CUploaderMgr() {
    for (void* object : m_objects)
        delete static_cast<IUploadEngine*>(object);
    m_objects.clear();
}
