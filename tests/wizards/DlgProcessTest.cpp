// The task progress dialogs over real worker threads: runs to the end,
// failures with their text, the Cancel question answered both ways while
// the worker goes on, and worker codes the dialogs do not know.
#include "wizards/DlgProcessCtrl.h"
#include "wizards/DlgProcessListCtrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "controls/CtrlLabel.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinApp.h"
#include "tests/wizards/WizardsTest.h"

namespace {

using namespace std::chrono_literals;

// A worker whose steps the test writes.
class ScriptTask : public CAsyncThread {
public:
    using Body = std::function<void(ScriptTask&)>;
    explicit ScriptTask(Body body) : CAsyncThread(0), m_body(std::move(body)) {}
    ~ScriptTask() override { StopAndWait(); }

    BOOL QueryCancel(std::string* question) override {
        if (reason.empty())
            return CAsyncThread::QueryCancel(question);
        *question = reason;
        return FALSE;
    }
    bool Aborted() const { return IsAborted(); }

    // Reports until told to stop: then cancelled, or, with finishAnyway,
    // on until released and finished all the same.
    void ReportUntilStopped(bool finishAnyway) {
        SetStatus("Writing");  // the list dialog's running row
        // Until told, with a bound in time, not in ticks: a slow dialog must
        // still find the task running when it asks. Posts are few enough
        // that a slow window thread drains them and its timers still fire.
        const auto until = std::chrono::steady_clock::now() + 60s;
        for (int i = 0; !release && std::chrono::steady_clock::now() < until; ++i) {
            if (i % 10 == 0 && !SetProgress(i / 10 % 100) && !finishAnyway) {
                SetEndState(1, nullptr);
                return;
            }
            ++ticks;
            // A send, which the dialog answers while its question is open;
            // one that adds no row, so the list stays short.
            if (i % 50 == 0)
                EnableCancel(TRUE);
            std::this_thread::sleep_for(1ms);
        }
        SetEndState(0, nullptr);
    }
    void WaitForRelease() {
        while (!release)
            std::this_thread::sleep_for(1ms);
    }

    std::atomic<int> ticks{0};
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::string reason;  // QueryCancel's question when set

protected:
    int Run() override {
        started = true;
        m_body(*this);
        return 0;
    }

private:
    Body m_body;
};

class TaskDialogs : public ::testing::Test {
protected:
    void SetUp() override { UseResourceFrames(); }
};

// Presses Cancel once the task has begun; each question stays open until
// the worker has reported five more times, then takes the next answer. The
// count of questions during which the worker went on.
struct CancelScript {
    std::vector<int> answers;
    int keptRunning = 0;
    size_t next = 0;
};

std::unique_ptr<BoxAnswers> AnswerWhileRunning(ScriptTask& task, CancelScript& script) {
    return std::make_unique<BoxAnswers>([&task, &script](CCtrlMsgBox& box) {
        const int at = task.ticks;
        const int answer =
            script.next < script.answers.size() ? script.answers[script.next++] : IDNO;
        CCtrlMsgBox* open = &box;
        When([&task, at] { return task.ticks >= at + 5; },
             [open, answer, &script] {
                 ++script.keptRunning;
                 open->EndDialog(answer);
             },
             [open] { open->EndDialog(IDNO); });
        return 0;
    });
}

TEST_F(TaskDialogs, CompactRunsTasksInOrderAndIgnoresCodesAndEnter) {
    std::mutex m;
    std::vector<std::string> order;
    auto note = [&](const char* name) {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(name);
    };
    ScriptTask a([&](ScriptTask& t) {
        note("a");
        t.SetDetail("Encoding");
        t.SetProgress(40);
        // Neither shown nor an end: the dialog must go on.
        t.SetStatus("status");
        t.Message(0, "message");
        t.Message(1, "warning");
        t.WaitForRelease();
        t.SetEndState(0, nullptr);
    });
    ScriptTask b([&](ScriptTask& t) {
        note("b");
        t.SetEndState(0, nullptr);
    });
    CDlgProcessBase::TaskList tasks{&a, &b};
    CDlgProcessCtrl dialog(&tasks, nullptr);
    std::string label;
    int bar = -1;
    When([&] { return a.started && dialog.GetLastText() == "Encoding"; },
         [&] {
             dialog.PostMessage(WM_ASYNC_PROGRESS, 42, 0);
             dialog.PostMessage(WM_ASYNC_PROGRESS, 9, 0);
             dialog.PostMessage(WM_COMMAND, IDOK, 0);  // Enter
             // Handled after the codes above, which come first in the queue.
             When([] { return true; },
                  [&] {
                      label = dialog.GetLabel().GetWindowText();
                      bar = dialog.GetBar().GetPos();
                      a.release = true;
                  });
         });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a.GetMessageId(), WM_ASYNC_PROGRESS);
    EXPECT_EQ(label, "Encoding");
    EXPECT_EQ(bar, 40);
    EXPECT_FALSE(a.IsRunning());
    EXPECT_FALSE(b.IsRunning());
}

