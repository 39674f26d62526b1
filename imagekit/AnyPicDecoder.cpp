/*
 * Finds a picture's format from its leading bytes, with the name as a tie-breaker where the
 * signature is weak, and passes the work to a decoder kept per format. Opening detects the type,
 * unwraps the TIFF preview of an EPS file, opens the matching decoder and copies its picture info
 * into this object. GetImage and GetExif then forward to that current decoder until Close drops
 * it. Decoders stay in their slots after Close, so a later picture of the same format reuses one.
 */
#include "imagekit/AnyPicDecoder.h"

#include <cstring>

#include "imagekit/GIFDecoder.h"
#include "imagekit/JPEGDecoderRef.h"
#include "imagekit/OwnDecoders.h"
#include "imagekit/PNGDecoder.h"
#include "imagekit/PictDecoder.h"
#include "imagekit/TIFFDecoder.h"
#include "imagekit/WMFDecoder.h"
#include "platform/win/AsciiCase.h"

namespace {

// The result does not depend on the host's byte order: C5 D0 D3 C6 reads as 0xC6D3D0C5.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

bool hasExtension(const char* name, const char* ext) {
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot && pixvane::ascii::EqualsNoCase(dot + 1, ext);
}

}  // namespace

PLAnyPicDecoder::PLAnyPicDecoder(JpegFactory jpegFactory) : m_JpegFactory(std::move(jpegFactory)) {}

PLAnyPicDecoder::~PLAnyPicDecoder() = default;

