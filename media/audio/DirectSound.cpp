/*
 * Opens the default sound device for a window and holds it until Close, another Open or
 * destruction releases it.
 */
#include "media/audio/DirectSound.h"

CDirectSound::~CDirectSound() {
    Close();
}

BOOL CDirectSound::Open(HWND window, int flag) {
    Close();
    IDirectSound* device = nullptr;
    if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK)
        return FALSE;
    if (device->SetCooperativeLevel(window, DSSCL_NORMAL) != DS_OK) {
        device->Release();
        return FALSE;
    }
    m_device = device;
    m_window = window;
    m_flag = flag;
    return TRUE;
}

void CDirectSound::Close() {
    if (m_device)
        m_device->Release();
    // Cleared so that a repeated Close does not release it twice.
    m_device = nullptr;
}
