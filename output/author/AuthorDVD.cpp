/*
 * Builds a DVD's navigation in the LDvd model from the project and its rendered streams, then
 * writes the disc folders. Prepare must succeed before Write; its steps run in a fixed order and
 * pass library objects to each other through m_map, keyed by a base plus an album or page index.
 * The command chains talk through player registers: 8 and 9 carry stream choices, 12 the button to
 * light, 13 and 14 the play-all mark, and 15 the play-all count. Write removes the folders it made
 * if it fails, and RemoveDisc takes back a finished disc.
 */
#include "output/author/AuthorDVD.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/ProjMenu.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/ProjMenuPageItem.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "services/Progress.h"
#include "output/cache/AssetMap.h"
#include "output/author/SourceCopies.h"
#include "output/dvd/Dvd.h"
#include "platform/win/AtomicFile.h"
#include "util/FileUtil.h"

using Map = CAuthorDVDHelper::CAuthorDVDMap;

namespace {

const uint32_t kDefaultPalette[16] = {0x141414, 0xCCCCCC, 0x999999, 0xF7F7F7, 0xC70808, 0x24E624,
                                      0x1212D4, 0x38F7F7, 0xD91AD9, 0xEBEB2E, 0x009900, 0x990099,
                                      0x009999, 0x000099, 0x990000, 0x999900};
constexpr uint32_t kMenuUserOps = 0x01FCFFE0;
// Slot under kTitlePgc for the play-all dispatcher. Albums use the same base with their index, so
// album indices must stay below 99.
constexpr int kDispatcher = 99;
constexpr int kMaxCommands = 128;
constexpr int kHighlightUnit = 1024;  // SetHL_BTNN counts buttons in units of 1024

enum : int { kOpMov = 0, kOpAdd = 2 };
enum : int { kCmpEq = 1, kCmpGt = 4 };

// Reads as register reg, op, operand. With DVD_OPND_GPRM the operand is itself a register number:
// 13, kCmpGt, 10 asks whether register 13 is greater than register 10.
LDvdCompare Cmp(int reg, int kind, int operand, int op) {
    LDvdCompare c;
    c.reg = reg;
    c.kind = kind;
    c.operand = operand;
    c.op = op;
    return c;
}

bool SetImm(LDvdCmd* cmd, int reg, int value) {
    return cmd->SetGprm(reg, kOpMov, DVD_OPND_IMM, value, nullptr, nullptr);
}

// The audio and sub-picture streams preset in GPRM 8 and 9, then cleared.
bool StreamRestore(LDvdPgc* p) {
    // Values above the limits are replaced before SetStn reads them: 3 in register 8 stays 3,
    // while 9 becomes 15. The registers are cleared after SetStn, so a choice is used for one
    // entry only.
    const LDvdCompare gt7 = Cmp(8, DVD_OPND_IMM, 7, kCmpGt);
    const LDvdCompare gt95 = Cmp(9, DVD_OPND_IMM, 95, kCmpGt);
    return p->AddPreCmd()->SetGprm(8, kOpMov, DVD_OPND_IMM, 15, &gt7, nullptr) &&
           p->AddPreCmd()->SetGprm(9, kOpMov, DVD_OPND_IMM, 62, &gt95, nullptr) &&
           p->AddPreCmd()->SetStn(DVD_OPND_GPRM, 8, 9, -1, nullptr, nullptr) &&
           SetImm(p->AddPreCmd(), 8, 0) && SetImm(p->AddPreCmd(), 9, 0);
}

// A null target fails here, so a page or action chain that was not made stops the calling step.
// Without cmp the jump is unconditional.
bool JumpToVmgPgc(LDvdCmd* cmd, LDvdPgc* target, const LDvdCompare* cmp = nullptr) {
    return target && cmd->JumpSS(DVD_SS_VMG_PGC, nullptr, nullptr, nullptr, target, cmp);
}

// The folders a write creates; unless the disc was finished they are removed
// again, so a failed write leaves the output folder as it found it.
class NewFolders {
public:
    ~NewFolders() {
        if (m_keep)
            return;
        // Newest first, so a folder made inside an earlier one goes before it.
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            if (it->second)
                ShellDelete(it->first);
            else
                ::rmdir(it->first.c_str());  // only when left empty
        }
    }
    bool Create(const std::string& path) {
        // Asked before the folder is made: a folder that was already there is not recorded and so
        // is not removed.
        const bool existed = IsFolder(path);
        if (!CreateFolderTree(path))
            return false;
        // A file of that name passes for made.
        if (!IsFolder(path)) {
            // Write builds its message from errno, and this failure sets none by itself.
            errno = ENOTDIR;
            return false;
        }
        if (!existed)
            m_made.push_back({path, false});
        return true;
    }
    // A folder that must be new; its whole tree goes on failure.
    bool CreateNew(const std::string& path) {
        // mkdir fails on an existing path, so the deletion of the whole tree can only reach a
        // folder made by this write.
        if (::mkdir(path.c_str(), 0777) != 0)
            return false;
        m_made.push_back({path, true});
        return true;
    }
    // Kept: what was made goes to the caller, who may still take it back.
    std::vector<std::pair<std::string, bool>> Keep() {
        // Stops the destructor from removing anything. The flag in each pair tells whether the
        // whole tree goes (true) or just an empty folder (false).
        m_keep = true;
        return m_made;
    }

private:
    std::vector<std::pair<std::string, bool>> m_made;
    bool m_keep = false;
};

