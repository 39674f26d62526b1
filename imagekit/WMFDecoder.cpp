#include "imagekit/WMFDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QImage>

void PLWMFDecoder::fail(const MetaFileStatus& status) const {
    // A missing font is the machine's fault, not the picture's.
    if (status.error == MetaFileError::NoFont) {
        const char* name = m_pDataSrc ? m_pDataSrc->GetName() : "";
        raiseError(PL_ERRINTERNAL, *name ? std::string(name) + ": " + status.text : status.text);
    }
    raiseInputError(status.text);
}

void PLWMFDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    m_Width = m_Height = 0;
    if (MetaFileStatus st = m_File.Open(source->GetBufferPtr(), source->GetFileSize()); !st)
        fail(st);
    if (MetaFileStatus st = m_File.Frame(m_Frame); !st)
        fail(st);
    // Placeable: inches at 96 dpi; standard: already pixels.
    double w = m_Frame.width * 96 / m_Frame.unitsPerInch;
    double h = m_Frame.height * 96 / m_Frame.unitsPerInch;
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        raiseInputError("metafile has no size");
    const double scale = std::min(1.0, kMaxSide / std::max(w, h));
    m_Width = int(std::max(1.0, std::round(w * scale)));
    m_Height = int(std::max(1.0, std::round(h * scale)));
    m_bpp = 32;
    m_bAlphaChannel = false;
    m_bIsGreyscale = false;
    m_XRes = m_YRes = 96;
}

void PLWMFDecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc || !m_File.data())
        raiseError(PL_ERRINTERNAL, "no metafile open");
    if (bmp.GetWidth() != m_Width || bmp.GetHeight() != m_Height || bmp.GetBitsPerPixel() != 32)
        raiseError(PL_ERRINTERNAL, "bitmap does not match the picture");
    // Drawn straight into the bitmap when its rows lie evenly top-down in
    // memory, else into a picture of its own and copied.
    const std::ptrdiff_t stride = m_Height > 1 ? bmp.GetLine(1) - bmp.GetLine(0) : m_Width * 4;
    bool direct = stride >= m_Width * 4;
    for (int y = 2; direct && y < m_Height; ++y)
        direct = bmp.GetLine(y) - bmp.GetLine(y - 1) == stride;
    QImage image = direct ? QImage(bmp.GetLine(0), m_Width, m_Height, stride,
                                   QImage::Format_ARGB32_Premultiplied)
                          : QImage(m_Width, m_Height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        raiseError(PL_ERRNO_MEMORY, "Out of memory.");
    image.fill(Qt::white);
    if (MetaFileStatus st = PlayMetaFile(image, m_File, m_Frame); !st)
        fail(st);
    // The picture is shown opaque, whatever raster operations did to alpha.
    for (int y = 0; y < m_Height; ++y) {
        std::uint8_t* out = bmp.GetLine(y);
        if (!direct)
            std::memcpy(out, image.constScanLine(y), std::size_t(m_Width) * 4);
        for (int x = 0; x < m_Width; ++x)
            out[4 * x + 3] = 0xFF;
    }
}
