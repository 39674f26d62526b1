#pragma once
// The disc object of the DVD authoring library: the video manager (VMG) with
// its menus and first-play PGC, and the title sets with their titles and
// menus. Built by the DVD author, prepared (tracks scanned, cells mapped),
// then written as a VIDEO_TS folder.

#include <cstdint>
#include <string>

#include "common/util/LinkedList.h"
#include "output/dvd/DvdCmd.h"
#include "output/dvd/DvdError.h"
#include "output/dvd/DvdPgc.h"
#include "output/dvd/DvdTrack.h"
#include "output/dvd/StatusUpdate.h"

class LDvdSectOut;

// Display modes of a domain's video.
enum : int {
    DVD_DISPLAY_AUTO = 0,
    DVD_DISPLAY_4_3 = 1,
    DVD_DISPLAY_WIDE = 2,
    DVD_DISPLAY_LETTERBOX = 3,
    DVD_DISPLAY_PANSCAN = 4,
};

// What the VMG and a title set have in common: their menu domain.
class LDvdMenuMgr {
public:
    explicit LDvdMenuMgr(int kind);
    virtual ~LDvdMenuMgr();
    LDvdMenuMgr(const LDvdMenuMgr&) = delete;
    LDvdMenuMgr& operator=(const LDvdMenuMgr&) = delete;

    virtual int ValidateMenus();

    // The unit of that two-letter code, or a new one ("en", or the code
    // lower-cased).
    LDvdTitle* GetLanguageUnit(const char* code);
    LDvdTrack* AddMenuTrack(const char* path);
    void SetDisplayMode(int mode) { menuDisplayMode = mode; }
    int WriteMenuVob(const std::string& folder, int vtsn, IStatusUpdate* progress);

    LDvdTitle* GetMenuUnits() { return menuUnits; }
    LDvdTrack* GetMenuTracks() { return menuTracks; }
    uint32_t GetMenuSectors() const;

    int kind;  // 1 VMG, 2 title set
    LDvdTitle* menuUnits = nullptr;
    LDvdTrack* menuTracks = nullptr;
    int menuDisplayMode = DVD_DISPLAY_AUTO;
    char menuAudioLang[8][2];
    char menuSubpicLang[28][2];

protected:
    int WriteMenuPgciUt(LDvdSectOut& out, bool ntsc);
};

class LDvdVTS : public LLinkedList, public LDvdMenuMgr {
public:
    LDvdVTS();
    ~LDvdVTS() override;

    LDvdTitle* AddTitle();
    LDvdTrack* AddTitleTrack(const char* path);
    // The title display mode; the menus' is LDvdMenuMgr::SetDisplayMode.
    void SetDisplayMode(int mode) { titleDisplayMode = mode; }

    int Prepare(IStatusUpdate* progress);
    int ValidateMenus() override;
    int Write(const std::string& folder, IStatusUpdate* progress);
    int WriteIfo(const std::string& folder, bool backup);

    int GetNumber() { return Index() + 1; }
    LDvdVTS* FirstSet() { return static_cast<LDvdVTS*>(Head()); }
    LDvdVTS* NextSet() { return static_cast<LDvdVTS*>(Next()); }
    LDvdTitle* GetTitles() { return titles; }
    int GetTitleCount() { return titles ? titles->Count() : 0; }
    LDvdTrack* GetTitleTracks() { return titleTracks; }

    LDvdTitle* titles = nullptr;
    LDvdTrack* titleTracks = nullptr;
    char titleAudioLang[8][2];
    char titleSubpicLang[32][2];
    int titleDisplayMode = DVD_DISPLAY_AUTO;
    uint32_t setSize = 0;
    bool sizeRecorded = false;

private:
    int WritePttSearch(LDvdSectOut& out);
    int WritePgcTable(LDvdSectOut& out, bool ntsc);
    int WriteTimeMaps(LDvdSectOut& out);
};

class LDvd : public LDvdMenuMgr {
public:
    LDvd();
    ~LDvd() override;

    LDvdVTS* AddVts();
    LDvdPgc* GetFirstPlayPgc();
    LDvdVTS* GetTitleSets() { return titleSets; }

    virtual int Validate();
    virtual int Prepare(IStatusUpdate* progress);
    // Writes the whole VIDEO_TS folder, which is made when it is not there
    // yet. The files are made in a scratch folder beside it and moved in only
    // when everything was written, so a failed or cancelled write leaves the
    // folder as it was. Disc files of an earlier disc that this one does not
    // write are removed; others stay.
    virtual int WriteAll(const std::string& folder, IStatusUpdate* progress);
    // WriteAll into a folder that is there already, its path given in the
    // library's form (DvdFolderPath): for a caller that made it itself.
    int WriteInto(const std::string& folder, IStatusUpdate* progress);
    virtual int WriteVmgIfo(const std::string& folder, bool backup);

    // Helpers of the IFO writers, shared by the VMG and the title sets.
    static int WritePgciUt(LDvdSectOut& out, LDvdTitle* units, bool ntsc);
    static int WriteCellAddresses(LDvdSectOut& out, LDvdTrack* tracks);
    static int WriteVobuMap(LDvdSectOut& out, LDvdTrack* tracks);

    LDvdVTS* titleSets = nullptr;
    LDvdPgc* firstPlay = nullptr;
    uint8_t region = 0;
    std::string provider = "TALVEX";

private:
    int WriteFirstPlayPgc(uint8_t* header);
    int WriteTitleSearch(LDvdSectOut& out, uint32_t firstSetSector);
    int WriteVtsAttributes(LDvdSectOut& out);
};

// The folder path as the library uses it: '\' read as '/', with a trailing '/'.
std::string DvdFolderPath(const std::string& folder);
// Creates the folder when missing; 0 or -105.
int DvdMakeFolder(const std::string& folder);