bool CopyFileAtomic(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    pixvane::AtomicFile out;
    if (!out.Open(to))
        return false;
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last, partial read sets the fail state too, but gcount still holds its bytes, so
        // they are written before the loop tests the stream.
        const std::streamsize n = in.gcount();
        if (n > 0 && !out.Write(buf.data(), static_cast<std::size_t>(n)))
            return false;
    }
    // The loop also ends on a read error; requiring eof keeps a cut-off copy from being committed.
    return in.eof() && out.Commit();
}

}  // namespace

// ---- CAuthorDVDMap ----

void Map::Clear() {
    m_objects.clear();
    actions.clear();
    unit = nullptr;
}

LLinkedList* Map::Get(int key) const {
    auto it = m_objects.find(key);
    return it == m_objects.end() ? nullptr : it->second;
}

// The cast is unchecked: the key must be one under which a chain was stored. An unknown key gives
// null, which later steps use as the sign that an album is not on the disc.
LDvdPgc* Map::Pgc(int key) const {
    return static_cast<LDvdPgc*>(Get(key));
}

LDvdTitle* Map::Title(int album) const {
    return static_cast<LDvdTitle*>(Get(kTitle + album));
}

LDvdVTS* Map::TitleSet(int album) const {
    return static_cast<LDvdVTS*>(Get(kTitleSet + album));
}

// ---- CAuthorDVD ----

CAuthorDVD::CAuthorDVD(const DiscBuildSettings& settings)
    : m_settings(settings), m_dvd(std::make_unique<LDvd>()), m_map(std::make_unique<Map>()) {
    for (int i = 0; i < 16; ++i)
        m_menuPalette[i] = m_titlePalette[i] = kDefaultPalette[i];
    m_highlight[0] = m_highlight[1] = m_highlight[2] = 0;
    // Entries 0 to 2 stay 0 until SetHighlightEntry fills them; AddMenuPages reads all four, so
    // changes must come before Prepare.
    m_highlight[3] = static_cast<uint32_t>(settings.menuMask);
}

CAuthorDVD::~CAuthorDVD() = default;

void CAuthorDVD::SetMenuPaletteColor(int index, uint32_t colour) {
    if (index >= 0 && index < 16)
        m_menuPalette[index] = colour;
}

void CAuthorDVD::SetTitlePaletteColor(int index, uint32_t colour) {
    if (index >= 0 && index < 16)
        m_titlePalette[index] = colour;
}

void CAuthorDVD::SetHighlightEntry(uint32_t word, int index) {
    if (index >= 0 && index < 4)
        m_highlight[index] = word;
}

uint32_t CAuthorDVD::GetHighlightEntry(int index) const {
    return index >= 0 && index < 4 ? m_highlight[index] : 0;
}

bool CAuthorDVD::MenuOn() const {
    return m_project->GetMenu().HasMenuType(0) != 0;
}

// Looks at mapped titles, not at the project's order alone, because AddTitleSets skips albums
// without a program stream. Gives -1 when no album has a title.
int CAuthorDVD::FirstTitledAlbum() const {
    for (int i = 0; i < m_project->GetAlbumCount(); ++i)
        if (m_map->Title(i))
            return i;
    return -1;
}

BOOL CAuthorDVD::Prepare(CProject* project, CAssetMap* cache, int /*check*/) {
    if (!project)
        return FALSE;
    m_project = project;
    LDvdTitle* unit = m_dvd->GetLanguageUnit(nullptr);
    if (!unit)
        return FALSE;
    m_dvd->SetDisplayMode(m_settings.format.wide ? DVD_DISPLAY_LETTERBOX : DVD_DISPLAY_4_3);
    m_map->Clear();
    m_map->unit = unit;
    // Each step reads what earlier ones mapped: buttons need titles and pages, and title commands
    // need the dispatcher and pages. SplitLongChains is last because it counts commands, and any
    // step before it may still add some.
    return AddTitleSets(cache) && AddMenuPages(cache) && AddButtons() && LinkNeighbours() &&
           AddTitleCommands() && AddStartAndReturns() && SplitLongChains();
}

