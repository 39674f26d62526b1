#pragma once

// The uploader plug-in interface, shared by the host and the libraries in
// "upload/". A library exports
//   extern "C" int GetNumUploaders();
//   extern "C" IUploadEngine* CreateUploader(int index);  // the host deletes it

#include <cstdint>

#include "services/IProgress.h"
#include "platform/win/Types.h"

class IUploadEngine {
public:
    virtual ~IUploadEngine() = default;
    // The internal name, used as the key of the stored account.
    virtual void GetName(char* buf, int len) = 0;
    virtual void GetDisplayName(char* buf, int len) = 0;
    virtual BOOL Login(const char* user, const char* password) = 0;
    // 0 done, 1 cancelled, 2 failed (GetError).
    virtual int Upload(const char* file, const char* user, const char* password,
                       IProgress* progress) = 0;
    virtual void SetTitle(const char* text) = 0;
    virtual void GetError(char* buf, int len) = 0;
    virtual void GetString(int index, char* buf, int len) = 0;
    virtual std::int64_t GetMaxFileSize() = 0;
    // Seconds; 0 for no limit.
    virtual std::int64_t GetMaxDuration() = 0;
};

using GetNumUploadersProc = int (*)();
using CreateUploaderProc = IUploadEngine* (*)(int);
