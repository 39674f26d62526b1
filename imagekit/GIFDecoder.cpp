/*
 * A GIF held in memory is decoded with giflib into a 32-bit bitmap the size of its logical screen.
 * Open parses the header and records size and format; GetImage starts a fresh giflib session over
 * the same buffer, so the data source has to stay available between the two. GetImage walks the
 * records up to the first image, collects its colour indexes and the transparent index, and then
 * paints them through the colour table onto a cleared screen.
 */
#include "imagekit/GIFDecoder.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Read callback for giflib that hands out at most what is left in the buffer. A count smaller than
// asked for tells giflib that the data has ended.
int readFn(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t take = std::min<std::size_t>(std::size_t(n < 0 ? 0 : n), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, take);
    r->pos += take;
    return int(take);
}

// Lets unique_ptr close the giflib handle, so it is released on early exits as well.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

GifPtr openGif(Reader* r, std::string& error) {
    int err = 0;
    GifPtr gif(DGifOpen(r, readFn, &err));
    // GifErrorString returns null for a code it does not know, hence the fallback text.
    if (!gif)
        error = GifErrorString(err) ? GifErrorString(err) : "not a GIF file";
    return gif;
}

}  // namespace

void PLGIFDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    Reader r{source->GetBufferPtr(), source->GetFileSize(), 0};
    std::string error;
    GifPtr gif = openGif(&r, error);
    if (!gif)
        raiseInputError(error);
    if (!PLIsSaneSize(gif->SWidth, gif->SHeight))
        raiseInputError("bad GIF screen size");
    m_Width = gif->SWidth;
    m_Height = gif->SHeight;
    m_bpp = 32;
    m_bAlphaChannel = true;
    m_bIsGreyscale = false;
    m_XRes = m_YRes = 0;
}

void PLGIFDecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no GIF file open");
    Reader r{m_pDataSrc->GetBufferPtr(), m_pDataSrc->GetFileSize(), 0};
    std::string error;
    GifPtr gif = openGif(&r, error);
    if (!gif)
        raiseInputError(error);
    // The drawing below stores 4 bytes per pixel, so a bitmap of another depth would be written in
    // the wrong places.
    if (bmp.GetWidth() != gif->SWidth || bmp.GetHeight() != gif->SHeight ||
        bmp.GetBitsPerPixel() != 32)
        raiseError(PL_ERRINTERNAL, "bitmap does not match the picture");
    // Only the first frame is read, line by line, so an animation or a frame
    // with a huge declared size costs no more than the screen.
    int transparent = -1;
    const ColorMapObject* map = nullptr;
    std::vector<GifByteType> pixels;
    int left = 0, top = 0, width = 0, height = 0;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    const auto fail = [&]() {
        const char* text = GifErrorString(gif->Error);
        raiseInputError(text ? text : "GIF data is broken");
    };
    do {
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            fail();
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                fail();
            // ext[0] is the length of the block and its data follows; a graphics control block
            // takes 4 bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks have to be consumed, or the next record type would be read
            // from the middle of the extension.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    fail();
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                fail();
            const GifImageDesc& d = gif->Image;
            if (!PLIsSaneSize(d.Width, d.Height))
                raiseInputError("bad GIF frame size");
            left = d.Left;
            top = d.Top;
            width = d.Width;
            height = d.Height;
            // The frame's own colour table takes precedence over the one for the screen.
            map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            pixels.assign(std::size_t(width) * height, 0);
            if (d.Interlace) {
                // Interlaced rows arrive in four passes: with height 10 these are rows 0 and 8,
                // then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
                static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int y = start[pass]; y < height; y += step[pass])
                        if (DGifGetLine(gif.get(), &pixels[std::size_t(y) * width], width) ==
                            GIF_ERROR)
                            fail();
            } else {
                for (int y = 0; y < height; ++y)
                    if (DGifGetLine(gif.get(), &pixels[std::size_t(y) * width], width) == GIF_ERROR)
                        fail();
            }
            break;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    if (pixels.empty())
        raiseInputError("GIF without picture");
    if (!map)
        raiseInputError("GIF without colour table");

    // The logical screen starts transparent, as browsers show it.
    for (int y = 0; y < bmp.GetHeight(); ++y)
        std::memset(bmp.GetLine(y), 0, bmp.GetWidth() * 4);
    for (int y = 0; y < height; ++y) {
        // The frame may stick out of the screen, so rows here and columns below are clipped one by
        // one.
        const int sy = top + y;
        if (sy < 0 || sy >= bmp.GetHeight())
            continue;
        std::uint8_t* line = bmp.GetLine(sy);
        const GifByteType* src = &pixels[std::size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            const int sx = left + x;
            if (sx < 0 || sx >= bmp.GetWidth())
                continue;
            const int index = src[x];
            // transparent is -1 when there is no such colour and then matches no index. Indexes
            // past the colour table are skipped too, which leaves the pixel at alpha 0.
            if (index == transparent || index >= map->ColorCount)
                continue;
            const GifColorType& c = map->Colors[index];
            std::uint8_t* p = line + 4 * sx;
            p[0] = c.Blue;
            p[1] = c.Green;
            p[2] = c.Red;
            p[3] = 0xFF;
        }
    }
}
