#pragma once

// The process-wide managers of the exporter and uploader plug-ins. Each loads
// the libraries of its folder beside the program once, binds their count and
// create exports and keeps every object they make, in load order; a library
// that makes nothing is unloaded at once. Objects are deleted before their
// libraries are closed.
//
// Only an absolute folder is scanned: an empty one means the manager's folder
// beside the program, never the current folder, whose libraries anyone could
// have planted there.

#include <string>
#include <vector>

#include "output/plugin/IExportEngine.h"
#include "output/plugin/IUploadEngine.h"

class CPluginMgr {
public:
    virtual ~CPluginMgr();
    CPluginMgr(const CPluginMgr&) = delete;
    CPluginMgr& operator=(const CPluginMgr&) = delete;

    int GetCount() const { return static_cast<int>(m_objects.size()); }

protected:
    CPluginMgr() = default;

    // Loads every "*.so" file of folder (not its sub-folders) in name order.
    template <class Object>
    void LoadFolder(const char* countName, const char* createName, const std::string& folder);
    void* GetObjectAt(int index) const;

    std::vector<void*> m_objects;
    std::vector<void*> m_modules;  // dlopen handles of the libraries that made objects
};

class CExporterMgr : public CPluginMgr {
public:
    static CExporterMgr& Get();
    // null or empty: "export/" beside the program.
    explicit CExporterMgr(const char* folder = nullptr);
    ~CExporterMgr() override;
    IExportEngine* GetAt(int index) const {
        return static_cast<IExportEngine*>(GetObjectAt(index));
    }
};

class CUploaderMgr : public CPluginMgr {
public:
    static CUploaderMgr& Get();
    // null or empty: "upload/" beside the program.
    explicit CUploaderMgr(const char* folder = nullptr);
    ~CUploaderMgr() override;
    IUploadEngine* GetAt(int index) const {
        return static_cast<IUploadEngine*>(GetObjectAt(index));
    }
};

// The plug-in libraries of folder whose names match stem*.so, ASCII letters
// compared without case (so "Burn*.so" finds "burnorvo.so"); sorted, since a
// listing has no order of its own. Empty for a folder that is not absolute.
std::vector<std::string> ListPluginFiles(const std::string& folder, const char* stem);
