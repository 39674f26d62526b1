#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "services/AsyncThread.h"
#include "platform/win/Window.h"
#include "tests/services/AsyncOwner.h"

namespace {

using Owner = pixvane::test::AsyncOwner;

class ScriptJob : public CAsyncThread {
public:
    ScriptJob() : CAsyncThread(WM_ASYNC_PROGRESS) {}
    std::function<int(ScriptJob&)> script;

protected:
    int Run() override { return script(*this); }
};

}  // namespace

TEST(AsyncThread, ReportsInOrderAndEnds) {
    Owner owner;
    ScriptJob job;
    job.script = [](ScriptJob& j) {
        j.SetStatus("status");
        j.SetProgress(10);
        j.SetDetail("detail");
        j.Message(0, "plain");
        j.Message(3, "warning");
        j.EnableCancel(FALSE);
        j.SetProgress(150);  // passed as given; receivers clamp
        j.SetEndState(0, "all done");
        return 7;
    };
    EXPECT_EQ(STILL_ACTIVE, job.GetExitCode());
    ASSERT_TRUE(job.Start(owner.GetSafeHwnd()));
    ASSERT_TRUE(owner.WaitEnd());
    EXPECT_EQ(7u, job.GetExitCode());  // Run()'s result, not the end state
    // Sent texts keep their order; posted percents come before the end.
    std::vector<std::pair<WPARAM, std::string>> texts;
    std::vector<LPARAM> percents;
    for (const auto& r : owner.got) {
        if (r.code == ASYNC_PERCENT)
            percents.push_back(r.value);
        else if (r.code == ASYNC_ENABLE_CANCEL)
            EXPECT_EQ(0, r.value);
        else
            texts.emplace_back(r.code, r.text);
    }
    std::vector<std::pair<WPARAM, std::string>> expected = {{ASYNC_STATUS, "status"},
                                                            {ASYNC_DETAIL, "detail"},
                                                            {ASYNC_MESSAGE, "plain"},
                                                            {ASYNC_MESSAGE_KIND, "warning"},
                                                            {ASYNC_FINISHED, "all done"}};
    EXPECT_EQ(expected, texts);
    EXPECT_EQ((std::vector<LPARAM>{10, 150}), percents);
    EXPECT_EQ(ASYNC_FINISHED, owner.got.back().code);

    // Idle again: no owner, abort flag set, and it can run again.
    EXPECT_FALSE(job.SetProgress(1));
    owner.ended = 0;
    owner.got.clear();
    job.script = [](ScriptJob& j) {
        j.SetEndState(2, "");
        return -3;
    };
    ASSERT_TRUE(job.Start(owner.GetSafeHwnd()));
    ASSERT_TRUE(owner.WaitEnd());
    EXPECT_EQ(static_cast<DWORD>(-3), job.GetExitCode());
    ASSERT_EQ(1u, owner.got.size());
    EXPECT_EQ(ASYNC_FAILED, owner.got[0].code);
    EXPECT_EQ("", owner.got[0].text);
}

TEST(AsyncThread, IdleJobAnswersWithoutReporting) {
    ScriptJob job;
    EXPECT_FALSE(job.SetProgress(5));  // the abort flag starts set
    job.SetStatus("dropped");
    EXPECT_EQ("", job.GetText());
    EXPECT_EQ(0u, job.Suspend(TRUE));
    EXPECT_EQ(0u, job.Suspend(FALSE));
    std::string q = "untouched";
    EXPECT_TRUE(job.QueryCancel(&q));
    EXPECT_EQ("untouched", q);
}

