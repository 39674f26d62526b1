#pragma once

// The VCD and SVCD path: cue sheet images of Mode 2 XA sectors are written by
// cdrdao, run from an argument list.

#include <string>
#include <vector>

namespace pixvane::burnengine {

// "cdrdao write" for the device, the speed (0: the drive's fastest) and a
// simulated write when test is set. cdrdao looks for the files a cue sheet
// names in its working folder: run it in the sheet's folder.
std::vector<std::string> CdrdaoWriteArgs(const std::string& device, const std::string& cuePath,
                                         int speed, bool test);

// The percent of a cdrdao progress line ("Wrote 12 of 650 MB ..."), or -1.
int CdrdaoPercent(const std::string& line);

}  // namespace pixvane::burnengine
