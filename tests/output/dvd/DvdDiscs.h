#pragma once
// Discs built the way the DVD author builds them: one title set per album, a
// VMG menu page with one button per album, return chains from the titles and
// from each title set's root menu to the page.

#include <string>
#include <vector>

class LDvd;
class LDvdPgc;

namespace dvdtest {

struct DiscSpec {
    std::vector<std::string> titleTracks;  // one album each
    std::string menuTrack;                 // empty: no menu
    bool wide = false;
    // A sub-picture stream is chosen in every title (GPRM 9 = 64).
    bool subpics = false;
    // Further chapter cells of every title, in seconds.
    std::vector<double> chapterStarts;
};

struct BuiltDisc {
    LDvdPgc* page = nullptr;  // the menu page, when there is one
    std::vector<LDvdPgc*> titlePgcs;
};

// Fills an empty disc; false when a library call refused.
bool BuildDisc(LDvd& dvd, const DiscSpec& shape, BuiltDisc* built = nullptr);

}  // namespace dvdtest