bool CAuthorDVD::AddTitleSets(CAssetMap* cache) {
    int err = 0;
    for (int i = 0; i < m_project->GetAlbumCount(); ++i) {
        std::string path;
        // An album without a cached stream is left out without an error; its map entries stay
        // null.
        if (!cache || !cache->GetProgramStream(m_project->GetAlbum(i), &path))
            continue;
        LDvdVTS* vts = m_dvd->AddVts();
        if (!vts)
            return false;
        if (m_settings.format.wide)
            vts->SetDisplayMode(DVD_DISPLAY_LETTERBOX);
        // The qualified name picks the display mode of the set's menus, apart from the one set for
        // its titles above.
        vts->LDvdMenuMgr::SetDisplayMode(DVD_DISPLAY_4_3);
        LDvdTitle* menuUnit = vts->GetLanguageUnit(nullptr);
        // First chain of this menu unit. AddStartAndReturns later finds it through GetPgcs and
        // adds the way back to the menu.
        LDvdPgc* root = menuUnit ? menuUnit->AddPgc(3, &err) : nullptr;
        if (!root || !StreamRestore(root))
            return false;
        LDvdTrack* track = vts->AddTitleTrack(path.c_str());
        LDvdTitle* title = track ? vts->AddTitle() : nullptr;
        LDvdPgc* pgc = title ? title->AddPgc(2, &err) : nullptr;
        if (!pgc)
            return false;
        pgc->AddCells(track->GetCells(), true);
        pgc->SetUserOps(0);
        // Register 14 is 1 when the dispatcher made the jump. Moving it to 13 and clearing it
        // marks this playback alone as part of play all, so a later direct start does not inherit
        // the mark. Register 11 is set to 0 for the test in the set's root chain.
        if (!StreamRestore(pgc) ||
            !pgc->AddPreCmd()->SetGprm(13, kOpMov, DVD_OPND_GPRM, 14, nullptr, nullptr) ||
            !SetImm(pgc->AddPreCmd(), 14, 0) || !SetImm(pgc->AddPreCmd(), 11, 0))
            return false;
        pgc->SetPalette(m_titlePalette, 16);
        m_map->Set(Map::kTitle + i, title);
        m_map->Set(Map::kTitlePgc + i, pgc);
        m_map->Set(Map::kTitleSet + i, vts);
    }
    if (m_project->GetAlbumCount() == 0)
        return true;

    // Play all: GPRM 15 counts the albums on the disc, the dispatcher jumps to
    // the one of that number. Albums without a title take no number, so play
    // all goes on past them.
    LDvdPgc* dispatcher = m_map->unit->AddPgc(0, &err);
    // Each pass adds 1 to register 15. With albums A, B and C and no stream for B, A is number 1
    // and C is number 2: the first pass plays A, the second C, and the third matches nothing and
    // runs on to the commands after the loop.
    if (!dispatcher || !SetImm(dispatcher->AddPreCmd(), 14, 1) ||
        !dispatcher->AddPreCmd()->SetGprm(15, kOpAdd, DVD_OPND_IMM, 1, nullptr, nullptr))
        return false;
    int number = 0;
    for (int j = 0; j < m_project->GetAlbumCount(); ++j) {
        LDvdTitle* title = m_map->Title(j);
        if (!title)
            continue;
        // Register 13 just holds the number to compare with here; the title's own chain overwrites
        // it from 14 on entry.
        const LDvdCompare same = Cmp(15, DVD_OPND_GPRM, 13, kCmpEq);
        if (!SetImm(dispatcher->AddPreCmd(), 13, ++number) ||
            !dispatcher->AddPreCmd()->JumpTitle(title, &same))
            return false;
    }
    // Reached when no number matched: play all is over, and the next title must not be taken for
    // part of it.
    if (!SetImm(dispatcher->AddPreCmd(), 14, 0))
        return false;
    m_map->Set(Map::kTitlePgc + kDispatcher, dispatcher);
    return true;
}

