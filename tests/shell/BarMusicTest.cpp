// The music bar on Qt's offscreen platform beside an album page, sound on
// the silent device: adding, removing and reordering tracks, trimming,
// fades, loop, volume, normalisation, silences and the three commands that
// fit slide times to the music, each reaching the album with an undo step.
#include <QApplication>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Menu.h"
#include "platform/win/Registry.h"
#include "services/Settings.h"
#include "shell/BarMusic.h"
#include "shell/PanelMgr.h"
#include "tests/core/model/SoundFixtures.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;

namespace {

// Update passes one of these to both panels. The tests send the first after editing the project or
// undoing, and the second after making another album current.
constexpr LPARAM kHintProject = 0, kHintAlbumChanged = 0x2100;

// One message box as the seam in SetUp saw it. Only the icon bits of its type are kept, so a test
// can compare them without knowing which buttons the box had.
struct Box {
    std::string text;
    UINT icon;
};

// Runs the event loop for the full ms, even when nothing is left to do. Tests use it to let a
// deferred effect happen, or to give an unwanted one time to show.
void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(1);
    }
}

// Polls done about every 2 ms and tests it before the deadline, so a condition that already holds
// returns without pumping, and one met during the last pump still counts. On a timeout it only
// returns false, so callers wrap it in ASSERT_TRUE.
template <class F>
bool PumpUntil(F done, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump(2);
    }
    return true;
}

// A document with one current album, the slide panel and the music bar as sibling windows in one
// top window. Tests change the album directly or through the bar, then read the result from the
// album, the list and the undo count.
struct MusicBar : ::testing::Test {
    CMainDoc doc{TRUE};
    CWnd top;
    CPanelMgr host;
    CBarMusic bar;
    TempDir dir{"pxvn-barmusic"};
    std::vector<Box> boxes;

