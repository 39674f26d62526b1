// The outside encoder's templates: the format it opens on, what browse,
// clear, OK and Cancel do to the six stored paths, the open-file dialog it
// asks, and its layout.
#include "dialogs/DlgTMpgEnc.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "services/Settings.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"

using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// The order here is the format index that the list's rows, GetPath and the stored array share:
// twice the disc type, plus one for PAL. DiscType 1 with PAL 0 gives 2, the SVCD NTSC key.
// Reordering the names breaks the tests that use bare numbers.
const std::array<const char*, 6> kKeys = {"TMpgEncVcdNTSC", "TMpgEncVcdPAL",  "TMpgEncSvcdNTSC",
                                          "TMpgEncSvcdPAL", "TMpgEncDvdNTSC", "TMpgEncDvdPAL"};

class TMpgEnc : public ::testing::Test {
protected:
    // Each key gets a file of its own that really exists, so the path on show tells which format
    // is current, and a path left alone by a test can be compared with its first value.
    void SetUp() override {
        UseResourceFrames();
        for (int i = 0; i < 6; ++i) {
            stored[size_t(i)] = (dir / (std::string(kKeys[size_t(i)]) + ".mcf")).string();
            WriteFileBytes(stored[size_t(i)], "template");
            WriteSettingString(kKeys[size_t(i)], stored[size_t(i)].c_str());
        }
        // Both at zero open the dialog on index 0. BrowseAndClearStoreOnOkOnly counts its key
        // presses from there, and BrowsingToWhatIsNoFileKeepsThePath expects stored[0].
        WriteSettingInt("DiscType", 0);
        WriteSettingInt("PAL", 0);
    }
    // The chooser is static and the tests set lambdas that refer to their own locals, so it has to
    // go before the next test, which may also want the real file dialog.
    void TearDown() override { CDlgTMpgEnc::SetChooser(nullptr); }

    std::array<std::string, 6> Stored() const {
        // The fallback "?" differs from an empty string, so a key that is absent is not mistaken
        // for a path that was cleared.
        std::array<std::string, 6> now;
        for (int i = 0; i < 6; ++i)
            now[size_t(i)] = GetSettingString(kKeys[size_t(i)], "?");
        return now;
    }
    // Runs the dialog with step once it stands; its result.
    static INT_PTR Run(std::function<void(CDlgTMpgEnc&)> step) {
        // The step is set up before DoModal, which blocks until the dialog ends; the step
        // therefore has to close the dialog itself. The window is made active first because the
        // key presses go to the application's focus widget, and there is none without an active
        // window.
        auto waiting = WhenShown<CDlgTMpgEnc>([step](CDlgTMpgEnc& d) {
            d.GetWidget()->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d.GetWidget()));
            step(d);
        });
        CDlgTMpgEnc dialog(nullptr);
        const INT_PTR result = dialog.DoModal();
        *waiting = false;
        return result;
    }

    TempDir dir;
    std::array<std::string, 6> stored;
};

// The user moves to the next format with the keyboard.
void NextFormat(CDlgTMpgEnc& d) {
    // The key goes to whatever holds the focus, which after a click may be a button, so the list
    // takes it back before each press.
    d.GetFormatList().SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
}

std::string Shown(CDlgTMpgEnc& d) {
    return d.GetPathEdit().GetWindowText();
}

}  // namespace

TEST_F(TMpgEnc, OpensOnTheFormatOfTheDiscTypeAndStandard) {
    // The expected index is worked out as for the keys: {2, 5, 5} is 2 * 2 + 1, where a PAL
    // setting of 5 shows that whatever is not zero counts as PAL.
    struct Case {
        int discType, pal, index;
    } cases[] = {{0, 0, 0},
                 {0, 1, 1},
                 {1, 0, 2},
                 {1, 1, 3},
                 {2, 0, 4},
                 {2, 5, 5},
                 // A disc type nothing writes counts as VCD.
                 {3, 1, 1},
                 {-1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.discType << " " << c.pal);
        // The settings are written before Run builds a new dialog, so each case tests what the
        // dialog picks on opening.
        WriteSettingInt("DiscType", c.discType);
        WriteSettingInt("PAL", c.pal);
        Run([&](CDlgTMpgEnc& d) {
            EXPECT_EQ(d.GetFormatList().GetCurSel(), c.index);
            EXPECT_EQ(d.GetFormatList().GetWindowText(), CDlgTMpgEnc::FormatText(c.index));
            EXPECT_EQ(Shown(d), stored[size_t(c.index)]);
            d.EndDialog(IDCANCEL);
        });
    }
    WriteSettingInt("DiscType", 1);
    WriteSettingInt("PAL", 1);
    Run([](CDlgTMpgEnc& d) {
        EXPECT_EQ(d.GetFormatList().GetWindowText(), "SVCD (PAL)");
        ASSERT_EQ(d.GetFormatList().GetCount(), 6);
        std::string texts;
        for (int i = 0; i < 6; ++i)
            texts += d.GetFormatList().GetLBText(i) + ";";
        EXPECT_EQ(texts, "VCD (NTSC);VCD (PAL);SVCD (NTSC);SVCD (PAL);DVD (NTSC);DVD (PAL);");
        EXPECT_EQ(d.GetWindowText(), "Outside Encoder Templates");
        d.EndDialog(IDCANCEL);
    });
}

