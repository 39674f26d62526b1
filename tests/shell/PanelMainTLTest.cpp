// The storyboard: its grid's columns and the closing column, the grid's
// order written back into the album, files dropped at the marked column,
// seeking from the grid, playing on the silent device with the grid locked
// meanwhile, and the frame message of a preview of one frame.
#include "shell/PanelMainTL.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListCtrl.h"
#include "services/TaskPause.h"
#include "shell/GridCellImage.h"
#include "tests/editors/PreviewFixtures.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;
using previewtest::PumpUntil;

namespace {

// The album page's stand-in: keeps the notices the storyboard sends it.
class Page : public CWnd {
public:
    std::vector<NMITEMACTIVATE> notices;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_NOTIFY) {
            const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (nm->idFrom == kPanelMainTLId)
                notices.push_back(*reinterpret_cast<const NMITEMACTIVATE*>(lParam));
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

// A document whose album the storyboard shows; pictures by letter, each
// slide 0.5 s with 0.25 s transitions.
struct Scene {
    TempDir dir;
    CMainDoc doc{TRUE};
    Page top;
    CPanelMainTL view;
    explicit Scene(const std::string& letters = "", int width = 900) {
        setenv("PIXVANE_SOUND", "silent", 1);
        RegisterModelClasses();
        doc.OnNewDocument();
        CProject* project = doc.GetProject();
        project->SetCurrentAlbum(project->GetGroup(0)->GetAlbum(0));
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, width, 600}, nullptr, 0));
        EXPECT_TRUE(view.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, width, 600}, &top));
        view.OnUpdate(kHintProject, nullptr);
        for (char c : letters)
            EXPECT_EQ(view.InsertFile(Picture(c), -1, FALSE), 1);
        for (int i = 0; i < view.GetCount(); ++i) {
            view.GetSlide(i, FALSE)->SetPictureTime(0.5);
            view.GetSlide(i, FALSE)->SetTransitionTime(0.25);
        }
        if (!letters.empty()) {
            view.SetEndTransition("", 0.25);
            view.RefreshItems(FALSE);
            view.Refresh();
        }
    }
    ~Scene() {
        view.DestroyWindow();
        top.DestroyWindow();
    }
    std::string Picture(char c) {
        const fs::path file = dir / (std::string(1, c) + ".jpg");
        if (!fs::exists(file)) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((c * 47) % 360, 200, 220));
            image.save(QString::fromStdString(file.string()), "JPEG");
        }
        return file.string();
    }
    CAlbum* Album() const { return view.GetAlbum(); }
    // The album's slides by letter.
    std::string Names() const {
        std::string out;
        for (int i = 0; i < Album()->GetSlideCount(); ++i)
            out += fs::path(Album()->GetSlide(i)->GetMainItemPath()).stem().string();
        return out;
    }
    POINT CellPoint(int col, bool right) {
        RECT r;
        view.GetGrid().GetCellRect(0, col, &r);
        return POINT{right ? r.right - 4 : r.left + 4, (r.top + r.bottom) / 2};
    }
};

// A background task that counts how it is held and let go.
struct Task : CTaskPause {
    int paused = 0;
    void Pause() override { ++paused; }
    void Resume() override { --paused; }
};

void Pump() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

}  // namespace

