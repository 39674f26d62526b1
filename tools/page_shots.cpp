// Writes album_page.png: the album page beside the empty overview place of
// its page host, with the album's title and ten photographs as thumbnails,
// for a person to look at. Run it under a display with the folder to write
// into; --dark stands in a dark desktop theme. Exit code 1 when the picture
// cannot be made or written.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QWidget>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/EffectMgr.h"
#include "platform/win/Window.h"
#include "shell/PanelMgr.h"
#include "tests/support/Wallpapers.h"
#include "tools/ShotTool.h"

namespace {

// Ten photographs of at most 480 x 320: one landscape picture of each
// wallpaper, then quarters of them, so that no two look the same.
std::vector<std::string> MakePhotos(const QString& folder) {
    std::vector<std::filesystem::path> sources;
    std::vector<std::string> taken;
    for (const auto& path : pixvane::test::Wallpapers()) {
        const std::string name = path.parent_path().parent_path().parent_path().filename().string();
        const QSize size = QImageReader(QString::fromStdString(path.string())).size();
        if (path.parent_path().filename() != "images" || size.width() <= size.height() ||
            std::find(taken.begin(), taken.end(), name) != taken.end())
            continue;
        taken.push_back(name);
        sources.push_back(path);
    }
    std::vector<std::string> paths;
    int n = 0;
    for (int i = 0; !sources.empty() && i < 10; ++i) {
        const int count = static_cast<int>(sources.size());
        const int round = i / count;
        QImageReader reader(QString::fromStdString(sources[std::size_t(i % count)].string()));
        const QSize size = reader.size();
        QSize part = size;
        if (round > 0) {
            part = size / 2;
            const int corner = (round - 1) % 4;
            reader.setClipRect(
                QRect(QPoint(corner % 2 * part.width(), corner / 2 * part.height()), part));
        }
        reader.setScaledSize(part.scaled(480, 320, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        const QString name = folder + QString("/photo %1.jpg").arg(++n, 2, 10, QChar('0'));
        if (!image.isNull() && image.save(name, "JPEG", 85))
            paths.push_back(name.toStdString());
    }
    return paths;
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
    const std::vector<std::string> files = MakePhotos(photos);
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
        const QImage shot = top.GetWidget()->grab().toImage();
        const QString path = folder + "/album_page.png";
        const bool saved = !shot.isNull() && shot.save(path, "PNG");
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
        ok &= saved;
        host.DestroyWindow();
        top.DestroyWindow();
    }
    return ok ? 0 : 1;
}
