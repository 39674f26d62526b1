#pragma once

// The document's commands that pack a project with its media (32938, and the
// template packs) and import albums from another project file (32936). The
// frame supplies the questions of other windows (the file dialogs, the
// choice of albums) and the broadcast to the views; the commands show their
// own error messages.

#include <functional>
#include <string>
#include <vector>

class CMainDoc;
class IProgress;

struct PackCommandHooks {
    // The package to write, asked with a save dialog for one file type; empty
    // when the user declined.
    std::function<std::string(const std::string& extension, const std::string& description)>
        askPackagePath;
    // The project files to import from, asked with an open dialog in the
    // remembered project folder; only the first is used.
    std::function<std::vector<std::string>(const std::string& extension,
                                           const std::string& description)>
        askProjectFiles;
    // Shows names, all ticked, with the title and prompt; false when
    // cancelled, else ticked holds the user's choice.
    std::function<bool(const std::string& title, const std::string& prompt,
                       const std::vector<std::string>& names, std::vector<bool>& ticked)>
        chooseAlbums;
    // Tells every view the whole project changed (hint 0).
    std::function<void()> updateAllViews;
    // Progress of writing a package; may be null.
    IProgress* progress = nullptr;
};

// Command 32938 calls this with "zip" and text 10164; template packs with
// "zqf" and text 10512. False when nothing was written.
bool PackProject(CMainDoc& doc, const std::string& extension, unsigned descriptionId,
                 const PackCommandHooks& hooks);

// Command 32936; the number of albums imported.
int ImportAlbums(CMainDoc& doc, const PackCommandHooks& hooks);
