/*
 * Holds a project's album groups, disc menu and burn settings, finds albums by one number that
 * runs through all groups, and reads and writes the whole tree. The groups are owned by m_groups,
 * while listeners are plain pointers the project does not own. Changes reach them through
 * NotifyChanged, which holds a report back while a batch is open. Loading appends to m_groups, so
 * it expects an empty project, and it branches on the file's version to bring old contents into
 * the present form.
 */
#include "core/model/Project.h"

#include <algorithm>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/CustomizeRandom.h"
#include "core/model/Image.h"
#include "core/model/MenuTmpl.h"
#include "core/model/ModelClasses.h"
#include "core/model/ModelUtil.h"
#include "core/model/PictureSize.h"
#include "core/model/Slide.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "platform/mfc/Archive.h"

using namespace pixvane::model;

IMPLEMENT_SERIAL(CProject, CObject, 0)

CProject::CProject() {
    m_menu.SetOwner(this);
    m_menu.SetProject(this);
    m_burnInfo.SetOwner(this);
    LoadSubtitleColors();
}

CProject::~CProject() {
    DeleteContents();
}

void CProject::AddListener(IProjectListener* listener) {
    // Null and repeated listeners are ignored, so a listener gets one call per report and a single
    // RemoveListener is enough.
    if (listener != nullptr &&
        std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CProject::RemoveListener(IProjectListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                      m_listeners.end());
}

// Also drops a change mark left from the batch before, since EndUpdate reports it but does not
// clear it.
void CProject::BeginUpdate() {
    m_bNotify = 0;
    m_bChangePending = 0;
}

void CProject::EndUpdate() {
    m_bNotify = 1;
    if (m_bChangePending)
        NotifyChanged();
}

void CProject::NotifyChanged() {
    if (!m_bNotify) {
        m_bChangePending = 1;
        return;
    }
    // A listener may add or remove listeners while it is told.
    std::vector<IProjectListener*> listeners = m_listeners;
    // The loop runs over the copy, so a listener removed during the round is still called and must
    // stay alive until the round ends.
    for (IProjectListener* listener : listeners)
        listener->OnProjectModified();
}

void CProject::OnItemChanged(CProjItem*) {
    NotifyChanged();
}

void CProject::LoadSubtitleColors() {
    m_crSubtitle = static_cast<COLORREF>(GetSettingInt("SubClr", 0xFFFFFF));
    m_crSubtitleOutline = static_cast<COLORREF>(GetSettingInt("SubOutClr", 0));
}

CAlbumGrp* CProject::GetGroup(int i) const {
    return i >= 0 && i < GetGroupCount() ? m_groups[static_cast<std::size_t>(i)].get() : nullptr;
}

int CProject::IndexOfGroup(const CAlbumGrp* group) const {
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].get() == group)
            return static_cast<int>(i);
    }
    return -1;
}

int CProject::GetAlbumCount() const {
    int total = 0;
    for (const auto& group : m_groups)
        total += group->GetAlbumCount();
    return total;
}

// n counts through the groups in order: with groups of 2 and 3 albums, n = 3 passes the first
// group, becomes 1 and picks the second album of the second group. GetAlbumIndex is the reverse
// and gives 2 + 1 = 3.
CAlbum* CProject::GetAlbum(int n) const {
    if (n < 0)
        return nullptr;
    for (const auto& group : m_groups) {
        if (n < group->GetAlbumCount())
            return group->GetAlbum(n);
        n -= group->GetAlbumCount();
    }
    return nullptr;
}

int CProject::GetAlbumIndex(const CAlbum* album) const {
    int base = 0;
    for (const auto& group : m_groups) {
        int i = group->IndexOfAlbum(album);
        if (i >= 0)
            return base + i;
        base += group->GetAlbumCount();
    }
    return -1;
}

int CProject::GetCurrentAlbumIndex() const {
    CAlbumGrp* group = GetGroup(m_nCurrentGroup);
    if (group == nullptr || group->GetCurrentAlbumIndex() < 0)
        return -1;
    CAlbum* album = group->GetAlbum(group->GetCurrentAlbumIndex());
    return album != nullptr ? GetAlbumIndex(album) : -1;
}

BOOL CProject::SetCurrentAlbum(const CAlbum* album) {
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i]->SetCurrentAlbum(album)) {
            m_nCurrentGroup = static_cast<int>(i);
            return TRUE;
        }
    }
    m_nCurrentGroup = -1;
    return FALSE;
}