TEST_F(TaskDialogs, CompactWithoutTasksEndsAtOnceAsFailed) {
    CDlgProcessBase::TaskList none;
    CDlgProcessCtrl empty(&none, nullptr);
    EXPECT_EQ(empty.DoModal(), CDlgProcessCtrl::kFailed);
    CDlgProcessCtrl missing(nullptr, nullptr);
    EXPECT_EQ(missing.DoModal(), CDlgProcessCtrl::kFailed);
}

TEST_F(TaskDialogs, CompactFailureShowsItsTextAndStopsTheRun) {
    for (std::string text : {"The disc is full.", ""}) {
        SCOPED_TRACE(text);
        ScriptTask a([&](ScriptTask& t) { t.SetEndState(2, text.c_str()); });
        ScriptTask b([](ScriptTask& t) { t.SetEndState(0, nullptr); });
        CDlgProcessBase::TaskList tasks{&a, &b};
        BoxAnswers boxes([](CCtrlMsgBox&) { return IDOK; });
        CDlgProcessCtrl dialog(&tasks, nullptr);
        EXPECT_EQ(dialog.DoModal(), CDlgProcessCtrl::kFailed);
        EXPECT_FALSE(b.started);
        if (text.empty()) {
            EXPECT_TRUE(boxes.Seen().empty());
        } else {
            ASSERT_EQ(boxes.Seen().size(), 1u);
            EXPECT_EQ(boxes.Seen()[0].text, text);
            EXPECT_EQ(boxes.Seen()[0].caption, ResText(10134));
            EXPECT_EQ(boxes.Seen()[0].type, MB_OK | MB_ICONERROR);
        }
    }
}

