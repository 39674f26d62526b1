#pragma once

// The frames of an album for the encoders: an album director on the offline
// clock, moved to each frame asked for and read once every layer has drawn.
// Used on one thread at a time (the encoder's worker).

#include <memory>

#include "core/render/AlbumDirector.h"
#include "core/render/ClockVideoSrc.h"

class CAlbumFrameSrc : public CClockVideoSrc {
public:
    // effectFolder null: the program's plug-ins folder.
    explicit CAlbumFrameSrc(BOOL withCaptions, const char* effectFolder = nullptr);
    ~CAlbumFrameSrc() override;
    CAlbumFrameSrc(const CAlbumFrameSrc&) = delete;
    CAlbumFrameSrc& operator=(const CAlbumFrameSrc&) = delete;

    // Remembered for Open; FALSE while not opened. count -1: every slide.
    BOOL SetAlbum(CAlbum* album, IAssetLoader* loader, int first = 0, int count = -1,
                  BOOL withEnds = TRUE);
    BOOL SetAlbumGroup(CAlbumGrp* group, IAssetLoader* loader);

    BOOL Open(const SIZE* frameSize, double pixelAspect, double frameRate, int bottomUp,
              const RECT* visible) override;
    // Always bottom-up (negative stride).
    const BYTE* GetFrame(int index, int* stride) override;
    // The cause of the last slide that failed to load, at SetAlbum or at a
    // frame.
    const char* GetError() override { return m_director ? m_director->GetLoadError().c_str() : ""; }

    CAlbumDirector* GetDirector() const { return m_director.get(); }
    // Every album set from here on is drawn with that look, not with the
    // settings of the moment.
    void SetLook(const AlbumLook& look);

private:
    void Close();

    BOOL m_withCaptions;
    std::string m_effectFolder;
    std::unique_ptr<CAlbumDirector> m_director;
    std::optional<AlbumLook> m_look;
    CAlbum* m_album = nullptr;
    CAlbumGrp* m_group = nullptr;
    IAssetLoader* m_loader = nullptr;
    int m_first = 0;
    int m_count = -1;
    BOOL m_withEnds = TRUE;
    // The frame handed out last, given again without drawing.
    int m_lastIndex = -1;
    const BYTE* m_lastBits = nullptr;
    int m_lastStride = 0;
};
