/*
 * Plays a whole album in a child window, with the audio clock as the time base for both the
 * director's pictures and the sound. Loading an album fits the director to the client area, works
 * out the frame count and rewinds the clock; the music is only marked for rebuilding, and the next
 * Play does that work before the clocks start. Pictures are pulled from the director through
 * GetImage, while seeking moves the clock and then redraws. The display, director, audio source,
 * player and device depend on each other, so they are released in a fixed order.
 */
#include <algorithm>
#include <cstdio>

#include "core/model/Album.h"
#include "core/model/MusicFile.h"
#include "core/model/Slide.h"
#include "core/render/AlbumAudioSrc.h"
#include "core/render/AlbumDirector.h"
#include "editors/CtrlPreview.h"
#include "media/audio/AudioPlay.h"
#include "media/audio/DirectSound.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/Cursor.h"

namespace {

// Shows the wait cursor for its lifetime.
SIZE AtLeast10(SIZE size) {
    // Keeps a director possible for a missing or collapsed window: 0 x 300 becomes 10 x 300.
    return SIZE{std::max<LONG>(size.cx, 10), std::max<LONG>(size.cy, 10)};
}

}  // namespace

CCtrlPreviewAlbum::CCtrlPreviewAlbum(int loop, int subtitleTrack, const char* effectFolder)
    : CCtrlPreview(loop),
      m_subtitleTrack(subtitleTrack),
      m_device(std::make_unique<CDirectSound>()),
      m_player(std::make_unique<CAudioPlay2>(WM_USER + 10, WM_USER + 11, WM_USER + 12)),
      m_effectFolder(effectFolder ? effectFolder : "") {
    m_audioClock.SetAudioPlayer(m_player.get());
}

CCtrlPreviewAlbum::~CCtrlPreviewAlbum() {
    // WM_DESTROY still reaches this class, which closes the sound.
    DestroyWindow();
    // The clocks must be still before the objects they use are freed.
    Stop(FALSE, 0);
    m_audioClock.SetAudioPlayer(nullptr);
    m_player.reset();
    m_device.reset();
    // The display refers to the director's pixels until the paint copies them, so it lets go
    // first.
    ResetDisplay();
    m_director.reset();
    // Goes after the player, which was opened on this source.
    m_audioSrc.reset();
    m_album = nullptr;
    m_loader = nullptr;
}

int CCtrlPreviewAlbum::OnCreate() {
    if (CCtrlPreview::OnCreate() == -1)
        return -1;
    m_device->Open(GetSafeHwnd(), 0);
    return 0;
}

void CCtrlPreviewAlbum::OnDestroy() {
    // The base stops the clocks first; then the player closes before the device it plays through.
    CCtrlPreview::OnDestroy();
    m_player->Close();
    m_device->Close();
}

void CCtrlPreviewAlbum::NewDirector(SIZE size) {
    ResetDisplay();
    m_director.reset();
    const SIZE frame = AtLeast10(size);
    m_director =
        std::make_unique<CAlbumDirector>(&frame, 1.0, &m_audioClock, TRUE, m_subtitleTrack, nullptr,
                                         m_effectFolder.empty() ? nullptr : m_effectFolder.c_str());
    // A director rebuilt for a new window size gets the current album back here.
    if (m_album)
        m_director->SetAlbum(m_album, m_loader, 0, -1, TRUE);
}

void CCtrlPreviewAlbum::CreateDirector(SIZE size) {
    if (m_director)
        NewDirector(size);
}

void CCtrlPreviewAlbum::SetAlbum(CAlbum* album, IAssetLoader* loader) {
    LoadAlbum(album, loader, 1);
}

void CCtrlPreviewAlbum::Reload(int rebuildMusic) {
    LoadAlbum(m_album, m_loader, rebuildMusic);
}

void CCtrlPreviewAlbum::LoadAlbum(CAlbum* album, IAssetLoader* loader, int rebuildMusic) {
    if (!album)
        return;
    CWaitCursor wait;
    Stop(FALSE, 0);
    RECT client{0, 0, 0, 0};
    if (GetWidget())
        GetClientRect(&client);
    const SIZE size = AtLeast10(SIZE{client.right - client.left, client.bottom - client.top});
    if (m_director) {
        SIZE frame;
        m_director->GetFrameSize(&frame);
        if (frame.cx != size.cx || frame.cy != size.cy) {
            ResetDisplay();
            m_director.reset();
        }
    }
    // Set before NewDirector, which reads both members to load the album.
    m_album = album;
    m_loader = loader;
    if (!m_director)
        NewDirector(size);
    else
        m_director->SetAlbum(album, loader, 0, -1, TRUE);
    m_duration = album->GetDuration();
    // Or-ed, so a reload with 0 cannot cancel a rebuild still waiting for the next Play.
    m_rebuildMusic |= rebuildMusic;
    // Rounds to the nearest frame: at 20 frames a second, 10.28 s gives 205.6, plus 0.5, cut to
    // 206.
    m_frameCount = int(m_audioClock.GetFrameRate() * m_duration + 0.5);
    m_audioClock.SetFrameCount(m_frameCount);
    m_audioClock.SetPosition(0, TRUE);
}

