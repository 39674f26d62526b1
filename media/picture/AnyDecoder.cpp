/*
 * Puts still pictures and video clips behind one decoder interface. Opening picks one of two
 * member decoders by extension, and m_pActive points at it until Close; clip queries answer zero
 * or false for a still, whose pixels are decoded once and kept as its frame. RenderToDIB fits such
 * a frame into a DIB section. The two caches open a temporary decoder to gather a file's facts or
 * EXIF record, and the functions at the end read tags and the shot time through the EXIF cache.
 */
#include "media/picture/AnyDecoder.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "Simdora/CPU.h"
#include "media/picture/JPEGDecoder.h"
#include "util/FileUtil.h"

PLAnyDecoder::PLAnyDecoder() : m_Pic([] { return std::make_unique<PLJPEGDecoder>(); }) {}

PLAnyDecoder::~PLAnyDecoder() {
    PLAnyDecoder::Close();
}

bool PLAnyDecoder::GetExif(PLExif& exif) {
    return m_pActive && m_pActive->GetExif(exif);
}

void PLAnyDecoder::Close() {
    if (m_pActive)
        m_pActive->Close();
    m_pActive = nullptr;
    // The kept frame belongs to the picture being closed; left in place, GetFrameAtTime would hand
    // it out for the next file.
    m_pFrameBmp.reset();
    PLPicDecoder::Close();
}

void PLAnyDecoder::Open(PLDataSource* source) {
    Close();
    const char* name = source->GetName();
    // A source without a name cannot be judged by extension and goes to the picture decoder.
    PLPicDecoder* reader = (*name && IsExtensionInList(name, kVideoExtensions))
                               ? static_cast<PLPicDecoder*>(&m_Vid)
                               : static_cast<PLPicDecoder*>(&m_Pic);
    reader->Open(source);
    // Set only after Open has returned, so an open that raises leaves the decoder closed, with
    // m_pActive null.
    m_pActive = reader;
    SetBmpInfo(reader->GetBmpInfo());
}

int PLAnyDecoder::OpenFile2(const char* path) {
    if (IsExtensionInList(path, kVideoExtensions)) {
        // This branch does not pass through Open above, so closing, activating and copying the
        // bitmap facts are repeated here.
        Close();
        if (!m_Vid.OpenFile2(path))
            return 0;
        m_pActive = &m_Vid;
        SetBmpInfo(m_Vid.GetBmpInfo());
        return 1;
    }
    m_lastError.clear();
    try {
        OpenFile(path);
    } catch (const PLTextException& e) {
        m_lastError = e.what();
        return 0;
    }
    return 1;
}

void PLAnyDecoder::GetImage(PLBmp& bmp) {
    if (!m_pActive)
        raiseError(PL_ERRINTERNAL, "NULL decoder.");
    m_pActive->GetImage(bmp);
}

// Both members get the size because the choice between them is made only at opening. For a clip it
// has to be set before that: PLAnyVidDecoder hands the size to its reader while opening it.
void PLAnyDecoder::SetRequestedSize(int width, int height) {
    PLPicDecoder::SetRequestedSize(width, height);
    m_Pic.SetRequestedSize(width, height);
    m_Vid.SetRequestedSize(width, height);
}

const std::uint8_t* PLAnyDecoder::GetFrameAtTime(double seconds, int* pitch) {
    if (!m_pActive)
        return nullptr;
    if (IsVideo())
        return m_Vid.GetFrameAtTime(seconds, pitch);
    // A still picture is decoded once and handed out for every time.
    if (!m_pFrameBmp) {
        auto bmp = std::make_unique<PLAnyInvBmp>();
        try {
            m_Pic.MakeBmp(bmp.get(), 32);
        } catch (const PLTextException& e) {
            m_lastError = e.what();
            return nullptr;
        }
        // Stored only once the decode has succeeded, so a failed one is tried again on the next
        // call.
        m_pFrameBmp = std::move(bmp);
    }
    // The pointer is the first row in memory for either row order, and the sign of the pitch tells
    // the order: 400 bytes per line give -400 for a bottom-up bitmap.
    const int bytes = m_pFrameBmp->GetBytesPerLine();
    *pitch = m_pFrameBmp->IsBottomUp() ? -bytes : bytes;
    return m_pFrameBmp->GetLowestRow();
}