TEST(PanelMainTL, TheClosingColumnComesAndGoesWithTheSlidesAndIsNoItem) {
    Scene s;
    CTimeLineGrid& grid = s.view.GetGrid();
    EXPECT_EQ(s.view.GetCount(), 0);
    std::string name;
    double seconds = 0;
    EXPECT_FALSE(s.view.GetEndTransition(&name, &seconds));
    const double own = 1.5;
    s.Album()->SetTransition("", &own);
    EXPECT_EQ(s.view.InsertFile(s.Picture('a'), -1, TRUE), 1);
    ASSERT_EQ(grid.GetColumnCount(), 2);
    EXPECT_EQ(s.view.GetCount(), 1);
    auto* end = dynamic_cast<CGridCellEnd*>(grid.GetCell(0, 1));
    ASSERT_NE(end, nullptr);
    EXPECT_DOUBLE_EQ(end->GetEffectSeconds(), 1.5);
    EXPECT_TRUE(end->GetState() & GVIS_READONLY);
    EXPECT_TRUE(s.view.GetEndTransition(&name, &seconds));
    EXPECT_DOUBLE_EQ(seconds, 1.5);
    // New slides go before the closing column, whatever index is asked.
    EXPECT_EQ(s.view.InsertFile(s.Picture('b'), 7, TRUE), 1);
    EXPECT_EQ(s.view.InsertFile(s.Picture('c'), 0, TRUE), 1);
    EXPECT_EQ(s.Names(), "cab");
    EXPECT_EQ(s.view.GetItemText(2), "b.jpg");
    EXPECT_EQ(s.view.GetSlide(3, FALSE), nullptr);

    grid.SelectCell(0, 1);
    grid.SelectCell(0, 3, TRUE);
    EXPECT_EQ(s.view.GetSelectedCount(), 1);
    EXPECT_TRUE(s.view.IsSelected(1));
    EXPECT_FALSE(s.view.IsSelected(9));

    // Right and double clicks on the closing column do nothing; a double
    // click on a slide tells the page in a list view's activation record.
    QWidget* widget = grid.GetWidget();
    const POINT onEnd = s.CellPoint(3, false), onSlide = s.CellPoint(1, false);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(onEnd.x, onEnd.y + 20));
    EXPECT_TRUE(s.top.notices.empty());
    QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(onSlide.x, onSlide.y + 20));
    ASSERT_EQ(s.top.notices.size(), 1u);
    EXPECT_EQ(s.top.notices[0].hdr.code, NM_DBLCLK);
    EXPECT_EQ(s.top.notices[0].hdr.hwndFrom, s.view.GetHwnd());
    EXPECT_EQ(s.top.notices[0].iItem, 1);
    EXPECT_EQ(s.top.notices[0].iSubItem, 0);

    // Deleting the last slide takes the closing column too.
    for (int i = 0; i < 3; ++i)
        s.view.SetSelected(i, TRUE);
    s.view.DeleteSelected();
    EXPECT_EQ(grid.GetColumnCount(), 0);
    EXPECT_EQ(s.view.GetCount(), 0);
    EXPECT_EQ(s.Album()->GetSlideCount(), 0);
}

TEST(PanelMainTL, TimeTextCountsHoursMinutesAndTenths) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00:00.0"},
                 {3725.5, "01:02:05.5"},
                 {59.5, "00:00:59.5"},
                 {60, "00:01:00.0"},
                 {36000.25, "10:00:00.2"}};
    for (const auto& c : cases)
        EXPECT_EQ(CPanelMainTL::FormatTime(c.seconds), c.text) << c.seconds;
}

// A drag in the grid and a drop of files both commit: the album takes the
// grid's order, and dropped files go in at the marked column.
TEST(PanelMainTL, TheAlbumFollowsTheGridAndDropsGoToTheMarkedColumn) {
    Scene s("abc");
    CTimeLineGrid& grid = s.view.GetGrid();
    grid.SelectCell(0, 2);
    POINT p = s.CellPoint(0, false);
    EXPECT_EQ(grid.OnDragOver(0, p), DROPEFFECT_MOVE);
    EXPECT_TRUE(grid.OnDrop(DROPEFFECT_MOVE, p));
    EXPECT_EQ(s.Names(), "cab");

    const struct {
        int col;
        bool right, marked;
        const char* names;
    } cases[] = {{1, true, true, "caxb"}, {0, false, true, "ycaxb"}, {0, false, false, "ycaxbz"}};
    const char* files = "xyz";
    for (const auto& c : cases) {
        grid.ClearSelection();
        if (c.marked)
            grid.OnDragOver(0, s.CellPoint(c.col, c.right));
        HGLOBAL drop = pixvane::ui::MakeDropFiles(
            {s.Picture(*files++), (s.dir / "notes.txt").string()}, POINT{1, 1}, FALSE);
        s.view.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        EXPECT_EQ(s.Names(), c.names);
        EXPECT_EQ(grid.GetDropColumn(), -1);
    }
}

