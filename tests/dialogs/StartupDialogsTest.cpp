#include <chrono>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "dialogs/DlgAbout.h"
#include "dialogs/DlgSplash.h"
#include "dialogs/DlgStartupTip.h"
#include "platform/win/Profile.h"
#include "resources/RawResource.h"
#include "tests/support/TempDir.h"

using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// The dialog frames of the resource library, as the program reads them.
const bool g_frames = [] {
    SetDialogFrameSource([](UINT id, std::string& text) {
        return pixvane::res::LoadRawResource("DIALOG", id, text);
    });
    return true;
}();

// The lines of the display for a text.
std::vector<std::string> Wrapped(CStartupTip& tip, const std::string& text) {
    tip.SetTipText(text.c_str());
    std::vector<std::string> lines;
    for (int i = 0; i < tip.GetLineCount(); ++i)
        lines.push_back(tip.GetLine(i));
    return lines;
}

std::string Words(int count, int letters, char first = 'a') {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + std::string(size_t(letters), char(first + i % 26));
    return out;
}

// The top-level window shown while a modal loop runs, once it stands.
void WhenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isWindow() && w->windowHandle() &&
                w->windowHandle()->isExposed()) {
                timer->stop();
                timer->deleteLater();
                act(w);
                return;
            }
        }
    });
    timer->start(10);
}

class TipFile : public ::testing::Test {
protected:
    void SetUp() override { CDlgStartupTip::SetTipFolder(dir.str()); }
    void TearDown() override { CDlgStartupTip::SetTipFolder({}); }
    TempDir dir;
};

}  // namespace

TEST(TipWrapping, WordsFillLinesOfFiftyAndALongWordIsCut) {
    CWnd parent;
    parent.Create("parent", 0, RECT{0, 0, 400, 300}, nullptr, 0);
    CStartupTip tip;
    tip.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 380, 200}, &parent);

    // Twelve words of nine letters: four a line (a fifth would reach 50).
    const std::vector<std::string> twelve = Wrapped(tip, Words(12, 9));
    ASSERT_EQ(twelve.size(), 3u);
    EXPECT_EQ(twelve[0], "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd ");
    EXPECT_EQ(twelve[2], "iiiiiiiii jjjjjjjjj kkkkkkkkk lllllllll ");

    // A first word of 49 characters starts on line 1; line 0 stays empty.
    const std::vector<std::string> first = Wrapped(tip, std::string(49, 'x') + " end");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], "");
    EXPECT_EQ(first[1], std::string(49, 'x') + " ");
    EXPECT_EQ(first[2], "end ");

    // A word longer than a line's buffer is cut to fit it with its blank and
    // the terminating zero; the words after it go on.
    const std::vector<std::string> huge = Wrapped(tip, "see " + std::string(500, 'w') + " next");
    ASSERT_EQ(huge.size(), 3u);
    EXPECT_EQ(huge[1], std::string(98, 'w') + " ");
    EXPECT_EQ(huge[2], "next ");
    // Cut at a character, not inside one.
    std::string accents = "x";
    for (int i = 0; i < 60; ++i)
        accents += "\xC3\xA9";  // é
    const std::vector<std::string> cut = Wrapped(tip, accents);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1], accents.substr(0, 97) + " ");  // x and 48 of the two-byte letters

    // Beyond ten lines the words are dropped; blanks alone are no tip.
    const std::vector<std::string> many = Wrapped(tip, Words(60, 9));
    EXPECT_EQ(many.size(), 10u);
    EXPECT_EQ(many[9].substr(0, 9), std::string(9, char('a' + 36 % 26)));
    EXPECT_TRUE(Wrapped(tip, "   ").empty());
}

