#pragma once

// A real-time clock that follows the play time of a sound player while it
// plays, and steps like a real-time clock otherwise.

#include <atomic>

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

private:
    std::atomic<CAudioPlay2*> m_player{nullptr};
    BOOL m_audioLoop;
};
