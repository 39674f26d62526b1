// The slide properties' Transition and timing and Sound tabs: the time
// fields with their defaults, a video slide's times following its clip and
// the slide before it following, the transition's parameters, the slide's
// own sound and a clip's sound, fitting the slide to its sound, and what
// each change tells the preview.
#include "dialogs/DlgPicConfPagesII.h"

#include <QImage>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlMsgBox.h"
#include "core/model/AlbumItem.h"
#include "core/model/MusicFile.h"
#include "core/model/Slide.h"
#include "core/model/SlideContainer.h"
#include "core/model/Video.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "dialogs/DlgEffCustom.h"
#include "editors/CtrlEffectCombo.h"
#include "editors/CtrlSlidePreview.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "tests/Effects/PluginFolder.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/dialogs/PicConfFixtures.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

namespace {

// An album list: a slide is followed by the next one's transition, as in an
// album; the last by none.
struct SlideList : picconftest::SlideList {
    SlideList() { albumTimes = true; }
};

const std::string& PluginDir() {
    static pixvane::test::PluginFolder folder("pxvn-picconf-ii");
    static const std::string path = [] {
        folder.Add("TestPlugin", "TestPlugin.so");
        folder.Add("RowOrderPlugin", "RowOrderPlugin.so");  // a transition without parameters
        return folder.str();
    }();
    return path;
}

class PicConfII : public ::testing::Test {
protected:
    void SetUp() override {
        UseResourceFrames();
        CAppContext::RegisterEffectMgr([] { return new CEffectMgr(PluginDir().c_str()); },
                                       [](CEffectMgr* mgr) { delete mgr; });
        WriteSettingInt("PicDelay", 3);
        WriteSettingInt("EffDelay", 1);
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        picture = (dir / "photo.png").string();
        image.save(QString::fromStdString(picture));
    }
    void TearDown() override { CCtrlMsgBox::SetTestSeam(nullptr); }

    // Runs the sheet on the slide with the tab of type T shown, then step.
    template <class T>
    void Run(CSlide* slide, std::function<void(CDlgPicConf&, T&)> step) {
        picconftest::RunOnTab<T>(slide, step);
    }
    static void Settle() { picconftest::Settle(); }

    // The focus leaves a time field.
    static void Leave(CDlgPicConfPage_Eff& tab, CCtrlComboBox& field, const char* text) {
        field.SetWindowText(text);
        tab.SendMessage(WM_COMBO_EDITEND, reinterpret_cast<WPARAM>(field.GetSafeHwnd()), 1);
    }

    std::string Clip(const char* name, bool withSound) {
        const std::string path = (dir / name).string();
        std::string args = "-f lavfi -i testsrc=size=64x48:rate=5:duration=12";
        if (withSound)
            args += " -f lavfi -i sine=frequency=440:sample_rate=8000:duration=12 -c:a aac";
        pixvane::test::FfmpegOnce(args + " -c:v mpeg4", path);
        return path;
    }
    std::string Wav(const char* name, int seconds) {
        const std::string path = (dir / name).string();
        pixvane::test::FfmpegOnce("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=" +
                                      std::to_string(seconds) + " -ac 2 -c:a pcm_s16le",
                                  path);
        return path;
    }

