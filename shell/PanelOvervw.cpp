/*
 * Shows the project as a tree of groups and albums and keeps tree and model in step. Group and
 * album items carry a borrowed model pointer as item data, and bold text marks the current group
 * and album. Selecting an item that isn't bold makes it current in the project and broadcasts a
 * view update; commands, keys and drops change the model and patch the tree. While m_updating is
 * set, selection notices and document updates are ignored, so items can be rearranged without
 * switching albums. The panel around the tree adds buttons that forward their commands to it.
 */
#include "shell/PanelOvervw.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

#include "controls/CtrlMenu.h"
#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/WinApp.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "shell/PanelMainList.h"

namespace {

// kHintViews goes out when the current album changes and, coming from another sender, makes the
// tree rebuild itself. kHintNames goes out after a rename, and OnUpdate ignores it.
constexpr UINT kHintViews = 0x2100, kHintNames = 0x2101;
constexpr int kMenuKinds = 3;

// The hook is a function-local static, built on first use and shared by all trees, so it can be
// set before a tree exists. An empty hook means the user is asked through Box instead.
CPanelOvervwTree::AskHook& AskHookRef() {
    static CPanelOvervwTree::AskHook hook;
    return hook;
}
CPanelOvervwTree::BoxHook& BoxHookRef() {
    static CPanelOvervwTree::BoxHook hook;
    return hook;
}

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// Strips blanks from both ends and keeps those inside. A text of blanks alone comes back empty,
// which RenameItem rejects and NewFolderGroup takes as no name given.
std::string Trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    return s;
}

// The tree's four pictures, drawn at 16 by 16: the project (a disc), a
// group (a folder), an album (a photograph) and a looping group.
QImage TreePicture(int which) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The tree's Create adds the pictures in the order 0 to 3, so a case number here is also the
    // index in the image list. Changing the order means changing the kImage constants with it.
    switch (which) {
        case 0:
            p.setPen(QColor(90, 90, 110));
            p.setBrush(QColor(200, 205, 225));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(QColor(250, 250, 255));
            p.drawEllipse(QRectF(6, 6, 4, 4));
            break;
        case 1:
        case 3:
            p.setPen(QColor(160, 120, 30));
            p.setBrush(QColor(240, 200, 90));
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 5, 2));
            if (which == 3) {
                p.setPen(QPen(QColor(30, 110, 40), 1.6));
                p.setBrush(Qt::NoBrush);
                // Angles are in sixteenths of a degree, counterclockwise from the right: the arc
                // starts at 30 degrees and spans 280, which leaves an 80 degree gap on the right
                // for the line that suggests an arrow.
                p.drawArc(QRectF(5, 6, 6, 6), 30 * 16, 280 * 16);
                p.drawLine(QPointF(10.5, 6.5), QPointF(11, 9));
            }
            break;
        default:
            p.setPen(QColor(70, 90, 120));
            p.setBrush(QColor(255, 255, 255));
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(120, 170, 230));
            p.drawRect(QRectF(3, 4, 10, 5));
            p.setBrush(QColor(80, 150, 70));
            p.drawRect(QRectF(3, 9, 10, 3));
            break;
    }
    return image;
}

// The face of button which (see CPanelOvervwButton), 24 by 22, raised or
// held.
QImage ButtonFace(int which, bool held) {
    QImage image(24, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(held ? QColor(214, 220, 232) : QColor(246, 247, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(150, 156, 170));
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 21), 3, 3);
    // Only the symbol moves by a pixel when held, because the border has already been drawn.
    if (held)
        p.translate(1, 1);
    const QColor ink(50, 60, 80);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (which) {
        case 0:
            for (int y : {7, 11, 15})
                p.drawLine(QPointF(7, y), QPointF(17, y));
            break;
        case 1:
            p.setPen(QPen(QColor(190, 40, 40), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 7), QPointF(16, 15));
            p.drawLine(QPointF(16, 7), QPointF(8, 15));
            break;
        case 2:
            p.setPen(QPen(QColor(30, 120, 50), 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(7, 5, 10, 12), 60 * 16, 290 * 16);
            p.setBrush(QColor(30, 120, 50));
            p.drawPolygon(QPolygonF({QPointF(13, 3), QPointF(17, 6.5), QPointF(12.5, 8)}));
            break;
        case 3:
            p.drawLine(QPointF(7, 16), QPointF(15, 6));
            p.drawLine(QPointF(9, 17), QPointF(17, 7));
            p.drawLine(QPointF(6, 18), QPointF(8, 17));
            break;
        default: {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // Face 4 points up and face 5 down, matching the places of the two move commands in
            // the panel's command array.
            const bool up = which == 4;
            p.drawPolygon(up ? QPolygonF({QPointF(12, 6), QPointF(18, 15), QPointF(6, 15)})
                             : QPolygonF({QPointF(6, 7), QPointF(18, 7), QPointF(12, 16)}));
            break;
        }
    }
    return image;
}

}  // namespace

CPanelOvervwButton::~CPanelOvervwButton() {
    ImageList_Destroy(m_faces);
}

// Face 0 of the list is the raised picture and face 1 the held one, the order DrawItem relies on.
// The list is filled before the window is made, so the first paint already finds its pictures.
BOOL CPanelOvervwButton::Create(int which, const RECT& rect, CWnd* parent, UINT id) {
    m_faces = ImageList_Create(24, 22, ILC_COLOR32, 2, 1);
    ImageList_AddImage(m_faces, ButtonFace(which, false));
    ImageList_AddImage(m_faces, ButtonFace(which, true));
    return CButton::Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rect, parent, id);
}

void CPanelOvervwButton::DrawItem(DRAWITEMSTRUCT* item) {
    ImageList_Draw(m_faces, (item->itemState & ODS_SELECTED) ? 1 : 0, item->hDC, item->rcItem.left,
                   item->rcItem.top, ILD_NORMAL);
}

void CPanelOvervwTree::SetAskHook(AskHook hook) {
    AskHookRef() = std::move(hook);
}

void CPanelOvervwTree::SetBoxHook(BoxHook hook) {
    BoxHookRef() = std::move(hook);
}

CPanelOvervwTree::CPanelOvervwTree() {
    GetAppContext()->SetPanel(PANEL_OVERVIEW, this, TRUE);
}