    // The variables are set before the document and the windows exist, and the last argument 1
    // replaces any value inherited from the environment.
    void SetUp() override {
        ::setenv("PIXVANE_SOUND", "silent", 1);
        ::setenv("PIXVANE_BURN_DRIVES", "", 1);
        RegisterModelClasses();
        doc.OnNewDocument();
        CProject* project = doc.GetProject();
        // Album() looks up this same album, so it has to be the current one for the bar to show
        // what the helpers change.
        project->SetCurrentAlbum(project->GetGroup(0)->GetAlbum(0));
        // The top window comes first because it is the parent of the other two. The slide panel
        // takes the upper 300 pixels and the bar the 240 below.
        ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 800, 560}, nullptr, 0));
        ASSERT_TRUE(host.Create(RECT{0, 0, 780, 300}, &top, 4000));
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 300, 780, 540}, &top, 4162));
        Update(kHintProject);
        // The cell editor ends when the focus goes back to the list.
        QApplication::setActiveWindow(top.GetWidget());
        // Each box is recorded and answered with yes, so none waits for a user. The lambda holds
        // this, which is why TearDown has to remove it.
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            boxes.push_back({box.GetText(), box.GetType() & MB_ICONMASK});
            return IDYES;
        });
    }
    // The seams are static and outlive the test, while their lambdas refer to the fixture or to
    // locals of a test body that has already returned. They are cleared before the windows go, and
    // the child windows go before their parent.
    void TearDown() override {
        CBarMusic::SetDialogSeam(nullptr);
        CMenu::SetTestSeam(nullptr);
        CCtrlMsgBox::SetTestSeam(nullptr);
        bar.DestroyWindow();
        host.DestroyWindow();
        top.DestroyWindow();
    }
    // Looks the album up on each call, so no pointer has to survive an undo that restores the
    // project. It stays the first group's first album even while a test has another one current.
    CAlbum* Album() { return doc.GetProject()->GetGroup(0)->GetAlbum(0); }
    // The view whose slide selection the fitting commands work with. It is dereferenced unchecked,
    // so it may be used only once SetUp has created the panel.
    CPanelMainList& V() { return *host.GetMainPage().GetCurrentView(); }
    void Update(LPARAM hint) {
        host.OnUpdate(hint, nullptr);
        bar.OnUpdate(hint, nullptr);
    }
    // A WAV at 8000 Hz: a tone between from and to, silence elsewhere.
    std::string Wav(const std::string& name, double seconds, double from = 0, double to = -1) {
        // A negative end means the whole file, so Wav("a.wav", 1) is one second of tone, while
        // Wav("quiet.wav", 4, 1, 3) has a silent second on each side of two audible ones.
        if (to < 0)
            to = seconds;
        std::vector<std::int16_t> samples(size_t(seconds * 8000), 0);
        // The sign flips every 4 samples, a square wave of 1000 Hz at this rate. For a tone from 1
        // s to 3 s the loop fills samples 8000 to 23999. The second condition stops an end beyond
        // the file from writing past the vector.
        for (size_t i = size_t(from * 8000); i < size_t(to * 8000) && i < samples.size(); ++i)
            samples[i] = std::int16_t((i / 4) % 2 ? 12000 : -12000);
        const std::string path = (dir / name).string();
        pixvane::test::WriteFileBytes(path, pixvane::test::PcmWav(samples));
        return path;
    }
    // Appends to the album directly, without the bar, and then refreshes both panels. An empty
    // path adds a silence. A failing ASSERT leaves only this helper: the refresh is skipped, but
    // the calling test goes on.
    void AddMusic(std::initializer_list<std::string> paths) {
        for (const std::string& path : paths) {
            if (path.empty()) {
                CMusicFile silence;
                silence.SetFile("", TRUE);
                Album()->InsertMusic(silence, -1);
            } else {
                ASSERT_TRUE(Album()->InsertMusicFile(path, -1)) << path;
            }
        }
        Album()->NotifyOwner();
        Update(kHintProject);
    }
    // The album's tracks by file stem, "-" for a silence.
    std::string Tracks() {
        // The comma goes before every entry except the first: a.wav, a silence and d.wav give
        // "a,-,d", and an album without music gives an empty string.
        std::string out;
        for (const CMusicFile& track : Album()->GetMusicList())
            out += (out.empty() ? "" : ",") +
                   (track.IsEmpty() ? std::string("-") : fs::path(track.GetPath()).stem().string());
        return out;
    }
    // Item -1 stands for all rows, so the earlier selection is dropped first and Select({}) leaves
    // nothing selected.
    void Select(std::initializer_list<int> items) {
        CListCtrl& list = bar.GetList();
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int i : items)
            list.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    void SelectSlides(std::initializer_list<int> items) {
        for (int i = 0; i < V().GetCount(); ++i)
            V().SetSelected(i, FALSE);
        for (int i : items)
            V().SetSelected(i, TRUE);
    }
    // The undo history starts again from the project as it is, so that the
    // steps of a command can be counted under the history's limit.
    size_t Mark() {
        // Call this after the setup and directly before the command under test, since earlier
        // steps are forgotten. The returned count is the baseline: one more means one recorded
        // step, the same number means none.
        doc.ClearAll();
        doc.PushSnapshot();
        return doc.GetUndoCount();
    }
    // SendMessage returns only after the bar has handled the command, so callers can check the
    // album at once.
    void Run(UINT command) { bar.SendMessage(WM_COMMAND, command, 0); }
    // The point lies close to the corner so that it also hits the check boxes, which are only 15
    // by 20 pixels.
    void Click(CWnd& button) {
        QTest::mouseClick(button.GetWidget(), Qt::LeftButton, {}, QPoint(6, 6));
    }
    // Undoes the last step: exactly one was recorded since undoCount, and
    // the album's music is as it was.
    void ExpectOneUndoBackTo(size_t undoCount, const std::string& before) {
        // The comparison goes through Tracks, so it covers the tracks' names and order but not
        // trims, flags or lengths. The album is left in the undone state, and whatever follows in
        // the test starts from there.
        EXPECT_EQ(doc.GetUndoCount(), undoCount + 1);
        doc.OnEditUndo();
        Update(kHintProject);
        EXPECT_EQ(Tracks(), before);
    }
    // An album of pictures (p seconds, transitions t, closing c); the
    // slides named in videos hold a video clip.
    void MakeSlides(int count, const std::vector<int>& videos = {}, double p = 5, double t = 2,
                    double c = 2) {
        CAlbum* album = Album();
        // Old slides go first, so that the table-driven test can build a new album for each case
        // within one fixture.
        album->DeleteAllSlides();
        const CVideo clip("/v/clip.mp4");
        for (int i = 0; i < count; ++i) {
            const bool video = std::find(videos.begin(), videos.end(), i) != videos.end();
            CSlide* slide =
                video ? album->InsertItemAsSlide(&clip, -1)
                      : album->InsertPictureFile("/pics/" + std::to_string(i) + ".jpg", -1);
            ASSERT_NE(slide, nullptr);
            // The times are set on videos too, so the sums do not depend on the clip. Three slides
            // with the defaults last 3 * (5 + 2) + 2 = 23 s, the last 2 being the closing
            // transition.
            slide->SetPictureTime(p);
            slide->SetTransitionTime(t);
        }
        album->SetTransition(nullptr, &c);
        album->NotifyOwner();
        Update(kHintProject);
    }
    // Silences of the given lengths as the album's music.
    void MakeSilences(const std::vector<double>& lengths) {
        // Replaces all the music. Silences take their length as given, so sums such as 20 + 26 =
        // 46 s are exact and no sound file is needed.
        Album()->RemoveAllMusic();
        for (double length : lengths) {
            CMusicFile silence;
            silence.SetFile("", TRUE);
            silence.SetLength(length);
            Album()->InsertMusic(silence, -1);
        }
        Album()->NotifyOwner();
        Update(kHintProject);
    }
    // Lists picture time and transition time for each slide in order, then the closing transition:
    // 2n + 1 values for n slides, and a single one for an album without slides.
    std::vector<double> Times() {
        std::vector<double> times;
        for (int i = 0; i < Album()->GetSlideCount(); ++i) {
            double p = 0, t = 0;
            Album()->GetSlide(i)->GetTimes(&p, &t, nullptr);
            times.push_back(p);
            times.push_back(t);
        }
        double c = 0;
        Album()->GetTransition(nullptr, &c);
        times.push_back(c);
        return times;
    }
    // Sends the bar the notification a list gives its parent before painting a row, and returns
    // the colours the bar filled in. Nothing has to be painted or read back from the screen.
    COLORREF RowColour(int item, COLORREF* text) {
        NMLVCUSTOMDRAW cd{};
        cd.nmcd.hdr = NMHDR{bar.GetList().GetSafeHwnd(), CBarMusic::kListId, NM_CUSTOMDRAW};
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
        // Start values that the bar's own colours do not use: a background still 2 afterwards
        // means that the bar left it alone, which is what the silence row is expected to show.
        cd.clrText = 1;
        cd.clrTextBk = 2;
        bar.SendMessage(WM_NOTIFY, CBarMusic::kListId, reinterpret_cast<LPARAM>(&cd));
        *text = cd.clrText;
        return cd.clrTextBk;
    }
    // The centre of a cell in the list's own coordinates, as the simulated mouse events need it.
    QPoint Cell(int item, int column) {
        RECT r{};
        bar.GetList().GetSubItemRect(item, column, LVIR_BOUNDS, &r);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(MusicBar, AddedAndDroppedFilesAreAppendedInOrderAndNonAudioIsReportedByName) {
    AddMusic({Wav("a.wav", 1)});
    const std::string b = Wav("b.wav", 2), c = Wav("c.wav", 3), bad = (dir / "bad.wav").string();
    pixvane::test::WriteFileBytes(bad, "not a sound");
    const std::string text = (dir / "notes.txt").string();
    pixvane::test::WriteFileBytes(text, "not music either");

    size_t undo = Mark();
    // The unreadable file stands between two good ones, so giving up at the first failure would
    // lose c.wav. Two files are refused, yet only one box is expected.
    bar.AddFiles({b, bad, c, text});
    EXPECT_EQ(Tracks(), "a,b,c");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(bad), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].icon, UINT(MB_ICONERROR));
    // Start times are the lengths above.
    CListCtrl& list = bar.GetList();
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(2, 0), "c.wav");
    // b.wav and a.wav come before it, so c.wav starts at 1 + 2 = 3 s. It lasts 3 s itself, which
    // makes 6 s in total for the label below.
    EXPECT_EQ(list.GetItemText(2, 1), "00:03");
    EXPECT_EQ(list.GetItemText(2, 2), "00:03");
    EXPECT_EQ(bar.GetMusicLengthLabel().GetWindowText(), "Music: 00:06");
    // A row's tip is its track's path.
    QTest::mouseMove(list.GetWidget(), Cell(1, 0));
    EXPECT_EQ(list.GetWidget()->toolTip().toStdString(), b);
    ExpectOneUndoBackTo(undo, "a");

    // Dropped: folders and missing paths are passed over.
    undo = Mark();
    // c comes before b here, so the expected "a,c,b" shows that the order of the drop is kept and
    // not sorted by name.
    HGLOBAL drop = pixvane::ui::MakeDropFiles({c, dir.str(), (dir / "gone.wav").string(), b},
                                              POINT{10, 10}, FALSE);
    ASSERT_NE(drop, nullptr);
    bar.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    EXPECT_EQ(Tracks(), "a,c,b");
    ExpectOneUndoBackTo(undo, "a");
}