    pixvane::test::TempDir dir;
    std::string picture;
};

double Time(CCtrlComboBox& field) {
    return CDlgPicConfPage_Eff::ParseTime(field.GetWindowText());
}

// The time fields read numbers; leaving one makes its text a valid time with
// two decimals: a negative transition time and a picture time of 0 or less
// take the defaults read at the start ("EffDelay", "PicDelay"), and the
// slide keeps what the field shows.
TEST_F(PicConfII, TimeFieldsTakeTheirDefaultsWhenLeft) {
    struct Case {
        bool picture;
        const char* typed;
        const char* shown;
    } cases[] = {
        {false, "-1", "1.00"}, {false, "0", "0.00"}, {false, "abc", "0.00"}, {false, "2.5", "2.50"},
        {true, "0", "3.00"},   {true, "-2", "3.00"}, {true, "x", "3.00"},    {true, "4.25", "4.25"},
    };
    SlideList list;
    CSlide* slide = list.Add(picture);
    Run<CDlgPicConfPage_Eff>(slide, [&](CDlgPicConf& sheet, CDlgPicConfPage_Eff& tab) {
        EXPECT_EQ(tab.GetPictureDefault(), 3);
        EXPECT_EQ(tab.GetTransitionDefault(), 1);
        // A new slide takes the same defaults, shown with two decimals.
        EXPECT_EQ(tab.GetPictureTime().GetWindowText(), "3.00");
        EXPECT_EQ(tab.GetTransitionTime().GetWindowText(), "1.00");
        EXPECT_TRUE(tab.GetPictureTime().IsWindowEnabled());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.picture ? "picture " : "transition ") + c.typed);
            CCtrlComboBox& field = c.picture ? tab.GetPictureTime() : tab.GetTransitionTime();
            Leave(tab, field, c.typed);
            EXPECT_EQ(field.GetWindowText(), c.shown);
            double p = 0, t = 0;
            slide->GetTimes(&p, &t, nullptr);
            EXPECT_DOUBLE_EQ(c.picture ? p : t, std::strtod(c.shown, nullptr));
            // The preview lasts as long as the slide, the timeline shades its picture time.
            CDlgPicConfPage& page = sheet.GetMainPage();
            EXPECT_EQ(page.GetPreview().GetFrameCount(), int(20 * (p + t) + 0.5));
            EXPECT_DOUBLE_EQ(page.GetTimeline().GetBandStart(), t / (p + t));
            EXPECT_DOUBLE_EQ(page.GetTimeline().GetBandLength(), p / (p + t));
        }
        // Written without leaving the field, 0 stays 0 and a negative is the default.
        tab.GetPictureTime().SetWindowText("0");
        tab.Apply(nullptr);
        double p = -1;
        slide->GetTimes(&p, nullptr, nullptr);
        EXPECT_EQ(p, 0.0);
        tab.GetPictureTime().SetWindowText("-5");
        tab.Apply(nullptr);
        slide->GetTimes(&p, nullptr, nullptr);
        EXPECT_EQ(p, 3.0);
        // Choosing from the list takes the entry's text.
        tab.GetPictureTime().SetCurSel(6);
        tab.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPicConfPage_Eff::kPictureId, CBN_SELENDOK),
                        reinterpret_cast<LPARAM>(tab.GetPictureTime().GetSafeHwnd()));
        slide->GetTimes(&p, nullptr, nullptr);
        EXPECT_EQ(p, 7.0);
    });
}

// A video slide's picture time is what its clip leaves after the
// transitions and follows the transition time; changing a slide's
// transition time re-fits the video slide before it.
TEST_F(PicConfII, VideoSlidesFollowTheirClip) {
    SlideList list;
    CSlide* video = list.AddVideo(Clip("clip.mp4", false));
    CSlide* next = list.Add(picture);
    video->SetTransitionTime(0);
    next->SetTransitionTime(0);
    video->FitToVideo(-1);
    Run<CDlgPicConfPage_Eff>(video, [&](CDlgPicConf& sheet, CDlgPicConfPage_Eff& tab) {
        EXPECT_FALSE(tab.GetPictureTime().IsWindowEnabled());
        Leave(tab, tab.GetTransitionTime(), "2");
        EXPECT_NEAR(Time(tab.GetPictureTime()), 10.0, 0.05);
        Click(*sheet.GetDlgItem(ID_WIZNEXT));
        Settle();
        ASSERT_EQ(tab.GetSlide(), next);
        EXPECT_TRUE(tab.GetPictureTime().IsWindowEnabled());
        Leave(tab, tab.GetTransitionTime(), "3");
    });
    double p = 0, t = 0;
    video->GetTimes(&p, &t, nullptr);
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_NEAR(p, 7.0, 0.05);
}

