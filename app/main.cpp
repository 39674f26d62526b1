// The main program: the application object over a Qt application.
#include <QApplication>
#include <QEvent>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/model/ModelClasses.h"
#include "core/render/EffectMgr.h"
#include "dialogs/DlgAbout.h"
#include "dialogs/DlgEffCustom.h"
#include "dialogs/DlgFaceDetect.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgSplash.h"
#include "dialogs/DlgVideoSelect.h"
#include "dialogs/DlgYesNo.h"
#include "dialogs/DocumentDialogs.h"
#include "platform/ui/Dialog.h"
#include "resources/RawResource.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "services/Startup.h"
#include "shell/BarBurn.h"
#include "shell/BarEffects.h"
#include "shell/LumicastApp.h"
#include "shell/MainFrmResources.h"
#include "shell/PanelMain.h"
#include "shell/PanelOvervw.h"

namespace {

// bench_startup times the program to the first paint of its first window
// (the splash, when it shows): it asks with PIXVANE_REPORT_FIRST_PAINT.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::fputs("PIXVANE_FIRST_PAINT\n", stderr);
            std::fflush(stderr);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (CLumicastApp::PrintInfo(argc, argv, stdout))
        return 0;
    QApplication qt(argc, argv);
    FirstPaint firstPaint;
    if (std::getenv("PIXVANE_REPORT_FIRST_PAINT"))
        qt.installEventFilter(&firstPaint);
    std::string folder;
    GetProgramFolder(folder);
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(
            QString::fromStdString(folder + "icons/" + std::to_string(size) + "/pixvane.png"));
    QApplication::setWindowIcon(QIcon::fromTheme("pixvane", icon));
    // Dialog frames by number come from the resource library beside the program.
    SetDialogFrameSource([](UINT id, std::string& text) {
        return pixvane::res::LoadRawResource("DIALOG", id, text);
    });
    RegisterModelClasses();
    // The transitions the album views list and the engine plays.
    RegisterAppEffectMgr();
    InitStartupState();
    RegisterMainFrameResources();
    CLumicastApp app;
    InstallDocumentDialogs();
    CLumicastApp::Dialogs dialogs;
    dialogs.splash = [] {
        CDlgSplash splash;
        splash.DoModal();
    };
    dialogs.about = [](CWnd* parent) {
        CDlgAbout about("Pixvane", AboutVersionText(4, 1, 2, 2434).c_str(), parent);
        CAppContext::RunModalDialog(&about);
    };
    CLumicastApp::SetDialogs(std::move(dialogs));
    // The project tree's questions the user may silence.
    CPanelOvervwTree::SetAskHook([](const char* key, const std::string& text) {
        CDlgYesNo box(AfxGetMainWnd());
        return box.Ask(key, text.c_str(), nullptr, nullptr, TRUE);
    });
    // The effects bar's reminder that a choice still wants applying: a
    // notice, its answer is not used.
    CBarEffects::SetReminderHook(
        [](CWnd* owner, const char* key, const std::string& text, const std::string& checkText) {
            CDlgYesNo box(owner);
            return box.Ask(key, text.c_str(), checkText.c_str(), nullptr, FALSE);
        });
    // The effects bar's transition settings, its random set and the faces
    // a face-keeping motion needs.
    CBarEffects::SetParametersHook(
        [](CWnd* owner, CEffectSetting* records, int count, const std::string& note) {
            CDlgEffCustom dialog(owner);
            dialog.SetParameters(records, count);
            dialog.SetNote(note.c_str());
            return CAppContext::RunModalDialog(&dialog);
        });
    CBarEffects::SetRandomSetHook([](CWnd* owner) {
        CDlgRndCustom dialog(owner);
        CAppContext::RunModalDialog(&dialog);
    });
    CBarEffects::SetFaceHook([](CWnd*, const std::vector<CAlbumItem*>& items) {
        CDlgFaceDetect dialog(items);
        return CAppContext::RunModalDialog(&dialog);
    });
    // A slide's properties, from the album page.
    CPanelMain::SetSlidePropertiesHook([](CWnd* owner, CSlide* slide) {
        CDlgPicConf sheet(owner);
        sheet.SetSlide(slide);
        CAppContext::RunModalSheet(&sheet);
    });
    // Which finished build to burn, when the output folder holds several.
    CBarBurn::SetSourceChooser([](const std::vector<std::string>& titles, bool offerDvd,
                                  CBarBurnChecks::SourceChoice* choice) {
        CDlgVideoSelect dialog(AfxGetMainWnd());
        dialog.SetDvd(offerDvd);
        dialog.AddImage(titles);
        if (CAppContext::RunModalDialog(&dialog) != IDOK)
            return false;
        choice->dvd = dialog.IsDvdChosen() != FALSE;
        choice->title = dialog.GetChosenName();
        return true;
    });
    app.SetArguments(argc, argv);
    if (!app.InitInstance())
        return app.m_nExitCode;
    return app.Run();
}
