// Writes album_page.png: the album page beside the empty overview place of
// its page host, with the album's title and ten photographs as thumbnails;
// template_dialog.png, the template pack dialog with its add-on pack button,
// and template_menu.png, that button's menu of two packs; burn_page.png, the
// burn page with two file-backed recorders; burn_bar.png, the program's
// main window after Burn Bar in the View menu; menu_bar.png, the disc-menu
// bar over a template background with music, menu_bar_video.png, the same
// bar over a clip that plays its own sound, and menu_trim.png, that clip's
// trim dialog; for a person to look at. Run it under a display with
// the folder to write into; --dark stands in a dark desktop theme. Exit code 1 when the picture
// cannot be made or written.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QProcess>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/MusicFile.h"
#include "core/model/ProjMenu.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/EffectMgr.h"
#include "platform/ui/Menu.h"
#include "platform/win/Registry.h"
#include "platform/win/Window.h"
#include "shell/BarMenu.h"
#include "shell/BarMgr.h"
#include "shell/FileDialogTmpl.h"
#include "shell/LumicastApp.h"
#include "shell/MainFrm.h"
#include "shell/MainFrmResources.h"
#include "shell/MainView.h"
#include "shell/BarSize.h"
#include "shell/PanelMgr.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "services/Startup.h"
#include "tests/support/Wallpapers.h"
#include "tools/ShotPhotos.h"
#include "tools/ShotTool.h"

namespace {



// The template pack dialog with two installed packs, then its pack menu.
bool ShootTemplateDialog(const QString& folder, const std::string& profile) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Talvex\\Pixvane\\Reelpacks", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::string packs = profile + "/Reel packs";
    for (const char* name : {"Holiday Reels", "Wedding Reels"}) {
        const std::string path = packs + "/" + name;
        QDir().mkpath(QString::fromStdString(path));
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       DWORD(path.size() + 1));
    }
    RegCloseKey(key);
    for (const char* name : {"Birthday.zqf", "Travel.zqf"}) {
        QFile file(QString::fromStdString(packs + "/" + name));
        if (!file.open(QIODevice::WriteOnly) || file.write("PK\x05\x06", 4) != 4)
            return false;
    }
    bool ok = false, menuOk = false;
    CFileDialogTmpl dialog("Template packs (*.zqf)|*.zqf||");
    dialog.m_ofn.lpstrInitialDir = packs;
    QTimer::singleShot(500, [&] {
        auto* frame = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!frame)
            return;
        ok = SavePicture(frame->grab().toImage(), folder + "/template_dialog.png");
        QWidget* button = nullptr;
        for (QWidget* widget : frame->findChildren<QWidget*>())
            if (CWnd* wnd = CWnd::FromWidget(widget); wnd && wnd->GetDlgCtrlID() == 4711)
                button = widget;
        if (!button) {
            frame->reject();
            return;
        }
        QTimer::singleShot(300, [&, frame] {
            if (QWidget* popup = pixvane::ui::ActiveMenuPopup()) {
                // The dialog with the menu over it, as the user sees them.
                const QImage shot = frame->grab().toImage();
                const QImage menu = popup->grab().toImage();
                const double dpr = shot.devicePixelRatio();
                const QPoint at = frame->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
                const QSize reach =
                    (QSizeF(at.x() + popup->width(), at.y() + popup->height()) * dpr).toSize();
                QImage both(shot.size().expandedTo(reach), QImage::Format_ARGB32_Premultiplied);
                both.setDevicePixelRatio(dpr);
                both.fill(Qt::transparent);
                {
                    QPainter painter(&both);
                    painter.drawImage(QPoint(0, 0), shot);
                    painter.drawImage(at, menu);
                }
                menuOk = SavePicture(both, folder + "/template_menu.png");
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(popup, &escape);
            }
            frame->reject();
        });
        const QPoint inside(5, 5);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, inside, button->mapToGlobal(inside), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(button, &event);
        }
    });
    dialog.DoModal();
    return ok && menuOk;
}

