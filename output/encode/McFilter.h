#pragma once

// The stages of the built-in MPEG pipeline. Each producing stage writes into
// a FIFO of its own; the multiplexer stage reads the FIFOs (inside the
// codecs' calls, when a stage announces a unit) and writes the output.

#include <string>

#include "core/render/VideoSrc.h"
#include "output/encode/Fifo.h"
#include "platform/codec/CodecLib.h"
#include "platform/codec/MpgAudioOut.h"
#include "platform/codec/MpgMux.h"
#include "platform/codec/MpgVideoOut.h"
#include "platform/win/Types.h"

// The process-wide resolver the codec libraries get at creation. err_printf
// keeps its text as the built-in engine's error text.
CodecFunction ResolveCodecFunction(const char* name);
const char* GetCodecErrorText();
void SetCodecErrorText(const std::string& text);

class CMuxer;

class CFilter {
public:
    CFilter() = default;
    virtual ~CFilter();
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;

    // Makes the stage's FIFO, starts the codec on it and hands its reader to
    // the multiplexer. FALSE when any step failed.
    virtual BOOL Connect(CMuxer* mux);
    virtual int GetStreamKind() = 0;
    virtual BOOL Init(BufStream* out) = 0;
    virtual int Done(BOOL abort) = 0;
    virtual int GetFifoSize() = 0;
    virtual int GetFifoMargin() { return 4097; }
    virtual BOOL AddStream(int /*kind*/, BufStream* /*reader*/) { return FALSE; }

    FifoBlock* Fifo() const { return m_fifo; }
    BOOL IsRunning() const { return m_running; }
    void SetRunning(BOOL running) { m_running = running; }

protected:
    FifoBlock* m_fifo = nullptr;
    BOOL m_running = FALSE;
};

// Base of the video stages.
class CVidMuxSrc : public CFilter {
public:
    virtual BOOL Open() = 0;
    // 0 a picture was produced, -1 no more pictures, anything else a failure
    // (the error text says which).
    virtual int EncodeNext() = 0;
    virtual void Close() = 0;
    virtual int GetPercent() = 0;
    virtual BOOL IsStill() = 0;
};

// Encodes the frames of an IVideoSrc.
class CVidEnc : public CVidMuxSrc {
public:
    CVidEnc(IVideoSrc* source, int preset, int pal, BOOL wide, int quality, int customWidth,
            int customHeight);
    ~CVidEnc() override;

    int GetStreamKind() override { return m_stillKind; }
    BOOL Init(BufStream* out) override;
    int Done(BOOL abort) override;
    int GetFifoSize() override { return 0x200000; }
    BOOL Open() override;
    int EncodeNext() override;
    void Close() override;
    int GetPercent() override;
    BOOL IsStill() override { return m_still; }

    // The codec parameters, for changes before Open.
    MpvParams& Params() { return m_params; }

private:
    MpvHandle m_handle = nullptr;
    MpvParams m_params{};
    IVideoSrc* m_source;
    int m_frameCount = 0;
    int m_next = 0;
    BOOL m_still = FALSE;
    int m_stillKind = 0;
};

class CAudEnc : public CFilter {
public:
    ~CAudEnc() override;
    int GetStreamKind() override { return 4; }
    BOOL Init(BufStream* out) override;
    int Done(BOOL abort) override;
    int GetFifoSize() override { return 0x100000; }
    virtual BOOL EncodeSamples(const void* pcm, int bytes);
    BOOL IsCreated() const { return m_handle != nullptr; }

    // The rate a preset's sound is coded at.
    static int RateFor(int preset, int rate);

protected:
    AudHandle m_handle = nullptr;
};

class CAudEncMPA : public CAudEnc {
public:
    CAudEncMPA(int preset, int sampleRate);
};

class CAudEncPCM : public CAudEnc {
public:
    CAudEncPCM(int preset, int sampleRate);
};

// Encodes DVD sub-pictures with the authoring library's encoder.
class CSubEnc : public CFilter {
public:
    CSubEnc() = default;
    int GetStreamKind() override { return 5; }
    BOOL Init(BufStream* out) override;
    int Done(BOOL abort) override;
    int GetFifoSize() override { return 0x200000; }
    // stride as the source gives it (negative: bottom-up rows).
    virtual BOOL EncodeSubpic(const void* pixels, int stride, int width, int height,
                              int colourContrast, double start, double duration);
    void SetPal(BOOL pal) { m_pal = pal; }

private:
    BufStream* m_writer = nullptr;
    BOOL m_pal = FALSE;
};

class CMuxer : public CFilter {
public:
    explicit CMuxer(int preset);
    ~CMuxer() override;
    int GetStreamKind() override { return 6; }
    BOOL Init(BufStream* out) override;
    int Done(BOOL abort) override;
    int GetFifoSize() override { return 0; }
    BOOL AddStream(int kind, BufStream* reader) override;
    BOOL IsCreated() const { return m_handle != nullptr; }

private:
    MuxHandle m_handle = nullptr;
};
