/*
 * Turns a project and its cached streams into a Video CD: tracks, menus and the links between them
 * are built as items, registered with the writer, and written out as an image and a cue sheet.
 * Prepare must come before Write; it picks a layout with menus or a plain chain of albums, fills
 * the writer and drops the items. The items point at each other with raw pointers while m_items
 * owns them, so links are set first and registration follows. Errors come from a method's own text
 * or else from the first error the writer logged.
 */
#include "output/author/AuthorVCD.h"

#include <algorithm>
#include <cstdio>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/ProjMenu.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/ProjMenuPageItem.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "services/DecoratedString.h"
#include "services/Progress.h"
#include "output/cache/AssetMap.h"
#include "output/author/SourceCopies.h"
#include "util/FileUtil.h"
#include "vcd/VcdUtil.h"

namespace {

// The folder of the disc that holds copies of the source pictures.
const char kDataFolder[] = "DATA";

// Maps a frame coordinate to 0..255, rounding to nearest: the middle of the frame gives 127.5 +
// 0.5 = 128, the full extent 255. The clamp keeps a rectangle that sticks out of the frame inside
// the range.
int Scale(int v, int full) {
    return std::clamp(static_cast<int>(v * 255.0 / full + 0.5), 0, 255);
}

// The writer's words as a sentence of the end text.
std::string Sentence(std::string cause) {
    // An empty cause is passed through, both because the accesses to the first and last character
    // need one and so that a caller still sees "no text".
    if (cause.empty())
        return cause;
    if (cause[0] >= 'a' && cause[0] <= 'z')
        cause[0] = static_cast<char>(cause[0] - 'a' + 'A');
    if (cause.back() != '.')
        cause += '.';
    return cause;
}

}  // namespace

CAuthorVCD::CAuthorVCD(int kind, const DiscBuildSettings& settings)
    : m_settings(settings), m_vcd(kind) {}

CAuthorVCD::~CAuthorVCD() = default;

// The result order is left, top, right, bottom, each axis scaled by its own frame size, so a
// rectangle covering the whole frame becomes 0, 0, 255, 255.
void CAuthorVCD::MenuArea(const RECT& r, int area[4]) {
    area[0] = Scale(r.left, CProjMenuPageItem::kFrameWidth);
    area[1] = Scale(r.top, CProjMenuPageItem::kFrameHeight);
    area[2] = Scale(r.right, CProjMenuPageItem::kFrameWidth);
    area[3] = Scale(r.bottom, CProjMenuPageItem::kFrameHeight);
}

std::string CAuthorVCD::VolumeLabel(const std::string& setting) {
    std::string label;
    MakeIsoName(setting, label, FALSE, 8);
    return label;
}

// Returns FALSE with an empty error text when the project or cache is null. The project pointer is
// kept, not owned, and Write refuses to run without it.
BOOL CAuthorVCD::Prepare(CProject* project, CAssetMap* cache, int check) {
    m_error.clear();
    if (!project || !cache)
        return FALSE;
    // Opened before the first call to the writer, so that a failure in any later step can be
    // reported from it.
    VcdLogScope log;
    m_project = project;
    m_vcd.SetInfo("PXVN", VolumeLabel(m_settings.volumeLabel).c_str(), "TALVEX",
                  "CDI/CDI_VCD.APP;1", 1, 1);
    bool ok =
        project->GetMenu().HasMenuType(0) ? BuildMenus(cache, check) : BuildPlain(cache, check);
    ok = ok && AddSourceFiles();
    // What the items registered lives on in the writer.
    m_items.clear();
    m_ids.clear();
    // A text set by the build itself, such as an unreadable file, is more specific and takes
    // precedence over the log.
    if (!ok && m_error.empty())
        m_error = Sentence(log.FirstError());
    return ok ? TRUE : FALSE;
}

