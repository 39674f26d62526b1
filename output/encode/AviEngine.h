#pragma once

// AVI files through the media conversion library, which pulls the frames and
// the sound through callbacks. The callbacks find the running encode in
// process-wide variables, so only one AVI encode may run at a time.

#include <cstdint>

#include "output/encode/EncodeEngine.h"

struct MclConverter;

class CAviEngine : public IEncodeEngine {
public:
    CAviEngine();
    ~CAviEngine() override;
    CAviEngine(const CAviEngine&) = delete;
    CAviEngine& operator=(const CAviEngine&) = delete;

    int Encode(IVideoSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
               IProgress* progress) override;
    const char* GetError() override;

    void SetVideoFormat(int width, int height, int bitsPerPixel, double fps);
    void SetAudioFormat(int rate, int channels, int bits);
    // A FourCC text selects that codec (TRUE); null asks the codec dialog,
    // which this system does not have (FALSE).
    BOOL SetVideoCodec(const char* fourcc);
    // -1 asks the codec dialog (FALSE here); any other tag selects it.
    BOOL SetAudioCodec(int formatTag);

    int GetLastResult() const { return m_lastResult; }

private:
    MclConverter* m_converter;
    int m_lastResult = 0;
};

// The index of the first codec of the list that is installed, -1 when none,
// 0 when the library cannot list its codecs.
int FindInstalledVideoCodec(const char* const* fourccs, int count, int a, int b, int c);
int FindInstalledAudioCodec(const int* tags, int count, int a, int b, int c);