const std::uint8_t* PLAnyDecoder::GetFrame(int index, int* pitch) {
    if (!m_pActive)
        return nullptr;
    if (IsVideo())
        return m_Vid.GetFrame(index, pitch);
    return GetFrameAtTime(0, pitch);
}

double PLAnyDecoder::GetFrameRate() {
    return IsVideo() ? m_Vid.GetFrameRate() : 0.0;
}
double PLAnyDecoder::GetDuration() {
    return IsVideo() ? m_Vid.GetDuration() : 0.0;
}
int PLAnyDecoder::HasAudio() {
    return IsVideo() ? m_Vid.HasAudio() : 0;
}
int PLAnyDecoder::GetFrameCount() {
    return IsVideo() ? m_Vid.GetFrameCount() : 0;
}
bool PLAnyDecoder::GetAspectRatio(double* x, double* y) {
    return IsVideo() && m_Vid.GetAspectRatio(x, y);
}

void PLAnyDecoder::copyInto(PLBmp& target) {
    if (m_bpp == target.GetBitsPerPixel()) {
        GetImage(target);
        return;
    }
    PLWinBmp temp;
    MakeBmp(&temp, target.GetBitsPerPixel());
    // At 8 bits the pixels are palette indices and need the colours they were made with.
    if (target.GetBitsPerPixel() == 8)
        target.GetPalette() = temp.GetPalette();
    // Pixel bytes without row padding, 9 for 3 pixels at 24 bits. Copying whole strides into a
    // PLSubBmp would overwrite the pixels beside it.
    const std::size_t bytes = std::size_t(target.GetWidth()) * target.GetBitsPerPixel() / 8;
    for (int y = 0; y < target.GetHeight(); ++y)
        std::memcpy(target.GetLine(y), temp.GetLine(y), bytes);
}

BOOL PLAnyDecoder::RenderToDIB(PLDIBSection* dib, BOOL keepAspect, double time) {
    const int W = m_Width, H = m_Height;
    const int DW = dib->GetWidth(), DH = dib->GetHeight();
    if (W <= 0 || H <= 0 || DW <= 0 || DH <= 0)
        return FALSE;
    if (W == DW && H == DH) {
        copyInto(*dib);
        return TRUE;
    }
    // With keepAspect the smaller factor wins: 400 by 300 into 200 by 200 gives 0.5 and 0.667, so
    // 0.5 for both, a 200 by 150 image and an offset of 0, 25.
    double sx = double(DW) / W, sy = double(DH) / H;
    if (keepAspect)
        sx = sy = std::min(sx, sy);
    const int tw = int(W * sx), th = int(H * sy);
    // Truncation can leave nothing to draw: 1000 by 1 fitted into 100 by 100 has a height of
    // int(0.1), which is 0.
    if (tw <= 0 || th <= 0)
        return FALSE;
    PLSubBmp sub(*dib, (DW - tw) / 2, (DH - th) / 2, tw, th);
    if (tw == W && th == H) {
        copyInto(sub);
        return TRUE;
    }
    // A time past the end falls back to 0, so a clip of 0.4 s asked for the default 1 s shows its
    // start. A still has duration 0 and lands there too.
    double t = time < -0.5 ? 1.0 : time;
    if (GetDuration() < t)
        t = 0;
    int pitch = 0;
    const std::uint8_t* frame = GetFrameAtTime(t, &pitch);
    if (!frame)
        return FALSE;
    // Both sides in memory row order; the row orders are matched afterwards.
    const int srcStep = pitch < 0 ? -pitch : pitch;
    std::uint8_t* dst = sub.GetLowestRow();
    const int dstStep = sub.GetBytesPerLine();
    // The AC4 calls work on four bytes a pixel, so this path needs a 32-bit dib. The factors are
    // taken from the truncated size: 333 pixels halved become 166, and 166/333 makes the source
    // span the target exactly.
    CCPU::ippiResize_8u_AC4R(frame, IppiSize{W, H}, srcStep, IppiRect{0, 0, W, H}, dst, dstStep,
                             IppiSize{tw, th}, double(tw) / W, double(th) / H, IPPI_INTER_LINEAR);
    if ((pitch < 0) != dib->IsBottomUp())
        CCPU::ippiMirror_8u_AC4IR(dst, dstStep, IppiSize{tw, th}, ippAxsHorizontal);
    return TRUE;
}

