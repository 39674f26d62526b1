// The question the user may silence: what silences it, what it answers,
// its layout, and the document's old-file question through it.
#include "dialogs/DlgYesNo.h"

#include <gtest/gtest.h>

#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "dialogs/DocumentDialogs.h"
#include "services/Settings.h"
#include "tests/core/model/ModelTestUtil.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"

namespace {

class YesNo : public ::testing::Test {
protected:
    void SetUp() override { UseResourceFrames(); }
};

enum class Act { Yes, No, Escape };

// Asks once, ticking the box first when told; -1 for "nothing was shown".
int AskOnce(const char* key, bool tick, Act act) {
    bool shown = false;
    auto waiting = WhenShown<CDlgYesNo>([&](CDlgYesNo& d) {
        // Set from inside the step, so it stays false when Ask answers from the setting without
        // opening the dialog.
        shown = true;
        if (tick)
            Click(d.GetCheckBox());
        if (act == Act::Yes)
            Click(d.GetFirstButton());
        else if (act == Act::No)
            Click(d.GetSecondButton());
        else
            QTest::keyClick(d.GetFirstButton().GetWidget(), Qt::Key_Escape);
    });
    CDlgYesNo dialog(nullptr);
    const int result = dialog.Ask(key, "Go on?", nullptr, nullptr, TRUE);
    *waiting = false;
    // A silent answer is moved below -100 to keep it apart from one that was clicked: IDOK, which
    // is 1, becomes -101, and IDCANCEL, which is 2, becomes -102.
    return shown ? result : -result - 100;
}

}  // namespace

// The setting under the key holds 1 while the question is to be asked, 0 once it is silenced with
// yes and 2 once silenced with no. A silenced yes comes back as IDOK though the click itself gave
// IDYES, so a caller that compares with IDYES alone would miss it.
TEST_F(YesNo, TheBoxSilencesWithTheAnswerGiven) {
    // key, tick, action, first answer, then the next ask's answer (negative
    // when the second ask showed nothing: -100 - result).
    struct Case {
        const char* key;
        bool tick;
        Act act;
        int first, next;
    } cases[] = {
        {"QYes", true, Act::Yes, IDYES, -100 - IDOK},
        {"QNo", true, Act::No, IDCANCEL, -100 - IDCANCEL},
        {"QEsc", true, Act::Escape, IDCANCEL, -100 - IDCANCEL},
        {"QUnticked", false, Act::No, IDCANCEL, IDYES},
        {nullptr, true, Act::Yes, IDYES, IDYES},  // no key: always asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(none)");
        EXPECT_EQ(AskOnce(c.key, c.tick, c.act), c.first);
        // The second ask would press Yes without ticking, so IDYES here means that the question
        // was shown again, whatever the first answer was.
        EXPECT_EQ(AskOnce(c.key, false, Act::Yes), c.next);
    }
    // Putting the setting back brings the question back.
    WriteSettingInt("QNo", 1);
    EXPECT_EQ(AskOnce("QNo", false, Act::Yes), IDYES);
}

TEST_F(YesNo, LaysOutQuestionAndNotice) {
    for (BOOL yesNo : {TRUE, FALSE}) {
        SCOPED_TRACE(yesNo);
        // The rectangles stay in screen coordinates, since the checks compare just sizes and
        // distances between them.
        WhenShown<CDlgYesNo>([yesNo](CDlgYesNo& d) {
            RECT client, label, check, first, second;
            d.GetClientRect(&client);
            d.GetLabel().GetWindowRect(&label);
            d.GetCheckBox().GetWindowRect(&check);
            d.GetFirstButton().GetWindowRect(&first);
            d.GetSecondButton().GetWindowRect(&second);
            EXPECT_EQ(label.right - label.left, 200);  // a one-word text still gets 200
            EXPECT_EQ(check.top - label.bottom, 20);
            EXPECT_EQ(check.right - check.left, 200);
            EXPECT_EQ(first.right - first.left, 80);
            EXPECT_EQ(first.bottom - first.top, 24);
            EXPECT_EQ(d.GetWindowText(), "Question");
            if (yesNo) {
                EXPECT_EQ(d.GetFirstButton().GetWindowText(), "&Yes");
                // The button's width of 80 and a gap of 20.
                EXPECT_EQ(second.left - first.left, 100);
                EXPECT_TRUE(d.GetSecondButton().IsWindowVisible());
            } else {
                EXPECT_EQ(d.GetFirstButton().GetWindowText(), "OK");
                EXPECT_FALSE(d.GetSecondButton().IsWindowVisible());
                // The hidden second button keeps its place, and the single button is moved onto
                // it.
                EXPECT_EQ(first.left, second.left);  // at the right edge
            }
            EXPECT_EQ(d.GetCheckBox().GetWindowText(), "Do not ask again");
            KeepPicture(d, "YesNo.LaysOutQuestionAndNotice", yesNo ? "question" : "notice");
            Click(d.GetFirstButton());
        });
        CDlgYesNo dialog(nullptr);
        // The button of the notice reads OK, yet the answer is IDYES in both forms.
        EXPECT_EQ(dialog.Ask(nullptr, "Continue?", nullptr, nullptr, yesNo), IDYES);
    }
}