CPanelOvervwTree::~CPanelOvervwTree() {
    // The entry is cleared only if it still names this tree, so a later registration survives. The
    // image list is destroyed here because a tree control doesn't own the normal list it is given.
    if (GetAppContext()->GetPanel(PANEL_OVERVIEW) == this)
        GetAppContext()->SetPanel(PANEL_OVERVIEW, nullptr, FALSE);
    ImageList_Destroy(m_images);
}

BOOL CPanelOvervwTree::Create(const RECT& rect, CWnd* parent) {
    if (!CTreeCtrl::Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS |
                               TVS_HASLINES | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
                           rect, parent, kId))
        return FALSE;
    m_images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 1);
    for (int i = 0; i < 4; ++i)
        ImageList_AddImage(m_images, TreePicture(i));
    SetImageList(m_images, TVSIL_NORMAL);
    return TRUE;
}

CProject* CPanelOvervwTree::Project() const {
    return GetAppContext()->GetProject();
}

// The kind of an item follows from its depth alone: a child of the root is a group, and what lies
// deeper is an album. Code that inserts items has to keep to these levels, since the item data is
// cast accordingly.
bool CPanelOvervwTree::IsGroupItem(HTREEITEM item) const {
    return item && m_hRoot && GetParentItem(item) == m_hRoot;
}

bool CPanelOvervwTree::IsAlbumItem(HTREEITEM item) const {
    return item && item != m_hRoot && !IsGroupItem(item) && GetParentItem(item) != nullptr;
}

// Takes a group item or one of its albums and answers with the group; the root and a null item
// give null. Code that must tell the two kinds apart has to test AlbumOf or IsAlbumItem first.
CAlbumGrp* CPanelOvervwTree::GroupOf(HTREEITEM item) const {
    if (IsAlbumItem(item))
        item = GetParentItem(item);
    return IsGroupItem(item) ? reinterpret_cast<CAlbumGrp*>(GetItemData(item)) : nullptr;
}

CAlbum* CPanelOvervwTree::AlbumOf(HTREEITEM item) const {
    return IsAlbumItem(item) ? reinterpret_cast<CAlbum*>(GetItemData(item)) : nullptr;
}

// Searches groups and their albums by comparing item data with the address, without looking into
// the object. Null means that no item carries it.
HTREEITEM CPanelOvervwTree::FindItem(const void* object) const {
    for (HTREEITEM g = GetChildItem(m_hRoot); g; g = GetNextSiblingItem(g)) {
        if (reinterpret_cast<const void*>(GetItemData(g)) == object)
            return g;
        for (HTREEITEM a = GetChildItem(g); a; a = GetNextSiblingItem(a))
            if (reinterpret_cast<const void*>(GetItemData(a)) == object)
                return a;
    }
    return nullptr;
}

// A set hook answers in place of the message box and receives the caption as well. The return
// value is the id of the chosen button in both cases.
int CPanelOvervwTree::Box(UINT textId, UINT captionId, UINT type) {
    const std::string text = Text(textId), caption = Text(captionId);
    if (BoxHookRef())
        return BoxHookRef()(text, caption, type);
    return AfxMessageBox(text, type);
}

void CPanelOvervwTree::UpdateViews(LPARAM hint) {
    CMainDoc* doc = GetAppContext()->GetDocument();
    if (!doc)
        return;
    // The flag and the m_sender hint each keep OnUpdate from rebuilding the tree in answer to its
    // own broadcast. The flag is cleared afterwards, not restored, so callers that hold it must
    // release it before calling.
    m_updating = true;
    doc->UpdateAllViews(nullptr, hint, &m_sender);
    m_updating = false;
}

void CPanelOvervwTree::RefreshRootText() {
    CProject* project = Project();
    if (!m_hRoot || !project)
        return;
    // The text's one number filled in by hand: a text table is no format.
    std::string text = Text(10331);
    if (const std::size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(project->GetGroupCount()));
    SetItemText(m_hRoot, text.c_str());
}

// Used after groups or albums have been added, deleted or dropped elsewhere, whereas
// RefreshMenuPages serves renames and changes of order among groups or siblings.
void CPanelOvervwTree::SyncMenuPages() {
    if (CProject* project = Project())
        project->GetMenu().SyncPages(kMenuKinds);
}

void CPanelOvervwTree::RefreshMenuPages() {
    if (CProject* project = Project())
        project->GetMenu().RefreshPages(kMenuKinds);
}

void CPanelOvervwTree::OnUpdate(LPARAM hint, CObject* hintObject) {
    // Hint 0 and kHintViews lead to a full rebuild, unless the tree sent the hint itself or is in
    // the middle of a change. A rebuild at that point would invalidate the item handles the
    // running method still uses.
    if ((hint != 0 && hint != kHintViews) || hintObject == &m_sender || m_updating)
        return;
    Rebuild();
}

// The item stores the album's address without owning it. Once the model has deleted the album, the
// item must be removed without its data being read again.
HTREEITEM CPanelOvervwTree::InsertAlbumItem(CAlbum* album, HTREEITEM group, HTREEITEM after) {
    HTREEITEM item =
        InsertItem(album->GetName(FALSE).c_str(), kImageAlbum, kImageAlbum, group, after);
    if (item)
        SetItemData(item, reinterpret_cast<DWORD_PTR>(album));
    return item;
}

