/*
 * Finds faces by sliding a Haar cascade over a picture at growing scales. The picture becomes a
 * bottom-up grey image; for each scale a resized copy, its integral images and the windows'
 * deviations are computed, and the stages thin out a mask of window positions. Surviving windows
 * are grouped by nearness, the group means are grouped once more, and the results are appended to
 * the caller's list as top-down rectangles. The cascade has to be loaded first, which Detect does
 * at its first use.
 */
#include "media/picture/FaceDetect.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Simdora/CPU.h"
#include "services/Settings.h"
#include "imagekit/Bmp.h"
#include "media/picture/FaceDb.h"

namespace {

// Bits 3 to 7 of the type code hold the bytes per element: the codes 8, 0x110, 0x120, 0x220 and
// 0x240 used below give 1, 2, 4, 4 and 8.
int ElementSize(int type) {
    return (type >> 3) & 0x1F;
}

}  // namespace

// ---- images ----

void CFaceDetect::CImage::Create(int w, int h, int t, int c) {
    width = w;
    height = h;
    type = t;
    channels = c;
    // Rows are padded to a multiple of four bytes: 10 one-byte pixels take a step of 12.
    m_step = (ElementSize(t) * c * w + 3) & ~3;
    m_owned.assign(static_cast<std::size_t>(m_step) * std::max(h, 0), 0);
    pixels = m_owned.data();
    borrowedFrom = nullptr;
}

// ---- cascade ----

CFaceDetect::CClassifier::~CClassifier() {
    Free();
}

void CFaceDetect::CClassifier::Free() {
    // The handles were allocated by ippiHaarClassifierInitAlloc_32f in SetUp and need the matching
    // IPP call to be released.
    for (auto& s : m_stages)
        CCPU::ippiHaarClassifierFree_32f(s.handle);
    m_stages.clear();
    // SetUp raises these with std::max, so a leftover from an earlier cascade would shrink the
    // search area of the next one.
    m_maxWidth = m_maxHeight = 0;
}

BOOL CFaceDetect::CClassifier::Load(const char* path) {
    FaceDbCascade cascade;
    // A file that cannot be read or parsed leaves the stages already loaded in place, because they
    // are freed only in SetUp.
    if (!ReadFaceDbFile(path, cascade, &m_error))
        return FALSE;
    return SetUp(cascade);
}

BOOL CFaceDetect::CClassifier::SetUp(const FaceDbCascade& cascade) {
    Free();
    const int W = cascade.width, H = cascade.height, b = m_border;
    // The window less its border on each side must keep some area, since scale divides by it: with
    // a border of 1, a 20 by 20 window leaves 18 by 18 and a scale of 1/324.
    if (W <= 2 * b || H <= 2 * b) {
        m_error = "the window is too small for its border";
        return FALSE;
    }
    // Weights are scaled to the normalised window, so a stage compares sums
    // against its thresholds times the window's standard deviation.
    const float scale = 1.0f / static_cast<float>((W - 2 * b) * (H - 2 * b));
    for (const auto& stage : cascade.stages) {
        // IPP takes each stage as flat arrays: rects and weights run through all its classifiers
        // in turn, and counts tells how many of them belong to each classifier.
        std::vector<IppiRect> rects;
        std::vector<Ipp32f> weights, thresholds, below, above;
        std::vector<int> counts;
        for (const auto& c : stage.classifiers) {
            counts.push_back(static_cast<int>(c.features.size()));
            thresholds.push_back(c.threshold);
            below.push_back(c.below);
            above.push_back(c.above);
            // In a window 20 high, a rectangle at y 3 with height 5 moves to 20 - 3 - 5 = 12,
            // counted from the bottom.
            for (const auto& r : c.features) {
                // Turned upside down: the detector scans bottom-up images.
                rects.push_back({r.x, H - r.y - r.height, r.width, r.height});
                weights.push_back(r.weight * scale);
            }
        }
        Stage st;
        // The small allowance lets a window through whose sum misses the threshold by no more than
        // a rounding error.
        st.threshold = stage.threshold - 0.0001f;
        if (CCPU::ippiHaarClassifierInitAlloc_32f(
                &st.handle, rects.data(), weights.data(), thresholds.data(), below.data(),
                above.data(), counts.data(), static_cast<int>(counts.size())) != ippStsNoErr) {
            // Releases the stages built so far, so a refused cascade ends up empty and not cut off
            // in the middle.
            Free();
            m_error = "a stage is refused";
            return FALSE;
        }
        // The largest extent over all stages later limits the positions DetectWith tries.
        IppiSize size{0, 0};
        CCPU::ippiGetHaarClassifierSize_32f(st.handle, &size);
        m_maxWidth = std::max(m_maxWidth, size.width);
        m_maxHeight = std::max(m_maxHeight, size.height);
        m_stages.push_back(st);
    }
    m_windowWidth = W;
    m_windowHeight = H;
    m_error.clear();
    return TRUE;
}

