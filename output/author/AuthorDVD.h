#pragma once
// The DVD-Video author: turns the project and the streams of the render cache
// into a disc model of the authoring library (one title set per album with a
// stream, one menu PGC per menu page with its buttons, and the navigation
// that plays albums, plays all, returns to the menu and starts the disc),
// then writes "VIDEO_TS" and an empty "AUDIO_TS" into the output folder and,
// when asked, copies the slides' source files into "DATA".
//
// A write that fails or is cancelled leaves no disc behind: no finished
// VIDEO_TS (the library moves its files in only at the end), and no new
// AUDIO_TS or DATA folder.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "output/author/Author.h"
#include "output/author/DiscBuildSettings.h"

class CAlbum;
class CProjMenuPageItem;
class LDvd;
class LDvdBtn;
class LDvdCmd;
class LDvdPgc;
class LDvdTitle;
class LDvdVTS;
class LLinkedList;

namespace CAuthorDVDHelper {

// Relates project objects to library objects: integer keys by kind and
// index, and one action PGC per distinct action text key.
class CAuthorDVDMap {
public:
    enum : int {
        kMenuPgc = 0x1000000,   // + page index
        kTitlePgc = 0x2000000,  // + album index; + 99 the play-all dispatcher
        kTitleSet = 0x3000000,  // + album index
        kTitle = 0x4000000,     // + album index
        kButton = 0x5000000,    // + (page index << 8) + button index
    };

    void Clear();
    void Set(int key, LLinkedList* object) { m_objects[key] = object; }
    LLinkedList* Get(int key) const;
    LDvdPgc* Pgc(int key) const;
    LDvdTitle* Title(int album) const;
    LDvdVTS* TitleSet(int album) const;

    std::map<std::string, LDvdPgc*> actions;
    LDvdTitle* unit = nullptr;  // the VMG menu language unit

private:
    std::map<int, LLinkedList*> m_objects;
};

}  // namespace CAuthorDVDHelper

class CAuthorDVD : public IAuthor {
public:
    // The disc goes into the settings' output folder, in their format.
    explicit CAuthorDVD(const DiscBuildSettings& settings);
    ~CAuthorDVD() override;
    CAuthorDVD(const CAuthorDVD&) = delete;
    CAuthorDVD& operator=(const CAuthorDVD&) = delete;

    // RGB colours (0x00BBGGRR), index 0..15.
    void SetMenuPaletteColor(int index, uint32_t colour);
    void SetTitlePaletteColor(int index, uint32_t colour);
    // Per pixel kind 0..3 of a button mask: bits 8-11 selection colour,
    // 12-15 selection contrast, 16-19 action colour, 20-23 action contrast.
    void SetHighlightEntry(uint32_t word, int index);
    uint32_t GetHighlightEntry(int index) const;

    BOOL Prepare(CProject* project, CAssetMap* cache, int check) override;
    BOOL Write(IProgress* progress) override;
    std::string GetError() const override { return m_error; }
    // The DVD-Video files of VIDEO_TS, and the folders the write made.
    void RemoveDisc() override;

    LDvd* GetDisc() { return m_dvd.get(); }

    // Action codes: 0 nothing; album index + 1 plays that album; 100 plays
    // all; ((button + 1) << 8) | ((page + 1) << 16) shows a page (overall
    // index) with that button highlighted (button -1: none).
    enum : uint32_t { kPlayAll = 100 };
    static uint32_t AlbumCode(int album) { return static_cast<uint32_t>(album + 1); }
    static uint32_t PageCode(int page, int button) {
        return static_cast<uint32_t>(((button + 1) << 8) | ((page + 1) << 16));
    }

private:
    BOOL Fail(const std::string& cause);

    bool AddTitleSets(CAssetMap* cache);
    bool AddMenuPages(CAssetMap* cache);
    bool AddButtons();
    bool LinkNeighbours();
    bool AddTitleCommands();
    bool AddStartAndReturns();
    bool SplitLongChains();

    bool MenuOn() const;
    uint32_t ButtonCode(const CProjMenuPageItem* item) const;
    uint32_t NextActionCode(int album) const;
    int FirstTitledAlbum() const;
    LDvdPgc* ActionPgc(uint32_t code, bool presets);
    bool SetActionCmd(LDvdCmd* cmd, uint32_t code, LDvdVTS* from);
    bool CopySourceFiles(const std::string& dataFolder, int level);

    DiscBuildSettings m_settings;
    CProject* m_project = nullptr;
    std::unique_ptr<LDvd> m_dvd;
    std::string m_error;
    // What the last Write made that was not there before: folders, and
    // whether a whole tree (DATA).
    std::vector<std::pair<std::string, bool>> m_made;
    uint32_t m_menuPalette[16];
    uint32_t m_titlePalette[16];
    std::unique_ptr<CAuthorDVDHelper::CAuthorDVDMap> m_map;
    uint32_t m_highlight[4];
};