BOOL CCtrlPreviewAlbum::CProgress::SetProgress(int percent) {
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    HDC mem = CreateCompatibleDC(m_dc);
    HBITMAP bitmap = CreateCompatibleBitmap(m_dc, w, h);
    HGDIOBJ old = SelectObject(mem, bitmap);
    RECT r{0, 0, w, h};
    FillRect(mem, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    char text[64];
    std::snprintf(text, sizeof text, "Normalizing Music: %d%%", percent);
    SetTextColor(mem, RGB(255, 255, 255));
    SetBkMode(mem, TRANSPARENT);
    DrawText(mem, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    BitBlt(m_dc, m_rect.left, m_rect.top, w, h, mem, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a device context.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    return 1;
}

void CCtrlPreviewAlbum::RebuildAudio() {
    if (!m_rebuildMusic || !m_album)
        return;
    CWaitCursor wait;
    // The player lets go of the old source before that source is destroyed.
    m_player->Close();
    m_audioSrc.reset();
    m_audioSrc = std::make_unique<CAlbumAudioSrc>(44100, 2, 16);
    if ((m_album->GetMusicFlags() & ALBUM_MUSIC_NORMALIZE) && GetWidget()) {
        RECT client;
        GetClientRect(&client);
        HDC dc = GetDC();
        CProgress progress(dc, client);
        // Tracks that already have a gain are skipped, so only unmeasured ones cost time.
        for (CMusicFile& track : m_album->GetMusicList())
            if (!track.HasLoudnessGain())
                track.AnalyzeLoudness(&progress);
        for (int i = 0; i < m_album->GetSlideCount(); ++i) {
            CSlide* slide = m_album->GetSlide(i);
            int own = 0;
            CMusicFile& sound = slide->GetSound(&own);
            if (sound.IsEmpty())
                continue;
            if (sound.IsValid() && !sound.HasLoudnessGain())
                sound.AnalyzeLoudness(&progress);
        }
        if (dc) {
            // Wipes the last progress text.
            FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            ReleaseDC(dc);
        }
    }
    if (!m_audioSrc->SetAlbum(m_album))
        m_audioSrc.reset();  // played without sound
    if (m_audioSrc)
        m_player->Open(m_audioSrc.get(), m_device.get());
    m_audioClock.SetPosition(std::max(m_audioClock.GetPosition(), 0), TRUE);
    // Cleared even when no source could be made, so later plays stay silent without retrying until
    // a load asks for a rebuild.
    m_rebuildMusic = 0;
}

BOOL CCtrlPreviewAlbum::Play() {
    RebuildAudio();
    return CCtrlPreview::Play();
}

ImageView* CCtrlPreviewAlbum::GetImage(BOOL wait) {
    return m_director ? m_director->GetImage(wait) : nullptr;
}

void CCtrlPreviewAlbum::GetFrameSize(SIZE* size) {
    if (m_director)
        m_director->GetFrameSize(size);
    else
        *size = SIZE{0, 0};
}

double CCtrlPreviewAlbum::TimeOfFrame(int frame, int count, double duration) {
    // Dividing by count - 1 puts the last frame exactly at the end: with 201 frames over 10 s,
    // frame 100 is 5.0 and frame 200 is 10.0.
    return count <= 1 ? 0.0 : frame * duration / (count - 1);
}

double CCtrlPreviewAlbum::GetTime() {
    return TimeOfFrame(std::max(m_audioClock.GetPosition(), 0), m_frameCount, m_duration);
}

void CCtrlPreviewAlbum::Seek(int frame) {
    if (m_frameCount <= 0)
        return;
    frame = std::clamp(frame, 0, m_frameCount - 1);
    // Seeking to the current frame neither moves the clock nor redraws.
    if (m_audioClock.GetPosition() == frame)
        return;
    m_audioClock.SetPosition(frame, TRUE);
    Redraw(TRUE);
}

void CCtrlPreviewAlbum::SeekToEntry(int node, BOOL start) {
    if (node < 0)
        Seek(0);
    else
        Seek(m_director ? m_director->GetNodeFrame(node, start) : 0);
}

void CCtrlPreviewAlbum::SetSubtitles(BOOL show) {
    if (m_director)
        m_director->SetSubtitle(show);
}

BOOL CCtrlPreviewAlbum::SetItemFile(int node, int item, const char* path) {
    if (!m_director || !m_director->SetSlideItemFile(node, item, path))
        return FALSE;
    // Waits for the slide to load, so the redraw shows the new file.
    Redraw(TRUE);
    return TRUE;
}

BOOL CCtrlPreviewAlbum::SetBackgroundFile(int node, const char* path) {
    if (!m_director || !m_director->SetSlideBackgroundFile(node, path))
        return FALSE;
    Redraw(TRUE);
    return TRUE;
}