// ---- clusters ----

CFaceDetect::CCluster::CCluster(int capacity, int members, float distance, float sizeRatio)
    : m_distance2(distance * distance), m_sizeRatio(sizeRatio) {
    // The capacities are only a first guess here: the table grows, up to the
    // caps.
    m_clusters.reserve(static_cast<std::size_t>(std::min(capacity, kMaxClusters)));
    (void)members;
}

// Puts a window into the first cluster that has a member close enough, else starts a new one.
// Clusters are not joined when a window would fit two of them, so the outcome depends on the order
// of adding. False means that a cap was reached and the window was dropped.
bool CFaceDetect::CCluster::Add(int x, int y, int size) {
    if (m_windows >= kMaxWindows) {
        ++m_dropped;
        return false;
    }
    ++m_windows;
    for (auto& cluster : m_clusters) {
        for (const Member& m : cluster) {
            const float dx = static_cast<float>(x - m.x), dy = static_cast<float>(y - m.y);
            // With a distance of 10, offsets of 6 and 8 give 36 + 64 = 100 and still match. Size
            // is tested upwards only; in the first grouping DetectWith adds windows scale by
            // scale, so a later one is not smaller.
            if (dx * dx + dy * dy <= m_distance2 &&
                static_cast<float>(size) <= static_cast<float>(m.size) * m_sizeRatio) {
                // The push may reallocate the vector being walked and leave m dangling, so the
                // loops must be left at once.
                cluster.push_back({x, y, size});
                return true;
            }
        }
    }
    if (static_cast<int>(m_clusters.size()) >= kMaxClusters) {
        // Takes back the count made above, as m_windows covers only windows that were kept.
        --m_windows;
        ++m_dropped;
        return false;
    }
    m_clusters.push_back({{x, y, size}});
    return true;
}

std::vector<CFaceDetect::CCluster::Member> CFaceDetect::CCluster::Means(int minMembers) const {
    std::vector<Member> out;
    for (const auto& cluster : m_clusters) {
        const long long n = static_cast<long long>(cluster.size());
        // Small clusters count as chance hits. The test for 0 protects the divisions below when
        // minMembers is 0 or less.
        if (n == 0 || n < minMembers)
            continue;
        long long sx = 0, sy = 0, ss = 0;
        for (const Member& m : cluster) {
            sx += m.x;
            sy += m.y;
            ss += m.size;
        }
        // Integer means, cut towards zero: x values 10, 11 and 13 give 34 / 3 = 11.
        out.push_back(
            {static_cast<int>(sx / n), static_cast<int>(sy / n), static_cast<int>(ss / n)});
    }
    return out;
}

// ---- detection ----

namespace {

// Bottom-up grey copy: row 0 is the picture's bottom line. Grey weights
// 0.299 red, 0.587 green, 0.114 blue of the kit's B, G, R, A pixels.
bool MakeGrey(const PLBmp& bmp, CFaceDetect::CImage& grey) {
    const int w = bmp.GetWidth(), h = bmp.GetHeight();
    grey.Create(w, h, 8);
    std::vector<Ipp8u> rgba(static_cast<std::size_t>(w) * 4);
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* src = bmp.GetLine(h - 1 - r);
        Ipp8u* dst = grey.pixels + static_cast<std::size_t>(r) * grey.Step();
        // 8-bit pixels are taken as grey levels directly, without looking at the palette.
        if (bmp.GetBitsPerPixel() == 8) {
            std::memcpy(dst, src, static_cast<std::size_t>(w));
            continue;
        }
        // Swaps blue and red, because the IPP conversion applies its weights in R, G, B order.
        for (int x = 0; x < w; ++x) {
            rgba[4 * x] = src[4 * x + 2];
            rgba[4 * x + 1] = src[4 * x + 1];
            rgba[4 * x + 2] = src[4 * x];
            rgba[4 * x + 3] = 255;
        }
        if (CCPU::ippiRGBToGray_8u_AC4C1R(rgba.data(), w * 4, dst, grey.Step(), {w, 1}) !=
            ippStsNoErr)
            return false;
    }
    return true;
}

