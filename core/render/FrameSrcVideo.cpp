/*
 * Plays a video as the picture of a clip: the reader decodes a frame, a cropped view is laid over
 * its buffer, and the warp draws that view or a masked and framed copy of it. Open must succeed
 * before drawing, since it fixes the size and stride that every later frame is read with. Drawing
 * is skipped while picture, placement and overlays are unchanged; m_dirty overrides that test, and
 * m_workValid tells whether the masked copy can still be used.
 */
#include <climits>

#include "Simdora/CPU.h"
#include "core/render/ClipCanvas.h"
#include "core/render/FrameSrc.h"
#include "core/render/PixelRect.h"

namespace {

// Negative, so that the ids of the two held copies cannot coincide with a frame number counted
// from 0.
constexpr int kHeldFirst = -1;
constexpr int kHeldLast = -2;

}  // namespace

// INT_MAX means nothing drawn yet; it equals neither held id.
CFrameSrcVideo::CFrameSrcVideo() : m_cachedId(INT_MAX) {}
CFrameSrcVideo::~CFrameSrcVideo() = default;

void CFrameSrcVideo::SetFrameRate(double fps) {
    m_reader.SetOutputRate(fps);
}

BOOL CFrameSrcVideo::Open(const char* path, double start, double end, double offset,
                          double duration, int loop, int extra) {
    // Cleared before the reader is touched, so a failed open does not leave the ids of the former
    // video behind.
    m_workValid = false;
    m_cachedId = INT_MAX;
    if (!path || !m_reader.Open(path, start, end, offset, duration, loop, extra))
        return FALSE;
    int w = 0, h = 0;
    double aspect = 1.0;
    m_reader.GetInfo(&w, &h, &aspect);
    m_pixelAspect = aspect;
    // Frame 0 is fetched to learn the buffer's address and stride; later draws replace only the
    // address.
    int n = 0;
    ImageView* image = m_reader.GetFrameImage(&n);
    if (!image || !image->GetBits())
        return FALSE;
    m_sourceView.Attach(image->GetBits(), w, h, image->GetSignedStride());
    SetCrop(0, 0, 1, 1);
    return TRUE;
}

BOOL CFrameSrcVideo::SetVideoRange(double start, double end, double offset, double duration,
                                   int loop, int extra) {
    m_reader.SetRange(start, end, offset, duration, loop, extra);
    // After a range change the same frame number can stand for another moment, so neither the
    // masked copy nor the id test may be relied on.
    m_workValid = false;
    m_dirty = TRUE;
    return TRUE;
}

void CFrameSrcVideo::SetCropRect(const RECT* crop) {
    m_crop = *crop;
    BYTE* first = RectEmpty(*crop) ? nullptr : m_sourceView.GetPixelPtr(*crop);
    // Kept as a byte distance so the same crop can be applied to whichever buffer the reader
    // returns next.
    m_cropOffset = first ? first - m_sourceView.GetBits() : 0;
    m_cropped.Attach(first, crop->right - crop->left, crop->bottom - crop->top,
                     m_sourceView.GetSignedStride());
}

// Rebuilds the matte that MakeShadowSource hands on: the mask with the frame applied, or solid
// opaque white without a mask. The mask must be at least as large as the crop, because the copy
// takes its size from the crop.
void CFrameSrcVideo::Update() {
    const int cw = m_crop.right - m_crop.left, ch = m_crop.bottom - m_crop.top;
    const bool bottomUp = m_sourceView.IsBottomUp();
    if (!m_matte.Is(cw, ch, bottomUp))
        m_matte.Alloc(cw, ch, bottomUp);
    if (ImageView* matte = m_matte.View()) {
        if (ImageView* mask = m_mask.View()) {
            const PixelRect from(*mask), to(*matte);
            CCPU::ippiCopy_8u_C4R(from.p, from.step, to.p, to.step, IppiSize{cw, ch});
            if (m_frame.View())
                ApplyFrame(*matte, *m_frame.View());
        } else {
            matte->Fill(0xFFFFFFFFu);
        }
    }
    // A changed crop or overlay must show on the next draw, even of a
    // paused clip whose frame and placement stay.
    m_workValid = false;
    m_dirty = TRUE;
}

BOOL CFrameSrcVideo::MakeShadowSource(CFrameSrcShadow* shadow) {
    return shadow->BuildFrom(m_matte.View(), nullptr);
}

// Recognises held pictures by buffer address. If frames 250 and 251 both return the last copy,
// both get -2 and the second needs no redraw.
int CFrameSrcVideo::PictureId(const ImageView* image, int frame) const {
    if (image->GetBits() == m_reader.GetFirstCopy())
        return kHeldFirst;
    if (image->GetBits() == m_reader.GetLastCopy())
        return kHeldLast;
    return frame;
}

BOOL CFrameSrcVideo::WarpVideoFrame(CClipWarp* warp, int frame, double x, double y, double sx,
                                    double sy, double rotation, double opacity) {
    int n = frame;
    ImageView* image = m_reader.GetFrameImage(&n);
    const double p[6] = {x, y, sx, sy, rotation, opacity};
    // Held frames come from the same copy whatever the frame number.
    const int id = image ? PictureId(image, n) : 0;
    // When dirty but without a picture, the next test returns with m_dirty still set, so a later
    // call tries again.
    if (!m_dirty && (!image || (id == m_cachedId && SamePlacement(p, warp))))
        return TRUE;
    if (!image || !image->GetBits() || !m_cropped.GetWidth())
        return TRUE;  // not drawn: the canvas keeps what it held
    m_sourceView.SetBits(image->GetBits());
    m_cropped.SetBits(image->GetBits() + m_cropOffset);
    ImageView* picture = &m_cropped;
    if (m_mask.View() || m_frame.View()) {
        // Masked and framed once per decoded picture, in a copy of our own.
        if (!m_workValid || m_workId != id) {
            // The mask and frame write into the pixels. Done in the reader's buffer, they would be
            // applied again each time a held copy is shown.
            const int cw = m_cropped.GetWidth(), ch = m_cropped.GetHeight();
            const bool bottomUp = m_cropped.IsBottomUp();
            if (!m_work.Is(cw, ch, bottomUp) && !m_work.Alloc(cw, ch, bottomUp))
                return TRUE;
            const PixelRect from(m_cropped), to(*m_work.View());
            CCPU::ippiCopy_8u_C4R(from.p, from.step, to.p, to.step, IppiSize{cw, ch});
            // The mask comes first, so that it does not cut into the frame laid over it.
            if (m_mask.View())
                ApplyMask(*m_work.View(), *m_mask.View());
            if (m_frame.View())
                ApplyFrame(*m_work.View(), *m_frame.View());
            m_workId = id;
            m_workValid = true;
        }
        picture = m_work.View();
    }
    warp->Draw(picture, x, y, sx, sy, rotation, opacity);
    CachePlacement(p, warp);
    m_cachedId = id;
    m_dirty = FALSE;
    return TRUE;
}
