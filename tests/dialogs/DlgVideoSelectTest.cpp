// The choice of the disc to burn: its lines, what OK answers for each, OK
// without a choice, the keys, and its layout with the rounded frame.
#include "dialogs/DlgVideoSelect.h"

#include <QListWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"
#include "tests/dialogs/DialogsTest.h"

namespace {

class VideoSelect : public ::testing::Test {
protected:
    void SetUp() override { UseResourceFrames(); }
};

// Copies the texts out, so a test can still compare them once the dialog and its list are gone.
std::vector<std::string> Lines(CListBox& list) {
    std::vector<std::string> lines(size_t(list.GetCount()));
    for (int i = 0; i < list.GetCount(); ++i)
        list.GetText(i, lines[size_t(i)]);
    return lines;
}

// An item's rectangle is in viewport coordinates and the viewport takes the mouse events, so the
// click is sent there and not to the list widget. The row has to be scrolled into view.
void ClickLine(CListBox& list, int row) {
    QListWidget* view = list.GetList();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualItemRect(view->item(row)).center());
}

}  // namespace

TEST_F(VideoSelect, OkAnswersTheChosenLine) {
    // The row counts lines as shown. A DVD line comes first and moves the images down by one: row
    // 2 is the second image with it and the third without it. The chosen name is the one given to
    // AddImage, without the ".cue" of its line, and is empty for the DVD.
    struct Case {
        const char* name;
        BOOL dvd;
        int row;
        BOOL dvdChosen;
        std::string chosen;
    } cases[] = {
        {"the DVD folder", TRUE, 0, TRUE, ""},
        {"an image after the DVD line", TRUE, 2, FALSE, "Summer 2"},
        {"an image without a DVD folder", FALSE, 0, FALSE, "Summer"},
        // A name that looks like the DVD line is an image's all the same.
        {"an image named as the DVD line", FALSE, 2, FALSE, "VIDEO_TS (DVD)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        WhenShown<CDlgVideoSelect>([&](CDlgVideoSelect& d) {
            lines = Lines(d.GetList());
            ClickLine(d.GetList(), c.row);
            Click(d.GetOkButton());
        });
        CDlgVideoSelect dialog(nullptr);
        dialog.SetDvd(c.dvd);
        dialog.AddImage({"Summer", "Summer 2"});
        // A second call adds to the images already there, so this name becomes row 2.
        if (!c.dvd)
            dialog.AddImage({"VIDEO_TS (DVD)"});
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // The answers are read after DoModal has returned, so the dialog must keep them beyond the
        // life of its window.
        EXPECT_EQ(dialog.IsDvdChosen(), c.dvdChosen);
        EXPECT_EQ(dialog.GetChosenName(), c.chosen);
        if (c.dvd)
            EXPECT_EQ(lines,
                      (std::vector<std::string>{"VIDEO_TS (DVD)", "Summer.cue", "Summer 2.cue"}));
        else
            EXPECT_EQ(lines, (std::vector<std::string>{"Summer.cue", "Summer 2.cue",
                                                       "VIDEO_TS (DVD).cue"}));
    }
}

TEST_F(VideoSelect, OkWithoutAChoiceStaysAndCancelAnswersNothing) {
    bool stayed = false;
    WhenShown<CDlgVideoSelect>([&](CDlgVideoSelect& d) {
        Click(d.GetOkButton());
        QTest::keyClick(d.GetList().GetList(), Qt::Key_Return);  // Enter is OK too
        // Lets a close that was merely queued take effect before the window is looked at.
        QApplication::processEvents();
        stayed = d.IsWindowVisible() && d.GetWidget()->isVisible();
        // Row 0 is the DVD line. Choosing it before Cancel makes the later checks mean something:
        // the choice existed and was dropped.
        ClickLine(d.GetList(), 0);
        Click(d.GetCancelButton());
    });
    CDlgVideoSelect dialog(nullptr);
    dialog.SetDvd(TRUE);
    dialog.AddImage({"Winter"});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The flag starts as false, so this also fails when the step did not run at all.
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(dialog.IsDvdChosen());
    EXPECT_EQ(dialog.GetChosenName(), "");
}

// The list has the focus at first: the arrows move in it and Enter is OK.
TEST_F(VideoSelect, ChosenWithTheKeys) {
    WhenShown<CDlgVideoSelect>([](CDlgVideoSelect& d) {
        d.GetWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.GetWidget()));
        ASSERT_EQ(CWnd::GetFocus(), &d.GetList());
        // The third Down makes the result independent of where the first one lands. Starting on
        // row 0 the keys go 0, 1, 2, 1; starting on row 1 they go 1, 2, 2, 1, as the last row
        // holds. Both end on "two".
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return})
            QTest::keyClick(QApplication::focusWidget(), key);
    });
    CDlgVideoSelect dialog(nullptr);
    dialog.AddImage({"one", "two", "three"});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetChosenName(), "two");
}