// ---------------------------------------------------------------- caches

std::unique_ptr<unsigned char[]> PLVidInfoCache::MakeKey(const char* path) {
    // A file saved again has a new modification time, hence a new key, and is read afresh.
    return MakeFileTimeDigest(path);
}

PLVidInfoCache::Value PLVidInfoCache::CreateValue(const char* path) {
    PLAnyDecoder dec;
    if (!dec.OpenFile2(path))
        return nullptr;
    auto info = std::make_shared<PLVidInfo>();
    // Assigns just the PLBmpInfo part; for a still the clip fields keep their defaults.
    static_cast<PLBmpInfo&>(*info) = dec.GetBmpInfo();
    double x = 0, y = 0;
    const int w = dec.GetWidth(), h = dec.GetHeight();
    // Width of a pixel relative to its height: a 16:9 clip stored as 720 by 576 gives 16 * 576 /
    // (9 * 720), about 1.42. The limits keep the divisor away from zero.
    if (dec.IsVideo() && dec.GetAspectRatio(&x, &y) && w > 0 && h > 0 && x > 1e-6 && y > 1e-6)
        info->m_PixelAspect = (x * h) / (y * w);
    if (dec.IsVideo()) {
        info->m_Duration = dec.GetDuration();
        info->m_FrameCount = dec.GetFrameCount();
        info->m_bHasAudio = dec.HasAudio();
    }
    dec.Close();
    return info;
}

std::shared_ptr<const PLVidInfo> PLAnyDecoder::GetInfo(const char* path) {
    static PLVidInfoCache cache;
    return cache.GetValue(path);
}

std::unique_ptr<unsigned char[]> PLExifCache::MakeKey(const char* path) {
    return MakeFileTimeDigest(path);
}

PLExifCache::Value PLExifCache::CreateValue(const char* path) {
    if (!HasFileStatus(path))
        return nullptr;
    PLAnyDecoder dec;
    if (!dec.OpenFile2(path))
        return nullptr;
    auto exif = std::make_shared<PLExif>();
    if (!dec.GetExif(*exif))
        return nullptr;
    return exif;
}

PLExifCache& GetExifCache() {
    static PLExifCache cache;
    return cache;
}

std::string GetExifTagText(const char* path, const char* key) {
    std::shared_ptr<PLExif> exif = GetExifCache().GetValue(path);
    return exif ? exif->GetTagText(key) : std::string();
}

BOOL GetPictureShotTime(const char* path, std::time_t* out) {
    struct stat st {};
    if (stat(path, &st) != 0)
        return FALSE;
    *out = st.st_mtime;
    // From here on the result is TRUE: out already holds the modification time, and only a valid
    // EXIF time replaces it.
    std::shared_ptr<PLExif> exif = GetExifCache().GetValue(path);
    if (!exif)
        return TRUE;
    std::string text = exif->GetTagText("Sub.OrigTime");
    if (text.empty())
        text = exif->GetTagText("Main.ModTime");
    int y, mo, d, h, mi, s;
    if (text.empty() ||
        std::sscanf(text.c_str(), "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
        return TRUE;
    // Six numbers may still be no date, as in "0000:00:00 00:00:00". Without this check mktime
    // would normalise them, turning month 13 into the next January.
    if (y > 1969 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 &&
        mi <= 59 && s >= 0 && s <= 59) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        tm.tm_isdst = -1;  // the system decides about daylight saving
        const std::time_t t = std::mktime(&tm);
        if (t != std::time_t(-1))
            *out = t;
    }
    return TRUE;
}
