/*
 * Draws a clip by having its source warp a picture onto a canvas at a given placement, with an
 * optional second canvas, warp and geometry for a shadow. Placements arrive in user units and
 * m_geometry turns them into internal ones before they are stored. From there two families part.
 * The CClipAdj classes hold one placement, lay the picture over the shadow in DrawClip and hand
 * out the resulting view. The CClipPZ classes look the placement up in four key tracks for each
 * frame and leave picture and shadow on separate canvases. A non-null m_shadowSource is the sign
 * that a clip has a shadow.
 */
#include "core/render/ClipPipeline.h"

#include <cmath>

// The source is kept as a plain pointer and is not deleted here, so it has to stay alive for as
// long as the pipeline is used.
CClipPipeline::CClipPipeline(const int size[2], int bottomUp, double pixelAspect, CFrameSrc* source,
                             int fitMode, int fitRef, int alignMode)
    : m_source(source), m_pixelAspect(pixelAspect) {
    // The canvas comes first because the warp and the geometry are handed a plain pointer to it.
    // The member order in the class destroys them before the canvas.
    m_canvas = std::make_unique<CClipCanvas>(size, bottomUp);
    m_warp = std::make_unique<CClipWarp>(m_canvas.get(), pixelAspect);
    m_geometry = std::make_unique<CClipGeometry>(m_canvas.get(), source, pixelAspect, fitMode,
                                                 fitRef, alignMode);
}

CClipPipeline::~CClipPipeline() {
    DestroyShadow();
}

// The source takes the crop before the geometry is updated, since the geometry was built on that
// source. An existing shadow is then made again from the cropped picture. If that fails the clip
// goes on without a shadow, and the call still returns TRUE.
BOOL CClipPipeline::SetCrop(double cx, double cy, double w, double h) {
    m_source->SetCrop(cx, cy, w, h);
    m_geometry->UpdateAll();
    if (m_shadowSource)
        SetShadow(TRUE);
    return TRUE;
}

BOOL CClipPipeline::SetOrientation(int code) {
    m_source->SetOrientation(code);
    m_geometry->UpdateAll();
    // The mask was fitted again to the new orientation, so the silhouette
    // changed with it: the shadow is made again.
    if (m_shadowSource)
        SetShadow(TRUE);
    return TRUE;
}

// The shadow is not rebuilt here: MakeShadowSource is given nothing of the fit, and the shadow is
// drawn at the picture's own converted placement plus an offset.
BOOL CClipPipeline::SetFit(int mode, int ref) {
    m_geometry->SetFit(mode, ref);
    return TRUE;
}

BOOL CClipPipeline::SetAlign(int mode) {
    m_geometry->SetAlign(mode);
    return TRUE;
}

BOOL CClipPipeline::UpdateGeometry() {
    m_geometry->UpdateAll();
    return TRUE;
}

// Switching on a shadow that already exists rebuilds it, which is how the crop, orientation and
// overlay setters refresh it.
BOOL CClipPipeline::SetShadow(BOOL on) {
    DestroyShadow();
    if (!on)
        return TRUE;
    m_shadowSource = std::make_unique<CFrameSrcShadow>();
    if (!m_source->MakeShadowSource(m_shadowSource.get())) {
        // This resets m_shadowSource, so the draw methods do not take a half-built shadow for a
        // usable one and reach for a null canvas or warp.
        DestroyShadow();
        return FALSE;
    }
    // The orientation is set before m_shadowGeometry is constructed on this source.
    m_shadowSource->SetOrientation(m_source->GetOrientation());
    // Same size and row order as the picture's canvas, because DrawClip composites the picture
    // straight onto this one.
    const int size[2] = {m_canvas->GetWidth(), m_canvas->GetHeight()};
    m_shadowCanvas = std::make_unique<CClipCanvas>(size, m_canvas->IsBottomUp());
    m_shadowWarp = std::make_unique<CClipWarp>(m_shadowCanvas.get(), m_pixelAspect);
    // Fit 1, reference 0 and alignment 0 are fixed, whatever the picture uses. This geometry
    // serves ShadowOffset, while the shadow's placement comes from m_geometry.
    m_shadowGeometry = std::make_unique<CClipGeometry>(m_shadowCanvas.get(), m_shadowSource.get(),
                                                       m_pixelAspect, 1, 0, 0);
    return TRUE;
}

