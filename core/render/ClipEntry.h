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

// One key in user units: a moment of the slide (0..1), the easing of the
// stretch after it, the offset of the picture's centre in fractions of the
// frame, the zoom (1 = fitted), the rotation in half turns and the opacity.
struct UserKey {
    double time = 0;
    int easing = 0;
    double position[2] = {0, 0};
    double scale[2] = {1, 1};
    double rotation = 0;
    double opacity = 1;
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
    BOOL RemoveKey(int index);
    // Converts every key again, from the last when backward.
    BOOL Reconvert(BOOL backward);

    BOOL SetFrameCount(int n) override;
    BOOL SetCrop(double cx, double cy, double w, double h) override;
    BOOL SetOrientation(int code) override;
    BOOL SetFit(int mode) override;

    int KeyCount() const { return int(m_times.size()); }
    UserKey GetKey(int index) const;
    CClipPZBase* GetPZPipeline() const { return m_pz; }
    // Slide frame of a key time.
    int FrameOf(double time) const { return int((m_frameCount - 1) * time + 0.5); }

private:
    BOOL ConvertAll();
    void MakeKeys(int frame, int easing, const double position[2], const double scale[2],
                  double rotation, double opacity, CClipPZBase::PairKey* p, CClipPZBase::PairKey* s,
                  CClipPZBase::ValueKey* r, CClipPZBase::ValueKey* o) const;

    CClipPZBase* m_pz;
    std::vector<double> m_times;
    std::vector<int> m_easings;
    std::vector<KeyPair> m_positions;
    std::vector<KeyPair> m_scales;
    std::vector<double> m_rotations;
    std::vector<double> m_opacities;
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
