/*
 * Holds what frame sources share: the crop, the overlay pictures, the highlight and the memory of
 * the last draw, and makes the blurred shadow. A change of crop or orientation first updates the
 * stored value, then refits the overlays to it, then calls the virtual Update, so that a derived
 * source prepares its picture from matching parts. Drawing goes through WarpCached, which skips
 * the warp while m_dirty is clear and the canvas, its generation and the placement are those of
 * the last draw. The shadow takes the same path: BuildFrom makes a padded silhouette and calls
 * SetCrop, whose virtual SetCropRect does the blur.
 */
#include "core/render/FrameSrc.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "Simdora/CPU.h"
#include "core/render/ClipCanvas.h"
#include "core/render/PixelRect.h"
#include "media/video/MediaLoader.h"

bool PixelBlock::Alloc(int width, int height, bool bottomUp) {
    // The old block goes first, so a failed call leaves the block empty rather than holding the
    // former picture.
    Free();
    if (width <= 0 || height <= 0)
        return false;
    pixels = CCPU::ippiMalloc_8u_C4(width, height, &stride);
    if (!pixels)
        return false;
    view = std::make_unique<ImageView>();
    // Only the view carries the sign that marks the row order; the stride member stays positive
    // for primitives that walk the rows in memory order.
    view->Attach(pixels, width, height, bottomUp ? -stride : stride);
    view->Fill(0);
    return true;
}

void PixelBlock::Free() {
    // The view points into the pixels, so it goes before them.
    view.reset();
    CCPU::ippiFree(pixels);
    pixels = nullptr;
    stride = 0;
}

bool PixelBlock::Is(int width, int height, bool bottomUp) const {
    return view && view->GetWidth() == width && view->GetHeight() == height &&
           bool(view->IsBottomUp()) == bottomUp;
}

CFrameSrc::CFrameSrc() {
    // No real placement equals DBL_MAX, so the first draw cannot match the cache.
    for (double& v : m_cached)
        v = DBL_MAX;
}

CFrameSrc::~CFrameSrc() = default;

BOOL CFrameSrc::MakeShadowSource(CFrameSrcShadow*) {
    return FALSE;
}

void CFrameSrc::Update() {
    m_dirty = TRUE;
}

void CFrameSrc::SetCrop(double cx, double cy, double w, double h) {
    // The rectangle is sized at the origin, then moved so that its centre lies at the picture's
    // centre plus the offset. With W = 1000, w = 0.5 and cx = 0.1 it starts as 0..500, dx is 500 +
    // 100 - 250 = 350, and the crop is 350..850.
    const int W = m_sourceView.GetWidth(), H = m_sourceView.GetHeight();
    RECT c{0, 0, int(W * w), int(H * h)};
    const int dx = W / 2 + int(W * cx) - (c.left + c.right) / 2;
    const int dy = H / 2 + int(H * cy) - (c.top + c.bottom) / 2;
    c = RECT{c.left + dx, c.top + dy, c.right + dx, c.bottom + dy};
    // A crop reaching over the edge is cut, not pushed back: with cx = 0.4 the same crop would be
    // 650..1150 and becomes 650..1000, narrower than asked.
    c = RectIntersect(c, RECT{0, 0, W, H});
    // SetCropRect must store m_crop first, since the overlays and the highlight are sized from it,
    // and Update needs the refitted overlays.
    SetCropRect(&c);
    LoadOverlays();
    Update();
    BuildHighlight();
}

BOOL CFrameSrc::SetAdjust(int autoLevels, double brightness, double contrast) {
    m_autoLevels = autoLevels;
    m_brightness = brightness;
    m_contrast = contrast;
    Update();
    return TRUE;
}

BOOL CFrameSrc::SetOverlayFiles(const char* frameFile, const char* maskFile) {
    // The names are kept even when loading fails, so the next SetCrop or SetOrientation tries the
    // files again.
    m_frameFile = frameFile ? frameFile : "";
    m_maskFile = maskFile ? maskFile : "";
    const BOOL ok = LoadOverlays();
    if (ok)
        Update();
    return ok;
}

void CFrameSrc::SetHighlight(BOOL on) {
    m_highlightOn = on;
    BuildHighlight();
}

void CFrameSrc::SetOrientation(int code) {
    m_orientation = code;
    LoadOverlays();
    Update();
}

