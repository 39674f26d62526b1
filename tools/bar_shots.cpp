// Writes effects_bar.png: the program's main window after Effects Bar in
// the View menu, over an album of six photographs and a video clip, the
// album's transition playing in the bar's preview; for a person to look at.
// Run it under a display with the folder to write into; --dark stands in a
// dark desktop theme. Exit code 1 when the picture cannot be made or
// written. One main window a process: a second one in the same process
// does not draw its combo boxes.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "core/model/Album.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Video.h"
#include "core/render/EffectMgr.h"
#include "platform/win/Window.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "services/Startup.h"
#include "shell/BarMgr.h"
#include "shell/LumicastApp.h"
#include "shell/MainFrm.h"
#include "shell/MainFrmResources.h"
#include "shell/MainView.h"
#include "tests/support/Wallpapers.h"
#include "tools/ShotPhotos.h"
#include "tools/ShotTool.h"

namespace {



// A clip of six seconds in moving colours; empty when ffmpeg fails.
std::string MakeClip(const QString& folder) {
    const QString path = folder + "/clip.mp4";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=s=480x320:r=25:d=6", "-c:v", "mpeg4", "-q:v", "4", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "bar_shots: ffmpeg could not make the clip\n");
        return {};
    }
    return path.toStdString();
}

// The main window as Effects Bar in the View menu leaves it over an album
// of photographs with a video clip, the transition playing in its preview.
bool ShootEffectsBar(const QString& folder, const std::vector<std::string>& photos,
                     const std::string& clip) {
    WriteSettingInt("CheckUpdate", 0);
    WriteSettingString("FrameMain", "1,40,40,800,1140,");
    InitStartupState();
    RegisterMainFrameResources();
    CLumicastApp app;
    char name[] = "bar_shots";
    char* args[] = {name};
    app.SetArguments(1, args);
    if (!app.InitInstance() || !app.GetMainFrame()) {
        std::fprintf(stderr, "bar_shots: the program did not start\n");
        return false;
    }
    CMainFrame& frame = *app.GetMainFrame();
    PumpMessagesUntil([&] { return frame.GetWidget()->windowHandle()->isExposed(); }, 3000);
    CMainDoc* doc = GetAppContext()->GetDocument();
    CAlbum* album = GetActiveAlbum();
    auto* view = static_cast<CMainView*>(frame.GetActiveView());
    if (doc == nullptr || album == nullptr || view == nullptr) {
        std::fprintf(stderr, "bar_shots: no album in the program\n");
        frame.DestroyWindow();
        return false;
    }
    album->SetName("Summer by the Lake");
    for (std::size_t i = 0; i < 6 && i < photos.size(); ++i)
        album->InsertPictureFile(photos[i], -1);
    if (!clip.empty()) {
        const CVideo video(clip);
        album->InsertItemAsSlide(&video, 3);
    }
    album->NotifyOwner();
    doc->UpdateAllViews(nullptr, 0, nullptr);
    frame.SendMessage(WM_COMMAND, 32803, 0);
    CBarMgr* bars = view->GetBarMgr();
    if (bars == nullptr || bars->GetCurrentBar() != &bars->GetEffectsBar()) {
        std::fprintf(stderr, "bar_shots: no effects bar\n");
        frame.DestroyWindow();
        return false;
    }
    frame.UpdateWindow();
    // Into the transition of the preview's loop.
    PumpMessages(2600);
    const bool ok = SavePicture(WindowPicture(frame.GetWidget()), folder + "/effects_bar.png");
    frame.DestroyWindow();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const ShotProfile profile("bar-shots");
    if (!profile.Made())
        return 1;
    QApplication qt(argc, argv);
    QString folder;
    if (!TakeShotArguments("bar_shots", argc, argv, folder))
        return 2;
    const QString photos = QString::fromStdString(profile.Path()) + "/photos";
    QDir().mkpath(photos);
    const std::vector<std::string> files = MakeShotPhotos(photos, 6);
    if (files.size() < 6) {
        std::fprintf(stderr, "bar_shots: only %zu photographs\n", files.size());
        return 1;
    }
    RegisterModelClasses();
    RegisterAppEffectMgr();
    return ShootEffectsBar(folder, files, MakeClip(photos)) ? 0 : 1;
}
