#include "core/render/TimerAudio.h"

#include <algorithm>
#include <chrono>

#include "media/audio/AudioPlay.h"

CTimerAudio::CTimerAudio(BOOL loop) : CTimerRealtime(FALSE), m_audioLoop(loop) {}

CTimerAudio::~CTimerAudio() {
    // Before this class's part of the object goes: a tick calls Tick above.
    KillTimer();
}

BOOL CTimerAudio::SetPosition(int frame, BOOL wait) {
    if (CAudioPlay2* player = m_player)
        player->SeekTime(frame / GetFrameRate());
    return CTimerRealtime::SetPosition(frame, wait);
}

BOOL CTimerAudio::Start() {
    if (CAudioPlay2* player = m_player)
        player->Play();
    return CTimerRealtime::Start();
}

BOOL CTimerAudio::Stop() {
    // The ticks end first: a looping tick would otherwise restart the player.
    const BOOL result = CTimerRealtime::Stop();
    if (CAudioPlay2* player = m_player)
        player->Pause();
    return result;
}

BOOL CTimerAudio::HeardFrame(CAudioPlay2* player, int* frame) {
    double seconds = 0;
    if (!player || !player->GetTime(&seconds))
        return FALSE;
    *frame = static_cast<int>(GetFrameRate() * seconds + 0.5);
    return TRUE;
}

BOOL CTimerAudio::Tick() {
    CAudioPlay2* player = m_player;
    BOOL ok;
    {
        std::lock_guard lock(m_moveLock);
        int frame = 0;
        if (HeardFrame(player, &frame))
            // Follow the sound; the player is not seeked.
            ok = CTimerBase::SetPosition(frame, FALSE);
        else
            ok = Step();
        if (m_audioLoop && !ok) {
            // Ran past the last frame: back to the start, with the sound.
            SetPosition(0, FALSE);
            if (player && !player->IsPlaying())
                player->Play();
        }
    }
    if (m_audioLoop) {
        TellFrame();
        return ok;
    }
    if (ok)
        TellFrame();
    else
        TellFinishedOnce();
    return ok;
}

BOOL CTimerAudio::CatchUp(DWORD waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (bool first = true;; first = false) {
        bool moved;
        {
            std::lock_guard lock(m_moveLock);
            int frame = 0;
            if (!HeardFrame(m_player, &frame))
                return FALSE;
            // Only forward and within the frames: a tick runs past the end.
            moved = frame > GetPosition() && frame < GetFrameCount();
            if (moved)
                CTimerBase::SetPosition(frame, FALSE);
        }
        // A draw slow enough for the sound to reach a later frame meanwhile
        // is followed by that frame's.
        if (!first && !moved)
            return TRUE;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const BOOL drawn = WaitEvents(static_cast<DWORD>(std::max<long long>(left.count(), 0)));
        if (!drawn || left.count() <= 0)
            return drawn;
    }
}
