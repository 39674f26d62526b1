#pragma once
// Outside readers of a written VIDEO_TS folder: libdvdread's IFO parser,
// libdvdnav's virtual machine, lsdvd and dvdunauthor.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dvdtest {

// Opens VIDEO_TS.IFO and every VTS_nn_0.IFO with ifoOpen; returns every
// warning and error libdvdread logged, plus one line per IFO that failed.
std::vector<std::string> IfoOpenAll(const std::string& disc, int titleSets);

struct PlayReport {
    std::vector<std::string> errors;  // libdvdnav errors and our own stalls
    int buttonsActivated = 0;
    int menuVisits = 0;         // times the page took a button
    bool stopped = false;       // playback reached its end
    bool rootReturned = false;  // a root-menu call during a title came back to the page
    // Title number -> blocks read in the title domain; cells entered.
    std::map<int, long> titleBlocks;
    std::vector<std::pair<int, int>> cellsEntered;  // (title, cell)
    // Each time a page was to take a button: (its VMG menu VOB id, the
    // button highlighted then).
    std::vector<std::pair<int, int>> pagesShown;
};

// One step of a scripted walk: activate a button of the page shown, or call
// a menu at the first cell the next title enters.
struct WalkStep {
    enum Kind { kButton, kRootMenu, kTitleMenu };
    Kind kind = kButton;
    int button = 0;  // kButton: its number on the page
};

struct PlayCalls {
    // Calls the root menu during the first title and expects to come back to
    // the menu page.
    bool rootMenu = false;
    // Calls the title menu during a title once the root menu's way back was
    // tried, where the disc has one; the interrupted title is played again.
    bool titleMenu = false;
    // A menu call the disc has no menu for is no error.
    bool onlyWhereThere = false;
    // With a walk, its steps are taken instead of the buttons and calls above,
    // in order, and playback stops at the first page shown after the last step.
    const std::vector<WalkStep>* walk = nullptr;
};

// Plays the disc from first play: on every menu page activates each button in
// turn (playing its title to the end), making the menu calls asked for from
// inside titles. A still page takes its button at the still; a page that
// loops (with music) once it has come round again. The player runs in a child
// process, so a player that aborts on the disc is an error of the report.
PlayReport PlayThrough(const std::string& disc, const PlayCalls& calls);
PlayReport PlayThrough(const std::string& disc, bool tryRootMenu,
                       const std::vector<WalkStep>* walk = nullptr);

struct NavReport {
    std::vector<std::string> faults;  // one line per field that disagrees
    int navPacks = 0;
    int buttons = 0;  // button entries checked in highlight information
};

// Walks every VOB of the disc pack by pack and checks each navigation pack
// against the cell tables of its IFO and against its neighbours: own sector,
// VOB and cell ids, end address, VOBU search links, elapsed time (in the
// seconds the cell playback times count), VOB start and end times, and the
// highlight information of menus.
NavReport CheckNavPacks(const std::string& disc, int titleSets);
// The first lines of a fault list and how many there were in all.
std::string FirstLines(const std::vector<std::string>& lines, std::size_t count = 10);

// Runs a command and returns its standard output; status in *status.
std::string RunCapture(const std::string& command, int* status);

// Every written disc goes through here. A folder that holds a disc (its
// VIDEO_TS, or the folder holding VIDEO_TS) must open in libdvdread without a
// complaint, be read by lsdvd and play through in libdvdnav with both menu
// calls; failures are the test's. Then the folder, disc or not, is copied to
// $PIXVANE_TEST_KEEP/<test name>/.
void KeepForInspection(const std::string& folder);

}  // namespace dvdtest