TEST(AsyncThread, AbortStopsTheJobAtItsNextProgress) {
    Owner owner;
    ScriptJob job;
    std::atomic<int> rounds{0};
    job.script = [&](ScriptJob& j) {
        while (j.SetProgress(rounds % 100)) {
            ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        j.SetEndState(1, "stopped");
        return 1;
    };
    ASSERT_TRUE(job.Start(owner.GetSafeHwnd()));
    ASSERT_TRUE(PumpMessagesUntil([&] { return rounds > 3; }, 20000));
    job.Abort();
    // Posted after Abort returned: whatever arrives behind the marker was
    // posted later than that.
    owner.PostMessage(Owner::kMarker);
    ASSERT_TRUE(owner.WaitEnd());
    ASSERT_LT(owner.markerAt, owner.got.size());
    EXPECT_GT(owner.markerAt, 0u);  // the job did report before the stop
    for (size_t i = owner.markerAt; i < owner.got.size(); ++i)
        EXPECT_NE(ASYNC_PERCENT, owner.got[i].code) << "percent posted after Abort, message " << i;
    EXPECT_EQ(ASYNC_CANCELLED, owner.got.back().code);
    EXPECT_EQ("stopped", owner.got.back().text);
    EXPECT_EQ(1u, job.GetExitCode());
}

TEST(AsyncThread, SuspendHoldsTheJobAtItsReports) {
    Owner owner;
    ScriptJob job;
    std::atomic<int> rounds{0};
    std::atomic<bool> finish{false};
    job.script = [&](ScriptJob& j) {
        while (!finish) {
            if (!j.SetProgress(0))
                break;
            ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        j.SetEndState(0, "");
        return 0;
    };
    ASSERT_TRUE(job.Start(owner.GetSafeHwnd()));
    ASSERT_TRUE(PumpMessagesUntil([&] { return rounds > 2; }, 20000));
    EXPECT_EQ(0u, job.Suspend(TRUE));
    EXPECT_EQ(1u, job.Suspend(TRUE));
    // Give the worker time to reach its next report, then it must stay there.
    PumpMessages(50);
    int held = rounds;
    PumpMessages(100);
    EXPECT_LE(rounds.load(), held + 1);
    EXPECT_EQ(2u, job.Suspend(FALSE));
    EXPECT_EQ(1u, job.Suspend(FALSE));
    ASSERT_TRUE(PumpMessagesUntil([&] { return rounds > held + 2; }, 20000));
    finish = true;
    ASSERT_TRUE(owner.WaitEnd());
}

TEST(AsyncThread, OwnerMayDeleteTheJobOnItsEndCode) {
    // The end code is the last thing the worker does with the object.
    class Deleter : public Owner {
    public:
        ScriptJob* job = nullptr;
        DWORD exitCode = 0;
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
            LRESULT r = Owner::WindowProc(msg, w, l);
            if (msg == WM_ASYNC_PROGRESS && w == ASYNC_FINISHED) {
                exitCode = job->GetExitCode();
                delete job;
                job = nullptr;
            }
            return r;
        }
    };
    for (int i = 0; i < 20; ++i) {
        Deleter owner;
        owner.job = new ScriptJob;
        owner.job->script = [i](ScriptJob& j) {
            j.SetStatus("x");
            j.SetEndState(0, "end");
            return 100 + i;
        };
        ASSERT_TRUE(owner.job->Start(owner.GetSafeHwnd()));
        ASSERT_TRUE(owner.WaitEnd());
        EXPECT_EQ(nullptr, owner.job);
        EXPECT_EQ("end", owner.got.back().text);
        EXPECT_EQ(static_cast<DWORD>(100 + i), owner.exitCode);
    }
}

TEST(AsyncThread, AnEndCodeStillQueuedGoesWithTheJob) {
    // The end code's text lives in the job: once the job is gone, a code
    // still waiting in the queue must not arrive; other messages still do.
    for (bool deleteJob : {true, false}) {
        SCOPED_TRACE(deleteJob ? "job deleted" : "job kept");
        Owner owner;
        auto* job = new ScriptJob;
        job->script = [](ScriptJob& j) {
            j.SetEndState(2, std::string(200, 'x').c_str());  // on the heap
            return 4;
        };
        ASSERT_TRUE(job->Start(owner.GetSafeHwnd()));
        while (job->IsRunning())
            std::this_thread::yield();  // not pumping: the end code waits
        EXPECT_EQ(4u, job->StopAndWait());
        owner.PostMessage(Owner::kMarker);
        if (deleteJob) {
            delete job;
            job = nullptr;
        }
        PumpMessages(20);
        EXPECT_EQ(owner.markerAt, owner.got.size());  // the marker came
        EXPECT_EQ(owner.ended != 0, !deleteJob);
        if (!deleteJob) {
            EXPECT_EQ(std::string(200, 'x'), owner.got.back().text);
            delete job;
        }
    }
}

TEST(AsyncThread, StopAndWaitEndsAJobThatIsSendingToTheCaller) {
    // With a quit posted the pump returns at once; the job's send must still
    // be answered or the wait never ends.
    for (bool quitPosted : {false, true}) {
        SCOPED_TRACE(quitPosted ? "quit posted" : "no quit");
        Owner owner;
        ScriptJob job;
        std::atomic<bool> started{false};
        job.script = [&](ScriptJob& j) {
            started = true;
            while (j.SetProgress(1))
                j.SetStatus("busy");  // blocks until this thread answers
            j.SetEndState(1, "");
            return 9;
        };
        ASSERT_TRUE(job.Start(owner.GetSafeHwnd()));
        while (!started)
            std::this_thread::yield();  // not pumping: the job waits in its send
        if (quitPosted)
            PostQuitMessage(0);
        EXPECT_EQ(9u, job.StopAndWait());
        EXPECT_FALSE(job.IsRunning());
        EXPECT_EQ(9u, job.GetExitCode());
        EXPECT_FALSE(job.SetProgress(1));
        if (quitPosted) {
            RunMessageLoop();  // takes the quit back
            continue;
        }
        PumpMessages(20);
        EXPECT_EQ(owner.ended, 0u);  // no end code for a job stopped this way
        // And it can run again.
        job.script = [](ScriptJob& j) {
            j.SetEndState(0, "again");
            return 0;
        };
        ASSERT_TRUE(job.Start(owner.GetSafeHwnd()));
        ASSERT_TRUE(owner.WaitEnd());
        EXPECT_EQ("again", owner.got.back().text);
    }
}

TEST(AsyncThreadDeathTest, DestroyingARunningJobIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* job = new ScriptJob;
            std::atomic<bool> started{false};
            job->script = [&](ScriptJob& j) {
                started = true;
                while (j.SetProgress(1))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return 0;
            };
            Owner owner;
            job->Start(owner.GetSafeHwnd());
            while (!started)
                std::this_thread::yield();
            delete job;
        },
        "StopAndWait");
}
