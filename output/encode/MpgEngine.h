#pragma once

// The MPEG engine callers create: it keeps the settings and, at each encode,
// makes the engine that does the work (the outside encoder bridge when the
// setting "Encoder" is 1 and the encoder is there, else the built-in
// pipeline), hands the settings on and forwards the call. That engine lives
// until the next encode, so its error text stays available.

#include <memory>

#include "output/encode/EncodeEngine.h"

class CMpgEngine : public CMpgEncodeEngine {
public:
    int Encode(IVideoSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
               IProgress* progress) override;
    // Null before the first encode.
    const char* GetError() override;

    // The engine of the last encode, or null.
    CMpgEncodeEngine* GetEngine() const { return m_engine.get(); }

private:
    std::unique_ptr<CMpgEncodeEngine> m_engine;
};
