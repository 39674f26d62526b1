/*
 * Turns a still picture into the block that the warp draws. A file, a memory buffer or a built-in
 * bitmap is decoded, AllocSource makes the source block and resets the crop to the whole picture,
 * and FillSource copies or shrinks the pixels into it with premultiplied alpha. Update then builds
 * the output from the source: the crop inside a clear margin, adjusted, masked and framed. The
 * source block is not changed by this, so a new crop or adjustment starts again from the loaded
 * pixels.
 */
#include <cmath>
#include <cstdlib>

#include "Simdora/CPU.h"
#include "core/render/FrameSrc.h"
#include "core/render/PixelRect.h"
#include "imagekit/DataSource.h"
#include "imagekit/TextException.h"
#include "media/filter/Filters.h"
#include "media/picture/AnyDecoder.h"
#include "media/picture/PicBmp.h"
#include "resources/Bitmaps.h"

namespace {

// Per thread: slides load on the encoder's thread or on a loader's own.
thread_local std::string t_loadError;

void SetLoadError(const char* path, const std::string& cause) {
    // A later failure on the same thread replaces the text, and an empty cause still gives a full
    // sentence, such as "a.png: cannot be read".
    t_loadError = std::string(path ? path : "") + ": " + (cause.empty() ? "cannot be read" : cause);
}

// A rectangle of a view as a bitmap of the image kit, for its filters.
PLWrapBmp WrapRect(const ImageView& v, const RECT& r) {
    // The wrapper refers to the view's own pixels, so what a filter writes to it lands directly in
    // the picture.
    return PLWrapBmp(v.GetPixelPtr(r), 32, r.right - r.left, r.bottom - r.top, v.GetSignedStride());
}

}  // namespace

std::string CFrameSrcImage::TakeLoadError() {
    std::string error;
    // The swap hands the text out and leaves the thread's copy empty, so an error is reported
    // once.
    error.swap(t_loadError);
    return error;
}

CFrameSrcImage::CFrameSrcImage() = default;
CFrameSrcImage::~CFrameSrcImage() = default;

RECT CFrameSrcImage::GetInnerRect() const {
    // The rectangle is in output coordinates, where the crop starts at the margin wherever it lies
    // in the source: a crop of 100..500 becomes 40..440.
    return RECT{kMargin, kMargin, kMargin + m_crop.right - m_crop.left,
                kMargin + m_crop.bottom - m_crop.top};
}

BOOL CFrameSrcImage::LoadPicture(const char* path, const int maxSize[2], int autoLevels,
                                 double brightness, double contrast) {
    PLAnyDecoder dec;
    // The JPEG front end then decodes at a half, quarter or eighth of the
    // size, never below the maximum, instead of at full size.
    if (maxSize)
        dec.SetRequestedSize(maxSize[0], maxSize[1]);
    if (!path)
        return FALSE;
    if (!dec.OpenFile2(path)) {
        SetLoadError(path, dec.GetLastError());
        return FALSE;
    }
    // 64-bit sizes keep the products below from overflowing: 40000 x 60000 already exceeds an int.
    const long long w = dec.GetWidth(), h = dec.GetHeight();
    if (w <= 0 || h <= 0) {
        SetLoadError(path, "");
        return FALSE;
    }
    long long tw = w, th = h;
    // Pictures are shrunk to fit, never enlarged, with their proportions kept. For a limit of 1000
    // x 1000, 4000 x 3000 would be 1333 wide at full height, so the width decides and gives 1000 x
    // 750; 3000 x 4000 would be 750 wide, so the height decides and gives 750 x 1000.
    if (maxSize && (maxSize[0] < w || maxSize[1] < h)) {
        const long long mw = maxSize[0], mh = maxSize[1];
        if (mw < w * mh / h) {
            tw = mw;
            th = h * mw / w;
        } else {
            tw = w * mh / h;
            th = mh;
        }
    }
    int pitch = 0;
    const std::uint8_t* bits = dec.GetFrame(0, &pitch);
    if (!bits) {
        SetLoadError(path, dec.GetLastError());
        return FALSE;
    }
    // Rounding down can bring a very thin picture to 0: 10000 x 1 in 100 x 100 gives a height of 0
    // and is refused. A negative pitch marks bottom-up rows, and the block takes over that order
    // so that no flip is needed.
    if (tw <= 0 || th <= 0 || !AllocSource(int(tw), int(th), pitch < 0))
        return FALSE;
    const BOOL filled = FillSource(bits, int(w), int(h), std::abs(pitch), false);
    // The decoder is closed only after FillSource has read its bits.
    dec.Close();
    if (!filled)
        return FALSE;
    // AllocSource has already run Update, but over an empty block and with the former adjustments.
    // This second run, after the new values are stored, prepares the real picture.
    m_autoLevels = autoLevels;
    m_brightness = brightness;
    m_contrast = contrast;
    Update();
    return TRUE;
}

