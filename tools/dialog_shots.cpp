// Writes a PNG of the silenceable question (question and notice form), of
// the missing-media search, of the outside encoder's templates, of the
// choice of the disc to burn, of the start-up windows (splash, tip of
// the day, About), of the check-list selection, of a transition's
// parameters and of the random-set dialog, for a person to look at: run it under a display
// (Xvfb in the tests) with the folder to write into; --dark stands in a
// dark desktop theme. Exit code 1 when a picture cannot be written. With
// --journey they wait for real keys instead and print what they answered
// (tools/dialog_journey_doc.sh presses them); --startup-journey does the same
// for the start-up windows (tools/startup_journey.sh).

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include "dialogs/DlgAbout.h"
#include "dialogs/DlgEffCustom.h"
#include "dialogs/DlgSelectSet.h"
#include "dialogs/DlgMissSearch.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPages.h"
#include "dialogs/DlgPicConfTxt.h"
#include "dialogs/DlgSplash.h"
#include "dialogs/DlgStartupTip.h"
#include "dialogs/DlgTMpgEnc.h"
#include "dialogs/DlgVideoSelect.h"
#include "dialogs/DlgYesNo.h"
#include "core/model/AlbumItem.h"
#include "core/model/MusicFile.h"
#include "core/model/Slide.h"
#include "core/model/SlideContainer.h"
#include "core/model/TextCaption.h"
#include "editors/CtrlFrameMask.h"
#include "editors/CtrlSlidePreview.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "editors/CtrlAudioSel.h"
#include "editors/CtrlPreview.h"
#include "editors/DlgAudioTrim.h"
#include "platform/ui/SysColor.h"
#include "platform/ui/Dialog.h"
#include "resources/RawResource.h"
#include "services/Settings.h"
#include "tools/DarkPalette.h"
#include "tools/ShotPhotos.h"

namespace {

bool Save(CWnd& wnd, const QString& folder, const char* name) {
    wnd.UpdateWindow();
    QApplication::processEvents();
    QWidget* widget = wnd.GetWidget();
    QWindow* window = widget->window()->windowHandle();
    const QImage shot = window && window->isExposed()
                            ? widget->screen()->grabWindow(widget->winId()).toImage()
                            : widget->grab().toImage();
    const QString path = folder + "/" + name + ".png";
    const bool ok = shot.save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toStdString().c_str());
    return ok;
}

// Runs step once a visible top-level window of kind D stands and has been
// painted.
template <class D>
void WhenShown(std::function<void(D&)> step) {
    QTimer::singleShot(150, [step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (D* dialog = dynamic_cast<D*>(CWnd::FromWidget(w))) {
                    step(*dialog);
                    return;
                }
        WhenShown<D>(step);
    });
}

// Two slides of an album list, for the slide properties.
class TwoSlides : public ISlideContainer {
public:
    double GetSlideTime(const CSlide*) const override { return 2; }
    void AppendSlides(std::vector<CSlide*>& list, BOOL) const override {
        for (const auto& s : slides)
            list.push_back(s.get());
    }
    int IndexOfSlide(const CSlide* slide) const override {
        for (size_t i = 0; i < slides.size(); ++i)
            if (slides[i].get() == slide)
                return int(i);
        return -1;
    }
    int GetCount() const override { return int(slides.size()); }
    std::vector<std::unique_ptr<CSlide>> slides;
};