// The transition list shows the slide's effect; the parameters button is
// there for an effect with parameters; choosing an effect names it in the
// slide, and OK in its parameter dialog keeps a copy of every record.
TEST_F(PicConfII, TransitionAndItsParameters) {
    CEffectMgr* mgr = GetAppContext()->GetEffectMgr();
    ASSERT_NE(mgr, nullptr);
    std::string withSettings, without;
    int records = 0;
    for (int i = 0; i < mgr->GetEffectCount(0, TRUE); ++i) {
        CEffect* e = mgr->GetEffect(0, i);
        int count = 0;
        if (e->GetSettings(&count) && count > 0) {
            withSettings = e->GetName();
            records = count;
        } else {
            without = e->GetName();
        }
    }
    ASSERT_FALSE(withSettings.empty());
    ASSERT_FALSE(without.empty());
    SlideList list;
    CSlide* slide = list.Add(picture);
    slide->SetTransition(without.c_str());
    Run<CDlgPicConfPage_Eff>(slide, [&](CDlgPicConf&, CDlgPicConfPage_Eff& tab) {
        CCtrlEffectCombo& combo = tab.GetEffect();
        EXPECT_EQ(tab.GetSelectedEffect()->GetName(), without);
        EXPECT_FALSE(tab.GetSettingsButton().IsWindowEnabled());
        for (int i = 0; i < combo.GetCount(); ++i)
            if (combo.GetEffect(i)->GetName() == withSettings)
                combo.SetCurSel(i);
        tab.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPicConfPage_Eff::kEffectId, CBN_SELENDOK),
                        reinterpret_cast<LPARAM>(combo.GetSafeHwnd()));
        EXPECT_EQ(slide->GetTransition(), withSettings);
        EXPECT_TRUE(tab.GetSettingsButton().IsWindowEnabled());
        EXPECT_TRUE(slide->GetTransitionSettings().empty());
        bool shown = false;
        WhenShown<CDlgEffCustom>([&](CDlgEffCustom& dialog) {
            shown = true;
            EXPECT_EQ(int(dialog.GetRows().size()), records);
            Click(dialog.GetOkButton());
        });
        Click(tab.GetSettingsButton());
        Settle();
        EXPECT_TRUE(shown);
        ASSERT_EQ(int(slide->GetTransitionSettings().size()), records);
        int count = 0;
        const CEffectSetting* own = tab.GetSelectedEffect()->GetSettings(&count);
        EXPECT_STREQ(slide->GetTransitionSettings()[0]->GetKey(), own[0].GetKey());
    });
    // An unknown name shows the first entry.
    slide->SetTransition("no such effect");
    Run<CDlgPicConfPage_Eff>(slide, [&](CDlgPicConf&, CDlgPicConfPage_Eff& tab) {
        EXPECT_EQ(tab.GetEffect().GetCurSel(), 0);
    });
}

// A slide's own sound: the values shown and written as they change, the
// preview given the sound when the selector changes it, sliders at 100 a
// factor of 1.0; without a sound only the note shows.
TEST_F(PicConfII, SoundTabOfTheSlidesOwnSound) {
    const std::string wav = Wav("tone.wav", 2);
    SlideList list;
    CSlide* slide = list.Add(picture);
    list.Add(picture);
    slide->GetSound(nullptr).SetFile(wav, TRUE);
    slide->SetSoundOffset(1.5);
    slide->SetSoundVolume(0.5);
    Run<CDlgPicConfPage_Aud>(slide, [&](CDlgPicConf& sheet, CDlgPicConfPage_Aud& tab) {
        EXPECT_TRUE(tab.GetSelector().IsOwn());
        EXPECT_EQ(tab.GetSelector().GetPathField().GetWindowText(), wav);
        EXPECT_TRUE(tab.GetOffset().IsWindowVisible());
        EXPECT_TRUE(tab.GetOffset().IsWindowEnabled());
        EXPECT_FALSE(tab.GetNoSoundLabel().IsWindowVisible());
        EXPECT_DOUBLE_EQ(tab.GetOffset().GetValue(), 1.5);
        EXPECT_EQ(tab.GetVolume().GetPos(), 50);
        EXPECT_EQ(tab.GetMusicLevel().GetPos(), 100);
        EXPECT_EQ(tab.GetFades().GetCheck(), BST_UNCHECKED);
        KeepPicture(sheet, "PicConfII.SoundTabOfTheSlidesOwnSound", "own_sound");

        tab.GetOffset().SetValue(-0.5, FALSE);
        tab.SendMessage(WM_CTRLEDIT_NOTIFY, 0, CDlgPicConfPage_Aud::kOffsetId);
        EXPECT_DOUBLE_EQ(slide->GetSoundOffset(), -0.5);
        tab.GetVolume().SetPos(100);
        tab.SendMessage(WM_HSCROLL, TB_ENDTRACK,
                        reinterpret_cast<LPARAM>(tab.GetVolume().GetSafeHwnd()));
        EXPECT_EQ(slide->GetSoundVolume(), 1.0);
        tab.GetMusicLevel().SetPos(30);
        tab.SendMessage(WM_HSCROLL, TB_THUMBTRACK,
                        reinterpret_cast<LPARAM>(tab.GetMusicLevel().GetSafeHwnd()));
        EXPECT_EQ(slide->GetMusicLevel(), 1.0);  // not while dragging
        tab.SendMessage(WM_HSCROLL, TB_ENDTRACK,
                        reinterpret_cast<LPARAM>(tab.GetMusicLevel().GetSafeHwnd()));
        EXPECT_DOUBLE_EQ(slide->GetMusicLevel(), 0.3);
        Click(tab.GetFades());
        Click(tab.GetRamps());
        Click(tab.GetPlayThrough());
        const double fade = GetSettingFloat("AudioFade", 4.0f);
        EXPECT_EQ(slide->GetSoundFade(TRUE), fade);
        EXPECT_EQ(slide->GetSoundFade(FALSE), fade);
        EXPECT_EQ(slide->GetMusicRamp(TRUE), fade);
        EXPECT_TRUE(slide->GetSoundPlayThrough());

        // Clearing the sound: the preview goes silent and the note shows.
        CCtrlSlidePreview& preview = sheet.GetMainPage().GetPreview();
        EXPECT_EQ(preview.GetSoundCopy().GetPath(), wav);
        tab.GetSelector().Clear();
        Settle();
        EXPECT_TRUE(slide->GetSound(nullptr).IsEmpty());
        EXPECT_TRUE(preview.GetSoundCopy().IsEmpty());
        EXPECT_TRUE(tab.GetNoSoundLabel().IsWindowVisible());
        EXPECT_FALSE(tab.GetVolume().IsWindowVisible());
        // Copying the tab to the next slide copies the values.
        tab.GetSelector().SetTrack(&slide->GetSound(nullptr), TRUE);
        slide->GetSound(nullptr).SetFile(wav, TRUE);
        tab.Apply(list.at(1));
    });
    CSlide* other = list.at(1);
    EXPECT_EQ(other->GetSound(nullptr).GetPath(), wav);
    EXPECT_NE(&other->GetSound(nullptr), &slide->GetSound(nullptr));
    EXPECT_DOUBLE_EQ(other->GetSoundOffset(), -0.5);
    EXPECT_DOUBLE_EQ(other->GetMusicLevel(), 0.3);
    EXPECT_TRUE(other->GetSoundPlayThrough());
}

