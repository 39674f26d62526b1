#pragma once
// The burn bar beside the burn page, whose recorders are file-backed drives,
// in a main-view-like window of a test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/BurnInfo.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "output/cache/AssetMap.h"
#include "output/disc/DvdEngine.h"
#include "output/plugin/BurnMgr.h"
#include "resources/RawResource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/win/Window.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/BarBurn.h"
#include "shell/Burner.h"
#include "shell/PanelBurn.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/support/IdleDrive.h"
#include "tests/support/TempDir.h"
#include "wizards/DlgProcessListCtrl.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;

namespace pixvane::test::burnbar {
inline std::string T(unsigned id) {
    return LoadDecoratedString(id, 0);
}

// A recorder that answers as told and counts what is asked of it; its calls
// come from the user-interface thread's helper and from the burn job.
class ScriptDrive : public pixvane::test::IdleDrive {
public:
    void GetName(char* buf, int len) override { snprintf(buf, len, "script"); }
    BOOL Open() override { return ++opened, TRUE; }
    int WriteImage(const char*, BOOL, BOOL, int, IProgress*) override { return written++, result; }
    int WriteDvdVideo(const char*, const char*, const char*, BOOL, int, IProgress*) override {
        return written++, result.load();
    }

    std::atomic<int> opened{0}, written{0}, result{0};
};

class BurnBar : public ::testing::Test {
public:
    void SetUp() override {
        RegisterModelClasses();
        // The progress dialog's frame, as the program gives it.
        SetDialogFrameSource([](UINT id, std::string& text) {
            return pixvane::res::LoadRawResource("DIALOG", id, text);
        });
        doc.OnNewDocument();
        doc.AddView(&view);
        WriteSettingInt("DiscType", 2);
        WriteSettingInt("SaveOrigPic", 0);
        WriteSettingInt("RemoveTemp", 0);
        out = dir / "out";
        Burn().SetOutputPath(out.string());
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            shown.push_back(box.GetText());
            if (answers.empty())
                return (box.GetType() & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 900, 640}, nullptr, 0));
    }
    void TearDown() override {
        bar.DestroyWindow();
        page.DestroyWindow();
        top.DestroyWindow();
        CBurnMgr::Get().ReleaseBurner();
        doc.RemoveView(&view);
        CCtrlMsgBox::SetTestSeam(nullptr);
        ::unsetenv("PIXVANE_BURN_DRIVES");
    }
    // The page and bar as the main view makes them; the first show of the
    // page reads the recorders, which decide the modes offered.
    void Make(const std::vector<fs::path>& drives) {
        std::string listed;
        for (const fs::path& f : drives)
            listed += (listed.empty() ? "" : ";") + f.string();
        ::setenv("PIXVANE_BURN_DRIVES", listed.c_str(), 1);
        CBurnMgr::Get().ReleaseBurner();
        CBurnMgr::Get().Scan(PIXVANE_BURN_FOLDER);
        ASSERT_TRUE(page.Create(WS_CHILD, RECT{0, 0, 900, 360}, &top, 4132));
        ASSERT_TRUE(bar.Create(RECT{0, 370, 900, 640}, &top));
        bar.ShowWindow(SW_SHOW);
        bar.FollowDrives(page);
        view.page = &page;
        view.bar = &bar;
        page.ShowWindow(SW_SHOW);
    }
    // The script drive as the page's chosen recorder.
    void ChooseScriptDrive() {
        CCtrlComboWithDisabled& list = page.GetDriveChooser().GetDriveList();
        const int item = list.AddString("( VCD/SVCD DVD ) script");
        list.SetItemData(item, reinterpret_cast<UINT_PTR>(static_cast<IBurnDrive*>(&drive)));
        list.SetItemEnabled(item, TRUE);
        list.SetCurSel(item);
    }
    void ChooseMode(int mode) {
        bar.GetModeList().SetCurSel(mode);
        bar.SendMessage(WM_COMMAND, MAKEWPARAM(CBarBurn::kModeId, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(bar.GetModeList().GetSafeHwnd()));
    }
    void Click(CWnd& wnd) { QTest::mouseClick(wnd.GetWidget(), Qt::LeftButton, {}, QPoint(6, 8)); }
    void AddSlide() { project()->GetAlbum(0)->InsertPictureFile(maker.Solid(0xFF3060A0), -1); }
    // What burn only finds in the output folder: a DVD-Video build.
    void FinishedDvd() {
        fs::create_directories(out / "VIDEO_TS");
        fs::create_directories(out / "AUDIO_TS");
    }
    fs::path CacheFile() {
        std::string folder;
        GetCacheFolder(project(), &folder);
        return fs::path(folder) / "cache.map";
    }
    void FillCache() {
        fs::create_directories(CacheFile().parent_path());
        pixvane::test::WriteFileBytes(CacheFile(), "cached");
    }
    CProject* project() { return doc.GetProject(); }
    CBurnInfo& Burn() { return project()->GetBurnInfo(); }
    CBurner* BurnJob(const CBarBurn::Jobs& jobs) {
        return jobs.empty() ? nullptr : dynamic_cast<CBurner*>(jobs.back().get());
    }

    // The main view's part: pages first, then the bar.
    struct Forward : CView {
        CPanelBurn* page = nullptr;
        CBarBurn* bar = nullptr;
        void OnUpdate(CView*, LPARAM hint, CObject* sender) override {
            if (page != nullptr && page->GetSafeHwnd())
                page->OnUpdate(hint, sender);
            if (bar != nullptr && bar->GetSafeHwnd())
                bar->OnUpdate(hint, sender);
        }
        void OnDraw(HDC) override {}
    } view;
    albumtest::AlbumMaker maker;
    CMainDoc doc{TRUE};
    TempDir dir{"pxvn-burn-bar"};
    fs::path out;
    CWnd top;
    CPanelBurn page;
    CBarBurn bar;
    ScriptDrive drive;
    std::vector<std::string> shown;
    std::deque<int> answers;
};

// Runs step on the progress dialog once its run is over, then presses its
// button; *seen tells whether one came at all.
inline void WhenRunClosed(std::function<void(CDlgProcessListCtrl&)> step, bool* seen) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, step, seen] {
        auto* dialog =
            dynamic_cast<CDlgProcessListCtrl*>(CWnd::FromWidget(QApplication::activeModalWidget()));
        if (dialog == nullptr || !dialog->IsRunClosed())
            return;
        timer->stop();
        timer->deleteLater();
        *seen = true;
        step(*dialog);
        QTest::mouseClick(dialog->GetCancelButton().GetWidget(), Qt::LeftButton, {}, QPoint(6, 6));
    });
    timer->start(10);
}

}  // namespace pixvane::test::burnbar