TEST_F(TMpgEnc, BrowseAndClearStoreOnOkOnly) {
    // The file has to exist, because browsing to a path with no file behind it changes nothing.
    const std::string chosen = (dir / "chosen.mcf").string();
    WriteFileBytes(chosen, "template");
    CDlgTMpgEnc::SetChooser([&] { return chosen; });
    // The same edits serve three runs, which differ only in how they close. From index 0 they
    // leave index 1 with the chosen path, index 2 empty and the other four as stored.
    auto edit = [&](CDlgTMpgEnc& d) {
        NextFormat(d);  // VCD (PAL)
        EXPECT_EQ(d.GetFormatList().GetCurSel(), 1);
        EXPECT_EQ(Shown(d), stored[1]);
        Click(d.GetBrowseButton());
        EXPECT_EQ(Shown(d), chosen);
        NextFormat(d);  // SVCD (NTSC)
        EXPECT_EQ(Shown(d), stored[2]);
        Click(d.GetClearButton());
        EXPECT_EQ(Shown(d), "");
        NextFormat(d);
        NextFormat(d);  // DVD (NTSC): untouched
        EXPECT_EQ(Shown(d), stored[4]);
        // The list now stands on index 4, so these two read the dialog's own copies: moving to
        // another format keeps the edits made to the earlier ones.
        EXPECT_EQ(d.GetPath(1), chosen);
        EXPECT_EQ(d.GetPath(2), "");
    };
    // Cancel, and Escape, keep what was stored.
    EXPECT_EQ(Run([&](CDlgTMpgEnc& d) {
                  edit(d);
                  Click(d.GetCancelButton());
              }),
              IDCANCEL);
    EXPECT_EQ(Stored(), stored);
    // The edits check stored[1] and stored[2] before changing them, so this run also shows that
    // the cancelled one left nothing behind for a new dialog.
    EXPECT_EQ(Run([&](CDlgTMpgEnc& d) {
                  edit(d);
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
              }),
              IDCANCEL);
    EXPECT_EQ(Stored(), stored);

    EXPECT_EQ(Run([&](CDlgTMpgEnc& d) {
                  edit(d);
                  Click(d.GetOkButton());
              }),
              IDOK);
    std::array<std::string, 6> expected = stored;
    expected[1] = chosen;
    expected[2] = "";
    EXPECT_EQ(Stored(), expected);
    // The next opening shows what was stored.
    WriteSettingInt("DiscType", 1);
    // PAL is still 0 from the set-up, so disc type 1 opens on index 2, the format that was
    // cleared; an empty path must stay empty and not fall back to something else.
    Run([&](CDlgTMpgEnc& d) {
        EXPECT_EQ(Shown(d), "");
        d.EndDialog(IDCANCEL);
    });
}

TEST_F(TMpgEnc, BrowsingToWhatIsNoFileKeepsThePath) {
    const std::string gone = (dir / "gone.mcf").string();
    WriteFileBytes(gone, "template");
    std::filesystem::remove(gone);
    // Three answers that name no file: a path whose file was removed, a folder that exists, and an
    // empty string.
    for (const std::string& answer : {gone, dir.str(), std::string()}) {
        SCOPED_TRACE(answer);
        CDlgTMpgEnc::SetChooser([&] { return answer; });
        EXPECT_EQ(Run([&](CDlgTMpgEnc& d) {
                      Click(d.GetBrowseButton());
                      EXPECT_EQ(Shown(d), stored[0]);
                      EXPECT_EQ(d.GetPath(0), stored[0]);
                      // Closing with OK makes the check strict: a path wrongly taken over would
                      // now reach the settings, where Cancel would have hidden it.
                      Click(d.GetOkButton());
                  }),
                  IDOK);
        EXPECT_EQ(Stored(), stored);
    }
}