// The disc-capacity gauge under half an hour of slides: on an SVCD, then on
// a dual-layer DVD. Read from the screen: a widget's own grab leaves out the
// combo boxes' fields.
bool ShootSizeBar(const QString& folder) {
    CProject project;
    CAlbum* album = project.NewGroup(nullptr)->GetAlbum(0);
    album->InsertPictureFile("/pics/a.jpg", -1)->SetPictureTime(30 * 60);
    GetAppContext()->SetProject(&project);
    CWnd top;
    top.Create("Disc size", WS_VISIBLE, RECT{40, 40, 740, 130}, nullptr, 0);
    CBarSize cd, dvd;
    WriteSettingInt("DiscType", 1);
    cd.Create(RECT{0, 2, 700, 42}, &top);
    cd.OnUpdate(0, nullptr);
    WriteSettingInt("DiscType", 2);
    dvd.Create(RECT{0, 46, 700, 86}, &top);
    dvd.GetDiscSizeList().SetCurSel(1);
    dvd.OnUpdate(0x2107, nullptr);
    PumpMessages(200);
    const bool ok = SavePicture(WindowPicture(top.GetWidget()), folder + "/size_bar.png");
    GetAppContext()->SetProject(nullptr);
    return ok;
}

// The burn page as page 3 of the host, with two file-backed recorders; from
// the screen, for the combo boxes' fields.
bool ShootBurnPage(CPanelMgr& host, CWnd& top, const QString& folder, const std::string& profile) {
    const std::string drives = profile + "/recorder.img;" + profile + "/second recorder.img";
    ::setenv("PIXVANE_BURN_DRIVES", drives.c_str(), 1);
    WriteSettingInt("DiscType", 2);
    WriteSettingInt("PAL", 1);
    host.ShowPage(3);
    host.OnUpdate(0x2107, nullptr);
    top.UpdateWindow();
    PumpMessages(300);
    const bool ok = SavePicture(WindowPicture(top.GetWidget()), folder + "/burn_page.png");
    host.ShowPage(0);
    return ok;
}

// The main window as Burn Bar in the View menu leaves it: the burn page over
// the burn bar and the capacity gauge, with two file-backed recorders.
bool ShootBurnBar(const QString& folder, const std::string& profile) {
    const std::string drives = profile + "/recorder.img;" + profile + "/second recorder.img";
    ::setenv("PIXVANE_BURN_DRIVES", drives.c_str(), 1);
    WriteSettingInt("CheckUpdate", 0);
    WriteSettingInt("DiscType", 2);
    WriteSettingString("FrameMain", "1,40,40,800,1140,");
    InitStartupState();
    RegisterMainFrameResources();
    CLumicastApp app;
    char name[] = "page_shots";
    char* args[] = {name};
    app.SetArguments(1, args);
    if (!app.InitInstance() || !app.GetMainFrame()) {
        std::fprintf(stderr, "page_shots: the program did not start\n");
        return false;
    }
    CMainFrame& frame = *app.GetMainFrame();
    PumpMessagesUntil([&] { return frame.GetWidget()->windowHandle()->isExposed(); }, 3000);
    frame.SendMessage(WM_COMMAND, 32786, 0);
    auto* view = static_cast<CMainView*>(frame.GetActiveView());
    if (view == nullptr || !view->GetBarMgr()->IsBurnBarShown()) {
        std::fprintf(stderr, "page_shots: no burn bar\n");
        frame.DestroyWindow();
        return false;
    }
    frame.UpdateWindow();
    PumpMessages(400);
    const bool ok = SavePicture(WindowPicture(frame.GetWidget()), folder + "/burn_bar.png");
    frame.DestroyWindow();
    return ok;
}

