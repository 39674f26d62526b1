#pragma once
// Base of the media items a slide or a menu button shows: the media file,
// border mask and frame pictures, the item's own sound, crop, trim,
// orientation, picture adjustments, detected faces and pan-and-zoom key
// frames.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/EffectSetting.h"
#include "core/model/MusicFile.h"
#include "core/model/ProjItem.h"

class CSlide;
class MD5;
class PLBmp;

// KeyFrame, the 64-byte pan-and-zoom key frame, is shared with the effect
// plug-ins (key-frame settings): see Effects/IEffect.h.

// Media-map codes of border pictures.
enum : int { kMediaBorderFrame = 258, kMediaBorderMask = 259 };

class CAlbumItem : public CProjItem {
    DECLARE_SERIAL(CAlbumItem)
public:
    explicit CAlbumItem(const char* path = nullptr);
    CAlbumItem(const CAlbumItem& other);
    CAlbumItem& operator=(const CAlbumItem&) = delete;
    ~CAlbumItem() override;

    void Serialize(CArchive& ar) override;
    virtual CAlbumItem* Clone() const { return new CAlbumItem(*this); }
    virtual void CopyFrom(const CAlbumItem& other);
    // 0 none, 1 picture, 2 sample picture, 3 video clip.
    virtual int GetKind() const { return 0; }
    // The owning slide's shadow flag (a poster: its menu page's).
    virtual int GetOwnerFlags() const;
    virtual void SetOwnerFlags(int flags);
    virtual BOOL FileExists() const;
    virtual double GetMediaDuration() const { return 0.0; }
    // The item's sound; *separateFile (when given) tells whether it is a file
    // of its own rather than the clip's sound track.
    virtual CMusicFile& GetSound(int* separateFile);

    const std::string& GetFilePath() const { return m_strPath; }
    void SetFilePath(const std::string& path) { m_strPath = path; }
    // Null when empty.
    const char* GetMaskFile() const { return m_strMask.empty() ? nullptr : m_strMask.c_str(); }
    void SetMaskFile(const char* path) { m_strMask = path != nullptr ? path : ""; }
    const char* GetFrameFile() const { return m_strFrame.empty() ? nullptr : m_strFrame.c_str(); }
    void SetFrameFile(const char* path) { m_strFrame = path != nullptr ? path : ""; }
    CSlide* GetSlide() const { return m_pSlide; }
    void SetSlide(CSlide* slide) { m_pSlide = slide; }

    void GetCropRect(double* cx, double* cy, double* w, double* h) const;
    void SetCropRect(double cx, double cy, double w, double h);
    void GetTrim(double* start, double* length) const;
    BOOL SetTrim(double start, double length);
    double GetExtraTime() const { return m_extraTime; }
    void SetExtraTime(double seconds) {
        if (seconds >= 0)
            m_extraTime = seconds;
    }
    // Trim length (or media duration minus trim start), plus the extra time.
    double GetPlayLength(BOOL withExtra) const;

    double GetSoundVolume() const { return m_soundVolume; }
    void SetSoundVolume(double volume) { m_soundVolume = volume; }
    double GetSoundFade(BOOL fadeIn) const { return fadeIn ? m_fadeIn : m_fadeOut; }
    void SetSoundFade(BOOL fadeIn, double seconds) { (fadeIn ? m_fadeIn : m_fadeOut) = seconds; }

    int GetFitMode() const { return m_nFit; }
    void SetFitMode(int mode) { m_nFit = mode; }
    int GetRotation() const { return m_nRotation; }
    void SetRotation(int quarterTurns);
    // A non-zero selector addresses the horizontal mirror, zero the vertical flip.
    int GetFlip(BOOL horizontal) const { return horizontal ? m_bMirror : m_bFlip; }
    void SetFlip(BOOL horizontal, BOOL on);
    double GetBrightness() const { return m_brightness; }
    double GetContrast() const { return m_contrast; }
    void SetAdjustments(double brightness, double contrast) {
        m_brightness = brightness;
        m_contrast = contrast;
    }
    int GetAutoLevel() const { return m_bAutoLevel; }
    void SetAutoLevel(BOOL on) { m_bAutoLevel = on ? TRUE : FALSE; }
    void GetSpareValues(double* a, double* b) const;
    void SetSpareValues(double a, double b) {
        m_spareA = a;
        m_spareB = b;
    }

