// The burn bar's output folder, chosen in the folder dialog or reset. Apart
// from the threaded burn bar suite: Qt's file dialog watches its folder from
// a thread of Qt's own, whose hand-overs the thread sanitizer cannot see.
#include "tests/shell/BarBurnFixture.h"

using namespace pixvane::test::burnbar;

TEST_F(BurnBar, TheChosenOrResetFolderIsShownAndSavedWithTheProject) {
    Make({dir / "rec.img"});
    BOOL usedDefault = FALSE;
    EXPECT_EQ(bar.GetFolderEdit().GetWindowText(), Burn().GetOutputPath(&usedDefault));
    EXPECT_FALSE(usedDefault);
    EXPECT_TRUE(bar.GetResetButton().IsWindowEnabled());

    // Reset: the default folder, and the project knows it changed.
    doc.SetModifiedFlag(FALSE);
    Click(bar.GetResetButton());
    EXPECT_EQ(Burn().GetStoredOutputPath(), "");
    EXPECT_EQ(bar.GetFolderEdit().GetWindowText(), Burn().GetOutputPath(&usedDefault));
    EXPECT_TRUE(usedDefault);
    EXPECT_FALSE(bar.GetResetButton().IsWindowEnabled());
    EXPECT_TRUE(doc.IsModified()) << "a reset folder is saved with the project";

    // Browse: the dialog starts at the folder shown; the choice is stored
    // with its separator.
    const fs::path chosen = dir / "discs";
    fs::create_directories(chosen);
    const std::string start = dir.str() + "/";
    Burn().SetOutputPath(start);
    bar.OnUpdate(0, nullptr);
    doc.SetModifiedFlag(FALSE);
    QString startedIn, title;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (d == nullptr || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        startedIn = d->directory().absolutePath();
        title = d->windowTitle();
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(chosen.string()));
        QTest::keyClick(name, Qt::Key_Return);
    });
    timer->start(10);
    Click(bar.GetBrowseButton());
    EXPECT_EQ(startedIn.toStdString(), dir.str());
    EXPECT_EQ(title.toStdString(), T(10062));
    EXPECT_EQ(Burn().GetStoredOutputPath(), chosen.string() + "/");
    EXPECT_EQ(bar.GetFolderEdit().GetWindowText(), chosen.string() + "/");
    EXPECT_TRUE(bar.GetResetButton().IsWindowEnabled());
    EXPECT_TRUE(doc.IsModified());
}
