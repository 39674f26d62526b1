#include "imagekit/WMFDecoder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace {

// libwmf keeps font state of its own; one metafile is played at a time.
std::mutex g_WmfMutex;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
int les16(const std::uint8_t* p) {
    return std::int16_t(p[0] | (p[1] << 8));
}

// libwmf strokes a wide pen by stamping it at every point of a line and
// rasterises text at any height, so a hostile width or height makes one
// record take minutes. A copy of the metafile gets pens no wider than 1/64
// and fonts no taller than the window (or the placeable box) they are
// drawn in.
std::vector<std::uint8_t> tamed(const std::uint8_t* d, std::size_t size, bool placeable) {
    std::vector<std::uint8_t> out(d, d + size);
    std::size_t pos = placeable ? 22 : 0;
    int extent = placeable ? std::max(std::abs(les16(d + 10) - les16(d + 6)),
                                      std::abs(les16(d + 12) - les16(d + 8)))
                           : 1024;
    pos += std::size_t(d[pos + 2] | (d[pos + 3] << 8)) * 2;
    // libwmf reads pen widths unsigned, font sizes signed.
    auto clamp = [&](std::size_t at, int limit, bool isSigned) {
        const int v = isSigned ? std::abs(les16(&out[at])) : out[at] | (out[at + 1] << 8);
        if (v > limit) {
            out[at] = std::uint8_t(limit);
            out[at + 1] = std::uint8_t(limit >> 8);
        }
    };
    while (pos + 6 <= size) {
        const std::size_t words = le32(d + pos);
        if (words < 3 || words > (size - pos) / 2)
            break;
        const int function = d[pos + 4] | (d[pos + 5] << 8);
        if (function == 0x020C && words >= 5)  // window extent: y, x
            extent =
                std::max(1, std::max(std::abs(les16(d + pos + 6)), std::abs(les16(d + pos + 8))));
        else if (function == 0x02FA && words >= 5)  // pen: style, width
            clamp(pos + 8, std::max(1, extent / 64), false);
        else if (function == 0x02FB && words >= 5) {  // font: height, width
            clamp(pos + 6, extent, true);
            clamp(pos + 8, extent, true);
        }
        pos += words * 2;
    }
    return out;
}

struct ApiDeleter {
    void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
};

// Fits w x h into the cap, keeping the aspect.
void capSize(double& w, double& h) {
    const double scale = std::min(1.0, PLWMFDecoder::kMaxSide / std::max(w, h));
    w = std::max(1.0, std::round(w * scale));
    h = std::max(1.0, std::round(h * scale));
}

}  // namespace

void PLWMFDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    m_Width = m_Height = 0;
    render(nullptr);
    m_bpp = 32;
    m_bAlphaChannel = false;
    m_bIsGreyscale = false;
    m_XRes = m_YRes = 96;
}

void PLWMFDecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no metafile open");
    if (bmp.GetWidth() != m_Width || bmp.GetHeight() != m_Height || bmp.GetBitsPerPixel() != 32)
        raiseError(PL_ERRINTERNAL, "bitmap does not match the picture");
    render(&bmp);
}

void PLWMFDecoder::render(PLBmp* bmp) {
    const std::uint8_t* d = m_pDataSrc->GetBufferPtr();
    const std::size_t size = m_pDataSrc->GetFileSize();
    const bool placeable = size >= 4 && le32(d) == kPlaceableKey;
    // Placeable header (22 bytes) and the standard one (18 bytes).
    if (size < (placeable ? 22u : 0u) + 18u)
        raiseInputError("metafile ends early");
    double w = 0, h = 0, points = 0;
    if (placeable) {
        const int inch = d[14] | (d[15] << 8);
        w = std::abs(les16(d + 10) - les16(d + 6));
        h = std::abs(les16(d + 12) - les16(d + 8));
        if (inch == 0 || w == 0 || h == 0)
            raiseInputError("metafile has no size");
        points = 72.0 / inch;
        w = w * 96 / inch;
        h = h * 96 / inch;
    }

    std::lock_guard<std::mutex> lock(g_WmfMutex);
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* raw = nullptr;
    const wmf_error_t created = wmf_api_create(&raw, flags, &options);
    std::unique_ptr<wmfAPI, ApiDeleter> api(raw);
    if (created != wmf_E_None || !api)
        raiseError(PL_ERRINTERNAL, "metafile player cannot start");
    std::vector<std::uint8_t> bytes = tamed(d, size, placeable);
    if (wmf_mem_open(api.get(), bytes.data(), long(bytes.size())) != wmf_E_None)
        raiseInputError("metafile cannot be read");
    wmfD_Rect bbox{};
    if (wmf_scan(api.get(), 0, &bbox) != wmf_E_None)
        raiseInputError("corrupt metafile");
    if (placeable) {
        // libwmf works in points from the window origin; the placeable box,
        // not the extent of what is drawn, is the picture.
        bbox.TL = {0, 0};
        bbox.BR = {float(std::abs(les16(d + 10) - les16(d + 6)) * points),
                   float(std::abs(les16(d + 12) - les16(d + 8)) * points)};
    } else {
        unsigned int dw = 0, dh = 0;
        if (wmf_display_size(api.get(), &dw, &dh, 96, 96) != wmf_E_None || dw == 0 || dh == 0)
            raiseInputError("metafile has no size");
        w = dw;
        h = dh;
    }
    if (!std::isfinite(w) || !std::isfinite(h) || !(bbox.BR.x > bbox.TL.x) ||
        !(bbox.BR.y > bbox.TL.y))
        raiseInputError("metafile has no size");
    capSize(w, h);
    if (!bmp) {
        m_Width = int(w);
        m_Height = int(h);
        return;
    }

    wmf_gd_t* gd = WMF_GD_GetData(api.get());
    gd->type = wmf_gd_image;
    gd->width = unsigned(m_Width);
    gd->height = unsigned(m_Height);
    gd->bbox = bbox;
    if (wmf_play(api.get(), 0, &bbox) != wmf_E_None || !gd->gd_image)
        raiseInputError("corrupt metafile");
    const int* pixels = wmf_gd_image_pixels(gd->gd_image);
    if (!pixels)
        raiseInputError("corrupt metafile");
    // gd's true colour is 0xAARRGGBB with a 7-bit transparency; the picture
    // is shown opaque.
    for (int y = 0; y < m_Height; ++y) {
        std::uint8_t* out = bmp->GetLine(y);
        const int* in = pixels + std::size_t(y) * m_Width;
        for (int x = 0; x < m_Width; ++x, out += 4) {
            const std::uint32_t v = std::uint32_t(in[x]);
            out[0] = std::uint8_t(v);
            out[1] = std::uint8_t(v >> 8);
            out[2] = std::uint8_t(v >> 16);
            out[3] = 0xFF;
        }
    }
}
