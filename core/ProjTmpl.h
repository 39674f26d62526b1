#pragma once

// Project templates: a template pack (a ZIP archive of a packed project and
// its media) opened as a template album the user fills with his own files.
// Pictures stay in the pack and are handed to the renderer as bytes; sound,
// video and border files are extracted once into a private folder.
//
// Packs travel between users, so everything in them is outside input: member
// names must stay inside the private folder, sizes are bounded, every file is
// created new, and plug-in members are never extracted or loaded (effects are
// looked up among the installed plug-ins only).

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/AssetLoader.h"
#include "platform/win/ScratchFolder.h"

class CAlbum;
class CSlide;
class CZipReader;

class CProjTmpl : public IAssetLoader {
public:
    // Bounds on what a pack may make the program hold or write.
    static constexpr long long kMaxProjectBytes = 64LL << 20;
    static constexpr long long kMaxAssetBytes = 256LL << 20;
    static constexpr long long kMaxExtractBytes = 2LL << 30;

    CProjTmpl();
    virtual ~CProjTmpl();
    CProjTmpl(const CProjTmpl&) = delete;
    CProjTmpl& operator=(const CProjTmpl&) = delete;

    BOOL Open(const char* packPath);
    void Close();
    // Why the last Open, ReadEntry or ExtractAsset failed, naming the pack.
    const std::string& GetLastError() const { return m_error; }

    // The private folder extracted files go to (made with mode 0700 at first
    // use); empty when it cannot be made.
    std::string GetTempFolder();

    void SetReplacement(const char* asset, const char* file);
    std::string GetReplacement(const char* asset) const;

    void BuildAlbum(CAlbum* target, BOOL withMedia);
    void ListAssets(std::vector<std::string>& out, BOOL useReplacements) const;
    void GetPictureList(std::vector<std::string>& out, BOOL useReplacements,
                        BOOL excludeAdded) const;
    void ListPackagedAssets(std::vector<std::string>& out);

    BOOL HasExpandableSlide() const { return m_pExpandable != nullptr; }
    int GetMaxPictures() const { return m_nMaxPictures; }
    int GetMinPictures() const { return m_nMinPictures; }
    int AddPicture(const char* path);
    void RemoveAddedPictures();
    int GetAddedCount() const;
    void GetAddedPictures(std::vector<std::string>& out) const;
    void SetSlideVideo(int n, const char* videoPath);

    BOOL ReadEntry(const char* name, void** data, int* size);
    BOOL LoadAsset(const char* name, void** data, int* size) override;
    std::string ExtractAsset(const char* name);

    CAlbum* GetAlbum() const { return m_pAlbum.get(); }
    CSlide* GetExpandableSlide() const { return m_pExpandable; }

    // Test and dialog hook: the expandable slide's layout as the effect
    // gives it. Set by Open from the installed effect.
    void SetExpandable(CSlide* slide, int insertIndex, int minPictures, int maxPictures);

private:
    bool AddedRange(int* start, int* end) const;
    void UpdateExpandableTime();
    bool Fail(const std::string& why);
    bool CheckMember(const std::string& key, long long* size, long long limit);

    std::mutex m_lock;  // the pack and the extraction map, for the loader threads
    std::unique_ptr<CZipReader> m_pPack;
    std::string m_strPackPath;
    std::unique_ptr<CAlbum> m_pAlbum;
    CSlide* m_pExpandable = nullptr;
    int m_nInitialCount = 0;
    int m_nMinPictures = 0, m_nMaxPictures = 0;
    double m_slideDuration = 0;
    double m_fixedTime = 0;
    int m_nInsertIndex = -1;
    std::map<std::string, std::string> m_replacements;
    std::map<std::string, std::string> m_extracted;
    pixvane::win::ScratchFolder m_tempFolder;
    std::string m_error;
};