// Tab reaches the controls of both tabs, the selector's among them.
TEST_F(PicConfII, TabReachesEveryControl) {
    const std::string wav = Wav("tone.wav", 2);
    SlideList list;
    CSlide* slide = list.Add(picture);
    slide->GetSound(nullptr).SetFile(wav, TRUE);
    auto walk = [](CWnd& from) {
        from.SetFocus();
        std::vector<CWnd*> seen;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(CWnd::GetFocus());
        }
        return seen;
    };
    auto has = [](const std::vector<CWnd*>& seen, CWnd* w) {
        return std::find(seen.begin(), seen.end(), w) != seen.end();
    };
    Run<CDlgPicConfPage_Aud>(slide, [&](CDlgPicConf&, CDlgPicConfPage_Aud& tab) {
        const auto seen = walk(tab.GetVolume());
        EXPECT_TRUE(has(seen, &tab.GetSelector().GetPlayButton()));
        EXPECT_TRUE(has(seen, &tab.GetSelector().GetPathField()));
        EXPECT_TRUE(has(seen, &tab.GetOffset()));
        EXPECT_TRUE(has(seen, &tab.GetPlayThrough()));
        EXPECT_TRUE(has(seen, &tab.GetMusicLevel()));
        EXPECT_TRUE(has(seen, &tab.GetRamps()));
    });
    Run<CDlgPicConfPage_Eff>(slide, [&](CDlgPicConf&, CDlgPicConfPage_Eff& tab) {
        const auto seen = walk(tab.GetPictureTime());
        EXPECT_TRUE(has(seen, &tab.GetEffect()));
        EXPECT_TRUE(has(seen, &tab.GetSettingsButton()));
        EXPECT_TRUE(has(seen, &tab.GetTransitionTime()));
    });
}