// A null result has two meanings: the album has no slides or no stream and is to be skipped, or,
// with *failed set, the build must stop. *failed is never reset here, so the caller starts it as
// false. The track belongs to m_items; its pointer stays valid as that vector grows, because only
// the unique_ptr moves.
CAuthorVCD_Trk* CAuthorVCD::NewTrack(CAssetMap* cache, CAlbum* album, int check, bool* failed) {
    std::string path;
    if (!album || album->GetSlideCount() == 0 || !cache->GetProgramStream(album, &path) ||
        path.empty())
        return nullptr;
    if (check && !IsFileReadable(path)) {
        m_error = "The file \"" + path + "\" cannot be read.";
        *failed = true;
        return nullptr;
    }
    m_items.push_back(std::make_unique<CAuthorVCD_Trk>(path.c_str()));
    return static_cast<CAuthorVCD_Trk*>(m_items.back().get());
}

// Adds the item's playback control and, when media is true, its stream as well. Pass false for an
// item whose file another item has already added.
bool CAuthorVCD::Register(CAuthorVCD_Obj* item, bool media) {
    return item->BuildPbc(&m_vcd, m_ids) && (!media || item->AddMedia(&m_vcd, m_ids));
}

// Chains every album that has a stream, across group borders, and ends at the closing item, which
// is also where return leads from each track. Skipped albums leave no gap, since a track is linked
// to the last one actually made.
bool CAuthorVCD::BuildPlain(CAssetMap* cache, int check) {
    m_items.push_back(std::make_unique<CAuthorVCD_End>());
    CAuthorVCD_Obj* end = m_items.back().get();
    std::map<const CAlbum*, CAuthorVCD_Trk*> tracks;
    std::vector<CAuthorVCD_Trk*> order;
    bool failed = false;
    for (int i = 0; i < m_project->GetAlbumCount(); ++i) {
        CAlbum* album = m_project->GetAlbum(i);
        CAuthorVCD_Trk* t = NewTrack(cache, album, check, &failed);
        if (failed)
            return false;
        if (!t)
            continue;
        if (!order.empty()) {
            order.back()->SetNext(t);
            t->SetPrev(order.back());
        }
        t->SetReturn(end);
        tracks[album] = t;
        order.push_back(t);
    }
    if (!order.empty())
        order.back()->SetNext(end);
    // Loops are closed after the plain chain so that their links replace it: with A and B in a
    // looping group and C after it, A-B-C becomes A-B-A. A group stays in the plain chain if its
    // first or last non-empty album got no track.
    for (int g = 0; g < m_project->GetGroupCount(); ++g) {
        CAlbumGrp* group = m_project->GetGroup(g);
        if (!group || !group->IsLoop())
            continue;
        auto first = tracks.find(group->FindNonEmptyAlbum(0, FALSE));
        auto last = tracks.find(group->FindNonEmptyAlbumBackward(group->GetAlbumCount() - 1));
        if (first == tracks.end() || last == tracks.end())
            continue;
        first->second->SetPrev(last->second);
        last->second->SetNext(first->second);
    }
    for (CAuthorVCD_Trk* t : order)
        if (!Register(t, true))
            return false;
    return end->BuildPbc(&m_vcd, m_ids);
}

