/*
 * Computes key-frame centres for a zoomed rectangle and the order in which several faces are
 * visited. OrderFaces filters the faces by width, merges overlapping ones and gives a table of
 * centre distances to PlanFaceTour, which for four or more faces improves a closed tour by
 * simulated annealing, so the result depends on the random numbers drawn. OrderFaces then settles
 * the turning direction and takes plain left-to-right order instead where that path is shorter.
 * PlaceInFrame stands apart from the tour and keeps no state.
 */
#include "core/model/FaceTour.h"

#include <algorithm>
#include <cmath>

#include "core/model/ModelUtil.h"

using pixvane::model::NextRandom;

namespace {

int Width(const RECT& r) {
    return r.right - r.left;
}

double Area(const RECT& r) {
    return std::max(0.0, double(r.right - r.left)) * std::max(0.0, double(r.bottom - r.top));
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top)
        return RECT{0, 0, 0, 0};
    return r;
}

RECT Union(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// 0 for an empty denominator: an empty face overlaps nothing.
double Ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

int Below(int n) {
    return NextRandom() % n;
}

int Dist(int x0, int y0, int x1, int y1) {
    // Rounded to whole numbers, so the sums and differences of legs in the tour are exact.
    return static_cast<int>(std::lround(std::hypot(double(x1 - x0), double(y1 - y0))));
}

// Keeps the cyclic order and changes only where it begins; a start that is not in the order leaves
// it as it was.
void RotateToFront(std::vector<int>& order, int start) {
    auto it = std::find(order.begin(), order.end(), start);
    if (it != order.end())
        std::rotate(order.begin(), it, order.end());
}

}  // namespace

FramePlacement PlaceInFrame(const RECT& rect, double z, bool bounded, double frameW, double frameH,
                            double picW, double picH) {
    FramePlacement p;
    if (frameW <= 0 || frameH <= 0 || z <= 0)
        return p;
    // The limit on the centre's offset in frame units: 0 at z = 1, 0.25 at z = 2.
    const double m = (1 - 1 / z) / 2;
    const double ox = (frameW - picW) / (2 * frameW), oy = (frameH - picH) / (2 * frameH);
    // Edges are measured from the frame's middle, with y pointing up, and scaled by the zoom. The
    // offset centres the picture in the frame: with a frame 800 wide and a picture 600 wide, pixel
    // 300 gives 0.375 - 0.5 + 0.125 = 0.
    const double L = (rect.left / frameW - 0.5 + ox) * z;
    const double R = (rect.right / frameW - 0.5 + ox) * z;
    const double T = (0.5 - rect.top / frameH - oy) * z;
    const double B = (0.5 - rect.bottom / frameH - oy) * z;
    if (!bounded) {
        p.cx = -(L + R) / 2;
        p.cy = -(T + B) / 2;
        p.hx = p.hy = m;
        return p;
    }
    // Two ranges are intersected: centres that keep both edges of the rectangle within -0.5 to
    // 0.5, and -m to m. With frame and picture 800 wide, z = 2 and a rectangle from 200 to 400, L
    // = -0.5 and R = 0, so the range is 0 to 0.25 and both cx and hx are 0.125. When no centre
    // meets both, the half range comes out negative.
    const double xlo = std::max(-0.5 - L, -m), xhi = std::min(0.5 - R, m);
    const double ylo = std::max(-0.5 - B, -m), yhi = std::min(0.5 - T, m);
    p.cx = (xlo + xhi) / 2;
    p.hx = (xhi - xlo) / 2;
    p.cy = (ylo + yhi) / 2;
    p.hy = (yhi - ylo) / 2;
    return p;
}

