#pragma once

// The kit's format-sniffing decoder: looks at the first bytes of the source
// and hands it to the decoder of that format. A decoder made for one format
// is kept for later opens of the same object.

#include <array>
#include <functional>
#include <memory>

#include "imagekit/PicDecoder.h"

enum PLPictureType {
    PL_FT_UNKNOWN = 0,
    PL_FT_JPEG,
    PL_FT_PNG,
    PL_FT_GIF,
    PL_FT_TIFF,
    PL_FT_BMP,
    PL_FT_PCX,
    PL_FT_PGM,
    PL_FT_TGA,
    PL_FT_WMF,
    PL_FT_PICT,
    PL_FT_EPS,
    PL_FT_COUNT
};

class PLAnyPicDecoder : public PLPicDecoder {
public:
    using JpegFactory = std::function<std::unique_ptr<PLPicDecoder>()>;

    // jpegFactory makes the JPEG decoder (the kit's libjpeg one by default).
    explicit PLAnyPicDecoder(JpegFactory jpegFactory = {});
    ~PLAnyPicDecoder() override;

    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
    void Close() override;
    bool GetExif(PLExif& exif) override;
    void SetRequestedSize(int width, int height) override;

    PLPictureType GetFileFormat() const { return m_Type; }
    // The format of the bytes; the name decides only for TGA, which has no
    // signature.
    static PLPictureType DetermineType(const std::uint8_t* data, std::size_t size,
                                       const char* name);

private:
    PLPicDecoder* decoderFor(PLPictureType type);

    JpegFactory m_JpegFactory;
    std::array<std::unique_ptr<PLPicDecoder>, PL_FT_COUNT> m_Decoders;
    PLPicDecoder* m_pCurDec = nullptr;
    PLPictureType m_Type = PL_FT_UNKNOWN;
    // The preview picture inside an EPS file.
    std::unique_ptr<PLMemSource> m_InnerSource;
};
