#pragma once
// The root of the project model: album groups, the disc menu, the burn
// settings and the project-wide subtitle colours. Reports every structural
// change to its listeners; BeginUpdate/EndUpdate fold a batch into one
// report (batches do not nest).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/BurnInfo.h"
#include "core/model/ProjItem.h"
#include "core/model/ProjMenu.h"

class CAlbum;
class CAlbumGrp;

class CProject : public CObject, public IProjItemListener {
    DECLARE_SERIAL(CProject)
public:
    CProject();
    CProject(const CProject&) = delete;
    CProject& operator=(const CProject&) = delete;
    ~CProject() override;

    void Serialize(CArchive& ar) override;

    void AddListener(IProjectListener* listener);
    void RemoveListener(IProjectListener* listener);
    void BeginUpdate();
    void EndUpdate();
    void NotifyChanged();
    void OnItemChanged(CProjItem* item) override;

    COLORREF GetSubtitleColor() const { return m_crSubtitle; }
    void SetSubtitleColor(COLORREF c) { m_crSubtitle = c; }
    COLORREF GetSubtitleOutlineColor() const { return m_crSubtitleOutline; }
    void SetSubtitleOutlineColor(COLORREF c) { m_crSubtitleOutline = c; }
    void LoadSubtitleColors();

    CProjMenu& GetMenu() { return m_menu; }
    CBurnInfo& GetBurnInfo() { return m_burnInfo; }

    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    CAlbumGrp* GetGroup(int i) const;
    int IndexOfGroup(const CAlbumGrp* group) const;
    int GetCurrentGroupIndex() const { return m_nCurrentGroup; }
    int GetFirstGroupNumber() const { return m_nFirstGroupNumber; }

    int GetAlbumCount() const;
    CAlbum* GetAlbum(int n) const;
    int GetAlbumIndex(const CAlbum* album) const;
    int GetCurrentAlbumIndex() const;
    BOOL SetCurrentAlbum(const CAlbum* album);
    CAlbum* GetNextPlayableAlbum(const CAlbum* album) const;
    BOOL HasUnreachableGroups() const;

    // Takes ownership when the result is 1; the caller keeps it otherwise.
    BOOL AddGroup(CAlbumGrp* group);
    CAlbumGrp* NewGroup(const char* name);
    CAlbum* NewGroupAlbum();
    BOOL DeleteGroup(CAlbumGrp* group);
    BOOL MoveGroup(int from, int to);
    std::vector<std::unique_ptr<CAlbumGrp>> RemoveAllGroups();
    void DeleteContents();
    void CollectMediaPaths(std::map<std::string, int>& map) const;
    void ConvertOldPanZoom();

    // Disc size estimates from play lengths and the disc presets' byte
    // rates, without encoding (DiscSize.cpp).
    unsigned int EstimateMenuBytes() const;
    bool MenuFitsDisc() const;
    // The prelude album of the settings, owned by the caller; null when none.
    static CAlbum* CreatePreludeAlbum();
    // copySources: 0 none, 1 the slides' picture files, 2 also their clips.
    unsigned int EstimateDiscSectors(int copySources) const;

private:
    int m_nFirstGroupNumber = 1;
    CProjMenu m_menu;
    CBurnInfo m_burnInfo;
    std::vector<std::unique_ptr<CAlbumGrp>> m_groups;
    std::vector<IProjectListener*> m_listeners;
    int m_nCurrentGroup = -1;
    COLORREF m_crSubtitle = 0xFFFFFF;
    COLORREF m_crSubtitleOutline = 0;
    int m_bNotify = 1;
    int m_bChangePending = 0;
};

// The album being worked on: the current album of the application
// context's project, or null.
CAlbum* GetActiveAlbum();