std::vector<int> PlanFaceTour(int n, const std::vector<int>& d, int start) {
    std::vector<int> order;
    // A table shorter than n x n yields an empty order, so no index below runs past its end.
    if (n <= 0 || d.size() < static_cast<std::size_t>(n) * n)
        return order;
    auto D = [&](int i, int j) { return d[static_cast<std::size_t>(i) * n + j]; };
    if (n <= 2) {
        order.push_back(start);
        if (n == 2)
            order.push_back(1 - start);
        return order;
    }
    if (n == 3) {
        // Starting from the pair (0, 1) keeps i and j apart when all
        // distances are equal.
        int bi = 0, bj = 1, best = D(0, 1);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (D(i, j) > best) {
                    best = D(i, j);
                    bi = i;
                    bj = j;
                }
        // The longest of the three legs is the one left out.
        const int middle = (bi + 1) % 3 == bj ? (bi + 2) % 3 : (bi + 1) % 3;
        order = {bi, middle, bj};
        RotateToFront(order, start);
        return order;
    }

    // Initial order: depth-first walk of a minimum spanning tree (Prim, from 0).
    std::vector<int> parent(n, 0), best(n), joinedAt(n, -1);
    std::vector<std::vector<int>> children(n);
    std::vector<bool> inTree(n, false);
    inTree[0] = true;
    for (int i = 1; i < n; ++i)
        best[i] = D(0, i);
    // best holds the shortest distance from each face outside the tree to one inside it, and
    // parent the face at the other end; both are updated as each face joins.
    for (int step = 1; step < n; ++step) {
        int next = -1;
        for (int i = 0; i < n; ++i)
            if (!inTree[i] && (next < 0 || best[i] < best[next]))
                next = i;
        inTree[next] = true;
        children[parent[next]].push_back(next);
        for (int i = 0; i < n; ++i)
            if (!inTree[i] && D(next, i) < best[i]) {
                best[i] = D(next, i);
                parent[i] = next;
            }
    }
    std::vector<bool> visited(n, false);
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int f = stack.back();
        stack.pop_back();
        if (visited[f])
            continue;
        visited[f] = true;
        order.push_back(f);
        for (int c : children[f])
            stack.push_back(c);
    }

    long long length = 0;
    for (int k = 0; k < n; ++k)
        length += D(order[k], order[(k + 1) % n]);

    // Simulated annealing over segment reversals and segment moves.
    auto at = [&](int pos) { return order[((pos % n) + n) % n]; };
    // At most 66 temperatures, from 100 down by a tenth each time. Each gets up to 500 * n
    // attempts but ends once more than 60 * n are accepted: for 5 faces, 2500 attempts or 301
    // acceptances.
    for (double T = 100; T > 0.1; T *= 0.9) {
        int accepted = 0;
        for (int attempt = 0; attempt < 500 * n && accepted <= 60 * n; ++attempt) {
            int i = 0, j = 0, s1 = 0, s2 = 0;
            do {
                i = Below(n);
                j = Below(n);
                if (i == j)
                    j = (i + 1) % n;
                // s1 counts the positions from i forward to j, wrapping at the end, and s2 the
                // rest: with n = 5, i = 3 and j = 0 the segment is 3, 4, 0, so s1 = 3 and s2 = 2.
                // Both must reach 2, which needs n of at least 4; the early returns for smaller n
                // keep this loop from running forever.
                s1 = ((j - i) % n + n) % n + 1;
                s2 = n - s1;
            } while (s1 < 2 || s2 < 2);
            const int p = at(i - 1), a = at(i), b = at(j), q = at(j + 1);
            const bool reverse = (NextRandom() & 1) == 0;
            int k = 0;
            long long delta = 0;
            if (reverse) {
                // Only the two legs at the segment's ends change, because the legs inside keep
                // their length when walked backwards. This relies on d being symmetric.
                delta = D(q, a) + D(b, p) - D(p, a) - D(b, q);
            } else {
                // Picks a leg outside the segment to move it into. The leg ending at i is
                // excluded, as it is one of those being cut; s2 of at least 2 guarantees another
                // choice.
                do
                    k = (j + 1 + Below(s2)) % n;
                while ((k + 1) % n == i);
                const int u = at(k), v = at(k + 1);
                delta = D(p, q) + D(u, a) + D(b, v) - D(p, a) - D(b, q) - D(u, v);
            }
            // A shorter tour is accepted outright; a longer one only when the random fraction is
            // below exp(-delta / T). For delta = 10 that limit is about 0.90 at T = 100 and
            // 0.00005 at T = 1, so detours die out as T falls.
            if (delta >= 0 && NextRandom() / 32768.0 >= std::exp(-double(delta) / T))
                continue;
            if (reverse) {
                for (int f = 0; f < s1 / 2; ++f)
                    std::swap(order[(i + f) % n], order[((j - f) % n + n) % n]);
            } else {
                // Rebuilds the cycle as the segment i to j, then k + 1 to i - 1, then j + 1 to k.
                // With n = 6, i = 1, j = 2 and k = 4 the positions come out as 1, 2, 5, 0, 3, 4.
                std::vector<int> moved;
                moved.reserve(n);
                for (int pos = i;; ++pos) {
                    moved.push_back(at(pos));
                    if (pos % n == j)
                        break;
                }
                for (int pos = k + 1; pos % n != i; ++pos)
                    moved.push_back(at(pos));
                for (int pos = j + 1;; ++pos) {
                    moved.push_back(at(pos));
                    if (pos % n == k)
                        break;
                }
                order = std::move(moved);
            }
            length += delta;
            ++accepted;
        }
        if (accepted == 0)
            break;
    }
    RotateToFront(order, start);
    return order;
}

