#pragma once

// What the slide clipboard test and its peer program hand each other: the
// same slides made on both sides, and a line per slide to compare.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Album.h"
#include "core/model/Slide.h"

namespace slidepeer {

// Slides of the copying side: paths beyond ASCII, and settings of their own.
inline void Fill(CAlbum& album) {
    const char* paths[] = {"/tmp/peer/\xC3\xA9t\xC3\xA9 one.jpg", "/tmp/peer/two.png"};
    double time = 3.25;
    for (const char* path : paths) {
        CSlide* slide = album.InsertPictureFile(path, -1);
        slide->SetPictureTime(time);
        slide->SetTransition("Wipe");
        time += 1.5;
    }
}

inline std::string Describe(const CAlbum& album) {
    std::string out;
    for (int i = 0; i < album.GetSlideCount(); ++i) {
        const CSlide* slide = album.GetSlide(i);
        double picture = 0;
        slide->GetTimes(&picture, nullptr, nullptr);
        char time[32];
        std::snprintf(time, sizeof time, " %.2f ", picture);
        out += slide->GetMainItemPath() + time + slide->GetTransition() + "\n";
    }
    return out;
}

}  // namespace slidepeer
