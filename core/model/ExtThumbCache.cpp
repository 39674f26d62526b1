/*
 * Turns picture and clip files into thumbnail bitmaps and keeps them as small JPEG records.
 * GetThumbnail asks the cache first and decodes a hit into a new bitmap; on a miss it renders the
 * file, encodes the result through a growing memory sink, stores the record and hands out the
 * bitmap it rendered. The cache holds records and not bitmaps, so each caller gets a bitmap of its
 * own to delete. A file that does not open or render gives null.
 */
#include "core/model/ExtThumbCache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imagekit/JPEGEncoder.h"
#include "imagekit/TextException.h"
#include "media/picture/AnyDecoder.h"
#include "media/picture/JPEGDecoder.h"
#include "media/video/VideoReaders.h"
#include "platform/gdi/Brush.h"
#include "util/FileUtil.h"

// ---- memory sink ----

int CMemSink2::Open() {
    Close();
    m_buffer.reset(new (std::nothrow) std::uint8_t[m_step]);
    if (!m_buffer)
        return -1;
    m_capacity = m_step;
    return 0;
}

// Grows by the bytes asked for plus one more step, so small writes that follow fit without another
// copy. With a step of 4096, 4000 bytes used and 200 to write, the new buffer holds 4000 + 200 +
// 4096 = 8296. When that cannot be allocated the result is 0 and the bytes already written stay as
// they were.
std::size_t CMemSink2::WriteNBytes(std::size_t n, const std::uint8_t* data) {
    if (m_used + n > m_capacity) {
        const std::size_t size = m_used + n + m_step;
        std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[size]);
        if (!grown)
            return 0;
        if (m_used)
            std::memcpy(grown.get(), m_buffer.get(), m_used);
        m_buffer = std::move(grown);
        m_capacity = size;
    }
    if (n)
        std::memcpy(m_buffer.get() + m_used, data, n);
    m_used += n;
    return n;
}

// Copies from a zeroed block of 256, so 600 bytes go out as 256, 256 and 88. A failed write ends
// the loop early, which shows only in GetLength.
void CMemSink2::WriteNullBytes(std::size_t n) {
    static const std::uint8_t zeros[256] = {};
    while (n > 0) {
        const std::size_t k = std::min(n, sizeof zeros);
        if (WriteNBytes(k, zeros) != k)
            return;
        n -= k;
    }
}

void CMemSink2::Close() {
    m_buffer.reset();
    m_used = m_capacity = 0;
}

std::unique_ptr<std::uint8_t[]> CMemSink2::Detach() {
    m_used = m_capacity = 0;
    return std::move(m_buffer);
}

// ---- memory DC ----

CMemBmpDC::CMemBmpDC(HBITMAP bitmap) {
    m_dc = CreateCompatibleDC(nullptr);
    if (m_dc)
        m_old = SelectObject(m_dc, bitmap);
}

CMemBmpDC::~CMemBmpDC() {
    if (!m_dc)
        return;
    // The old bitmap goes back in before the DC is deleted, so that the caller's bitmap is no
    // longer selected when it is used or deleted later.
    if (m_old)
        SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
}

// ---- JPEG records ----

std::shared_ptr<ThumbJpeg> EncodeBitmapJpeg(HBITMAP bitmap) {
    // The rows are copied below as width * 4 bytes, which fits only 32 bits a pixel; other depths
    // are refused.
    if (!bitmap || bitmap->bitCount() != 32)
        return nullptr;
    CMemSink2 sink(4096);
    if (sink.Open() != 0)
        return nullptr;
    try {
        PLAnyBmp bmp;
        bmp.Create(bitmap->width(), bitmap->height(), 32, false);
        for (int y = 0; y < bitmap->height(); ++y)
            std::memcpy(bmp.GetLine(y), bitmap->row(y),
                        static_cast<std::size_t>(bitmap->width()) * 4);
        PLJPEGEncoder().SaveBmp(bmp, &sink);
    } catch (const PLTextException&) {
        return nullptr;
    }
    auto record = std::make_shared<ThumbJpeg>();
    // Must be read before Detach, which sets the length back to 0.
    record->length = sink.GetLength();
    record->bytes = sink.Detach();
    return record;
}

// ---- the cache ----

CExtThumbCache::CExtThumbCache(int capacity, int width, int height)
    : CLruCache(capacity), m_width(width), m_height(height) {
    RegisterVideoReaders();  // clips get thumbnails too
}