// The slide properties' tabs and crop page over a photograph with an oval
// border.
bool SlideProperties(const QString& folder) {
    const std::vector<std::string> photos = MakeShotPhotos(folder, 2);
    if (photos.size() < 2)
        return false;
    TwoSlides list;
    for (const std::string& photo : photos) {
        list.slides.push_back(std::make_unique<CSlide>());
        list.slides.back()->SetContainer(&list);
        list.slides.back()->InsertPictureItem(photo.c_str(), -1);
    }
    std::string borders;
    GetAppFolder(1, borders);
    CAlbumItem* item = list.slides[0]->GetMainItem();
    item->SetFrameFile((borders + "Oval_FRAME.png").c_str());
    item->SetMaskFile((borders + "Oval_MASK.png").c_str());
    item->SetCropRect(0.05, 0.0, 0.7, 0.8);
    CTextCaption caption;
    caption.GetText().SetText("Autumn walk");
    caption.SetTiming(0.5, 2.0);
    const double share = 0.3;
    caption.SetEffect("Fade", &share);
    list.slides[0]->InsertCaption(&caption, -1);
    CDlgPicConfPage::RememberedTab() = 0;
    bool ok = true;
    WhenShown<CDlgPicConf>([&ok, &folder](CDlgPicConf& d) {
        // Each tab as "picconf_<its title>", in lower case.
        CDlgPicConfPage& page = d.GetMainPage();
        for (int tab = 0; tab < int(page.GetPages().size()); ++tab) {
            std::string name = "picconf_";
            for (char c : page.GetPages()[size_t(tab)]->GetTitle())
                name += std::isalnum(static_cast<unsigned char>(c))
                            ? char(std::tolower(static_cast<unsigned char>(c)))
                            : '_';
            page.GetTabPanel().SetCurPage(tab);
            page.OnTabChanged(false);
            // The border list's icons come from its loader thread.
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 800)
                QApplication::processEvents();
            ok &= Save(d, folder, name.c_str());
        }
        // The Text tab's caption editor, as its mode button opens it.
        for (int tab = 0; tab < int(page.GetPages().size()); ++tab)
            if (auto* text = dynamic_cast<CDlgPicConfPage_Txt*>(page.GetPages()[size_t(tab)].get())) {
                page.GetTabPanel().SetCurPage(tab);
                page.OnTabChanged(false);
                text->GetList().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED,
                                             LVIS_SELECTED | LVIS_FOCUSED);
                text->SendMessage(WM_COMMAND,
                                  MAKEWPARAM(CDlgPicConfPage_Txt::kModeId, BN_CLICKED),
                                  LPARAM(text->GetModeButton().GetSafeHwnd()));
                QElapsedTimer wait;
                wait.start();
                while (wait.elapsed() < 500)
                    QApplication::processEvents();
                ok &= Save(d, folder, "picconf_text_editor");
                text->SendMessage(WM_COMMAND,
                                  MAKEWPARAM(CDlgPicConfPage_Txt::kModeId, BN_CLICKED),
                                  LPARAM(text->GetModeButton().GetSafeHwnd()));
            }
        d.SetActivePage(1);
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 500)
            QApplication::processEvents();
        ok &= Save(d, folder, "picconf_crop");
        d.SetActivePage(0);
        d.PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CDlgPicConf sheet(nullptr);
    sheet.SetSlide(list.slides[0].get());
    sheet.DoModal();
    for (const std::string& photo : photos)
        QFile::remove(QString::fromStdString(photo));
    return ok;
}

MissingMediaMap SampleMissing() {
    MissingMediaMap missing;
    for (const char* path :
         {"/home/anna/Pictures/Rome/colosseum.jpg", "/home/anna/Pictures/Rome/forum.jpg",
          "/home/anna/Pictures/Rome/Evening/trevi.jpg", "/home/anna/Music/arrival.mp3",
          "/media/usb/clips/boat.mp4"}) {
        std::string key = path;
        for (char& c : key)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        missing[key] = MissingMedia{path, std::string()};
    }
    return missing;
}

// The question twice under one key, then the search, each answered by keys.
int Journey() {
    WriteSettingInt("JourneyQuestion", 1);
    for (int round = 1; round <= 2; ++round) {
        CDlgYesNo dialog(nullptr);
        const int answer =
            dialog.Ask("JourneyQuestion", "Open the old project anyway?", nullptr, nullptr, TRUE);
        std::printf("question %d: answer %d, setting %d\n", round, answer,
                    GetSettingInt("JourneyQuestion", 1));
        std::fflush(stdout);
    }
    MissingMediaMap missing = SampleMissing();
    CDlgMissSearch search(missing, nullptr);
    const INT_PTR result = search.DoModal();
    std::printf("search: result %d\n", static_cast<int>(result));
    return 0;
}

