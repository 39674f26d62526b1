#pragma once

// Packing a project with every media file it uses into one archive of stored
// entries (the project packages and template packs), and taking albums over
// from another project file. No windows here: the document's commands ask
// the user and show the messages.
//
// A package holds "Files\<unique name>" for each readable media file and the
// project file under its own name, written with the packed flag and the
// pseudo folder "Z:\" as its saved folder; its media paths read
// "Z:\Files\<unique name>", so the project finds its media beside itself
// wherever the package is unpacked.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/win/Types.h"

class CMainDoc;
class CProject;
class IProgress;

namespace pixvane::pack {

// The entry name for a file called name: the name itself, or when its
// lower-cased form is in taken, "<base>_<n>.<ext>" for the first free n from
// 0. The choice keeps the letters' case; its lower-cased form joins taken.
std::string ReserveUniqueName(const std::string& name, std::set<std::string>& taken);

// The project entry's name: the file name of the document's path, or the
// untitled text (10265) with ".jqz" for a document never saved.
std::string ProjectEntryName(const CMainDoc& doc);

enum class PackResult { ok, failed, cancelled };

// Writes doc and its media into the package at packagePath through the
// atomic writer: a failed or cancelled pack leaves an older file there as it
// was. progress (may be null) gets the share of bytes written; FALSE from it
// cancels. *error names the file and the cause of a failure. The document's
// packed flag, saved folder and package-name map are as before afterwards.
PackResult PackProjectTo(CMainDoc& doc, const std::string& packagePath, IProgress* progress,
                         std::string* error);

// A new, unregistered document read from a project file, or null with *error
// naming the file and the cause (missing, empty, not a project, damaged).
std::unique_ptr<CMainDoc> ReadProjectFile(const std::string& path, std::string* error);

// Copies each album of source whose flag in ticked is set (in source order)
// into a new group of target, named as the album's group was; the count
// copied. Albums beyond ticked are not copied.
int ImportAlbumsInto(CProject& target, const CProject& source, const std::vector<bool>& ticked);

}  // namespace pixvane::pack