// Null starts the search at the first album, while an album outside the project ends it with null.
// Albums without slides are skipped, and the search does not wrap round.
CAlbum* CProject::GetNextPlayableAlbum(const CAlbum* album) const {
    int start = 0;
    if (album != nullptr) {
        int i = GetAlbumIndex(album);
        if (i < 0)
            return nullptr;
        start = i + 1;
    }
    for (int n = start; n < GetAlbumCount(); ++n) {
        CAlbum* candidate = GetAlbum(n);
        if (candidate->GetSlideCount() > 0)
            return candidate;
    }
    return nullptr;
}

BOOL CProject::HasUnreachableGroups() const {
    if (m_menu.HasMenuType(0))
        return FALSE;
    // Only the first looping group counts: of three groups, a loop in the second leaves the third
    // unreached, while a loop in the last alone gives FALSE.
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i]->IsLoop())
            return i + 1 < m_groups.size() ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL CProject::AddGroup(CAlbumGrp* group) {
    group->SetOwner(this);
    // Runs before the group is stored, so on failure m_groups has not taken the pointer and the
    // caller can still delete it.
    if (group->GetAlbumCount() == 0 && group->NewAlbum(nullptr) == nullptr)
        return FALSE;
    m_groups.emplace_back(group);
    NotifyChanged();
    return TRUE;
}

CAlbumGrp* CProject::NewGroup(const char* name) {
    auto group = std::make_unique<CAlbumGrp>();
    std::string title = name != nullptr ? name : "";
    if (title.empty()) {
        title = MakeDefaultName(10304, m_nFirstGroupNumber, [this](const std::string& candidate) {
            for (const auto& other : m_groups)
                if (EqualsNoCase(other->GetName(FALSE), candidate))
                    return true;
            return false;
        });
        if (title.empty())
            return nullptr;
    }
    group->SetName(title);
    group->SetOwner(this);
    if (group->NewAlbum(nullptr) == nullptr)
        return nullptr;
    CAlbumGrp* result = group.get();
    m_groups.push_back(std::move(group));
    // Comes after the group is stored and before the report, so listeners see the menu with its
    // pages already synced.
    m_menu.SyncPages(3);
    NotifyChanged();
    return result;
}

CAlbum* CProject::NewGroupAlbum() {
    CAlbumGrp* group = NewGroup(nullptr);
    return group != nullptr ? group->GetAlbum(0) : nullptr;
}

BOOL CProject::DeleteGroup(CAlbumGrp* group) {
    int i = group != nullptr ? IndexOfGroup(group) : -1;
    if (i < 0)
        return FALSE;
    m_groups.erase(m_groups.begin() + i);
    return TRUE;
}

BOOL CProject::MoveGroup(int from, int to) {
    if (!MoveEntry(m_groups, from, to, m_nCurrentGroup))
        return FALSE;
    NotifyChanged();
    return TRUE;
}

std::vector<std::unique_ptr<CAlbumGrp>> CProject::RemoveAllGroups() {
    std::vector<std::unique_ptr<CAlbumGrp>> out = std::move(m_groups);
    m_groups.clear();
    for (auto& group : out) {
        if (group->GetOwner() == this)
            group->SetOwner(nullptr);
    }
    m_nCurrentGroup = -1;
    return out;
}

void CProject::DeleteContents() {
    // Every group gives up its albums before any group is destroyed. Listeners stay registered,
    // and the subtitle colours go back to those of the settings.
    for (auto& group : m_groups)
        group->DeleteAllAlbums();
    m_groups.clear();
    m_menu.Reset();
    m_burnInfo.SetOutputPath("");
    m_nFirstGroupNumber = 1;
    m_nCurrentGroup = -1;
    LoadSubtitleColors();
}

void CProject::CollectMediaPaths(std::map<std::string, int>& map) const {
    for (const auto& group : m_groups)
        group->CollectMediaPaths(map);
    m_menu.CollectMediaPaths(map);
}

