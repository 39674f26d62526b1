#pragma once

// Loaders of pictures into 32-bit images of their own.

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

    std::unique_ptr<ImageView> m_pView;
    BYTE* m_pPixels = nullptr;
};

// The first frame of a picture or video file; PNG and GIF pictures come
// with premultiplied alpha.
class CFileImgLoader : public CMediaLoader {
public:
    CFileImgLoader();
    BOOL Load(const char* path);

    double m_Scale = 1.0;  // kept for the frame sources; not read here
};