// The worker is never held while the question is open; No lets it go on,
// Yes stops it, and the dialog ends when the worker reports its end.
TEST_F(TaskDialogs, CancelIsAskedWhileTheWorkerGoesOn) {
    struct Case {
        const char* name;
        bool compact;
        bool finishAnyway;   // the task ends normally after the Yes
        const char* reason;  // the task's own question
    } cases[] = {
        {"compact, cancelled", true, false, ""},
        {"compact, finished meanwhile", true, true, ""},
        {"compact, the task's question", true, false, "The disc will be unusable. Stop?"},
        {"list, cancelled", false, false, ""},
        {"list, finished meanwhile", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptTask a([&c](ScriptTask& t) { t.ReportUntilStopped(c.finishAnyway); });
        a.reason = c.reason;
        ScriptTask b([](ScriptTask& t) { t.SetEndState(0, nullptr); });
        CDlgProcessBase::TaskList tasks{&a, &b};
        CancelScript script{{IDNO, IDYES}};
        auto boxes = AnswerWhileRunning(a, script);

        std::unique_ptr<CDlgProcessBase> dialog;
        if (c.compact)
            dialog = std::make_unique<CDlgProcessCtrl>(&tasks, nullptr);
        else
            dialog = std::make_unique<CDlgProcessListCtrl>(&tasks, nullptr);
        CDlgProcessBase& d = *dialog;
        bool goingOnAfterNo = false, stopping = false, buttonOff = false;
        std::string label;
        When([&] { return a.ticks > 3; },
             [&] {
                 if (!c.compact)
                     KeepPicture(d, "TaskDialogs", "list_running");
                 Click(d.GetCancelButton());  // answered No
                 goingOnAfterNo = a.IsRunning() && !d.IsCancelling() && !a.Aborted();
                 Click(d.GetCancelButton());  // answered Yes
                 stopping = d.IsCancelling();
                 buttonOff = !d.GetCancelButton().IsWindowEnabled();
                 if (auto* compact = dynamic_cast<CDlgProcessCtrl*>(&d))
                     label = compact->GetLabel().GetWindowText();
                 if (c.finishAnyway)
                     a.release = true;
             });
        std::vector<std::pair<std::string, std::string>> rows;
        if (!c.compact) {
            auto& list = static_cast<CDlgProcessListCtrl&>(d);
            When([&list] { return list.IsRunClosed(); },
                 [&list, &rows] {
                     CCtrlProgressList& l = list.GetList();
                     for (int i = 0; i < l.GetItemCount(); ++i)
                         rows.emplace_back(l.GetItemText(i, 0), l.GetItemText(i, 1));
                     Click(list.GetCancelButton());
                 });
        }
        EXPECT_EQ(d.DoModal(), IDCANCEL);
        EXPECT_EQ(script.keptRunning, 2);
        ASSERT_EQ(boxes->Seen().size(), 2u);
        for (const SeenBox& box : boxes->Seen()) {
            EXPECT_EQ(box.text, *c.reason ? c.reason : ResText(10378));
            EXPECT_EQ(box.caption, ResText(*c.reason ? 10181 : 10379));
            EXPECT_EQ(box.type, MB_ICONWARNING | MB_YESNO);
        }
        EXPECT_TRUE(goingOnAfterNo);
        EXPECT_TRUE(stopping);
        EXPECT_TRUE(buttonOff);
        EXPECT_FALSE(b.started);
        if (c.compact) {
            EXPECT_EQ(label, ResText(10135));
        } else {
            // The running step's row, then the stop.
            ASSERT_GE(rows.size(), 2u);
            EXPECT_EQ(rows[rows.size() - 2].second, ResText(c.finishAnyway ? 10191 : 10200));
            EXPECT_EQ(rows.back().first, ResText(10566));
        }
    }
}

TEST_F(TaskDialogs, CompactClampsThePercentAndTitlesItWhileMinimised) {
    ScriptTask a([](ScriptTask& t) {
        t.WaitForRelease();
        t.SetEndState(0, nullptr);
    });
    // The main window goes while the dialog is minimised.
    CWinApp app("Pixvane");
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, "Pixvane", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                              RECT{0, 0, 300, 200}, nullptr, 0));
    app.m_pMainWnd = &main;
    CDlgProcessBase::TaskList tasks{&a};
    CDlgProcessCtrl dialog(&tasks, &main);
    std::vector<int> bars;
    std::vector<std::string> barTexts;
    std::string minimised, restored;
    bool mainHidden = false, dialogKept = false, mainBack = false;
    When([&] { return a.started.load(); },
         [&] {
             KeepPicture(dialog, "TaskDialogs", "compact");
             for (int percent : {-5, 250, 37}) {
                 dialog.SendMessage(WM_ASYNC_PROGRESS, ASYNC_PERCENT, percent);
                 bars.push_back(dialog.GetBar().GetPos());
                 barTexts.push_back(dialog.GetBar().GetBarText());
             }
             dialog.SendMessage(WM_ASYNC_PROGRESS, ASYNC_DETAIL,
                                reinterpret_cast<LPARAM>("Writing"));
             dialog.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
             mainHidden = !main.IsWindowVisible();
             dialogKept = dialog.IsWindowVisible() && dialog.IsIconic();
             dialog.SendMessage(WM_ASYNC_PROGRESS, ASYNC_PERCENT, 40);
             minimised = dialog.GetWindowText();
             dialog.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
             restored = dialog.GetWindowText();
             mainBack = main.IsWindowVisible() && !dialog.IsIconic();
             a.release = true;
         });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    app.m_pMainWnd = nullptr;
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(dialogKept);
    EXPECT_TRUE(mainBack);
    EXPECT_EQ(bars, (std::vector<int>{0, 100, 37}));
    EXPECT_EQ(barTexts, (std::vector<std::string>{"0%", "100%", "37%"}));
    EXPECT_EQ(minimised, "40% Writing");
    EXPECT_EQ(restored, ResText(10136));
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Runs the list dialog to its closed state; the rows it then shows, its
// button's text and, after the button, its end code.
struct ListRun {
    Rows rows;
    std::string button;
    bool buttonOn = false;
    int result = 0;
    bool barLeft = false;
};

ListRun RunList(CDlgProcessBase::TaskList* tasks) {
    ListRun run;
    CDlgProcessListCtrl dialog(tasks, nullptr);
    When([&] { return dialog.IsRunClosed(); },
         [&] {
             CCtrlProgressList& l = dialog.GetList();
             for (int i = 0; i < l.GetItemCount(); ++i) {
                 run.rows.emplace_back(l.GetItemText(i, 0), l.GetItemText(i, 1));
                 run.barLeft = run.barLeft || l.HasBar(i);
             }
             KeepPicture(dialog, "TaskDialogs", "list_" + std::to_string(l.GetItemCount()));
             run.button = dialog.GetCancelButton().GetWindowText();
             run.buttonOn = dialog.GetCancelButton().IsWindowEnabled();
             Click(dialog.GetCancelButton());
         });
    run.result = int(dialog.DoModal());
    return run;
}

