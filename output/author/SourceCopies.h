#pragma once
// The project's original pictures (and, at level 2, its clips) that a disc
// carries in its data folder: one folder a group, with unique short names.

#include <string>
#include <vector>

class CProject;

struct SourceCopy {
    std::string source;  // the file as the project names it
    std::string name;    // its unique ISO 9660 name in the group's folder
};

struct SourceFolder {
    std::string name;  // the group's unique folder name ("_" for an unnamed group)
    std::vector<SourceCopy> files;
};

// isoDot: names without an extension keep their dot, as an ISO 9660 file
// system on a VCD needs.
std::vector<SourceFolder> ListSourceCopies(CProject* project, int level, bool isoDot);
