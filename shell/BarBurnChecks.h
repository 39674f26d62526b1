#pragma once
// What the burn bar checks before it makes its jobs, on the user-interface
// thread: that the project can be built (something on the disc, reachable
// groups, menus a VCD/SVCD can hold, menus under their size limit) and an
// output folder free of older disc files; in burn-only mode, the finished
// build in the output folder; before a burn, the recorder and its medium.
// Each check passes, or shows its message box (owned by the bar's window)
// and fails. The burn bar owns one and calls it as its own checks.

#include <functional>
#include <string>
#include <vector>

#include "output/plugin/IBurn.h"
#include "platform/mfc/Object.h"
#include "platform/win/Types.h"

class CBurnInfo;
class CProject;

class CBarBurnChecks {
public:
    static constexpr LPARAM kHintOutputChanged = 0x2107;

    // What the burn-source chooser answered.
    struct SourceChoice {
        bool dvd = false;   // the DVD-Video folder
        std::string title;  // else this image's title
    };
    // Lists titles (and the DVD-Video folder when offerDvd); false when the
    // user chose nothing. The burn bar gives the dialog, which lives above
    // the shell.
    using SourceChooser = std::function<bool(const std::vector<std::string>& titles, bool offerDvd,
                                             SourceChoice* choice)>;

    explicit CBarBurnChecks(HWND owner = nullptr) : m_owner(owner) {}
    void SetOwner(HWND owner) { m_owner = owner; }
    void SetSourceChooser(SourceChooser chooser) { m_chooser = std::move(chooser); }
    // The hint object of the disc-type broadcast: the bar's own, so that it
    // ignores it; null: one of the checks'.
    void SetHintSender(CObject* sender) { m_hintSender = sender; }

    // The current project's checks before a build, in the bar's order.
    BOOL CheckAlbums();
    BOOL CheckGroupLoops();
    BOOL CheckMenuStills();
    BOOL CheckMenuSize();
    BOOL CheckOutputFolder();
    // The first five in order, stopping at the first that fails.
    BOOL CheckBuild();

    // folder ends with its separator.
    BOOL CheckDvdFolders(const std::string& folder, const std::string& dataName);
    // Names the image and its cue sheet after the document and stores them in
    // burn; older files of those names go when the user agrees.
    BOOL CheckImageFiles(const std::string& folder, CBurnInfo& burn);

    // Burn only: the disc type and source found in the output folder.
    BOOL ChooseBurnSource();
    BOOL FindBurnSources(const std::string& folder);

    // Opens the drive, waits for a medium as long as the user likes, checks
    // its kind and whether it is blank or may be erased (*erase), then ejects
    // and closes it. Device calls run on a helper thread while this thread
    // handles its messages, so the window stays live while a drive waits;
    // a second call meanwhile fails at once.
    BOOL CheckDrive(IBurnDrive* drive, int* erase);

    // VCD (0) or SVCD (1) as the image's info file says; fallback when it
    // says neither or cannot be read.
    static int ImageDiscType(const std::string& imagePath, int fallback);

private:
    int Box(unsigned text, unsigned caption, UINT type);
    int Box(const std::string& text, unsigned caption, UINT type);
    // Sets the disc type and tells the views when it changed.
    void SetDiscType(int type);
    void UseImage(const std::string& folder, const std::string& title);

    HWND m_owner;
    SourceChooser m_chooser;
    struct Sender : CObject {};
    Sender m_sender;
    CObject* m_hintSender = nullptr;
    bool m_inDriveCheck = false;
};