// Dragging a level slider shows its position in a tip beside the thumb.
TEST_F(PicConfII, LevelSlidersShowTheirPositionWhileDragged) {
    const std::string wav = Wav("tone.wav", 2);
    SlideList list;
    CSlide* slide = list.Add(picture);
    slide->GetSound(nullptr).SetFile(wav, TRUE);
    slide->SetSoundVolume(0.4);
    Run<CDlgPicConfPage_Aud>(slide, [&](CDlgPicConf&, CDlgPicConfPage_Aud& tab) {
        for (CCtrlSlider* slider : {&tab.GetVolume(), &tab.GetMusicLevel()}) {
            RECT thumb;
            slider->GetThumbRect(&thumb);
            QWidget* w = slider->GetWidget();
            const QPoint at((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
            QTest::mousePress(w, Qt::LeftButton, {}, at);
            QTest::mouseMove(w, at - QPoint(20, 0));
            Settle();
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text().toStdString(), std::to_string(slider->GetPos()));
            QTest::mouseRelease(w, Qt::LeftButton, {}, at - QPoint(20, 0));
            Settle();
            EXPECT_FALSE(QToolTip::isVisible());
        }
        EXPECT_LT(slide->GetSoundVolume(), 0.4);
    });
}

// A video slide's sound is its clip's: the path shows the clip's note,
// offset and play-through are off and show 0 and clear, and clearing a file
// chosen for the slide brings the clip's sound back.
TEST_F(PicConfII, SoundTabOfAVideoClip) {
    const std::string clip = Clip("sounding.mp4", true), wav = Wav("tone.wav", 2);
    SlideList list;
    CSlide* slide = list.AddVideo(clip);
    slide->SetSoundOffset(5);
    slide->SetSoundPlayThrough(TRUE);
    Run<CDlgPicConfPage_Aud>(slide, [&](CDlgPicConf& sheet, CDlgPicConfPage_Aud& tab) {
        EXPECT_FALSE(tab.GetSelector().IsOwn());
        EXPECT_EQ(tab.GetSelector().GetPathField().GetWindowText(), "(Sound of the Video)");
        EXPECT_TRUE(tab.GetOffset().IsWindowVisible());
        EXPECT_FALSE(tab.GetOffset().IsWindowEnabled());
        EXPECT_FALSE(tab.GetPlayThrough().IsWindowEnabled());
        EXPECT_EQ(tab.GetOffset().GetValue(), 0.0);
        EXPECT_EQ(tab.GetPlayThrough().GetCheck(), BST_UNCHECKED);
        EXPECT_EQ(sheet.GetMainPage().GetPreview().GetSoundCopy().GetPath(), clip);
        KeepPicture(sheet, "PicConfII.SoundTabOfAVideoClip", "clip_sound");
        // A file of the slide's own, then cleared: the clip's sound returns.
        slide->GetSound(nullptr).SetFile(wav, TRUE);
        tab.Load();
        EXPECT_TRUE(tab.GetSelector().IsOwn());
        EXPECT_TRUE(tab.GetOffset().IsWindowEnabled());
        tab.GetSelector().Clear();
        Settle();
        EXPECT_FALSE(tab.GetSelector().IsOwn());
        int own = -1;
        EXPECT_EQ(slide->GetSound(&own).GetPath(), clip);
        EXPECT_EQ(own, 0);
        EXPECT_EQ(sheet.GetMainPage().GetPreview().GetSoundCopy().GetPath(), clip);
    });
}

// Fitting the slide to its sound makes the picture time what the sound
// leaves after the transitions, and the preview as long as the sound; a
// sound shorter than the transitions is refused with a warning.
TEST_F(PicConfII, FitTheSlideToItsSound) {
    const std::string wav = Wav("tone.wav", 2);
    struct Case {
        double transition;
        bool fits;
    } cases[] = {{0.5, true}, {3.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transition);
        SlideList list;
        CSlide* slide = list.Add(picture);
        slide->GetSound(nullptr).SetFile(wav, TRUE);
        slide->SetTransitionTime(c.transition);
        slide->SetPictureTime(6);
        std::string warned;
        CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
            warned = box.GetText();
            return IDOK;
        });
        Run<CDlgPicConfPage_Aud>(slide, [&](CDlgPicConf& sheet, CDlgPicConfPage_Aud& tab) {
            tab.GetSelector().SendMessage(WM_COMMAND, CDlgPicConfPage_Aud::XCtrlAudioSel::kFitSlide,
                                          0);
            Settle();
            const int frames = sheet.GetMainPage().GetPreview().GetFrameCount();
            EXPECT_EQ(frames, c.fits ? 40 : int(20 * (6 + c.transition) + 0.5));
        });
        double p = 0;
        slide->GetTimes(&p, nullptr, nullptr);
        EXPECT_NEAR(p, c.fits ? 2.0 - c.transition : 6.0, 0.01);
        EXPECT_EQ(warned.empty(), c.fits);
    }
}

}  // namespace
