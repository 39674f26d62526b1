/*
 * Builds a DVD folder from a tree of title sets, titles, PGCs, cells and tracks, where the disc
 * and each title set share the same menu handling. Prepare comes first: it scans the tracks, gives
 * each its start position, trims unused cells and checks the limits. WriteAll does none of this
 * itself, so it relies on a Prepare that returned 0. It writes the title sets, then the disc's own
 * menu and information files, into a scratch folder and moves them to the target at the end. Steps
 * report 0 for success or a DVDERR code, and the first error stops the work.
 */
#include "output/dvd/Dvd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/win/ScratchFolder.h"

namespace {

// Takes the head pointer by reference, so that the first node of an empty list becomes the head.
// Returns the node for the caller to fill in.
template <class T>
T* AppendNode(T*& list, T* node) {
    if (list)
        list->Append(node);
    else
        list = node;
    return node;
}

void Blank(char (*codes)[2], int n) {
    for (int i = 0; i < n; ++i)
        codes[i][0] = codes[i][1] = ' ';
}

template <class T>
T* NextOf(T* node) {
    return static_cast<T*>(node->Next());
}

}  // namespace

// Turns backslashes into slashes and ends the path in exactly one added slash if it has none, so
// callers can append a file name directly: "a\b" becomes "a/b/".
std::string DvdFolderPath(const std::string& folder) {
    std::string p = folder;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p.empty() || p.back() != '/')
        p += '/';
    return p;
}

int DvdMakeFolder(const std::string& folder) {
    std::string p = DvdFolderPath(folder);
    p.pop_back();
    // Only the root or an empty name gets here, and neither leaves a folder to create.
    if (p.empty())
        return 0;
    std::error_code ec;
    // The error code is not looked at, because the stat below decides: a folder that already
    // exists is fine, while a plain file of that name fails.
    std::filesystem::create_directories(p, ec);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DVDERR_FOLDER;
    return 0;
}

// ---- LDvdMenuMgr ----

LDvdMenuMgr::LDvdMenuMgr(int k) : kind(k) {
    Blank(menuAudioLang, 8);
    Blank(menuSubpicLang, 28);
}

LDvdMenuMgr::~LDvdMenuMgr() {
    // Units go before tracks, since the cells of their PGCs refer to tracks.
    LLinkedList::FreeList(menuUnits);
    LLinkedList::FreeList(menuTracks);
}

// Finds the unit by the first two characters of the code or appends a new one. Null is looked up
// as two blanks; a code shorter than two characters skips the search and gets a new unit on each
// call.
LDvdTitle* LDvdMenuMgr::GetLanguageUnit(const char* code) {
    if (menuUnits) {
        const char* c = code ? code : "  ";
        if (std::strlen(c) >= 2)
            for (LDvdTitle* u = menuUnits; u; u = NextOf(u))
                if (u->lang[0] == c[0] && u->lang[1] == c[1])
                    return u;
    }
    return AppendNode(menuUnits, new LDvdTitle(kind, code, nullptr));
}

LDvdTrack* LDvdMenuMgr::AddMenuTrack(const char* path) {
    return AppendNode(menuTracks, new LDvdTrack(path));
}

uint32_t LDvdMenuMgr::GetMenuSectors() const {
    uint32_t n = 0;
    for (LDvdTrack* t = menuTracks; t; t = NextOf(t))
        n += t->GetSize();
    return n;
}

int LDvdMenuMgr::ValidateMenus() {
    // Every menu track is compared with the first one, as they all go into one VOB. A list of one
    // or none has nothing to compare.
    for (LDvdTrack* t = menuTracks ? NextOf(menuTracks) : nullptr; t; t = NextOf(t))
        if (!t->Matches(*menuTracks))
            return DVDERR_ATTRIBUTES;
    for (LDvdTitle* u = menuUnits; u; u = NextOf(u)) {
        for (LDvdPgc* p = u->pgcs; p; p = NextOf(p)) {
            // Kind 1 is the disc's own menu, whose PGCs may only have entry 0 or 2; title set
            // menus are not restricted here.
            if (kind == 1 && p->entryId != 0 && p->entryId != 2)
                return DVDERR_WRONG_ENTRY;
            if (p->GetCmdCount() > 128)
                return DVDERR_COMMANDS;
        }
    }
    return 0;
}

