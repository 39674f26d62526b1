#pragma once

// What the sound button and selector suites share: an owner that records
// what the controls tell it, and sound files written in a folder of the
// test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"
#include "tests/core/model/SoundFixtures.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"

namespace audiotest {

constexpr UINT kStarted = WM_USER + 200, kStopped = WM_USER + 201, kAsk = WM_USER + 202,
               kPosition = WM_USER + 203, kChanged = WM_USER + 204;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Records what the controls tell it; answers the ask message as told.
class Owner : public CWnd {
public:
    Owner() { Create("owner", WS_VISIBLE, RECT{0, 0, 640, 120}, nullptr, 0); }
    ~Owner() override { DestroyWindow(); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg >= kStarted && msg <= kChanged) {
            heard.push_back(msg);
            return msg == kAsk ? askAnswer : 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    int Count(UINT msg) const { return int(std::count(heard.begin(), heard.end(), msg)); }

    std::vector<UINT> heard;
    LRESULT askAnswer = 0;
};

class AudioTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("PIXVANE_SOUND", "silent", 1);
        UseResourceFrames();
    }
    // A WAV of the given seconds at 8000 Hz: silence, or a tone between
    // silent lead-in and tail when toneFrom < toneTo.
    std::string Wav(const std::string& name, double seconds, double toneFrom = 0,
                    double toneTo = 0) {
        std::vector<std::int16_t> samples(size_t(seconds * 8000), 0);
        for (size_t i = size_t(toneFrom * 8000); i < size_t(toneTo * 8000) && i < samples.size();
             ++i)
            samples[i] = std::int16_t((i / 4) % 2 ? 12000 : -12000);  // loud at every sample
        const std::string path = (dir / name).string();
        pixvane::test::WriteFileBytes(path, pixvane::test::PcmWav(samples));
        return path;
    }
    pixvane::test::TempDir dir;
};

}  // namespace audiotest