TEST_F(TaskDialogs, ListLogsEveryStepAndWaitsForItsButton) {
    ScriptTask a([](ScriptTask& t) {
        t.SetStatus("Encoding album 1");
        t.SetProgress(30);
        t.SetDetail("Menu");  // ends the row before
        t.Message(0, "Album written");
        t.Message(1, "Subtitles left out");
        t.SetDetail("");  // no row
        t.SetStatus("Authoring");
        t.SetProgress(100);
        t.SetEndState(0, nullptr);
    });
    ScriptTask b([](ScriptTask& t) {
        t.SetStatus("Burning");
        t.SetEndState(0, nullptr);
    });
    CDlgProcessBase::TaskList tasks{&a, &b};
    const std::string done = ResText(10191), failed = ResText(10200);
    const ListRun run = RunList(&tasks);
    EXPECT_EQ(run.rows, (Rows{{"Encoding album 1", done},
                              {"Menu", done},
                              {"Album written", failed},
                              {"Subtitles left out", ""},
                              {"Authoring", done},
                              {"Burning", done},
                              {ResText(10569) + ".", ""}}));
    EXPECT_FALSE(run.barLeft);
    EXPECT_EQ(run.button, ResText(10217));
    EXPECT_TRUE(run.buttonOn);
    EXPECT_EQ(run.result, IDOK);
}

TEST_F(TaskDialogs, ListFailureIsTheLastRowAndTheRunStops) {
    struct Case {
        std::string text, shown;
    } cases[] = {{"The burner stopped.", "The burner stopped."}, {"", "Process Failed."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ScriptTask a([&c](ScriptTask& t) {
            t.SetStatus("Writing");
            t.SetEndState(2, c.text.c_str());
        });
        ScriptTask b([](ScriptTask& t) { t.SetEndState(0, nullptr); });
        CDlgProcessBase::TaskList tasks{&a, &b};
        const ListRun run = RunList(&tasks);
        EXPECT_EQ(run.rows, (Rows{{"Writing", ResText(10200)}, {c.shown, ""}}));
        EXPECT_EQ(run.result, CDlgProcessListCtrl::kFailed);
        EXPECT_FALSE(b.started);
    }
}

TEST_F(TaskDialogs, ListWithoutTasksSaysSoAndWaits) {
    CDlgProcessBase::TaskList none;
    const ListRun run = RunList(&none);
    EXPECT_EQ(run.rows, (Rows{{ResText(10568), ""}}));
    EXPECT_EQ(run.button, ResText(10217));
    EXPECT_EQ(run.result, IDOK);
}

TEST_F(TaskDialogs, ProgressListRowsAndBars) {
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "host", WS_POPUP, RECT{0, 0, 300, 200}, nullptr, 0));
    CCtrlProgressList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 200}, &host, 1));
    list.AddRow("Encoding", TRUE);
    list.SetProgress(150);
    EXPECT_EQ(list.GetBarValue(0), 100);
    list.EndRow("Done", "");
    EXPECT_EQ(list.GetItemCount(), 1);  // no next text, no row
    EXPECT_FALSE(list.HasBar(0));
    EXPECT_EQ(list.GetItemText(0, 1), "Done");
    list.EndRow("Done", "Note");
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetCurrentRow(), 1);
    EXPECT_FALSE(list.HasBar(1));
    list.Reset();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetCurrentRow(), -1);
}

// A task that cannot start would send no end code: the run fails instead of
// waiting for ever. A dialog ended from outside stops the task it runs, so
// its creator may delete it.
TEST_F(TaskDialogs, ATaskThatCannotStartFailsAndAnOutsideEndStopsTheTask) {
    ScriptTask busy([](ScriptTask& t) { t.WaitForRelease(); });
    ASSERT_TRUE(busy.Start(nullptr));  // already running: a second start fails
    CDlgProcessBase::TaskList once{&busy};
    CDlgProcessCtrl compact(&once, nullptr);
    EXPECT_EQ(compact.DoModal(), CDlgProcessCtrl::kFailed);
    const ListRun run = RunList(&once);
    EXPECT_EQ(run.rows, (Rows{{"Process Failed.", ""}}));
    EXPECT_EQ(run.result, CDlgProcessListCtrl::kFailed);
    busy.release = true;
    busy.StopAndWait();

    ScriptTask a([](ScriptTask& t) { t.ReportUntilStopped(false); });
    CDlgProcessBase::TaskList tasks{&a};
    CDlgProcessCtrl dialog(&tasks, nullptr);
    When([&] { return a.ticks > 3; }, [&] { dialog.EndDialog(IDCANCEL); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(a.IsRunning());
}

}  // namespace
