// Writes PNGs of the program's frame showing an album of 40 photographs, as
// thumbnails (album_icons) and as detail rows (album_details), and cut to 20
// slides with two music tracks in the storyboard, stopped on the third
// slide (album_storyboard) and playing (album_storyboard_playing), then the
// music bar with a generated song of a few minutes and a silence
// (album_music_bar), for a
// person to look at: run it under a display (Xvfb in the tests) with the folder to
// write into; --dark stands in a dark desktop theme. The photographs are
// small copies of the wallpaper package's, made in a folder of its own.
// Exit code 1 when a picture cannot be made or written.

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QImageReader>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "core/model/Album.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/render/EffectMgr.h"
#include "dialogs/DocumentDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DragDrop.h"
#include "platform/win/Window.h"
#include "services/Settings.h"
#include "services/Startup.h"
#include "shell/BarMgr.h"
#include "shell/LumicastApp.h"
#include "shell/MainFrm.h"
#include "shell/MainFrmResources.h"
#include "shell/MainView.h"
#include "shell/PanelMgr.h"
#include "shell/PanelMainTL.h"
#include "shell/PanelMainThumb.h"
#include "tests/core/model/SoundFixtures.h"
#include "tests/support/Wallpapers.h"
#include "tools/ShotPhotos.h"
#include "tools/ShotTool.h"

namespace {

bool Save(CWnd& frame, const QString& folder, const char* name) {
    frame.UpdateWindow();
    PumpMessages(300);
    QWidget* widget = frame.GetWidget();
    const QRect area = widget->frameGeometry();
    QWindow* window = widget->windowHandle();
    const QImage shot = window && window->isExposed()
                            ? widget->screen()
                                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                  .toImage()
                            : widget->grab().toImage();
    const QString path = folder + "/" + name + ".png";
    const bool ok = !shot.isNull() && shot.save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toStdString().c_str());
    return ok;
}

