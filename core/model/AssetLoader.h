#pragma once

// Hands over the bytes of a named media file that is not a plain file on
// disk (a member of an open template pack). The renderer tries it before it
// opens a picture file; it may be called from the slide loader threads.

#include "platform/win/Types.h"

class IAssetLoader {
public:
    // 1 with *data a new byte array of *size bytes that the caller frees
    // with delete[]; 0 leaves *data untouched.
    virtual BOOL LoadAsset(const char* name, void** data, int* size) = 0;

protected:
    ~IAssetLoader() = default;
};
