/*
 * Previews one slide with its pictures, captions and sound in a window. Two builders draw the
 * picture and caption layers into swap chains, timed by the audio clock; Compose takes the front
 * image of each, blends them into one frame and gives it to the display child. While playing, a
 * second timer posts messages that make the window compose again. SetSlide stops playback, empties
 * the layers and loads everything anew, while Play, Stop and SeekTo report to the owner with the
 * codes 1, 2 and 3. Mouse drags reach the owner as small steps.
 */
#include "editors/CtrlSlidePreview.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "Simdora/CPU.h"
#include "core/model/MusicFile.h"
#include "core/model/Slide.h"
#include "core/render/AlbumTextBuilder.h"
#include "core/render/PixelRect.h"
#include "core/render/RenderModelBuilder.h"
#include "editors/CtrlPreview.h"
#include "media/audio/AudioPlay.h"
#include "media/audio/DirectSound.h"
#include "platform/ui/Cursor.h"
#include "services/Settings.h"

// Where a frame's time goes: the layers draw on their own workers; here one
// premultiplied blend of the whole frame (two with the title-safe bands) and
// the child's one copy to the window. Every buffer is made at construction.

namespace {

constexpr UINT kAudioMs = 50;
constexpr UINT kRefreshMs = 80;
// A premultiplied grey of alpha 128.
constexpr DWORD kBandPixel = 0x80808080u;

}  // namespace

CCtrlSlidePreview::CCtrlSlidePreview(int width, int height)
    : m_width(std::max(1, width)),
      m_height(std::max(1, height)),
      m_device(std::make_unique<CDirectSound>()),
      m_player(std::make_unique<CAudioPlay2>(WM_USER + 10, WM_USER + 11, WM_USER + 12)),
      m_crop(44100, 2, 16),
      m_sound(std::make_unique<CMusicFile>()),
      m_audioClock(TRUE),
      m_refresher(TRUE) {
    m_composed.Alloc(m_width, m_height, true);
    m_crop.SetRange(0, 0);

    m_refresher.SetInterval(kRefreshMs);
    m_refresher.SetFrameCount(100);
    m_refreshEvent = m_refresher.AddEvent();
    if (m_refreshEvent) {
        m_refreshEvent->SetProc(this);
        m_refreshEvent->Start();
    }

    m_audioClock.SetAudioPlayer(m_player.get());
    m_audioClock.SetInterval(kAudioMs);

    ImageView* pictures[3];
    ImageView* captions[3];
    // Each layer has three images shared by a writing and a reading end, so a builder can draw one
    // while Compose reads another.
    for (int i = 0; i < 3; ++i) {
        m_pictureImages[i].Alloc(m_width, m_height, true);
        m_captionImages[i].Alloc(m_width, m_height, true);
        pictures[i] = m_pictureImages[i].View();
        captions[i] = m_captionImages[i].View();
    }
    m_pictureRead.Create(&m_pictureSwap, pictures);
    m_pictureWrite.Create(&m_pictureSwap, pictures);
    m_captionRead.Create(&m_captionSwap, captions);
    m_captionWrite.Create(&m_captionSwap, captions);

    MakeOverlay();

    // The builders keep working with the swap ends and the clock given here, so both are set up
    // first.
    m_pictures = std::make_unique<CRenderModelBuilder>(&m_pictureWrite, 1.0, &m_audioClock);
    m_captions =
        std::make_unique<CAlbumTextBuilder>(&m_captionWrite, 1.0, &m_audioClock, TRUE, TRUE);
}

CCtrlSlidePreview::~CCtrlSlidePreview() {
    // Stopped without a message to the owner. The timer event is removed next, since it calls back
    // into this object.
    Stop(FALSE);
    if (m_refreshEvent)
        m_refresher.DeleteEvent(m_refreshEvent);
    m_refreshEvent = nullptr;
    // WM_DESTROY still reaches this class, which closes the sound.
    DestroyWindow();
    // The clock lets go of the player before the player is deleted, and the player goes before the
    // device it was opened on.
    m_audioClock.SetAudioPlayer(nullptr);
    m_player.reset();
    m_device.reset();
    // The builders are emptied and deleted while the images and swap ends they draw into still
    // exist.
    m_captions->Clear();
    m_captions.reset();
    m_pictures->Reset(TRUE);
    m_pictures.reset();
    // The crop holds a pointer into m_sound, so it is emptied before the members are destroyed.
    m_crop.RemoveAllSources();
}

