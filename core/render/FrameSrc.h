#pragma once

// Frame sources: the picture of one clip, prepared for its pipeline. A
// source keeps the decoded picture or the current video frame, cuts the crop
// out of it, applies the adjustments, multiplies it by a mask picture and
// lays a frame picture over it, can make a soft shadow from it, and draws the
// result through the pipeline's warp, skipping the warp when nothing changed.
//
// A source has no lock: it is drawn on its layer's worker thread under the
// layer's lock, and set up on the user-interface thread, whose changes are
// followed by the layer's redraw.

#include <memory>
#include <string>

#include "media/video/ClipDecoder.h"
#include "platform/win/Types.h"
#include "util/ImageView.h"

class CClipWarp;
class CFrameSrcShadow;

// A block of 32-bit pixels from the image primitives and a view over it.
struct PixelBlock {
    BYTE* pixels = nullptr;
    int stride = 0;
    std::unique_ptr<ImageView> view;

    PixelBlock() = default;
    ~PixelBlock() { Free(); }
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;

    // A new block, cleared to 0; false (and no block) when it cannot be made.
    bool Alloc(int width, int height, bool bottomUp);
    void Free();
    bool Is(int width, int height, bool bottomUp) const;
    ImageView* View() const { return view.get(); }
};

class CFrameSrc {
public:
    CFrameSrc();
    virtual ~CFrameSrc();
    CFrameSrc(const CFrameSrc&) = delete;
    CFrameSrc& operator=(const CFrameSrc&) = delete;

    // Fills shadow with this source's silhouette; FALSE when it has none.
    virtual BOOL MakeShadowSource(CFrameSrcShadow* shadow);
    // Prepares the picture again after a change.
    virtual void Update();
    virtual void SetCropRect(const RECT* crop) = 0;

    // Crop centre offset and size as fractions of the source picture.
    void SetCrop(double cx, double cy, double w, double h);
    BOOL SetAdjust(int autoLevels, double brightness, double contrast);
    // Null or empty = none. FALSE (and neither picture) when one cannot be
    // loaded.
    BOOL SetOverlayFiles(const char* frameFile, const char* maskFile);
    void SetHighlight(BOOL on);
    // Takes the code and fits the frame and mask pictures to it again.
    void SetOrientation(int code);

    // The highlight frame drawn with the clip's placement; the next cached
    // draw warps the picture again.
    BOOL WarpHighlight(CClipWarp* warp, double x, double y, double sx, double sy, double rotation);

    const RECT& GetCropRect() const { return m_crop; }
    double GetPixelAspect() const { return m_pixelAspect; }
    BOOL IsBottomUp() const { return m_sourceView.IsBottomUp(); }
    int GetOrientation() const { return m_orientation; }
    const ImageView& GetSourceView() const { return m_sourceView; }
    BOOL IsDirty() const { return m_dirty; }
    // The next cached draw warps again.
    void Invalidate() { m_dirty = TRUE; }
    ImageView* GetHighlightView() const { return m_highlight.View(); }
    ImageView* GetFrameView() const { return m_frame.View(); }
    ImageView* GetMaskView() const { return m_mask.View(); }

protected:
    // The cached draw of a prepared picture: no warp when neither the
    // picture nor the placement changed since the last one.
    // area: the picture's own pixels when picture has a clear margin round them.
    BOOL WarpCached(ImageView* picture, CClipWarp* warp, double x, double y, double sx, double sy,
                    double rotation, double opacity, const RECT* area = nullptr);
    BOOL LoadOverlays();
    void BuildHighlight();
    BOOL LoadOverlayImage(const ImageView& loaded, PixelBlock& into);
    static BOOL ApplyMask(ImageView& target, const ImageView& mask);
    static BOOL ApplyFrame(ImageView& target, const ImageView& frame);
    // The same placement on a canvas that still holds the last draw.
    bool SamePlacement(const double p[6], const CClipWarp* warp) const;
    void CachePlacement(const double p[6], const CClipWarp* warp);