BOOL CFrameSrc::LoadOverlays() {
    // Both blocks are emptied first, so an overlay whose name is now empty disappears, and a
    // failure of the second file also takes away the first.
    m_frame.Free();
    m_mask.Free();
    const std::pair<const std::string*, PixelBlock*> overlays[] = {{&m_frameFile, &m_frame},
                                                                   {&m_maskFile, &m_mask}};
    for (const auto& [file, block] : overlays) {
        if (file->empty())
            continue;
        CFileImgLoader loader;
        if (!loader.Load(file->c_str()) || !LoadOverlayImage(*loader.GetView(), *block)) {
            m_frame.Free();
            m_mask.Free();
            return FALSE;
        }
    }
    return TRUE;
}

// Overlay files are drawn as the picture is seen: they are turned into the
// source's own orientation, so that the clip's turn brings them back.
BOOL CFrameSrc::LoadOverlayImage(const ImageView& loaded, PixelBlock& into) {
    const int cw = m_crop.right - m_crop.left, ch = m_crop.bottom - m_crop.top;
    const bool bottomUp = m_sourceView.IsBottomUp();
    // Odd codes stand for a quarter turn, for which the overlay is fitted with the crop's sides
    // swapped. A 600 x 400 crop with code 1 gets a 400 x 600 picture here, and the turn below
    // makes it 600 x 400.
    const bool turned = m_orientation & 1;
    const int sw = turned ? ch : cw, sh = turned ? cw : ch;
    const int lw = loaded.GetWidth(), lh = loaded.GetHeight();
    PixelBlock fitted;
    if (cw <= 0 || ch <= 0 || lw <= 0 || lh <= 0 || !loaded.GetBits() ||
        !fitted.Alloc(sw, sh, bottomUp))
        return FALSE;
    // Memory rows go across straight; a change of row order is undone below.
    IppStatus st;
    if (sw == lw && sh == lh) {
        st = CCPU::ippiCopy_8u_C4R(loaded.GetBits(), loaded.GetStride(), fitted.pixels,
                                   fitted.stride, IppiSize{sw, sh});
    } else {
        // Supersampling is for shrinking only, so enlarging in either direction selects cubic for
        // both: 800 x 600 into 400 x 900 gives factors 0.5 and 1.5, hence cubic.
        const double fx = double(sw) / lw, fy = double(sh) / lh;
        st = CCPU::ippiResize_8u_C4R(loaded.GetBits(), IppiSize{lw, lh}, loaded.GetStride(),
                                     IppiRect{0, 0, lw, lh}, fitted.pixels, fitted.stride,
                                     IppiSize{sw, sh}, fx, fy,
                                     fx <= 1 && fy <= 1 ? IPPI_INTER_SUPER : IPPI_INTER_CUBIC);
    }
    if (st != ippStsNoErr)
        return FALSE;
    // When the row orders differ, the straight copy stands upside down in the fitted view. The
    // vertical factor of -1 mirrors it back, and the quarter turns take the opposite sign; a half
    // turn is the same in both senses and needs no such choice.
    const bool same = bool(loaded.IsBottomUp()) == bottomUp;
    double angle = 0;
    switch (m_orientation) {
        case 1:
        case 19:
            angle = same ? M_PI / 2 : -M_PI / 2;
            break;
        case 2:
        case 18:
            angle = M_PI;
            break;
        case 3:
        case 17:
            angle = same ? -M_PI / 2 : M_PI / 2;
            break;
        default:
            break;
    }
    // Bit 0x10 of the code adds a left-right mirror, so 16 is a mirror without a turn and 18 is a
    // mirror with a half turn.
    const double mx = (m_orientation & 0x10) ? -1 : 1, my = same ? 1 : -1;
    // With nothing to turn or mirror, the fitted block changes hands without another copy. The
    // target is freed before the swap, so the local block is left empty and its destructor
    // releases nothing still in use.
    if (angle == 0 && mx == 1 && my == 1) {
        into.Free();
        std::swap(into.pixels, fitted.pixels);
        std::swap(into.stride, fitted.stride);
        std::swap(into.view, fitted.view);
        return TRUE;
    }
    const int size[2] = {cw, ch};
    CClipCanvas canvas(size, bottomUp);
    CClipWarp warp(&canvas, 1.0);
    // Half a pixel back, so that the turned pixels land on pixels exactly.
    if (!warp.Draw(fitted.View(), -0.5, -0.5, mx, my, angle, 255))
        return FALSE;
    // The canvas is local, so its picture is copied into the caller's block before it goes. Both
    // have the source's row order, which lets the rows be copied straight.
    ImageView* drawn = nullptr;
    if (!canvas.GetView(&drawn, nullptr) || !into.Alloc(cw, ch, bottomUp))
        return FALSE;
    return CCPU::ippiCopy_8u_C4R(drawn->GetBits(), drawn->GetStride(), into.pixels, into.stride,
                                 IppiSize{cw, ch}) == ippStsNoErr;
}

