#pragma once

// The built-in MPEG engine: pulls frames, sound and DVD sub-pictures from
// their sources through the codec stages into one program stream (or one
// elementary stream). Everything runs on the calling thread; one built-in
// encode runs in the process at a time (the error text is process-wide).
//
// Output files appear only when an encode succeeds: a failed or cancelled
// encode abandons what it wrote.

#include "output/encode/EncodeEngine.h"

class CVidMuxSrc;

class CMcMpgEngine : public CMpgEncodeEngine {
public:
    int Encode(IVideoSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
               IProgress* progress) override;
    const char* GetError() override;
    void SetFormat(int type, int tv, BOOL wide) override;

    // As Encode, multiplexing an existing MPEG video elementary stream file
    // instead of encoding frames; an empty name means no video.
    int EncodeFromFile(const char* videoFile, IAudioSrc* sound, ISubpicSrc* subpics,
                       const char* path, IProgress* progress);

    // The pipeline itself; the video stage stays the caller's.
    int Run(CVidMuxSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
            IProgress* progress);

    int GetPreset() const { return m_preset; }
    int GetPalFlag() const { return m_pal; }

    // How long a named pipe waits for its reader, in milliseconds.
    void SetPipeTimeout(int ms) { m_pipeTimeoutMs = ms; }

private:
    int m_preset = 4;
    int m_pal = 0;
    int m_pipeTimeoutMs = 10000;
};
