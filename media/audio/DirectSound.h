#pragma once

// The sound device of a window: players stream into it and post their
// messages to the window.

#include "platform/sound/SoundDevice.h"
#include "platform/win/Types.h"

class CDirectSound {
public:
    CDirectSound() = default;
    virtual ~CDirectSound();
    CDirectSound(const CDirectSound&) = delete;
    CDirectSound& operator=(const CDirectSound&) = delete;

    // Opens the default device for the window (closing first). flag 0 lets
    // the sound go on while another window has the focus. FALSE when there is
    // no device; the owner then plays no sound.
    BOOL Open(HWND window, int flag);
    void Close();

    IDirectSound* GetDevice() const { return m_device; }
    HWND GetWindow() const { return m_window; }
    int GetFlag() const { return m_flag; }

private:
    IDirectSound* m_device = nullptr;
    HWND m_window = nullptr;
    int m_flag = 0;
};
