#include "core/render/ClipEntry.h"

#include <algorithm>

CIntClipPipeline::CIntClipPipeline(CFrameSrc* source, CClipPipeline* pipeline, const int size[2],
                                   int frameCount)
    : m_source(source), m_pipeline(pipeline), m_size{size[0], size[1]}, m_frameCount(frameCount) {}

CIntClipPipeline::~CIntClipPipeline() = default;

BOOL CIntClipPipeline::SetFrameCount(int n) {
    m_frameCount = n;
    SetStart(m_startTime);
    SetEnd(m_endTime);
    return TRUE;
}

void CIntClipPipeline::SetStart(double time) {
    m_startTime = time;
    m_pipeline->SetStartFrame(int(time * (m_frameCount - 1) + 0.5));
}

void CIntClipPipeline::SetEnd(double time) {
    m_endTime = time;
    m_pipeline->SetEndFrame(int(time * (m_frameCount - 1) + 0.5) + 1);
}

BOOL CIntClipPipeline::SetCrop(double cx, double cy, double w, double h) {
    return m_pipeline->SetCrop(cx, cy, w, h);
}

BOOL CIntClipPipeline::SetOrientation(int code) {
    return m_pipeline->SetOrientation(code);
}

BOOL CIntClipPipeline::SetFit(int mode) {
    return m_pipeline->SetFit(mode, 0);
}

BOOL CIntClipPipeline::SetAdjust(int, double, double) {
    return FALSE;
}

BOOL CIntClipPipeline::SetVideoRange(double, double, double, double, int, int) {
    return FALSE;
}

CIntKFStore::CIntKFStore(CFrameSrc* source, CClipPZBase* pipeline, const int size[2],
                         int frameCount)
    : CIntClipPipeline(source, pipeline, size, frameCount), m_pz(pipeline) {}

void CIntKFStore::MakeKeys(int frame, int easing, const double position[2], const double scale[2],
                           double rotation, double opacity, CClipPZBase::PairKey* p,
                           CClipPZBase::PairKey* s, CClipPZBase::ValueKey* r,
                           CClipPZBase::ValueKey* o) const {
    *p = CClipPZBase::PairKey{frame, easing, KeyPair{position[0], position[1]}};
    *s = CClipPZBase::PairKey{frame, easing, KeyPair{scale[0], scale[1]}};
    *r = CClipPZBase::ValueKey{frame, easing, rotation};
    *o = CClipPZBase::ValueKey{frame, 0, opacity};
}

BOOL CIntKFStore::ResetKeys() {
    m_times.clear();
    m_easings.clear();
    m_positions.clear();
    m_scales.clear();
    m_rotations.clear();
    m_opacities.clear();
    SetStart(0);
    SetEnd(1);
    const double position[2] = {0, 0}, scale[2] = {1, 1};
    std::vector<CClipPZBase::PairKey> p(2), s(2);
    std::vector<CClipPZBase::ValueKey> r(2), o(2);
    MakeKeys(0, 0, position, scale, 0, 1, &p[0], &s[0], &r[0], &o[0]);
    MakeKeys(m_frameCount - 1, 0, position, scale, 0, 1, &p[1], &s[1], &r[1], &o[1]);
    if (!m_pz->BuildTracks(p, s, r, o))
        return FALSE;
    m_times = {0, 1};
    m_easings = {0, 0};
    m_positions = {KeyPair{0, 0}, KeyPair{0, 0}};
    m_scales = {KeyPair{1, 1}, KeyPair{1, 1}};
    m_rotations = {0, 0};
    m_opacities = {1, 1};
    return TRUE;
}

BOOL CIntKFStore::ReplaceKey(int index, double time, int easing, const double position[2],
                             const double scale[2], double rotation, double opacity) {
    CClipPZBase::PairKey p, s;
    CClipPZBase::ValueKey r, o;
    MakeKeys(FrameOf(time), easing, position, scale, rotation, opacity, &p, &s, &r, &o);
    if (!m_pz->ReplaceKey(index, p, s, r, o))
        return FALSE;
    const std::size_t i = std::size_t(index);
    if (i < m_times.size()) {
        m_times[i] = time;
        m_easings[i] = easing;
        m_positions[i] = KeyPair{position[0], position[1]};
        m_scales[i] = KeyPair{scale[0], scale[1]};
        m_rotations[i] = rotation;
        m_opacities[i] = opacity;
    }
    if (index == 0)
        SetStart(time);
    if (i + 1 == m_times.size())
        SetEnd(time);
    return TRUE;
}