// 40 photographs of at most 480 x 320: the wallpapers scaled down, and
// crops of them under other names when there are fewer than 40.
std::vector<std::string> MakePhotos(const QString& folder) {
    const std::vector<std::filesystem::path> sources = LandscapeWallpapers();
    std::vector<std::string> taken;
    for (const auto& path : sources)
        taken.push_back(path.parent_path().parent_path().parent_path().filename().string());
    std::vector<std::string> paths;
    for (int i = 0; !sources.empty() && i < 40; ++i) {
        const int n = static_cast<int>(sources.size());
        const std::size_t k = std::size_t(i % n);
        const int round = i / n;
        QImageReader reader(QString::fromStdString(sources[k].string()));
        const QSize full = reader.size();
        QSize part = full;
        // Later rounds take two thirds of the picture from another corner.
        if (round > 0) {
            part = full * 2 / 3;
            const int x = (round % 2) * (full.width() - part.width());
            const int y = (round / 2 % 2) * (full.height() - part.height());
            reader.setClipRect(QRect(QPoint(x, y), part));
        }
        reader.setScaledSize(part.scaled(480, 320, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        const QString name =
            folder + QString("/%1%2.jpg")
                         .arg(QString::fromStdString(taken[k]))
                         .arg(round > 0 ? QString(" detail %1").arg(round) : QString());
        if (!image.isNull() && image.save(name, "JPEG", 85))
            paths.push_back(name.toStdString());
    }
    return paths;
}

// A tune of 3:20 that changes note twice a second, as MP3: ffmpeg run
// with an argument vector. Empty when it cannot be made.
std::string MakeSong(const std::string& folder) {
    const std::string path = folder + "/Evening Walk.mp3";
    const QString tune =
        "aevalsrc='0.3*sin(2*PI*t*220*pow(2,floor(mod(t*2*7,12))/12))*(1-mod(t*2,1)/2)'"
        ":s=44100:d=200";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", tune,
                  "-c:a", "libmp3lame", "-b:a", "128k", QString::fromStdString(path)});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        return {};
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const ShotProfile profile("album-shots");
    if (!profile.Made())
        return 1;
    // The storyboard plays on the silent device unless told otherwise.
    setenv("PIXVANE_SOUND", "silent", 0);
    QApplication qt(argc, argv);
    QString folder;
    if (!TakeShotArguments("album_shots", argc, argv, folder))
        return 2;
    const QString photos = QString::fromStdString(profile.Path()) + "/photos";
    QDir().mkpath(photos);
    const std::vector<std::string> files = MakePhotos(photos);
    if (files.size() < 40) {
        std::fprintf(stderr, "album_shots: only %zu photographs\n", files.size());
        return 1;
    }
    WriteSettingInt("CheckUpdate", 0);
    WriteSettingString("FrameMain", "1,40,60,760,1000,");

    RegisterModelClasses();
    RegisterAppEffectMgr();
    InitStartupState();
    RegisterMainFrameResources();
    CLumicastApp app;
    InstallDocumentDialogs();
    char* args[] = {argv[0]};
    app.SetArguments(1, args);
    if (!app.InitInstance() || !app.GetMainFrame()) {
        std::fprintf(stderr, "album_shots: the program did not start\n");
        return 1;
    }
    CMainFrame& frame = *app.GetMainFrame();
    PumpMessagesUntil([&] { return frame.GetWidget()->windowHandle()->isExposed(); }, 3000);
    auto* view = static_cast<CMainView*>(frame.GetActiveView());
    CPanelMain* page = view && view->GetPageHost() ? &view->GetPageHost()->GetMainPage() : nullptr;
    CPanelMainThumb* slides = page ? &page->GetListView() : nullptr;
    if (slides == nullptr) {
        std::fprintf(stderr, "album_shots: no slide view\n");
        return 1;
    }
    // The photographs dropped from the file manager, then a blank slide and
    // a slide of three pictures with a caption and a sound of its own.
    HGLOBAL drop = pixvane::ui::MakeDropFiles(files, POINT{10, 10}, FALSE);
    slides->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    slides->InsertBlankSlide(3, TRUE);
    if (CSlide* slide = slides->GetSlide(1, FALSE)) {
        slide->InsertPictureItem(files[5].c_str(), -1);
        slide->InsertPictureItem(files[6].c_str(), -1);
        CTextCaption caption;
        slide->InsertCaption(&caption, -1);
        slide->GetOwnSound().SetFile("/usr/share/sounds/alsa/Front_Center.wav", FALSE);
        slides->Refresh();
        slides->UpdateItemStates(TRUE, TRUE);
    }
    const int count = slides->GetCount();
    const auto loaded = [&] {
        for (int i = 0; i < count; ++i)
            if (slides->GetSlide(i, TRUE) != nullptr)
                return false;
        return true;
    };
    bool ok = PumpMessagesUntil(loaded, 60000);
    if (!ok)
        std::fprintf(stderr, "album_shots: thumbnails still loading\n");
    slides->SetSelected(2, TRUE);
    ok &= Save(frame, folder, "album_icons");
    slides->SetDetailView(TRUE);
    slides->SetSmallImageList(pixvane::shell::SystemSmallImages());
    slides->UpdateItemStates(TRUE, TRUE);
    slides->SortByColumn(1);  // by size, the heading's mark showing it
    slides->Invalidate();
    ok &= Save(frame, folder, "album_details");

    // Twenty slides and two tracks of music, the second looped with fades,
    // in the storyboard chosen from the View menu.
    for (int i = 0; i < slides->GetCount(); ++i)
        slides->SetSelected(i, i >= 20);
    slides->DeleteSelected();
    CAlbum* album = GetActiveAlbum();
    for (int seconds : {9, 14}) {
        const std::string wav = profile.Path() + "/music" + std::to_string(seconds) + ".wav";
        std::ofstream(wav, std::ios::binary) << pixvane::test::TinyWav(8000u * seconds);
        if (album)
            album->InsertMusicFile(wav, -1);
    }
    if (album) {
        album->SetMusicFlags(ALBUM_MUSIC_LOOP | ALBUM_MUSIC_FADE, 0);
        album->SetMusicFade(TRUE, 2);
        album->SetMusicFade(FALSE, 3);
    }
    frame.SendMessage(WM_COMMAND, ID_VIEW_STORYBOARD, 0);
    CPanelMainTL* board = &page->GetStoryboard();
    if (page->GetCurrentView() != board) {
        std::fprintf(stderr, "album_shots: no storyboard\n");
        return 1;
    }
    const auto boardLoaded = [&] {
        for (int i = 0; i < board->GetCount(); ++i)
            if (board->GetSlide(i, TRUE) != nullptr)
                return false;
        return true;
    };
    if (!PumpMessagesUntil(boardLoaded, 60000)) {
        std::fprintf(stderr, "album_shots: storyboard thumbnails still loading\n");
        ok = false;
    }
    board->GetGrid().OnSelecting(CCellID(0, 2));
    PumpMessages(500);
    ok &= Save(frame, folder, "album_storyboard");
    board->OnPlay();
    PumpMessages(2500);
    ok &= Save(frame, folder, "album_storyboard_playing");
    board->GetPreview().Stop(TRUE, 0);

    // The music bar from the View menu: the song added after the two
    // tracks, a silence before it, fades on, the song selected.
    frame.SendMessage(WM_COMMAND, ID_VIEW_ICONS, 0);
    frame.SendMessage(WM_COMMAND, 32781, 0);
    CBarMusic& music = view->GetBarMgr()->GetMusicBar();
    // The tracks above went into the album without the hint of a change.
    music.OnUpdate(0x2103, nullptr);
    const std::string song = MakeSong(profile.Path());
    if (song.empty() || !music.IsWindowVisible()) {
        std::fprintf(stderr, "album_shots: no song or no music bar\n");
        return 1;
    }
    music.AddFiles({song});
    CListCtrl& tracks = music.GetList();
    tracks.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    music.SendMessage(WM_COMMAND, CBarMusic::kInsertSilenceCmd, 0);
    if (CWnd* editor = tracks.GetDlgItem(kCellEditorId))
        editor->DestroyWindow();
    for (UINT box : {CBarMusic::kFadeInId, CBarMusic::kFadeOutId}) {
        CCtrlCheckBoxMac& check = music.GetCheckBox(box);
        check.SetCheck(1);
        music.SendMessage(WM_COMMAND, MAKEWPARAM(box, BN_CLICKED),
                          reinterpret_cast<LPARAM>(check.GetSafeHwnd()));
    }
    tracks.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    tracks.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ok &= Save(frame, folder, "album_music_bar");
    frame.DestroyWindow();
    return ok ? 0 : 1;
}
