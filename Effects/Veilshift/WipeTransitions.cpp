// Transitions in which the new picture replaces the old one region by
// region: wipes, blinds, shutters, circle, door, cells and spray.
//
// Where the time goes: Wipe in two block copies; the others in one pass over
// the pixels, with their per-column and per-row terms worked out once per
// frame (Door still divides once per leaf pixel, Spray twice per sprayed
// pixel). No frame allocates after the first.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Effects/Veilshift/Pixels.h"
#include "Effects/Veilshift/Transitions.h"
#include "Effects/WinRand.h"
#include "Simdora/CPU.h"

using namespace veilshift;

// Run forwards, the new picture slides in; the old one lies still under it or, with Push, moves
// ahead of it. A run needs two frames, as n - 1 divides.
int CEffTranWipe::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                              int ts, int bottomUp) {
    const int n = m_frames, w = m_width, h = m_height;
    const int direction = Value("Direction");
    const bool push = Value("Push") == 1;
    if (direction & 1) {
        Reverse(n, a, from, fs, to, ts);
    }
    // The labels name the way the edge moves on the picture as seen, rows
    // top-down: run forwards, the new picture comes in from the left (from
    // the bottom); the odd directions are those runs reversed.
    if (bottomUp)
        TopDown(h, dst, ds, from, fs, to, ts);
    // g columns (rows) of "to" and the other W - g of "from": every column is
    // written, and g runs to the whole picture, so the ends are the pictures.
    if (direction < 2) {
        // With w = 640, n = 11 and a = 5, g is 320: dst columns 0..319 take columns 320..639 of
        // "to". With push "from" starts at its column 0, otherwise at the column it already
        // occupies.
        const int g = a * w / (n - 1);
        Copy(from + 4 * (push ? 0 : g), fs, dst + 4 * g, ds, w - g, h);
        Copy(to + 4 * (w - g), ts, dst, ds, g, h);
    } else {
        const int g = a * h / (n - 1);
        Copy(RowAt(from, fs, push ? g : 0), fs, dst, ds, w, h - g);
        Copy(to, ts, RowAt(dst, ds, h - g), ds, w, g);
    }
    return 0;
}

// Each strip narrows to nothing showing "from", then widens again showing "to"; the strips start
// one after another from the left.
int CEffTranBlinds::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                                int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int b = Value("Blinds");
    if (Value("Direction") == 1) {
        Reverse(n, a, from, fs, to, ts);
    }
    const int d = std::max(w / b, 1);  // pictures narrower than the blinds get 1-pixel strips
    const int strips = (w + d - 1) / d;
    const float progress = static_cast<float>(a) / static_cast<float>(n - 1);
    for (int s = 0; s < strips; ++s) {
        const int x0 = s * d, e = std::min(d, w - x0);
        // A strip's turn takes half the run. With b = 5, strip 2 turns from progress 0.25 to 0.75;
        // before that it is plain "from", afterwards plain "to".
        const float g = progress - static_cast<float>(s) * 0.5f / static_cast<float>(b - 1);
        if (g < 0 || g >= 0.5f) {
            Copy(g < 0 ? from + 4 * x0 : to + 4 * x0, g < 0 ? fs : ts, dst + 4 * x0, ds, e, h);
            continue;
        }
        const bool closing = g < 0.25f;
        const BYTE* pic = closing ? from : to;
        const int ps = closing ? fs : ts;
        // Drawn width of the strip: d = 40 and g = 0.125 give 20, leaving q = 10 zeroed columns on
        // each side. At g = 0.25 it is 0.
        const int m =
            closing ? static_cast<int>(d - d * g / 0.25f) : static_cast<int>(d * (g - 0.25f) * 4);
        const int q = (d - m) / 2;
        for (int y = 0; y < h; ++y) {
            const BYTE* src = Px(pic, ps, y, x0);
            BYTE* out = Px(dst, ds, y, x0);
            for (int c = 0; c < e; ++c) {
                const int p = c - q;
                // p < m is tested first, so m = 0 never divides. The check against e keeps a cut
                // last strip from reading past the row's end.
                const int offset = p >= 0 && p < m ? p * d / m : -1;
                if (offset >= 0 && offset < e)
                    CopyPixel(out + 4 * c, src + 4 * offset);
                else
                    ZeroPixel(out + 4 * c);
            }
        }
    }
    return 0;
}

