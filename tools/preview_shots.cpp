// Writes PNGs of the preview players for a person to look at: an album
// preview showing a frame of an album (a picture zoomed, its caption), and
// the effect previews, one in the middle of a transition and one without an
// effect; the waveform view of the sound trim dialog over a generated
// three-minute tune, a range marked and the play cursor in it; and the
// transition lists with their icons. Run it under a display (Xvfb in the
// tests) with the folder to write into; --dark stands in a dark desktop
// theme. Exit code 1 when a picture cannot be written.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/render/EffectMgr.h"
#include "editors/CtrlAudio.h"
#include "editors/CtrlEffectCombo.h"
#include "editors/CtrlPreview.h"
#include "platform/ui/SysColor.h"
#include "services/Settings.h"
#include "tools/ShotTool.h"

namespace {

class Sheet : public CWnd {
public:
    Sheet(int w, int h) {
        m_background = GetSysColorBrush(COLOR_BTNFACE);
        Create("previews", WS_VISIBLE, RECT{0, 0, w, h}, nullptr, 0);
    }
};

QImage Shot(CWnd& wnd) {
    wnd.UpdateWindow();
    QApplication::processEvents();
    QWidget* widget = wnd.GetWidget();
    QWindow* window = widget->window()->windowHandle();
    if (window && window->isExposed() && widget->isWindow())
        return widget->screen()->grabWindow(widget->winId()).toImage();
    return widget->grab().toImage();
}

bool Save(CWnd& wnd, const QString& folder, const char* name) {
    const QString path = folder + "/" + name + ".png";
    const bool ok = Shot(wnd).save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toStdString().c_str());
    return ok;
}