bool CAuthorVCD::BuildMenus(CAssetMap* cache, int check) {
    CProjMenu& menu = m_project->GetMenu();
    std::map<const CProjMenuPage*, CAuthorVCD_Menu*> pages;
    std::vector<CAuthorVCD_Menu*> pageOrder;
    for (int i = 0; i < menu.GetPageCount(3); ++i) {
        CProjMenuPage* page = menu.GetPageAt(i);
        std::string path;
        // Unlike an album without a stream, which is skipped, a page without one fails the whole
        // build.
        if (!page || !cache->GetMenuStream(page, &path) || path.empty())
            return false;
        if (check && !IsFileReadable(path)) {
            m_error = "The file \"" + path + "\" cannot be read.";
            return false;
        }
        m_items.push_back(std::make_unique<CAuthorVCD_Menu>(path.c_str(), TRUE));
        auto* item = static_cast<CAuthorVCD_Menu*>(m_items.back().get());
        pages[page] = item;
        pageOrder.push_back(item);
    }
    CAuthorVCD_Obj* home = pageOrder.empty() ? nullptr : pageOrder.front();

    // The albums of every group as a chain, and all of them as the play-all chain.
    std::map<int, CAuthorVCD_Trk*> tracks;  // by overall album index
    // Each album gets two track items for the same file, because a track has only one next link:
    // one stays within its group, the other runs on through all groups.
    std::vector<CAuthorVCD_Trk*> albumTracks, playAll;
    bool failed = false;
    for (int g = 0; g < m_project->GetGroupCount(); ++g) {
        CAlbumGrp* group = m_project->GetGroup(g);
        if (!group)
            continue;
        CAuthorVCD_Trk* first = nullptr;
        CAuthorVCD_Trk* previous = nullptr;
        for (CAlbum* album = group->FindNonEmptyAlbum(0, FALSE); album;
             album = group->FindNonEmptyAlbumAfter(album, FALSE)) {
            CAuthorVCD_Trk* t = NewTrack(cache, album, check, &failed);
            if (failed)
                return false;
            if (!t)
                continue;
            if (previous) {
                previous->SetNext(t);
                t->SetPrev(previous);
            } else {
                first = t;
            }
            previous = t;
            tracks[m_project->GetAlbumIndex(album)] = t;
            albumTracks.push_back(t);

            m_items.push_back(std::make_unique<CAuthorVCD_Trk>(t->GetMediaFile().c_str()));
            auto* all = static_cast<CAuthorVCD_Trk*>(m_items.back().get());
            if (!playAll.empty()) {
                playAll.back()->SetNext(all);
                all->SetPrev(playAll.back());
            }
            all->SetReturn(home);
            playAll.push_back(all);
        }
        // first and previous are the ends of the tracks really made, so albums without a stream do
        // not break the loop; a group with a single track loops to itself.
        if (group->IsLoop() && first) {
            first->SetPrev(previous);
            previous->SetNext(first);
        }
    }
    if (!playAll.empty())
        playAll.back()->SetNext(home);
    CAuthorVCD_Trk* playAllStart = playAll.empty() ? nullptr : playAll.front();

    // Buttons, page by page in index order, so that a track several pages
    // lead to always returns to the same one (the last).
    for (int i = 0; i < menu.GetPageCount(3); ++i) {
        CProjMenuPage* page = menu.GetPageAt(i);
        CAuthorVCD_Menu* item = pages[page];
        CAuthorVCD_Obj* playAllButton = nullptr;
        for (int k = 0; k < page->GetItemCount(); ++k) {
            CProjMenuPageItem* button = page->GetItem(k);
            int type = 0, value = 0;
            button->GetAction(&type, &value, nullptr);
            CAuthorVCD_Obj* target = nullptr;
            if (type == CProjMenu::kActionPlayAlbum) {
                auto it = tracks.find(value);
                target = it == tracks.end() ? nullptr : it->second;
            } else if (type == CProjMenu::kActionMainPage || type == CProjMenu::kActionGroupPage) {
                CProjMenuPage* to = menu.GetPage(type == CProjMenu::kActionMainPage ? 1 : 2, value);
                auto it = pages.find(to);
                target = it == pages.end() ? nullptr : it->second;
            } else if (type == CProjMenu::kActionPlayAll) {
                target = playAllStart;
            }
            // A button whose album has no track, or whose page is unknown, is left out of the
            // disc's menu.
            if (!target)
                continue;
            RECT r;
            button->GetRect(&r, 0, 0);
            int area[4];
            MenuArea(r, area);
            switch (button->GetKind()) {
                case CProjMenuPageItem::kAlbumButton:
                    target->SetSelectionArea(area[0], area[1], area[2], area[3]);
                    item->AddSelection(target);
                    break;
                case CProjMenuPageItem::kPreviousPage:
                    item->SetArea(0, area);
                    item->SetPrev(target);
                    break;
                case CProjMenuPageItem::kNextPage:
                    item->SetArea(1, area);
                    item->SetNext(target);
                    break;
                case CProjMenuPageItem::kMainMenu:
                    item->SetArea(2, area);
                    item->SetReturn(target);
                    break;
                case CProjMenuPageItem::kPlayAll:
                    target->SetSelectionArea(area[0], area[1], area[2], area[3]);
                    // Held back until the page's other buttons are done, so play-all is the last
                    // selection wherever it sits on the page: with three album buttons it becomes
                    // the fourth.
                    playAllButton = target;
                    break;
                default:
                    break;
            }
            // Gives a track reached by a button its way back to the menu. Next is filled only when
            // empty, which happens at the end of a group that does not loop; inner and looping
            // tracks keep their chain. The play-all start is excluded because its links already
            // lead along its own chain and to the first page.
            if (target->GetKind() == CAuthorVCD_Obj::kTrack && target != playAllStart) {
                target->SetReturn(item);
                if (!target->GetNext())
                    target->SetNext(item);
            }
        }
        if (playAllButton)
            item->AddSelection(playAllButton);
    }

    // All links are complete by now. Pages are registered first, then album tracks with their
    // streams, and last the play-all tracks, which add no media because their album twins have
    // already added the same files.
    for (CAuthorVCD_Menu* p : pageOrder)
        if (!Register(p, true))
            return false;
    bool ok = true;
    for (CAuthorVCD_Trk* t : albumTracks)
        ok = Register(t, true) && ok;
    for (std::size_t k = 0; ok && k < playAll.size(); ++k)
        ok = Register(playAll[k], false);
    return ok;
}