int CEffTranShutter::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                                 int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int b = Value("BlendSize");
    const bool vertical = Value("Direction") == 1;
    // The old picture goes in first: the open middle shows it, and BlendPixel leaves its fourth
    // byte in the soft columns.
    Copy(from, fs, dst, ds, w, h);
    const int D = vertical ? h : w;
    // x is the centre of a soft ramp 2 * b wide, solid up to p and ending at q. At a = n - 1 p has
    // reached the middle, so both solid sides cover the picture.
    const double x = static_cast<double>(4 * b + D) / static_cast<unsigned>(2 * n - 2) * a - b + 1;
    const int whole = static_cast<int>(std::trunc(x));
    const int p = whole - b, q = b + whole;
    const int closed = std::min(p, D);
    if (!vertical) {
        if (closed > 0) {
            Copy(to, ts, dst, ds, closed, h);
            Copy(to + 4 * (w - closed), ts, dst + 4 * (w - closed), ds, closed, h);
        }
        // With b = 0, p equals q and the loop is empty, so the division by 2 * b is not reached.
        const int i0 = std::max(p, 0), i1 = std::min(q, w / 2 + 1);
        for (int y = 0; y < h; ++y) {
            const BYTE* f = RowAt(from, fs, y);
            const BYTE* t = RowAt(to, ts, y);
            BYTE* o = RowAt(dst, ds, y);
            for (int i = i0; i < i1; ++i) {
                // 255 at i = p, falling towards q: with b = 10 the last column of the ramp gets
                // 12.
                const int weight = ((q - i) * 255 / (2 * b)) & 255;
                BlendPixel(o + 4 * i, f + 4 * i, t + 4 * i, weight);
                const int k = w - 1 - i;
                BlendPixel(o + 4 * k, f + 4 * k, t + 4 * k, weight);
            }
        }
        return 0;
    }
    if (closed > 0) {
        Copy(to, ts, dst, ds, w, closed);
        Copy(RowAt(to, ts, h - closed), ts, RowAt(dst, ds, h - closed), ds, w, closed);
    }
    for (int i = std::max(p, 0); i < std::min(q, h / 2 + 1); ++i) {
        const Ipp8u m = static_cast<Ipp8u>((q - i) * 255 / (2 * b));
        for (const int row : {i, h - 1 - i})
            CCPU::ippiAlphaCompC_8u_AC4R(RowAt(from, fs, row), fs, static_cast<Ipp8u>(255 - m),
                                         RowAt(to, ts, row), ts, m, RowAt(dst, ds, row), ds,
                                         IppiSize{w, 1}, ippAlphaPlus);
    }
    return 0;
}

// A disc of "to" grows from the centre with a soft rim 20 pixels wide. Direction 1 swaps the
// pictures and shrinks the radius from cx + cy, which no corner distance exceeds.
int CEffTranCircle::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                                int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int cx = w / 2, cy = h / 2;
    int r = a * (cx + cy) / (n - 1);
    if (Value("Direction") == 1) {
        r = cx + cy - r;
        std::swap(from, to);
        std::swap(fs, ts);
    }
    const int inner = r - 20;
    // Distances to the centre of the quadrant that a pixel mirrors; the two
    // middle rows (columns) of an even size both take the nearer one.
    for (int y = 0; y < h; ++y) {
        const int dy = cy - std::min(y, h - 1 - y);
        const BYTE* f = RowAt(from, fs, y);
        const BYTE* t = RowAt(to, ts, y);
        BYTE* o = RowAt(dst, ds, y);
        if (dy > r) {
            std::memcpy(o, f, static_cast<std::size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const int dx = cx - std::min(x, w - 1 - x);
            BYTE* out = o + 4 * x;
            if (dx > r) {
                CopyPixel(out, f + 4 * x);
            } else if (dx + dy < inner) {
                // dx + dy is never less than the true distance, so these pixels are inside without
                // squaring.
                CopyPixel(out, t + 4 * x);
            } else {
                const int s = dx * dx + dy * dy;
                // Without the test on r a negative inner would pass once squared: r = 5 gives -15,
                // and 225 would count pixels 14 away as inside.
                if (r >= 21 && s < inner * inner)
                    CopyPixel(out, t + 4 * x);
                else if (s <= r * r)
                    BlendPixel(
                        out, f + 4 * x, t + 4 * x,
                        static_cast<int>((r - std::sqrt(static_cast<double>(s))) * 255 / 20) & 255);
                else
                    CopyPixel(out, f + 4 * x);
            }
        }
    }
    return 0;
}