void CFrameSrc::BuildHighlight() {
    // Switching the highlight off, or a crop that is too small, leaves no view, and WarpHighlight
    // then draws nothing.
    m_highlight.Free();
    const int w = m_crop.right - m_crop.left, h = m_crop.bottom - m_crop.top;
    if (!m_highlightOn || w < 3 || h < 3)
        return;
    // The bands are a twentieth of the shorter side, rounded up: a 160 x 90 crop gives 4.5, so 5
    // pixels. At the smallest size allowed, 3 x 3, they are 1 pixel wide and still leave the
    // middle open.
    const int g = int(std::ceil(std::min(w, h) * 0.05));
    if (!m_highlight.Alloc(w, h, m_sourceView.IsBottomUp()))
        return;
    // Red at half strength, premultiplied.
    const RECT bands[4] = {{0, 0, w, g}, {0, h - g, w, h}, {0, 0, g, h}, {w - g, 0, w, h}};
    for (const RECT& b : bands)
        m_highlight.view->Fill(0x80800000u, &b);
}

BOOL CFrameSrc::ApplyMask(ImageView& target, const ImageView& mask) {
    // This is the target's current clip rectangle, not its full size. CFrameSrcImage::Update
    // narrows it to the picture inside the margin, so the mask starts at the picture's corner. A
    // mask larger than that area is refused before any pixel changes.
    const RECT& r = *target.GetRect();
    const int w = mask.GetWidth(), h = mask.GetHeight();
    if (r.right - r.left < w || r.bottom - r.top < h)
        return FALSE;
    const PixelRect m(mask), t(target, RECT{r.left, r.top, r.left + w, r.top + h});
    // All four channels are multiplied and divided by 255, alpha included, so a premultiplied
    // picture stays premultiplied: 200 under a mask value of 128 becomes 100.
    return CCPU::ippiMulScale_8u_C4IR(m.p, m.step, t.p, t.step, IppiSize{w, h}) == ippStsNoErr;
}

BOOL CFrameSrc::ApplyFrame(ImageView& target, const ImageView& frame) {
    const RECT& r = *target.GetRect();
    const int w = frame.GetWidth(), h = frame.GetHeight();
    if (r.right - r.left < w || r.bottom - r.top < h)
        return FALSE;
    const PixelRect f(frame), t(target, RECT{r.left, r.top, r.left + w, r.top + h});
    // The operator expects premultiplied pixels on both sides: the result is the frame plus the
    // target weighted by 255 less the frame's alpha, so a fully clear frame pixel leaves the
    // target as it was.
    return CCPU::ippiAlphaComp_8u_AC4R(f.p, f.step, t.p, t.step, t.p, t.step, IppiSize{w, h},
                                       ippAlphaOverPremul) == ippStsNoErr;
}

bool CFrameSrc::SamePlacement(const double p[6], const CClipWarp* warp) const {
    // A canvas cleared or drawn over since (an inactive frame, a highlight)
    // no longer holds the picture.
    if (warp->GetCanvas() != m_cachedCanvas ||
        warp->GetCanvas()->GetGeneration() != m_cachedGeneration)
        return false;
    // The comparison is exact, so even the smallest move, turn or fade is drawn again.
    for (int i = 0; i < 6; ++i)
        if (p[i] != m_cached[i])
            return false;
    return true;
}

void CFrameSrc::CachePlacement(const double p[6], const CClipWarp* warp) {
    for (int i = 0; i < 6; ++i)
        m_cached[i] = p[i];
    m_cachedCanvas = warp->GetCanvas();
    // The generation has to be read after the draw it belongs to; read earlier, the source's own
    // draw would look like a change made by someone else.
    m_cachedGeneration = warp->GetCanvas()->GetGeneration();
}

BOOL CFrameSrc::WarpCached(ImageView* picture, CClipWarp* warp, double x, double y, double sx,
                           double sy, double rotation, double opacity, const RECT* area) {
    // Opacity is part of the key as well, so a fade at a fixed position still warps each new step.
    const double p[6] = {x, y, sx, sy, rotation, opacity};
    if (!m_dirty && SamePlacement(p, warp))
        return TRUE;  // the canvas still holds the picture
    // A failed warp leaves the canvas's dirty rectangle empty.
    warp->Draw(picture, x, y, sx, sy, rotation, opacity, area);
    // The placement is remembered even after a failed warp, which is therefore not repeated until
    // the picture, the placement or the canvas changes. The result is TRUE in that case too.
    CachePlacement(p, warp);
    m_dirty = FALSE;
    return TRUE;
}