void OrderFaces(const std::vector<RECT>& faces, std::vector<RECT>& out) {
    std::vector<RECT> f = faces;
    if (f.empty())
        return;
    std::stable_sort(f.begin(), f.end(),
                     [](const RECT& a, const RECT& b) { return Width(a) < Width(b); });
    // Faces far off the median size are background people or false hits.
    const int m = static_cast<int>(f.size()) / 2;
    const int M = Width(f[m]);
    for (std::size_t i = m + 1; i < f.size(); ++i)
        if (Width(f[i]) >= 2 * M) {
            f.resize(i);
            break;
        }
    for (int i = m - 1; i >= 0; --i)
        if (Width(f[i]) <= M / 2.0) {
            f.erase(f.begin(), f.begin() + i + 1);
            break;
        }
    for (std::size_t k = 0; k + 1 < f.size(); ++k) {
        const double A = Area(f[k]);
        for (std::size_t j = k + 1; j < f.size();) {
            const double I = Area(Intersect(f[k], f[j]));
            // Measured against either face, so a small face inside a large one merges: a 50 x 50
            // face within a 100 x 100 one has a ratio of 1 to its own area.
            if (std::max(Ratio(I, Area(f[j])), Ratio(I, A)) > 0.8) {
                f[k] = Union(f[k], f[j]);
                // The last face fills the gap and j stays put, so that face is tested next. This
                // upsets the width order, which is no longer needed.
                f[j] = f.back();
                f.pop_back();
            } else {
                ++j;
            }
        }
    }
    // Left-to-right order makes index order itself a candidate path, which the comparison at the
    // end relies on.
    std::stable_sort(f.begin(), f.end(), [](const RECT& a, const RECT& b) {
        return (a.left + a.right) / 2 < (b.left + b.right) / 2;
    });
    const int n = static_cast<int>(f.size());
    std::vector<int> cx(n), cy(n), d(static_cast<std::size_t>(n) * n, 0);
    for (int i = 0; i < n; ++i) {
        cx[i] = (f[i].left + f[i].right) / 2;
        cy[i] = (f[i].top + f[i].bottom) / 2;
    }
    int start = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            d[static_cast<std::size_t>(i) * n + j] = i == j ? 0 : Dist(cx[i], cy[i], cx[j], cy[j]);
        if (Dist(0, 0, cx[i], cy[i]) < Dist(0, 0, cx[start], cy[start]))
            start = i;
    }
    std::vector<int> order = PlanFaceTour(n, d, start);
    auto D = [&](int i, int j) { return d[static_cast<std::size_t>(i) * n + j]; };
    if (n > 2) {
        const int c0 = order[0], c1 = order[1], cl = order[n - 1];
        // Every tour turns the same way round.
        if (static_cast<long long>(cy[cl] - cy[c0]) * (cx[c1] - cx[c0]) -
                static_cast<long long>(cy[c1] - cy[c0]) * (cx[cl] - cx[c0]) <
            0)
            std::reverse(order.begin() + 1, order.end());
    }
    if (n > 1) {
        // P and Q are open paths, without the leg back to the start. If left to right is shorter
        // it wins, and the order then begins at the leftmost centre instead of start; a tie keeps
        // the tour.
        long long P = 0, Q = 0;
        for (int k = 1; k < n; ++k) {
            P += D(order[k - 1], order[k]);
            Q += D(k - 1, k);
        }
        if (Q < P)
            for (int k = 0; k < n; ++k)
                order[k] = k;
    }
    // Appends to out, so whatever the caller already had there stays in front.
    for (int i : order)
        out.push_back(f[i]);
}
