// Writes a PNG of the project tree panel (project_tree) showing a project
// of three album groups, one looping, with the current album in bold and
// one group being dragged over another, for a person to look at: run it
// under a display (Xvfb in the tests) with the folder to write into;
// --dark stands in a dark desktop theme. Exit code 1 when the picture
// cannot be made or written.

#include <stdlib.h>

#include <cstdio>
#include <string>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "platform/win/Window.h"
#include "shell/PanelOvervw.h"
#include "tools/ShotTool.h"

int main(int argc, char** argv) {
    const ShotProfile profile("tree-shots");
    if (!profile.Made())
        return 1;
    QApplication qt(argc, argv);
    QString folder;
    if (!TakeShotArguments("tree_shots", argc, argv, folder))
        return 2;

    RegisterModelClasses();
    {
        CMainDoc doc(TRUE);
        doc.OnNewDocument();
        CProject* project = doc.GetProject();
        CAlbumGrp* summer = project->GetGroup(0);
        summer->SetName("Summer by the sea");
        summer->GetAlbum(0)->SetName("Beach");
        summer->NewAlbum("Harbour at dusk");
        summer->NewAlbum("Boat trip");
        CAlbumGrp* winter = project->NewGroup("Winter");
        winter->GetAlbum(0)->SetName("Mountains");
        winter->SetCurrentAlbum(winter->NewAlbum("Snow"));
        CAlbumGrp* family = project->NewGroup("Family");
        family->SetLoop(TRUE);
        family->GetAlbum(0)->SetName("Birthday");
        project->SetCurrentAlbum(winter->GetAlbum(1));

        CWnd top;
        top.Create("Project tree", WS_VISIBLE | WS_CAPTION, RECT{60, 60, 320, 420}, nullptr, 0);
        CPanelOvervw panel;
        RECT client;
        top.GetClientRect(&client);
        if (!panel.Create(&top, client, 4000)) {
            std::fprintf(stderr, "tree_shots: no panel\n");
            return 1;
        }
        CPanelOvervwTree& tree = panel.GetTree();
        tree.Rebuild();
        for (HTREEITEM g = tree.GetChildItem(tree.GetProjectItem()); g;
             g = tree.GetNextSiblingItem(g))
            tree.Expand(g, TVE_EXPAND);
        // A drop target lit as during a drag.
        tree.Select(tree.GetChildItem(tree.GetChildItem(tree.GetProjectItem())), TVGN_DROPHILITE);
        PumpMessagesUntil([&] { return top.GetWidget()->windowHandle()->isExposed(); }, 3000);
        top.UpdateWindow();
        PumpMessages(300);
        QWidget* widget = top.GetWidget();
        QWindow* window = widget->windowHandle();
        const QRect area = widget->frameGeometry();
        const QImage shot =
            window && window->isExposed()
                ? widget->screen()
                      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                      .toImage()
                : widget->grab().toImage();
        const QString path = folder + "/project_tree.png";
        const bool ok = !shot.isNull() && shot.save(path, "PNG");
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toStdString().c_str());
        panel.DestroyWindow();
        top.DestroyWindow();
        return ok ? 0 : 1;
    }
}