// Copies the menu tracks in list order into one VOB. Without menu tracks it succeeds and opens no
// file.
int LDvdMenuMgr::WriteMenuVob(const std::string& folder, int vtsn, IStatusUpdate* progress) {
    if (!menuTracks)
        return 0;
    LDvdVobOut out;
    if (int r = out.Open(folder, true, vtsn))
        return r;
    const int n = menuTracks->Count();
    for (LDvdTrack* t = menuTracks; t; t = NextOf(t)) {
        // The first PGC whose first cell plays this track supplies the buttons and highlight. A
        // track that no PGC starts with is copied without either.
        LDvdPgc* player = nullptr;
        for (LDvdTitle* u = menuUnits; u && !player; u = NextOf(u))
            for (LDvdPgc* p = u->pgcs; p && !player; p = NextOf(p))
                if (p->FirstCell() && p->FirstCell()->track == t)
                    player = p;
        CSubStatus sub(progress, 1.0 / n);
        if (int r = t->CopyTo(out, &sub, player ? player->buttons : nullptr,
                              player ? player->highlight : nullptr))
            return r;
    }
    return out.Close();
}

// ---- LDvdVTS ----

LDvdVTS::LDvdVTS() : LDvdMenuMgr(2) {
    Blank(titleAudioLang, 8);
    Blank(titleSubpicLang, 32);
}

LDvdVTS::~LDvdVTS() {
    LLinkedList::FreeList(titles);
    LLinkedList::FreeList(titleTracks);
}

LDvdTitle* LDvdVTS::AddTitle() {
    return AppendNode(titles, new LDvdTitle(3, nullptr, this));
}

LDvdTrack* LDvdVTS::AddTitleTrack(const char* path) {
    return AppendNode(titleTracks, new LDvdTrack(path));
}

int LDvdVTS::Prepare(IStatusUpdate* progress) {
    const int count =
        (titleTracks ? titleTracks->Count() : 0) + (menuTracks ? menuTracks->Count() : 0);
    if (count == 0)
        return DVDERR_NO_TITLE;
    for (LDvdTrack* list : {titleTracks, menuTracks}) {
        // A track starts where the ones before it end: sizes of 500 and 300 sectors give starts 0,
        // 500 and 800. Writing follows the same list order, so tracks must not be reordered after
        // this. Menu tracks count from 0 again because they have a VOB of their own.
        uint32_t start = 0;
        for (LDvdTrack* t = list; t; t = NextOf(t)) {
            CSubStatus sub(progress, 1.0 / count);
            if (int r = t->Scan(start, &sub))
                return r;
            start += t->GetSize();
        }
    }
    // PGCs let go of unused cells before the loop below frees cells from the tracks.
    for (LDvdTitle* t = titles; t; t = NextOf(t))
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p))
            p->DropUnusedCells();
    for (LDvdTrack* t = titleTracks; t; t = NextOf(t)) {
        // Cuts the track's list at the first cell not in use and frees it with everything behind
        // it. If that is the first cell, the head has to be cleared as well, or it would point at
        // freed memory.
        LDvdCell* c = t->cells;
        while (c && c->inUse)
            c = NextOf(c);
        if (!c)
            continue;
        if (c == t->cells) {
            LLinkedList::FreeList(c);
            t->cells = nullptr;
        } else {
            LLinkedList::FreeList(LLinkedList::Detach(c->Prev()));
        }
    }
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        if (!t->pgcs)
            return DVDERR_EMPTY;
        // Set only for a title with a single PGC of fewer than 100 cells: 99 cells give 1, while
        // 100 cells or a second PGC give 0.
        t->oneSequentialProgram = (!t->pgcs->Next() && t->pgcs->GetCellCount() < 100) ? 1 : 0;
    }
    return ValidateMenus();
}

