#pragma once

// Streams one audio source into a looping two-second buffer of a sound
// device, refilled every 250 ms, and reports to the device's window: started,
// the time heard (with every refill) and stopped with its reason. A paused
// player stays stopped until its owner plays it again.
//
// Each player has its own refill timer and stop signal, so players never
// stop one another.

#include <atomic>
#include <cstdint>
#include <vector>

#include "services/TaskPause.h"
#include "media/audio/AudioSrc.h"
#include "media/audio/DirectSound.h"
#include "platform/sound/MmTimer.h"
#include "platform/win/Sync.h"

class CAudioPlay2 : public CTaskPause {
public:
    // Reasons of the stopped message.
    static constexpr int kStopEnd = 0;      // the sound ran out
    static constexpr int kStopProgram = 1;  // pause, close, destruction

    // Message ids for the time heard (wParam: its seconds as the bit pattern
    // of a 32-bit float), started and stopped (wParam: the reason); 0 = not
    // posted.
    CAudioPlay2(UINT positionMsg = 0, UINT startedMsg = 0, UINT stoppedMsg = 0);
    ~CAudioPlay2() override;

    void SetMessages(UINT positionMsg, UINT startedMsg, UINT stoppedMsg);

    // Opens the source (not owned) and fills the buffer; the device must
    // outlive the player.
    BOOL Open(IAudioSrc* source, CDirectSound* device);
    BOOL Play();
    void Stop(int reason);
    // Refills from the new place, playing or not. FALSE when the source
    // cannot go there (it is then left at its end) or delivers nothing.
    BOOL SeekTime(double seconds);
    // The time of the sound now heard; FALSE when not playing.
    BOOL GetTime(double* seconds);
    // Stops (reason 1), closes the source and forgets source and device.
    void Close();

    BOOL IsPlaying();
    DWORD GetBufferSize();

    void Pause() override { Stop(kStopProgram); }
    void Resume() override {}

private:
    static void RefillProc(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    void Refill(UINT timerId);
    BOOL InitialFill();
    // Reads up to frames from the source into m_staging; the frames read.
    DWORD ReadSource(DWORD frames);
    // Writes m_staging at offset, then silence up to span bytes.
    BOOL Write(DWORD offset, DWORD bytes, DWORD span);
    // Accounts for what the device played since the last look.
    BOOL Advance();
    void Post(UINT msg, WPARAM wParam);

    CDirectSound* m_device = nullptr;
    IDirectSoundBuffer* m_buffer = nullptr;
    IAudioSrc* m_source = nullptr;
    DWORD m_writeOffset = 0;
    DWORD m_bufferSize = 0;
    BOOL m_playing = FALSE;
    UINT m_timerId = 0;
    UINT m_retiredTimer = 0;  // the last refill timer stopped, still ending perhaps
    CCriticalSection m_lock;
    UINT m_positionMsg;
    UINT m_startedMsg;
    UINT m_stoppedMsg;
    std::atomic<bool> m_stopSignal{false};

    // The bytes written and not yet played are counted: the two cursors alone
    // cannot tell a full buffer from an empty one.
    DWORD m_queued = 0;
    DWORD m_lastCursor = 0;
    int m_blockAlign = 0;
    int m_rate = 0;
    std::vector<std::uint8_t> m_staging;
};
