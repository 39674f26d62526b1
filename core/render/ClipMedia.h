#pragma once

// One picture or video file drawn onto a frame that somebody else owns,
// without a layer or a clock: the logo overlay, disc-menu backgrounds and
// button thumbnails, media previews. Every setting is kept so that the
// pipeline can be built again whenever the output size changes.
//
// No lock: a media clip is used by one thread at a time, the one that owns
// the target frame.

#include <climits>
#include <memory>
#include <string>

#include "core/render/ClipPipeline.h"
#include "core/render/FrameSrc.h"

class CClipMedia {
public:
    class CMediaImage : public CClipAdjImage {
    public:
        using CClipAdjImage::CClipAdjImage;
    };
    class CMediaVideo : public CClipAdjVideo {
    public:
        using CClipAdjVideo::CClipAdjVideo;
    };

    explicit CClipMedia(double fps);
    ~CClipMedia();
    CClipMedia(const CClipMedia&) = delete;
    CClipMedia& operator=(const CClipMedia&) = delete;

    // Deletes the pipeline; with all, also the source, and the clip's
    // settings go back to their defaults (the output, path, overlay files,
    // active frames and shadow stay).
    void Close(BOOL all);
    // By extension: a video, a picture, or FALSE. An empty path: TRUE, nothing open.
    BOOL Open(const char* path, const int maxSize[2]);
    BOOL SetOutput(const int size[2], int bottomUp, double pixelAspect);

    // Each keeps its values for the next build, then applies them; FALSE
    // without the source or pipeline it needs.
    BOOL SetCropRect(double cx, double cy, double w, double h);
    BOOL SetOrientation(int code);
    BOOL SetFit(int mode, int fitRef);
    BOOL SetAlign(int mode);
    BOOL SetShadow(BOOL on);
    BOOL SetOverlayFiles(const char* frameFile, const char* maskFile);
    BOOL SetVideoRange(double start, double end, double offset, double duration, int loop,
                       int extra);

    // Fits the picture into the box that position and scale describe.
    void SetPlacement(const double position[2], const double scale[2], double rotation,
                      double opacity);
    // Draws the clip at frame over target; FALSE without pipeline.
    BOOL Draw(int frame, ImageView* target);

    // Frames at the output rate (raw: the clip's own); a picture 1, none 0.
    int GetFrameCount(BOOL raw);
    // The clip's frame rate; 0 for a picture, -1 without source.
    double GetSourceFrameRate();

    BOOL IsVideo() const { return m_isVideo; }
    CFrameSrc* GetSource() const { return m_source.get(); }
    CClipAdjBase* GetPipeline() const { return m_pipeline.get(); }
    double GetImageAspect() const { return m_imageAspect; }
    double GetAspectRatio() const { return m_aspectRatio; }

private:
    BOOL OpenSource(const int maxSize[2]);
    BOOL BuildPipeline();
    void UpdateAspect();
    void ApplyCrop();

    double m_fps;
    int m_size[2] = {0, 0};
    int m_bottomUp = 1;
    double m_pixelAspect = 1.0;
    std::string m_path;
    double m_crop[4] = {0, 0, 1, 1};
    int m_orientation = 0;
    int m_fitRef = 0;
    int m_fitMode = 2;
    int m_alignMode = 0;
    int m_autoLevels = 0;
    double m_brightness = 0, m_contrast = 0;
    double m_videoStart = 0, m_videoEnd = -1, m_videoOffset = 0, m_videoDuration = -1;
    int m_videoLoop = 1;
    int m_videoExtra = 0;
    int m_startFrame = 0;
    int m_endFrame = INT_MAX;
    int m_shadow = 0;
    std::string m_frameFile, m_maskFile;
    int m_isVideo = 0;
    // The pipeline is declared after the source: it goes first.
    std::unique_ptr<CFrameSrc> m_source;
    std::unique_ptr<CClipAdjBase> m_pipeline;
    double m_imageAspect = 1, m_outputAspect = 1, m_aspectRatio = 1;
    double m_lastCropW = 0, m_lastCropH = 0;
};
