#pragma once

// A push button that plays one sound track, as the track's own audio source
// gives it (its trimmed and faded part), and shows a stop icon while it
// plays; a click while it plays stops it. Its owner (else its parent) may
// hear of the start, the stop and the position heard, and may refuse a play
// when asked before it.

#include <memory>

#include "controls/CtrlBtnMac.h"

class CAudioPlay2;
class CDirectSound;
class CMusicFile;
class CTaskPause;

class CCtrlAudioBtn : public CCtrlBtnMac {
public:
    // Between the player and the button: posted to the button's window.
    static constexpr UINT kStarted = WM_USER + 10, kStopped = WM_USER + 11,
                          kPosition = WM_USER + 12;

    CCtrlAudioBtn();
    ~CCtrlAudioBtn() override;

    // Stops playback, then plays track (not owned; null for none) next.
    void SetMusicFile(CMusicFile* track);
    CMusicFile* GetMusicFile() const { return m_track; }
    // TRUE when it was playing.
    BOOL Stop();
    BOOL IsPlaying();
    // The player as a pausable task, for an owner that pauses the others
    // while its track plays on.
    CTaskPause* GetPlayerTask() const;
    // 0 for none. Started, stopped and position are forwarded (sent) to the
    // owner with the player's parameters; ask is sent before a play, and a
    // non-zero answer refuses it.
    void SetNotifyMessages(UINT started, UINT stopped, UINT ask, UINT position);
    // The icon shown: the play one, or the stop one while it plays.
    BOOL ShowsStopIcon() const { return m_playing; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The click is the button's own: the parent gets no BN_CLICKED.
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnClicked();

private:
    void Forward(UINT msg, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<CAudioPlay2> m_player;
    std::unique_ptr<CDirectSound> m_device;
    CMusicFile* m_track = nullptr;
    HICON m_playIcon = nullptr;
    HICON m_stopIcon = nullptr;
    BOOL m_playing = FALSE;
    UINT m_startedMsg = 0;
    UINT m_stoppedMsg = 0;
    UINT m_askMsg = 0;
    UINT m_positionMsg = 0;
};
