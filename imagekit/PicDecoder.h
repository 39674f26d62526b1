#pragma once

// Decoder base of the image kit. A decoder is opened on a data source
// (filling its PLBmpInfo), then decodes into a bitmap created from that info.

#include <memory>
#include <string>

#include "imagekit/Bmp.h"
#include "imagekit/DataSource.h"
#include "imagekit/TextException.h"

class PLExif;

class PLPicDecoder : public PLBmpInfo {
public:
    PLPicDecoder() = default;
    virtual ~PLPicDecoder();
    PLPicDecoder(const PLPicDecoder&) = delete;
    PLPicDecoder& operator=(const PLPicDecoder&) = delete;

    virtual void AssertValid() const {}
    // Copies the opened picture's EXIF record; false when there is none.
    virtual bool GetExif(PLExif& exif);
    // Whole-picture helpers: open, decode into bmp at bpp (0 = the decoder's
    // own depth), close.
    virtual void MakeBmpFromFile(const char* path, PLBmp* bmp, int bpp = 0);
    virtual void MakeBmpFromMemory(const std::uint8_t* data, std::size_t size, PLBmp* bmp,
                                   int bpp = 0);
    // Decodes the opened picture into bmp at bpp (0 = the decoder's depth).
    virtual void MakeBmp(PLBmp* bmp, int bpp = 0);
    virtual void Close();
    // Does not take ownership; the source must outlive the decoder's use of it.
    virtual void Open(PLDataSource* source) = 0;
    virtual void GetImage(PLBmp& bmp) = 0;
    virtual void SetRequestedSize(int width, int height) {
        m_RequestedWidth = width;
        m_RequestedHeight = height;
    }

    // Opens a PLFileSource on the path (owned by this decoder until Close)
    // and calls Open with it.
    void OpenFile(const char* path);

    PLDataSource* GetDataSrc() const { return m_pDataSrc; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }

    // Throws PLTextException(code, "Decoder error: " + message + "\n").
    [[noreturn]] static void raiseError(int code, const std::string& message);

protected:
    // raiseError with the source's name in front of the message.
    [[noreturn]] void raiseInputError(const std::string& message) const;
    void setDataSrc(PLDataSource* source) { m_pDataSrc = source; }

    PLDataSource* m_pDataSrc = nullptr;
    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;

private:
    std::unique_ptr<PLDataSource> m_OwnSource;
};
