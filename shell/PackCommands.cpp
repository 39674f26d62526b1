/*
 * Runs two document commands by asking questions through hooks, handing the file work to
 * pixvane::pack and reporting a failure in a message box. A hook that is not set counts as the
 * user declining, so the command ends without doing anything. The wait cursor lives in an inner
 * block around the file work, so it is gone before an error message opens.
 */
#include "shell/PackCommands.h"

#include <QCursor>
#include <QGuiApplication>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "output/pack/ProjectPack.h"
#include "platform/mfc/Exception.h"
#include "services/DecoratedString.h"

namespace {

// The wait cursor while a command reads or writes, when a window shows it.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so m_set records whether this object pushed one and
    // the destructor pops only then.
    WaitCursor() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    ~WaitCursor() {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would carry m_set along and restore the cursor twice for one override.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set = false;
};

void ShowError(unsigned textId, const std::string& path) {
    const std::string text = FillTextArg(LoadDecoratedString(textId, 0), path);
    CCtrlMsgBox::AfxMsgBox(text.c_str(), MB_ICONERROR);
}

}  // namespace

bool PackProject(CMainDoc& doc, const std::string& extension, unsigned descriptionId,
                 const PackCommandHooks& hooks) {
    if (!hooks.askPackagePath)
        return false;
    const std::string path = hooks.askPackagePath(extension, LoadDecoratedString(descriptionId, 0));
    if (path.empty())
        return false;
    pixvane::pack::PackResult result;
    {
        WaitCursor wait;
        std::string error;
        result = pixvane::pack::PackProjectTo(doc, path, hooks.progress, &error);
    }
    // Only failed brings up the message; a result that is neither ok nor failed returns false
    // silently.
    if (result == pixvane::pack::PackResult::failed)
        ShowError(10273, path);
    return result == pixvane::pack::PackResult::ok;
}

int ImportAlbums(CMainDoc& doc, const PackCommandHooks& hooks) {
    if (!hooks.askProjectFiles)
        return 0;
    const std::vector<std::string> files =
        hooks.askProjectFiles("jqz", LoadDecoratedString(10161, 0));
    if (files.empty() || files.front().empty())
        return 0;
    const std::string& path = files.front();
    std::unique_ptr<CMainDoc> other;
    {
        WaitCursor wait;
        std::string error;
        other = pixvane::pack::ReadProjectFile(path, &error);
    }
    if (!other) {
        ShowError(10412, path);
        return 0;
    }
    const CProject& source = *other->GetProject();
    std::vector<std::string> names;
    // Album i gives names[i] and ticked[i], so the user's choice can be matched to the source by
    // index.
    for (int i = 0; i < source.GetAlbumCount(); ++i)
        names.push_back(source.GetAlbum(i)->GetDisplayName(FALSE));
    std::vector<bool> ticked(names.size(), true);
    if (!hooks.chooseAlbums ||
        !hooks.chooseAlbums(LoadDecoratedString(10414, 0), LoadDecoratedString(10413, DS_COLON),
                            names, ticked))
        return 0;
    int imported = 0;
    try {
        imported = pixvane::pack::ImportAlbumsInto(*doc.GetProject(), source, ticked);
    } catch (const CException&) {
        // What was copied before stays; the temporary project goes below.
    }
    other->DeleteContents();
    // The broadcast is skipped when nothing was imported.
    if (imported > 0 && hooks.updateAllViews)
        hooks.updateAllViews();
    return imported;
}
