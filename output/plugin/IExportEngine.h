#pragma once

// The exporter plug-in interface, shared by the host and the libraries in
// "export/". A library exports
//   extern "C" int GetNumExporters();
//   extern "C" IExportEngine* CreateExporter(int index);  // the host deletes it

#include "Effects/IEffect.h"
#include "output/encode/EncodeEngine.h"

class IExportEngine {
public:
    virtual ~IExportEngine() = default;
    virtual void GetName(char* buf, int len) = 0;
    virtual int GetFileTypeCount() = 0;
    virtual void GetFileTypeExt(int index, char* buf, int len) = 0;
    virtual void GetFileTypeDesc(int index, char* buf, int len) = 0;
    // Option records in the effect setting layout (choices and ranges are
    // shown); owned by the exporter.
    virtual CEffectSetting* GetOptions(int* count) = 0;
    // 1 for a high-resolution output.
    virtual int IsHighResolution() = 0;
    // An engine owned by the caller.
    virtual IEncodeEngine* CreateEncoder(IVideoSrc* video, IAudioSrc* sound, void* reserved,
                                         const char* path) = 0;
};

using GetNumExportersProc = int (*)();
using CreateExporterProc = IExportEngine* (*)(int);