TEST_F(MusicBar, RemovingThePlayingTrackStopsPlaybackAndRemovingAnotherDoesNot) {
    // Six seconds keep the first track playing while the rows and the removal are checked. The
    // silence in the third row is needed for its grey text.
    AddMusic({Wav("a.wav", 6), Wav("b.wav", 6), "", Wav("d.wav", 6)});
    Select({0});
    Click(bar.GetPlayButton());
    // Playback does not have to begin within the click, so the button's state is waited for.
    ASSERT_TRUE(PumpUntil([&] { return bar.GetPlayButton().IsPlaying(); }));
    EXPECT_EQ(fs::path(bar.GetPlayingCopy().GetPath()).stem(), "a");

    // Rows: the one playing in yellow, the others by index, a silence grey.
    const struct {
        // The background 2 expected for the silence is the start value from RowColour, so only its
        // text colour is set by the bar.
        int item;
        COLORREF back, text;
    } rows[] = {
        {0, RGB(255, 255, 0), RGB(0, 0, 0)},
        {1, RGB(229, 246, 224), RGB(0, 0, 0)},
        {2, 2, RGB(136, 136, 136)},
        {3, RGB(252, 228, 228), RGB(0, 0, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        COLORREF text = 0;
        EXPECT_EQ(RowColour(row.item, &text), row.back);
        EXPECT_EQ(text, row.text);
    }

    size_t undo = Mark();
    // Moving the selection away from the playing track must not stop it either, as the check after
    // the removal would show.
    Select({1});
    bar.RemoveSelected();
    EXPECT_EQ(Tracks(), "a,-,d");
    EXPECT_TRUE(bar.GetPlayButton().IsPlaying());
    ExpectOneUndoBackTo(undo, "a,b,-,d");
    // The project restored by the undo stopped it.
    EXPECT_FALSE(bar.GetPlayButton().IsPlaying());
    Select({0});
    Click(bar.GetPlayButton());
    ASSERT_TRUE(PumpUntil([&] { return bar.GetPlayButton().IsPlaying(); }));

    undo = Mark();
    Select({0});
    bar.RemoveSelected();
    EXPECT_EQ(Tracks(), "b,-,d");
    EXPECT_FALSE(bar.GetPlayButton().IsPlaying());
    // The button changes at once, but the played copy may be let go only after events have run, so
    // this is waited for.
    ASSERT_TRUE(PumpUntil([&] { return bar.GetPlayingCopy().GetPath().empty(); }));

    // Nothing selected, or a silence: the button does not play.
    for (int item : {-1, 1}) {
        // The tracks are now b, a silence and d, so index 1 is the silence, and -1 leaves the
        // selection empty. The 50 ms pump gives a wrongly started playback time to appear.
        Select({});
        if (item >= 0)
            Select({item});
        Click(bar.GetPlayButton());
        Pump(50);
        EXPECT_FALSE(bar.GetPlayButton().IsPlaying()) << item;
    }
}

TEST_F(MusicBar, TheOrderDraggedInTheListIsTheAlbumsOrder) {
    AddMusic({Wav("a.wav", 1), Wav("b.wav", 1), Wav("c.wav", 1)});
    CListCtrl& list = bar.GetList();
    RECT last{};
    list.GetItemRect(2, &last, LVIR_BOUNDS);
    Select({0});
    const size_t undo = Mark();
    QWidget* w = list.GetWidget();
    // The drop point lies 20 pixels below the last row, which puts the dragged track behind all
    // the others.
    const QPoint from = Cell(0, 0), to(60, last.bottom + 20);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, from + QPoint(0, 6));
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    // The list may report the new order only after the release has been handled, so the album is
    // polled. Track a then starts after two tracks of 1 s each.
    ASSERT_TRUE(PumpUntil([&] { return Tracks() == "b,c,a"; })) << Tracks();
    EXPECT_EQ(list.GetItemText(2, 1), "00:02");
    ExpectOneUndoBackTo(undo, "a,b,c");
}

TEST_F(MusicBar, TheTrimDialogsResultReachesTheTrackOnlyOnOkAndForTheSameList) {
    AddMusic({Wav("a.wav", 4), Wav("b.wav", 4)});
    // The dialog marks 1 s to 3 s and fades of 0.5 s and 0.25 s.
    auto marking = [](CMusicFile* clip, INT_PTR answer) {
        // EXPECT does not end the lambda, so a null clip needs its own return before it is used.
        // ASSERT cannot be used here because the lambda returns a value.
        EXPECT_NE(clip, nullptr);
        if (!clip)
            return INT_PTR(IDCANCEL);
        // The arguments are start and length: 2 s from 1 s on, which is the range from 1 s to 3 s.
        clip->SetRange(1, 2);
        clip->SetFade(TRUE, 0.5);
        clip->SetFade(FALSE, 0.25);
        return answer;
    };
    int runs = 0;
    // The seam takes the place of running the dialog, and its return value counts as the dialog's
    // answer. The clip is marked before the cancel, so the unchanged undo count shows that marks
    // alone record nothing.
    CBarMusic::SetDialogSeam([&](CDialog&, CMusicFile* clip) {
        ++runs;
        return marking(clip, IDCANCEL);
    });
    Select({1});
    size_t undo = Mark();
    Run(CBarMusic::kTrimDialogCmd);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(doc.GetUndoCount(), undo);

    CBarMusic::SetDialogSeam([&](CDialog&, CMusicFile* clip) { return marking(clip, IDOK); });
    Run(CBarMusic::kTrimDialogCmd);
    // Read from the album after the command, not from the clip the dialog was given, so this
    // proves that the result was carried over.
    const CMusicFile& b = Album()->GetMusicList()[1];
    double start = 0, length = 0;
    b.GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 1);
    EXPECT_DOUBLE_EQ(length, 2);
    EXPECT_DOUBLE_EQ(b.GetFade(TRUE), 0.5);
    EXPECT_DOUBLE_EQ(b.GetFade(FALSE), 0.25);
    EXPECT_EQ(bar.GetList().GetItemText(1, 2), "00:02 trimmed ");
    EXPECT_EQ(doc.GetUndoCount(), undo + 1);

    // A double click on an item opens it too; a list rebuilt while the
    // dialog runs (another album, an undo) takes nothing from it.
    undo = Mark();
    CBarMusic::SetDialogSeam([&](CDialog&, CMusicFile* clip) {
        ++runs;
        // Rebuilds the list while the dialog is still open. The album is in fact the same, yet the
        // OK that follows must be dropped, because the row it was opened for belongs to the old
        // list.
        Update(kHintAlbumChanged);
        return marking(clip, IDOK);
    });
    runs = 0;
    QTest::mouseDClick(bar.GetList().GetWidget(), Qt::LeftButton, {}, Cell(0, 0));
    EXPECT_EQ(runs, 1);
    double aLength = 0;
    Album()->GetMusicList()[0].GetTrim(nullptr, &aLength);
    EXPECT_LT(aLength, 0);  // still the whole file
    EXPECT_EQ(doc.GetUndoCount(), undo);

    Select({});
    boxes.clear();
    Run(CBarMusic::kTrimDialogCmd);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, UINT(MB_ICONWARNING));
}