// Adds the title checks to the common menu checks: title tracks must match the first one, and each
// title PGC needs entry 2 and at most 128 commands.
int LDvdVTS::ValidateMenus() {
    if (int r = LDvdMenuMgr::ValidateMenus())
        return r;
    for (LDvdTrack* t = titleTracks ? NextOf(titleTracks) : nullptr; t; t = NextOf(t))
        if (!t->Matches(*titleTracks))
            return DVDERR_ATTRIBUTES;
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p)) {
            if (p->entryId != 2)
                return DVDERR_WRONG_ENTRY;
            if (p->GetCmdCount() > 128)
                return DVDERR_COMMANDS;
        }
    }
    return 0;
}

int LDvdVTS::Write(const std::string& folder, IStatusUpdate* progress) {
    if (int r = DvdMakeFolder(folder))
        return r;
    // One share for each title track and one for the menu: three tracks make four shares of a
    // quarter each.
    const int shares = (titleTracks ? titleTracks->Count() : 0) + 1;
    {
        // The block ends the title output, closed and checked for errors, before the menu VOB and
        // the information file are written.
        LDvdVobOut out;
        if (int r = out.Open(folder, false, GetNumber()))
            return r;
        for (LDvdTrack* t = titleTracks; t; t = NextOf(t)) {
            CSubStatus sub(progress, 1.0 / shares);
            if (int r = t->CopyTo(out, &sub, nullptr, nullptr))
                return r;
        }
        if (int r = out.Close())
            return r;
    }
    CSubStatus sub(progress, 1.0 / shares);
    if (int r = WriteMenuVob(folder, GetNumber(), &sub))
        return r;
    return WriteIfo(folder, true);
}

// ---- LDvd ----

LDvd::LDvd() : LDvdMenuMgr(1) {}

LDvd::~LDvd() {
    delete firstPlay;
    LLinkedList::FreeList(titleSets);
}

LDvdVTS* LDvd::AddVts() {
    return AppendNode(titleSets, new LDvdVTS);
}

// Created on first request and owned by the disc; later calls return the same PGC.
LDvdPgc* LDvd::GetFirstPlayPgc() {
    if (!firstPlay)
        firstPlay = new LDvdPgc(2, nullptr, DVD_DOMAIN_FP);
    return firstPlay;
}

// The limit of 99 titles holds for the whole disc as well as for each set: sets of 60 and 40
// titles pass singly but fail together.
int LDvd::Validate() {
    if (int r = ValidateMenus())
        return r;
    int all = 0;
    for (LDvdVTS* s = titleSets; s; s = NextOf(s)) {
        const int n = s->GetTitleCount();
        if (n >= 100)
            return DVDERR_TITLES;
        all += n;
    }
    return all >= 100 ? DVDERR_TITLES : 0;
}

int LDvd::Prepare(IStatusUpdate* progress) {
    const int count = (titleSets ? titleSets->Count() : 0) + (menuTracks ? menuTracks->Count() : 0);
    if (count == 0)
        return DVDERR_NOTHING;
    for (LDvdVTS* s = titleSets; s; s = NextOf(s)) {
        CSubStatus sub(progress, 1.0 / count);
        if (int r = s->Prepare(&sub))
            return r;
    }
    // The disc's menu tracks have their own VOB, so their positions start at 0, independent of the
    // title sets.
    uint32_t start = 0;
    for (LDvdTrack* t = menuTracks; t; t = NextOf(t)) {
        CSubStatus sub(progress, 1.0 / count);
        if (int r = t->Scan(start, &sub))
            return r;
        start += t->GetSize();
    }
    return Validate();
}

