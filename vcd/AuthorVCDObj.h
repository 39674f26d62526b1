#pragma once
// The play items of a VCD/SVCD disc as its author describes them: menu pages,
// album tracks and the end of the disc. Each builds its playback-control list
// and registers its MPEG file with the writer.

#include <map>
#include <string>
#include <vector>

#include "platform/win/Types.h"
#include "vcd/Vcd.h"

// Media file path to the media id it is registered under, shared by all
// play items of one disc, so that items showing the same file share it.
using CMediaIdMap = std::map<std::string, std::string>;

class CAuthorVCD_Obj {
public:
    enum Kind { kMenu = 0, kTrack = 1, kEnd = 2 };

    CAuthorVCD_Obj(int kind, const char* mediaFile);
    virtual ~CAuthorVCD_Obj() = default;
    CAuthorVCD_Obj(const CAuthorVCD_Obj&) = delete;
    CAuthorVCD_Obj& operator=(const CAuthorVCD_Obj&) = delete;

    virtual BOOL BuildPbc(CVcd* vcd, CMediaIdMap& map) = 0;
    virtual BOOL AddMedia(CVcd* vcd, CMediaIdMap& map);

    int GetKind() const { return m_kind; }
    const std::string& GetId() const { return m_id; }
    const std::string& GetMediaFile() const { return m_mediaFile; }
    // The id the file is registered under: the one stored for the path, or
    // "PLAY" + this item's id, stored.
    std::string GetMediaId(CMediaIdMap& map) const;
    void GetArea(int area[4]) const;
    // Selection rectangle on its menu page, 0..255.
    void SetSelectionArea(int x1, int y1, int x2, int y2);
    void SetNext(CAuthorVCD_Obj* item) { m_next = item; }
    void SetPrev(CAuthorVCD_Obj* item) { m_prev = item; }
    void SetReturn(CAuthorVCD_Obj* item) { m_return = item; }
    CAuthorVCD_Obj* GetNext() const { return m_next; }
    CAuthorVCD_Obj* GetPrev() const { return m_prev; }
    CAuthorVCD_Obj* GetReturn() const { return m_return; }

    // Registers the file as a sequence or a segment play item under the media
    // id; TRUE also when it is already registered under that id as such.
    BOOL AddSequenceItem(CVcd* vcd, const char* mediaId, const char* path);
    BOOL AddSegmentItem(CVcd* vcd, const char* mediaId, const char* path);

protected:
    void FillPbcLinks(VcdPbcList& list) const;
    // Hands a list to the image: TRUE when it is taken (or the image type has
    // no playback control at all).
    static BOOL RegisterList(CVcd* vcd, std::unique_ptr<VcdPbcList> list);

    int m_kind;
    std::string m_id;
    std::string m_mediaFile;
    int m_area[4] = {};
    int m_strictAccessPoints = 0;
    int m_updateScanOffsets = 0;
    CAuthorVCD_Obj* m_next = nullptr;
    CAuthorVCD_Obj* m_prev = nullptr;
    CAuthorVCD_Obj* m_return = nullptr;

private:
    BOOL AddItem(CVcd* vcd, const char* mediaId, const char* path, bool segment);
};

class CAuthorVCD_Trk : public CAuthorVCD_Obj {
public:
    explicit CAuthorVCD_Trk(const char* mediaFile) : CAuthorVCD_Obj(kTrack, mediaFile) {}
    BOOL BuildPbc(CVcd* vcd, CMediaIdMap& map) override;
    BOOL AddMedia(CVcd* vcd, CMediaIdMap& map) override;
};

class CAuthorVCD_Menu : public CAuthorVCD_Obj {
public:
    CAuthorVCD_Menu(const char* mediaFile, BOOL still);
    BOOL BuildPbc(CVcd* vcd, CMediaIdMap& map) override;
    BOOL AddMedia(CVcd* vcd, CMediaIdMap& map) override;

    // Navigation areas: 0 previous, 1 next, 2 return.
    void SetArea(int index, const int rect[4]);
    void AddSelection(CAuthorVCD_Obj* item) { m_selection.push_back(item); }
    const std::vector<CAuthorVCD_Obj*>& GetSelection() const { return m_selection; }
    BOOL IsStill() const { return m_still; }

private:
    BOOL m_still;
    int m_baseSelection = 1;
    int m_timeoutWait;
    int m_loopCount = 0;
    int m_areas[3][4] = {};
    CAuthorVCD_Obj* m_timeout = nullptr;
    std::vector<CAuthorVCD_Obj*> m_selection;
};

class CAuthorVCD_End : public CAuthorVCD_Obj {
public:
    CAuthorVCD_End() : CAuthorVCD_Obj(kEnd, nullptr) {}
    BOOL BuildPbc(CVcd* vcd, CMediaIdMap& map) override;
};