// Throws the whole tree away and builds it from the project, so handles kept from before are
// invalid afterwards. The guard keeps the selection made here from being taken for a user's
// choice; the early return has to release it too.
void CPanelOvervwTree::Rebuild() {
    m_updating = true;
    DeleteAllItems();
    m_hRoot = m_hCurrentAlbum = m_hCurrentGroup = nullptr;
    CProject* project = Project();
    if (!project) {
        m_updating = false;
        return;
    }
    // An index of -1, meaning none is current, is raised to 0, so the first group is marked. The
    // same is done for the album index of each group.
    const int current = std::max(0, project->GetCurrentGroupIndex());
    m_hRoot = InsertItem("", kImageRoot, kImageRoot);
    RefreshRootText();
    for (int g = 0; g < project->GetGroupCount(); ++g) {
        CAlbumGrp* group = project->GetGroup(g);
        const int image = group->IsLoop() ? kImageLoop : kImageGroup;
        HTREEITEM gi = InsertItem(group->GetName(FALSE).c_str(), image, image, m_hRoot);
        SetItemData(gi, reinterpret_cast<DWORD_PTR>(group));
        const int currentAlbum = std::max(0, group->GetCurrentAlbumIndex());
        if (g == current) {
            m_hCurrentGroup = gi;
            SetItemState(gi, TVIS_BOLD, TVIS_BOLD);
        }
        for (int a = 0; a < group->GetAlbumCount(); ++a) {
            HTREEITEM ai = InsertAlbumItem(group->GetAlbum(a), gi);
            if (g == current && a == currentAlbum) {
                m_hCurrentAlbum = ai;
                SetItemState(ai, TVIS_BOLD, TVIS_BOLD);
            }
        }
    }
    Expand(m_hRoot, TVE_EXPAND);
    if (m_hCurrentGroup) {
        SelectItem(m_hCurrentGroup);
        CAlbumGrp* group = GroupOf(m_hCurrentGroup);
        // A current group with a single album stays closed; from two albums on it is opened.
        if (group->GetAlbumCount() > 1 && m_hCurrentAlbum)
            Expand(m_hCurrentGroup, TVE_EXPAND);
    }
    m_updating = false;
}

void CPanelOvervwTree::ClearBold() {
    for (HTREEITEM g = GetChildItem(m_hRoot); g; g = GetNextSiblingItem(g)) {
        SetItemState(g, 0, TVIS_BOLD);
        for (HTREEITEM a = GetChildItem(g); a; a = GetNextSiblingItem(a))
            SetItemState(a, 0, TVIS_BOLD);
    }
}

void CPanelOvervwTree::OnSelChanged(HTREEITEM item) {
    // The bold mark doubles as the test for being current already: moving between the current
    // group and its current album changes nothing. Code that wants this method to act on an item
    // must make sure that the item isn't bold.
    if (m_updating || !item || item == m_hRoot || GetItemState(item, TVIS_BOLD))
        return;
    HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ClearBold();
    SetItemState(item, TVIS_BOLD, TVIS_BOLD);
    CAlbum* album = nullptr;
    if (IsGroupItem(item)) {
        m_hCurrentGroup = item;
        m_hCurrentAlbum = nullptr;
        CAlbumGrp* group = GroupOf(item);
        // Selecting a group brings back the album it had current, or its first one if the index is
        // -1. A group without albums leaves album null, and the project then has no current album.
        const int index = std::max(0, group->GetCurrentAlbumIndex());
        int i = 0;
        for (HTREEITEM a = GetChildItem(item); a; a = GetNextSiblingItem(a), ++i)
            if (i == index) {
                SetItemState(a, TVIS_BOLD, TVIS_BOLD);
                m_hCurrentAlbum = a;
                album = AlbumOf(a);
            }
    } else {
        m_hCurrentAlbum = item;
        m_hCurrentGroup = GetParentItem(item);
        SetItemState(m_hCurrentGroup, TVIS_BOLD, TVIS_BOLD);
        album = AlbumOf(item);
    }
    if (CProject* project = Project())
        project->SetCurrentAlbum(album);
    // The project already has the new album when the views hear of it, so they can read it from
    // there.
    UpdateViews(kHintViews);
    if (CAlbumGrp* group = GroupOf(m_hCurrentGroup); group && group->GetAlbumCount() > 1)
        Expand(m_hCurrentGroup, TVE_EXPAND);
    SetCursor(before);
}

void CPanelOvervwTree::RenameItem(HTREEITEM item, const std::string& text) {
    const std::string name = Trimmed(text);
    // A blank name is dropped and the old label stays. The root is excluded because its text is
    // made from the group count.
    if (name.empty() || !Project() || !item || item == m_hRoot)
        return;
    SetItemText(item, name.c_str());
    // The album test comes first because GroupOf also answers for an album item, with its parent.
    // The other way round, renaming an album would rename its group.
    if (CAlbum* album = AlbumOf(item)) {
        album->SetName(name);
        album->NotifyOwner();
    } else if (CAlbumGrp* group = GroupOf(item)) {
        group->SetName(name);
        group->NotifyOwner();
    }
    RefreshMenuPages();
    UpdateViews(kHintNames);
}

void CPanelOvervwTree::ToggleLoop() {
    HTREEITEM item = GetSelectedItem();
    // With an album selected, the command applies to the group that holds it, and that group's
    // picture is the one changed.
    if (IsAlbumItem(item))
        item = GetParentItem(item);
    CAlbumGrp* group = GroupOf(item);
    if (!group)
        return;
    group->SetLoop(!group->IsLoop());
    group->NotifyOwner();
    const int image = group->IsLoop() ? kImageLoop : kImageGroup;
    SetItemImage(item, image, image);
}

