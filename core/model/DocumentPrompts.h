#pragma once
// What the project document asks of the user while it reads a project, and
// the table of media found missing, without the model's other types: the
// user interface's dialogs answer through it.

#include <map>
#include <string>

// A media path that could not be read, under its upper-cased key: the path
// as the project holds it, and the replacement the user found (empty while
// still missing).
struct MissingMedia {
    std::string path;
    std::string replacement;
};
using MissingMediaMap = std::map<std::string, MissingMedia>;

// What the document asks of the user and tells them. The user interface
// installs its dialogs; without them old files are read, no search is shown
// and failures go to the error stream.
class IDocumentPrompts {
public:
    virtual ~IDocumentPrompts() = default;
    // The question the user may silence under key; 2 is the answer no.
    virtual int AskYesNo(const char* key, const std::string& text) = 0;
    // Lets the user fill in replacements; IDOK (1) to apply them.
    virtual int SearchMissingMedia(MissingMediaMap& missing) = 0;
    virtual void ReportError(const std::string& message) = 0;
    // 1 save, 0 discard, -1 cancel: the question before a modified
    // document is closed.
    virtual int AskSaveChanges(const std::string& title) = 0;
    virtual void BeginWait() {}
    virtual void EndWait() {}
};
// Not owned; null restores the defaults.
void SetDocumentPrompts(IDocumentPrompts* prompts);
