#pragma once
// One slide of an album: media items shown for a picture time, entered
// through a transition, optionally composed by a multi-picture effect, with
// captions, a subtitle, a background and a sound of its own.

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
    // A transition chosen at random among those the user allows, with
    // randomised settings when "RndEffConf" is on; nothing without choices.
    void SetRandomTransition();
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
    int InsertPictureItem(const char* path, int n);
    // Appends count sample pictures numbered by the lowest unused numbers.
    void AddSampleItems(int count, int picture);
    void RemoveItem(int n);
    void DeleteAllItems() { m_items.clear(); }
    void SetVideoFile(const char* path);
    const char* GetFilePath() const;
    std::string GetMainItemPath() const;
    // Item positions are indexes; -1 is the end of the list.
    int GetFirstItemPosition() const { return m_items.empty() ? -1 : 0; }
    const char* GetNextItemPath(int& position) const;
    const char* GetItemPathAt(int position) const;
    const char* GetItemPath(int n) const { return GetItemPathAt(n); }
    // Options 0 restore the default key frames; other bits run the
    // automatic layout (0x10 detect, 0x20 faces, 0x01 pan, 0x02 zoom in,
    // 0x04 zoom out, 0x08 tilt). A null item means every item.
    void AutoPanZoom(CAlbumItem* item, int options);

    // Sound: the main item's when there is one, else the slide's own.
    CMusicFile& GetOwnSound() { return m_ownSound; }
    CMusicFile& GetSound(int* isOwn);
    double GetSoundVolume() const;
    void SetSoundVolume(double volume);
    double GetSoundFade(BOOL fadeIn) const;
    void SetSoundFade(BOOL fadeIn, double seconds);
    void SetSoundFades(BOOL on);
    void SetMusicRamps(BOOL on);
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
    // The captions at the given distinct indexes move to the front in that
    // order; an index naming no caption throws std::invalid_argument first.
    void MoveCaptionsToFront(const int* indexes, int count);
    CSubtitle& GetSubtitle() { return m_subtitle; }
    void GetSubtitleText(CStyledString& styled) const;
    // Fills the placeholders (file name, date, sizes, description, slide
    // number and count) of a subtitle or caption text.
    void ExpandCaptionMacros(CStyledString& styled) const;

    void SetContainer(ISlideContainer* container) { m_pContainer = container; }
    ISlideContainer* GetContainer() const { return m_pContainer; }
    void SetPidl(void* pidl) { m_pPidl = pidl; }
    void* GetPidl() const { return m_pPidl; }
    CSlide* GetNextSlide() const;
    CSlide* GetPrevSlide() const;
    int GetIndexInContainer(int* count) const;

    // Media files, for packing, templates and the missing-media search.
    void CollectMediaPaths(std::map<std::string, int>& map) const;
    void AppendMediaFiles(std::vector<std::string>& list, std::map<std::string, int>& seen) const;
    void RemapMediaPaths(const std::map<std::string, std::string>& map);
    void AddToDigest(MD5& md5) const;

private:
    CSlide* NeighbourSlide(int step) const;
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

// The library part of an effect name (the text before its last ':'), empty
// when there is none. It names an installed effect library; it is never a
// path to open.
std::string GetEffectFilePart(const std::string& name);
// The name with its library part replaced; a name without ':' stays.
std::string SetEffectFilePart(const std::string& name, const std::string& part);

// "%d KB", "%d MB" or "%d GB", rounded up.
std::string FormatByteCount(long long bytes);
// Replaces each "\0xHH" escape by the character with that code.
void DecodeHexEscapes(std::string& text);