namespace {

// VIDEO_TS.IFO/BUP/VOB and VTS_nn_n.IFO/BUP/VOB, in any case.
bool IsDiscFileName(const std::string& name) {
    std::string n = name;
    for (char& c : n)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Eight characters, a dot and three more make 12, which also keeps the fixed positions tested
    // below within the name.
    if (n.size() != 12 || n[8] != '.')
        return false;
    const std::string ext = n.substr(9);
    if (ext != "IFO" && ext != "BUP" && ext != "VOB")
        return false;
    if (n.compare(0, 8, "VIDEO_TS") == 0)
        return true;
    auto digit = [&](int i) { return std::isdigit(static_cast<unsigned char>(n[i])) != 0; };
    return n.compare(0, 4, "VTS_") == 0 && digit(4) && digit(5) && n[6] == '_' && digit(7);
}

// Disc files of an earlier disc that this one does not write (more title
// sets, a menu VOB it has no more) would be read as part of it; other files
// are the user's and stay.
void RemoveStaleDiscFiles(const std::string& target, const std::vector<std::string>& fresh) {
    // Names are collected first and deleted after the folder is closed, so it does not change
    // while being read. The comparison with the fresh names is case sensitive: an old vts_01_1.vob
    // goes even when VTS_01_1.VOB is about to arrive.
    std::vector<std::string> stale;
    if (DIR* d = ::opendir(target.c_str())) {
        while (dirent* e = ::readdir(d))
            if (IsDiscFileName(e->d_name) &&
                std::find(fresh.begin(), fresh.end(), e->d_name) == fresh.end())
                stale.push_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& n : stale)
        ::unlink((target + n).c_str());
}

// Moves every file of the scratch folder into target, the VMG's information
// files last: a folder is not taken for a finished disc before they are
// there. Both paths end in '/'.
bool MoveDiscInto(const std::string& scratch, const std::string& target) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(scratch.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        ::closedir(d);
    } else {
        return false;
    }
    const char* last[2] = {"VIDEO_TS.BUP", "VIDEO_TS.IFO"};
    // The old information files go first, so that a move that breaks off does not leave them
    // describing a mix of old and new title sets.
    for (const char* n : last)
        ::unlink((target + n).c_str());
    RemoveStaleDiscFiles(target, names);
    // Each rename replaces an old file of the same name. A failure stops here with the files moved
    // so far left in the target, but without the VMG's information files.
    for (const std::string& n : names)
        if (n != last[0] && n != last[1] &&
            ::rename((scratch + n).c_str(), (target + n).c_str()) != 0)
            return false;
    for (const char* n : last)
        if (::access((scratch + n).c_str(), F_OK) == 0 &&
            ::rename((scratch + n).c_str(), (target + n).c_str()) != 0)
            return false;
    // Flushes the folder's new entries to disk. This is best effort: a folder that cannot be
    // opened does not fail the move.
    int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

}  // namespace

int LDvd::WriteAll(const std::string& folder, IStatusUpdate* progress) {
    // The one form of the path from here on.
    const std::string target = DvdFolderPath(folder);
    if (int r = DvdMakeFolder(target))
        return r;
    return WriteInto(target, progress);
}

int LDvd::WriteInto(const std::string& target, IStatusUpdate* progress) {
    // Removed with what is left in it unless everything was moved.
    pixvane::win::ScratchFolder scratch;
    // Beside the target, because rename cannot move files from one file system to another.
    if (!scratch.MakeBeside(target))
        return DVDERR_FOLDER;
    // The slash is needed, since file names are appended to this path as it is.
    const std::string work = scratch.Path() + "/";
    const int n = titleSets ? titleSets->Count() : 0;
    for (LDvdVTS* s = titleSets; s; s = NextOf(s)) {
        CSubStatus sub(progress, 1.0 / (n + 1));
        if (int r = s->Write(work, &sub))
            return r;
    }
    {
        CSubStatus sub(progress, 1.0 / (n + 1));
        if (int r = WriteMenuVob(work, 0, &sub))
            return r;
    }
    if (int r = WriteVmgIfo(work, true))
        return r;
    // The target's files are touched only here, so an error in any step above leaves an earlier
    // disc there as it was.
    return MoveDiscInto(work, target) ? 0 : DVDERR_WRITE;
}