// Edge map of the scaled image into mask; FALSE when the operator is unknown
// or a step fails.
bool EdgeMask(const CFaceDetect::CImage& scaled, IppiSize size, int op, Ipp8u* mask, int maskStep,
              IppiSize roi) {
    CFaceDetect::CImage dx(size.width, size.height, 0x110), dy(size.width, size.height, 0x110);
    CFaceDetect::CImage edges(size.width, size.height, 8);
    Ipp8u buffer[64];
    float low = 0, high = 0;
    IppStatus sx = ippStsNoErr, sy = ippStsNoErr;
    auto* px = dx.As<Ipp16s>();
    auto* py = dy.As<Ipp16s>();
    if (op == 0 || op == 1) {
        const IppiMaskSize m = op == 0 ? ippMskSize3x3 : ippMskSize5x5;
        // The thresholds follow the size of the kernels: the absolute weights of a 5x5 Sobel add
        // up to 12 times those of a 3x3, hence 96 and 288 against 8 and 24. Scharr's add up to 4
        // times as much, hence 32 and 96 below.
        low = op == 0 ? 8.0f : 96.0f;
        high = op == 0 ? 24.0f : 288.0f;
        sx = CCPU::ippiFilterSobelNegVertBorder_8u16s_C1R(
            scaled.pixels, scaled.Step(), px, dx.Step(), size, m, ippBorderRepl, 0, buffer);
        sy = CCPU::ippiFilterSobelHorizBorder_8u16s_C1R(scaled.pixels, scaled.Step(), py, dy.Step(),
                                                        size, m, ippBorderRepl, 0, buffer);
    } else if (op == 2) {
        low = 32.0f;
        high = 96.0f;
        sx = CCPU::ippiFilterScharrVertBorder_8u16s_C1R(scaled.pixels, scaled.Step(), px, dx.Step(),
                                                        size, ippBorderRepl, 0, buffer);
        sy = CCPU::ippiFilterScharrHorizBorder_8u16s_C1R(scaled.pixels, scaled.Step(), py,
                                                         dy.Step(), size, ippBorderRepl, 0, buffer);
    } else {
        return false;
    }
    if (sx != ippStsNoErr || sy != ippStsNoErr)
        return false;
    if (CCPU::ippiCanny_16s8u_C1R(px, dx.Step(), py, dy.Step(), edges.pixels, edges.Step(), size,
                                  low, high, buffer) != ippStsNoErr)
        return false;
    // The mask has one byte per window position, so only the roi part of the edge map is copied;
    // the byte at x, y decides about the window that starts there.
    for (int y = 0; y < roi.height; ++y)
        std::memcpy(mask + static_cast<std::size_t>(y) * maskStep,
                    edges.pixels + static_cast<std::size_t>(y) * edges.Step(),
                    static_cast<std::size_t>(roi.width));
    return true;
}

void FillMask(Ipp8u* mask, int step, IppiSize roi, Ipp8u v) {
    for (int y = 0; y < roi.height; ++y)
        std::memset(mask + static_cast<std::size_t>(y) * step, v,
                    static_cast<std::size_t>(roi.width));
}

void PruneRows(Ipp8u* mask, int step, IppiSize roi, int param) {
    // Of each param + 1 rows the last one stays: param 2 keeps rows 2, 5, 8 and so on. A param of
    // roi.height or more would clear the whole mask, so it is ignored.
    if (param <= 0 || param >= roi.height)
        return;
    for (int y = 0; y < roi.height; ++y)
        if (y % (param + 1) < param)
            std::memset(mask + static_cast<std::size_t>(y) * step, 0,
                        static_cast<std::size_t>(roi.width));
}

void PruneColumns(Ipp8u* mask, int step, IppiSize roi, int param) {
    // The same pattern across a row: param 1 keeps columns 1, 3, 5. Together with PruneRows this
    // leaves about a quarter of the positions.
    if (param <= 0 || param >= roi.width)
        return;
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* row = mask + static_cast<std::size_t>(y) * step;
        for (int x = 0; x < roi.width; ++x)
            if (x % (param + 1) < param)
                row[x] = 0;
    }
}

}  // namespace