TEST_F(MusicBar, TrimmingSilenceKeepsTheAudiblePartOfTheSelectedTracks) {
    AddMusic({Wav("quiet.wav", 4, 1, 3), Wav("other.wav", 4, 1, 3)});
    Select({0});
    const size_t undo = Mark();
    Run(CBarMusic::kTrimSilenceCmd);
    double start = 0, length = 0;
    Album()->GetMusicList()[0].GetTrim(&start, &length);
    // The tolerance is 80 samples at 8000 Hz, which leaves room for how exactly the edges of the
    // tone are found.
    EXPECT_NEAR(start, 1, 0.01);
    EXPECT_NEAR(length, 2, 0.01);
    // The second file has the same silences but was not selected. A negative length means that it
    // is still untrimmed.
    Album()->GetMusicList()[1].GetTrim(nullptr, &length);
    EXPECT_LT(length, 0);
    EXPECT_EQ(doc.GetUndoCount(), undo + 1);

    Select({});
    Run(CBarMusic::kTrimSilenceCmd);
    // The list of boxes was not cleared before, so a count of one also shows that the successful
    // trim above brought up no box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Select one or more tracks first.");
}

TEST_F(MusicBar, TheBoxesAndTheSliderSetTheAlbumsMusicFlagsFadesAndVolume) {
    AddMusic({Wav("a.wav", 1)});
    // The fraction is deliberate: the fades below are expected to be 4, where rounding a half up
    // would give 5.
    ASSERT_TRUE(WriteSettingFloat("AudioFade", 4.5f));
    // The loop box starts ticked: a new album loops its music.
    EXPECT_TRUE(bar.GetCheckBox(CBarMusic::kLoopId).GetCheck());
    // Each box has its tip over the whole box.
    const struct {
        UINT box;
        const char* tip;
    } tips[] = {{CBarMusic::kNormaliseId, "Play every track equally loud"},
                {CBarMusic::kFadeInId, "Fade the music in at the start of the album"},
                {CBarMusic::kFadeOutId, "Fade the music out at the end of the album"},
                {CBarMusic::kLoopId, "Repeat the music until the album ends"}};
    for (const auto& t : tips) {
        std::string text;
        RECT r{};
        ASSERT_TRUE(bar.GetToolTips().GetToolInfo(&bar.GetCheckBox(t.box), t.box, &text, &r));
        EXPECT_EQ(text, t.tip);
        EXPECT_EQ(r.right - r.left, 15);
        EXPECT_EQ(r.bottom - r.top, 20);
    }
    const struct {
        // The rows build on each other, each starting from the flags the last one left. The fade
        // flag covers both directions: unticking the fade-in leaves it set because the fade-out is
        // still on, and only the last row clears it.
        UINT box;
        int flags, fadeIn, fadeOut;
    } steps[] = {
        {CBarMusic::kFadeInId, ALBUM_MUSIC_LOOP | ALBUM_MUSIC_FADE, 4, 0},
        {CBarMusic::kFadeOutId, ALBUM_MUSIC_LOOP | ALBUM_MUSIC_FADE, 4, 4},
        {CBarMusic::kLoopId, ALBUM_MUSIC_FADE, 4, 4},
        {CBarMusic::kNormaliseId, ALBUM_MUSIC_FADE | ALBUM_MUSIC_NORMALIZE, 4, 4},
        {CBarMusic::kFadeInId, ALBUM_MUSIC_FADE | ALBUM_MUSIC_NORMALIZE, 0, 4},
        {CBarMusic::kFadeOutId, ALBUM_MUSIC_NORMALIZE, 0, 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.box);
        const size_t undo = Mark();
        Click(bar.GetCheckBox(step.box));
        EXPECT_EQ(Album()->GetMusicFlags(), step.flags);
        // Without the flag the two fade lengths are not compared, so the numbers in the last row
        // of the table are not checked.
        if (step.flags & ALBUM_MUSIC_FADE) {
            EXPECT_EQ(Album()->GetMusicFade(TRUE), step.fadeIn);
            EXPECT_EQ(Album()->GetMusicFade(FALSE), step.fadeOut);
        }
        EXPECT_EQ(doc.GetUndoCount(), undo + 1);
    }
    // Shown again as the album has it.
    Update(kHintProject);
    EXPECT_FALSE(bar.GetCheckBox(CBarMusic::kLoopId).GetCheck());
    EXPECT_TRUE(bar.GetCheckBox(CBarMusic::kNormaliseId).GetCheck());

    const size_t undo = Mark();
    // The position is set and the scroll message sent by hand, both with 35, so the result is the
    // same whichever of them the bar reads.
    bar.GetVolumeSlider().SetPos(35);
    bar.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 35),
                    reinterpret_cast<LPARAM>(bar.GetVolumeSlider().GetSafeHwnd()));
    EXPECT_EQ(Album()->GetMusicVolume(), 35);
    EXPECT_EQ(bar.GetVolumeLabel().GetWindowText(), "Volume: 35");
    EXPECT_EQ(doc.GetUndoCount(), undo + 1);
}

