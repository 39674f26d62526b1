#pragma once
// What album frames and their sub-pictures take from the settings besides
// their size: the display aspect, the TV-safe share, the logo and the
// subtitles' colour word. A preview reads them anew each time, so a changed
// setting shows at once; a disc build reads them once at its start and hands
// them down, so every album of one disc looks alike.

#include <string>

struct AlbumLook {
    bool wide = false;  // "AspRatio" 1: 16:9, else 4:3
    int tvSafe = 90;    // "TVSafe": percent of the width and height that is safe
    std::string logo;   // "WmWide" or "WmStd" by the aspect; empty: none
    int logoPlace = 0;  // "WmWidePos" or "WmStdPos": 0 centre, 1..4 a corner
    int subtitleColours = kDefaultSubtitleColours;  // "SubtitleClrCon"

    static constexpr int kDefaultSubtitleColours = 0xF200F3;

    static AlbumLook FromSettings();
};
