#pragma once
// A recorder holding a blank disc of either kind that opens, is ready and
// writes nothing (15: a failure); tests override the calls they watch.
#include <cstdio>

#include "output/plugin/IBurn.h"

namespace pixvane::test {

class IdleDrive : public IBurnDrive {
public:
    void GetName(char* buf, int len) override { std::snprintf(buf, len, "idle"); }
    int GetMediaCaps() override { return 3; }
    BOOL Open() override { return TRUE; }
    void Close() override {}
    BOOL IsReady() override { return TRUE; }
    void Eject(BOOL) override {}
    int GetSpeeds(int*, int) override { return 0; }
    BOOL MediumMatches(int) override { return TRUE; }
    BOOL IsBlank() override { return TRUE; }
    BOOL IsErasable() override { return FALSE; }
    int WriteImage(const char*, BOOL, BOOL, int, IProgress*) override { return 15; }
    int WriteDvdVideo(const char*, const char*, const char*, BOOL, int, IProgress*) override {
        return 15;
    }
    int Erase(BOOL, IProgress*) override { return 14; }
};

}  // namespace pixvane::test
