#pragma once

// The preview players: child windows that play an album or a transition in
// real time. Two clocks pace them: the audio clock (50 ms a frame) moves the
// director's layers to the sound card's play position, and a looping
// refresher (80 ms) asks for the frame of the sound heard at its tick to be
// shown, bringing the audio clock forward to it between the clock's own
// steps, so the picture keeps within half a frame of the sound. Both tick on
// timer threads and only post: the frame is taken from the director and
// handed to the window on the user-interface thread, the one thread that
// touches the director and the widget, and it reaches the screen in the
// window's paint, the one copy per frame.
//
// While any preview exists, one pause task stops every playing preview when
// all tasks are paused, and restarts the first visible effect preview after.

#include <atomic>
#include <memory>
#include <string>

#include "core/display/WndBmpBuffer.h"
#include "core/render/TimerAudio.h"
#include "core/render/TimerRealtime.h"
#include "services/IProgress.h"
#include "util/ImageView.h"

class CAlbum;
class CAlbumAudioSrc;
class CAlbumDirector;
class CAudioPlay2;
class CDirectSound;
class CEffect;
class CEffectDirector;
class IAssetLoader;

// Posted by a preview to itself: the end of a clock that does not loop.
constexpr UINT WM_PREVIEW_ENDOFPLAY = WM_USER + 100;
// Posted by the refresher's worker: show the newest frame.
constexpr UINT WM_PREVIEW_SHOWFRAME = WM_USER + 101;

class CCtrlPreview : public CWndBmpBuffer, public ITimerEventProc, public ITimerNotify {
public:
    // loop: at its last frame the audio clock rewinds to 0 (and restarts
    // the sound when it ended); else it reports the end once.
    explicit CCtrlPreview(int loop);
    ~CCtrlPreview() override;

    // frameMsg, playStateMsg: owner messages, 0 for none.
    BOOL Create(CWnd* parent, const RECT& rect, DWORD style, UINT id, UINT frameMsg,
                UINT playStateMsg);

    virtual BOOL Play();
    // With notify (and a play-state message) the owner hears wParam 0 and
    // lParam; a preview that was not playing tells nothing.
    virtual void Stop(BOOL notify, LPARAM lParam);
    virtual ImageView* GetImage(BOOL wait) = 0;
    virtual void GetFrameSize(SIZE* size) = 0;
    virtual void CreateDirector(SIZE size) = 0;
    virtual BOOL ResumesAfterPause() { return FALSE; }

    BOOL IsPlaying() const { return m_playing; }
    // Shows GetImage(wait) now (black without one).
    void Redraw(BOOL wait);
    // Rebuilds the director at the client size when that differs; TRUE when
    // it did.
    BOOL FitDirectorToWindow() { return UpdateSize(); }
    // The largest 16:9 (wide) or 4:3 rectangle inside rect whose width is a
    // multiple of 16, centred in it; the window moves there unless noMove.
    void FitWindowRect(RECT* rect, BOOL wide, BOOL noMove);

    // The clocks, for owners that read the position and for tests that
    // step them by hand.
    CTimerAudio& GetAudioClock() { return m_audioClock; }
    CTimerRealtime& GetRefresher() { return m_refresher; }

    // Every live preview, oldest first.
    static const std::vector<CCtrlPreview*>& GetPreviews();

    // Timer threads.
    void OnTimerEvent() override;
    BOOL OnFinished() override;
    BOOL OnFrame(int position, int count) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    BOOL UpdateSize();
    void OnEndOfPlay();
    // Hands the frame to the window; it reaches the screen at the paint.
    void ShowFrame(ImageView* image, BOOL now);
    void TakeOwnerHandle();
    // Sends to the owner, else the parent.
    void NotifyOwner(UINT msg, WPARAM wParam, LPARAM lParam);