TEST_F(MusicBar, NormalisationForAllReachesEveryTrackAndEverySlidesOwnSound) {
    // This has to come before the slide gets its sound, since it deletes all slides. Slide 0 stays
    // without a sound of its own.
    MakeSlides(2);
    CMusicFile& own = Album()->GetSlide(1)->GetSound(nullptr);
    own.SetFile(Wav("voice.wav", 1), TRUE);
    AddMusic({Wav("a.wav", 1), Wav("b.wav", 1)});
    // The order matters: the second command clears what the first has set, so both directions are
    // seen to change something.
    for (UINT command : {CBarMusic::kNormaliseAllCmd, CBarMusic::kNormaliseNoneCmd}) {
        SCOPED_TRACE(command);
        const BOOL on = command == CBarMusic::kNormaliseAllCmd;
        const size_t undo = Mark();
        Run(command);
        for (const CMusicFile& track : Album()->GetMusicList())
            EXPECT_EQ(track.GetNormalize(), on);
        EXPECT_EQ(Album()->GetSlide(1)->GetSound(nullptr).GetNormalize(), on);
        EXPECT_EQ(doc.GetUndoCount(), undo + 1);
        // A later change written from the list keeps the tracks' flag.
        Click(bar.GetCheckBox(CBarMusic::kLoopId));
        EXPECT_EQ(Album()->GetMusicList()[0].GetNormalize(), on);
    }
}