// Two leaves of "from" swing open on the picture's side edges. Each narrows and loses height
// towards the gap, where "to" shows, but keeps its full height at the hinge.
int CEffTranDoor::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                              int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    if (Value("Direction") == 1) {
        Reverse(n, a, from, fs, to, ts);
    }
    const int o = a * w / (n - 1);
    // Each leaf shows its half of "from" (the right one the wider of an odd
    // width), so the closed door is the picture itself at any width; even
    // widths draw as two leaves of (W - o) / 2.
    const int half = w / 2, rightHalf = w - half;
    const int e = static_cast<int>(static_cast<unsigned>(w - o) >> 1);
    const int er = (w - o + (w & 1)) / 2;
    // Height of the leaves' free edges: with w = 640, h = 480 and o = 320, e is 160 and g is 160 *
    // 480 / 320 = 240.
    const int g = half > 0 ? e * h / half : h, gr = er * h / rightHalf;
    // Per leaf column: the first row of the leaf, its height and its source column.
    m_table.resize(static_cast<std::size_t>(w) * 3);
    int* top = m_table.data();
    int* height = top + w;
    int* column = height + w;
    for (int j = 0; j < e; ++j) {
        // 0 at the hinge and close to g - h at the free edge, so never positive; half of it
        // centres the shortened column.
        const int l = (g - h) * j / e;
        top[j] = -l / 2;
        height[j] = h + l;
        column[j] = j * half / e;
    }
    for (int j = w - er; j < w; ++j) {
        const int c = j + er - w;
        const int o2 = gr + (h - gr) * c / er;
        top[j] = (h - o2) / 2;
        height[j] = o2;
        column[j] = c * rightHalf / er + half;
    }
    for (int i = 0; i < h; ++i) {
        const BYTE* t = RowAt(to, ts, i);
        BYTE* out = RowAt(dst, ds, i);
        for (int side = 0; side < 2; ++side) {
            const int j0 = side == 0 ? 0 : w - er, j1 = side == 0 ? e : w;
            for (int j = j0; j < j1; ++j) {
                const int k = i - top[j];
                // Rows above and below the leaf show "to"; a height of 0 fails here before it
                // could divide.
                if (k >= 0 && k < height[j])
                    CopyPixel(out + 4 * j, Px(from, fs, k * h / height[j], column[j]));
                else
                    CopyPixel(out + 4 * j, t + 4 * j);
            }
        }
    }
    Copy(to + 4 * e, ts, dst + 4 * e, ds, w - e - er, h);
    return 0;
}