// Gives -1 when the cascade is not loaded, the grey copy fails or an IPP step of the scan fails,
// else the size of the list, including entries it held before. Rectangles are appended only after
// the last scale, so a failure leaves the list unchanged.
int CFaceDetect::DetectWith(CClassifier& cascade, PLBmp* picture, std::vector<RECT>& list,
                            int minSize, int maxSize, int minNeighbours, float distance,
                            float sizeRatio, float scaleStep, int pruneMode, int pruneParam) {
    const int count = static_cast<int>(list.size());
    if (!cascade.IsLoaded())
        return -1;
    if (!picture || picture->GetWidth() <= 0 || picture->GetHeight() <= 0)
        return count;
    const int bpp = picture->GetBitsPerPixel();
    if (bpp != 8 && bpp != 32)
        return count;
    const int pw0 = picture->GetWidth(), ph0 = picture->GetHeight();
    const int W = cascade.m_windowWidth, H = cascade.m_windowHeight, b = cascade.m_border;
    if (minSize <= 0)
        minSize = W;
    if (maxSize <= 0)
        maxSize = pw0;
    // s is the number of picture pixels per window pixel: a minSize of 40 with a window 20 wide
    // starts at 2, on a picture shrunk to half.
    double s = W > 0 ? static_cast<double>(minSize) / W : 1.0;
    // Faces smaller than the window mean enlarging the picture; at most
    // twice, so the work images stay within four times its size.
    s = std::max(s, 0.5);
    // A step of 1 or less would keep s from growing, and the scale loop might not end.
    if (scaleStep <= 1.0f)
        scaleStep = 1.1f;
    // Counts the windows that fit side by side: 640 by 480 with a 20 by 20 window gives 24 * 32 =
    // 768. It is 0 for a picture smaller than the window, which ends the search below.
    const int clusterCapacity = (ph0 / H) * (pw0 / W);
    const int memberCapacity = static_cast<int>(distance * distance * maxSize / minSize);
    if (clusterCapacity <= 0 || memberCapacity <= 0)
        return count;
    // The scaled picture must exceed the window by more than 5 pixels both ways, and the face size
    // f * W must stay below maxSize. For 640 by 480, a 20 by 20 window and maxSize 640, the height
    // is the first to fail, at f = 19.2.
    auto scaleFits = [&](double f) {
        return pw0 / f > W + 5 && ph0 / f > H + 5 && maxSize > f * W;
    };
    if (!scaleFits(s))
        return count;

    CImage grey;
    if (!MakeGrey(*picture, grey))
        return -1;
    // Sized once for the first (largest) scale and reused for the smaller ones.
    const int sw0 = static_cast<int>(pw0 / s), sh0 = static_cast<int>(ph0 / s);
    CImage scaled(sw0, sh0, 8);
    // An integral image has one row and one column more than its source, so these must be larger
    // than the scaled picture.
    CImage integral(sw0 + 2, sh0 + 2, 0x120), squares(sw0 + 2, sh0 + 2, 0x240);
    CImage norm(sw0, sh0, 0x220), mask(sw0, sh0, 8);
    CCluster clusters(clusterCapacity, memberCapacity, distance, sizeRatio);
    const int cw = std::max(cascade.m_maxWidth, W), ch = std::max(cascade.m_maxHeight, H);

    for (; scaleFits(s); s *= scaleStep) {
        const IppiSize size{static_cast<int>(pw0 / s), static_cast<int>(ph0 / s)};
        if (size.width > sw0 || size.height > sh0)
            break;  // only rounding could get here
        if (CCPU::ippiResize_8u_C1R(grey.pixels, {pw0, ph0}, grey.Step(), {0, 0, pw0, ph0},
                                    scaled.pixels, scaled.Step(), size, 1.0 / s, 1.0 / s,
                                    IPPI_INTER_LANCZOS) != ippStsNoErr)
            return -1;
        // The start value is added to each entry of the integral image and cancels out in
        // rectangle sums, which are differences of entries.
        if (CCPU::ippiSqrIntegral_8u32s64f_C1R(scaled.pixels, scaled.Step(), integral.As<Ipp32s>(),
                                               integral.Step(), squares.As<Ipp64f>(),
                                               squares.Step(), size, -16777216, 0.0) != ippStsNoErr)
            return -1;
        // Positions where the whole window and the largest classifier fit: a width of 100 and an
        // extent of 20 leave 81.
        const IppiSize roi{size.width - cw + 1, size.height - ch + 1};
        if (roi.width <= 0 || roi.height <= 0)
            break;
        // norm receives the deviation of the pixels inside each window's border; the stages scale
        // their thresholds by it, which evens out contrast.
        if (CCPU::ippiRectStdDev_32s32f_C1R(
                integral.As<Ipp32s>(), integral.Step(), squares.As<Ipp64f>(), squares.Step(),
                norm.As<Ipp32f>(), norm.Step(), roi, {b, b, W - 2 * b, H - 2 * b}) != ippStsNoErr)
            return -1;
        // Nonzero marks a candidate position. Pruning clears some before the stages run, trading
        // possible hits for speed.
        FillMask(mask.pixels, mask.Step(), roi, 255);
        switch (pruneMode) {
            case 1:
                PruneRows(mask.pixels, mask.Step(), roi, pruneParam);
                break;
            case 2:
                PruneColumns(mask.pixels, mask.Step(), roi, pruneParam);
                break;
            case 3:
                PruneColumns(mask.pixels, mask.Step(), roi, pruneParam);
                PruneRows(mask.pixels, mask.Step(), roi, pruneParam);
                break;
            case 4:
                // Without an edge map this scale is searched in full instead of being given up.
                if (!EdgeMask(scaled, size, pruneParam, mask.pixels, mask.Step(), roi))
                    FillMask(mask.pixels, mask.Step(), roi, 255);
                break;
            default:
                break;
        }
        int positive = roi.width * roi.height;
        // Each stage looks at positions still set in the mask and clears those it rejects, so the
        // later stages have less to do.
        for (const auto& stage : cascade.m_stages) {
            if (CCPU::ippiApplyHaarClassifier_32s32f_C1R(
                    integral.As<Ipp32s>(), integral.Step(), norm.As<Ipp32f>(), norm.Step(),
                    mask.pixels, mask.Step(), roi, &positive, stage.threshold,
                    stage.handle) != ippStsNoErr)
                return -1;
            if (positive == 0)
                break;
        }
        if (positive == 0)
            continue;
        for (int y = 0; y < roi.height; ++y) {
            const Ipp8u* row = mask.pixels + static_cast<std::size_t>(y) * mask.Step();
            // Turns a position into a centre in picture pixels: at s = 2 with a 20 wide window, x
            // = 30 gives 2 * (30 + 10) = 80 and a size of 40. The y values still count from the
            // bottom.
            for (int x = 0; x < roi.width; ++x)
                if (row[x])
                    clusters.Add(static_cast<int>(s * (x + W / 2)),
                                 static_cast<int>(s * (y + H / 2)), static_cast<int>(s * W));
        }
    }

    // minNeighbours applies to this first grouping only. The second one joins means that lie close
    // together, such as those of clusters that grew side by side, and keeps even single ones.
    const auto first = clusters.Means(minNeighbours);
    CCluster merged(static_cast<int>(first.size()), memberCapacity, distance, sizeRatio);
    for (const auto& m : first)
        merged.Add(m.x, m.y, m.size);
    for (const auto& m : merged.Means(1)) {
        // The mean is a centre, so half the size leads back to the corner. A square that sticks
        // out at the right or the top of the picture is dropped, not cut.
        const int o = m.size;
        const int left = m.x - o / 2;
        const int bottomUpTop = m.y - o / 2;
        if (left + o <= pw0 && bottomUpTop + o <= ph0)
            list.push_back({left, ph0 - bottomUpTop - o - 1, left + o, ph0 - bottomUpTop - 1});
    }
    return static_cast<int>(list.size());
}

int CFaceDetect::Detect(PLBmp* picture, std::vector<RECT>& list, int minSize, int /*minSize2*/,
                        int maxSize, int /*maxSize2*/, int minNeighbours, float distance,
                        float sizeRatio, float scaleStep, int pruneMode, int pruneParam) {
    // Loaded at first use and kept to the end; a failed load is tried again
    // on the next call. The lock keeps two first callers from loading twice.
    static CClassifier cascade;
    static std::mutex loading;
    {
        std::lock_guard<std::mutex> lock(loading);
        if (!cascade.IsLoaded()) {
            std::string path;
            if (!GetAppFolder(9, path) || !cascade.Load(path.c_str()))
                return -1;
        }
    }
    // The search runs outside the lock, so callers do not wait for each other's scans; DetectWith
    // only reads the cascade and keeps its work images and clusters local.
    return DetectWith(cascade, picture, list, minSize, maxSize, minNeighbours, distance, sizeRatio,
                      scaleStep, pruneMode, pruneParam);
}

CFaceDetect& GetFaceDetect() {
    static CFaceDetect detector;
    return detector;
}