// Moves the selected group or album by one place among its siblings, first in the model, then in
// the tree. The tree part makes a copy of the branch at the new place, transfers marks and
// remembered handles to it and deletes the old branch.
void CPanelOvervwTree::MoveSelected(BOOL down) {
    HTREEITEM item = GetSelectedItem();
    CProject* project = Project();
    if (!project || !item || item == m_hRoot)
        return;
    int i = -1, last = -1;
    CAlbumGrp* group = GroupOf(item);
    if (IsGroupItem(item)) {
        i = project->IndexOfGroup(group);
        last = project->GetGroupCount() - 1;
    } else {
        i = group->IndexOfAlbum(AlbumOf(item));
        last = group->GetAlbumCount() - 1;
    }
    // With three siblings, indexes 0 to 2, moving up from 0 or down from 2 ends here, as does an
    // object the model doesn't know (-1). So the neighbour used below exists.
    if (i < 0 || (!down && i == 0) || (down && i == last))
        return;
    const int to = down ? i + 1 : i - 1;
    const BOOL moved = IsGroupItem(item) ? project->MoveGroup(i, to) : group->MoveAlbum(i, to);
    if (!moved) {
        RefreshMenuPages();
        return;
    }
    HTREEITEM parent = GetParentItem(item);
    // Going down, the copy is placed below the next sibling; going up, above the previous one.
    HTREEITEM copy = down ? CopyBranch(item, parent, GetNextSiblingItem(item), TRUE)
                          : CopyBranch(item, parent, GetPrevSiblingItem(item), FALSE);
    const bool wasExpanded = GetItemState(item, TVIS_EXPANDED) != 0;
    const UINT bold = GetItemState(item, TVIS_BOLD);
    // The copied children have new handles. Walking both branches side by side carries over the
    // bold marks and moves m_hCurrentAlbum along, which would otherwise name an item about to be
    // deleted.
    for (HTREEITEM a = GetChildItem(copy), b = GetChildItem(item); a && b;
         a = GetNextSiblingItem(a), b = GetNextSiblingItem(b)) {
        SetItemState(a, GetItemState(b, TVIS_BOLD), TVIS_BOLD);
        if (b == m_hCurrentAlbum)
            m_hCurrentAlbum = a;
    }
    SetItemState(copy, bold, TVIS_BOLD);
    if (item == m_hCurrentGroup)
        m_hCurrentGroup = copy;
    if (item == m_hCurrentAlbum)
        m_hCurrentAlbum = copy;
    // The current album is the same before and after, so the selection changes caused by the
    // deletion and by selecting the copy must not reach OnSelChanged's work.
    m_updating = true;
    DeleteItem(item);
    if (wasExpanded)
        Expand(copy, TVE_EXPAND);
    SelectItem(copy);
    m_updating = false;
    RefreshMenuPages();
}

// Adds a group, or an album to the current group; without a current group a new one is made in
// either case. The new item ends up selected, and as m_updating isn't set, OnSelChanged makes it
// current and informs the views. FALSE means the album limit was reached or something could not be
// made.
BOOL CPanelOvervwTree::AddItem(BOOL newGroup) {
    CProject* project = Project();
    if (!project || project->GetAlbumCount() >= kMaxAlbums)
        return FALSE;
    HTREEITEM groupItem = newGroup ? nullptr : m_hCurrentGroup;
    if (!groupItem) {
        CAlbumGrp* group = project->NewGroup(nullptr);
        if (!group)
            return FALSE;
        const int image = group->IsLoop() ? kImageLoop : kImageGroup;
        groupItem = InsertItem(group->GetName(FALSE).c_str(), image, image, m_hRoot);
        // Without a tree item the group is taken out of the project again, so that model and tree
        // don't drift apart.
        if (!groupItem) {
            project->DeleteGroup(group);
            return FALSE;
        }
        SetItemData(groupItem, reinterpret_cast<DWORD_PTR>(group));
        // The new group may already hold an album, which then needs an item of its own.
        if (group->GetAlbumCount() > 0)
            InsertAlbumItem(group->GetAlbum(0), groupItem);
        SyncMenuPages();
        RefreshRootText();
        Expand(m_hRoot, TVE_EXPAND);
        SelectItem(groupItem);
        return TRUE;
    }
    CAlbumGrp* group = GroupOf(groupItem);
    CAlbum* album = group->NewAlbum(nullptr);
    if (!album)
        return FALSE;
    // The group's own current album is set here; the project's follows from the selection further
    // down.
    group->SetCurrentAlbum(album);
    HTREEITEM item = InsertAlbumItem(album, groupItem);
    SyncMenuPages();
    RefreshRootText();
    Expand(m_hRoot, TVE_EXPAND);
    Expand(groupItem, TVE_EXPAND);
    SelectItem(item);
    return TRUE;
}

// Makes a group named after a folder, bracketed as one update of the project. The limit is tested
// before the bracket opens, and EndUpdate runs whether or not the group was added, since the two
// calls must balance.
BOOL CPanelOvervwTree::NewFolderGroup(const std::string& folderName) {
    CProject* project = Project();
    if (!project || project->GetAlbumCount() >= kMaxAlbums)
        return FALSE;
    const std::string name = Trimmed(folderName);
    project->BeginUpdate();
    const BOOL added = AddItem(TRUE);
    if (added) {
        // AddItem leaves the new group selected, which is how it is found here. A blank folder
        // name leaves the name the group was created with.
        HTREEITEM item = GetSelectedItem();
        if (CAlbumGrp* group = GroupOf(item); group && !name.empty()) {
            group->SetName(name);
            SetItemText(item, name.c_str());
            group->NotifyOwner();
        }
    }
    project->EndUpdate();
    return added;
}

// Deletes only when the selected item is also the current one. With the selection cleared, as
// during a drag, nothing happens.
void CPanelOvervwTree::DeleteSelected() {
    HTREEITEM item = GetSelectedItem();
    if (item && item == m_hCurrentAlbum)
        DeleteAlbumItem(item);
    else if (item && item == m_hCurrentGroup)
        DeleteGroupItem(item);
}