// Square cells shrink "from" to nothing and then grow "to", starting at the top left. Column and
// row each carry a phase, and a pixel is drawn only when both are on the same side of 0.
int CEffTranDiagCells::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                   const BYTE* to, int ts, int bottomUp) {
    const int n = m_frames, w = m_width, h = m_height;
    const int c = Value("NumCells");
    if (Value("Direction") == 1) {
        Reverse(n, a, from, fs, to, ts);
    }
    if (bottomUp)
        TopDown(h, dst, ds, from, fs, to, ts);
    const int f = std::max(w / c, 1);  // pictures narrower than the cell count get 1-pixel cells
    // The last of c cells starts 2 * f * (c - 1) / c late and needs 2 * f more to go from -f to f.
    const int g = a * (2 * f * (c - 1) / c + 2 * f) / (n - 1);
    // Per column (then per row): the phase, and the source offsets in the
    // shrinking "from" cell and the growing "to" cell (-1: none).
    const int cells = std::max(w, h);
    m_table.resize(static_cast<std::size_t>(cells) * 6);
    auto fill = [&](int count, int limit, int* phase, int* shrink, int* grow) {
        for (int k = 0; k < count; ++k) {
            const int base = f * (k / f), v = k % f;
            // -f is the whole old cell, 0 nothing, f the whole new one. With f = 40 and c = 8 the
            // cell at base 80 runs 20 behind the first.
            const int A = Clamp(g - 2 * base / c - f, -f, f);
            phase[k] = A;
            shrink[k] = grow[k] = -1;
            if (A < 0) {
                // With f = 40 and A = -20, v = 10 gives 0 and v = 29 gives 38; v = 9 and v = 30
                // fall outside the cell and stay -1.
                const int s = ((A + f) / 2 - v) * f / A;
                if (s >= 0 && s < f && base + s < limit)
                    shrink[k] = base + s;
            } else if (A > 0) {
                const int s = f * (v - (f - A) / 2) / A;
                if (s >= 0 && s < f && base + s < limit)
                    grow[k] = base + s;
            }
        }
    };
    int* colPhase = m_table.data();
    int* colShrink = colPhase + cells;
    int* colGrow = colShrink + cells;
    int* rowPhase = colGrow + cells;
    int* rowShrink = rowPhase + cells;
    int* rowGrow = rowShrink + cells;
    fill(w, w, colPhase, colShrink, colGrow);
    fill(h, h, rowPhase, rowShrink, rowGrow);
    for (int i = 0; i < h; ++i) {
        BYTE* out = RowAt(dst, ds, i);
        const int m = rowPhase[i];
        for (int j = 0; j < w; ++j) {
            const int A = colPhase[j];
            if (A < 0 && m < 0 && colShrink[j] >= 0 && rowShrink[i] >= 0)
                CopyPixel(out + 4 * j, Px(from, fs, rowShrink[i], colShrink[j]));
            else if (A > 0 && m > 0 && colGrow[j] >= 0 && rowGrow[i] >= 0)
                CopyPixel(out + 4 * j, Px(to, ts, rowGrow[i], colGrow[j]));
            else
                ZeroPixel(out + 4 * j);
        }
    }
    return 0;
}

// Cells turn over diagonal by diagonal from the top left. Each narrows and widens like a strip of
// CEffTranBlinds, while its columns are shifted up or down to look tilted.
int CEffTranFlipCells::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                   const BYTE* to, int ts, int bottomUp) {
    const int n = m_frames, w = m_width, h = m_height;
    const int c = Value("NumCells");
    if (Value("Direction") == 1) {
        Reverse(n, a, from, fs, to, ts);
    }
    if (bottomUp)
        TopDown(h, dst, ds, from, fs, to, ts);
    const int f = std::max(w / c, 1), e = std::max(h / c, 1);
    const int cols = (w + f - 1) / f, rows = (h + e - 1) / e;
    // With 4 rows and 4 columns the last cell starts at 0.43 and is done at 0.93, before the run
    // ends.
    const float step = 0.5f / static_cast<float>(rows + cols - 1);
    const float progress = static_cast<float>(a) / static_cast<float>(n - 1);
    // Per drawn column of a cell: its vertical offset and source column.
    m_table.resize(static_cast<std::size_t>(f) * 2);
    int* offset = m_table.data();
    int* column = offset + f;
    for (int ci = 0; ci < rows; ++ci) {
        const int top = ci * e, ch = std::min(e, h - top);
        for (int cj = 0; cj < cols; ++cj) {
            const int left = cj * f, cw = std::min(f, w - left);
            const float C =
                progress - step * static_cast<float>(ci) - step * static_cast<float>(cj);
            if (C < 0 || C >= 0.5f) {
                Copy(Px(C < 0 ? from : to, C < 0 ? fs : ts, top, left), C < 0 ? fs : ts,
                     Px(dst, ds, top, left), ds, cw, ch);
                continue;
            }
            const bool first = C < 0.25f;
            const BYTE* pic = first ? from : to;
            const int ps = first ? fs : ts;
            const int F =
                first ? static_cast<int>(f - f * C / 0.25f) : static_cast<int>(f * (C - 0.25f) * 4);
            const bool odd = (cj & 1) != 0;
            // Neighbouring columns tilt opposite ways, and the tilt changes sign halfway, when the
            // cell has no width.
            const bool D = first ? odd : !odd;
            const int q = (f - F) / 2;
            for (int p = 0; p < F; ++p) {
                // With f = 40, F = 20 and D false, the offset runs from 10 at p = 0 to -9 at p =
                // 19; a positive one moves the column down.
                offset[p] = D ? (p * 2 * q) / F - q : q - (p * 2 * q) / F;
                column[p] = p * f / F;
            }
            for (int k = 0; k < ch; ++k) {
                BYTE* out = Px(dst, ds, top + k, left);
                for (int x = 0; x < cw; ++x) {
                    const int p = x - q;
                    const int srcRow = p >= 0 && p < F ? k - offset[p] : -1;
                    if (srcRow >= 0 && srcRow < ch && column[p] < cw)
                        CopyPixel(out + 4 * x, Px(pic, ps, top + srcRow, left + column[p]));
                    else
                        ZeroPixel(out + 4 * x);
                }
            }
        }
    }
    return 0;
}