// The open-file dialog offers the encoder's project files, and what is
// chosen there is shown.
TEST_F(TMpgEnc, BrowseAsksForProjectTemplates) {
    const std::string chosen = (dir / "Chosen.mcf").string();
    WriteFileBytes(chosen, "template");
    QStringList filters;
    Run([&](CDlgTMpgEnc& d) {
        // The click on the browse button does not return while the file dialog is open, so a timer
        // running inside that dialog's event loop has to fill it in. It looks again every 10 ms
        // until the file dialog is the active modal widget.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files || !files->isVisible())
                return;
            timer->deleteLater();
            // The deletion waits for the event loop, and the timer could fire again before that;
            // stopping it keeps the name from being entered twice.
            timer->stop();
            filters = files->nameFilters();
            // This is the object name Qt gives the name field of its own file dialog, so the test
            // depends on that dialog being used and not a native one.
            auto* name = files->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(chosen));
            QTest::keyClick(name, Qt::Key_Return);
        });
        timer->start(10);
        Click(d.GetBrowseButton());
        EXPECT_EQ(Shown(d), chosen);
        Click(d.GetOkButton());
    });
    EXPECT_EQ(filters, (QStringList{"Encoder templates (*.mcf)", "All Files (*)"}));
    EXPECT_EQ(GetSettingString("TMpgEncVcdNTSC", ""), chosen);
}

TEST_F(TMpgEnc, LaysOutAroundTheMiddle) {
    Run([](CDlgTMpgEnc& d) {
        RECT window, client;
        d.GetWindowRect(&window);
        d.GetClientRect(&client);
        // As sized, give or take what the platform's frame turns out to be.
        EXPECT_NEAR(window.right - window.left, 462, 8);
        EXPECT_NEAR(window.bottom - window.top, 340, 8);
        // Turns a control's screen rectangle into the dialog's client coordinates: the top left
        // corner is converted, and the width and height are added to it again.
        auto at = [&d](CWnd& w) {
            RECT r;
            w.GetWindowRect(&r);
            POINT p{r.left, r.top};
            d.ScreenToClient(&p);
            return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
        };
        const int left = 20, right = client.right - 20, bottom = client.bottom - 20;
        // The middle lies between the two margins. With a client height of 300, bottom is 280 and
        // m is 150, so the format list runs from 110 to 132.
        const int m = (20 + bottom) / 2, centre = (left + right) / 2;
        const RECT explain = at(d.GetExplanation());
        EXPECT_EQ(explain.top, 20);
        // Left plus right is twice the text's centre, which avoids halving; the 1 allows for a
        // width that cannot be centred exactly.
        EXPECT_LE(std::abs(explain.left + explain.right - 2 * centre), 1);
        EXPECT_GE(explain.left, left);  // the text fits inside the margin
        // The path field gives up 56 pixels on its right for two buttons of 23 with a gap of 5
        // before each: 5 + 23 + 5 + 23.
        struct Row {
            CWnd& w;
            RECT r;
        } rows[] = {
            {d.GetFormatList(), {centre - 100, m - 40, centre + 100, m - 18}},
            {d.GetPathCaption(), {left, m + 25, right, m + 47}},
            {d.GetPathEdit(), {left, m + 50, right - 56, m + 72}},
            {d.GetClearButton(), {right - 51, m + 50, right - 28, m + 73}},
            {d.GetBrowseButton(), {right - 23, m + 50, right, m + 73}},
            {d.GetOkButton(), {right - 180, bottom - 24, right - 100, bottom}},
            {d.GetCancelButton(), {right - 80, bottom - 24, right, bottom}},
        };
        for (const Row& row : rows) {
            const RECT r = at(row.w);
            EXPECT_EQ(r.left, row.r.left) << row.w.GetDlgCtrlID();
            EXPECT_EQ(r.top, row.r.top) << row.w.GetDlgCtrlID();
            EXPECT_EQ(r.right, row.r.right) << row.w.GetDlgCtrlID();
            EXPECT_EQ(r.bottom, row.r.bottom) << row.w.GetDlgCtrlID();
        }
        EXPECT_EQ(d.GetPathCaption().GetWindowText(), "Template file:");
        EXPECT_EQ(d.GetBrowseButton().GetWindowText(), "...");
        EXPECT_EQ(d.GetClearButton().GetWindowText(), "");
        EXPECT_TRUE(d.GetPathEdit().GetLineEdit()->isReadOnly());
        KeepPicture(d, "TMpgEnc.LaysOutAroundTheMiddle", "templates");
        d.EndDialog(IDCANCEL);
    });
}