    ImageView m_sourceView;
    double m_pixelAspect = 1.0;
    RECT m_crop{0, 0, 0, 0};
    int m_orientation = 0;
    BOOL m_dirty = FALSE;
    BOOL m_highlightOn = FALSE;
    PixelBlock m_highlight;
    std::string m_frameFile;
    PixelBlock m_frame;
    std::string m_maskFile;
    PixelBlock m_mask;
    // Picture adjustments; a video keeps them without effect.
    int m_autoLevels = 0;
    double m_brightness = 0;
    double m_contrast = 0;
    double m_cached[6];
    const void* m_cachedCanvas = nullptr;
    unsigned m_cachedGeneration = 0;
};

class CFrameSrcImage : public CFrameSrc {
public:
    static constexpr int kMargin = 40;  // transparent border of the prepared picture

    CFrameSrcImage();
    ~CFrameSrcImage() override;

    BOOL MakeShadowSource(CFrameSrcShadow* shadow) override;
    void Update() override;
    void SetCropRect(const RECT* crop) override;

    BOOL LoadPicture(const char* path, const int maxSize[2], int autoLevels, double brightness,
                     double contrast);
    // Which file the last failed LoadPicture of this thread could not read
    // and why ("<file>: <cause>"), for the caller that only sees a failed
    // slide; TakeLoadError clears it.
    static std::string TakeLoadError();
    BOOL LoadPictureData(const void* data, int size, const int maxSize[2], int autoLevels,
                         double brightness, double contrast);
    // A built-in bitmap of the resource library, drawn opaque.
    BOOL LoadBitmapResource(int bitmapId);

    BOOL WarpStill(CClipWarp* warp, double x, double y, double sx, double sy, double rotation,
                   double opacity);

    // The prepared picture: the crop with the margin around it.
    ImageView* GetOutputView() const { return m_output.View(); }
    RECT GetInnerRect() const;

private:
    BOOL AllocSource(int width, int height, bool bottomUp);
    BOOL FillSource(const BYTE* bits, int width, int height, int stride, bool opaque);
    BOOL Process();

    PixelBlock m_source;
    PixelBlock m_output;
};

class CFrameSrcVideo : public CFrameSrc {
public:
    CFrameSrcVideo();
    ~CFrameSrcVideo() override;

    BOOL MakeShadowSource(CFrameSrcShadow* shadow) override;
    void Update() override;
    void SetCropRect(const RECT* crop) override;

    // The timeline's frame rate, mapped onto the clip's frames.
    void SetFrameRate(double fps);
    BOOL Open(const char* path, double start, double end, double offset, double duration, int loop,
              int extra);
    BOOL SetVideoRange(double start, double end, double offset, double duration, int loop,
                       int extra);
    // frame counts output frames from the clip's start frame.
    BOOL WarpVideoFrame(CClipWarp* warp, int frame, double x, double y, double sx, double sy,
                        double rotation, double opacity);

    PLClipDecoder& GetReader() { return m_reader; }
    ImageView* GetMatteView() const { return m_matte.View(); }

private:
    // Which picture the reader handed out: a clip frame, or a held copy.
    int PictureId(const ImageView* image, int frame) const;

    std::ptrdiff_t m_cropOffset = 0;
    ImageView m_cropped;
    PixelBlock m_matte;
    // The masked and framed copy of the current frame; the reader's buffer
    // is never written, as it hands the same one out again for held,
    // repeated and slowed frames.
    PixelBlock m_work;
    int m_workId = 0;
    bool m_workValid = false;
    int m_cachedId;
    PLClipDecoder m_reader;
};

class CFrameSrcShadow : public CFrameSrc {
public:
    static constexpr int kPad = 20;   // border around the silhouette
    static constexpr int kBlur = 10;  // half the box, and the blurred border

    CFrameSrcShadow();
    ~CFrameSrcShadow() override;

    void SetCropRect(const RECT* crop) override;

    // Black at half strength where picture (its area, or all of it) is
    // opaque, blurred by a 21 x 21 box. No picture: TRUE and no shadow.
    BOOL BuildFrom(const ImageView* picture, const RECT* area);
    BOOL WarpShadow(CClipWarp* warp, double x, double y, double sx, double sy, double rotation,
                    double opacity);

    ImageView* GetOutputView() const { return m_output.View(); }

private:
    PixelBlock m_padded;
    PixelBlock m_output;
};
