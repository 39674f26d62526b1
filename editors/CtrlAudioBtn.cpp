/*
 * Plays one sound track from a push button and keeps the button's icon in step with the player. A
 * click runs OnClicked, which either stops the sound or asks the owner, opens the track's source
 * on the device and plays. The player reports back through window messages; WindowProc swaps the
 * icon on start and stop and forwards each report to the owner. The device is opened only when the
 * window is created, so playing needs a live window.
 */
#include "editors/CtrlAudioBtn.h"

#include "controls/ResourcePictures.h"
#include "core/model/MusicFile.h"
#include "media/audio/AudioPlay.h"
#include "media/audio/DirectSound.h"
#include "services/TaskPause.h"

namespace {
constexpr unsigned kPlayIcon = 211, kStopIcon = 215;
}  // namespace

CCtrlAudioBtn::CCtrlAudioBtn()
    : m_player(std::make_unique<CAudioPlay2>(kPosition, kStarted, kStopped)),
      m_device(std::make_unique<CDirectSound>()) {}

CCtrlAudioBtn::~CCtrlAudioBtn() {
    // WM_DESTROY still reaches this class, which closes the sound.
    DestroyWindow();
    // The player goes before the device, whose raw pointer Open handed to it.
    m_player.reset();
    m_device.reset();
    for (HICON icon : {m_playIcon, m_stopIcon})
        if (icon)
            DestroyIcon(icon);
}

void CCtrlAudioBtn::SetMusicFile(CMusicFile* track) {
    Stop();
    m_track = track;
}

BOOL CCtrlAudioBtn::Stop() {
    // Asks the player rather than m_playing, which changes only once the posted start or stop
    // message is handled.
    const BOOL was = IsPlaying();
    m_player->Pause();
    return was;
}

CTaskPause* CCtrlAudioBtn::GetPlayerTask() const {
    return m_player.get();
}

BOOL CCtrlAudioBtn::IsPlaying() {
    return m_player->IsPlaying();
}

void CCtrlAudioBtn::SetNotifyMessages(UINT started, UINT stopped, UINT ask, UINT position) {
    m_startedMsg = started;
    m_stoppedMsg = stopped;
    m_askMsg = ask;
    m_positionMsg = position;
}

int CCtrlAudioBtn::OnCreate() {
    if (CCtrlBtnMac::OnCreate() == -1)
        return -1;
    // The icons outlive the window, so a second creation reuses them; the destructor frees them.
    if (!m_playIcon)
        m_playIcon = LoadResourceIcon(kPlayIcon);
    if (!m_stopIcon)
        m_stopIcon = LoadResourceIcon(kStopIcon);
    SetIcon(m_playIcon);
    m_device->Open(GetSafeHwnd(), 0);
    return 0;
}

void CCtrlAudioBtn::OnDestroy() {
    m_player->Close();
    m_device->Close();
    // Cleared by hand, since a stop message posted to a window being destroyed may never be
    // handled.
    m_playing = FALSE;
    CCtrlBtnMac::OnDestroy();
}

BOOL CCtrlAudioBtn::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        OnClicked();
        *result = 0;
        return TRUE;
    }
    return CCtrlBtnMac::OnChildNotify(msg, wParam, lParam, result);
}

void CCtrlAudioBtn::OnClicked() {
    // The state from before the pause decides: a click during play must end here and not start the
    // track again.
    const BOOL wasPlaying = Stop();
    // Any other player or preview stops too.
    CTaskPause::PauseAll(nullptr);
    if (wasPlaying)
        return;
    // The handle is copied before the synchronous ask, so that IsWindow can be tested first, ahead
    // of any member access.
    const HWND self = GetSafeHwnd();
    if (m_askMsg && GetOwner() && GetOwner()->SendMessage(m_askMsg, 0, 0) != 0)
        return;
    // The owner's answer may have taken the window away.
    if (!IsWindow(self) || !m_track || m_track->IsEmpty() || !m_track->IsValid())
        return;
    m_player->Close();
    if (!m_player->Open(&m_track->GetAudioSrc(), m_device.get()))
        return;
    m_player->SetMessages(kPosition, kStarted, kStopped);
    m_player->Play();
}

void CCtrlAudioBtn::Forward(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Message number 0 means the owner did not ask for this report.
    if (msg && GetOwner())
        GetOwner()->SendMessage(msg, wParam, lParam);
}

LRESULT CCtrlAudioBtn::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case kStarted:
            m_playing = TRUE;
            SetIcon(m_stopIcon);
            Forward(m_startedMsg, wParam, lParam);
            return 0;
        case kStopped:
            m_playing = FALSE;
            SetIcon(m_playIcon);
            Forward(m_stoppedMsg, wParam, lParam);
            return 0;
        case kPosition:
            Forward(m_positionMsg, wParam, lParam);
            return 0;
        default:
            return CCtrlBtnMac::WindowProc(msg, wParam, lParam);
    }
}
