/*
 * Keeps one album's data and hands it out through small accessors. The album owns its slides
 * through unique pointers and holds its music tracks by value, while the group is a plain back
 * pointer set from outside. Slides can be reached by index or through the ISlideContainer
 * overrides, and both work on the same list. The inline setters store what they are given without
 * a range check and report no change to an owner.
 */
#pragma once
// One album: an ordered list of slides that plays as one title, with its
// closing transition and background music.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/MusicFile.h"
#include "core/model/ProjItem.h"
#include "core/model/SlideContainer.h"

class CAlbumGrp;
class CAlbumItem;
class CImage;
class CSlide;
class MD5;

// Music flag bits.
enum : int {
    // These bits combine, so looping with a fade is 2 | 4 = 6.
    ALBUM_MUSIC_LOOP = 2,
    ALBUM_MUSIC_FADE = 4,
    ALBUM_MUSIC_NORMALIZE = 8,
};

class CAlbum : public CProjItem, public ISlideContainer {
    DECLARE_SERIAL(CAlbum)
public:
    CAlbum();
    CAlbum(const CAlbum& other);
    // Assignment is disabled; an existing album takes over another's content through CopyFrom.
    CAlbum& operator=(const CAlbum&) = delete;
    // Defined out of line because m_slides holds unique pointers to CSlide, which is only declared
    // here and must be complete where they are destroyed.
    ~CAlbum() override;

    void Serialize(CArchive& ar) override;
    void CopyFrom(const CAlbum& other);

    std::string GetName(BOOL shortForm) const;
    void SetName(const std::string& name) { m_strName = name; }
    std::string GetDisplayName(BOOL brackets) const;
    CAlbumGrp* GetGroup() const { return m_pGroup; }
    // Stores the pointer without taking ownership. CAlbumGrp sets it together with the owner when
    // it adopts an album.
    void SetGroup(CAlbumGrp* group) { m_pGroup = group; }
    BOOL IsPrelude() const { return m_bPrelude; }

    void GetTransition(std::string* name, double* time) const;
    void SetTransition(const char* name, const double* time);

    // ISlideContainer
    double GetSlideTime(const CSlide* slide) const override;
    void AppendSlides(std::vector<CSlide*>& list, BOOL selectedOnly) const override;
    int IndexOfSlide(const CSlide* slide) const override;
    int GetCount() const override { return GetSlideCount(); }

    int GetSlideCount() const { return static_cast<int>(m_slides.size()); }
    CSlide* GetSlide(int n) const;
    CSlide* GetFirstSlide() const { return GetSlide(0); }
    CSlide* GetNextSlide(const CSlide* slide) const;
    CSlide* InsertSlideCopy(const CSlide* slide, int n);
    CSlide* InsertItemAsSlide(const CAlbumItem* item, int n);
    CSlide* InsertPictureFile(const std::string& path, int n);
    void DeleteAllSlides();

    std::vector<CMusicFile>& GetMusicList() { return m_music; }
    int GetMusicCount() const { return static_cast<int>(m_music.size()); }
    void InsertMusic(const CMusicFile& track, int n);
    BOOL InsertMusicFile(const std::string& path, int n);
    void RemoveAllMusic() { m_music.clear(); }
    int GetMusicFlags() const { return m_nMusicFlags; }
    // Sets first and clears second, so a bit named in both arguments ends up off. Only the low
    // four bits can be set. From 2, set = 4 and clear = 2 gives (2 | 4) & ~2 = 4.
    void SetMusicFlags(int set, int clear) {
        m_nMusicFlags = (m_nMusicFlags | (set & 0xF)) & ~clear;
    }
    int GetMusicFade(BOOL fadeIn) const { return fadeIn ? m_nFadeIn : m_nFadeOut; }
    // The conditional selects the member itself, not a copy, so the single assignment writes to
    // the chosen fade.
    void SetMusicFade(BOOL fadeIn, int seconds) { (fadeIn ? m_nFadeIn : m_nFadeOut) = seconds; }
    int GetMusicVolume() const { return m_nVolume; }
    void SetMusicVolume(int percent) { m_nVolume = percent; }

    double GetDuration() const;
    double GetMusicLength() const;
    std::string GetFirstFilePath() const;
    void CollectMediaPaths(std::map<std::string, int>& map) const;
    // Appends each media file once, in play order; seen (may be null) holds
    // the paths already listed.
    void AppendMediaFiles(std::vector<std::string>& list, std::map<std::string, int>* seen) const;
    // Replaces every media path found as a key of the map by its value.
    void RemapMediaPaths(const std::map<std::string, std::string>& map);
    void AddToDigest(MD5& md5) const;

    // A free-standing album of one slide made from a picture or video file.
    static CAlbum* CreateFromMediaFile(const char* path);

private:
    void ReadSlides(CArchive& ar, double v);
    void ReadOldItems(CArchive& ar, double v);
    void ConvertLegacyCaptions(const CImage* picture, CSlide* slide);
    void RetimeVideoSlides();

    std::string m_strName;
    BOOL m_bPrelude = FALSE;
    std::vector<std::unique_ptr<CSlide>> m_slides;
    std::string m_strTransition;
    double m_transitionTime;
    // Back pointer, not owned; the group holds the album.
    CAlbumGrp* m_pGroup = nullptr;
    std::vector<CMusicFile> m_music;
    int m_nMusicFlags = ALBUM_MUSIC_LOOP;
    int m_nFadeIn = 0;
    int m_nFadeOut;
    int m_nVolume = 100;
};