// Deletes a group with its albums after the checks, then selects a neighbour. Null, the root and
// album items are ignored, so m_hCurrentGroup can be passed even when it is null.
void CPanelOvervwTree::DeleteGroupItem(HTREEITEM item) {
    CProject* project = Project();
    CAlbumGrp* group = IsGroupItem(item) ? GroupOf(item) : nullptr;
    if (!project || !group)
        return;
    if (project->GetGroupCount() <= 1) {
        Box(10310, 10311, MB_ICONWARNING);
        return;
    }
    // The question is asked only if something would be lost: a group with one album and no slides
    // goes without it, one with two empty albums doesn't.
    if ((group->GetAlbumCount() > 1 || group->GetSlideCount() > 0) &&
        Box(10335, 10336, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    CAlbum* remembered = group->GetCurrentAlbum();
    // The views are moved off the current album while the group still exists. If the deletion then
    // fails, the remembered album is put back and broadcast.
    project->SetCurrentAlbum(nullptr);
    UpdateViews(kHintViews);
    if (!project->DeleteGroup(group)) {
        project->SetCurrentAlbum(remembered);
        UpdateViews(kHintViews);
        return;
    }
    // The model leaves the report of a deleted group to its caller.
    project->NotifyChanged();
    SyncMenuPages();
    RefreshRootText();
    // The item still carries the address of the deleted group, so from here until DeleteItem only
    // handles are compared. The neighbour must be found now, while the item still has its place
    // among its siblings.
    HTREEITEM neighbour = GetPrevSiblingItem(item);
    if (!neighbour)
        neighbour = GetNextSiblingItem(item);
    // Both remembered handles lie in the branch to be deleted and are dropped before it goes.
    if (item == m_hCurrentGroup || GetParentItem(m_hCurrentAlbum) == item)
        m_hCurrentGroup = m_hCurrentAlbum = nullptr;
    m_updating = true;
    DeleteItem(item);
    m_updating = false;
    SelectItem(neighbour);
}

void CPanelOvervwTree::DeleteAlbumItem(HTREEITEM item) {
    CProject* project = Project();
    CAlbum* album = AlbumOf(item);
    CAlbumGrp* group = GroupOf(item);
    if (!project || !album || !group)
        return;
    // A group isn't left without albums: deleting its last album means deleting the group, if the
    // user agrees. DeleteGroupItem then applies its own checks, so the project's only group is
    // still refused.
    if (group->GetAlbumCount() <= 1) {
        if (Box(10308, 10309, MB_ICONWARNING | MB_YESNO) == IDYES)
            DeleteGroupItem(GetParentItem(item));
        return;
    }
    if (album->GetSlideCount() > 0 && Box(10335, 10336, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    // As with a group, the views leave the album before it is deleted, and a failed deletion
    // restores it as current.
    project->SetCurrentAlbum(nullptr);
    UpdateViews(kHintViews);
    if (!group->DeleteAlbum(album)) {
        project->SetCurrentAlbum(album);
        UpdateViews(kHintViews);
        return;
    }
    SyncMenuPages();
    HTREEITEM neighbour = GetPrevSiblingItem(item);
    if (!neighbour)
        neighbour = GetNextSiblingItem(item);
    if (item == m_hCurrentAlbum)
        m_hCurrentAlbum = nullptr;
    // The neighbour becomes current through the selection.
    SetItemState(neighbour, 0, TVIS_BOLD);
    SetItemState(GetParentItem(item), 0, TVIS_BOLD);
    SelectItem(neighbour);
    // The selection has already moved on, and the guard keeps the removal itself from being
    // treated as another choice.
    m_updating = true;
    DeleteItem(item);
    m_updating = false;
}

// ---- drag and drop

void CPanelOvervwTree::OnDragBegin() {
    // Clearing the selection under the guard leaves the project's current album alone; the bold
    // marks go on showing it.
    m_updating = true;
    SelectItem(nullptr);
    m_updating = false;
}

// Narrows what the base class allows. A dragged album may go on whatever the base accepts,
// including the root, where it gets a group of its own. A dragged group over the root is
// redirected to the first group, and over an album it is redirected to that album's group when
// fromTimer is set.
HTREEITEM CPanelOvervwTree::CanDropOn(HTREEITEM item, BOOL fromTimer) {
    HTREEITEM target = CCtrlTree::CanDropOn(item, fromTimer);
    if (!target)
        return nullptr;
    HTREEITEM dragged = GetDragItem();
    if (IsAlbumItem(dragged))
        return target;
    if (target == m_hRoot)
        return GetChildItem(m_hRoot);
    if (IsAlbumItem(target) && fromTimer)
        return GetParentItem(target);
    return target;
}

void CPanelOvervwTree::MoveBranch(HTREEITEM dragged, HTREEITEM target, BOOL below) {
    CProject* project = Project();
    if (!project)
        return;
    // The removals and insertions of one drop are bracketed as a single update of the project.
    project->BeginUpdate();
    if (IsGroupItem(dragged))
        MergeAlbumGroup(dragged, target, below);
    else if (IsAlbumItem(dragged))
        MoveAlbum(dragged, target, below);
    project->EndUpdate();
}

// Dropping a group on another group changes the order of groups. Dropping it on an album of
// another group moves its albums there, after a question, and removes the emptied group.
void CPanelOvervwTree::MergeAlbumGroup(HTREEITEM dragged, HTREEITEM target, BOOL below) {
    CProject* project = Project();
    if (!project || dragged == target)
        return;
    m_updating = true;
    if (IsGroupItem(target)) {
        SelectItem(nullptr);
        HTREEITEM copy = CopyBranch(dragged, m_hRoot, target, below);
        // The copy takes over the marks and the remembered handles before the dragged branch, and
        // with it the old handles, is deleted.
        SetItemState(copy, GetItemState(dragged, TVIS_BOLD), TVIS_BOLD);
        if (dragged == m_hCurrentGroup)
            m_hCurrentGroup = copy;
        for (HTREEITEM a = GetChildItem(copy), b = GetChildItem(dragged); a && b;
             a = GetNextSiblingItem(a), b = GetNextSiblingItem(b)) {
            SetItemState(a, GetItemState(b, TVIS_BOLD), TVIS_BOLD);
            if (b == m_hCurrentAlbum)
                m_hCurrentAlbum = a;
        }
        DeleteItem(dragged);
        // The current album is noted as a pointer before the groups are taken out, because its
        // index depends on their order.
        CAlbum* current = project->GetAlbum(std::max(0, project->GetCurrentAlbumIndex()));
        std::vector<std::unique_ptr<CAlbumGrp>> groups = project->RemoveAllGroups();
        // The tree now has the wanted order, and the project is refilled from it. With groups A,
        // B, C and C dropped above A, the walk meets C, A, B and adds them in that order.
        for (HTREEITEM g = GetChildItem(m_hRoot); g; g = GetNextSiblingItem(g)) {
            auto* group = reinterpret_cast<CAlbumGrp*>(GetItemData(g));
            for (auto& owned : groups)
                if (owned.get() == group && project->AddGroup(group))
                    owned.release();
        }
        project->SetCurrentAlbum(current);
        RefreshMenuPages();
        SelectItem(copy);
        m_updating = false;
        RefreshRootText();
        return;
    }
    // Albums can't be merged into the group they already belong to, nor into anything that isn't
    // an album's place.
    if (!IsAlbumItem(target) || GetParentItem(target) == dragged) {
        m_updating = false;
        return;
    }
    // The guard is released while the question is open and taken again once the answer is yes.
    m_updating = false;
    const std::string question = Text(10337);
    const int answer = AskHookRef() ? AskHookRef()("WarnMoveAlbumGrp", question)
                                    : Box(10337, 10336, MB_ICONQUESTION | MB_YESNO);
    if (answer != IDYES && answer != IDOK)
        return;
    m_updating = true;
    HTREEITEM targetGroupItem = GetParentItem(target);
    CAlbumGrp* targetGroup = GroupOf(targetGroupItem);
    CAlbumGrp* draggedGroup = GroupOf(dragged);
    Expand(targetGroupItem, TVE_EXPAND);
    SelectItem(nullptr);
    HTREEITEM place = target;
    std::vector<HTREEITEM> moved;
    for (HTREEITEM a = GetChildItem(dragged); a; a = GetNextSiblingItem(a)) {
        // Dropping a1 and a2 below T gives T, a1, a2, because each copy becomes the place for the
        // next one; with a fixed place they would come out reversed. Above T, each copy goes
        // directly before T, which gives a1, a2, T without moving the place.
        HTREEITEM copy = CopyBranch(a, targetGroupItem, below ? place : target, below);
        // The copies start unmarked so that the selection at the end isn't skipped by OnSelChanged
        // as already current.
        SetItemState(copy, 0, TVIS_BOLD);
        if (below)
            place = copy;
        moved.push_back(copy);
    }
    CAlbum* remembered = draggedGroup->GetCurrentAlbum();
    // The albums are taken out first, since deleting the group while it held them would take them
    // along. The vector owns them until the target group receives them.
    std::vector<std::unique_ptr<CAlbum>> albums = draggedGroup->RemoveAllAlbums();
    project->DeleteGroup(draggedGroup);
    if (dragged == m_hCurrentGroup || GetParentItem(m_hCurrentAlbum) == dragged)
        m_hCurrentGroup = m_hCurrentAlbum = nullptr;
    DeleteItem(dragged);
    // The target's own albums are taken out as well and pooled with the newcomers, then added back
    // in the order of the tree items.
    std::vector<std::unique_ptr<CAlbum>> own = targetGroup->RemoveAllAlbums();
    for (auto& album : albums)
        own.push_back(std::move(album));
    for (HTREEITEM a = GetChildItem(targetGroupItem); a; a = GetNextSiblingItem(a)) {
        auto* album = reinterpret_cast<CAlbum*>(GetItemData(a));
        for (auto& owned : own)
            if (owned.get() == album)
                targetGroup->AddAlbum(owned.release());
    }
    targetGroup->SetCurrentAlbum(remembered);
    SyncMenuPages();
    m_updating = false;
    // With the guard off, this selection runs OnSelChanged, which makes the remembered album
    // current in the project and broadcasts it.
    if (HTREEITEM item = FindItem(remembered))
        SelectItem(item);
    RefreshRootText();
}

// Moves an album to the place where it was dropped: the root gives it a new group, a group item
// takes it at the end, and an album item takes it above or below. The guard stays on throughout,
// so marks, handles and the current album are set by hand before the one broadcast at the end.
void CPanelOvervwTree::MoveAlbum(HTREEITEM dragged, HTREEITEM target, BOOL below) {
    CProject* project = Project();
    CAlbum* album = AlbumOf(dragged);
    HTREEITEM oldGroupItem = GetParentItem(dragged);
    CAlbumGrp* oldGroup = GroupOf(dragged);
    if (!project || !album || !target)
        return;
    m_updating = true;
    HTREEITEM copy = nullptr;
    CAlbumGrp* destination = nullptr;
    bool sameGroup = false;
    if (target == m_hRoot) {
        CAlbumGrp* group = project->NewGroup(nullptr);
        if (!group) {
            m_updating = false;
            return;
        }
        HTREEITEM groupItem =
            InsertItem(group->GetName(FALSE).c_str(), kImageGroup, kImageGroup, m_hRoot);
        if (!groupItem) {
            project->DeleteGroup(group);
            m_updating = false;
            return;
        }
        SetItemData(groupItem, reinterpret_cast<DWORD_PTR>(group));
        copy = CopyBranch(dragged, groupItem, TVI_LAST, TRUE);
        destination = group;
        // A new group may start with an album of its own, which has no item here; it is removed so
        // that the moved album is the only one.
        group->DeleteAllAlbums();
        // RemoveAlbum hands the album over, and the pointer owns it until the new group takes it.
        std::unique_ptr<CAlbum> detached(oldGroup->RemoveAlbum(album));
        group->AddAlbum(detached.release());
        group->SetCurrentAlbum(album);
        Expand(groupItem, TVE_EXPAND);
        SelectItem(copy);
    } else {
        HTREEITEM groupItem = IsGroupItem(target) ? target : GetParentItem(target);
        destination = GroupOf(groupItem);
        if (!destination) {
            m_updating = false;
            return;
        }
        Expand(groupItem, TVE_EXPAND);
        SelectItem(nullptr);
        // On a group item the copy goes last and below plays no part; on an album item below
        // decides the side.
        copy = IsGroupItem(target) ? CopyBranch(dragged, groupItem, TVI_LAST, TRUE)
                                   : CopyBranch(dragged, groupItem, target, below);
        std::vector<std::unique_ptr<CAlbum>> own = destination->RemoveAllAlbums();
        sameGroup = destination == oldGroup;
        std::unique_ptr<CAlbum> moved;
        // Within one group the album is already among those in own, so there is nothing to fetch
        // from elsewhere.
        if (!sameGroup)
            moved.reset(oldGroup->RemoveAlbum(album));
        for (HTREEITEM a = GetChildItem(groupItem); a; a = GetNextSiblingItem(a)) {
            // The dragged item still exists and carries the same album as its copy. With A, B, C
            // and A dropped below C, the tree reads A, B, C, A; without the skip A would be added
            // first and the model would keep its old order, with it the result is B, C, A.
            if (a == dragged)
                continue;
            auto* each = reinterpret_cast<CAlbum*>(GetItemData(a));
            if (moved && moved.get() == each) {
                destination->AddAlbum(moved.release());
                continue;
            }
            for (auto& owned : own)
                if (owned.get() == each)
                    destination->AddAlbum(owned.release());
        }
        destination->SetCurrentAlbum(album);
        SelectItem(copy);
    }
    // OnSelChanged did nothing during the move, so the marks and remembered handles it would have
    // set are set here.
    ClearBold();
    SetItemState(copy, TVIS_BOLD, TVIS_BOLD);
    SetItemState(GetParentItem(copy), TVIS_BOLD, TVIS_BOLD);
    m_hCurrentAlbum = copy;
    m_hCurrentGroup = GetParentItem(copy);
    DeleteItem(dragged);
    // An old group whose only album has left is removed from model and tree alike. Its handle and
    // pointer were taken at the start, as the dragged item no longer exists.
    if (!sameGroup && oldGroup->GetAlbumCount() == 0) {
        project->DeleteGroup(oldGroup);
        DeleteItem(oldGroupItem);
    }
    project->SetCurrentAlbum(album);
    // Released before UpdateViews, which sets and clears the same flag itself.
    m_updating = false;
    RefreshRootText();
    SyncMenuPages();
    UpdateViews(kHintViews);
}

// Moves the slides selected in the slide view to the album under the drop, or to the current album
// of the group under it. The view comes from the m_view callback if one is set, otherwise from the
// registered main panel.
void CPanelOvervwTree::DropSlides(HTREEITEM target) {
    CPanelMainList* view = nullptr;
    if (m_view)
        view = m_view();
    else
        view = dynamic_cast<CPanelMainList*>(GetAppContext()->GetPanel(PANEL_MAIN));
    CProject* project = Project();
    if (!view || !target || !project || project->GetCurrentAlbumIndex() < 0 ||
        target == m_hCurrentAlbum || target == m_hRoot)
        return;
    CAlbum* destination = AlbumOf(target);
    if (!destination)
        if (CAlbumGrp* group = GroupOf(target))
            destination = group->GetAlbum(std::max(0, group->GetCurrentAlbumIndex()));
    // Slides dropped on the album they are shown from stay where they are.
    if (!destination || destination == view->GetAlbum())
        return;
    project->BeginUpdate();
    for (int i = 0; i < view->GetCount(); ++i) {
        if (!view->IsSelected(i))
            continue;
        CSlide* slide = view->GetSlide(i, FALSE);
        if (!slide)
            continue;
        // The slide is copied while its pidl is null, so the copy isn't made with the pointer the
        // original holds. The original gets it back straight away.
        void* pidl = slide->GetPidl();
        slide->SetPidl(nullptr);
        destination->InsertSlideCopy(slide, destination->GetSlideCount());
        slide->SetPidl(pidl);
    }
    // The originals are deleted only after the loop, so the indexes and the selection stay valid
    // while copying. The enclosing update makes copying and deleting one change.
    view->DeleteSelected();
    project->EndUpdate();
}

// ---- messages

LRESULT CPanelOvervwTree::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The drop arrives as a message whose wParam is the handle of the tree item under the slides.
    if (msg == WM_TREE_SLIDES_DROPPED) {
        DropSlides(reinterpret_cast<HTREEITEM>(wParam));
        return 0;
    }
    return CCtrlTree::WindowProc(msg, wParam, lParam);
}

BOOL CPanelOvervwTree::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // Only notices from this control are handled here; those from other windows go to the base
    // class.
    if (msg != WM_NOTIFY || !hdr || hdr->hwndFrom != m_hWnd)
        return CCtrlTree::OnChildNotify(msg, wParam, lParam, result);
    switch (hdr->code) {
        case TVN_SELCHANGED:
            OnSelChanged(reinterpret_cast<NMTREEVIEW*>(lParam)->itemNew.hItem);
            *result = 0;
            return TRUE;
        // A result of 1 forbids the edit, which keeps the root's computed text from being
        // overwritten.
        case TVN_BEGINLABELEDIT:
            *result = reinterpret_cast<NMTVDISPINFO*>(lParam)->item.hItem == m_hRoot ? 1 : 0;
            return TRUE;
        case TVN_ENDLABELEDIT: {
            auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
            // The text is null when the edit was cancelled. The result of 0 keeps the control from
            // taking the typed text itself; RenameItem puts in the trimmed one.
            if (info->item.pszText)
                RenameItem(info->item.hItem, info->item.pszText);
            *result = 0;
            return TRUE;
        }
        case TVN_KEYDOWN:
            if (reinterpret_cast<NMTVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
                DeleteSelected();
            *result = 0;
            return TRUE;
        case NM_RCLICK:
            OnRightClick();
            *result = 0;
            return TRUE;
        default:
            return CCtrlTree::OnChildNotify(msg, wParam, lParam, result);
    }
}

void CPanelOvervwTree::OnRightClick() {
    POINT at;
    GetCursorPos(&at);
    // The hit test needs client coordinates, while the menu opens at the screen position, so both
    // are kept.
    POINT client = at;
    ScreenToClient(&client);
    HTREEITEM item = HitTest(client);
    if (!item)
        return;
    // The commands act on the selected or current item, so the item clicked is selected before its
    // menu opens.
    SelectItem(item);
    CCtrlMenu menu;
    const UINT id = item == m_hRoot ? 138 : IsGroupItem(item) ? 137 : 140;
    if (!menu.LoadMenuById(id))
        return;
    if (id != 138)
        menu.LoadToolbarImages(135);
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    if (CAlbumGrp* group = GroupOf(item)) {
        if (id == 137 && group->IsLoop())
            popup->CheckMenuItem(32795, MF_BYCOMMAND | MF_CHECKED);
        // Splitting off an album needs at least one other to stay behind; OnCommand tests the same
        // condition again.
        if (id == 140 && group->GetAlbumCount() <= 1)
            popup->EnableMenuItem(32783, MF_BYCOMMAND | MF_GRAYED);
    }
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

BOOL CPanelOvervwTree::OnCmdMsg(UINT id, int code, void* extra) {
    switch (id) {
        case 57634:
        case 57635:
        case 57637:
        case 57642:
            if (code == CN_UPDATE_COMMAND_UI) {
                auto* ui = static_cast<CCmdUI*>(extra);
                // The slide page decides whether these commands are available, and without an
                // answer from it they are disabled. Running them takes the way below, through
                // OnCommand.
                auto* page = dynamic_cast<CCmdTarget*>(GetAppContext()->GetPanel(PANEL_MAIN));
                if (page == nullptr || !page->OnCmdMsg(id, code, extra))
                    ui->Enable(FALSE);
                return TRUE;
            }
            break;
        // Import and pack go to the frame from here, so they are never taken
        // from it.
        case 32788:
        case 32939:
        case 32940:
        case 32795:
        case 32799:
        case 32889:
        case 32890:
        case 32796:
        case 32779:
        case 32783:
            if (code == CN_COMMAND) {
                // With extra set, the caller only wants to know whether there is a handler: the
                // answer is TRUE and nothing runs.
                if (extra == nullptr)
                    OnCommand(id, 0);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
    if (code == CN_COMMAND) {
        if (extra == nullptr)
            OnCommand(id, 0);
        return TRUE;
    }
    return FALSE;
}

BOOL CPanelOvervwTree::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    CProject* project = Project();
    switch (id) {
        case 32788:
            DeleteSelected();
            return TRUE;
        case 32939:
            // This and the next command use the remembered current items, not the selection. Both
            // methods return quietly when the handle is null.
            DeleteGroupItem(m_hCurrentGroup);
            return TRUE;
        case 32940:
            DeleteAlbumItem(m_hCurrentAlbum);
            return TRUE;
        case 32795:
            ToggleLoop();
            return TRUE;
        case 32799:
            if (HTREEITEM item = GetSelectedItem(); item && item != m_hRoot)
                EditLabel(item);
            return TRUE;
        case 32889:
            MoveSelected(FALSE);
            return TRUE;
        case 32890:
            MoveSelected(TRUE);
            return TRUE;
        case 32796:
            AddItem(FALSE);
            return TRUE;
        case 32779:
            // A new group goes straight into editing its label; AddItem has left it selected.
            if (AddItem(TRUE))
                EditLabel(GetSelectedItem());
            return TRUE;
        case 32783:
            if (HTREEITEM item = GetSelectedItem();
                IsAlbumItem(item) && project && GroupOf(item)->GetAlbumCount() > 1) {
                // One change for the document, as a drop is.
                project->BeginUpdate();
                MoveAlbum(item, m_hRoot, TRUE);
                project->EndUpdate();
            }
            return TRUE;
        case 32936:
        case 32938:
            if (CWnd* main = AfxGetMainWnd())
                main->SendMessage(WM_COMMAND, wParam, lParam);
            return TRUE;
        case 57634:
        case 57635:
        case 57637:
        case 57642:
            // Posted, not sent, so the page handles the command after the present message has been
            // finished.
            if (CWnd* page = GetAppContext()->GetPanel(PANEL_MAIN))
                page->PostMessage(WM_COMMAND, wParam, lParam);
            return TRUE;
        default:
            return CCtrlTree::OnCommand(wParam, lParam);
    }
}

// ---- the panel

CPanelOvervw::CPanelOvervw() = default;

CPanelOvervw::~CPanelOvervw() = default;

BOOL CPanelOvervw::Create(CWnd* parent, const RECT& rect, UINT id) {
    if (!CWnd::Create("PanelOvervw", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id))
        return FALSE;
    // The height here is provisional; OnSize sets the real one once the buttons exist.
    if (!m_tree.Create(RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top - 30}, this))
        return FALSE;
    // The two arrays and the button faces share one index: button 4, for instance, has face 4, the
    // arrow up, command 32889 and tip 10328. An entry moved in one has to move in the others.
    const UINT commands[kButtons] = {4096, 32788, 32795, 32799, 32889, 32890};
    const UINT tips[kButtons] = {10300, 10305, 10326, 10334, 10328, 10327};
    m_tips.Create(this, 0x1);  // always tip
    for (int i = 0; i < kButtons; ++i) {
        m_buttons[i].Create(i, RECT{0, 0, 24, 22}, this, commands[i]);
        m_tips.AddTool(&m_buttons[i], Text(tips[i]).c_str(), nullptr, 0);
    }
    m_tips.Activate(TRUE);
    RECT client;
    GetClientRect(&client);
    // Size messages that came before the buttons were made had no effect, so the layout is done
    // once by hand.
    OnSize(0, client.right, client.bottom);
    return TRUE;
}

BOOL CPanelOvervw::PreTranslateMessage(MSG* msg) {
    // The tooltip control sees mouse messages only if they are passed on to it before dispatch.
    m_tips.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

void CPanelOvervw::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Windows sends a size message during creation, when there is no button yet to measure.
    if (!m_buttons[0].GetSafeHwnd())
        return;
    RECT b;
    m_buttons[0].GetClientRect(&b);
    const int w = b.right, h = b.bottom;
    m_tree.MoveWindow(0, 0, cx, std::max(0, cy - h - 4));
    // Six buttons and five gaps of 2 are centred. With cx 200 and buttons 24 wide, (200 - 144 -
    // 10) / 2 puts the first at 23 and the last at 153, leaving 23 on the right as well.
    int x = (cx - 6 * w - 10) / 2;
    for (CButton& button : m_buttons) {
        button.MoveWindow(x, cy - h - 1, w, h);
        x += w + 2;
    }
}

BOOL CPanelOvervw::OnEraseBkgnd(HDC dc) {
    RECT client, tree;
    GetClientRect(&client);
    m_tree.GetWindowRect(&tree);
    ScreenToClient(&tree);
    // Only the strip below the tree is filled; the tree paints its own area.
    client.top = tree.bottom;
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &client, white);
    DeleteObject(white);
    return TRUE;
}

BOOL CPanelOvervw::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == 4096) {
        CCtrlMenu menu;
        if (!menu.LoadMenuById(139))
            return TRUE;
        CMenu* popup = menu.GetSubMenu(0);
        if (!popup)
            return TRUE;
        RECT r;
        m_buttons[0].GetWindowRect(&r);
        // The tree owns the popup, so the chosen command goes directly to its OnCommand.
        popup->TrackPopupMenu(TPM_CENTERALIGN | TPM_LEFTBUTTON, (r.left + r.right) / 2, r.bottom,
                              &m_tree);
        return TRUE;
    }
    // Button clicks pass the first test; commands that come from no control, such as accelerators,
    // pass the second.
    if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
        m_tree.SendMessage(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}