// A ragged front spreads from the top left corner, or from the top right when mirrored. Behind it
// "to" appears displaced along lines from that corner and settles into place. Direction mirrors
// the columns here and does not reverse the run.
int CEffTranSpray::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                               int ts, int bottomUp) {
    const int n = m_frames, w = m_width, h = m_height;
    const bool mirrored = Value("Direction") == 1;
    if (bottomUp)
        TopDown(h, dst, ds, from, fs, to, ts);
    // The fixed seed makes a frame come out the same whenever it is drawn.
    winrand::Seed(234);
    const float g = static_cast<float>(a) / static_cast<float>(n - 1);
    const float hh = 0.9f * g;
    // Squared radius of the front. At g = 0 U is 1 and T is 0, so every pixel stays old; at g = 1
    // L exceeds the farthest pixel's A, so none does.
    const int L = static_cast<int>(g * static_cast<float>(w * w + h * h));
    const float s = hh * (2 - hh) / 0.99f;
    const int U = L / 2 + 1;
    std::int32_t t = winrand::Next() % U;
    for (int i = 0; i < h; ++i) {
        const BYTE* f = RowAt(from, fs, i);
        BYTE* out = RowAt(dst, ds, i);
        for (int j = 0; j < w; ++j) {
            const int A = j * j + i * i;
            // Multiplied as unsigned, where overflow wraps; signed overflow would be undefined.
            const std::int32_t next =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(t) * 7919u);
            // The remainder of the number as unsigned: a negative one would
            // pull the threshold below L and leave old pixels at the end.
            const int T =
                static_cast<int>(static_cast<std::uint32_t>(t) % static_cast<std::uint32_t>(U)) + L;
            t = next;
            const int x = mirrored ? w - 1 - j : j;
            // T = 0 always ends here, so the division below never sees it.
            if (A >= T) {
                CopyPixel(out + 4 * x, f + 4 * x);
                continue;
            }
            // A is below T here, so A2 stays below w. C is the row where the line from the corner
            // through this pixel meets column A2; j = 0 would divide by zero and takes its own
            // row.
            const int A2 = static_cast<int>(static_cast<std::int64_t>(A) * w / T);
            const int C = j == 0 ? std::min(i, h - 1)
                                 : static_cast<int>(std::min<std::int64_t>(
                                       static_cast<std::int64_t>(i) * A2 / j, h - 1));
            // s goes from 0 to 1 (0.9 * 1.1 / 0.99 at the end), moving the sample to the pixel's
            // own place.
            const int row = C + static_cast<int>(s * static_cast<float>(i - C));
            int col = A2 + static_cast<int>(s * static_cast<float>(j - A2));
            if (mirrored)
                col = w - 1 - col;
            CopyPixel(out + 4 * x, Px(to, ts, Clamp(row, 0, h - 1), Clamp(col, 0, w - 1)));
        }
    }
    return 0;
}