// Each case builds an album with 5 s pictures and 2 s transitions, runs one command and compares
// all the times. In the first case 23 s of slides meet 46 s of music, so every time doubles.
TEST_F(MusicBar, FittingScalesTheAdjustableTimesToTheMusic) {
    struct Case {
        const char* what;
        int slides;
        std::vector<int> videos;
        // Lengths of silences that serve as the album's music, in list order.
        std::vector<double> music;
        UINT command;
        // Zero-based indices. Fitting the selection uses slides 0 and 1, 14 s together, and tracks
        // of 10 and 14 s, a factor of 24 / 14. Slide 2 and the closing transition keep their
        // times. If the last slide is selected, the closing transition scales with it: 5 + 2 + 2 =
        // 9 s become 18.
        std::vector<int> selectedSlides, selectedTracks;
        // In a case with a warning these are the times from MakeSlides, since a refused command
        // must leave the album alone.
        std::vector<double> times;  // p, t per slide, then the closing one
        const char* warning;        // nullptr: none
    };
    // Slide 1 is the video. Its 5 s, its own transition and that of slide 2 stay, 9 s in all. The
    // other times add up to 5 + 2 + 5 + 2 = 14 s and share the remaining 37 s, so a picture gets 5
    // * 37 / 14, about 13.2 s.
    const double k = 37.0 / 14;  // (46 - 9) / 14 with a video in the middle
    // With 8 s of music the 9 fixed seconds do not fit, hence the warning. Squeezing 14 s into 0.1
    // s would leave pictures of about 0.036 s, which is refused as well. To start track 1 with
    // slide 3, the three slides before it, 21 s, shrink to the 10 s of track 0, a factor of 10 /
    // 21; slide 3 itself keeps its times.
    const Case cases[] = {
        {"23 s of slides to 46 s of music",
         3,
         {},
         {20, 26},
         CBarMusic::kFitAlbumCmd,
         {},
         {},
         {10, 4, 10, 4, 10, 4, 4},
         nullptr},
        {"a video and the transition after it stay",
         3,
         {1},
         {46},
         CBarMusic::kFitAlbumCmd,
         {},
         {},
         {5 * k, 2 * k, 5, 2, 5 * k, 2, 2 * k},
         nullptr},
        {"only videos",
         2,
         {0, 1},
         {46},
         CBarMusic::kFitAlbumCmd,
         {},
         {},
         {5, 2, 5, 2, 2},
         "Every slide of the album is a video, whose time cannot change."},
        {"too short for the video",
         3,
         {1},
         {8},
         CBarMusic::kFitAlbumCmd,
         {},
         {},
         {5, 2, 5, 2, 5, 2, 2},
         "The music is too short for the fixed times of the videos and their transitions."},
        {"no slides: the closing transition takes it all",
         0,
         {},
         {6},
         CBarMusic::kFitAlbumCmd,
         {},
         {},
         {6},
         nullptr},
        {"selected slides to selected tracks",
         3,
         {},
         {10, 14, 30},
         CBarMusic::kFitSelectedCmd,
         {0, 1},
         {0, 1},
         {5 * 24.0 / 14, 2 * 24.0 / 14, 5 * 24.0 / 14, 2 * 24.0 / 14, 5, 2, 2},
         nullptr},
        {"the last slide brings the closing transition",
         3,
         {},
         {18},
         CBarMusic::kFitSelectedCmd,
         {2},
         {0},
         {5, 2, 5, 2, 10, 4, 4},
         nullptr},
        {"no selected picture",
         3,
         {1},
         {18},
         CBarMusic::kFitSelectedCmd,
         {1},
         {0},
         {5, 2, 5, 2, 5, 2, 2},
         "Select at least one picture slide to fit."},
        {"no selected track",
         3,
         {},
         {18},
         CBarMusic::kFitSelectedCmd,
         {1},
         {},
         {5, 2, 5, 2, 5, 2, 2},
         "Select the tracks whose length the slides should fit."},
        {"each time at most a frame",
         3,
         {},
         {0.1},
         CBarMusic::kFitSelectedCmd,
         {0, 1},
         {0},
         {5, 2, 5, 2, 5, 2, 2},
         "The music is too short for the fixed times of the videos and their transitions."},
        {"the second track starts with the fourth slide",
         4,
         {},
         {10, 12, 20},
         CBarMusic::kStartWithSlideCmd,
         {3},
         {1},
         {50.0 / 21, 20.0 / 21, 50.0 / 21, 20.0 / 21, 50.0 / 21, 20.0 / 21, 5, 2, 2},
         nullptr},
        {"no slide selected",
         4,
         {},
         {10, 12},
         CBarMusic::kStartWithSlideCmd,
         {},
         {1},
         {5, 2, 5, 2, 5, 2, 5, 2, 2},
         "Select the slide with which the track should start."},
        {"no track selected",
         4,
         {},
         {10, 12},
         CBarMusic::kStartWithSlideCmd,
         {3},
         {},
         {5, 2, 5, 2, 5, 2, 5, 2, 2},
         "Select the track that should start with the selected slide."},
        {"only a video before it",
         3,
         {0},
         {10, 12},
         CBarMusic::kStartWithSlideCmd,
         {1},
         {1},
         {5, 2, 5, 2, 5, 2, 2},
         "No picture slide before the selected slide has a time that could change."},
        {"the tracks above too short for a video before",
         3,
         {0},
         {3, 12},
         CBarMusic::kStartWithSlideCmd,
         {2},
         {1},
         {5, 2, 5, 2, 5, 2, 2},
         "The tracks above the selected one are too short for the fixed times of the slides "
         "before the selected slide."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        MakeSlides(c.slides, c.videos);
        MakeSilences(c.music);
        // The selections are made after both rebuilds, because each of those refreshes the panels.
        for (int i = 0; i < V().GetCount(); ++i)
            V().SetSelected(i, FALSE);
        for (int i : c.selectedSlides)
            V().SetSelected(i, TRUE);
        CListCtrl& list = bar.GetList();
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int i : c.selectedTracks)
            list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);

        const size_t undo = Mark();
        Run(c.command);
        const std::vector<double> times = Times();
        // The loop below indexes both vectors, so different sizes must end the test here.
        ASSERT_EQ(times.size(), c.times.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.times[i], 1e-9) << "time " << i;
        if (c.warning) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.warning);
            EXPECT_EQ(boxes[0].icon, UINT(MB_ICONWARNING));
            EXPECT_EQ(doc.GetUndoCount(), undo);
        } else {
            // The text is streamed only when the check fails, and then there is a first box to
            // read.
            EXPECT_TRUE(boxes.empty()) << boxes[0].text;
            // Only a change is required here; unlike in the other tests, the number of recorded
            // steps is left open.
            EXPECT_GT(doc.GetUndoCount(), undo);
        }
    }
}