bool CAuthorDVD::AddMenuPages(CAssetMap* cache) {
    CProjMenu& menu = m_project->GetMenu();
    int err = 0;
    for (int i = 0; i < menu.GetPageCount(3); ++i) {
        CProjMenuPage* page = menu.GetPageAt(i);
        std::string path;
        // A page without a cached stream still gets its chain, so the key kMenuPgc + i exists for
        // each page that buttons may lead to.
        if (!cache || !cache->GetMenuStream(page, &path))
            path.clear();
        LDvdTrack* track = m_dvd->AddMenuTrack(path.c_str());
        LDvdPgc* pgc = track ? m_map->unit->AddPgc(0, &err) : nullptr;
        if (!pgc)
            return false;
        // Register 13 is zeroed to be the right side of this test, which also drops the play-all
        // mark. A 12 of 0 leaves the highlight alone, while 2048 lights button 2. Clearing 12
        // afterwards makes the request count once.
        const LDvdCompare keep = Cmp(12, DVD_OPND_GPRM, 13, kCmpGt);
        if (!SetImm(pgc->AddPreCmd(), 13, 0) ||
            !pgc->AddPreCmd()->SetHlBtn(DVD_OPND_GPRM, 12, &keep, nullptr) ||
            !SetImm(pgc->AddPreCmd(), 12, 0))
            return false;
        LDvdCell* cell = track->GetCells();
        // A page of no length, or a still one without valid music, is held by still time 255,
        // which DVD players treat as endless. A page with music or motion instead links to itself
        // after its cell and so loops; register 12 is 0 by then, so the loop does not move the
        // highlight.
        if (page->GetDuration() < 1e-6) {
            cell->SetStillTime(255);
        } else {
            const CMusicFile& music = page->GetMusic();
            if ((!music.IsEmpty() && music.IsValid()) || !page->IsStill()) {
                if (!pgc->AddPostCmd()->LinkPgc(pgc, nullptr))
                    return false;
            } else {
                cell->SetStillTime(255);
            }
        }
        pgc->AddCells(cell, false);
        pgc->SetUserOps(kMenuUserOps);
        pgc->SetSubpicControl(0, 0, 0, 0, 0);
        pgc->SetPalette(m_menuPalette, 16);
        uint8_t* hl = pgc->GetHighlightColours();
        // Entry k of a group takes one hex digit of highlight word k, from bit 8 upwards:
        // 0x00ABCDEF gives D, C, B and A for g from 0 to 3. The lowest two digits and the top byte
        // are not used, and all three sets get the same values.
        for (int set = 0; set < 3; ++set)
            for (int g = 0; g < 4; ++g)
                for (int k = 0; k < 4; ++k)
                    hl[16 * set + 4 * g + k] =
                        static_cast<uint8_t>(m_highlight[k] >> (8 + 4 * g) & 15);
        m_map->Set(Map::kMenuPgc + i, pgc);
    }
    return true;
}

// Packs a button's action into one number, where 0 means nothing to do. ActionPgc takes it apart:
// below 0x10000 the low byte is the album plus 1; otherwise the high half is the page plus 1 and
// the second byte the button plus 1, or 0 for no button. So 0x30200 is page 2, button 1, both
// counted from 0.
uint32_t CAuthorDVD::ButtonCode(const CProjMenuPageItem* item) const {
    int type = 0, value = 0, extra = 0;
    item->GetAction(&type, &value, &extra);
    const CProjMenu& menu = m_project->GetMenu();
    switch (type) {
        case CProjMenu::kActionPlayAlbum: {
            // An album without slides is not on the disc and its button has
            // nothing to play; any other album must have its title.
            const CAlbum* album = m_project->GetAlbum(value);
            return album && album->GetSlideCount() == 0 ? 0 : AlbumCode(value);
        }
        case CProjMenu::kActionMainPage:
            return PageCode(menu.GetPageIndex(CProjMenuPage::kMainPage, value), extra);
        case CProjMenu::kActionGroupPage:
            return PageCode(menu.GetPageIndex(CProjMenuPage::kGroupPage, value), extra);
        case CProjMenu::kActionPlayAll:
            return kPlayAll;
        default:
            return 0;
    }
}

// Gives the chain in the shared unit that carries out a code, making it on first use and reusing
// it afterwards. The key includes presets, so album code 1 can have two chains, "1_0_0" and
// "1_-1_-1". A chain is remembered only once all its commands are in.
LDvdPgc* CAuthorDVD::ActionPgc(uint32_t code, bool presets) {
    char key[48];
    std::snprintf(key, sizeof key, "%u_%d_%d", code, presets ? 0 : -1, presets ? 0 : -1);
    auto it = m_map->actions.find(key);
    if (it != m_map->actions.end())
        return it->second;
    int err = 0;
    LDvdPgc* pgc = m_map->unit->AddPgc(0, &err);
    if (!pgc)
        return nullptr;
    // Zeros in 8 and 9 make the title's StreamRestore select audio and sub-picture stream 0.
    if (presets && (!SetImm(pgc->AddPreCmd(), 8, 0) || !SetImm(pgc->AddPreCmd(), 9, 0)))
        return nullptr;
    bool ok;
    if (code == kPlayAll) {
        // The dispatcher adds 1 before comparing, so a count of 0 starts with the first album on
        // the disc.
        ok = SetImm(pgc->AddPreCmd(), 15, 0) &&
             pgc->AddPreCmd()->LinkPgc(m_map->Pgc(Map::kTitlePgc + kDispatcher), nullptr);
    } else if (code < 0x10000) {
        ok = pgc->AddPreCmd()->JumpTitle(m_map->Title(static_cast<int>(code & 0xFF) - 1), nullptr);
    } else {
        const int page = static_cast<int>(code >> 16) - 1;
        const int button = static_cast<int>(code >> 8 & 0xFF) - 1;
        // Register 12 must be set before the link, because the page's chain reads it on entry.
        // Code 0x10300 is page 0 with button 2, which puts 3 * 1024 = 3072 in the register.
        ok = (button < 0 || SetImm(pgc->AddPreCmd(), 12, (button + 1) * kHighlightUnit)) &&
             pgc->AddPreCmd()->LinkPgc(m_map->Pgc(Map::kMenuPgc + page), nullptr);
    }
    if (!ok)
        return nullptr;
    m_map->actions[key] = pgc;
    return pgc;
}

