#pragma once

// Streaming sound output in the shape of DirectSound: a device makes looping
// buffers of PCM with a readable and settable play cursor.
//
// Two outputs stand behind a device:
// - PortAudio: one output stream per buffer on the default output device;
// - the silent device: the play cursor is moved at the buffer's sample rate
//   by a clock thread of ours, and the sound goes nowhere. It serves
//   machines without a sound card (CI, headless) and the tests.
// The environment variable PIXVANE_SOUND chooses when a device is created:
// "silent" the silent device, "portaudio" PortAudio or no device at all;
// unset or anything else, PortAudio when it finds an output device, else the
// silent device. PortAudio is probed once per process.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/win/Types.h"

using HRESULT = std::int32_t;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078);

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;

constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};

enum class SoundOutputKind { PortAudio, Silent };

class IDirectSoundBuffer;

// Sees every block of sound a buffer hands to its output, on the output's
// thread, in play order.
using SoundMonitor =
    std::function<void(IDirectSoundBuffer* buffer, const std::uint8_t* data, std::size_t bytes)>;

// Safe to use from several threads. The buffer always loops (Play needs
// DSBPLAY_LOOPING) and starts out silent. The write cursor given back is the
// play cursor. Lock hands out a copy of the locked bytes that Unlock writes
// back, so writing never races the output; one lock at a time.
class IDirectSoundBuffer {
public:
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
    virtual HRESULT SetCurrentPosition(DWORD playCursor) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                         DWORD* bytes2, DWORD flags) = 0;
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    // Stops and frees the buffer.
    virtual ULONG Release() = 0;

protected:
    virtual ~IDirectSoundBuffer() = default;
};

// Buffers need the cooperative level set first (any level; the window must
// be a valid handle). PCM of 8 or 16 bits, 1 to 8 channels; the buffer size
// is a whole number of frames.
class IDirectSound {
public:
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                                      void* outer) = 0;
    // Frees the device; its buffers must be released first.
    virtual ULONG Release() = 0;

    // Which output plays this device's buffers.
    virtual SoundOutputKind GetOutputKind() const = 0;
    // For buffers created afterwards.
    virtual void SetMonitor(SoundMonitor monitor) = 0;

protected:
    virtual ~IDirectSound() = default;
};

// The default device (deviceGuid must be null); outer must be null.
// DSERR_NODRIVER when PIXVANE_SOUND asks for PortAudio and it has no output.
HRESULT DirectSoundCreate(const void* deviceGuid, IDirectSound** device, void* outer);
