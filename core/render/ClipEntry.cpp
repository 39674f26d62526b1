/*
 * Keeps a clip's times and keys in user units and hands them to its pipeline as frame numbers. The
 * base entry converts the start and end times; the key frame entry gives a changed key to the
 * pipeline first and records it in m_keys only when that succeeds, so the two stay in step. When
 * the frame count, crop, orientation or fit changes, the recorded keys are sent through the
 * pipeline again. The picture and video entries own the source and pipeline that their bases point
 * to.
 */
#include "core/render/ClipEntry.h"

#include <algorithm>

CIntClipPipeline::CIntClipPipeline(CFrameSrc* source, CClipPipeline* pipeline, const int size[2],
                                   int frameCount)
    : m_source(source), m_pipeline(pipeline), m_size{size[0], size[1]}, m_frameCount(frameCount) {}

CIntClipPipeline::~CIntClipPipeline() = default;

// The times stay and only their frames are worked out again. SetStart and SetEnd read
// m_frameCount, so it has to be stored before they run.
BOOL CIntClipPipeline::SetFrameCount(int n) {
    m_frameCount = n;
    SetStart(m_startTime);
    SetEnd(m_endTime);
    return TRUE;
}

// Rounds to the nearest frame, with time 1 on the last frame: of 100 frames, time 0.5 gives
// int(49.5 + 0.5) = 50.
void CIntClipPipeline::SetStart(double time) {
    m_startTime = time;
    m_pipeline->SetStartFrame(int(time * (m_frameCount - 1) + 0.5));
}

// The frame is rounded as in SetStart, then 1 is added because the end is exclusive: of 100
// frames, time 1 is frame 99 and the end becomes 100.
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

// FALSE tells the caller that this kind of clip has no such setting; the picture entry overrides
// this one and the video entry the next.
BOOL CIntClipPipeline::SetAdjust(int, double, double) {
    return FALSE;
}

BOOL CIntClipPipeline::SetVideoRange(double, double, double, double, int, int) {
    return FALSE;
}

CIntKFStore::CIntKFStore(CFrameSrc* source, CClipPZBase* pipeline, const int size[2],
                         int frameCount)
    : CIntClipPipeline(source, pipeline, size, frameCount), m_pz(pipeline) {}

void CIntKFStore::MakeKeys(const UserKey& key, int frame, CClipPZBase::PairKey* p,
                           CClipPZBase::PairKey* s, CClipPZBase::ValueKey* r,
                           CClipPZBase::ValueKey* o) {
    // The conversion to internal units gives the opacity its linear easing.
    *p = CClipPZBase::PairKey{frame, key.easing, key.position};
    *s = CClipPZBase::PairKey{frame, key.easing, key.scale};
    *r = CClipPZBase::ValueKey{frame, key.easing, key.rotation};
    *o = CClipPZBase::ValueKey{frame, key.easing, key.opacity};
}

// The start and end are set before the tracks are built. If building fails, they keep these new
// values and m_keys stays empty.
BOOL CIntKFStore::ResetKeys() {
    m_keys.clear();
    SetStart(0);
    SetEnd(1);
    UserKey first, last;  // centred, fitted, opaque
    last.time = 1;
    std::vector<CClipPZBase::PairKey> p(2), s(2);
    std::vector<CClipPZBase::ValueKey> r(2), o(2);
    MakeKeys(first, 0, &p[0], &s[0], &r[0], &o[0]);
    MakeKeys(last, m_frameCount - 1, &p[1], &s[1], &r[1], &o[1]);
    if (!m_pz->BuildTracks(p, s, r, o))
        return FALSE;
    m_keys = {first, last};
    return TRUE;
}

BOOL CIntKFStore::ReplaceKey(int index, double time, int easing, const double position[2],
                             const double scale[2], double rotation, double opacity) {
    return ReplaceKey(index, UserKey{time, easing, KeyPair{position[0], position[1]},
                                     KeyPair{scale[0], scale[1]}, rotation, opacity});
}

