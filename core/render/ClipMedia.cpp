/*
 * Opens one file as a video or picture source, builds a pipeline on it and lays the drawn frames
 * over a target the caller owns. Open and SetOutput may come in either order: the pipeline is
 * built once both a source and an output size are there. The setters store their values first, and
 * BuildPipeline replays them into each new pipeline. The pipeline holds a plain pointer to the
 * source, so it is always dropped before the source is replaced.
 */
#include "core/render/ClipMedia.h"

#include <cmath>

#include "Simdora/CPU.h"
#include "core/render/PixelRect.h"
#include "util/FileUtil.h"

namespace {

constexpr const char* kVideoTypes = "mpg;mpeg;avi;mov;mp4;m4v;3gp";
constexpr const char* kPictureTypes = "jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps";

}  // namespace

CClipMedia::CClipMedia(double fps) : m_fps(fps) {}

CClipMedia::~CClipMedia() {
    Close(TRUE);
}

void CClipMedia::Close(BOOL all) {
    m_pipeline.reset();
    if (!all)
        return;
    m_source.reset();
    m_crop[0] = m_crop[1] = 0;
    m_crop[2] = m_crop[3] = 1;
    m_orientation = 0;
    m_fitRef = 0;
    m_fitMode = 2;
    m_alignMode = 0;
    m_autoLevels = 0;
    m_brightness = m_contrast = 0;
    m_videoStart = 0;
    m_videoEnd = -1;
    m_videoOffset = 0;
    m_videoDuration = -1;
    m_videoLoop = 1;
    m_videoExtra = 0;
    m_isVideo = 0;
    m_imageAspect = m_outputAspect = m_aspectRatio = 1;
    m_lastCropW = m_lastCropH = 0;
}

// Both callers have already dropped the pipeline, which would otherwise point to the source
// deleted here. After a failure there is no source, and m_isVideo is 0.
BOOL CClipMedia::OpenSource(const int maxSize[2]) {
    m_isVideo = 0;
    m_source.reset();
    if (IsExtensionInList(m_path, kVideoTypes)) {
        // A video file is never tried as a picture.
        auto video = std::make_unique<CFrameSrcVideo>();
        video->SetFrameRate(m_fps);
        if (!video->Open(m_path.c_str(), 0, -1, 0, -1, 0, 0))
            return FALSE;
        m_isVideo = 1;
        m_source = std::move(video);
    } else if (IsExtensionInList(m_path, kPictureTypes)) {
        auto image = std::make_unique<CFrameSrcImage>();
        // Without a limit from the caller, the output size serves if it is known. SetOutput passes
        // none, so that a picture is decoded for the size it has just stored.
        const int* limit = maxSize;
        if (!limit && m_size[0] >= 1 && m_size[1] >= 1)
            limit = m_size;
        if (!image->LoadPicture(m_path.c_str(), limit, 0, 0, 0))
            return FALSE;
        image->SetAdjust(m_autoLevels, m_brightness, m_contrast);
        m_source = std::move(image);
    } else {
        return FALSE;
    }
    // A source opened again after a change of output size gets the stored range back.
    if (m_isVideo)
        static_cast<CFrameSrcVideo*>(m_source.get())
            ->SetVideoRange(m_videoStart, m_videoEnd, m_videoOffset, m_videoDuration, m_videoLoop,
                            m_videoExtra);
    return TRUE;
}

// Closing resets crop, orientation, fit, alignment and video range, so these have to be set after
// Open, not before. Without an output size only the source is opened, and the pipeline waits for
// SetOutput.
BOOL CClipMedia::Open(const char* path, const int maxSize[2]) {
    Close(TRUE);
    m_path = path ? path : "";
    if (m_path.empty())
        return TRUE;
    const BOOL ok = OpenSource(maxSize);
    if (ok && m_size[0] > 0 && m_size[1] > 0)
        BuildPipeline();
    return ok;
}

// The pipeline is built again even for an equal size, as row order or pixel aspect may differ; the
// source is opened again only when the size changes. With a side of 0 or less no pipeline is left,
// and Draw returns FALSE.
BOOL CClipMedia::SetOutput(const int size[2], int bottomUp, double pixelAspect) {
    m_pipeline.reset();
    const bool changed = size[0] != m_size[0] || size[1] != m_size[1];
    m_size[0] = size[0];
    m_size[1] = size[1];
    m_pixelAspect = pixelAspect;
    m_bottomUp = bottomUp;
    if (changed) {
        if (m_size[0] <= 0)
            return TRUE;
        // A picture is decoded again for the new size.
        if (m_size[1] > 0 && !m_path.empty() && !OpenSource(nullptr))
            return FALSE;
    }
    if (m_size[0] > 0 && m_size[1] > 0 && m_source)
        BuildPipeline();
    return TRUE;
}