// A clip of 12 s with a tone, through ffmpeg's argument vector.
bool MakeClip(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=320x240:rate=25:duration=12", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=44100:duration=12", "-c:v",
                            "mpeg1video", "-b:v", "800k", "-c:a", "mp2", "-shortest", path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// The disc-menu bar of a project of five groups (two main menu pages): over
// a template background with music of its own, then over a clip playing its
// own sound; and the clip's trim dialog from the screen.
bool ShootMenuBar(const QString& folder, const std::string& profile) {
    const QString clip = QString::fromStdString(profile) + "/Harbour at dusk.mpg";
    const QString tune = QString::fromStdString(profile) + "/Evening tune.mpg";
    if (!MakeClip(clip) || !QFile::copy(clip, tune)) {
        std::fprintf(stderr, "page_shots: ffmpeg made no clip\n");
        return false;
    }
    CMainDoc doc(TRUE);
    doc.OnNewDocument();
    CProject* project = doc.GetProject();
    for (int i = 1; i < 5; ++i)
        project->NewGroup(nullptr);
    CProjMenu& menu = project->GetMenu();
    menu.SetMenuType(CProjMenu::kMainPages);
    menu.SetCurrentPage(0);
    CProjMenuPage* page = menu.GetCurrentPage();
    if (!page || menu.GetBackgroundCount() < 2)
        return false;
    page->SetBackground(menu.GetBackgroundAt(1));
    page->GetMusic().SetFile(tune.toStdString(), TRUE);
    page->SetDuration(42.5);

    // As the bar manager's frame holds it: the strip less the gauge.
    CWnd top;
    top.Create("Disc-menu bar", WS_POPUP | WS_VISIBLE,
               RECT{40, 40, 940, 40 + CBarMgr::kExpandedHeight - 36}, nullptr, 0);
    RECT client{};
    top.GetClientRect(&client);
    CBarMenu bar;
    bar.Create(WS_VISIBLE, client, &top);
    bar.OnUpdate(0, nullptr);
    QWidget* widget = top.GetWidget();
    PumpMessagesUntil([&] { return widget->windowHandle() && widget->windowHandle()->isExposed(); },
                      3000);
    const auto shot = [&](const char* name) {
        top.UpdateWindow();
        PumpMessages(1500);
        return SavePicture(ScreenPicture(widget), folder + "/" + name);
    };
    bool ok = shot("menu_bar.png");
    // Without music of its own the page takes the clip's sound unasked.
    page->GetMusic().SetFile("", TRUE);
    bar.OnUpdate(0, nullptr);
    bar.SetBackgroundFile(clip.toStdString());
    // The update the bar manager passes on; this document has no view.
    bar.OnUpdate(CBarMenu::kHintMenuChanged, nullptr);
    ok &= shot("menu_bar_video.png");

    bool trimmed = false;
    QTimer::singleShot(1500, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromWidget(w))) {
                if (!w->isVisible())
                    continue;
                trimmed = SavePicture(ScreenPicture(w), folder + "/menu_trim.png");
                dialog->EndDialog(IDCANCEL);
                return;
            }
    });
    page->SetBackgroundRange(2, 6);
    bar.SendMessage(WM_COMMAND, CBarMenu::kTrimVideo, 0);
    ok &= trimmed;
    bar.DestroyWindow();
    top.DestroyWindow();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const ShotProfile profile("page-shots");
    if (!profile.Made())
        return 1;
    QApplication qt(argc, argv);
    QString folder;
    if (!TakeShotArguments("page_shots", argc, argv, folder))
        return 2;
    const QString photos = QString::fromStdString(profile.Path()) + "/photos";
    QDir().mkpath(photos);
    const std::vector<std::string> files = MakeShotPhotos(photos, 10);
    if (files.size() < 10) {
        std::fprintf(stderr, "page_shots: only %zu photographs\n", files.size());
        return 1;
    }
    RegisterModelClasses();
    RegisterAppEffectMgr();
    bool ok = false;
    {
        CMainDoc doc(TRUE);
        doc.OnNewDocument();
        CProject* project = doc.GetProject();
        CAlbum* album = project->GetGroup(0)->GetAlbum(0);
        project->SetCurrentAlbum(album);
        for (const std::string& file : files)
            album->InsertPictureFile(file, -1);
        album->NotifyOwner();

        CWnd top;
        CPanelMgr host;
        top.Create("Album page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{40, 40, 1000, 640}, nullptr,
                   0);
        RECT client{};
        top.GetClientRect(&client);
        host.Create(client, &top, 100);
        host.OnUpdate(0, nullptr);
        CPanelMainList& view = *host.GetMainPage().GetCurrentView();
        const auto loaded = [&] {
            for (int i = 0; i < view.GetCount(); ++i)
                if (view.GetSlide(i, TRUE) != nullptr)
                    return false;
            return true;
        };
        ok = PumpMessagesUntil(loaded, 60000);
        if (!ok)
            std::fprintf(stderr, "page_shots: thumbnails still loading\n");
        view.SetSelected(2, TRUE);
        top.UpdateWindow();
        PumpMessages(300);
        ok &= SavePicture(top.GetWidget()->grab().toImage(), folder + "/album_page.png");
        ok &= ShootBurnPage(host, top, folder, profile.Path());
        ok &= ShootTemplateDialog(folder, profile.Path());
        ok &= ShootSizeBar(folder);
        host.DestroyWindow();
        top.DestroyWindow();
    }
    // Before the program's own start, which ends the message core with it.
    ok &= ShootMenuBar(folder, profile.Path());
    ok &= ShootBurnBar(folder, profile.Path());
    return ok ? 0 : 1;
}