BOOL CIntKFStore::InsertKey(int index, double time, int easing, const double position[2],
                            const double scale[2], double rotation, double opacity) {
    return InsertKey(index, UserKey{time, easing, KeyPair{position[0], position[1]},
                                    KeyPair{scale[0], scale[1]}, rotation, opacity});
}

// Also moves the clip's limits with its outer keys. FrameOf rounds as SetStart does, so the first
// key lies on the start frame and the last key just before the exclusive end. A single key is both
// first and last and sets both.
BOOL CIntKFStore::ReplaceKey(int index, const UserKey& key) {
    CClipPZBase::PairKey p, s;
    CClipPZBase::ValueKey r, o;
    MakeKeys(key, FrameOf(key.time), &p, &s, &r, &o);
    if (!m_pz->ReplaceKey(index, p, s, r, o))
        return FALSE;
    const std::size_t i = std::size_t(index);
    if (i < m_keys.size())
        m_keys[i] = key;
    if (index == 0)
        SetStart(key.time);
    if (i + 1 == m_keys.size())
        SetEnd(key.time);
    return TRUE;
}

BOOL CIntKFStore::InsertKey(int index, const UserKey& key) {
    CClipPZBase::PairKey p, s;
    CClipPZBase::ValueKey r, o;
    MakeKeys(key, FrameOf(key.time), &p, &s, &r, &o);
    if (!m_pz->InsertKey(index, p, s, r, o))
        return FALSE;
    // The new key goes after key index, at most at the end of the list: with 2 keys, index 0
    // inserts at 1 and index 1 appends at 2.
    const std::size_t at = std::min(m_keys.size(), std::size_t(index) + 1);
    m_keys.insert(m_keys.begin() + std::ptrdiff_t(at), key);
    return TRUE;
}

BOOL CIntKFStore::RemoveKey(int index) {
    if (!m_pz->RemoveKey(index))
        return FALSE;
    if (std::size_t(index) < m_keys.size())
        m_keys.erase(m_keys.begin() + index);
    return TRUE;
}

// An index out of range gives a default key, which looks like a real centred and opaque one;
// compare with KeyCount first where that matters.
UserKey CIntKFStore::GetKey(int index) const {
    if (index < 0 || std::size_t(index) >= m_keys.size())
        return UserKey{};
    return m_keys[std::size_t(index)];
}

// Stops at the first key the pipeline refuses: the keys already visited have their new values, the
// others keep their old ones.
BOOL CIntKFStore::Reconvert(BOOL backward) {
    const int n = int(m_keys.size());
    for (int step = 0; step < n; ++step) {
        const int i = backward ? n - 1 - step : step;
        // A copy: ReplaceKey writes the entry it reads from.
        const UserKey k = m_keys[std::size_t(i)];
        if (!ReplaceKey(i, k))
            return FALSE;
    }
    return TRUE;
}

BOOL CIntKFStore::SetFrameCount(int n) {
    // Read before the base call, which overwrites m_frameCount. Example of the order below: keys
    // at times 0, 0.5 and 1 go from 101 to 201 frames, so 0, 50, 100 become 0, 100, 200. Going
    // forward, the middle key would land on 100 while the last key is still there.
    const int old = m_frameCount;
    CIntClipPipeline::SetFrameCount(n);
    // Going backward while the frames grow keeps each key's new frame below
    // the already moved frame of the key after it.
    return Reconvert(n >= old);
}

BOOL CIntKFStore::ConvertAll() {
    return Reconvert(FALSE);
}

// The keys are converted even when the pipeline refuses the crop, since ConvertAll stands first in
// the &&; the result still reports the refusal. SetOrientation and SetFit work the same way. The
// key frames don't move here, so the forward order of ConvertAll will do.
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

// The base receives the addresses of members that are not constructed yet, so the base
// constructors may only store them, as they do. m_image is declared before m_pipe and so exists
// when m_pipe is built on it.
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
