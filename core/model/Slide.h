#pragma once
// One slide of an album.
//
// So far: the slide's fields, timing, transitions, items and captions as
// lists, the subtitle and the version-19 body (read from version 15 on).
// Effect manager look-ups (random transitions, effect file parts), the
// automatic pan-and-zoom, media-file relinking and the subtitle placeholders
// come with the slide issue.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/AlbumItem.h"
#include "core/model/EffectSetting.h"
#include "core/model/MusicFile.h"
#include "core/model/ProjItem.h"
#include "core/model/StyledString.h"
#include "core/model/TextCaption.h"

class ISlideContainer;
class MD5;

class CSlide : public CProjItem {
    DECLARE_SERIAL(CSlide)
public:
    // The slide's subtitle: its colours are the project's, shared by all.
    class CSubtitle : public CStyledString {
    public:
        CSubtitle();
        COLORREF GetTextColor() const override;
        void SetTextColor(COLORREF colour) override;
        BOOL GetOutline(COLORREF* colour, int* width) const override;
        void SetOutlineColor(COLORREF colour) override;
        void Serialize(CArchive& ar) override;
    };

    CSlide();
    CSlide(const CSlide& other);
    CSlide& operator=(const CSlide&) = delete;
    ~CSlide() override;

    void Serialize(CArchive& ar) override;
    virtual CSlide* Clone() const { return new CSlide(*this); }
    virtual void CopyFrom(const CSlide& other);

    void InitRandomSeed();
    int GetRandomSeed() const { return m_nRandomSeed; }

    // Timing.
    void GetTimes(double* picture, double* transition, double* following) const;
    void SetPictureTime(double seconds) { m_pictureTime = seconds; }
    void SetTransitionTime(double seconds) { m_transitionTime = seconds; }
    double GetDuration() const;
    double GetPlayDuration() const;
    BOOL FitToVideo(double transitionTime);

    // Transitions and effects. SetTransition returns 0 when the name is the
    // current one; a new name drops the transition settings.
    BOOL SetTransition(const char* name);
    const std::string& GetTransition() const { return m_strTransition; }
    std::vector<std::unique_ptr<CEffectSetting>>& GetTransitionSettings() {
        return m_transitionSettings;
    }
    void RemoveTransitionSettings() { m_transitionSettings.clear(); }
    const std::string& GetMultiEffect() const { return m_strMultiEffect; }
    void SetMultiEffect(const char* name);
    std::vector<std::unique_ptr<CEffectSetting>>& GetMultiEffectSettings() {
        return m_multiSettings;
    }
    void DeleteMultiEffectSettings() { m_multiSettings.clear(); }

    // Items.
    CAlbumItem* GetMainItem() const;
    BOOL IsVideo() const;
    BOOL HasVideoItem() const;
    CAlbumItem* GetItem(int n) const;
    int GetItemCount(int kind) const;
    int InsertItem(const CAlbumItem* item, int n);
    void RemoveItem(int n);
    void DeleteAllItems() { m_items.clear(); }
    std::string GetMainItemPath() const;

    // Sound.
    CMusicFile& GetOwnSound() { return m_ownSound; }
    double GetSoundOffset() const { return m_soundOffset; }
    void SetSoundOffset(double s) { m_soundOffset = s; }
    BOOL GetSoundPlayThrough() const { return m_bPlayThrough; }
    void SetSoundPlayThrough(BOOL on) { m_bPlayThrough = on; }
    double GetMusicLevel() const { return m_musicLevel; }
    void SetMusicLevel(double level) { m_musicLevel = level; }
    double GetMusicRamp(BOOL atEnd) const { return atEnd ? m_rampEnd : m_rampStart; }
    void SetMusicRamp(BOOL atEnd, double s) { (atEnd ? m_rampEnd : m_rampStart) = s; }

    // Background and shadow.
    int GetBackgroundKind() const { return m_nBackgroundKind; }
    void SetBackgroundKind(int kind) { m_nBackgroundKind = kind; }
    COLORREF GetBackgroundColor() const { return m_crBackground; }
    void SetBackgroundColor(COLORREF colour) { m_crBackground = colour; }
    const std::string& GetBackgroundPicture() const { return m_strBackground; }
    void SetBackgroundPicture(const std::string& path) { m_strBackground = path; }
    BOOL GetShadow() const { return m_bShadow; }
    void SetShadow(BOOL on) { m_bShadow = on ? TRUE : FALSE; }

    // Captions and subtitle.
    int GetCaptionCount() const { return static_cast<int>(m_captions.size()); }
    CTextCaption* GetCaption(int n) const;
    CTextCaption* InsertCaption(const CTextCaption* caption, int n);
    BOOL DeleteCaption(int n);
    void DeleteAllCaptions() { m_captions.clear(); }
    CSubtitle& GetSubtitle() { return m_subtitle; }

    void SetContainer(ISlideContainer* container) { m_pContainer = container; }
    ISlideContainer* GetContainer() const { return m_pContainer; }

    void CollectMediaPaths(std::map<std::string, int>& map) const;
    void AddToDigest(MD5& md5) const;

private:
    void ReadSettings(CArchive& ar, std::vector<std::unique_ptr<CEffectSetting>>& list);
    static void WriteSettings(CArchive& ar,
                              const std::vector<std::unique_ptr<CEffectSetting>>& list);

    std::unique_ptr<CAlbumItem> m_pSeparateVideo;
    BOOL m_bShadow = FALSE;
    std::vector<std::unique_ptr<CAlbumItem>> m_items;
    std::string m_strTransition;
    double m_pictureTime;
    double m_transitionTime;
    std::vector<std::unique_ptr<CEffectSetting>> m_transitionSettings;
    std::string m_strMultiEffect;
    std::vector<std::unique_ptr<CEffectSetting>> m_multiSettings;
    int m_nRandomSeed = 0;
    CMusicFile m_ownSound;
    double m_soundVolume = 1.0;
    double m_soundFadeIn = 0;
    double m_soundFadeOut = 0;
    double m_soundOffset = 0;
    double m_musicLevel = 1.0;
    double m_rampEnd = 0;
    double m_rampStart = 0;
    BOOL m_bPlayThrough = FALSE;
    std::vector<std::unique_ptr<CTextCaption>> m_captions;
    CSubtitle m_subtitle;
    int m_nBackgroundKind = 0;
    COLORREF m_crBackground;
    std::string m_strBackground;
    ISlideContainer* m_pContainer = nullptr;
    void* m_pPidl = nullptr;
};