std::string Picture(const std::filesystem::path& dir, int i, QColor a, QColor b) {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 640, 480);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 6));
    for (int k = 0; k < 5; ++k)
        p.drawEllipse(QPoint(320, 240), 40 + 45 * k, 30 + 40 * k);
    p.end();
    const std::string path = (dir / ("picture" + std::to_string(i) + ".jpg")).string();
    image.save(QString::fromStdString(path), "JPEG", 90);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const ShotProfile profile("preview-shots");
    if (!profile.Made())
        return 1;
    setenv("PIXVANE_SOUND", "silent", 1);
    QApplication app(argc, argv);
    // The effect icons come from the program's effect manager.
    RegisterAppEffectMgr();
    QString folder;
    if (!TakeShotArguments("preview_shots", argc, argv, folder))
        return 2;
    WriteSettingString("WmStd", "");
    WriteSettingString("WmWide", "");
    const std::filesystem::path dir = profile.Path();

    CAlbum album;
    const QColor colours[][2] = {{QColor(250, 180, 60), QColor(160, 30, 60)},
                                 {QColor(60, 200, 240), QColor(20, 40, 120)}};
    for (int i = 0; i < 2; ++i) {
        CSlide* slide = album.InsertPictureFile(Picture(dir, i, colours[i][0], colours[i][1]), -1);
        slide->SetTransition("");
        slide->SetTransitionTime(1.0);
        slide->SetPictureTime(3.0);
        CAlbumItem* item = slide->GetMainItem();
        item->ResetKeyFrames(TRUE);
        item->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
        item->AddKeyFrame(1.0, 0.1, 0.05, 1.5, 0.0, 1.0, 0, 0);
    }
    CTextCaption caption;
    CStyledString& text = caption.GetText();
    text.SetFontKey("Arial,20,288,0,0,0,");
    text.SetText("Summer by the sea");
    text.SetFlags(0x120);
    text.SetTextColor(RGB(255, 255, 255));
    text.SetOutlineWidth(2);
    text.SetOutlineColor(RGB(0, 0, 0));
    caption.SetPosition(0, -0.35);
    caption.SetTiming(0, 4.0);
    album.GetSlide(0)->InsertCaption(&caption, -1);

    bool ok = true;
    {
        Sheet sheet(520, 320);
        CCtrlPreviewAlbum preview(0, 0, PIXVANE_PLUGINS_DIR);
        preview.Create(&sheet, RECT{0, 0, 100, 100}, WS_CHILD | WS_VISIBLE | WS_BORDER, 1, 0, 0);
        RECT r{10, 10, 510, 310};
        preview.FitWindowRect(&r, TRUE, FALSE);
        preview.SetAlbum(&album, nullptr);
        preview.Seek(70);  // 3.5 s: the first slide zoomed in under its caption
        ok = Save(sheet, folder, "preview_album") && ok;
    }
    {
        Sheet sheet(520, 170);
        CEffectMgr effects(PIXVANE_PLUGINS_DIR);
        CCtrlPreviewEffect playing, empty;
        playing.Create(&sheet, RECT{10, 10, 250, 145}, WS_CHILD | WS_VISIBLE | WS_BORDER, 1, 0, 0);
        empty.Create(&sheet, RECT{270, 10, 510, 145}, WS_CHILD | WS_VISIBLE | WS_BORDER, 2, 0, 0);
        RECT r{10, 10, 250, 160};
        playing.FitWindowRect(&r, TRUE, FALSE);
        r = RECT{270, 10, 510, 160};
        empty.FitWindowRect(&r, TRUE, FALSE);
        playing.SetSlides(&album);
        playing.SetEffect(effects.GetDefaultEffect(0), 0);
        playing.GetAudioClock().SetPosition(60, TRUE);  // halfway from slide A to B
        playing.Redraw(TRUE);
        empty.SetSlides(&album);
        empty.SetEffect(nullptr, 0);
        ok = Save(sheet, folder, "preview_effect") && ok;
    }
    {
        // A tune of short notes over a slow swell, so that the lanes show
        // both the notes and the shape of the whole.
        const std::string tune = (dir / "tune.mp3").string();
        const std::string make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"aevalsrc="
            "(0.6+0.4*sin(2*PI*t/50))*0.7*sin(2*PI*t*220*pow(2\\,floor(mod(t*2\\,8))/12))"
            "*exp(-3*mod(t\\,0.5))|"
            "(0.5+0.5*sin(2*PI*t/70))*0.6*sin(2*PI*t*330*pow(2\\,floor(mod(t\\,4))/12))"
            "*exp(-2*mod(t\\,1)):s=44100:d=180\" -c:a libmp3lame -b:a 160k " +
            tune;
        Sheet sheet(620, 280);
        CCtrlAudio wave;
        wave.Create(&sheet, RECT{20, 20, 600, 260}, WS_VISIBLE, 4096);
        if (std::system(make.c_str()) != 0 || !wave.Open(tune.c_str(), nullptr)) {
            std::printf("FAILED the tune: %s\n", wave.GetLastError().c_str());
            ok = false;
        } else {
            wave.SetSelection(40.0, 35.5);
            wave.SetPlayPos(52.0);
            wave.Invalidate(FALSE);
            ok = Save(sheet, folder, "waveform") && ok;
        }
    }
    {
        // The transition lists: one on its heading entry, one on the
        // second transition with its list dropped down.
        Sheet sheet(420, 260);
        CEffectMgr effects(PIXVANE_PLUGINS_DIR);
        CCtrlEffectCombo heading, listed;
        heading.Create(TRUE, WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                       RECT{10, 10, 200, 32}, &sheet, 1, &effects);
        listed.Create(FALSE, WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                      RECT{210, 10, 410, 32}, &sheet, 2, &effects);
        listed.SetCurSel(listed.GetCount() > 1 ? 1 : 0);
        listed.ShowDropDown(TRUE);
        QApplication::processEvents();
        // The list is a window of its own: the picture is the screen there.
        sheet.UpdateWindow();
        const QImage shot = ScreenPicture(sheet.GetWidget());
        const QString path = folder + "/effect_combo.png";
        const bool saved = shot.save(path, "PNG");
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
        ok = saved && ok;
        listed.ShowDropDown(FALSE);
    }
    return ok ? 0 : 1;
}
