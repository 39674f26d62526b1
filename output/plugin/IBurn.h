#pragma once

// The burner plug-in interface, shared by the host and the libraries in
// "burn/". A library exports
//   extern "C" const char* GetDriverName();   // owned by the library
//   extern "C" IBurn* BurnCreate();           // ended with IBurn::Release
// Results of the write and erase operations: 0 done, 1 cancelled, 2 a folder
// of the DVD-Video source cannot be listed, 4 not blank, 6 the medium does not
// suit the job, 7 the source cannot be read, 8 the target TOC is unusable,
// 9 the file system failed to build, 10 the source does not fit, 11 no write
// queue, 13 not erasable, 14 erasing failed, 15 an engine failure
// (GetErrorText).

#include <string>

#include "services/IProgress.h"
#include "platform/win/Types.h"

class IBurnDrive {
public:
    virtual ~IBurnDrive() = default;
    virtual void GetName(char* buf, int len) = 0;
    // Bit 0 writes CDs, bit 1 writes DVDs.
    virtual int GetMediaCaps() = 0;
    virtual BOOL Open() = 0;
    virtual void Close() = 0;
    virtual BOOL IsReady() = 0;
    virtual void Eject(BOOL unlockFirst) = 0;
    // Fastest first, in multiples of the basic speed; the number stored.
    virtual int GetSpeeds(int* out, int max) = 0;
    // kind 1: a CD image; any other: a DVD-Video folder.
    virtual BOOL MediumMatches(int kind) = 0;
    virtual BOOL IsBlank() = 0;
    virtual BOOL IsErasable() = 0;
    virtual const char* GetErrorText() { return m_errorText.c_str(); }
    virtual int WriteImage(const char* imagePath, BOOL specialMode, BOOL testWrite, int speed,
                           IProgress* progress) = 0;
    virtual int WriteDvdVideo(const char* sourceFolder, const char* extraFolder,
                              const char* volumeLabel, BOOL testWrite, int speed,
                              IProgress* progress) = 0;
    virtual int Erase(BOOL quick, IProgress* progress) = 0;

protected:
    std::string m_errorText;
};

class IBurn {
public:
    virtual ~IBurn() = default;
    virtual void Release() = 0;
    // max <= 0: the number of recorders, nothing made. Otherwise up to max
    // new drive objects in out; the number stored.
    virtual int EnumDrives(IBurnDrive** out, int max) = 0;
    virtual void FreeDrives(IBurnDrive** drives, int n) = 0;
};

using GetDriverNameProc = const char* (*)();
using BurnCreateProc = IBurn* (*)();
