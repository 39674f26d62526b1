// Effects that move, scale, turn, fade or cut the caption as one block.

#include "Effects/Glyphra/TextEffects.h"
#include "Simdora/CPU.h"

// ---- wipe ----

int CEffTextWipe::Clear(const EffectRect& drawn, int x0, int x1) {
    // The drawn rectangle lies in the caption image; cut to the frame all
    // the same, so a size that disagrees with the image writes nothing
    // outside it.
    const EffectRect a = ClipToFrame(EffectRect{x0, drawn.top, x1, drawn.bottom});
    if (a.right <= a.left || a.bottom <= a.top)
        return 1;
    void* bits = nullptr;
    int stride = 0;
    if (!m_whole->GetImage(&bits, &stride) || bits == nullptr)
        return 0;
    // The area's lowest address: its top row, or its bottom row when the
    // image is stored bottom-up.
    BYTE* first = ImageRow(bits, stride, stride < 0 ? a.bottom - 1 : a.top) + 4 * a.left;
    const Ipp8u zero[4] = {0, 0, 0, 0};
    return CCPU::ippiSet_8u_C4R(zero, first, stride < 0 ? -stride : stride,
                                IppiSize{a.right - a.left, a.bottom - a.top}) == ippStsNoErr
               ? 1
               : 0;
}

int CEffTextWipe::PhaseIn(int i, int count) {
    EffectRect r{0, 0, 0, 0};
    if (!DrawWhole(1, 1, 0, 0, 0, 1, &r))
        return 0;
    const int x = r.left + (r.right - r.left) * i / (count - 1);
    if (r.left <= x && x < r.right)
        return Clear(r, x, r.right);
    return 1;
}

int CEffTextWipe::PhaseOut(int i, int count) {
    EffectRect r{0, 0, 0, 0};
    if (!DrawWhole(1, 1, 0, 0, 0, 1, &r))
        return 0;
    const int w = (r.right - r.left) * i / (count - 1);
    if (0 < w && w <= r.right - r.left)
        return Clear(r, r.left, r.left + w);
    return 1;
}

// ---- stretch, spin, cross ----

int CEffTextStretch::PhaseIn(int i, int count) {
    const double p = double(i) / (count - 1);
    return DrawWhole(2 - p, 1, 0, 0, 0, p);
}

int CEffTextSpin::PhaseIn(int i, int count) {
    const double p = double(i) / (count - 1);
    const double s = 0.75 * p + 0.25;
    // One full turn; past half a turn the same angle counted from -1.
    const double q = 2 * p <= 1 ? 2 * p : 2 * p - 2;
    return DrawWhole(s, s, 0, 0, q, s);
}

int CEffTextCross::PhaseIn(int i, int count) {
    const double p = double(i) / (count - 1);
    const double e = 0.75 * p + 0.25;
    const EffectRect r = WholeRect();
    const double W = FrameW();
    if (!DrawWhole(1, 1, (1 - p) * (W - r.left) / W, 0, 0, e))
        return 0;
    return DrawWhole(1, 1, -(1 - p) * r.right / W, 0, 0, e);
}

// ---- shift and scroll ----

CEffTextShift::CEffTextShift(const char* name, int displayName, int direction, bool eased)
    : CEffTextBaseDLL(name, displayName, 0), m_direction(direction), m_eased(eased) {}

void CEffTextShift::Offset(bool entering, double* ox, double* oy) {
    const EffectRect r = WholeRect();
    const double W = FrameW(), H = FrameH();
    *ox = *oy = 0;
    // Going out toward a side is coming in from the opposite one.
    const bool fromRightOrTop = (m_direction == kLeft || m_direction == kDown) == entering;
    switch (m_direction) {
        case kLeft:
        case kRight:
            *ox = fromRightOrTop ? (W - r.left) / W : -r.right / W;
            break;
        default:
            *oy = fromRightOrTop ? r.bottom / H : (r.top - H) / H;
            break;
    }
}

int CEffTextShift::PhaseIn(int i, int count) {
    double ox, oy;
    Offset(true, &ox, &oy);
    double v = 1 - double(i) / (count - 1);
    if (m_eased)
        v *= v;
    return DrawWhole(1, 1, v * ox, v * oy, 0, 1);
}

int CEffTextShift::PhaseOut(int i, int count) {
    double ox, oy;
    Offset(false, &ox, &oy);
    double v = double(i) / (count - 1);
    if (m_eased)
        v *= v;
    return DrawWhole(1, 1, v * ox, v * oy, 0, 1);
}

// ---- shadow trail ----

int CEffTextShadow::Trail(int i, int n, bool in) {
    double ox, oy;
    Offset(in, &ox, &oy);
    for (int m = 0; m < 6; ++m) {
        const int start = int(0.05 * m * n), end = int(n * (0.05 * m + 0.75));
        if (i < start || i >= end)
            continue;
        double u = double(i - start) / (end - start);
        if (in)
            u = 1 - u;
        if (!DrawWhole(1, 1, u * ox, u * oy, 0, 0.5 + 0.5 * (6 - m) / 6))
            return 0;
    }
    // The copies are only on their way: the text itself lands at the end.
    if (in && double(i) / (n - 1) >= 0.75)
        return DrawWhole(1, 1, 0, 0, 0, 1);
    return 1;
}

int CEffTextShadow::PhaseIn(int i, int count) {
    return Trail(i, count, true);
}

int CEffTextShadow::PhaseOut(int i, int count) {
    return Trail(i, count, false);
}
