/*
 * Converts a clip's placement between user units and the warp's units by means of three cached
 * results: fit factors, position factors and a base angle. They are worked out from the output
 * size and from the source's crop, pixel aspect and orientation; ToInternal and ToUser only read
 * them. Nothing here notices a change in the source, so UpdateAll has to follow one. The position
 * factors measure the fitted picture and therefore come after the fit.
 */
#include "core/render/ClipGeometry.h"

#include <cmath>
#include <utility>

#include "core/render/ClipCanvas.h"
#include "core/render/FrameSrc.h"

// Codes 17 to 19 turn the picture as 1 to 3 do. Their extra bit 0x10 is a mirror, which UpdateFit
// expresses as a negative fit factor.
double OrientationAngle(int code) {
    switch (code) {
        case 1:
        case 17:
            return -M_PI / 2;
        case 2:
        case 18:
            return M_PI;
        case 3:
        case 19:
            return M_PI / 2;
        default:
            return 0.0;
    }
}

CClipGeometry::CClipGeometry(CClipCanvas* canvas, CFrameSrc* source, double pixelAspect,
                             int fitMode, int fitRef, int alignMode)
    : m_width(canvas->GetWidth()),
      m_height(canvas->GetHeight()),
      m_canvasBottomUp(canvas->IsBottomUp()),
      m_pixelAspect(pixelAspect),
      m_source(source),
      m_fitMode(fitMode),
      m_fitRef(fitRef ? fitRef : canvas->GetHeight()),
      m_alignMode(alignMode) {
    UpdateFit();
    UpdatePosFactors();
    UpdateBaseAngle();
}

bool CClipGeometry::SourceTurned() const {
    return m_source && (m_source->GetOrientation() & 1);
}

void CClipGeometry::SetFit(int mode, int ref) {
    m_fitMode = mode;
    m_fitRef = ref ? ref : m_height;
    UpdateFit();
}

void CClipGeometry::SetAlign(int mode) {
    m_alignMode = mode;
    UpdatePosFactors();
}

void CClipGeometry::UpdateAll() {
    UpdateFit();
    UpdatePosFactors();
    UpdateBaseAngle();
}

void CClipGeometry::UpdateFit() {
    m_fitX = m_fitY = 0;
    if (!m_source || (m_width == 0 && m_height == 0))
        return;
    const RECT& crop = m_source->GetCropRect();
    const double cw = crop.right - crop.left, ch = crop.bottom - crop.top;
    const double r = m_source->GetPixelAspect();
    // A crop empty in either direction (or no pixel aspect) would divide by
    // zero below: the picture collapses to nothing instead.
    if (cw <= 0 || ch <= 0 || !(r > 0))
        return;
    // Widths are measured in units of square pixels, hence the output's pixel aspect. The factors
    // act along the picture's own axes, before the turn, so a quarter turn swaps the sides of the
    // frame.
    double l = m_width * m_pixelAspect, m = m_height;
    if (SourceTurned())
        std::swap(l, m);
    const double t = r * cw * m / ch;  // crop width when its height fills m
    double u = l / cw;
    const double v = ch * l / (r * cw);  // crop height when its width fills l
    // Example: a 4000x3000 crop on 1920x1080, square pixels, gives l = 1920, t = 1440, v = 1440.
    // Contain takes 1440/4000 = 0.36 both ways, cover 1920/4000 = 0.48 both ways, stretch 0.48 by
    // 0.36.
    switch (m_fitMode) {
        case 2:
            if (l > t)
                m = v;
            else
                u = t / cw;
            m_fitX = u;
            m_fitY = m / ch;
            break;
        case 3:
            m_fitX = u;
            m_fitY = m / ch;
            break;
        case 4:
            // The crop's size plays no part: with 1080 reference lines, an output of 540 lines
            // shows the picture at scale 0.5.
            m_fitY = m_fitRef ? double(m_height) / m_fitRef : 0.0;
            m_fitX = r * m_fitY;
            break;
        default:
            if (l < t)
                m = v;
            else
                u = t / cw;
            m_fitX = u;
            m_fitY = m / ch;
            break;
    }
    if (bool(m_source->IsBottomUp()) != bool(m_canvasBottomUp))
        m_fitY = -m_fitY;
    if (m_source->GetOrientation() & 0x10)
        m_fitX = -m_fitX;
}

void CClipGeometry::UpdatePosFactors() {
    m_posX = m_width;
    m_posY = m_height;
    if ((m_alignMode != 1 && m_alignMode != 2) || !m_source)
        return;
    const RECT& crop = m_source->GetCropRect();
    // The picture's extent on the output; a mirror or the other row order
    // flips the sign of a fit factor, not the size the picture takes.
    double dw = std::fabs((crop.right - crop.left) * m_fitX);
    double dh = std::fabs((crop.bottom - crop.top) * m_fitY);
    if (SourceTurned())
        std::swap(dw, dh);
    // Example: a picture 1440 wide on a 1920 frame. Mode 1 gives 480, so position 0.5 moves it 240
    // pixels and its edge lies at 240 + 720 = 960, the frame's edge. Mode 2 gives 3360, so 0.5
    // moves it 1680 and its near edge lies at 960.
    if (m_alignMode == 1) {
        m_posX = int(m_width - dw / m_pixelAspect);
        m_posY = int(m_height - dh);
    } else {
        m_posX = int(dw / m_pixelAspect + m_width);
        m_posY = int(dh + m_height);
    }
}

void CClipGeometry::UpdateBaseAngle() {
    m_baseAngle = m_source ? OrientationAngle(m_source->GetOrientation()) : 0.0;
}

// The user's scales follow the frame's axes. After a quarter turn the frame's horizontal is the
// picture's vertical, so each scale goes to the other factor.
void CClipGeometry::ToInternal(double* sx, double* sy, double* x, double* y,
                               double* rotation) const {
    const double ux = *sx, uy = *sy;
    if (SourceTurned()) {
        *sx = m_fitX * uy;
        *sy = ux * m_fitY;
    } else {
        *sx = m_fitX * ux;
        *sy = m_fitY * uy;
    }
    *x *= m_posX;
    *y *= m_posY;
    *rotation = *rotation * M_PI + m_baseAngle;
}

// Undoes ToInternal; dividing by the signed factors also removes mirror and row order. A factor of
// 0 has lost the value, and 0 is returned for it.
void CClipGeometry::ToUser(double* sx, double* sy, double* x, double* y, double* rotation) const {
    const double a = m_fitX ? *sx / m_fitX : 0.0;
    const double b = m_fitY ? *sy / m_fitY : 0.0;
    if (SourceTurned()) {
        *sx = b;
        *sy = a;
    } else {
        *sx = a;
        *sy = b;
    }
    *x = m_posX ? *x / m_posX : 0.0;
    *y = m_posY ? *y / m_posY : 0.0;
    *rotation = (*rotation - m_baseAngle) / M_PI;
}
