#pragma once

// Opener of any picture or video file: pictures through the kit's sniffing
// decoder (JPEG through the program's front end), clips through the video
// reader chosen by extension. Also the per-file facts caches.

#include <ctime>
#include <memory>
#include <string>

#include "imagekit/AnyPicDecoder.h"
#include "imagekit/Exif.h"
#include "media/picture/AnyVidDecoder.h"
#include "media/picture/PicBmp.h"
#include "platform/win/Types.h"
#include "util/LruCache.h"

class PLAnyDecoder : public PLVidDecoder {
public:
    PLAnyDecoder();
    ~PLAnyDecoder() override;

    bool GetExif(PLExif& exif) override;
    void Close() override;
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
    void SetRequestedSize(int width, int height) override;
    const std::uint8_t* GetFrameAtTime(double seconds, int* pitch) override;
    const std::uint8_t* GetFrame(int index, int* pitch) override;
    double GetFrameRate() override;
    double GetDuration() override;
    int HasAudio() override;
    int GetFrameCount() override;
    bool GetAspectRatio(double* x, double* y) override;
    int OpenFile2(const char* path) override;

    bool IsVideo() const { return m_pActive == &m_Vid; }
    // Why the last open or picture decode failed; empty when it did not.
    const std::string& GetLastError() const { return m_lastError; }

    // Facts of a file from the process-wide cache (500 files); null when it
    // cannot be opened. The record is shared, so it stays valid for the
    // caller whatever the cache evicts meanwhile.
    static std::shared_ptr<const PLVidInfo> GetInfo(const char* path);

    // Draws the picture, or the clip's frame at time (-1: the default 1 s),
    // into dib; with keepAspect fitted and centred. FALSE when no frame could
    // be had. Outside the drawn rectangle dib is not touched.
    BOOL RenderToDIB(PLDIBSection* dib, BOOL keepAspect, double time);

private:
    void copyInto(PLBmp& target);

    PLAnyPicDecoder m_Pic;
    PLAnyVidDecoder m_Vid;
    std::unique_ptr<PLAnyInvBmp> m_pFrameBmp;
    PLPicDecoder* m_pActive = nullptr;
    std::string m_lastError;
};

// Cache of clip and picture facts keyed by path and modification time.
class PLVidInfoCache : public CLruCache<PLVidInfo> {
public:
    PLVidInfoCache() : CLruCache(500) {}
    std::unique_ptr<unsigned char[]> MakeKey(const char* path) override;
    Value CreateValue(const char* path) override;
};

// Cache of EXIF records keyed by path and modification time.
class PLExifCache : public CLruCache<PLExif> {
public:
    PLExifCache() : CLruCache(500) {}
    std::unique_ptr<unsigned char[]> MakeKey(const char* path) override;
    Value CreateValue(const char* path) override;
};
PLExifCache& GetExifCache();

// Text of an EXIF tag ("Sub.OrigTime", "Main.ModTime", ...); empty when none.
std::string GetExifTagText(const char* path, const char* key);

// The shot time from EXIF, else the modification time; FALSE (out untouched)
// when the file has no status.
BOOL GetPictureShotTime(const char* path, std::time_t* out);
