#pragma once

// A real-time clock that follows the play time of a sound player while it
// plays, and steps like a real-time clock otherwise.

#include <atomic>
#include <mutex>

#include "core/render/TimerRealtime.h"

class CAudioPlay2;

class CTimerAudio : public CTimerRealtime {
public:
    explicit CTimerAudio(BOOL loop);
    ~CTimerAudio() override;

    // Not owned; it must outlive the clock's running.
    BOOL SetAudioPlayer(CAudioPlay2* player) {
        m_player = player;
        return TRUE;
    }

    // Seeks the player to the frame's time too.
    BOOL SetPosition(int frame, BOOL wait) override;
    // Plays the player, then ticks.
    BOOL Start() override;
    // Stops ticking, then pauses the player.
    BOOL Stop() override;
    BOOL Tick() override;
    // Between ticks: brings the clock forward to the frame of the sound
    // heard now, as a tick would, and gives the layers up to waitMs in all
    // to draw it (and the next, when the sound reaches it meanwhile). The
    // end and the loop stay the ticks'; nothing is told. TRUE when the sound
    // plays and the layers drew the clock's frame.
    BOOL CatchUp(DWORD waitMs);

private:
    // The frame of the sound heard now; FALSE when the player gives none.
    BOOL HeardFrame(CAudioPlay2* player, int* frame);

    // A tick's move and a catch-up's take the sound's time and move to it in
    // one step, so that neither moves the clock back behind the other.
    std::mutex m_moveLock;
    std::atomic<CAudioPlay2*> m_player{nullptr};
    BOOL m_audioLoop;
};
