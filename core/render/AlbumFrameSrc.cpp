/*
 * Serves an album's frames by index. A request moves the offline clock and then has the director
 * draw at that position, so the clock must be set before the image is asked for. The album or
 * group, its range and the look are remembered apart from the director, which exists only between
 * Open and Close, so they can be set before Open and are applied again by each Open.
 */
#include "core/render/AlbumFrameSrc.h"

CAlbumFrameSrc::CAlbumFrameSrc(BOOL withCaptions, const char* effectFolder)
    : m_withCaptions(withCaptions), m_effectFolder(effectFolder ? effectFolder : "") {}

CAlbumFrameSrc::~CAlbumFrameSrc() {
    Close();
}

void CAlbumFrameSrc::Close() {
    // The remembered album and look are kept. m_lastBits may dangle from here, but with
    // m_lastIndex at -1 no valid index matches it.
    m_director.reset();
    CloseFormat();
    m_lastIndex = -1;
}

BOOL CAlbumFrameSrc::SetAlbum(CAlbum* album, IAssetLoader* loader, int first, int count,
                              BOOL withEnds) {
    m_album = album;
    m_group = nullptr;
    m_loader = loader;
    m_first = first;
    m_count = count;
    m_withEnds = withEnds;
    m_lastIndex = -1;
    if (!m_director)
        return FALSE;
    const BOOL ok = m_director->SetAlbum(album, loader, first, count, withEnds);
    // A failed album has no frames rather than the last album's count.
    SetFrameCount(ok ? m_director->GetTotalFrames() : 0);
    m_clock.SetPosition(0, TRUE);
    return ok;
}

BOOL CAlbumFrameSrc::SetAlbumGroup(CAlbumGrp* group, IAssetLoader* loader) {
    m_group = group;
    m_album = nullptr;
    m_loader = loader;
    m_first = 0;
    m_count = -1;
    m_withEnds = TRUE;
    m_lastIndex = -1;
    if (!m_director)
        return FALSE;
    const BOOL ok = m_director->SetAlbumGroup(group, loader);
    // A failed album has no frames rather than the last album's count.
    SetFrameCount(ok ? m_director->GetTotalFrames() : 0);
    m_clock.SetPosition(0, TRUE);
    return ok;
}

BOOL CAlbumFrameSrc::Open(const SIZE* frameSize, double pixelAspect, double frameRate, int,
                          const RECT* visible) {
    Close();
    if (!OpenFormat(frameSize, pixelAspect, frameRate))
        return FALSE;
    m_director = std::make_unique<CAlbumDirector>(
        frameSize, pixelAspect, &m_clock, m_withCaptions, FALSE, visible,
        m_effectFolder.empty() ? nullptr : m_effectFolder.c_str());
    // The look must come before the album, because the director's logo changes only with the next
    // album set.
    if (m_look)
        m_director->SetLook(*m_look);
    // Each setter clears the other's pointer, so at most one of these two branches applies.
    if (m_group)
        return SetAlbumGroup(m_group, m_loader);
    if (m_album)
        return SetAlbum(m_album, m_loader, m_first, m_count, m_withEnds);
    return TRUE;
}

void CAlbumFrameSrc::SetLook(const AlbumLook& look) {
    m_look = look;
    if (m_director)
        m_director->SetLook(look);
}

const BYTE* CAlbumFrameSrc::GetFrame(int index, int* stride) {
    if (stride)
        *stride = 0;
    if (!m_director || index < 0 || index >= GetFrameCount())
        return nullptr;
    if (index == m_lastIndex && m_lastBits) {
        if (stride)
            *stride = m_lastStride;
        return m_lastBits;
    }
    if (!m_clock.SetPosition(index, TRUE))
        return nullptr;
    ImageView* view = m_director->GetImage(TRUE);
    if (!view)
        return nullptr;
    // Remembered only after success, so a failed frame is drawn anew when asked for again. The
    // pixels belong to the director and last until its next GetImage, which a repeated index does
    // not call.
    m_lastIndex = index;
    m_lastBits = view->GetBits();
    m_lastStride = -view->GetStride();
    if (stride)
        *stride = m_lastStride;
    return m_lastBits;
}