BOOL CFrameSrc::WarpHighlight(CClipWarp* warp, double x, double y, double sx, double sy,
                              double rotation) {
    // The highlight is drawn at full opacity, whatever opacity the clip has, so it stays visible
    // on a faded clip.
    if (m_highlight.View()) {
        warp->Draw(m_highlight.View(), x, y, sx, sy, rotation, 255);
        m_dirty = TRUE;  // the canvas no longer holds the picture
    }
    return TRUE;
}

CFrameSrcShadow::CFrameSrcShadow() = default;
CFrameSrcShadow::~CFrameSrcShadow() = default;

BOOL CFrameSrcShadow::BuildFrom(const ImageView* picture, const RECT* area) {
    m_padded.Free();
    // The view pointed into the block just freed, so it is detached before anything can return.
    m_sourceView.Attach(nullptr, 0, 0, 0);
    if (!picture)
        return TRUE;
    const RECT a = area ? *area : RECT{0, 0, picture->GetWidth(), picture->GetHeight()};
    const int w = a.right - a.left, h = a.bottom - a.top;
    // The pad of 20 is twice the blur's reach: the output extends 10 pixels past the crop, and the
    // box around its outermost pixels reads 10 further. For a picture 100 wide the block is 140
    // wide, and with the full crop the blur reads columns 0 to 139.
    if (w <= 0 || h <= 0 || !picture->GetBits() ||
        !m_padded.Alloc(w + 2 * kPad, h + 2 * kPad, picture->IsBottomUp()))
        return FALSE;
    const RECT inner{kPad, kPad, kPad + w, kPad + h};
    ImageView& padded = *m_padded.View();
    // The source view covers only the silhouette, so crop rectangles count from its corner;
    // SetCropRect adds the pad again when it reads the block, which keeps owning the pixels.
    m_sourceView.Attach(padded.GetPixelPtr(inner), w, h, padded.GetSignedStride());
    const PixelRect from(*picture, a), to(padded, inner);
    // Offset 3 selects the alpha byte of each pixel on both sides. The colour bytes keep the 0
    // from Alloc, which makes the silhouette black.
    if (CCPU::ippiCopy_8u_C4CR(from.p + 3, from.step, to.p + 3, to.step, IppiSize{w, h}) !=
        ippStsNoErr) {
        m_padded.Free();
        m_sourceView.Attach(nullptr, 0, 0, 0);
        return FALSE;
    }
    // Black, alpha at half strength.
    const Ipp8u half[4] = {0, 0, 0, 128};
    // Alpha is multiplied by 128 / 255, so 255 becomes 128 and 100 becomes 50.
    const BOOL ok = CCPU::ippiMulCScale_8u_C4IR(half, to.p, to.step, IppiSize{w, h}) == ippStsNoErr;
    // This call makes the blurred output through SetCropRect, so it must come after the silhouette
    // is complete.
    SetCrop(0, 0, 1, 1);
    return ok;
}

void CFrameSrcShadow::SetCropRect(const RECT* crop) {
    m_crop = *crop;
    // Without a silhouette only the crop is stored; BuildFrom sets it anew when there is a
    // picture.
    if (!m_padded.View()) {
        m_dirty = TRUE;
        return;
    }
    // The output is larger than the crop by the blur's reach on each side, to give the soft edge
    // room: a 100 x 50 crop gives 120 x 70. The silhouette itself is only read, so another crop
    // can be blurred from it later.
    const int cw = crop->right - crop->left, ch = crop->bottom - crop->top;
    const int ow = cw + 2 * kBlur, oh = ch + 2 * kBlur;
    const bool bottomUp = m_padded.View()->IsBottomUp();
    if (m_output.Is(ow, oh, bottomUp))
        m_output.View()->Fill(0);
    else if (!m_output.Alloc(ow, oh, bottomUp)) {
        m_dirty = TRUE;
        return;
    }
    // The crop in the padded block, grown by the blur's reach.
    const RECT in{crop->left + kPad - kBlur, crop->top + kPad - kBlur, crop->right + kPad + kBlur,
                  crop->bottom + kPad + kBlur};
    const PixelRect src(*m_padded.View(), in), dst(*m_output.View());
    // The anchor is the middle of the 21 x 21 box, so the blur spreads evenly and does not shift
    // the shadow.
    CCPU::ippiFilterBox_8u_C4R(src.p, src.step, dst.p, dst.step, IppiSize{ow, oh},
                               IppiSize{2 * kBlur + 1, 2 * kBlur + 1}, IppiPoint{kBlur, kBlur});
    m_dirty = TRUE;
}

BOOL CFrameSrcShadow::WarpShadow(CClipWarp* warp, double x, double y, double sx, double sy,
                                 double rotation, double opacity) {
    return WarpCached(m_output.View(), warp, x, y, sx, sy, rotation, opacity);
}