BOOL CClipMedia::BuildPipeline() {
    if (m_isVideo)
        m_pipeline = std::make_unique<CMediaVideo>(m_size, m_bottomUp, m_pixelAspect,
                                                   static_cast<CFrameSrcVideo*>(m_source.get()),
                                                   m_fitMode, m_fitRef, m_alignMode);
    else
        m_pipeline = std::make_unique<CMediaImage>(m_size, m_bottomUp, m_pixelAspect,
                                                   static_cast<CFrameSrcImage*>(m_source.get()),
                                                   m_fitMode, m_fitRef, m_alignMode);
    // A newly opened source knows nothing of the stored crop and orientation. The aspect is taken
    // again after the orientation, because a quarter turn inverts it.
    ApplyCrop();
    m_pipeline->SetOrientation(m_orientation);
    UpdateAspect();
    m_pipeline->SetFit(m_fitMode, m_fitRef);
    m_pipeline->SetAlign(m_alignMode);
    m_pipeline->SetStartFrame(m_startFrame);
    m_pipeline->SetEndFrame(m_endFrame < 0 ? INT_MAX : m_endFrame);
    m_pipeline->SetOverlayFiles(m_frameFile.c_str(), m_maskFile.c_str());
    return m_pipeline->SetShadow(m_shadow);
}

void CClipMedia::ApplyCrop() {
    m_pipeline->SetCrop(m_crop[0], m_crop[1], m_crop[2], m_crop[3]);
    UpdateAspect();
}

void CClipMedia::UpdateAspect() {
    // Forgets the crop that SetPlacement sent last, so that its next call in fit mode 2 sends one
    // again.
    m_lastCropW = m_lastCropH = 0;
    if (!m_source)
        return;
    const RECT& c = m_source->GetCropRect();
    const double w = c.right - c.left, h = c.bottom - c.top;
    if (w > 0 && h > 0) {
        // Example: a 4000x3000 crop with square pixels gives 1.333, or 0.75 after a quarter turn.
        // On a 1920x1080 output (1.778) the ratio below is 1.333 for the unturned picture. An
        // empty crop keeps the previous aspect.
        m_imageAspect = w * m_source->GetPixelAspect() / h;
        if (m_source->GetOrientation() & 1)
            m_imageAspect = 1.0 / m_imageAspect;
    }
    if (m_size[1] > 0)
        m_outputAspect = m_size[0] * m_pixelAspect / m_size[1];
    m_aspectRatio = m_outputAspect / m_imageAspect;
}

BOOL CClipMedia::SetCropRect(double cx, double cy, double w, double h) {
    m_crop[0] = cx;
    m_crop[1] = cy;
    m_crop[2] = w;
    m_crop[3] = h;
    if (!m_pipeline)
        return FALSE;
    ApplyCrop();
    return TRUE;
}

BOOL CClipMedia::SetOrientation(int code) {
    m_orientation = code;
    if (!m_pipeline)
        return FALSE;
    m_pipeline->SetOrientation(code);
    UpdateAspect();
    return TRUE;
}

BOOL CClipMedia::SetFit(int mode, int fitRef) {
    m_fitMode = mode;
    m_fitRef = fitRef;
    if (!m_pipeline)
        return FALSE;
    return m_pipeline->SetFit(mode, fitRef);
}

BOOL CClipMedia::SetAlign(int mode) {
    m_alignMode = mode;
    if (!m_pipeline)
        return FALSE;
    return m_pipeline->SetAlign(mode);
}

BOOL CClipMedia::SetShadow(BOOL on) {
    m_shadow = on;
    if (!m_source || !m_pipeline)
        return FALSE;
    return m_pipeline->SetShadow(on);
}

BOOL CClipMedia::SetOverlayFiles(const char* frameFile, const char* maskFile) {
    m_frameFile = frameFile ? frameFile : "";
    m_maskFile = maskFile ? maskFile : "";
    if (!m_pipeline)
        return FALSE;
    return m_pipeline->SetOverlayFiles(m_frameFile.c_str(), m_maskFile.c_str());
}

BOOL CClipMedia::SetVideoRange(double start, double end, double offset, double duration, int loop,
                               int extra) {
    m_videoStart = start;
    m_videoEnd = end;
    m_videoOffset = offset;
    m_videoDuration = duration;
    m_videoLoop = loop;
    m_videoExtra = extra;
    if (!m_source)
        return FALSE;
    if (!m_isVideo)
        return TRUE;  // pictures have no range
    return static_cast<CFrameSrcVideo*>(m_source.get())
        ->SetVideoRange(start, end, offset, duration, loop, extra);
}