BOOL CFrameSrcImage::LoadPictureData(const void* data, int size, const int maxSize[2],
                                     int autoLevels, double brightness, double contrast) {
    if (!data || size <= 0)
        return FALSE;
    // Declared before the decoder that reads from it, so it is destroyed after the decoder.
    PLMemSource source;
    source.Open(static_cast<const std::uint8_t*>(data), std::size_t(size));
    // Here maxSize is only passed to the decoder; the source takes the size the decoder reports,
    // without the further shrinking of LoadPicture.
    PLAnyDecoder dec;
    if (maxSize)
        dec.SetRequestedSize(maxSize[0], maxSize[1]);
    PLDIBSection dib;
    try {
        dec.Open(&source);
        dib.Create(dec.GetWidth(), dec.GetHeight(), 32, true);
        if (!dec.RenderToDIB(&dib, TRUE, -1))
            return FALSE;
    } catch (const PLTextException&) {
        return FALSE;
    }
    const int w = dib.GetWidth(), h = dib.GetHeight();
    if (!AllocSource(w, h, dib.IsBottomUp()) ||
        !FillSource(dib.GetLowestRow(), w, h, dib.GetBytesPerLine(), false))
        return FALSE;
    m_autoLevels = autoLevels;
    m_brightness = brightness;
    m_contrast = contrast;
    Update();
    return TRUE;
}

BOOL CFrameSrcImage::LoadBitmapResource(int bitmapId) {
    pixvane::res::Bitmap bmp;
    if (bitmapId < 0 || !pixvane::res::LoadBitmap(unsigned(bitmapId), bmp))
        return FALSE;
    // The bitmap's rows are bottom-up and packed without padding, hence the stride of four bytes
    // per pixel.
    if (!AllocSource(bmp.width, bmp.height, true) ||
        !FillSource(reinterpret_cast<const BYTE*>(bmp.pixels.data()), bmp.width, bmp.height,
                    bmp.width * 4, true))
        return FALSE;
    m_autoLevels = 0;
    m_brightness = m_contrast = 0;
    Update();
    return TRUE;
}

BOOL CFrameSrcImage::AllocSource(int width, int height, bool bottomUp) {
    if (!m_source.Alloc(width, height, bottomUp)) {
        // Alloc has freed the old block even when it fails, so the view must stop pointing into
        // it.
        m_sourceView.Attach(nullptr, 0, 0, 0);
        return FALSE;
    }
    // SetCrop measures the source view, so the view is attached first.
    m_sourceView.Attach(m_source.pixels, width, height, m_source.View()->GetSignedStride());
    SetCrop(0, 0, 1, 1);
    return TRUE;
}

// bits are in the source's row order; the block is resized to the source's size.
BOOL CFrameSrcImage::FillSource(const BYTE* bits, int width, int height, int stride, bool opaque) {
    ImageView* v = m_source.View();
    if (!v || !bits)
        return FALSE;
    const int tw = v->GetWidth(), th = v->GetHeight();
    // The AC4 primitives leave the target's alpha alone, so it is set to 255 beforehand; from the
    // cleared block it would stay 0 and the bitmap would be invisible.
    if (opaque)
        v->Fill(0xFF000000u);
    IppStatus st;
    if (width == tw && height == th) {
        st = opaque ? CCPU::ippiCopy_8u_AC4R(bits, stride, m_source.pixels, m_source.stride,
                                             IppiSize{tw, th})
                    : CCPU::ippiCopy_8u_C4R(bits, stride, m_source.pixels, m_source.stride,
                                            IppiSize{tw, th});
    } else {
        // Supersampling needs factors of at most 1. That holds because LoadPicture only shrinks
        // and the other loaders pass equal sizes, which take the copy above; a caller that
        // enlarges would need another filter.
        const double fx = double(tw) / width, fy = double(th) / height;
        const IppiRect all{0, 0, width, height};
        st = opaque ? CCPU::ippiResize_8u_AC4R(bits, IppiSize{width, height}, stride, all,
                                               m_source.pixels, m_source.stride, IppiSize{tw, th},
                                               fx, fy, IPPI_INTER_SUPER)
                    : CCPU::ippiResize_8u_C4R(bits, IppiSize{width, height}, stride, all,
                                              m_source.pixels, m_source.stride, IppiSize{tw, th},
                                              fx, fy, IPPI_INTER_SUPER);
    }
    // The blending further on expects premultiplied colour: 200 at alpha 128 is stored as 100.
    // Opaque pixels would not change, so they skip the step.
    if (st == ippStsNoErr && !opaque)
        st = CCPU::ippiAlphaPremul_8u_AC4IR(m_source.pixels, m_source.stride, IppiSize{tw, th});
    m_dirty = TRUE;
    return st == ippStsNoErr;
}