BOOL CClipPipeline::SetOverlayFiles(const char* frameFile, const char* maskFile) {
    // When the files are refused the old shadow stays as it is. When they are accepted, the result
    // is that of the shadow rebuild, if there is a shadow.
    const BOOL ok = m_source->SetOverlayFiles(frameFile, maskFile);
    if (ok && m_shadowSource)
        return SetShadow(TRUE);  // from the masked picture
    return ok;
}

void CClipPipeline::DestroyShadow() {
    // A new shadow canvas holds no picture yet, and its generation could happen to equal the
    // recorded one, so the merge record must not outlive the old canvas.
    m_merged = false;
    // Reverse order of building: the geometry points to the canvas and the source, and the warp
    // points to the canvas.
    m_shadowGeometry.reset();
    m_shadowWarp.reset();
    m_shadowCanvas.reset();
    m_shadowSource.reset();
}

// Converts the offset from fractions of the frame with unit scale and no rotation, so neither
// affects it. It needs a shadow, since m_shadowGeometry is null without one. Both callers add dx
// and subtract dy.
void CClipPipeline::ShadowOffset(double* dx, double* dy) const {
    double sx = 1, sy = 1, r = 0;
    *dx = 0.01;
    *dy = 0.01;
    m_shadowGeometry->ToInternal(&sx, &sy, dx, dy, &r);
}

CClipAdjBase::CClipAdjBase(const int size[2], int bottomUp, double pixelAspect, CFrameSrc* source,
                           int fitMode, int fitRef, int alignMode)
    : CClipPipeline(size, bottomUp, pixelAspect, source, fitMode, fitRef, alignMode) {
    // The member defaults are user units, so they are converted in place and the clip has a usable
    // placement before the first SetPlacement. Opacity is left out because its default of 255 is
    // already internal.
    m_geometry->ToInternal(&m_sx, &m_sy, &m_x, &m_y, &m_rotation);
}

void CClipAdjBase::SetPlacement(const double position[2], const double scale[2], double rotation,
                                double opacity) {
    m_x = position[0];
    m_y = position[1];
    m_sx = scale[0];
    m_sy = scale[1];
    m_rotation = rotation;
    // Stays a double, so 0.5 becomes 127.5 without rounding.
    m_opacity = opacity * 255;
    // Converts in place, which is right just once for each set of user values. Values read with
    // GetInternalPlacement must go back through SetInternalPlacement, or they would be converted
    // twice.
    m_geometry->ToInternal(&m_sx, &m_sy, &m_x, &m_y, &m_rotation);
}

void CClipAdjBase::GetInternalPlacement(double* x, double* y, double* sx, double* sy,
                                        double* rotation, double* opacity) const {
    *x = m_x;
    *y = m_y;
    *sx = m_sx;
    *sy = m_sy;
    *rotation = m_rotation;
    *opacity = m_opacity;
}

void CClipAdjBase::SetInternalPlacement(double x, double y, double sx, double sy, double rotation,
                                        double opacity) {
    m_x = x;
    m_y = y;
    m_sx = sx;
    m_sy = sy;
    m_rotation = rotation;
    m_opacity = opacity;
}

BOOL CClipAdjBase::DrawStill(CFrameSrcImage* image, int frame, ImageView** out, RECT* dirty) {
    return DrawClip(image, nullptr, frame, out, dirty);
}

BOOL CClipAdjBase::DrawVideo(CFrameSrcVideo* video, int frame, ImageView** out, RECT* dirty) {
    return DrawClip(nullptr, video, frame, out, dirty);
}