    // Faces in pixels of a width x height picture; null = not detected yet.
    BOOL HasFaces() const { return m_pFaces != nullptr; }
    const std::vector<RECT>* GetFaces() const { return m_pFaces.get(); }
    void SetFaces(const std::vector<RECT>* faces, int width, int height);
    void GetFacePictureSize(int* width, int* height) const;

    // Key frames, in time order.
    const std::vector<std::unique_ptr<KeyFrame>>& GetKeyFrames() const { return m_keyFrames; }
    int GetKeyFrameCount() const { return static_cast<int>(m_keyFrames.size()); }
    KeyFrame* GetKeyFrame(int n) const;
    int IndexOfKeyFrame(const KeyFrame* record) const;
    void ResetKeyFrames(BOOL leaveEmpty);
    // Takes the record (when listed, it is unlinked first) and places it
    // after every record with a time not above its own.
    BOOL InsertKeyFrameSorted(KeyFrame* record, BOOL alreadyListed);
    KeyFrame* AddKeyFrame(double time, double x, double y, double scale, double rotation,
                          double opacity, int easing, int flag);
    KeyFrame* AddKeyFrameCopy(const KeyFrame& record);
    void SetKeyFrames(const std::vector<std::unique_ptr<KeyFrame>>& list);
    BOOL RemoveCloseKeyFrames(double gap);
    void RemoveKeyFramesFrom(int n);
    // The automatic layout of the key frames: a random pan, zoom in, zoom
    // out or tilt among the allowed motions, keeping detected faces in view.
    virtual void AutoPanZoom(int detect, int useFaces, int pan, int zoomIn, int zoomOut, int tilt);
    // A camera path that visits every face once; false (key frames
    // unchanged) when there are no faces.
    BOOL PanZoomFaces();
    // Detects faces on the picture at reduced size unless faces for its
    // current size are stored. *aspect (when given): 1 the picture is
    // narrower than the frame, 2 wider, 3 the same, 0 it does not open. TRUE
    // only when faces were found and tinted into the caller's bitmap.
    BOOL DetectFaces(BOOL run, PLBmp* bitmap, int* aspect);
    BOOL DetectFacesOnBitmap(PLBmp* bitmap) { return DetectFaces(TRUE, bitmap, nullptr); }

    // Media files: with type codes (0 media or sound, 259 mask, 258 frame);
    // as a list of names not yet seen; relinked through a replacement map.
    void CollectMediaTypes(std::map<std::string, int>& map) const;
    void CollectMediaPaths(std::vector<std::string>& list,
                           std::map<std::string, int>* seen = nullptr) const;
    void RelinkMediaPaths(const std::map<std::string, std::string>& map);

    void AddToDigest(MD5& md5) const;

    // Per-slide settings of bodies older than version 15, applied by the
    // album to the slide it makes from the item.
    BOOL m_bLegacy = FALSE;
    std::string m_strLegacyTransition;
    double m_legacyPictureTime = -1;
    double m_legacyTransitionTime = -1;
    int m_nLegacyMusicLevel = 100;
    double m_legacyRampEnd = 0;
    double m_legacyRampStart = 0;

protected:
    void CopyBase(const CAlbumItem& other);
    // The face picture size widened to the frame aspect.
    void GetFrameBox(int aspect, int* width, int* height) const;

    std::string m_strPath;
    std::string m_strMask;
    std::string m_strFrame;
    CMusicFile m_sound;
    double m_spareB = 1.0;
    double m_spareA = 0.0;
    CSlide* m_pSlide = nullptr;
    double m_soundVolume = 1.0;
    double m_fadeIn = 0;
    double m_fadeOut = 0;
    double m_trimLength = -1;
    double m_trimStart = 0;
    double m_extraTime = 0;
    int m_nFit = 0;
    int m_nRotation = 0;
    BOOL m_bMirror = FALSE;
    BOOL m_bFlip = FALSE;
    double m_brightness = 0;
    double m_contrast = 0;
    BOOL m_bAutoLevel = FALSE;
    double m_cropX = 0;
    double m_cropY = 0;
    double m_cropW = 1;
    double m_cropH = 1;
    std::unique_ptr<std::vector<RECT>> m_pFaces;
    int m_nFaceWidth = 0;
    int m_nFaceHeight = 0;
    std::vector<std::unique_ptr<KeyFrame>> m_keyFrames;
};
