#pragma once

// Turns the captions and subtitles of slides into timed captions of the
// caption layer, each caption with a clone of its caption effect from the
// builder's own effect manager. The album director owns one in timeline
// mode; the slide preview owns one in editing mode and edits the captions
// of track 0 (and the subtitle of track 1) through the forwarding
// operations. Everything here runs on the owner's thread.

#include <map>
#include <memory>
#include <string>

#include "core/model/StyledString.h"
#include "core/render/TxtTracks.h"
#include "platform/win/Types.h"

class CEffect;
class CEffectMgr;
class CSlide;

class CAlbumTextBuilder {
public:
    // The layer gets two tracks with subtitles, else one; it is indexed
    // unless editing. effectFolder null: the program's plug-ins folder.
    CAlbumTextBuilder(FrameSet* frames, double pixelAspect, CTimerBase* clock, BOOL editing,
                      BOOL withSubtitles, const char* effectFolder = nullptr);
    virtual ~CAlbumTextBuilder();
    CAlbumTextBuilder(const CAlbumTextBuilder&) = delete;
    CAlbumTextBuilder& operator=(const CAlbumTextBuilder&) = delete;

    // The slide's captions (placeholders filled in) and, with subtitles, its
    // subtitle, timed from t seconds of the layer.
    void AddSlideCaptions(const CSlide* slide, double t);
    BOOL AddCaption(const CStyledString& text, double x, double y, double start, double duration,
                    double phaseRatio, const std::string& effectName);
    // Stops the layer, deletes every caption and releases the effect clones.
    void Clear();
    void Start(int offset);
    void Stop();
    // Shows or hides the subtitle track, restarting a running layer.
    void SetSubtitle(BOOL flag);
    BOOL IsSubtitleShown() const { return m_showSubtitles; }

    // Editing of the current caption of track 0.
    BOOL SelectCaption(int n);
    int GetSelectedCaption();
    BOOL SetCaptionText(const CStyledString& text);
    BOOL SetCaptionPos(double x, double y);
    BOOL SetCaptionTiming(double start, double duration);
    void SetCaptionSelected(BOOL flag);
    void SetSubtitleSelected(BOOL flag);
    BOOL ReorderCaptions(const int* indices, int count);
    BOOL SetSubtitleText(const CStyledString& text);
    // Empty or unknown name: the caption is drawn plainly.
    void SetCaptionEffect(const std::string& name, double phaseRatio);
    BOOL RemoveCaption();

    // The subtitle's anchor from its alignment flags, pulled into the
    // TV-safe area unless the whole picture already lies in it.
    static void GetAnchor(int flags, double* x, double* y);

    CTxtTracks& GetTracks() { return m_tracks; }
    CEffectMgr& GetEffectMgr() { return *m_effects; }
    BOOL IsRunning() const { return m_running; }

private:
    void AddSubtitle(const CSlide* slide, double t);
    // A clone of the named caption effect, or null.
    CEffect* CloneEffect(const std::string& name);
    static void Release(CEffect* clone);

    std::unique_ptr<CEffectMgr> m_effects;
    CTxtTracks m_tracks;
    std::map<CTxtRender*, CEffect*> m_clones;
    BOOL m_showSubtitles = FALSE;
    BOOL m_running = FALSE;
    int m_startOffset = 0;
    BOOL m_editing;
    BOOL m_withSubtitles;
};