void CCtrlSlidePreview::MakeOverlay() {
    if (!m_overlay.Alloc(m_width, m_height, true))
        return;
    // Read here only: the bands stay as they were made for this preview.
    const int safe = GetSettingInt("TVSafe", 90);
    // The setting is the percentage of the frame kept clear, and the rest is split between two
    // opposite edges. For 90 and a height of 480 each band is 480 * 10 / 200 = 24 high. A setting
    // of 100 gives 0, and no bands are drawn.
    const int bh = m_height * (100 - safe) / 200;
    const int bw = m_width * (100 - safe) / 200;
    if (bh <= 0 && bw <= 0)
        return;
    // Filled, not blended: where the bands cross, the corner is covered once.
    ImageView* v = m_overlay.View();
    const RECT bands[4] = {{0, 0, m_width, bh},
                           {0, m_height - bh, m_width, m_height},
                           {0, 0, bw, m_height},
                           {m_width - bw, 0, m_width, m_height}};
    for (const RECT& r : bands)
        if (r.right > r.left && r.bottom > r.top)
            v->Fill(kBandPixel, &r);
}

BOOL CCtrlSlidePreview::Create(const char* windowName, CWnd* parent, ITimerNotify* listener,
                               const RECT& rect, DWORD style, UINT id, UINT ownerMsg,
                               UINT dragMsg) {
    // The message numbers are stored before the window is made, because OnCreate already runs
    // inside CWnd::Create.
    m_ownerMsg = ownerMsg;
    m_dragMsg = dragMsg;
    m_audioClock.SetNotify(listener);
    const BOOL made = CWnd::Create(windowName ? windowName : "", style, rect, parent, id);
    m_self = GetSafeHwnd();
    return made;
}

int CCtrlSlidePreview::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    m_self = GetSafeHwnd();
    m_device->Open(GetSafeHwnd(), 0);
    // SetSlide does not open the player while there is no window, so a sound chosen earlier is
    // opened here. If that fails, the preview goes on without sound.
    if (!m_sound->IsEmpty() && m_sound->IsValid() && !m_player->Open(&m_crop, m_device.get()))
        m_player->Close();
    // The child starts with an empty rectangle and gets its size from OnSize.
    if (!m_display.Create("Slide Preview", this, RECT{0, 0, 0, 0}, WS_CHILD | WS_VISIBLE,
                          WM_SLIDEPREVIEW_MOUSE, UINT(-1)))
        return -1;
    m_display.BeginDisplay(m_composed.View());
    return 0;
}

void CCtrlSlidePreview::OnDestroy() {
    CWnd::OnDestroy();
    m_player->Close();
    m_device->Close();
    m_crop.RemoveAllSources();
    m_self = nullptr;
}

void CCtrlSlidePreview::OnPaint() {
    CWnd::OnPaint();
    Compose();
}

void CCtrlSlidePreview::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The frame keeps its size at the child's top-left; it is not stretched.
    if (cx > 0 && cy > 0 && m_display.GetSafeHwnd())
        m_display.MoveWindow(RECT{0, 0, cx, cy}, TRUE);
}

LRESULT CCtrlSlidePreview::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PREVIEW_SHOWFRAME:
            // Cleared before composing, so that a tick arriving during the composition can post
            // the next message.
            m_composePosted = false;
            // A message still queued when playback stopped draws nothing.
            if (m_playing)
                Compose();
            return 0;
        case WM_SLIDEPREVIEW_MOUSE:
            OnMouseInput(wParam, lParam);
            return 0;
        default:
            return CWnd::WindowProc(msg, wParam, lParam);
    }
}

// The exchange returns the former value, so only the tick that finds the flag clear posts. If
// posting fails the flag must be cleared again, or no later tick would post.
void CCtrlSlidePreview::OnTimerEvent() {
    // Many ticks while the interface thread is busy make one composition.
    if (!m_composePosted.exchange(true))
        if (!::PostMessage(m_self, WM_PREVIEW_SHOWFRAME, 0, 0))
            m_composePosted = false;
}