// One of image and video is null, and a non-null video decides which warp runs. The picture is
// warped first, then the shadow, and the two are merged on the shadow canvas if either has changed
// since the last merge.
BOOL CClipAdjBase::DrawClip(CFrameSrcImage* image, CFrameSrcVideo* video, int frame,
                            ImageView** out, RECT* dirty) {
    // Gives the caller a null view and an empty rectangle. An inactive clip counts as success with
    // nothing to show, a failed step as FALSE.
    auto nothing = [&](BOOL result) {
        *out = nullptr;
        if (dirty)
            *dirty = RECT{0, 0, 0, 0};
        return result;
    };
    // The range is half open: start 10 and end 20 draw frames 10 to 19. With the initial end of -1
    // and start of 0 no frame from 0 up is active.
    if (!IsActiveAt(frame))
        return nothing(TRUE);
    // A video counts frames from the clip's start, so slide frame 130 of a clip starting at 100
    // asks for source frame 30. A still needs no frame.
    const BOOL drawn =
        video ? video->WarpVideoFrame(m_warp.get(), frame - m_start, m_x, m_y, m_sx, m_sy,
                                      m_rotation, m_opacity)
              : image->WarpStill(m_warp.get(), m_x, m_y, m_sx, m_sy, m_rotation, m_opacity);
    if (!m_shadowSource) {
        if (!drawn)
            return FALSE;
        m_canvas->GetView(out, dirty);
        return TRUE;
    }
    // Read after the warp, so that it tells whether this call changed the picture.
    const unsigned clipGeneration = m_canvas->GetGeneration();
    // The shadow canvas holds the previous picture laid over the shadow:
    // a new picture needs a clean shadow under it.
    if (m_merged && clipGeneration != m_mergedClip)
        m_shadowSource->Invalidate();
    double dx, dy;
    ShadowOffset(&dx, &dy);
    m_shadowSource->WarpShadow(m_shadowWarp.get(), m_x + dx, m_y - dy, m_sx, m_sy, m_rotation,
                               m_opacity);
    // GetViewRef gives a pointer to the shadow canvas's dirty rectangle, which is widened below to
    // take in the picture's area as well.
    ImageView* shadowView = nullptr;
    RECT* shadowDirty = nullptr;
    if (!drawn || !m_shadowCanvas->GetViewRef(&shadowView, &shadowDirty))
        return nothing(FALSE);
    // If neither canvas has changed since the last merge, the shadow canvas already shows the
    // picture over the shadow and is handed out again as it is.
    if (!m_merged || clipGeneration != m_mergedClip ||
        m_shadowCanvas->GetGeneration() != m_mergedShadow) {
        RECT used;
        if (!m_canvas->Composite(shadowView, nullptr, FALSE, &used)) {
            // Makes the next draw composite again even if both generations are unchanged.
            m_merged = false;
            return nothing(FALSE);
        }
        m_shadowCanvas->Touch(used);
        *shadowDirty = RectUnion(*shadowDirty, m_canvas->GetDirty());
        m_mergedClip = clipGeneration;
        // Read after Touch, so that a generation change made by Touch itself is not taken for a
        // redrawn shadow on the next call.
        m_mergedShadow = m_shadowCanvas->GetGeneration();
        m_merged = true;
    }
    *out = shadowView;
    if (dirty)
        *dirty = *shadowDirty;
    return TRUE;
}

// The base keeps the source as a CFrameSrc; m_image is the same object under its own type, which
// DrawStill needs to call WarpStill. The other three concrete classes do likewise.
CClipAdjImage::CClipAdjImage(const int size[2], int bottomUp, double pixelAspect,
                             CFrameSrcImage* source, int fitMode, int fitRef, int alignMode)
    : CClipAdjBase(size, bottomUp, pixelAspect, source, fitMode, fitRef, alignMode),
      m_image(source) {}

BOOL CClipAdjImage::Draw(int frame, ImageView** out, RECT* dirty) {
    return DrawStill(m_image, frame, out, dirty);
}

