#pragma once

// The drawing chain of one clip: a frame source placed on a transparent
// canvas of the output's size by an affine warp, optionally over a soft drop
// shadow, ready to be composited over what lies below.
//
// A pipeline has no lock of its own: its layer's worker thread draws it
// under the layer's lock, and its setters run on the user-interface thread,
// followed by the layer's redraw. Only the key-frame tracks are locked.

#include <memory>
#include <vector>

#include "core/render/ClipCanvas.h"
#include "core/render/ClipGeometry.h"
#include "core/render/FrameSrc.h"
#include "core/render/KeyTrack.h"
#include "platform/win/Types.h"
#include "util/ImageView.h"

class CClipPipeline {
public:
    CClipPipeline(const int size[2], int bottomUp, double pixelAspect, CFrameSrc* source,
                  int fitMode, int fitRef, int alignMode);
    virtual ~CClipPipeline();
    CClipPipeline(const CClipPipeline&) = delete;
    CClipPipeline& operator=(const CClipPipeline&) = delete;

    void SetStartFrame(int frame) { m_start = frame; }
    void SetEndFrame(int frame) { m_end = frame; }  // exclusive
    int GetStartFrame() const { return m_start; }
    int GetEndFrame() const { return m_end; }
    BOOL IsActiveAt(int frame) const { return m_start <= frame && frame < m_end; }

    BOOL SetCrop(double cx, double cy, double w, double h);
    BOOL SetOrientation(int code);
    BOOL SetFit(int mode, int ref);
    BOOL SetAlign(int mode);
    BOOL UpdateGeometry();
    // Rebuilds the shadow from the source's current picture; FALSE (and no
    // shadow) when the source cannot make one.
    BOOL SetShadow(BOOL on);
    BOOL SetOverlayFiles(const char* frameFile, const char* maskFile);
    void DestroyShadow();

    CFrameSrc* GetSource() const { return m_source; }
    CClipCanvas* GetCanvas() const { return m_canvas.get(); }
    CClipWarp* GetWarp() const { return m_warp.get(); }
    CClipGeometry* GetGeometry() const { return m_geometry.get(); }
    double GetPixelAspect() const { return m_pixelAspect; }
    CFrameSrcShadow* GetShadowSource() const { return m_shadowSource.get(); }
    CClipCanvas* GetShadowCanvas() const { return m_shadowCanvas.get(); }
    CClipWarp* GetShadowWarp() const { return m_shadowWarp.get(); }

protected:
    // The shadow's offset in pixels: a hundredth of the frame right and down.
    void ShadowOffset(double* dx, double* dy) const;

    int m_start = 0;
    int m_end = -1;
    CFrameSrc* m_source;
    std::unique_ptr<CClipCanvas> m_canvas;
    std::unique_ptr<CClipWarp> m_warp;
    std::unique_ptr<CClipGeometry> m_geometry;
    double m_pixelAspect;
    std::unique_ptr<CFrameSrcShadow> m_shadowSource;
    std::unique_ptr<CClipCanvas> m_shadowCanvas;
    std::unique_ptr<CClipWarp> m_shadowWarp;
    std::unique_ptr<CClipGeometry> m_shadowGeometry;
    // Generations of the two canvases when the picture was last laid over
    // its shadow in place: it is laid again only after either was redrawn,
    // so a semi-transparent picture is never laid over itself.
    unsigned m_mergedClip = 0, m_mergedShadow = 0;
    bool m_merged = false;
};

// A clip whose placement is set from outside (a multi-picture effect, the
// media clip).
class CClipAdjBase : public CClipPipeline {
public:
    CClipAdjBase(const int size[2], int bottomUp, double pixelAspect, CFrameSrc* source,
                 int fitMode, int fitRef, int alignMode);

    // out: the drawn canvas (with a shadow, the shadow canvas with the
    // picture over it), or null when the clip is not active at frame.
    virtual BOOL Draw(int frame, ImageView** out, RECT* dirty) = 0;

    // User units: fractions of the frame, 1 = fitted, half turns, 0..1.
    void SetPlacement(const double position[2], const double scale[2], double rotation,
                      double opacity);
    // In internal units (pixels, radians, 0..255).
    void GetInternalPlacement(double* x, double* y, double* sx, double* sy, double* rotation,
                              double* opacity) const;
    void SetInternalPlacement(double x, double y, double sx, double sy, double rotation,
                              double opacity);

protected:
    BOOL DrawStill(CFrameSrcImage* image, int frame, ImageView** out, RECT* dirty);
    BOOL DrawVideo(CFrameSrcVideo* video, int frame, ImageView** out, RECT* dirty);