bool CAuthorDVD::AddButtons() {
    const CProjMenu& menu = m_project->GetMenu();
    const bool wide = m_settings.format.wide;
    // Buttons lie on the DVD picture of the TV standard.
    int width = 0, height = 0;
    pixvane::codec::PresetFrameSize(*pixvane::codec::FindDiscPreset(kPresetDvd),
                                    m_settings.format.pal, false, width, height);
    for (int i = 0; i < menu.GetPageCount(3); ++i) {
        CProjMenuPage* page = menu.GetPageAt(i);
        LDvdPgc* pgc = m_map->Pgc(Map::kMenuPgc + i);
        for (int j = 0; j < page->GetButtonCount(); ++j) {
            const CProjMenuPageItem* item = page->GetButton(j);
            LDvdBtn* button = pgc->AddButton(nullptr);
            if (!button)
                return false;
            button->SetGroupDisplayType(0, wide ? 1 : 0);
            RECT r{};
            item->GetFittedRect(&r, width, height);
            button->SetRect(r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
            button->SetColourSet(1);
            button->SetAutoAction(false);
            const uint32_t code = ButtonCode(item);
            if (code != 0) {
                // A button holds a single command. A page without a chosen button can be linked
                // directly; whatever needs registers set first goes through an action chain.
                // Albums started from a button also get the stream presets.
                const bool pageOnly = code >= 0x10000 && (code >> 8 & 0xFF) == 0;
                LDvdPgc* target = pageOnly
                                      ? m_map->Pgc(Map::kMenuPgc + static_cast<int>(code >> 16) - 1)
                                      : ActionPgc(code, code < 0x10000 && code != kPlayAll);
                if (!button->GetCmd()->LinkPgc(target, nullptr))
                    return false;
            }
            // LinkNeighbours reads the same keys. Page 2, button 3 lies at kButton + 515; a page
            // must have at most 256 buttons, or its keys run into those of the next page.
            m_map->Set(Map::kButton + (i << 8) + j, button);
        }
    }
    return true;
}

// Joins each page's buttons into a ring by name: directions 0 and 2 lead to the previous button, 1
// and 3 to the next. With three buttons, the one before button 0 is (0 + 3 - 1) % 3 = 2. A lone
// button gets no neighbours.
bool CAuthorDVD::LinkNeighbours() {
    const CProjMenu& menu = m_project->GetMenu();
    for (int i = 0; i < menu.GetPageCount(3); ++i) {
        const int n = menu.GetPageAt(i)->GetButtonCount();
        if (n < 2)
            continue;
        for (int j = 0; j < n; ++j) {
            auto* b = static_cast<LDvdBtn*>(m_map->Get(Map::kButton + (i << 8) + j));
            auto* prev =
                static_cast<LDvdBtn*>(m_map->Get(Map::kButton + (i << 8) + (j + n - 1) % n));
            b->SetNeighbour(0, prev->name.c_str());
            b->SetNeighbour(2, prev->name.c_str());
            prev->SetNeighbour(1, b->name.c_str());
            prev->SetNeighbour(3, b->name.c_str());
        }
    }
    return true;
}

// Chooses what follows an album, first match wins: the next non-empty album of its group, starting
// over if the group loops; the menu page with this album's button; the next playable album of the
// project. Gives 0 when none applies, and the title then gets no closing action.
uint32_t CAuthorDVD::NextActionCode(int index) const {
    CAlbum* album = m_project->GetAlbum(index);
    CAlbumGrp* group = album->GetGroup();
    if (CAlbum* next = group ? group->FindNonEmptyAlbumAfter(album, group->IsLoop()) : nullptr)
        return AlbumCode(m_project->GetAlbumIndex(next));
    if (MenuOn()) {
        int button = 0;
        const int page = m_project->GetMenu().FindAlbumEntry(index, &button);
        if (page >= 0)
            return PageCode(page, button);
    }
    if (CAlbum* next = m_project->GetNextPlayableAlbum(album))
        return AlbumCode(m_project->GetAlbumIndex(next));
    return 0;
}

// Writes the action for a title's end into cmd. Each album has a title set of its own, so the
// direct jump serves an album that is followed by itself; other albums are reached through a chain
// in the shared unit. For a page, the button part of the code is ignored here because
// AddTitleCommands has already put it in register 12.
bool CAuthorDVD::SetActionCmd(LDvdCmd* cmd, uint32_t code, LDvdVTS* from) {
    if (code < 0x10000 && code != kPlayAll) {
        const int album = static_cast<int>(code & 0xFF) - 1;
        if (m_map->TitleSet(album) == from)
            return cmd->JumpTitle(m_map->Title(album), nullptr);
    }
    if (code >= 0x10000)
        return JumpToVmgPgc(cmd, m_map->Pgc(Map::kMenuPgc + static_cast<int>(code >> 16) - 1));
    return JumpToVmgPgc(cmd, ActionPgc(code, false));
}

bool CAuthorDVD::AddTitleCommands() {
    LDvdPgc* dispatcher = m_map->Pgc(Map::kTitlePgc + kDispatcher);
    int err = 0;
    for (int i = 0; i < m_project->GetAlbumCount(); ++i) {
        LDvdPgc* pgc = m_map->Pgc(Map::kTitlePgc + i);
        if (!pgc)
            continue;
        // Back to the dispatcher after each album while playing all.
        LDvdPgc* onward = m_map->unit->AddPgc(0, &err);
        const LDvdCompare playingAll = Cmp(13, DVD_OPND_IMM, 1, kCmpEq);
        // Register 10 is set to 0 just before, to be the right side of this test, so the jump is
        // taken when 13 holds the play-all mark.
        const LDvdCompare set = Cmp(13, DVD_OPND_GPRM, 10, kCmpGt);
        // These commands must come first: while playing all, the jump to onward leaves the chain
        // and the album's own closing action below is not reached.
        if (!onward || !onward->AddPreCmd()->LinkPgc(dispatcher, &playingAll) ||
            !SetImm(pgc->AddPostCmd(), 10, 0) || !JumpToVmgPgc(pgc->AddPostCmd(), onward, &set))
            return false;
        // A page lights the album's button itself: the button the player
        // remembers is the one last pressed, maybe on another page.
        const uint32_t next = NextActionCode(i);
        // The button part is already counted from 1, so code 0x20300 lights the third button of
        // page 1 with 3 * 1024 = 3072.
        const int lit = next >= 0x10000 ? static_cast<int>(next >> 8 & 0xFF) : 0;
        if (lit && !SetImm(pgc->AddPostCmd(), 12, lit * kHighlightUnit))
            return false;
        if (next != 0 && !SetActionCmd(pgc->AddPostCmd(), next, m_map->TitleSet(i)))
            return false;
    }
    // Appended after the last album's test, so this runs when play all has no album left: back to
    // the first page with its first button lit.
    if (dispatcher && MenuOn()) {
        if (!SetImm(dispatcher->AddPreCmd(), 12, kHighlightUnit) ||
            !dispatcher->AddPreCmd()->LinkPgc(m_map->Pgc(Map::kMenuPgc), nullptr))
            return false;
    }
    return true;
}

bool CAuthorDVD::AddStartAndReturns() {
    const bool menu = MenuOn();
    LDvdPgc* page0 = m_map->Pgc(Map::kMenuPgc);
    // Without a menu the disc starts with the first album that has a title;
    // the first album of the project may have none.
    const int first = FirstTitledAlbum();
    LDvdTitle* firstTitle = first >= 0 ? m_map->Title(first) : nullptr;

    LDvdPgc* fp = m_dvd->GetFirstPlayPgc();
    // The chains read these registers before they write them. A leftover 1 in register 14, for
    // example, would make the first title count as part of play all.
    for (int r = 8; r <= 15; ++r)
        if (!SetImm(fp->AddPreCmd(), r, 0))
            return false;
    // Without a menu and without a title the disc holds nothing: no start
    // action, and the library's write reports that there is nothing to write.
    if (menu) {
        if (!SetImm(fp->AddPreCmd(), 12, kHighlightUnit) || !JumpToVmgPgc(fp->AddPreCmd(), page0))
            return false;
    } else if (firstTitle && !fp->AddPreCmd()->JumpTitle(firstTitle, nullptr)) {
        return false;
    }

    int err = 0;
    LDvdPgc* titleMenu = m_map->unit->AddPgc(2, &err);
    if (!titleMenu)
        return false;
    // Leads where the start of the disc leads, but without clearing the registers.
    if (menu) {
        if (!SetImm(titleMenu->AddPreCmd(), 12, kHighlightUnit) ||
            !titleMenu->AddPreCmd()->LinkPgc(page0, nullptr))
            return false;
    } else if (firstTitle && !titleMenu->AddPreCmd()->JumpTitle(firstTitle, nullptr)) {
        return false;
    }

    for (int i = 0; i < m_project->GetAlbumCount(); ++i) {
        LDvdVTS* vts = m_map->TitleSet(i);
        if (!vts)
            continue;
        // The unit exists because AddTitleSets asked for it when it made the set.
        LDvdTitle* unit = vts->GetMenuUnits();
        LDvdPgc* back = unit->AddPgc(0, &err);
        if (!back)
            return false;
        bool ok;
        if (menu) {
            // For button 4 of a page, counted from 0, register 12 gets 5 * 1024 = 5120.
            int button = 0;
            const int page = m_project->GetMenu().FindAlbumEntry(i, &button);
            // An album no page plays returns to the first page. The page
            // lights the album's button, whatever was pressed last.
            ok = SetImm(back->AddPostCmd(), 12, (page >= 0 ? button + 1 : 1) * kHighlightUnit) &&
                 JumpToVmgPgc(back->AddPostCmd(),
                              m_map->Pgc(Map::kMenuPgc + (page >= 0 ? page : 0)));
        } else if (first == i) {
            // A title set is mapped together with its title, so first cannot be -1 here. The first
            // album's set jumps to its own title; the other sets go through the shared unit.
            ok = back->AddPostCmd()->JumpTitle(firstTitle, nullptr);
        } else {
            ok = JumpToVmgPgc(back->AddPostCmd(), ActionPgc(AlbumCode(first), false));
        }
        // The test goes into the set's root chain, behind its stream commands. Titles set register
        // 11 to 0 on entry, so a root menu call made during a title takes the way back.
        const LDvdCompare inTitle = Cmp(11, DVD_OPND_IMM, 0, kCmpEq);
        if (!ok || !unit->GetPgcs()->AddPreCmd()->LinkPgc(back, &inTitle))
            return false;
    }
    return true;
}

namespace {

// Moves the pre-commands after the 127th of a chain into new chains of the
// same unit, linked one to the next, until each holds at most 128 commands.
bool Split(LDvdPgc* pgc, LDvdTitle* unit) {
    int err = 0;
    while (pgc && pgc->GetCmdCount() > kMaxCommands) {
        if (!pgc->pre || pgc->pre->Count() <= kMaxCommands - 1)
            return true;  // the excess is not in the pre-commands; the library refuses it
        // Starts at command 1 and moves 126 times, to command 127; the link added below becomes
        // the 128th. A chain of 300 pre-commands ends up as 127 plus a link, 127 plus a link, and
        // 46.
        LLinkedList* last = pgc->pre;
        for (int k = 1; k < kMaxCommands - 1; ++k)
            last = last->Next();
        LLinkedList* rest = LLinkedList::Detach(last);
        LDvdPgc* next = unit->AddPgc(0, &err);
        if (!next) {
            // Without a new chain to hold them, the detached commands go back where they were.
            last->Append(rest);
            return false;
        }
        next->SetCmdList(0, static_cast<LDvdCmd*>(rest));
        if (!pgc->AddPreCmd()->LinkPgc(next, nullptr))
            return false;
        pgc = next;
    }
    return true;
}

}  // namespace

// Looks at the first menu chain of each title set and at the dispatcher, which grows by two
// commands per album. With a menu, n albums on the disc give 2n + 5 commands, so 62 albums make
// 129 and need a split. Without albums there is no dispatcher, and Split accepts null.
bool CAuthorDVD::SplitLongChains() {
    for (LDvdVTS* vts = m_dvd->GetTitleSets(); vts; vts = vts->NextSet())
        if (LDvdTitle* unit = vts->GetMenuUnits(); unit && !Split(unit->GetPgcs(), unit))
            return false;
    return Split(m_map->Pgc(Map::kTitlePgc + kDispatcher), m_map->unit);
}

namespace {

// The library's result codes as the user's reason; the library keeps no
// system error text, and its clean-up may change errno.
std::string CauseOf(int code) {
    switch (code) {
        case DVDERR_MEMORY:
            return "There is not enough memory";
        case DVDERR_OPEN:
            return "A stream file cannot be opened";
        case DVDERR_READ:
            return "A stream file cannot be read";
        case DVDERR_WRITE:
            return "Writing a disc file failed (the disk may be full)";
        case DVDERR_FOLDER:
            return "The VIDEO_TS folder cannot be made there";
        case DVDERR_BACKUP:
            return "A backup file cannot be written";
        case DVDERR_MISSING:
            return "A stream file is missing";
        case DVDERR_NOTHING:
            return "There is nothing to write: no album has a stream";
        default:
            return "The disc cannot be laid out (error " + std::to_string(code) + ")";
    }
}

}  // namespace

// Adds the full stop, so causes are passed without one. Returns FALSE so that callers can record
// the cause and leave in one statement.
BOOL CAuthorDVD::Fail(const std::string& cause) {
    m_error = cause + ".";
    return FALSE;
}

// Each early return lets made remove the folders created so far. A cancelled write returns FALSE
// with an empty error text, which tells it apart from a failure with a cause.
BOOL CAuthorDVD::Write(IProgress* progress) {
    m_error.clear();
    if (!m_project)
        return FALSE;
    const std::string& out = m_settings.outputFolder;
    NewFolders made;
    // Keeps an older error code out of the folder message below.
    errno = 0;
    // Names are appended directly, so outputFolder must end with a separator.
    for (const char* name : {"VIDEO_TS", "AUDIO_TS"})
        if (!made.Create(out + name))
            return Fail("The folder \"" + out + name +
                        "\" cannot be made: " + std::system_category().message(errno));
    // The task hears each value once.
    CProgressRange sink(progress);
    sink.PassChangesOnly();
    {
        // Laying out the disc takes the first quarter of the progress and writing it the other
        // three. Each range lives in its own block, so the first has ended before the second
        // begins.
        CSubStatus prepare(&sink, 0.25);
        if (const int code = m_dvd->Prepare(&prepare); code != 0)
            return code == DVDERR_CANCEL ? FALSE : Fail(CauseOf(code));
    }
    // The copies go first: once the library has moved the last file of
    // VIDEO_TS in, nothing may fail any more.
    const int copies = m_settings.sourceCopies;
    if (copies != 0) {
        const std::string data = out + "DATA";
        // An existing DATA folder fails the write, so its contents are neither mixed with the
        // copies nor deleted afterwards.
        if (!made.CreateNew(data) || !CopySourceFiles(data + "/", copies))
            return Fail("The pictures cannot be copied into \"" + data + "\"");
    }
    {
        CSubStatus write(&sink, 0.75);
        // The folder is made above, to be taken away again if the disc fails.
        if (const int code = m_dvd->WriteInto(out + "VIDEO_TS/", &write); code != 0)
            return code == DVDERR_CANCEL ? FALSE : Fail(CauseOf(code));
    }
    // Comes after the last step that can fail; from here on the folders are removed by RemoveDisc,
    // not by the destructor of made.
    m_made = made.Keep();
    return TRUE;
}

namespace {

// VIDEO_TS.IFO/BUP/VOB and VTS_nn_m.IFO/BUP/VOB, the names a disc's player
// reads; other files someone put in the folder are left.
bool IsDiscFileName(const std::string& name) {
    std::string n;
    // Upper-cases ASCII letters by hand, so the result does not depend on the locale.
    for (char c : name)
        n += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const auto digit = [&](std::size_t i) { return i < n.size() && n[i] >= '0' && n[i] <= '9'; };
    // Both name forms are 8 characters long before the extension. The rest must match in full:
    // vts_01_1.vob passes, while VTS_1_1.VOB and VIDEO_TS.IFO.bak do not.
    std::size_t dot = 0;
    if (n.rfind("VIDEO_TS.", 0) == 0)
        dot = 8;
    else if (n.rfind("VTS_", 0) == 0 && digit(4) && digit(5) && n.size() > 8 && n[6] == '_' &&
             digit(7))
        dot = 8;
    else
        return false;
    const std::string ext = n.substr(dot);
    return ext == ".IFO" || ext == ".BUP" || ext == ".VOB";
}

}  // namespace

void CAuthorDVD::RemoveDisc() {
    const std::string folder = m_settings.outputFolder + "VIDEO_TS";
    std::error_code ec;
    std::vector<std::string> names;
    // Names are collected first, so the folder does not change while it is being read. With the
    // error code given, a missing folder yields no names instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (IsDiscFileName(e.path().filename().string()))
            names.push_back(e.path().string());
    for (const std::string& path : names)
        std::remove(path.c_str());
    // Runs after the disc files are gone, because rmdir removes only empty folders; VIDEO_TS stays
    // if other files lie in it. DATA goes with all its contents.
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
        if (it->second)
            ShellDelete(it->first);
        else
            ::rmdir(it->first.c_str());  // only when left empty
    }
    // A second call then finds no folders to remove.
    m_made.clear();
}

// Makes one folder per group and fails at the first folder or file that cannot be made. What was
// copied by then needs no clean-up here: Write recorded DATA as new, so its whole tree is removed.
bool CAuthorDVD::CopySourceFiles(const std::string& dataFolder, int level) {
    for (const SourceFolder& group : ListSourceCopies(m_project, level, false)) {
        const std::string folder = dataFolder + group.name;
        if (::mkdir(folder.c_str(), 0777) != 0)
            return false;
        for (const SourceCopy& file : group.files)
            if (!CopyFileAtomic(file.source, folder + "/" + file.name))
                return false;
    }
    return true;
}
