#pragma once

// The sources that encoders pull numbered frames and DVD sub-pictures from.

#include "platform/win/Types.h"

class IVideoSrc {
public:
    virtual ~IVideoSrc() = default;
    // Prepares frames of that size; bottomUp is the row order the caller asks
    // for (sources may hand out the other order: the stride's sign tells).
    virtual BOOL Open(const SIZE* /*frameSize*/, double /*pixelAspect*/, double /*frameRate*/,
                      int /*bottomUp*/, const RECT* /*visible*/) {
        return TRUE;
    }
    virtual double GetFrameRate() = 0;
    virtual void GetFrameSize(int* width, int* height) = 0;
    virtual int GetBitsPerPixel() = 0;
    virtual int GetFrameCount() = 0;
    // The frame's pixels (32-bit BGRA or 24-bit BGR), owned by the source and
    // valid until the next call; a negative stride means bottom-up rows and
    // the pointer is then the lowest address (the bottom row). Null when the
    // frame cannot be made.
    virtual const BYTE* GetFrame(int index, int* stride) = 0;
    // Why the last GetFrame gave null, naming the file it could not read;
    // empty when the source does not know.
    virtual const char* GetError() { return ""; }
    virtual double GetDuration() {
        const double rate = GetFrameRate();
        return rate > 0 ? static_cast<unsigned>(GetFrameCount()) / rate : 0.0;
    }
};

class ISubpicSrc {
public:
    virtual ~ISubpicSrc() = default;
    virtual void SetSize(const SIZE* size) = 0;
    virtual int GetCount() = 0;
    // Four bytes from the most significant down, each a contrast nibble
    // (high) and a palette-index nibble (low).
    virtual int GetColorContrast() = 0;
    // 32-bit pixels of sub-picture index (negative stride: bottom-up), its
    // start and display time in seconds (-1.0 both: the whole stream); start
    // and duration may be null. Null when there is no such sub-picture.
    virtual const void* GetSubpic(int index, int* width, int* height, int* stride, double* start,
                                  double* duration) = 0;
};