TEST_F(YesNo, OldProjectFileAskedThenSilenced) {
    RegisterModelClasses();
    InstallDocumentDialogs();
    pixvane::test::TempDir dir;
    // Written field by field in the order an old project is read. The type of each literal counts
    // as much as its value: 0 and 0.0 take a different number of bytes, and changing one would
    // shift whatever follows it.
    const pixvane::test::Bytes v14 = pixvane::test::Build([](CArchive& ar) {
        ar << CMainDoc::kMagic << std::string("14.00");
        ar << 1 << -1 << 0 << 5 << 0 << 0 << 0;
        ar << std::string() << std::string() << std::string() << 1 << 2 << 3 << 4 << 5;
        ar << std::string() << 0 << 0 << std::string() << 0 << 0;
        ar << 0.0 << 0.0 << 0.0 << 0 << 0 << std::string("/out/");
    });
    const std::string path = (dir / "old.jqz").string();
    // Copied by range, not as a C string, because the archive contains zero bytes.
    pixvane::test::WriteFileBytes(path, std::string(v14.begin(), v14.end()));

    CMainDoc doc;
    std::string question;
    // Prepares the reply to the next question, so it has to be called before the document is
    // opened. The step runs after this call has returned, which is why tick and yes are captured
    // by value and the question, a local of the test, by reference.
    auto answer = [&](bool tick, bool yes) {
        WhenShown<CDlgYesNo>([&question, tick, yes](CDlgYesNo& d) {
            question = d.GetLabel().GetWindowText();
            if (tick)
                Click(d.GetCheckBox());
            Click(yes ? d.GetFirstButton() : d.GetSecondButton());
        });
    };
    answer(false, false);
    EXPECT_FALSE(doc.OnOpenDocument(path));  // declined: no report follows
    EXPECT_NE(question.find("older version"), std::string::npos);
    answer(true, true);
    EXPECT_TRUE(doc.OnOpenDocument(path));
    // The default of 1 makes the check fail if nothing was stored.
    EXPECT_EQ(GetSettingInt("WarnOldJQZ", 1), 0);
    // No reply is prepared this time: the stored 0 has to answer yes without a dialog.
    EXPECT_TRUE(doc.OnOpenDocument(path));  // silenced: read at once
    // Takes the prompts out again, so that documents in later tests do not ask through these
    // dialogs.
    SetDocumentPrompts(nullptr);
}

TEST_F(YesNo, KeysAnswerAndTick) {
    // Enter on the default first button; Tab to the box, Space ticks it,
    // Alt+N answers no.
    WhenShown<CDlgYesNo>([](CDlgYesNo& d) {
        d.GetWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.GetWidget()));
        EXPECT_TRUE(d.GetFirstButton().GetWidget()->hasFocus());
        QTest::keyClick(d.GetFirstButton().GetWidget(), Qt::Key_Return);
    });
    CDlgYesNo first(nullptr);
    // The box was not ticked, so the key is not silenced and the second ask below still shows its
    // dialog.
    EXPECT_EQ(first.Ask("QKeys", "Keys?", nullptr, nullptr, TRUE), IDYES);
    WhenShown<CDlgYesNo>([](CDlgYesNo& d) {
        d.GetWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.GetWidget()));
        QWidget* focus = d.GetFirstButton().GetWidget();
        // The number of Tab presses is left open, up to three, so the order of the buttons may
        // change. Each press goes to the widget that has the focus by then.
        for (int i = 0; i < 3 && !d.GetCheckBox().GetWidget()->hasFocus(); ++i) {
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
        }
        ASSERT_TRUE(d.GetCheckBox().GetWidget()->hasFocus());
        QTest::keyClick(d.GetCheckBox().GetWidget(), Qt::Key_Space);
        EXPECT_EQ(d.GetCheckBox().GetCheck(), 1);
        QTest::keyClick(d.GetCheckBox().GetWidget(), Qt::Key_N, Qt::AltModifier);
    });
    CDlgYesNo second(nullptr);
    EXPECT_EQ(second.Ask("QKeys", "Keys?", nullptr, nullptr, TRUE), IDCANCEL);
    // 2 is the silenced no; a silenced yes would have stored 0.
    EXPECT_EQ(GetSettingInt("QKeys", 1), 2);
}
