#pragma once

// Loaders of pictures into 32-bit images of their own.

#include <cstddef>
#include <memory>

#include "util/ImageView.h"

class CMediaLoader {
public:
    CMediaLoader() = default;
    virtual ~CMediaLoader();
    CMediaLoader(const CMediaLoader&) = delete;
    CMediaLoader& operator=(const CMediaLoader&) = delete;

    // Valid until the next Load or destruction; null before a load succeeded.
    ImageView* GetView() const { return m_pView.get(); }

protected:
    void freeImage();
    // Makes m_pPixels hold width x height pixels at m_Step bytes a row; the
    // block of the last load is kept when it has the same size.
    bool reservePixels(int width, int height);

    std::unique_ptr<ImageView> m_pView;
    BYTE* m_pPixels = nullptr;  // mapped, m_Mapped bytes
    std::size_t m_Mapped = 0;
    int m_PixelsWidth = 0, m_PixelsHeight = 0, m_Step = 0;
};

// The first frame of a picture or video file; PNG and GIF pictures come
// with premultiplied alpha.
class CFileImgLoader : public CMediaLoader {
public:
    CFileImgLoader();
    BOOL Load(const char* path);

    double m_Scale = 1.0;  // kept for the frame sources; not read here
};