// The order matters because the first match wins: exact signatures are tried first, the loose PICT
// and TGA tests last. Each signature test checks the size before it reads a byte, so short data
// falls through to the next one.
PLPictureType PLAnyPicDecoder::DetermineType(const std::uint8_t* d, std::size_t size,
                                             const char* name) {
    if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return PL_FT_JPEG;
    if (size >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return PL_FT_PNG;
    if (size >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return PL_FT_GIF;
    if (size >= 4 && (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0))
        return PL_FT_TIFF;
    if (size >= 2 && d[0] == 'B' && d[1] == 'M')
        return PL_FT_BMP;
    if (size >= 4 && d[0] == 0x0A && d[1] <= 5 && d[2] == 1)
        return PL_FT_PCX;
    if (size >= 2 && d[0] == 'P' && (d[1] == '2' || d[1] == '5'))
        return PL_FT_PGM;
    if (size >= 4 && (le32(d) == 0x9AC6CDD7u ||
                      ((d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0)))
        return PL_FT_WMF;
    if (size >= 4 && (le32(d) == 0xC6D3D0C5u || std::memcmp(d, "%!PS", 4) == 0))
        return PL_FT_EPS;
    // PICT: the picture's size and frame, behind a 512-byte application
    // header or at the start, then the version opcode. Version 2's four
    // bytes are signature enough; version 1's two only with the file name.
    std::size_t pictStart = 0;
    int pictVersion = 0;
    const bool pictName = hasExtension(name, "pct") || hasExtension(name, "pict");
    if (PLPictDecoder::FindPicture(d, size, pictStart, pictVersion) &&
        (pictVersion == 2 || pictName))
        return PL_FT_PICT;
    // Bytes that pass the TGA test are weak evidence, so a "tga" name is asked for first, then a
    // PICT name wins, and only after both does the byte test decide alone.
    if (PLTGADecoder::LooksLikeTga(d, size) && hasExtension(name, "tga"))
        return PL_FT_TGA;
    if (pictName)
        return PL_FT_PICT;
    if (PLTGADecoder::LooksLikeTga(d, size))
        return PL_FT_TGA;
    return PL_FT_UNKNOWN;
}

// The slot is a reference into m_Decoders, so filling it caches the decoder. Returns null for
// types without a decoder of their own; Open does not ask for those, as it rejects unknown data
// and turns EPS into TIFF.
PLPicDecoder* PLAnyPicDecoder::decoderFor(PLPictureType type) {
    std::unique_ptr<PLPicDecoder>& slot = m_Decoders[type];
    if (!slot) {
        switch (type) {
            case PL_FT_JPEG:
                slot = m_JpegFactory ? m_JpegFactory() : std::make_unique<PLJPEGDecoderRef>();
                break;
            case PL_FT_PNG:
                slot = std::make_unique<PLPNGDecoder>();
                break;
            case PL_FT_GIF:
                slot = std::make_unique<PLGIFDecoder>();
                break;
            case PL_FT_TIFF:
                slot = std::make_unique<PLTIFFDecoder>();
                break;
            case PL_FT_BMP:
                slot = std::make_unique<PLBmpDecoder>();
                break;
            case PL_FT_PCX:
                slot = std::make_unique<PLPCXDecoder>();
                break;
            case PL_FT_PGM:
                slot = std::make_unique<PLPGMDecoder>();
                break;
            case PL_FT_TGA:
                slot = std::make_unique<PLTGADecoder>();
                break;
            case PL_FT_WMF:
                slot = std::make_unique<PLWMFDecoder>();
                break;
            case PL_FT_PICT:
                slot = std::make_unique<PLPictDecoder>();
                break;
            default:
                return nullptr;
        }
        // A new decoder has missed earlier SetRequestedSize calls, which reach only the slots
        // already filled.
        slot->SetRequestedSize(m_RequestedWidth, m_RequestedHeight);
    }
    return slot.get();
}

void PLAnyPicDecoder::Open(PLDataSource* source) {
    Close();
    setDataSrc(source);
    const std::uint8_t* d = source->GetBufferPtr();
    std::size_t size = source->GetFileSize();
    PLPictureType type = DetermineType(d, size, source->GetName());
    PLDataSource* inner = source;
    const std::string name = source->GetName();
    const std::string prefix = name.empty() ? std::string() : name + ": ";
    switch (type) {
        case PL_FT_UNKNOWN:
            raiseError(PL_ERRUNKNOWN_FILE_TYPE, prefix + "unknown picture format");
        case PL_FT_EPS: {
            // Only the preview picture of a DOS EPS file is shown; PostScript
            // itself is never run.
            const std::uint32_t tiffOffset =
                size >= 30 && le32(d) == 0xC6D3D0C5u ? le32(d + 20) : 0;
            const std::uint32_t tiffLength = tiffOffset ? le32(d + 24) : 0;
            // Checking the offset first keeps the unsigned subtraction from wrapping: with size
            // 1000 and offset 900, a length of 200 exceeds the 100 bytes left and is refused.
            if (!tiffOffset || !tiffLength || tiffOffset > size || tiffLength > size - tiffOffset)
                raiseError(PL_ERRFORMAT_NOT_SUPPORTED, prefix + "EPS file without a TIFF preview");
            // The memory source points into the outer source's buffer, so that source has to stay
            // open as long as the preview is in use.
            m_InnerSource = std::make_unique<PLMemSource>();
            m_InnerSource->Open(d + tiffOffset, tiffLength, source->GetName());
            inner = m_InnerSource.get();
            type = PL_FT_TIFF;
            if (DetermineType(inner->GetBufferPtr(), tiffLength, "") != PL_FT_TIFF)
                raiseError(PL_ERRFORMAT_NOT_SUPPORTED,
                           prefix + "EPS preview is not a TIFF picture");
            break;
        }
        default:
            break;
    }
    PLPicDecoder* dec = decoderFor(type);
    dec->Open(inner);
    // Set only after the decoder has opened, so an Open that throws leaves no current decoder and
    // GetImage reports that no picture is open.
    m_pCurDec = dec;
    m_Type = type;
    SetBmpInfo(dec->GetBmpInfo());
}

void PLAnyPicDecoder::GetImage(PLBmp& bmp) {
    if (!m_pCurDec)
        raiseError(PL_ERRINTERNAL, "no picture open");
    m_pCurDec->GetImage(bmp);
}

void PLAnyPicDecoder::Close() {
    // The decoder is closed before m_InnerSource goes, since it may still refer to those bytes.
    if (m_pCurDec)
        m_pCurDec->Close();
    m_pCurDec = nullptr;
    m_Type = PL_FT_UNKNOWN;
    m_InnerSource.reset();
    PLPicDecoder::Close();
}

bool PLAnyPicDecoder::GetExif(PLExif& exif) {
    return m_pCurDec && m_pCurDec->GetExif(exif);
}

void PLAnyPicDecoder::SetRequestedSize(int width, int height) {
    PLPicDecoder::SetRequestedSize(width, height);
    for (auto& dec : m_Decoders)
        if (dec)
            dec->SetRequestedSize(width, height);
}
