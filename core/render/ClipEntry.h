#pragma once

// The clip entries of a slide layer. CIntClipPipeline is the base of every
// entry (the layers name it CSlideClipsBase::CIntClipPipeline); CIntKFStore
// is the entry of the pan-and-zoom layer (CSlideClipsPZ::CIntKFStore), which
// keeps its clip's key frames in user units so that they can be converted
// again whenever the slide's frame count or the clip's geometry changes.
//
// Entries are used by the user-interface thread; the layer's worker thread
// only draws their pipelines. The key lists have no lock; the tracks they
// feed are locked (a layer's lock comes before a track's).

#include <vector>

#include "core/render/ClipPipeline.h"
#include "core/render/FrameSrc.h"

class CIntClipPipeline {
public:
    CIntClipPipeline(CFrameSrc* source, CClipPipeline* pipeline, const int size[2], int frameCount);
    virtual ~CIntClipPipeline();
    CIntClipPipeline(const CIntClipPipeline&) = delete;
    CIntClipPipeline& operator=(const CIntClipPipeline&) = delete;

    // The slide's length in frames; the clip's frames follow its times.
    virtual BOOL SetFrameCount(int n);
    // Times as fractions of the slide; the end frame is exclusive.
    virtual void SetStart(double time);
    virtual void SetEnd(double time);
    virtual BOOL SetCrop(double cx, double cy, double w, double h);
    virtual BOOL SetOrientation(int code);
    virtual BOOL SetFit(int mode);
    virtual BOOL SetAdjust(int autoLevels, double brightness, double contrast);
    virtual BOOL SetVideoRange(double start, double end, double offset, double duration, int loop,
                               int extra);

    BOOL IsActiveAt(int frame) const { return m_pipeline->IsActiveAt(frame); }
    CFrameSrc* GetSource() const { return m_source; }
    CClipPipeline* GetPipeline() const { return m_pipeline; }
    int GetFrameCount() const { return m_frameCount; }
    double GetStartTime() const { return m_startTime; }
    double GetEndTime() const { return m_endTime; }

protected:
    // Both are members of the derived entry.
    CFrameSrc* m_source;
    CClipPipeline* m_pipeline;
    int m_size[2];
    int m_frameCount;
    double m_startTime = 0;
    double m_endTime = -1;
};

class CIntKFStore : public CIntClipPipeline {
public:
    CIntKFStore(CFrameSrc* source, CClipPZBase* pipeline, const int size[2], int frameCount);

    // Two keys at times 0 and 1: the clip covers the slide, centred and fitted.
    BOOL ResetKeys();
    BOOL ReplaceKey(int index, double time, int easing, const double position[2],
                    const double scale[2], double rotation, double opacity);
    // The new key follows key index.
    BOOL InsertKey(int index, double time, int easing, const double position[2],
                   const double scale[2], double rotation, double opacity);
    BOOL ReplaceKey(int index, const UserKey& key);
    BOOL InsertKey(int index, const UserKey& key);
    BOOL RemoveKey(int index);
    // Converts every key again, from the last when backward.
    BOOL Reconvert(BOOL backward);

    BOOL SetFrameCount(int n) override;
    BOOL SetCrop(double cx, double cy, double w, double h) override;
    BOOL SetOrientation(int code) override;
    BOOL SetFit(int mode) override;

    int KeyCount() const { return int(m_keys.size()); }
    UserKey GetKey(int index) const;
    CClipPZBase* GetPZPipeline() const { return m_pz; }
    // Slide frame of a key time.
    int FrameOf(double time) const { return int((m_frameCount - 1) * time + 0.5); }

private:
    BOOL ConvertAll();
    // The key at frame for each of the four tracks, still in user units.
    static void MakeKeys(const UserKey& key, int frame, CClipPZBase::PairKey* p,
                         CClipPZBase::PairKey* s, CClipPZBase::ValueKey* r,
                         CClipPZBase::ValueKey* o);

    CClipPZBase* m_pz;
    // In key order, as given: converted again when the frame count or the
    // geometry changes.
    std::vector<UserKey> m_keys;
};

// A picture clip of the pan-and-zoom layer: contain fit, centred.
class CIntKFStoreImg : public CIntKFStore {
public:
    CIntKFStoreImg(int frameCount, const int size[2], int bottomUp, double pixelAspect);
    BOOL SetAdjust(int autoLevels, double brightness, double contrast) override;

    CFrameSrcImage& Source() { return m_image; }
    CClipPZImage& Pipeline() { return m_pipe; }

private:
    CFrameSrcImage m_image;
    CClipPZImage m_pipe;
};

// A video clip of the pan-and-zoom layer.
class CIntKFStoreVid : public CIntKFStore {
public:
    CIntKFStoreVid(int frameCount, const int size[2], int bottomUp, double pixelAspect);
    BOOL SetVideoRange(double start, double end, double offset, double duration, int loop,
                       int extra) override;

    CFrameSrcVideo& Source() { return m_video; }
    CClipPZVideo& Pipeline() { return m_pipe; }

private:
    CFrameSrcVideo m_video;
    CClipPZVideo m_pipe;
};
