/*
 * Settles, with message boxes, what must be clear before a project is built or burned; FALSE tells
 * the caller to stop. CheckBuild runs the project checks and ends at the output folder, where old
 * results are deleted once the user agrees. ChooseBurnSource instead looks for a finished build in
 * that folder and sets the disc type to match it. CheckDrive compares the medium with the current
 * disc type, so it must come after either of them. Image paths are left in the project's burn info
 * for the burn job.
 */
#include "shell/BarBurnChecks.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/BurnInfo.h"
#include "core/model/MainDoc.h"
#include "core/model/ProjMenu.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/Project.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "platform/win/Window.h"
#include "shell/WhilePumping.h"
#include "util/FileUtil.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDiscVcd = 0, kDiscSvcd = 1, kDiscDvd = 2;

CProject* Project() {
    return GetAppContext()->GetProject();
}

// The folder's path without the separator at its end, for status calls.
std::string WithoutTrailingSeparator(std::string path) {
    // Trailing separators go, but one character is kept: "out//" becomes "out", while "/" stays as
    // it is.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

// The name on disk that matches without case, or empty.
std::string Existing(const std::string& path) {
    return FindPathNoCase(WithoutTrailingSeparator(path));
}

// A question before deleting: its text, then the folder it deletes in,
// resolved, so that the user sees where the deletion runs.
std::string DeletionQuestion(unsigned text, const std::string& folder) {
    // The error code form does not throw. A path whose last parts do not exist can still be
    // resolved; if resolving fails, the question shows the path as given.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(WithoutTrailingSeparator(folder)), error);
    return LoadDecoratedString(text, 0) + "\n\n" +
           (error ? WithoutTrailingSeparator(folder) : resolved.string());
}

bool EqualNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

int CBarBurnChecks::Box(unsigned text, unsigned caption, UINT type) {
    return Box(LoadDecoratedString(text, 0), caption, type);
}

int CBarBurnChecks::Box(const std::string& text, unsigned caption, UINT type) {
    return CCtrlMsgBox::MsgBox(m_owner, text.c_str(), LoadDecoratedString(caption, 0).c_str(),
                               type);
}

// One album with content is enough: counts of 0, 0 and 5 pass at the third. Without a project the
// count is 0 and the warning appears, so the later checks of CheckBuild can let a null project
// pass.
BOOL CBarBurnChecks::CheckAlbums() {
    CProject* project = Project();
    const int count = project != nullptr ? project->GetAlbumCount() : 0;
    for (int i = 0; i < count; ++i) {
        CAlbum* album = project->GetAlbum(i);
        if (album != nullptr && album->GetCount() > 0)
            return TRUE;
    }
    Box(10038, 10200, MB_OK | MB_ICONWARNING);
    return FALSE;
}

BOOL CBarBurnChecks::CheckGroupLoops() {
    CProject* project = Project();
    if (project == nullptr || !project->HasUnreachableGroups())
        return TRUE;
    const std::string text = LoadDecoratedString(10015, 0) + "\n\n" + LoadDecoratedString(10017, 0);
    // No is the default button, so pressing Enter by habit does not start the build.
    return Box(text, 10016, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// Applies to the disc types other than DVD. The first moving page decides, so the user is asked at
// most once: a page of duration 0 and a still page are passed over, and a moving page of 8 seconds
// after them brings the question.
BOOL CBarBurnChecks::CheckMenuStills() {
    CProject* project = Project();
    if (project == nullptr || CBurnInfo::GetDiscType() == kDiscDvd)
        return TRUE;
    CProjMenu& menu = project->GetMenu();
    const int pages = menu.GetPageCount(3);
    for (int i = 0; i < pages; ++i) {
        const CProjMenuPage* page = menu.GetPageAt(i);
        if (page == nullptr || page->GetDuration() < 1e-6 || page->IsStill())
            continue;
        return Box(10573, 10574, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    return TRUE;
}

BOOL CBarBurnChecks::CheckMenuSize() {
    CProject* project = Project();
    if (project == nullptr || project->MenuFitsDisc())
        return TRUE;
    Box(10575, 10576, MB_OK | MB_ICONERROR);
    return FALSE;
}

BOOL CBarBurnChecks::CheckOutputFolder() {
    CProject* project = Project();
    if (project == nullptr)
        return FALSE;
    CBurnInfo& burn = project->GetBurnInfo();
    const std::string path = burn.GetOutputPath(nullptr);
    const std::string bare = WithoutTrailingSeparator(path);
    // A plain file in the place of the folder would keep the folder from being created, so it has
    // to go first.
    if (PathExists(bare) && !IsFolder(bare)) {
        if (Box(DeletionQuestion(10044, bare), 10201, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return FALSE;
        if (!ShellDelete(bare)) {
            Box(10033, 10201, MB_OK | MB_ICONERROR);
            return FALSE;
        }
    }
    if (!CreateFolderTree(path)) {
        Box(10029, 10200, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    if (CBurnInfo::GetDiscType() == kDiscDvd)
        return CheckDvdFolders(path, CBurnInfo::GetDataFolderName());
    return CheckImageFiles(path, burn);
}

BOOL CBarBurnChecks::CheckBuild() {
    // The order matters: the output folder comes last because only that check deletes. If an
    // earlier one fails, nothing on disk has changed.
    return CheckAlbums() && CheckGroupLoops() && CheckMenuStills() && CheckMenuSize() &&
           CheckOutputFolder();
}

// The folder must end with its separator, as names are appended directly: "out/" gives
// "out/VIDEO_TS". What is there is collected first, so one question covers it all.
BOOL CBarBurnChecks::CheckDvdFolders(const std::string& folder, const std::string& dataName) {
    std::vector<std::string> found;
    for (const std::string& name : {std::string("VIDEO_TS"), std::string("AUDIO_TS"), dataName}) {
        // An empty name must be skipped: the path would then be the output folder itself, which
        // would be found and deleted.
        if (name.empty())
            continue;
        std::string path = Existing(folder + name);
        if (!path.empty())
            found.push_back(std::move(path));
    }
    if (found.empty())
        return TRUE;
    if (Box(DeletionQuestion(10028, folder), 10201, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return FALSE;
    for (const std::string& path : found) {
        // The first failure ends the build; folders deleted before it stay deleted.
        if (!ShellDelete(path)) {
            Box(10034, 10034, MB_OK | MB_ICONERROR);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CBarBurnChecks::CheckImageFiles(const std::string& folder, CBurnInfo& burn) {
    // The files are named after the project's default name with underscores for spaces: "My Trip"
    // gives My_Trip.bin and My_Trip.cue. An empty name becomes videocd.
    std::string name = CBurnInfo::GetDefaultName();
    std::replace(name.begin(), name.end(), ' ', '_');
    if (name.empty())
        name = "videocd";
    const std::string image = folder + name + ".bin";
    const std::string cue = folder + name + ".cue";
    const std::string oldImage = Existing(image), oldCue = Existing(cue);
    if (!oldImage.empty() || !oldCue.empty()) {
        if (Box(DeletionQuestion(10066, folder), 10201, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return FALSE;
        for (const std::string& path : {oldImage, oldCue}) {
            // One of the two can be missing, and its empty path must not reach ShellDelete.
            if (!path.empty() && !ShellDelete(path)) {
                Box(10032, 10032, MB_OK | MB_ICONERROR);
                return FALSE;
            }
        }
    }
    burn.SetImagePaths(cue, image);
    return TRUE;
}

// Used when nothing is built. It neither creates nor deletes: an empty path, a file in the
// folder's place and a missing folder each get a message and end the attempt.
BOOL CBarBurnChecks::ChooseBurnSource() {
    CProject* project = Project();
    const std::string path =
        project != nullptr ? project->GetBurnInfo().GetOutputPath(nullptr) : std::string();
    if (path.empty()) {
        Box(10036, 10037, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    const std::string bare = WithoutTrailingSeparator(path);
    if (IsFolder(bare))
        return FindBurnSources(AddTrailingBackslash(bare));
    if (PathExists(bare)) {
        Box(10201, 10201, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    Box(10029, 10200, MB_OK | MB_ICONWARNING);
    return FALSE;
}

int CBarBurnChecks::ImageDiscType(const std::string& imagePath, int fallback) {
    // The info file ("INFO.VCD" or "INFO.SVD") begins with its system's
    // name and lies in the first few hundred raw sectors.
    std::ifstream in(imagePath, std::ios::binary);
    // Room for 600 raw sectors of 2352 bytes, 1,411,200 in all. A shorter file is cut to what was
    // read; one that cannot be opened leaves nothing to search and gives the fallback.
    std::string head(600 * 2352, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    if (head.find("SUPERVCD") != std::string::npos || head.find("HQ-VCD  ") != std::string::npos)
        return kDiscSvcd;
    if (head.find("VIDEO_CD") != std::string::npos)
        return kDiscVcd;
    return fallback;
}

void CBarBurnChecks::SetDiscType(int type) {
    // An unchanged type sends no update. A changed one makes the burn page filter its drives
    // again, which can move the selected drive.
    if (CBurnInfo::GetDiscType() == type)
        return;
    CBurnInfo::SetDiscType(type);
    if (CMainDoc* doc = GetAppContext()->GetDocument())
        doc->UpdateAllViews(nullptr, kHintOutputChanged,
                            m_hintSender != nullptr ? m_hintSender : &m_sender);
}

// Needs an open project. ChooseBurnSource guarantees one at its start, as it gets no path without
// it.
void CBarBurnChecks::UseImage(const std::string& folder, const std::string& title) {
    const std::string cue = Existing(folder + title + ".cue");
    const std::string image = Existing(folder + title + ".bin");
    Project()->GetBurnInfo().SetImagePaths(cue, image);
    // VCD and SVCD images burn alike; the type stays what the image is.
    const int current = CBurnInfo::GetDiscType();
    // If the image names no system, SVCD stays SVCD, while VCD and DVD both become VCD, since an
    // image is not burned as a DVD.
    SetDiscType(ImageDiscType(image, current == kDiscSvcd ? kDiscSvcd : kDiscVcd));
}

BOOL CBarBurnChecks::FindBurnSources(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code forms an unreadable folder ends the loop instead of throwing, and the
    // user gets the message that nothing was found.
    for (fs::directory_iterator it(WithoutTrailingSeparator(folder), error), end;
         !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // Listings have no order here; the chooser shows them sorted.
    std::sort(names.begin(), names.end());
    std::vector<std::string> titles;
    for (const std::string& name : names) {
        // "Trip.CUE" gives the title "Trip"; a file called just ".cue" has no title and is passed
        // over.
        if (name.size() <= 4 || !EqualNoCase(name.substr(name.size() - 4), ".cue"))
            continue;
        const std::string title = name.substr(0, name.size() - 4);
        const std::string cue = folder + name;
        const std::string bin = Existing(folder + title + ".bin");
        // An image counts only if both of its parts are there as files.
        if (IsFolder(cue) || bin.empty() || IsFolder(bin))
            continue;
        titles.push_back(title);
    }
    const std::string video = Existing(folder + "VIDEO_TS");
    const std::string audio = Existing(folder + "AUDIO_TS");
    // Both folders are required; VIDEO_TS alone does not count as a DVD.
    const bool dvd = !video.empty() && IsFolder(video) && !audio.empty() && IsFolder(audio);
    if (titles.empty() && !dvd) {
        Box(10035, 10200, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    if (titles.empty()) {
        SetDiscType(kDiscDvd);
        return TRUE;
    }
    // A single source is taken without a question; only a real choice reaches the chooser.
    if (titles.size() == 1 && !dvd) {
        UseImage(folder, titles.front());
        return TRUE;
    }
    SourceChoice choice;
    // Without a chooser, or when it is cancelled, the burn ends with no message.
    if (!m_chooser || !m_chooser(titles, dvd, &choice))
        return FALSE;
    // The answer is held against what was offered: DVD counts only if it was found, and a title
    // only if it is in the list.
    if (choice.dvd && dvd) {
        SetDiscType(kDiscDvd);
        return TRUE;
    }
    if (std::find(titles.begin(), titles.end(), choice.title) == titles.end())
        return FALSE;
    UseImage(folder, choice.title);
    return TRUE;
}

BOOL CBarBurnChecks::CheckDrive(IBurnDrive* drive, int* erase) {
    // Cleared first, so that a failed check cannot leave an old request to erase behind.
    if (erase != nullptr)
        *erase = 0;
    if (drive == nullptr) {
        Box(10054, 10055, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    // Messages are still handled during the drive calls, so the check can be started again from
    // the window. The second call is refused before the guard is made, otherwise its end would
    // clear the flag of the first.
    if (m_inDriveCheck)
        return FALSE;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(m_inDriveCheck);

    if (!WhilePumping([drive] { return drive->Open(); })) {
        Box(10048, 10041, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    // Asks again after each OK until the drive is ready; only Cancel leaves the loop early.
    while (!WhilePumping([drive] { return drive->IsReady(); })) {
        if (Box(10050, 10041, MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
            // Opened, so given back.
            WhilePumping([drive] {
                drive->Close();
                return 0;
            });
            return FALSE;
        }
    }
    const bool forDvd = CBurnInfo::GetDiscType() == kDiscDvd;
    BOOL result = FALSE;
    // The kind of medium is tested first, 2 for DVD and 1 for the others. A blank disc then passes
    // without a question, a written one only if it can be erased and the user agrees; just that
    // case sets erase to 1.
    if (!WhilePumping([drive, forDvd] { return drive->MediumMatches(forDvd ? 2 : 1); })) {
        Box(forDvd ? 10040 : 10039, 10200, MB_OK | MB_ICONERROR);
    } else if (WhilePumping([drive] { return drive->IsBlank(); })) {
        result = TRUE;
    } else if (WhilePumping([drive] { return drive->IsErasable(); })) {
        if (Box(10088, 10089, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            if (erase != nullptr)
                *erase = 1;
            result = TRUE;
        } else {
            Box(10030, 10031, MB_OK | MB_ICONERROR);
        }
    } else {
        Box(10030, 10031, MB_OK | MB_ICONERROR);
    }
    // Reached with the drive open whether the disc was accepted or not, so it is closed here
    // before BuildJobList makes the burn job.
    WhilePumping([drive] {
        drive->Eject(FALSE);
        drive->Close();
        return 0;
    });
    return result;
}