    double m_x = 0, m_y = 0, m_sx = 1, m_sy = 1, m_rotation = 0, m_opacity = 255;

private:
    BOOL DrawClip(CFrameSrcImage* image, CFrameSrcVideo* video, int frame, ImageView** out,
                  RECT* dirty);
};

class CClipAdjImage : public CClipAdjBase {
public:
    CClipAdjImage(const int size[2], int bottomUp, double pixelAspect, CFrameSrcImage* source,
                  int fitMode, int fitRef, int alignMode);
    BOOL Draw(int frame, ImageView** out, RECT* dirty) override;

protected:
    CFrameSrcImage* m_image;
};

class CClipAdjVideo : public CClipAdjBase {
public:
    CClipAdjVideo(const int size[2], int bottomUp, double pixelAspect, CFrameSrcVideo* source,
                  int fitMode, int fitRef, int alignMode);
    BOOL Draw(int frame, ImageView** out, RECT* dirty) override;

protected:
    CFrameSrcVideo* m_video;
};

// A clip that moves by key frames: four tracks (position, scale, rotation,
// opacity) in internal units, counted in frames of the slide.
class CClipPZBase : public CClipPipeline {
public:
    using PairKey = TrackKey<KeyPair>;
    using ValueKey = TrackKey<double>;

    CClipPZBase(const int size[2], int bottomUp, double pixelAspect, CFrameSrc* source, int fitMode,
                int fitRef, int alignMode);

    // Draws the clip's canvas (and its shadow's) for frame; the layer
    // composites them. Opacity is multiplied by opacityFactor.
    virtual BOOL Draw(int frame, double opacityFactor) = 0;
    // As Draw, but the canvas gets the highlight frame instead of the picture.
    BOOL DrawHighlight(int frame);

    // User units in, internal units out; opacity always eases linearly.
    void ToInternalKeys(const PairKey& position, const PairKey& scale, const ValueKey& rotation,
                        const ValueKey& opacity, PairKey* outPosition, PairKey* outScale,
                        ValueKey* outRotation, ValueKey* outOpacity) const;
    BOOL BuildTracks(const std::vector<PairKey>& position, const std::vector<PairKey>& scale,
                     const std::vector<ValueKey>& rotation, const std::vector<ValueKey>& opacity);
    // Each applies to all four tracks in order and is TRUE only when all four
    // succeeded; a track that succeeded is not rolled back.
    BOOL ReplaceKey(int index, const PairKey& position, const PairKey& scale,
                    const ValueKey& rotation, const ValueKey& opacity);
    BOOL InsertKey(int index, const PairKey& position, const PairKey& scale,
                   const ValueKey& rotation, const ValueKey& opacity);
    BOOL RemoveKey(int index);

    CKeyTrack<KeyPair>& PositionTrack() { return m_position; }
    CKeyTrack<KeyPair>& ScaleTrack() { return m_scale; }
    CKeyTrack<double>& RotationTrack() { return m_rotation; }
    CKeyTrack<double>& OpacityTrack() { return m_opacity; }

protected:
    // The placement of frame, with the shadow drawn; false when inactive.
    struct Placement {
        double x, y, sx, sy, rotation, opacity;
    };
    bool Prepare(int frame, double opacityFactor, Placement* p);
    // The picture's own cached draw.
    virtual BOOL DrawSource(int frame, const Placement& p) = 0;

    CKeyTrack<KeyPair> m_position{KeyPair{0, 0}};
    CKeyTrack<KeyPair> m_scale{KeyPair{1, 1}};
    CKeyTrack<double> m_rotation{0.0};
    CKeyTrack<double> m_opacity{255.0};
};

class CClipPZImage : public CClipPZBase {
public:
    CClipPZImage(const int size[2], int bottomUp, double pixelAspect, CFrameSrcImage* source,
                 int fitMode, int fitRef, int alignMode);
    BOOL Draw(int frame, double opacityFactor) override;

protected:
    BOOL DrawSource(int frame, const Placement& p) override;
    CFrameSrcImage* m_image;
};

class CClipPZVideo : public CClipPZBase {
public:
    CClipPZVideo(const int size[2], int bottomUp, double pixelAspect, CFrameSrcVideo* source,
                 int fitMode, int fitRef, int alignMode);
    BOOL Draw(int frame, double opacityFactor) override;

protected:
    BOOL DrawSource(int frame, const Placement& p) override;
    CFrameSrcVideo* m_video;
};