    CTimerRealtime m_refresher;
    CTimerBase::CTimerEvent* m_redrawEvent = nullptr;
    BOOL m_playing = FALSE;
    CTimerAudio m_audioClock;
    UINT m_frameMsg = 0;
    UINT m_playStateMsg = 0;
    int m_frameCount = 0;  // the audio clock's, as last set

private:
    std::atomic<bool> m_showPosted{false};
    std::atomic<HWND> m_tickOwner{nullptr};  // where the frame messages go while playing
    std::atomic<HWND> m_tickSelf{nullptr};
};

// Plays a whole album with its music; the sound card's position drives the
// pictures.
class CCtrlPreviewAlbum : public CCtrlPreview {
public:
    // subtitleTrack: the caption layer loads each slide's subtitle into its
    // second track. effectFolder null: the program's plug-ins folder.
    CCtrlPreviewAlbum(int loop, int subtitleTrack, const char* effectFolder = nullptr);
    ~CCtrlPreviewAlbum() override;

    // The album and loader are not owned and must outlive their use here.
    void SetAlbum(CAlbum* album, IAssetLoader* loader);
    void Reload(int rebuildMusic);
    void ReloadAlbum(int rebuildMusic) { Reload(rebuildMusic); }
    CAlbum* GetAlbum() const { return m_album; }
    double GetDuration() const { return m_duration; }
    int GetFrameCount() const { return m_frameCount; }
    // Seconds of the current position.
    double GetTime();
    double GetCurrentTime() { return GetTime(); }
    // The seconds of frame of count frames spread over duration: 0 when
    // there are fewer than two frames, which give no span to divide.
    static double TimeOfFrame(int frame, int count, double duration);
    void Seek(int frame);
    // node < 0: frame 0; else the start (or end) frame of that slide node.
    void SeekToEntry(int node, BOOL start);
    void SetSubtitles(BOOL show);
    BOOL SetItemFile(int node, int item, const char* path);
    BOOL SetBackgroundFile(int node, const char* path);

    BOOL Play() override;
    ImageView* GetImage(BOOL wait) override;
    void GetFrameSize(SIZE* size) override;
    void CreateDirector(SIZE size) override;

    CAlbumDirector* GetDirector() const { return m_director.get(); }

    // Draws the normalising progress into the preview window.
    class CProgress : public IProgress {
    public:
        CProgress(HDC dc, const RECT& rect) : m_dc(dc), m_rect(rect) {}
        BOOL SetProgress(int percent) override;

    private:
        HDC m_dc;
        RECT m_rect;
    };

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void LoadAlbum(CAlbum* album, IAssetLoader* loader, int rebuildMusic);
    void RebuildAudio();
    void NewDirector(SIZE size);

    std::unique_ptr<CAlbumDirector> m_director;
    int m_subtitleTrack;
    std::unique_ptr<CDirectSound> m_device;
    std::unique_ptr<CAudioPlay2> m_player;
    std::unique_ptr<CAlbumAudioSrc> m_audioSrc;
    double m_duration = 0.0;
    CAlbum* m_album = nullptr;
    IAssetLoader* m_loader = nullptr;
    int m_rebuildMusic = 1;
    std::string m_effectFolder;
};

// Plays one transition endlessly between two sample slides, without sound.
class CCtrlPreviewEffect : public CCtrlPreview {
public:
    CCtrlPreviewEffect();
    ~CCtrlPreviewEffect() override;

    // Two slides of the album from slide first on; null: the samples.
    BOOL SetSlides(CAlbum* album, int first = 0);
    // The effect is not owned; null shows the notice instead of frames.
    BOOL SetEffect(CEffect* effect, int panZoom);
    void SetDurations(double slideSeconds, double transitionSeconds);
    // How many of the two slides show the built-in samples.
    int CountMissingSlides();

    BOOL Play() override;
    ImageView* GetImage(BOOL wait) override;
    void GetFrameSize(SIZE* size) override;
    void CreateDirector(SIZE size) override;
    BOOL ResumesAfterPause() override { return TRUE; }

protected:
    void OnPaint() override;
    void EnsureDirector();

    std::unique_ptr<CEffectDirector> m_director;
};