// The start-up windows waiting for the mouse and keys: the splash (to be
// dragged; it closes itself), the tip of the day, the About box. Prints
// where the splash went, the tip shown last and what was chosen.
int StartupJourney() {
    QPoint start, end;
    WhenShown<CDlgSplash>([&start, &end](CDlgSplash& d) {
        start = d.GetWidget()->pos();
        QObject::connect(d.GetWidget()->windowHandle(), &QWindow::xChanged,
                         [&end, &d] { end = d.GetWidget()->pos(); });
    });
    QElapsedTimer clock;
    clock.start();
    CDlgSplash splash;
    const INT_PTR closed = splash.DoModal();
    std::printf("splash: result %d after %lld ms, moved by %d, %d\n", int(closed),
                static_cast<long long>(clock.elapsed()), end.isNull() ? 0 : end.x() - start.x(),
                end.isNull() ? 0 : end.y() - start.y());
    std::fflush(stdout);
    CDlgStartupTip tip;
    const INT_PTR shown = tip.DoModal();
    std::printf("tip: result %d, last tip \"%s\", start-up %d\n", int(shown),
                tip.GetCurrentTip().c_str(), tip.GetStartUp());
    std::fflush(stdout);
    CDlgAbout about("Pixvane 0.1", AboutVersionText(0, 1, 0, 0).c_str());
    std::printf("about: result %d\n", int(about.DoModal()));
    return 0;
}

// A tune of three and a half minutes, two voices whose loudness swells and
// fades, so the waveform has a shape to show. Empty when ffmpeg fails.
std::string MakeTune(const QString& folder) {
    const QString path = folder + "/tune.mp3";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "aevalsrc=0.55*sin(2*PI*220*t)*(0.3+0.7*abs(sin(PI*t/7)))"
                  "+0.2*sin(2*PI*330*t)*gte(t\\,20)|"
                  "0.45*sin(2*PI*277*t)*(0.2+0.8*abs(sin(PI*t/11)))"
                  "+0.25*sin(2*PI*440*t)*lt(t\\,180):s=44100:d=210",
                  "-c:a", "libmp3lame", "-b:a", "128k", path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make the tune\n");
        return {};
    }
    return path.toStdString();
}

// The program's first transition with both a choice and a range among its
// parameters (the most parameters when several have), else null.
CEffect* EffectWithChoiceAndRange(CEffectMgr& mgr) {
    CEffect* best = nullptr;
    int bestCount = 0;
    for (int i = 0; i < mgr.GetEffectCount(0, TRUE); ++i) {
        CEffect* effect = mgr.GetEffect(0, i);
        int count = 0;
        CEffectSetting* records = effect ? effect->GetSettings(&count) : nullptr;
        bool choice = false, range = false;
        for (int k = 0; records && k < count; ++k) {
            choice |= records[k].m_nType == CEffectSetting::kChoice;
            range |= records[k].m_nType == CEffectSetting::kRange;
        }
        if (choice && range && count > bestCount) {
            best = effect;
            bestCount = count;
        }
    }
    return best;
}

// The selector's row on the window colour, as a page shows it.
class SelectorSheet : public CWnd {
public:
    SelectorSheet() {
        m_background = GetSysColorBrush(COLOR_WINDOW);
        Create("sound selector", WS_VISIBLE, RECT{0, 0, 620, 100}, nullptr, 0);
    }
    ~SelectorSheet() override { DestroyWindow(); }
};

}  // namespace