// Modes 1 and 2 replace the two scales by one equal pair, so the picture keeps its shape whatever
// the shape of the box. Other modes pass the scales on unchanged.
void CClipMedia::SetPlacement(const double position[2], const double scale[2], double rotation,
                              double opacity) {
    if (!m_pipeline || (m_size[0] == 0 && m_size[1] == 0))
        return;
    const double sx = scale[0], sy = scale[1];
    double s[2] = {sx, sy};
    if (m_fitMode == 1 || m_fitMode == 2) {
        // The aspect of the box asked for.
        const double h = sx * m_size[0] * m_pixelAspect / (sy * m_size[1]);
        if (m_fitMode == 1) {
            // The box is narrower than the picture, so its width decides. Example: a 4:3 picture
            // on 1920x1080 is 1440x1080 at zoom 1. Scale (0.5, 1) asks for a box 960 wide; 0.5 *
            // 1.333 = 0.667 makes the picture 960x720.
            if (h < m_imageAspect) {
                if (m_aspectRatio > 1)
                    s[0] = sx * m_aspectRatio;
                s[1] = s[0];
            } else {
                if (m_aspectRatio < 1)
                    s[1] = sy / m_aspectRatio;
                s[0] = s[1];
            }
        } else {
            // Fill the box by cutting the crop to its aspect.
            const double l = h / m_imageAspect;
            const bool turned = m_source->GetOrientation() & 1;
            double cw = m_crop[2], ch = m_crop[3];
            // Example with the same picture and box: h = 0.889 and l = 0.667, so the crop keeps
            // two thirds of its width, 2667x3000, which has the box's aspect. After a quarter turn
            // the box's width lies along the crop's height, so the other side is cut.
            if (l < 1) {
                if (turned)
                    ch *= l;
                else
                    cw *= l;
            } else {
                if (turned)
                    cw /= l;
                else
                    ch /= l;
            }
            // At zoom 1 a crop wider than the frame fills its height, so the height scale is
            // exact; a narrower one fills its width. In the example the crop covers 1920x2160 at
            // zoom 1, and 0.5 gives the 960x1080 box.
            if (h > m_outputAspect || (h == m_outputAspect && l >= 1))
                s[0] = sy;
            else
                s[1] = sx;
            // A box that only moves keeps its crop, and nothing is sent. The cut crop goes
            // straight to the pipeline and not into m_crop or m_imageAspect: the next call has to
            // start from the whole crop again, or the cuts would add up.
            if (std::fabs(cw - m_lastCropW) > 0.0000001 ||
                std::fabs(ch - m_lastCropH) > 0.0000001) {
                m_lastCropW = cw;
                m_lastCropH = ch;
                m_pipeline->SetCrop(m_crop[0], m_crop[1], cw, ch);
            }
        }
    }
    m_pipeline->SetPlacement(position, s, rotation, opacity);
}

// The same rectangle addresses canvas and target, so the target should have the size given to
// SetOutput; on a smaller one the rectangle is clipped. A frame with nothing to lay down counts as
// success.
BOOL CClipMedia::Draw(int frame, ImageView* target) {
    if (!m_pipeline || !target)
        return FALSE;
    ImageView* drawn = nullptr;
    RECT dirty{0, 0, 0, 0};
    if (!m_pipeline->Draw(frame, &drawn, &dirty))
        return FALSE;
    if (!drawn)
        return TRUE;  // not active at this frame
    // With a shadow the drawn canvas already holds the picture over it, so
    // each is laid exactly once.
    dirty = RectIntersect(dirty, RECT{0, 0, target->GetWidth(), target->GetHeight()});
    if (RectEmpty(dirty))
        return TRUE;
    // The canvas holds premultiplied colour, so the blend must be the premultiplied one. It works
    // in place: the target is both the lower picture and the result.
    const PixelRect upper(*drawn, dirty), dst(*target, dirty);
    return CCPU::ippiAlphaComp_8u_AC4R(upper.p, upper.step, dst.p, dst.step, dst.p, dst.step,
                                       IppiSize{dirty.right - dirty.left, dirty.bottom - dirty.top},
                                       ippAlphaOverPremul) == ippStsNoErr;
}

int CClipMedia::GetFrameCount(BOOL raw) {
    if (!m_source)
        return 0;
    if (!m_isVideo)
        return 1;
    PLClipDecoder& reader = static_cast<CFrameSrcVideo*>(m_source.get())->GetReader();
    const int n = reader.GetFrameCount();
    if (raw || std::fabs(m_fps) <= 0.000001)
        return n;
    const double rate = reader.GetFrameRate();
    if (std::fabs(rate) <= 0.000001)
        return 0;
    // Keeps the running time and drops a partial frame: 100 frames at 24 per second become int(25
    // * 100 / 24) = 104 at 25. An output rate of about 0 gives the clip's own count above, a clip
    // rate of about 0 gives 0.
    return int(m_fps * n / rate);
}

double CClipMedia::GetSourceFrameRate() {
    if (!m_source)
        return -1;
    if (!m_isVideo)
        return 0;
    return static_cast<CFrameSrcVideo*>(m_source.get())->GetReader().GetFrameRate();
}