TEST_F(VideoSelect, LaysOutInsideTheRoundedFrame) {
    WhenShown<CDlgVideoSelect>([](CDlgVideoSelect& d) {
        RECT window, client;
        d.GetWindowRect(&window);
        d.GetClientRect(&client);
        // As sized, give or take what the platform's frame turns out to be.
        EXPECT_NEAR(window.right - window.left, 400, 8);
        EXPECT_NEAR(window.bottom - window.top, 250, 8);
        EXPECT_EQ(d.GetWindowText(), "Choose the Disc to Burn");
        const int cx = client.right, cy = client.bottom;
        // Screen rectangle to client coordinates, with the size kept, so that it can be compared
        // with the rows below.
        auto at = [&d](CWnd& w) {
            RECT r;
            w.GetWindowRect(&r);
            POINT p{r.left, r.top};
            d.ScreenToClient(&p);
            return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
        };
        struct Row {
            CWnd& w;
            RECT r;
        } rows[] = {
            {d.GetLabel(), {20, 10, cx - 20, 40}},
            {d.GetOkButton(), {cx - 162, cy - 35, cx - 102, cy - 11}},
            {d.GetCancelButton(), {cx - 92, cy - 35, cx - 20, cy - 11}},
        };
        for (const Row& row : rows) {
            const RECT r = at(row.w);
            EXPECT_EQ(r.left, row.r.left) << row.w.GetDlgCtrlID();
            EXPECT_EQ(r.top, row.r.top) << row.w.GetDlgCtrlID();
            EXPECT_EQ(r.right, row.r.right) << row.w.GetDlgCtrlID();
            EXPECT_EQ(r.bottom, row.r.bottom) << row.w.GetDlgCtrlID();
        }
        // The list shows whole lines, as much of its place as they fill.
        const RECT list = at(d.GetList());
        EXPECT_EQ(list.left, 25);
        EXPECT_EQ(list.top, 50);
        EXPECT_EQ(list.right, cx - 25);
        // The list has the space from 50 to cy - 50 and is cut to whole lines. With cy 250 and
        // lines of 16, 150 pixels hold 9 lines, so it ends at 50 + 144 = 194: not past 200, and
        // above 200 - 16 = 184.
        const int line = d.GetList().GetItemHeight();
        EXPECT_LE(list.bottom, cy - 50);
        EXPECT_GT(list.bottom, cy - 50 - line);
        EXPECT_EQ((list.bottom - list.top) % line, 0);
        // The hosted widget has to be cut to the same height as the window around it, or part of a
        // line would show or a gap would open.
        EXPECT_EQ(d.GetList().GetHosted()->height(), list.bottom - list.top);
        // Screen readers name the list by the label over it.
        EXPECT_EQ(d.GetList().GetAccessibleName(CHILDID_SELF), d.GetLabel().GetWindowText());
        // The frame's lines in its grey, the bottom one below the list.
        d.UpdateWindow();
        const QImage shot = d.GetWidget()->grab().toImage();
        const double ratio = shot.devicePixelRatio();
        auto colour = [&](int x, int y) {
            // The picture is in device pixels, so at a ratio of 2 the point (20, 100) is read at
            // (40, 200). QRgb keeps red in the higher byte and COLORREF in the lowest, hence the
            // rebuilding: 0xA9A5A1 is red A1, green A5, blue A9.
            const QRgb c = shot.pixel(QPoint(x, y) * ratio);
            return RGB(qRed(c), qGreen(c), qBlue(c));
        };
        // One point on each side of the frame, at its middle, well away from the rounded corners.
        for (const POINT p :
             {POINT{20, cy / 2}, POINT{cx - 20, cy / 2}, POINT{cx / 2, 45}, POINT{cx / 2, cy - 50}})
            EXPECT_EQ(colour(p.x, p.y), COLORREF(0xA9A5A1)) << p.x << "," << p.y;
        // Between the frame's line at 20 and the list's edge at 25, where the window colour has to
        // fill the gap.
        EXPECT_EQ(colour(22, cy / 2), GetSysColor(COLOR_WINDOW));
        KeepPicture(d, "VideoSelect.LaysOutInsideTheRoundedFrame", "choice");
        d.EndDialog(IDCANCEL);
    });
    CDlgVideoSelect dialog(nullptr);
    dialog.SetDvd(TRUE);
    dialog.AddImage({"Spring", "Summer"});
    dialog.DoModal();
}
