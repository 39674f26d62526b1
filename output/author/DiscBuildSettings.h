#pragma once
// What a disc build reads of the settings, once at its start: the disc
// format, the output folder and what the authors take. Every step of the
// build and both authors take them from here, so a setting changed while a
// build runs reaches none of it, and no part of one disc is made for
// another format than the rest.

#include <string>

#include "core/render/AlbumLook.h"
#include "output/cache/DiscFormat.h"

class CBurnInfo;

struct DiscBuildSettings {
    // The format every stream of the build is made for.
    DiscFormat format;
    // Where the disc goes: '/' separators and one '/' at the end.
    std::string outputFolder;
    // "SubtitleClrCon": packed colour/contrast word
    int subtitleColours = AlbumLook::kDefaultSubtitleColours;
    int menuMask = 0xF4F500;  // "MenuMaskBlack": highlight word; its low 8 bits colour the mask
    int sourceCopies = 0;     // "SaveOrigPic": 0 none, 1 the pictures, 2 also the videos
    std::string volumeLabel = "QORVELAN";  // "VolLabel" as the user gave it
    std::string logo;                      // "WmWide" or "WmStd" by the aspect; empty: none
    int logoPlace = 0;                     // "WmWidePos" or "WmStdPos"
    // A VCD or SVCD image and its sheet as the burn settings name them;
    // empty: the author's own names in the output folder.
    std::string imagePath;
    std::string cuePath;

    // What the album frames and sub-pictures are drawn with.
    AlbumLook Look() const {
        return {format.wide, format.tvSafe, logo, logoPlace, subtitleColours};
    }

    // The settings now, and the project's output folder.
    static DiscBuildSettings Read(const CBurnInfo& burn);
};