TEST_F(TipFile, ContinuesWhereItStoppedAndStartsAgainForANewFile) {
    WriteFileBytes(dir / "Tips.txt", "Tip A\nTip B\r\nTip C\n");
    WriteProfileInt("Tip", "FilePos", 0);
    {
        CDlgStartupTip first;  // a new time stamp: from the start
        EXPECT_EQ(first.GetCurrentTip(), "Tip A");
    }
    EXPECT_EQ(GetProfileInt("Tip", "FilePos", -1), 6u);
    const std::string stamp = GetProfileString("Tip", "TimeStamp", "");
    EXPECT_FALSE(stamp.empty());

    // From the start of C: C, then Next wraps to A; the position after A
    // is stored when the dialog goes.
    WriteProfileInt("Tip", "FilePos", 13);
    {
        CDlgStartupTip dialog;
        EXPECT_EQ(dialog.GetCurrentTip(), "Tip C");
        ASSERT_TRUE(dialog.Create(109));
        EXPECT_EQ(dialog.GetDisplay().GetLine(0), "Tip C ");
        QTest::mouseClick(dialog.GetNextButton().GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(dialog.GetCurrentTip(), "Tip A");
        EXPECT_EQ(dialog.GetDisplay().GetLine(0), "Tip A ");
    }
    EXPECT_EQ(GetProfileInt("Tip", "FilePos", -1), 6u);

    // A replaced file (another modification time) starts at its first tip.
    WriteFileBytes(dir / "Tips.txt", "New one\nNew two\n");
    const auto later = std::filesystem::last_write_time(dir / "Tips.txt") + std::chrono::seconds(5);
    std::filesystem::last_write_time(dir / "Tips.txt", later);
    {
        CDlgStartupTip dialog;
        EXPECT_EQ(dialog.GetCurrentTip(), "New one");
    }
    EXPECT_NE(GetProfileString("Tip", "TimeStamp", ""), stamp);
    EXPECT_EQ(GetProfileInt("Tip", "FilePos", -1), 8u);

    // A position beyond the end reads the first tip.
    WriteProfileInt("Tip", "FilePos", 5000);
    CDlgStartupTip beyond;
    EXPECT_EQ(beyond.GetCurrentTip(), "New one");
}

TEST_F(TipFile, NoTipsMeansNoWindowAndNothingStored) {
    // Missing, then empty: the dialog answers IDCANCEL at once.
    for (const char* content : {static_cast<const char*>(nullptr), ""}) {
        if (content)
            WriteFileBytes(dir / "Tips.txt", content);
        WriteProfileInt("Tip", "FilePos", 3);
        {
            CDlgStartupTip dialog;
            EXPECT_EQ(dialog.GetCurrentTip(), "No tips are available.");
            EXPECT_EQ(dialog.DoModal(), IDCANCEL);
            EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
        }
        EXPECT_EQ(GetProfileInt("Tip", "FilePos", 0), 3u);
    }
    // A position the file cannot move to: the reading error is the tip, and
    // no window.
    WriteFileBytes(dir / "Tips.txt", "A tip\n");
    WriteProfileString("Tip", "TimeStamp", "");
    {
        CDlgStartupTip stamp;  // takes the file's time stamp, position 0
    }
    WriteProfileInt("Tip", "FilePos", -5);
    {
        CDlgStartupTip dialog;
        EXPECT_EQ(dialog.GetCurrentTip(), "The tips cannot be read from the tip file.");
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    EXPECT_EQ(int(GetProfileInt("Tip", "FilePos", 0)), -5);
}

TEST_F(TipFile, TheFileIsFoundWhateverTheCaseOfItsName) {
    WriteFileBytes(dir / "TIPS.TXT", "Found\n");
    CDlgStartupTip dialog;
    EXPECT_EQ(dialog.GetCurrentTip(), "Found");
}

TEST_F(TipFile, CloseStoresTheStartUpChoice) {
    WriteFileBytes(dir / "Tips.txt", "Only tip\n");
    WriteProfileInt("Tip", "StartUp", 1);
    CDlgStartupTip dialog;
    EXPECT_EQ(dialog.GetStartUp(), 1);
    WhenModal([&](QWidget*) {
        EXPECT_EQ(dialog.GetStartUpList().GetCurSel(), 0);
        dialog.GetStartUpList().SetCurSel(1);
        QTest::keyClick(dialog.GetWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(GetProfileInt("Tip", "StartUp", 1), 0u);
    CDlgStartupTip again;
    EXPECT_EQ(again.GetStartUp(), 0);
}

TEST(Splash, ClosesItselfAfterThreeSecondsAndMovesWhereverItIsDragged) {
    CDlgSplash splash;
    QPoint before, after;
    QSize client;
    WhenModal([&](QWidget* w) {
        client = w->size();
        before = w->pos();
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(100, 60));
        QTest::mouseMove(w, QPoint(140, 90));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(140, 90));
        after = w->pos();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(splash.DoModal(), IDCANCEL);
    const qint64 ms = clock.elapsed();
    EXPECT_GE(ms, 3000);
    EXPECT_LT(ms, 4500);
    EXPECT_EQ(after - before, QPoint(40, 30));
    EXPECT_EQ(client.height(), 250 + 35);  // the banner and the white strip under it

    // Escape ends it early.
    CDlgSplash early;
    WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    clock.restart();
    EXPECT_EQ(early.DoModal(), IDCANCEL);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(About, ShowsTheVersionUnderTheBannerAndClosesWithOk) {
    CDlgAbout about("Pixvane", AboutVersionText(1, 2, 3, 45).c_str());
    std::string version;
    RECT ok{};
    RECT client{};
    WhenModal([&](QWidget*) {
        about.GetClientRect(&client);
        CWnd* button = about.GetDlgItem(IDOK);
        ASSERT_NE(button, nullptr);
        button->GetWindowRect(&ok);
        about.ScreenToClient(&ok);
        for (CWnd* child : about.GetChildren())
            if (child->GetWindowText().find("Rev") != std::string::npos)
                version = child->GetWindowText();
        QTest::mouseClick(button->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(version, "1.2.3 (Rev45)");
    EXPECT_EQ(client.right, 480);
    EXPECT_EQ(client.bottom, 250 + 70);
    EXPECT_EQ(ok.left, 480 - 60);
    EXPECT_EQ(ok.top, 250 + 33);
}