TEST(PanelMainTL, AClickOnACellSeeksThePreviewToThatSlidesPicture) {
    Scene s("abc");
    CCtrlPreviewAlbum& preview = s.view.GetPreview();
    ASSERT_EQ(preview.GetAlbum(), s.Album());
    s.view.GetGrid().OnSelecting(CCellID(0, 2));
    Pump();
    // Slide 2's picture starts after two slides and its own transition.
    EXPECT_NEAR(preview.GetCurrentTime(), 2 * 0.75 + 0.25, 0.06);
    EXPECT_EQ(s.view.GetTimeText(), CPanelMainTL::FormatTime(preview.GetCurrentTime()));
    EXPECT_EQ(s.view.GetGrid().GetCurrentMarkIndex(), 5);
}

TEST(PanelMainTL, PlayingLocksTheGridUntilThePreviewStops) {
    Scene s("ab");
    Task task;
    CTimeLineGrid& grid = s.view.GetGrid();
    s.view.OnPlay();
    ASSERT_TRUE(s.view.IsPlaying());
    EXPECT_EQ(task.paused, 1);
    EXPECT_TRUE(s.view.GetPreview().IsPlaying());
    EXPECT_EQ(s.view.GetPlayBitmap(), 198u);
    EXPECT_TRUE(grid.IsLocked());
    EXPECT_FALSE(grid.CanEditCell(0, 0));
    grid.SelectCell(0, 1);
    EXPECT_EQ(grid.OnDragOver(0, s.CellPoint(0, false)), DROPEFFECT_MOVE);
    EXPECT_FALSE(grid.OnDrop(DROPEFFECT_MOVE, s.CellPoint(0, false)));
    EXPECT_EQ(s.Names(), "ab");

    // Play again pauses; to-start while playing stops and rewinds.
    s.view.OnPlay();
    EXPECT_FALSE(s.view.IsPlaying());
    EXPECT_FALSE(s.view.GetPreview().IsPlaying());
    EXPECT_EQ(s.view.GetPlayBitmap(), 187u);
    EXPECT_FALSE(grid.IsLocked());
    EXPECT_EQ(task.paused, 0);
    grid.OnSelecting(CCellID(0, 1));
    Pump();
    s.view.OnPlay();
    ASSERT_TRUE(s.view.IsPlaying());
    s.view.OnToStart();
    Pump();
    EXPECT_FALSE(s.view.IsPlaying());
    EXPECT_EQ(grid.GetCurrentMarkIndex(), 0);
    EXPECT_NEAR(s.view.GetPreview().GetCurrentTime(), 0.0, 1e-9);
    EXPECT_EQ(task.paused, 0);  // however the play ends, the tasks go on

    // Played to the end, the playhead comes back to the start.
    s.view.OnPlay();
    ASSERT_TRUE(PumpUntil([&] { return !s.view.IsPlaying(); }, 10000));
    Pump();
    EXPECT_FALSE(grid.IsLocked());
    EXPECT_EQ(grid.GetCurrentMarkIndex(), 0);
    EXPECT_EQ(task.paused, 0);
}

// While playing, the time of a frame message is the album's duration spread
// over the frames; a preview of one frame gives 0, not a division by zero.
TEST(PanelMainTL, TheFrameMessageOfAOneFramePreviewShowsTimeZero) {
    Scene s("a");
    s.view.GetSlide(0, FALSE)->SetPictureTime(0.04);
    s.view.GetSlide(0, FALSE)->SetTransitionTime(0);
    s.view.SetEndTransition("", 0);
    s.view.Refresh();
    ASSERT_EQ(s.view.GetPreview().GetFrameCount(), 1);
    s.view.OnPlay();
    ASSERT_TRUE(s.view.IsPlaying());
    const double d = s.Album()->GetDuration();
    const struct {
        int frame, count;
        double seconds;
    } cases[] = {{0, 1, 0.0}, {3, 1, 0.0}, {1, 0, 0.0}, {2, 5, d / 2}, {4, 5, d}};
    for (const auto& c : cases) {
        s.view.SendMessage(TL_PREVIEW_FRAME, c.frame, c.count);
        EXPECT_EQ(s.view.GetTimeText(), CPanelMainTL::FormatTime(c.seconds))
            << c.frame << "/" << c.count;
    }
    s.view.GetPreview().Stop(TRUE, 0);
}