int main(int argc, char** argv) {
    // The play buttons open a sound device; the pictures need none.
    setenv("PIXVANE_SOUND", "silent", 0);
    QApplication app(argc, argv);
    const bool dark = argc == 3 && std::string(argv[1]) == "--dark";
    const bool journey = argc == 2 && std::string(argv[1]) == "--journey";
    const bool startup = argc == 2 && std::string(argv[1]) == "--startup-journey";
    if (argc < 2 || (argc == 3 && !dark) || argc > 3) {
        std::fprintf(stderr,
                     "usage: dialog_shots [--dark] <folder> | --journey | --startup-journey\n");
        return 2;
    }
    if (dark)
        QApplication::setPalette(DarkPalette());
    // The slide properties list the program's transitions.
    RegisterAppEffectMgr();
    SetDialogFrameSource([](UINT id, std::string& text) {
        return pixvane::res::LoadRawResource("DIALOG", id, text);
    });
    if (journey)
        return Journey();
    if (startup)
        return StartupJourney();
    const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
    QDir().mkpath(folder);
    bool ok = true;

    for (BOOL yesNo : {TRUE, FALSE}) {
        WhenShown<CDlgYesNo>([&ok, &folder, yesNo](CDlgYesNo& d) {
            ok &= Save(d, folder, yesNo ? "yes_no_question" : "yes_no_notice");
            d.EndDialog(IDCANCEL);
        });
        CDlgYesNo dialog(nullptr);
        dialog.Ask(nullptr,
                   yesNo ? "This project was saved by an older version of the program. Open it "
                           "anyway?"
                         : "The disc menu was changed to fit the new disc format.",
                   nullptr, nullptr, yesNo);
    }

    MissingMediaMap missing = SampleMissing();
    WhenShown<CDlgMissSearch>([&ok, &folder](CDlgMissSearch& d) {
        CTreeCtrl& tree = d.GetTree();
        // The Rome folder selected, as a user about to relink it.
        for (QTreeWidgetItemIterator it(tree.GetTree()); *it; ++it)
            if ((*it)->text(0) == "Rome")
                tree.SelectItem(reinterpret_cast<HTREEITEM>(*it));
        QApplication::processEvents();
        ok &= Save(d, folder, "missing_search");
        d.EndDialog(IDCANCEL);
    });
    CDlgMissSearch search(missing, nullptr);
    search.DoModal();

    // The templates opened on an SVCD (PAL) project, its template set (the
    // profile is the tool's own), and the disc choice with an image chosen.
    WriteSettingInt("DiscType", 1);
    WriteSettingInt("PAL", 1);
    WriteSettingString("TMpgEncSvcdPAL", "/home/anna/Templates/Encoder/SVCD PAL high quality.mcf");
    WhenShown<CDlgTMpgEnc>([&ok, &folder](CDlgTMpgEnc& d) {
        ok &= Save(d, folder, "encoder_templates");
        d.EndDialog(IDCANCEL);
    });
    CDlgTMpgEnc templates(nullptr);
    templates.DoModal();
    WhenShown<CDlgVideoSelect>([&ok, &folder](CDlgVideoSelect& d) {
        d.GetList().SetCurSel(1);
        ok &= Save(d, folder, "disc_choice");
        d.EndDialog(IDCANCEL);
    });
    CDlgVideoSelect choice(nullptr);
    choice.SetDvd(TRUE);
    // More than the list shows at once: its scroll bar stands inside the frame.
    choice.AddImage({"Rome 2026", "Rome 2026 (short)", "Evening walk", "Harbour", "Lisbon trams",
                     "Market day", "Night train", "Snow in April", "Summer garden",
                     "Wedding reception", "Winter lake", "Zoo visit", "Zurich"});
    choice.DoModal();

    // The start-up windows: the splash, the tip of the day from the
    // program's own tips, and the About box.
    WhenShown<CDlgSplash>([&ok, &folder](CDlgSplash& d) {
        ok &= Save(d, folder, "splash");
        d.EndDialog(IDCANCEL);
    });
    CDlgSplash splash;
    splash.DoModal();
    WhenShown<CDlgStartupTip>([&ok, &folder](CDlgStartupTip& d) {
        ok &= Save(d, folder, "tip_of_the_day");
        d.EndDialog(IDCANCEL);
    });
    CDlgStartupTip tip;
    tip.DoModal();
    WhenShown<CDlgAbout>([&ok, &folder](CDlgAbout& d) {
        ok &= Save(d, folder, "about");
        d.EndDialog(IDOK);
    });
    CDlgAbout about("Pixvane 0.1", AboutVersionText(0, 1, 0, 0).c_str());
    about.DoModal();

    // The check list of albums to import, with one cleared; a transition's
    // parameters as the effect bar opens them; the transitions drawn at
    // random with one playing in the preview.
    WhenShown<CDlgSelectSet>([&ok, &folder](CDlgSelectSet& d) {
        d.GetList()->SetCurSel(1);
        ok &= Save(d, folder, "select_set");
        d.EndDialog(IDCANCEL);
    });
    CDlgSelectSet albums("Import Albums", "Albums of the other project:", nullptr, 0);
    int n = 0;
    for (const char* name : {"Rome 2026", "Evening walk", "Harbour", "Lisbon trams", "Market day",
                             "Night train", "Snow in April", "Summer garden", "Wedding reception",
                             "Winter lake", "Zoo visit", "Zurich"})
        albums.AddItem(name, nullptr, ++n != 2);
    albums.DoModal();
    {
        CEffectMgr effects(nullptr);
        CEffect* effect = EffectWithChoiceAndRange(effects);
        if (!effect) {
            std::fprintf(stderr, "no transition with a choice and a range in %s\n",
                         effects.GetFolder().c_str());
            return 1;
        }
        effect->ApplySettings(nullptr);
        int count = 0;
        CEffectSetting* records = effect->GetSettings(&count);
        WhenShown<CDlgEffCustom>([&ok, &folder](CDlgEffCustom& d) {
            ok &= Save(d, folder, "effect_params");
            d.EndDialog(IDCANCEL);
        });
        CDlgEffCustom params(nullptr);
        params.SetParameters(records, count);
        params.SetNote("(For this transition wherever it is used)");
        params.DoModal();
    }
    std::function<void(CDlgRndCustom&)> whenPlaying = [&](CDlgRndCustom& d) {
        if (d.GetShownIndex() < 0) {
            CCheckListBox* list = d.GetCheckList();
            list->SetCurSel(2);
            list->SetCheck(2, 0);
            // As the user's click tells it.
            d.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgSelectSet::kListId, LBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
            WhenShown<CDlgRndCustom>(whenPlaying);
            return;
        }
        // Half a second on: the transition under way.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 700)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ok &= Save(d, folder, "random_set");
        d.EndDialog(IDCANCEL);
    };
    WhenShown<CDlgRndCustom>(whenPlaying);
    CDlgRndCustom random(nullptr);
    random.DoModal();

    // The sound selector with a trimmed tune and with a file that is gone,
    // the trim dialog on that tune with its range marked, and the silence
    // level.
    const std::string tune = MakeTune(folder);
    if (tune.empty())
        return 1;
    CMusicFile trimmed, gone;
    trimmed.SetFile(tune, TRUE);
    trimmed.SetRange(24.5, 95.25);
    trimmed.SetFade(TRUE, 4);
    gone.SetFile((folder + "/gone.mp3").toStdString(), TRUE);
    {
        SelectorSheet sheet;
        CCtrlAudioSel first, second;
        first.SetMusicFile(&trimmed);
        first.Create(&sheet, RECT{10, 6, 610, 46}, 1, WS_VISIBLE, 0);
        first.Refresh();
        second.SetMusicFile(&gone);
        second.Create(&sheet, RECT{10, 54, 610, 94}, 2, WS_VISIBLE, 0);
        second.Refresh();
        ok &= Save(sheet, folder, "sound_selector");
    }
    // Taken once the waveform has loaded; the load pumps the messages, so
    // this looks again later rather than waiting inside it.
    std::function<void(CDlgAudioTrim&)> whenLoaded = [&](CDlgAudioTrim& d) {
        if (d.IsBusy()) {
            WhenShown<CDlgAudioTrim>(whenLoaded);
            return;
        }
        ok &= Save(d, folder, "sound_trim");
        d.EndDialog(IDCANCEL);
    };
    WhenShown<CDlgAudioTrim>(whenLoaded);
    CDlgAudioTrim trim(nullptr);
    trim.SetClip(&trimmed);
    trim.DoModal();
    WhenShown<CDlgAudioTrimSet>([&ok, &folder](CDlgAudioTrimSet& d) {
        ok &= Save(d, folder, "silence_level");
        d.EndDialog(IDCANCEL);
    });
    CDlgAudioTrimSet level(nullptr);
    level.DoModal();
    ok &= SlideProperties(folder);
    QFile::remove(QString::fromStdString(tune));
    QFile::remove(folder + "/tune.mpk");  // the waveform's peak file beside it
    return ok ? 0 : 1;
}
