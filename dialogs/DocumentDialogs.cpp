/*
 * Answers the document's prompts with modal dialogs, message boxes and the wait cursor, behind the
 * IDocumentPrompts interface. InstallDocumentDialogs registers one such object, and the document
 * then reaches it through that interface alone.
 */
#include "dialogs/DocumentDialogs.h"

#include <QApplication>
#include <QCursor>

#include "controls/CtrlMsgBox.h"
#include "core/model/DocumentPrompts.h"
#include "dialogs/DlgMissSearch.h"
#include "dialogs/DlgYesNo.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"

namespace {

constexpr UINT kTextAskToSave = 61699;

class DialogPrompts : public IDocumentPrompts {
public:
    int AskYesNo(const char* key, const std::string& text) override {
        CDlgYesNo dialog(nullptr);
        return dialog.Ask(key, text.c_str(), nullptr, nullptr, TRUE);
    }
    int SearchMissingMedia(MissingMediaMap& missing) override {
        CDlgMissSearch dialog(missing, nullptr);
        return static_cast<int>(CAppContext::RunModalDialog(&dialog));
    }
    void ReportError(const std::string& message) override {
        CCtrlMsgBox::AfxMsgBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
    int AskSaveChanges(const std::string& title) override {
        std::string text;
        pixvane::res::LoadText(kTextAskToSave, text);
        // The first "%s" is replaced as plain text, so a percent sign in the title is not taken as
        // a format.
        const std::size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, title);
        switch (CCtrlMsgBox::AfxMsgBox(text.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
            case IDYES:
                return 1;
            case IDNO:
                return 0;
            // Cancel, and a box that could not be shown, both count as -1.
            default:
                return -1;
        }
    }
    // Qt stacks override cursors, so each BeginWait needs its own EndWait.
    void BeginWait() override { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    void EndWait() override { QApplication::restoreOverrideCursor(); }
};

}  // namespace

void InstallDocumentDialogs() {
    // Static, because the registered pointer is used after this function has returned.
    static DialogPrompts prompts;
    SetDocumentPrompts(&prompts);
}
