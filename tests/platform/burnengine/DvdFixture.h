#pragma once

// A small DVD-Video folder (one second of PAL video made by ffmpeg, authored
// by dvdauthor) and the outside readers of a disc image: lsdvd (libdvdread
// opening the image file), udfinfo and isoinfo.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tools.h"

namespace burntest {

// Standard output of a command (standard error dropped) and its status.
inline std::string Capture(const std::string& command, int* status = nullptr) {
    return pixvane::test::RunOutput(command + " 2>/dev/null", status);
}

// Makes folder/VIDEO_TS (one title) and an empty folder/AUDIO_TS.
inline void MakeDvdFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path clip = folder.parent_path() / "clip.mpg";
    pixvane::test::FfmpegOnce(
        "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
        "-t 1 -target pal-dvd -aspect 4:3",
        clip);
    const std::string dvdauthor = "VIDEO_FORMAT=PAL dvdauthor -o '" + folder.string() + "' ";
    int status = 0;
    Capture(dvdauthor + "-t '" + clip.string() + "'", &status);
    ASSERT_EQ(status, 0) << "dvdauthor could not author the title";
    Capture(dvdauthor + "-T", &status);
    ASSERT_EQ(status, 0) << "dvdauthor could not write the table of contents";
    fs::create_directories(folder / "AUDIO_TS");
    ASSERT_TRUE(fs::exists(folder / "VIDEO_TS" / "VIDEO_TS.IFO"));
}

// What the outside readers say of an image: lsdvd's title count line, the
// UDF revision, the ISO 9660 volume id and its listing.
struct ImageReport {
    int lsdvdStatus = -1;
    std::string lsdvd;
    std::string udf;
    std::string isoVolume;
    std::string isoListing;
};

inline ImageReport ReadImage(const std::string& image) {
    ImageReport r;
    r.lsdvd = Capture("lsdvd '" + image + "'", &r.lsdvdStatus);
    r.udf = Capture("udfinfo '" + image + "'");
    r.isoVolume = Capture("isoinfo -d -i '" + image + "'");
    r.isoListing = Capture("isoinfo -l -i '" + image + "'");
    return r;
}

inline void KeepImage(const std::filesystem::path& file) {
    pixvane::test::KeepForLooking(file);
}

}  // namespace burntest