void CCtrlSlidePreview::Compose() {
    ImageView* out = m_composed.View();
    if (!out)
        return;
    m_pictureRead.SwapFront();
    m_captionRead.SwapFront();
    const ImageView* picture = m_pictureRead.GetFront();
    const ImageView* caption = m_captionRead.GetFront();
    const IppiSize size{m_width, m_height};
    // When either layer has no image, the last composed picture stays as it was.
    if (picture && caption) {
        // The first operand lies on top, here the caption over the picture.
        const PixelRect c(*caption), p(*picture), d(*out);
        CCPU::ippiAlphaComp_8u_AC4R(c.p, c.step, p.p, p.step, d.p, d.step, size,
                                    ippAlphaOverPremul);
    }
    if (m_tvSafe && m_overlay.View()) {
        const PixelRect o(*m_overlay.View()), d(*out);
        // Blends in place, with the frame as both lower layer and target, and after the captions
        // so that the bands cover them too. A band turns black into 128 and leaves white at 128 +
        // 127 = 255.
        CCPU::ippiAlphaComp_8u_AC4R(o.p, o.step, d.p, d.step, d.p, d.step, size,
                                    ippAlphaOverPremul);
    }
    m_display.DrawImage(out);
}

// Posted and not sent, so the owner acts on it after the calling method has gone on. Without an
// owner nothing happens.
void CCtrlSlidePreview::PostOwner(WPARAM code, LPARAM lParam) {
    if (CWnd* owner = GetOwner())
        ::PostMessage(owner->GetSafeHwnd(), m_ownerMsg, code, lParam);
}

// The crop plays from this copy through a pointer, so callers close the player before the copy is
// replaced and call RebuildCrop afterwards. A missing or invalid track leaves an empty file.
void CCtrlSlidePreview::SetSoundCopy(const CMusicFile* track) {
    if (track && !track->IsEmpty() && track->IsValid())
        *m_sound = *track;
    else
        *m_sound = CMusicFile();
}

void CCtrlSlidePreview::RebuildCrop(BOOL openPlayer) {
    m_crop.RemoveAllSources();
    double start = 0, length = -1;
    // The trim is read before the sound's own range is reset, and is then applied once, by the
    // crop.
    m_sound->GetTrim(&start, &length);
    m_sound->SetRange(0, -1);
    CMusicFile::XAudioSrc& source = m_sound->GetAudioSrc();
    // The crop counts in the file's frames: a track never opened yet does
    // not know its rate.
    if (!m_sound->IsEmpty() && m_sound->IsValid() && source.GetSampleRate() <= 0) {
        source.Open();
        source.Close();
    }
    m_crop.AddSource(&source);
    // Slide time 0 is the trim's start, and the sound ends where its trim
    // does, as the album's sound track plays it.
    m_crop.SetRange(start, length > 0 ? length : 0);
    if (openPlayer && !m_sound->IsEmpty() && m_sound->IsValid() &&
        !m_player->Open(&m_crop, m_device.get()))
        m_player->Close();
}

BOOL CCtrlSlidePreview::SetSlide(CSlide* slide, BOOL picturesOnly) {
    // The order matters: playback stops and the builders are emptied before the buffers are
    // cleared, so that nothing of the old slide is drawn into them again.
    const BOOL stopped = Stop(TRUE);
    m_pictures->Reset(TRUE);
    m_captions->Clear();
    // The last slide's pictures must not show under the next one.
    m_pictureWrite.ClearBack(0);
    m_pictureWrite.Commit();
    m_captionWrite.ClearBack(0);
    m_captionWrite.Commit();
    m_frameCount = 0;
    m_audioClock.SetFrameCount(0);
    // With a frame count of 0 this still gives frame int(-1 * 0 + 0.5) = 0, and it composes the
    // cleared layers.
    SeekTo(0, TRUE);
    m_player->Close();

    m_slide = slide;
    if (!slide) {
        Compose();
        return stopped;
    }

    const CMusicFile* sound = nullptr;
    // With pictures only, the pointer stays null and the sound copy is emptied.
    if (!picturesOnly) {
        int own = 0;
        sound = &slide->GetSound(&own);
    }
    SetSoundCopy(sound);
    RebuildCrop(GetSafeHwnd() != nullptr);

    // Rounded to the nearest frame: 2.5 seconds at 25 frames a second are 62.5 and become 63.
    m_frameCount = int(m_audioClock.GetFrameRate() * slide->GetDuration() + 0.5);
    m_audioClock.SetFrameCount(m_frameCount);
    SeekTo(0, TRUE);

    BOOL ok = m_pictures->LoadSlide(slide, nullptr, picturesOnly, FALSE, TRUE);
    // Start stands before the test, so it runs even when loading reported a failure.
    ok = m_pictures->Start(0) && ok;
    if (!picturesOnly) {
        m_captions->AddSlideCaptions(slide, 0);
        m_captions->Start(0);
        ok = m_captions->IsRunning() && ok;
    }
    Compose();
    return ok;
}

