#pragma once

// The preview of one slide while it is edited: a picture layer and a
// caption layer drawn on the audio clock (50 ms a frame) into triple
// buffers, composed caption over picture (and the title-safe bands over
// both) into one frame that the child window shows. The slide's own sound
// plays in step through the same clock. Every edit goes to a layer through
// the facade below and shows at once, also while the slide plays.
//
// Threads: the clocks tick on timer threads and only post here; the refresher
// asks the interface thread to compose, which is the one thread that touches
// the layers' read side, the composed frame and the widgets.

#include <atomic>
#include <memory>

#include "core/display/WndBmpBuffer.h"
#include "core/render/FrameSrc.h"
#include "core/render/TimerAudio.h"
#include "core/render/TimerRealtime.h"
#include "media/audio/AudioCrop.h"
#include "services/TaskPause.h"
#include "util/FrameSet.h"
#include "util/FrameSwap.h"
#include "util/ImageView.h"

class CAlbumItem;
class CAlbumTextBuilder;
class CAudioPlay2;
class CDirectSound;
class CMusicFile;
class CRenderModelBuilder;
class CSlide;
class CStyledString;
struct KeyFrame;

// Mouse input from the display child.
constexpr UINT WM_SLIDEPREVIEW_MOUSE = WM_USER + 100;

class CCtrlSlidePreview : public CWnd, public ITimerEventProc, public CTaskPause {
public:
    CCtrlSlidePreview(int width, int height);
    ~CCtrlSlidePreview() override;

    // listener: told the audio clock's frames and end on its timer thread.
    // ownerMsg (play 1, stop 2, seek 3) and dragMsg: 0 for none.
    BOOL Create(const char* windowName, CWnd* parent, ITimerNotify* listener, const RECT& rect,
                DWORD style, UINT id, UINT ownerMsg, UINT dragMsg);

    // The slide stays the caller's and must outlive its use here. Pictures
    // only: neither its sound nor its captions.
    BOOL SetSlide(CSlide* slide, BOOL picturesOnly);
    // Null or unusable: silence.
    void SetSound(const CMusicFile* track);
    BOOL Play(BOOL notify);
    BOOL Stop(BOOL notify);
    BOOL SeekTo(double fraction, BOOL notify);
    BOOL IsPlaying() const { return m_playing; }
    void SetTVSafe(BOOL on);
    void SetMouseEdit(int mode) { m_mouseEdit = mode; }
    BOOL SelectItem(int index);  // -1 the last clip, -2 none
    int GetSelCaption();
    SIZE GetFrameSize() const { return SIZE{m_width, m_height}; }

    // The edit facade: each forwards to a layer and composes.
    BOOL AddItems(CAlbumItem* const* items, int count);
    BOOL RemoveItems(const int* indexes, int count);
    BOOL SetDuration(double seconds);
    BOOL SetBackground(const char* path, int kind);
    BOOL SetBackgroundColor(COLORREF colour);
    BOOL SetEditMode(int mode);
    BOOL ReplaceItem(CAlbumItem* item);
    BOOL SetItemCrop(double cx, double cy, double w, double h);
    BOOL SetItemOrientation(int rotation, BOOL flipH, BOOL flipV);
    BOOL SetItemMode(int mode);
    BOOL SetShadow(BOOL on);
    BOOL SetFrameMask(const char* frame, const char* mask);
    BOOL SetKeyFrame(int index, const KeyFrame& record);
    BOOL InsertKeyFrame(int index, const KeyFrame& record);
    BOOL DeleteKeyFrame(int index);
    BOOL SetImageAdjust(BOOL autoLevels, double contrast, double brightness);
    BOOL SetVideoTrim(double start, double length, double seek, double fourth, int a, int b);
    BOOL ApplyKeyFrames();
    BOOL AddCaption(const CStyledString& text, double x, double y, double start, double duration,
                    double inOut, const char* effect);
    BOOL ReorderCaptions(const int* order, int count);
    BOOL SelectCaption(int index);
    BOOL SetCaptionText(const CStyledString& text);
    BOOL SetCaptionPos(double x, double y);
    BOOL SetCaptionTiming(double start, double duration);
    BOOL SetCaptionEffect(const char* effect, double inOut);
    BOOL SetEditCaption(int on);
    BOOL RemoveCaption();
    BOOL SetSubtitle(int on);
    BOOL SetSubtitleText(const CStyledString& text);

    // For tests and owners: the composed frame as last drawn.
    const ImageView& GetComposedFrame() const { return *m_composed.View(); }
    int GetFrameCount() const { return m_frameCount; }
    CTimerAudio& GetAudioClock() { return m_audioClock; }
    CTimerRealtime& GetRefresher() { return m_refresher; }
    const CMusicFile& GetSoundCopy() const { return *m_sound; }
    CAudioCrop& GetSoundCrop() { return m_crop; }
    CAudioPlay2& GetPlayer() { return *m_player; }
    CRenderModelBuilder& GetPictureLayer() { return *m_pictures; }
    CAlbumTextBuilder& GetCaptionLayer() { return *m_captions; }
    CWndBmpBuffer& GetDisplay() { return m_display; }
    // Lays the layers' newest frames (and the bands) into the composed frame
    // and shows it.
    void Compose();

    // The refresher's worker.
    void OnTimerEvent() override;
    // Pausing every task stops the preview; nothing comes back by itself.
    void Pause() override { Stop(TRUE); }
    void Resume() override {}

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // Held edits run with the audio clock stopped, which comes back when
    // the preview plays.
    class Hold {
    public:
        explicit Hold(CCtrlSlidePreview& p) : m_p(p) { m_p.m_audioClock.Stop(); }
        ~Hold() {
            if (m_p.m_playing)
                m_p.m_audioClock.Start();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CCtrlSlidePreview& m_p;
    };

    void MakeOverlay();
    void RebuildCrop(BOOL openPlayer);
    void SetSoundCopy(const CMusicFile* track);
    void PostOwner(WPARAM code, LPARAM lParam);
    void OnMouseInput(WPARAM wParam, LPARAM lParam);
    void DragStep(int x, int y);
    template <class F>
    BOOL Held(F edit);
    template <class F>
    BOOL Live(F edit);

    int m_width;
    int m_height;
    CWndBmpBuffer m_display;
    PixelBlock m_composed;
    std::unique_ptr<CDirectSound> m_device;
    std::unique_ptr<CAudioPlay2> m_player;
    CAudioCrop m_crop;
    std::unique_ptr<CMusicFile> m_sound;
    UINT m_ownerMsg = 0;
    UINT m_dragMsg = 0;
    CTimerAudio m_audioClock;
    CFrameSwap m_pictureSwap;
    PixelBlock m_pictureImages[3];
    FrameSet m_pictureRead;
    FrameSet m_pictureWrite;
    std::unique_ptr<CRenderModelBuilder> m_pictures;
    CFrameSwap m_captionSwap;
    PixelBlock m_captionImages[3];
    FrameSet m_captionRead;
    FrameSet m_captionWrite;
    std::unique_ptr<CAlbumTextBuilder> m_captions;
    BOOL m_tvSafe = FALSE;
    PixelBlock m_overlay;
    int m_frameCount = 0;
    BOOL m_playing = FALSE;
    int m_mouseEdit = 0;
    BOOL m_dragging = FALSE;
    POINT m_last{0, 0};
    CSlide* m_slide = nullptr;
    CTimerRealtime m_refresher;
    CTimerBase::CTimerEvent* m_refreshEvent = nullptr;
    std::atomic<HWND> m_self{nullptr};
    std::atomic<bool> m_composePosted{false};
};
