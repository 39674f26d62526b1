#pragma once
// The VCD and SVCD author: describes the disc of a project to the image
// writer (volume information, one play item per album stream and per menu
// page, their playback-control links, optionally the slides' source files)
// and lets it write the .bin image and its .cue sheet.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "output/author/Author.h"
#include "output/author/DiscBuildSettings.h"
#include "platform/win/Types.h"
#include "vcd/AuthorVCDObj.h"

class CAlbum;
class CProjMenuPage;
struct RECT;

class CAuthorVCD : public IAuthor {
public:
    // kind 2 VCD (2.0), 3 SVCD. The image goes into the settings' output
    // folder.
    CAuthorVCD(int kind, const DiscBuildSettings& settings);
    ~CAuthorVCD() override;

    BOOL Prepare(CProject* project, CAssetMap* cache, int check) override;
    BOOL Write(IProgress* progress) override;
    // Why the last Prepare or Write failed, as the writer first said it;
    // empty when it gave no reason.
    std::string GetError() const override { return m_error; }
    // The image and sheet of the last Write.
    void RemoveDisc() override;
    // A note on a written image that a disc cannot hold; empty when it fits.
    const std::string& GetWarning() const { return m_warning; }

    // The sectors of the medium the image is made for; larger images are
    // written with a warning. An 80-minute CD-R unless set.
    void SetMediumSectors(long sectors) { m_mediumSectors = sectors; }

    CVcd* GetWriter() { return &m_vcd; }

    // A rectangle of the 800 x 600 page frame in the 0..255 areas of the
    // playback control.
    static void MenuArea(const RECT& rect, int area[4]);
    // The setting "VolLabel" as an ISO 9660 name of at most 8 characters.
    static std::string VolumeLabel(const std::string& setting);
    // Where the image and its sheet go unless the burn settings name them:
    // the output folder's "videocd.bin" and "videocd.cue" (folder with its
    // '/' at the end).
    static std::string ImagePath(const std::string& folder) { return folder + "videocd.bin"; }
    static std::string CueSheetPath(const std::string& folder) { return folder + "videocd.cue"; }

private:
    bool BuildPlain(CAssetMap* cache, int check);
    bool BuildMenus(CAssetMap* cache, int check);
    bool AddSourceFiles();
    // A track item for the album's stream, or null when it has none.
    CAuthorVCD_Trk* NewTrack(CAssetMap* cache, CAlbum* album, int check, bool* failed);
    bool Register(CAuthorVCD_Obj* item, bool media);

    DiscBuildSettings m_settings;
    CProject* m_project = nullptr;
    CVcd m_vcd;
    // The play items of one Prepare and the media ids they share.
    std::vector<std::unique_ptr<CAuthorVCD_Obj>> m_items;
    CMediaIdMap m_ids;
    std::string m_error;
    std::string m_warning;
    std::string m_writtenImage, m_writtenCue;
    long m_mediumSectors = 360000;
};