void CProject::ConvertOldPanZoom() {
    BOOL ignoreTransitions = GetSettingInt("OldPanZoom", 0) != 0;
    for (const auto& group : m_groups) {
        for (int a = 0; a < group->GetAlbumCount(); ++a) {
            CAlbum* album = group->GetAlbum(a);
            for (int i = 0; album != nullptr && i < album->GetSlideCount(); ++i) {
                CSlide* slide = album->GetSlide(i);
                CAlbumItem* item = slide->GetMainItem();
                // Only a real picture item: a poster of a picture file also
                // reports kind 1 but has no old crop to convert.
                auto* picture =
                    item != nullptr && item->GetKind() == 1 ? dynamic_cast<CImage*>(item) : nullptr;
                if (picture == nullptr || picture->IsConverted())
                    continue;
                int w = 0, h = 0;
                // A picture with no file gets a nominal size: 800 x 600, or 1072 x 603 (16:9) when
                // AspRatio is 1. A file whose size cannot be read gets 0 x 0, which skips the
                // conversion below and leaves the picture as it is.
                if (picture->GetFilePath().empty()) {
                    bool wide = GetSettingInt("AspRatio", 0) == 1;
                    w = wide ? 1072 : 800;
                    h = wide ? 603 : 600;
                } else if (!GetPictureFileSize(picture->GetFilePath(), w, h)) {
                    w = h = 0;
                }
                double P = 0, T = 0;
                slide->GetTimes(&P, &T, nullptr);
                double N = album->GetSlideTime(slide);
                // With the OldPanZoom setting on, only P reaches the conversion with its value; T
                // and N count as 0.
                if (ignoreTransitions)
                    T = N = 0;
                if (w != 0 && h != 0)
                    picture->ConvertOldCrop(w, h, T, P, N);
            }
        }
    }
}

void CProject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_nFirstGroupNumber << m_nCurrentGroup << static_cast<int>(m_groups.size());
        for (const auto& group : m_groups)
            group->Serialize(ar);
        ar << m_crSubtitle << m_crSubtitleOutline;
        m_menu.Serialize(ar);
        m_burnInfo.Serialize(ar);
        return;
    }
    double v = CheckBodyVersion(ar, "project");
    // Whatever reads a project, its tags may name only the body's classes.
    struct LoadableScope {
        CArchive& ar;
        const std::vector<const CRuntimeClass*>* saved;
        ~LoadableScope() { ar.SetLoadableClasses(saved); }
    } loadable{ar, ar.GetLoadableClasses()};
    // A list set by the caller stays in force. The destructor of loadable puts the old one back
    // even when a read throws.
    if (loadable.saved == nullptr)
        ar.SetLoadableClasses(&ProjectBodyClasses());
    ObjectReadScope scope;
    int count = 0;
    ar >> m_nFirstGroupNumber >> m_nCurrentGroup;
    count = ReadElementCount(ar, 3, "project groups");
    for (int i = 0; i < count; ++i) {
        if (v < 10) {
            // Old projects had albums only: each becomes a group of its own.
            auto group = std::make_unique<CAlbumGrp>();
            auto* album = new CAlbum;
            group->AddAlbum(album);
            album->Serialize(ar);
            // The group takes the album's name before the album is renamed; the reverse order
            // would lose it.
            group->SetName(album->GetName(FALSE));
            album->SetName(FillTextArg(LoadDecoratedString(10338, 0), "1"));
            group->SetOwner(this);
            m_groups.push_back(std::move(group));
        } else {
            auto group = std::make_unique<CAlbumGrp>();
            group->SetOwner(this);
            CAlbumGrp* raw = group.get();
            m_groups.push_back(std::move(group));
            raw->Serialize(ar);
        }
    }
    // Files before version 15 hold no subtitle colours, so the settings' values stand; later files
    // overwrite them below.
    LoadSubtitleColors();
    // The discarded parts still have to be read, or the burn settings at the end would start at
    // the wrong place. Version 2 has just the CMenuTmpl, version 5 a number before it, and version
    // 11 the number, a CCustomizeRandom and the CMenuTmpl.
    if (v < 15) {
        if (v >= 3) {
            int ignored;
            ar >> ignored;
        }
        if (v >= 10) {
            CCustomizeRandom discarded;
            discarded.Serialize(ar);
        }
        CMenuTmpl discarded;
        discarded.Serialize(ar);
    } else {
        ar >> m_crSubtitle >> m_crSubtitleOutline;
        m_menu.Serialize(ar);
    }
    m_menu.SyncPages(3);
    // Has to come after the groups are read, since the conversion walks their slides. Later files
    // load without this report.
    if (v < 12) {
        ConvertOldPanZoom();
        NotifyChanged();
    }
    m_burnInfo.Serialize(ar);
}

CAlbum* GetActiveAlbum() {
    CProject* project = GetAppContext()->GetProject();
    if (project == nullptr)
        return nullptr;
    // With no current album the index is -1, for which GetAlbum returns null, so no extra check is
    // needed.
    return project->GetAlbum(project->GetCurrentAlbumIndex());
}