CExtThumbCache::~CExtThumbCache() {
    RemoveAll();
}

std::unique_ptr<unsigned char[]> CExtThumbCache::MakeKey(const char* path) {
    return path ? MakeFileTimeDigest(path) : nullptr;
}

CExtThumbCache::Value CExtThumbCache::CreateValue(const char* path) {
    HBITMAP bitmap = LoadThumbnailBitmap(path);
    if (!bitmap)
        return nullptr;
    Value record = EncodeBitmapJpeg(bitmap);
    // The bitmap was only the encoder's source and is freed whether or not a record came out.
    DeleteObject(bitmap);
    return record;
}

HBITMAP CExtThumbCache::LoadThumbnailBitmap(const char* path) {
    if (!path || !*path)
        return nullptr;
    PLAnyDecoder reader;
    // JPEGs decode DCT-scaled (1/8 for a 12-megapixel photo); that decode is
    // nearly all of a thumbnail's time, the fit to 96 x 96 and the record little.
    reader.SetRequestedSize(m_width, m_height);
    if (!reader.OpenFile2(path))
        return nullptr;
    const bool video = IsExtensionInList(path, "mpg;mpeg;avi;mov;mp4;m4v;3gp") != FALSE;
    PLDIBSection dib;
    try {
        dib.Create(m_width, m_height, 32, true);
    } catch (const PLTextException&) {
        return nullptr;
    }
    // The ground the picture is drawn over: black for clips, white for pictures, both with alpha 0
    // until the last loop.
    for (int y = 0; y < m_height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(dib.GetLine(y));
        std::fill(row, row + m_width, video ? 0u : 0x00FFFFFFu);
    }
    if (!reader.RenderToDIB(&dib, TRUE, -1)) {
        reader.Close();
        return nullptr;
    }
    reader.Close();
    HBITMAP bitmap = dib.Detach();
    if (video && bitmap) {
        // Film-strip edges: black bands with white holes.
        CMemBmpDC dc(bitmap);
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        // FillRect leaves out the right and bottom edges, so at a height of 96 the bands cover
        // rows 0 to 15 and 80 to 95.
        const RECT top{0, 0, m_width, 16}, bottom{0, m_height - 16, m_width, m_height};
        FillRect(dc.GetSafeHdc(), &top, black);
        FillRect(dc.GetSafeHdc(), &bottom, black);
        for (int i = 0; i < m_width / 16; ++i) {
            // One 7 x 7 hole every 16 pixels: a width of 96 gives six, at x = 4, 20 and so on up
            // to 84. At a height of 96 they take rows 4 to 10 and 84 to 90.
            const int x = 4 + 16 * i;
            const RECT a{x, 4, x + 7, 11}, b{x, m_height - 12, x + 7, m_height - 5};
            FillRect(dc.GetSafeHdc(), &a, white);
            FillRect(dc.GetSafeHdc(), &b, white);
        }
        DeleteObject(black);
        DeleteObject(white);
    }
    // The ground and the scaled picture leave the alpha at 0, which an image
    // list draws as clear: the thumbnail is opaque, as its cached record is.
    for (int y = 0; bitmap && y < m_height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap->row(y));
        for (int x = 0; x < m_width; ++x)
            row[x] |= 0xFF000000u;
    }
    return bitmap;
}

HBITMAP CExtThumbCache::GetCachedThumbnail(const char* path) {
    Value record = Lookup(path);
    if (!record)
        return nullptr;
    // The record is shared: an eviction meanwhile does not free it under us.
    try {
        PLJPEGDecoder decoder;
        PLDIBSection dib;
        decoder.MakeBmpFromMemory(record->bytes.get(), record->length, &dib, 32);
        return dib.Detach();
    } catch (const PLTextException&) {
        return nullptr;
    }
}

HBITMAP CExtThumbCache::GetThumbnail(const char* path) {
    if (HBITMAP cached = GetCachedThumbnail(path))
        return cached;
    HBITMAP bitmap = LoadThumbnailBitmap(path);
    if (!bitmap)
        return nullptr;
    // A failed encoding costs only the cache entry: the caller still gets the bitmap, and the next
    // call renders the file again.
    if (Value record = EncodeBitmapJpeg(bitmap))
        Add(path, std::move(record));
    return bitmap;
}

// Built on the first call, which C++ lets one thread do while others wait, and shared from then
// on.
CExtThumbCache* GetExtThumbCache() {
    static CExtThumbCache cache(2000, 96, 96);
    return &cache;
}
