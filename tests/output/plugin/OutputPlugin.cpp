// One source for the exporter, uploader and burner libraries of the plug-in
// manager tests; the build picks the kind and behaviour with definitions:
//   PLUGIN_EXPORT / PLUGIN_UPLOAD: COUNT objects, null ones with MAKE_NULL,
//     no create export with NO_CREATE;
//   PLUGIN_BURN: driver DRIVER_NAME, no BurnCreate with NO_CREATE.
// TestPluginCounts reports the objects alive and those ended.

#include "output/plugin/IBurn.h"
#include "output/plugin/IExportEngine.h"
#include "output/plugin/IUploadEngine.h"

// C linkage keeps the exported names unmangled, so they can be looked up by their plain text, and
// default visibility exports them even in a build that hides its symbols.
#define PLUGIN_API extern "C" __attribute__((visibility("default")))

namespace {

// With internal linkage each loaded library has counters of its own, even when two files are
// copies of one build. They vanish when the library is unloaded.
int g_live = 0;
int g_ended = 0;

// As a base class it counts an object when it is constructed and again when it is destroyed,
// whoever deletes it.
struct Counted {
    Counted() { ++g_live; }
    ~Counted() {
        --g_live;
        ++g_ended;
    }
};

// Cuts the text to len - 1 characters and ends it with a zero: "TestSite" with a length of 4
// becomes "Tes". A length of 0 or less writes nothing.
void Copy(const char* text, char* buf, int len) {
    int i = 0;
    for (; i + 1 < len && text[i] != '\0'; ++i)
        buf[i] = text[i];
    if (len > 0)
        buf[i] = '\0';
}

class Exporter : public IExportEngine, Counted {
public:
    void GetName(char* buf, int len) override { Copy("Test exporter", buf, len); }
    int GetFileTypeCount() override { return 0; }
    void GetFileTypeExt(int, char* buf, int len) override { Copy("", buf, len); }
    void GetFileTypeDesc(int, char* buf, int len) override { Copy("", buf, len); }
    CEffectSetting* GetOptions(int* count) override {
        *count = 0;
        return nullptr;
    }
    int IsHighResolution() override { return 0; }
    IEncodeEngine* CreateEncoder(IVideoSrc*, IAudioSrc*, void*, const char*) override {
        return nullptr;
    }
};

class Uploader : public IUploadEngine, Counted {
public:
    void GetName(char* buf, int len) override { Copy("TestSite", buf, len); }
    void GetDisplayName(char* buf, int len) override { Copy("Publish to TestSite", buf, len); }
    BOOL Login(const char*, const char*) override { return FALSE; }
    int Upload(const char*, const char*, const char*, IProgress*) override { return 2; }
    void SetTitle(const char*) override {}
    void GetError(char* buf, int len) override { Copy("", buf, len); }
    void GetString(int, char* buf, int len) override { Copy("", buf, len); }
    std::int64_t GetMaxFileSize() override { return 0; }
    std::int64_t GetMaxDuration() override { return 0; }
};

class Burner : public IBurn, Counted {
public:
    // The burner deletes itself, so it must come from new, as it does in Make, and must not be
    // touched after this call.
    void Release() override { delete this; }
    int EnumDrives(IBurnDrive**, int) override { return 0; }
    void FreeDrives(IBurnDrive**, int) override {}
};

// With MAKE_NULL the library still reports COUNT objects but hands out null for each of them,
// which leaves the manager to notice that nothing usable was made.
template <class Object>
Object* Make() {
#ifdef MAKE_NULL
    return nullptr;
#else
    return new Object;
#endif
}

}  // namespace

// The counters are copied out through the pointers, so the caller's values stay valid after the
// library is unloaded. The first argument is ignored.
PLUGIN_API void TestPluginCounts(int, int* live, int* ended) {
    *live = g_live;
    *ended = g_ended;
}

#ifdef PLUGIN_EXPORT
PLUGIN_API int GetNumExporters() {
    return COUNT;
}
#ifndef NO_CREATE
// The index is ignored and every call makes a new object, so the number alive shows how often the
// manager asked.
PLUGIN_API IExportEngine* CreateExporter(int) {
    return Make<Exporter>();
}
#endif
#endif

#ifdef PLUGIN_UPLOAD
PLUGIN_API int GetNumUploaders() {
    return COUNT;
}
#ifndef NO_CREATE
PLUGIN_API IUploadEngine* CreateUploader(int) {
    return Make<Uploader>();
}
#endif
#endif

#ifdef PLUGIN_BURN
PLUGIN_API const char* GetDriverName() {
    return DRIVER_NAME;
}
#ifndef NO_CREATE
// Each call makes another burner; keeping just one alive is the work of the manager.
PLUGIN_API IBurn* BurnCreate() {
    return Make<Burner>();
}
#endif
#endif