BOOL CIntKFStore::InsertKey(int index, double time, int easing, const double position[2],
                            const double scale[2], double rotation, double opacity) {
    CClipPZBase::PairKey p, s;
    CClipPZBase::ValueKey r, o;
    MakeKeys(FrameOf(time), easing, position, scale, rotation, opacity, &p, &s, &r, &o);
    if (!m_pz->InsertKey(index, p, s, r, o))
        return FALSE;
    auto after = [index](auto& list, auto value) {
        const std::size_t at = std::min(list.size(), std::size_t(index) + 1);
        list.insert(list.begin() + std::ptrdiff_t(at), value);
    };
    after(m_times, time);
    after(m_easings, easing);
    after(m_positions, KeyPair{position[0], position[1]});
    after(m_scales, KeyPair{scale[0], scale[1]});
    after(m_rotations, rotation);
    after(m_opacities, opacity);
    return TRUE;
}

BOOL CIntKFStore::RemoveKey(int index) {
    if (!m_pz->RemoveKey(index))
        return FALSE;
    auto drop = [index](auto& list) {
        if (std::size_t(index) < list.size())
            list.erase(list.begin() + index);
    };
    drop(m_times);
    drop(m_easings);
    drop(m_positions);
    drop(m_scales);
    drop(m_rotations);
    drop(m_opacities);
    return TRUE;
}

UserKey CIntKFStore::GetKey(int index) const {
    UserKey k;
    const std::size_t i = std::size_t(index);
    if (index < 0 || i >= m_times.size())
        return k;
    k.time = m_times[i];
    k.easing = m_easings[i];
    k.position[0] = m_positions[i].x;
    k.position[1] = m_positions[i].y;
    k.scale[0] = m_scales[i].x;
    k.scale[1] = m_scales[i].y;
    k.rotation = m_rotations[i];
    k.opacity = m_opacities[i];
    return k;
}

BOOL CIntKFStore::Reconvert(BOOL backward) {
    const int n = int(m_times.size());
    for (int step = 0; step < n; ++step) {
        const int i = backward ? n - 1 - step : step;
        // Copies: ReplaceKey writes the lists it reads from.
        const UserKey k = GetKey(i);
        if (!ReplaceKey(i, k.time, k.easing, k.position, k.scale, k.rotation, k.opacity))
            return FALSE;
    }
    return TRUE;
}

BOOL CIntKFStore::SetFrameCount(int n) {
    const int old = m_frameCount;
    CIntClipPipeline::SetFrameCount(n);
    // Going backward while the frames grow keeps each key's new frame below
    // the already moved frame of the key after it.
    return Reconvert(n >= old);
}

BOOL CIntKFStore::ConvertAll() {
    return Reconvert(FALSE);
}

BOOL CIntKFStore::SetCrop(double cx, double cy, double w, double h) {
    const BOOL ok = CIntClipPipeline::SetCrop(cx, cy, w, h);
    return ConvertAll() && ok;
}

BOOL CIntKFStore::SetOrientation(int code) {
    const BOOL ok = CIntClipPipeline::SetOrientation(code);
    return ConvertAll() && ok;
}

BOOL CIntKFStore::SetFit(int mode) {
    const BOOL ok = CIntClipPipeline::SetFit(mode);
    return ConvertAll() && ok;
}

CIntKFStoreImg::CIntKFStoreImg(int frameCount, const int size[2], int bottomUp, double pixelAspect)
    : CIntKFStore(&m_image, &m_pipe, size, frameCount),
      m_pipe(size, bottomUp, pixelAspect, &m_image, 1, 0, 0) {}

BOOL CIntKFStoreImg::SetAdjust(int autoLevels, double brightness, double contrast) {
    return m_image.SetAdjust(autoLevels, brightness, contrast);
}

CIntKFStoreVid::CIntKFStoreVid(int frameCount, const int size[2], int bottomUp, double pixelAspect)
    : CIntKFStore(&m_video, &m_pipe, size, frameCount),
      m_pipe(size, bottomUp, pixelAspect, &m_video, 1, 0, 0) {}

BOOL CIntKFStoreVid::SetVideoRange(double start, double end, double offset, double duration,
                                   int loop, int extra) {
    return m_video.SetVideoRange(start, end, offset, duration, loop, extra);
}