TEST_F(MusicBar, StartingTheFirstTrackWithASlideInsertsASilenceAsLongAsTheSlidesBefore) {
    MakeSlides(4);
    MakeSilences({10, 12});
    bar.GetList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    // Slides 0 and 1 come before the chosen one and last 2 * (5 + 2) = 14 s, the length the new
    // silence must have. No track stands above the first one, so time is added to the music and
    // the slides keep theirs.
    SelectSlides({2});
    const size_t undo = Mark();
    Run(CBarMusic::kStartWithSlideCmd);
    ASSERT_EQ(Album()->GetMusicCount(), 3);
    EXPECT_TRUE(Album()->GetMusicList()[0].IsEmpty());
    EXPECT_DOUBLE_EQ(Album()->GetMusicList()[0].GetLength(), 14);
    EXPECT_EQ(Times(), (std::vector<double>{5, 2, 5, 2, 5, 2, 5, 2, 2}));
    // All tracks here are silences and look alike in Tracks, so the string only shows that their
    // number is back to two.
    ExpectOneUndoBackTo(undo, "-,-");

    // With the first slide chosen there is nothing to wait for.
    bar.GetList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    SelectSlides({0});
    Run(CBarMusic::kStartWithSlideCmd);
    EXPECT_EQ(Album()->GetMusicCount(), 2);
}