void CFrameSrcImage::SetCropRect(const RECT* crop) {
    m_crop = *crop;
    // The margin is added on both sides, so a 400 x 300 crop gets a 480 x 380 block. The pixels
    // come only with Update, which SetCrop calls afterwards.
    const int w = crop->right - crop->left + 2 * kMargin;
    const int h = crop->bottom - crop->top + 2 * kMargin;
    const bool bottomUp = m_sourceView.IsBottomUp();
    // A block of the same size is reused as it is: Update clears it.
    if (!m_output.Is(w, h, bottomUp))
        m_output.Alloc(w, h, bottomUp);
}

BOOL CFrameSrcImage::Process() {
    ImageView* out = m_output.View();
    if (!out)
        return FALSE;
    // Clearing comes before the checks, so without a usable crop or source the output is
    // transparent instead of showing the previous picture.
    out->Fill(0);
    const int cw = m_crop.right - m_crop.left, ch = m_crop.bottom - m_crop.top;
    if (cw <= 0 || ch <= 0 || !m_sourceView.GetBits())
        return FALSE;
    const RECT inner = GetInnerRect();
    const PixelRect from(m_sourceView, m_crop), to(*out, inner);
    const IppiSize size{cw, ch};
    try {
        // Automatic levels take precedence: brightness and contrast are then ignored. The filter
        // works in place, so the crop is copied first.
        if (m_autoLevels) {
            if (CCPU::ippiCopy_8u_C4R(from.p, from.step, to.p, to.step, size) != ippStsNoErr)
                return FALSE;
            PLWrapBmp target = WrapRect(*out, inner);
            PLFilterAutoLev().ApplyInPlace(&target);
        } else if (std::fabs(m_brightness) < 0.00001 && std::fabs(m_contrast) < 0.00001) {
            return CCPU::ippiCopy_8u_C4R(from.p, from.step, to.p, to.step, size) == ippStsNoErr;
        } else {
            // Positive and negative contrast mirror each other: 1 gives a factor of 2 and -1 gives
            // 1 / 2, while 0.5 gives 1.5 and -0.5 gives 1 / 1.5. Brightness is scaled to pixel
            // steps and truncated, so 0.5 adds 127.
            const double factor =
                m_contrast >= 0 ? m_contrast + 1 : 1.0 / std::fabs(m_contrast - 1);
            PLWrapBmp input = WrapRect(m_sourceView, m_crop);
            PLWrapBmp target = WrapRect(*out, inner);
            PLFilterContLight(factor, 128, int(m_brightness * 255)).Apply(&input, &target);
        }
    } catch (const PLTextException&) {
        return FALSE;
    }
    return TRUE;
}

void CFrameSrcImage::Update() {
    ImageView* out = m_output.View();
    BOOL ok = Process();
    if (out) {
        const RECT inner = GetInnerRect();
        // The clip makes ApplyMask and ApplyFrame work from the picture's corner and keeps them
        // off the margin.
        out->ClipRect(&inner);
        if (ok && m_mask.View())
            ok = ApplyMask(*out, *m_mask.View());
        // The frame comes after the mask, so the mask does not cut into it.
        if (ok && m_frame.View())
            ApplyFrame(*out, *m_frame.View());
        // The warp gets the margin too, for smooth transparent edges.
        out->ClipRect(nullptr);
    }
    m_dirty = TRUE;
}

BOOL CFrameSrcImage::MakeShadowSource(CFrameSrcShadow* shadow) {
    // The shadow is taken from the prepared picture, so mask and frame shape it too. The inner
    // rectangle leaves the margin out, as BuildFrom adds a border of its own.
    const RECT inner = GetInnerRect();
    return shadow->BuildFrom(m_output.View(), &inner);
}

BOOL CFrameSrcImage::WarpStill(CClipWarp* warp, double x, double y, double sx, double sy,
                               double rotation, double opacity) {
    const RECT inner = GetInnerRect();
    return WarpCached(m_output.View(), warp, x, y, sx, sy, rotation, opacity, &inner);
}