void CCtrlSlidePreview::SetSound(const CMusicFile* track) {
    // The clock is stopped directly and not through Stop, so m_playing keeps its value for the
    // restart below and the owner hears nothing.
    m_audioClock.Stop();
    m_player->Close();
    SetSoundCopy(track);
    RebuildCrop(TRUE);
    if (m_playing)
        m_audioClock.Start();
}

BOOL CCtrlSlidePreview::Play(BOOL notify) {
    m_self = GetSafeHwnd();
    // If the clock does not start, the refresh timer stays off and the owner is not told.
    m_playing = m_audioClock.Start();
    if (m_playing && m_refreshEvent)
        m_refresher.Start();
    if (notify && m_ownerMsg && m_playing)
        PostOwner(1, 0);
    return m_playing;
}

BOOL CCtrlSlidePreview::Stop(BOOL notify) {
    m_refresher.Stop();
    const BOOL stopped = m_audioClock.Stop();
    m_playing = !stopped;
    // Told also when nothing played: the owner's buttons follow it.
    if (notify && m_ownerMsg && stopped && GetSafeHwnd())
        PostOwner(2, 0);
    return stopped;
}

BOOL CCtrlSlidePreview::SeekTo(double fraction, BOOL notify) {
    // Maps 0 to the first frame and 1 to the last. With 105 frames, 0.25 gives int(104 * 0.25 +
    // 0.5) = 26 and 1 gives 104.
    const int frame = int((m_frameCount - 1) * fraction + 0.5);
    const BOOL ok = m_audioClock.SetPosition(frame, TRUE);
    Compose();
    // The fraction travels as the bits of a 32-bit float, 0.5 as 0x3F000000, so the owner must
    // turn the bits back and not convert the number.
    if (notify && m_ownerMsg && ok)
        PostOwner(3, LPARAM(std::bit_cast<std::uint32_t>(float(fraction))));
    return ok;
}

void CCtrlSlidePreview::SetTVSafe(BOOL on) {
    // A running preview is halted and resumed without telling the owner; a standing one is
    // composed at once to show the change.
    if (m_playing) {
        Stop(FALSE);
        m_tvSafe = on;
        Play(FALSE);
    } else {
        m_tvSafe = on;
        Compose();
    }
}

BOOL CCtrlSlidePreview::SelectItem(int index) {
    const BOOL ok = m_pictures->SelectClip(index);
    Compose();
    return ok;
}

int CCtrlSlidePreview::GetSelCaption() {
    return m_captions->GetSelectedCaption();
}

void CCtrlSlidePreview::OnMouseInput(WPARAM wParam, LPARAM lParam) {
    // Dragging works only while nothing plays and the owner has named a message for it.
    if (!m_mouseEdit || m_playing || !m_dragMsg)
        return;
    // The child's Ctrl and Shift bits are not looked at.
    const int kind = int(wParam & 0xFF);
    // The cast to short keeps the sign, so a position left of or above the window stays negative:
    // 0xFFFB is -5.
    const int x = short(LOWORD(lParam));
    const int y = short(HIWORD(lParam));
    switch (kind) {
        case BMPBUF_LBUTTONDOWN & 0xFF:
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            m_dragging = TRUE;
            m_last = POINT{x, y};
            break;
        case BMPBUF_MOUSEMOVE:
            DragStep(x, y);
            break;
        case BMPBUF_LBUTTONUP & 0xFF:
            // The last movement up to the release is sent before the drag ends.
            DragStep(x, y);
            m_dragging = FALSE;
            m_last = POINT{0, 0};
            break;
        default:
            break;
    }
}

void CCtrlSlidePreview::DragStep(int x, int y) {
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    if (!m_dragging)
        return;
    // Right and up are positive, each a 16-bit two's-complement value.
    const int dx = x - m_last.x;
    const int dy = m_last.y - y;
    // Each message carries only the step since the one before, so the owner has to add them up.
    m_last = POINT{x, y};
    // Moving from (100, 50) to (103, 60) gives dx = 3 and dy = -10, packed as 0xFFF60003. The
    // masks keep a negative dx from spilling into the upper half.
    const DWORD packed = DWORD(dy & 0xFFFF) << 16 | DWORD(dx & 0xFFFF);
    if (CWnd* owner = GetOwner())
        ::PostMessage(owner->GetSafeHwnd(), m_dragMsg, 1, LPARAM(packed));
}