TEST_F(MusicBar, ASilenceIsEditedByClickingTwiceOnItsLengthAndZeroChangesNothing) {
    AddMusic({Wav("a.wav", 2)});
    Select({0});
    size_t undo = Mark();
    // The new silence goes in front of the selected track with a length of one minute, so a.wav
    // now starts at 01:00.
    Run(CBarMusic::kInsertSilenceCmd);
    EXPECT_EQ(Tracks(), "-,a");
    EXPECT_EQ(doc.GetUndoCount(), undo + 1);
    CListCtrl& list = bar.GetList();
    EXPECT_EQ(list.GetItemText(0, 0), "(Silence)");
    EXPECT_EQ(list.GetItemText(0, 2), "01:00");
    EXPECT_EQ(list.GetItemText(1, 1), "01:00");
    // Its length editor opened at once; leave it.
    auto* opened = dynamic_cast<CCtrlListEdit*>(list.GetDlgItem(kCellEditorId));
    ASSERT_NE(opened, nullptr);
    QTest::keyClick(opened->GetLineEdit(), Qt::Key_Escape);
    Pump(20);
    ASSERT_EQ(list.GetDlgItem(kCellEditorId), nullptr);

    const struct {
        // The rows depend on their order: 00:30.50 sets 30.5 s and records one step, then the zero
        // must leave that 30.5 in place and record none.
        const char* typed;
        double length;
        size_t steps;
    } edits[] = {{"00:30.50", 30.5, 1}, {"00:00.00", 30.5, 0}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.typed);
        undo = Mark();
        // Row 1 is selected so that the first click on the silence in row 0 merely selects it. If
        // row 0 were selected already, that click could open the editor.
        Select({1});
        QWidget* w = list.GetWidget();
        QTest::mouseClick(w, Qt::LeftButton, {}, Cell(0, 2));
        EXPECT_EQ(list.GetDlgItem(kCellEditorId), nullptr);  // the first click selects
        QTest::mouseClick(w, Qt::LeftButton, {}, Cell(0, 2));
        auto* editor = dynamic_cast<CCtrlListEdit*>(list.GetDlgItem(kCellEditorId));
        ASSERT_NE(editor, nullptr);
        editor->SetWindowText(edit.typed);
        QTest::keyClick(editor->GetLineEdit(), Qt::Key_Return);
        Pump(20);
        EXPECT_DOUBLE_EQ(Album()->GetMusicList()[0].GetLength(), edit.length);
        EXPECT_EQ(doc.GetUndoCount(), undo + edit.steps);
    }
    // A click on a track with a file edits nothing.
    Select({});
    QTest::mouseClick(list.GetWidget(), Qt::LeftButton, {}, Cell(1, 2));
    QTest::mouseClick(list.GetWidget(), Qt::LeftButton, {}, Cell(1, 2));
    EXPECT_EQ(list.GetDlgItem(kCellEditorId), nullptr);
}

TEST_F(MusicBar, MusicForAllAlbumsAfterYesAndTheBarFollowsTheCurrentAlbum) {
    CProject* project = doc.GetProject();
    AddMusic({Wav("a.wav", 1)});
    Click(bar.GetCheckBox(CBarMusic::kNormaliseId));
    CAlbum* other = project->NewGroup(nullptr) ? project->GetAlbum(1) : nullptr;
    // Makes sure the first album is current, whether or not adding a group has changed that.
    if (other)
        project->SetCurrentAlbum(Album());
    ASSERT_NE(other, nullptr);
    Update(kHintProject);
    CWnd& all = *bar.GetDlgItem(CBarMusic::kAllId);
    boxes.clear();
    // The box asks before the other albums' music is replaced, and the seam answers yes. The copy
    // must bring the normalise flag along with the track.
    Click(all);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, UINT(MB_ICONQUESTION));
    ASSERT_EQ(other->GetMusicCount(), 1);
    EXPECT_TRUE(other->GetMusicFlags() & ALBUM_MUSIC_NORMALIZE);

    // Another album made current: its music shows.
    other->RemoveAllMusic();
    project->SetCurrentAlbum(other);
    Update(kHintAlbumChanged);
    EXPECT_EQ(bar.GetList().GetItemCount(), 0);
    project->SetCurrentAlbum(Album());
    Update(kHintAlbumChanged);
    EXPECT_EQ(bar.GetList().GetItemCount(), 1);
    // No current album: the tracks of the last one do not stay on show.
    project->SetCurrentAlbum(nullptr);
    Update(kHintAlbumChanged);
    EXPECT_EQ(bar.GetAlbum(), nullptr);
    EXPECT_EQ(bar.GetList().GetItemCount(), 0);
}

TEST_F(MusicBar, TheMenuButtonOffersTheBarsCommandsAndThePickedOneRuns) {
    std::vector<UINT> offered;
    // No menu opens: the seam collects the commands in menu order, skipping entries with id 0, and
    // what it returns counts as the user's pick. The silence in Tracks at the end shows that the
    // picked command ran.
    CMenu::SetTestSeam([&](const CMenu& menu, POINT) {
        for (const CMenu::Item& item : menu.Items())
            if (item.id != 0)
                offered.push_back(item.id);
        return UINT(CBarMusic::kInsertSilenceCmd);
    });
    Click(bar.GetMenuButton());
    Pump(20);
    EXPECT_EQ(offered,
              (std::vector<UINT>{32816, 32818, 32819, 32820, 32821, 32822, 32976, 33079, 33080}));
    EXPECT_EQ(Tracks(), "-");
}

TEST_F(MusicBar, ATrackWhoseFileIsMissingStaysInTheAlbumThroughTheBarsChanges) {
    CMusicFile missing;
    // No file of this name is ever written. The track is inserted as an object because AddMusic
    // demands that a file can be loaded.
    missing.SetFile((dir / "moved away.mp3").string(), TRUE);
    ASSERT_FALSE(missing.IsValid());
    Album()->InsertMusic(missing, -1);
    AddMusic({Wav("a.wav", 1)});
    EXPECT_EQ(bar.GetList().GetItemCount(), 2);
    // Any change in the bar writes the list's tracks back to the album, and that is where a track
    // without its file could get lost.
    Click(bar.GetCheckBox(CBarMusic::kLoopId));
    EXPECT_EQ(Tracks(), "moved away,a");
    // It does not play.
    Select({0});
    Click(bar.GetPlayButton());
    Pump(50);
    EXPECT_FALSE(bar.GetPlayButton().IsPlaying());
}

}  // namespace