// Level 0 means no copies. Folders are added from the top down before their files, so a file ends
// up as DATA/group/file.
bool CAuthorVCD::AddSourceFiles() {
    const int level = m_settings.sourceCopies;
    if (level == 0)
        return true;
    if (!m_vcd.AddDirectory(kDataFolder))
        return false;
    for (const SourceFolder& group : ListSourceCopies(m_project, level, true)) {
        const std::string folder = std::string(kDataFolder) + "/" + group.name;
        if (!m_vcd.AddDirectory(folder.c_str()))
            return false;
        for (const SourceCopy& file : group.files)
            if (!m_vcd.AddFile(file.source.c_str(), (folder + "/" + file.name).c_str()))
                return false;
    }
    return true;
}

// Removes only what a successful Write recorded, and forgets the paths, so a second call does
// nothing.
void CAuthorVCD::RemoveDisc() {
    // The sheet first: an image without one is not taken for a disc.
    for (std::string* path : {&m_writtenCue, &m_writtenImage}) {
        if (!path->empty())
            std::remove(path->c_str());
        path->clear();
    }
}

BOOL CAuthorVCD::Write(IProgress* progress) {
    m_error.clear();
    m_warning.clear();
    if (!m_project)
        return FALSE;
    VcdLogScope log;
    const std::string& folder = m_settings.outputFolder;
    // The settings' own paths count only as a pair; if either is empty, both names are derived
    // from the output folder.
    const bool named = !m_settings.imagePath.empty() && !m_settings.cuePath.empty();
    const std::string image = named ? m_settings.imagePath : ImagePath(folder);
    const std::string cue = named ? m_settings.cuePath : CueSheetPath(folder);
    const BOOL ok = m_vcd.WriteImage(image.c_str(), cue.c_str(), progress);
    if (!ok) {
        m_error = Sentence(log.FirstError());
        return FALSE;
    }
    m_writtenImage = image;
    m_writtenCue = cue;
    const long sectors = m_vcd.GetImageSectors();
    // Too large an image is a warning, not a failure: the files stay and the result is TRUE.
    // Exactly the medium's size still passes.
    if (sectors > m_mediumSectors) {
        std::string text = LoadDecoratedString(10602, 0);
        if (text.empty())
            text =
                "The disc image needs %s sectors, more than the %s a CD-R holds: it will not "
                "fit on one disc.";
        // Each round replaces the first placeholder left, so the sector count goes in before the
        // limit: 400000 against 360000 reads "needs 400000 sectors, more than the 360000". A
        // loaded text with fewer placeholders is simply left with fewer numbers.
        for (const long n : {sectors, m_mediumSectors}) {
            const std::size_t at = text.find("%s");
            if (at != std::string::npos)
                text.replace(at, 2, std::to_string(n));
        }
        m_warning = text;
        if (progress)
            progress->Message(0, m_warning.c_str());
    }
    return TRUE;
}