CClipAdjVideo::CClipAdjVideo(const int size[2], int bottomUp, double pixelAspect,
                             CFrameSrcVideo* source, int fitMode, int fitRef, int alignMode)
    : CClipAdjBase(size, bottomUp, pixelAspect, source, fitMode, fitRef, alignMode),
      m_video(source) {}

BOOL CClipAdjVideo::Draw(int frame, ImageView** out, RECT* dirty) {
    return DrawVideo(m_video, frame, out, dirty);
}

CClipPZBase::CClipPZBase(const int size[2], int bottomUp, double pixelAspect, CFrameSrc* source,
                         int fitMode, int fitRef, int alignMode)
    : CClipPipeline(size, bottomUp, pixelAspect, source, fitMode, fitRef, alignMode) {}

// Scale, position and rotation are converted in one call, so the four keys must describe the same
// moment. Each keeps its own frame and easing except opacity, whose easing becomes 0; an opacity
// of 0.4 becomes 102.
void CClipPZBase::ToInternalKeys(const PairKey& position, const PairKey& scale,
                                 const ValueKey& rotation, const ValueKey& opacity,
                                 PairKey* outPosition, PairKey* outScale, ValueKey* outRotation,
                                 ValueKey* outOpacity) const {
    double sx = scale.value.x, sy = scale.value.y;
    double x = position.value.x, y = position.value.y, r = rotation.value;
    m_geometry->ToInternal(&sx, &sy, &x, &y, &r);
    *outPosition = PairKey{position.frame, position.easing, KeyPair{x, y}};
    *outScale = PairKey{scale.frame, scale.easing, KeyPair{sx, sy}};
    *outRotation = ValueKey{rotation.frame, rotation.easing, r};
    *outOpacity = ValueKey{opacity.frame, 0, opacity.value * 255};
}

BOOL CClipPZBase::BuildTracks(const std::vector<PairKey>& position,
                              const std::vector<PairKey>& scale,
                              const std::vector<ValueKey>& rotation,
                              const std::vector<ValueKey>& opacity) {
    // Entry i of the four lists is converted as one placement, so unequal lengths are refused
    // before any track is touched. Four empty lists pass.
    if (position.size() != scale.size() || position.size() != rotation.size() ||
        position.size() != opacity.size())
        return FALSE;
    std::vector<PairKey> p(position.size()), s(position.size());
    std::vector<ValueKey> r(position.size()), o(position.size());
    for (std::size_t i = 0; i < position.size(); ++i)
        ToInternalKeys(position[i], scale[i], rotation[i], opacity[i], &p[i], &s[i], &r[i], &o[i]);
    m_position.Build(p);
    m_scale.Build(s);
    m_rotation.Build(r);
    m_opacity.Build(o);
    return TRUE;
}

BOOL CClipPZBase::ReplaceKey(int index, const PairKey& position, const PairKey& scale,
                             const ValueKey& rotation, const ValueKey& opacity) {
    PairKey p, s;
    ValueKey r, o;
    ToInternalKeys(position, scale, rotation, opacity, &p, &s, &r, &o);
    // The results are collected first and combined at the end; chaining the calls with && would
    // skip the remaining tracks after a failure.
    const BOOL a = m_position.ReplaceKey(index, p);
    const BOOL b = m_scale.ReplaceKey(index, s);
    const BOOL c = m_rotation.ReplaceKey(index, r);
    const BOOL d = m_opacity.ReplaceKey(index, o);
    return a && b && c && d;
}

BOOL CClipPZBase::InsertKey(int index, const PairKey& position, const PairKey& scale,
                            const ValueKey& rotation, const ValueKey& opacity) {
    PairKey p, s;
    ValueKey r, o;
    ToInternalKeys(position, scale, rotation, opacity, &p, &s, &r, &o);
    // Each track gets its insertion even if an earlier one failed, as in ReplaceKey, so that an
    // index keeps meaning the same key in all four.
    const BOOL a = m_position.InsertKey(index, p);
    const BOOL b = m_scale.InsertKey(index, s);
    const BOOL c = m_rotation.InsertKey(index, r);
    const BOOL d = m_opacity.InsertKey(index, o);
    return a && b && c && d;
}

