#pragma once

// One DVD sub-picture per slide subtitle of an album: the subtitle drawn
// with square pixels at the display aspect inside the TV-safe area, in the
// three colours the sub-picture encoder tells apart (white background,
// black text, red outline), then resized to the sub-picture size.

#include <optional>

#include "core/render/AlbumLook.h"
#include "core/render/VideoSrc.h"
#include "imagekit/Bmp.h"

class CAlbum;
class CStyledString;

class CAlbumSubpicSrc : public ISubpicSrc {
public:
    CAlbumSubpicSrc();
    ~CAlbumSubpicSrc() override = default;

    void SetAlbum(CAlbum* album);
    // From here on the aspect, the safe area and the colour word are the
    // look's instead of the settings' of the moment.
    void SetLook(const AlbumLook& look) { m_look = look; }

    void SetSize(const SIZE* size) override;
    int GetCount() override;
    int GetColorContrast() override;
    const void* GetSubpic(int index, int* width, int* height, int* stride, double* start,
                          double* duration) override;

    // The size the subtitle is drawn at before the resize.
    int GetDrawWidth() const { return m_draw.GetWidth(); }
    int GetDrawHeight() const { return m_draw.GetHeight(); }
    // The subtitle's font factor for a drawing of that many lines.
    static double FontFactor(int lines) { return lines / 240.0; }

private:
    void Draw(CStyledString& text);

    AlbumLook Look() const { return m_look ? *m_look : AlbumLook::FromSettings(); }

    CAlbum* m_album = nullptr;
    std::optional<AlbumLook> m_look;
    PLDIBSection m_output;
    PLDIBSection m_draw;
    int m_last = -1;
    double m_lastStart = 0;
    double m_lastDuration = 0;
};
