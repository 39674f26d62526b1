#pragma once

// The program's JPEG front end: a fast decoder that reads from the file's
// bytes at 1/1, 1/2, 1/4 or 1/8 size chosen from the requested size and keeps
// the EXIF record, and the kit's libjpeg decoder as the fallback for files
// the fast one refuses with code 6 (greyscale files).

#include <memory>

#include "imagekit/Exif.h"
#include "imagekit/JPEGDecoderRef.h"
#include "imagekit/PicDecoder.h"

class PLJPEGDecoderIPP : public PLPicDecoder {
public:
    PLJPEGDecoderIPP();
    ~PLJPEGDecoderIPP() override;

    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
    bool GetExif(PLExif& exif) override;
    void Close() override;

    int GetScale() const { return m_Scale; }

private:
    int m_Scale = 1;
    int m_Channels = 0;
    std::unique_ptr<PLExif> m_pExif;
};

class PLJPEGDecoder : public PLPicDecoder {
public:
    PLJPEGDecoder();
    ~PLJPEGDecoder() override;

    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
    bool GetExif(PLExif& exif) override;
    void Close() override;
    void SetRequestedSize(int width, int height) override;

    bool IsUsingFastDecoder() const { return m_pActive == &m_Fast; }

private:
    PLJPEGDecoderRef m_Ref;
    PLJPEGDecoderIPP m_Fast;
    PLPicDecoder* m_pActive;
};
