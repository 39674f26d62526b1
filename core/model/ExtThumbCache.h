#pragma once

// Thumbnails of pictures and clips: a process-wide cache of small JPEG
// records keyed by the file's path and modification time, the memory sink
// the records are encoded into, and the memory DC used to draw on a bitmap.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imagekit/DataSink.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "util/LruCache.h"

// The JPEG bytes of one thumbnail.
struct ThumbJpeg {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t length = 0;
};

// Grows by a fixed step; the buffer can be taken over with Detach.
class CMemSink2 : public PLDataSink {
public:
    explicit CMemSink2(std::size_t step) : m_step(step > 0 ? step : 1) {}
    // 0, or -1 when the first step cannot be allocated.
    int Open();
    std::size_t WriteNBytes(std::size_t n, const std::uint8_t* data) override;
    void WriteNullBytes(std::size_t n) override;
    std::uint8_t* GetBuffer() const { return m_buffer.get(); }
    std::size_t GetLength() const { return m_used; }
    void Close() override;
    // The buffer, now the caller's; the sink is left empty.
    std::unique_ptr<std::uint8_t[]> Detach();

private:
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_step;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};

// A memory DC compatible with the screen with one bitmap selected; the
// bitmap is not freed with it.
class CMemBmpDC {
public:
    explicit CMemBmpDC(HBITMAP bitmap);
    ~CMemBmpDC();
    CMemBmpDC(const CMemBmpDC&) = delete;
    CMemBmpDC& operator=(const CMemBmpDC&) = delete;
    HDC GetSafeHdc() const { return m_dc; }

private:
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

// The bitmap encoded with the image kit's default JPEG settings; null when
// the kit fails.
std::shared_ptr<ThumbJpeg> EncodeBitmapJpeg(HBITMAP bitmap);

class CExtThumbCache : public CLruCache<ThumbJpeg> {
public:
    CExtThumbCache(int capacity = 2000, int width = 96, int height = 96);
    ~CExtThumbCache() override;

    std::unique_ptr<unsigned char[]> MakeKey(const char* path) override;
    Value CreateValue(const char* path) override;
    // A new thumbnail-sized 32-bit bitmap of the file, null when it does not
    // open. The caller owns it (DeleteObject).
    virtual HBITMAP LoadThumbnailBitmap(const char* path);

    // New bitmaps the caller owns: the cached thumbnail only, or the cached
    // one else a newly rendered one (which is cached).
    HBITMAP GetCachedThumbnail(const char* path);
    HBITMAP GetThumbnail(const char* path);

    int GetThumbWidth() const { return m_width; }
    int GetThumbHeight() const { return m_height; }

private:
    int m_width, m_height;
};

CExtThumbCache* GetExtThumbCache();