BOOL CClipPZBase::RemoveKey(int index) {
    const BOOL a = m_position.RemoveKey(index);
    const BOOL b = m_scale.RemoveKey(index);
    const BOOL c = m_rotation.RemoveKey(index);
    const BOOL d = m_opacity.RemoveKey(index);
    return a && b && c && d;
}

// Looks up the placement, draws the shadow if there is one, and leaves the picture to the caller.
bool CClipPZBase::Prepare(int frame, double opacityFactor, Placement* p) {
    if (!IsActiveAt(frame)) {
        // Removes the last drawn picture, so the canvas does not still show it once the clip has
        // ended.
        m_warp->Clear();
        return false;
    }
    // The tracks are read at the slide's frame, not at frame - m_start as a video source is.
    const KeyPair position = m_position.Lookup(frame);
    const KeyPair scale = m_scale.Lookup(frame);
    *p = Placement{position.x,
                   position.y,
                   scale.x,
                   scale.y,
                   m_rotation.Lookup(frame),
                   m_opacity.Lookup(frame) * opacityFactor};
    // The shadow gets the opacity with the factor already applied, so it fades with the picture:
    // 255 with a factor of 0.5 draws both at 127.5.
    if (m_shadowSource) {
        double dx, dy;
        ShadowOffset(&dx, &dy);
        m_shadowSource->WarpShadow(m_shadowWarp.get(), p->x + dx, p->y - dy, p->sx, p->sy,
                                   p->rotation, p->opacity);
    }
    return true;
}

// WarpHighlight takes no opacity, so the track's opacity affects just the shadow that Prepare
// draws.
BOOL CClipPZBase::DrawHighlight(int frame) {
    Placement p;
    if (!Prepare(frame, 1.0, &p))
        return TRUE;
    return m_source->WarpHighlight(m_warp.get(), p.x, p.y, p.sx, p.sy, p.rotation);
}

CClipPZImage::CClipPZImage(const int size[2], int bottomUp, double pixelAspect,
                           CFrameSrcImage* source, int fitMode, int fitRef, int alignMode)
    : CClipPZBase(size, bottomUp, pixelAspect, source, fitMode, fitRef, alignMode),
      m_image(source) {}

// Where the time goes, per frame of a moving still (a 720 x 576 pan over a
// picture loaded at twice the frame): about two thirds in the warp's
// bilinear samples (CClipWarp::Draw; its reads of the large prepared
// picture), a fifth in the layer's composite over its background, a little
// in clearing what of the canvas's last drawn area the picture leaves; the track
// lookups, one comparison each, and the placement cost next to nothing. A
// still whose placement did not change skips the warp; nothing here
// allocates after the first frame.
BOOL CClipPZImage::Draw(int frame, double opacityFactor) {
    Placement p;
    if (!Prepare(frame, opacityFactor, &p))
        return TRUE;
    return DrawSource(frame, p);
}

// The frame is unused: a still changes with its placement alone.
BOOL CClipPZImage::DrawSource(int, const Placement& p) {
    return m_image->WarpStill(m_warp.get(), p.x, p.y, p.sx, p.sy, p.rotation, p.opacity);
}

CClipPZVideo::CClipPZVideo(const int size[2], int bottomUp, double pixelAspect,
                           CFrameSrcVideo* source, int fitMode, int fitRef, int alignMode)
    : CClipPZBase(size, bottomUp, pixelAspect, source, fitMode, fitRef, alignMode),
      m_video(source) {}

BOOL CClipPZVideo::Draw(int frame, double opacityFactor) {
    Placement p;
    if (!Prepare(frame, opacityFactor, &p))
        return TRUE;
    return DrawSource(frame, p);
}

BOOL CClipPZVideo::DrawSource(int frame, const Placement& p) {
    return m_video->WarpVideoFrame(m_warp.get(), frame - m_start, p.x, p.y, p.sx, p.sy, p.rotation,
                                   p.opacity);
}
