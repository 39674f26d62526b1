// The burn job on its worker over a drive that answers as the burner
// plug-in would: the end state and text of every result, the test write
// followed by the real one, the erase with Cancel held back, a cancel, and
// the drive given back whatever happened.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/Burner.h"
#include "tests/services/AsyncOwner.h"

using pixvane::test::AsyncOwner;

namespace {

// Expected texts are looked up by id instead of spelled out, so the tests follow a change of
// wording in the strings.
std::string T(unsigned id) {
    return LoadDecoratedString(id, 0);
}

// Records every call; each write reports two details and a few percents
// and answers the next of its results (the last one again when they run
// out); a write that is told to stop answers 1.
class ScriptDrive : public IBurnDrive {
public:
    void GetName(char* buf, int len) override { snprintf(buf, len, "script"); }
    int GetMediaCaps() override { return 3; }
    // The comma operator records the call first and then returns the flag, so a refused open still
    // shows up in calls. IsReady works the same way.
    BOOL Open() override { return Call("open"), openOk; }
    void Close() override { Call("close"); }
    BOOL IsReady() override { return Call("ready"), ready; }
    void Eject(BOOL unlock) override { Call("eject " + std::to_string(unlock)); }
    int GetSpeeds(int*, int) override { return 0; }
    BOOL MediumMatches(int) override { return TRUE; }
    BOOL IsBlank() override { return TRUE; }
    BOOL IsErasable() override { return TRUE; }
    // The arguments are spelled into one string, so a test that compares calls checks the order of
    // the calls and every value passed. Both kinds of write end in Report and so take their
    // answers from the same list.
    int WriteImage(const char* path, BOOL mode, BOOL test, int speed, IProgress* p) override {
        Call("image " + std::string(path) + " mode " + std::to_string(mode) + " test " +
             std::to_string(test) + " speed " + std::to_string(speed));
        return Report(p);
    }
    int WriteDvdVideo(const char* folder, const char* extra, const char* label, BOOL test,
                      int speed, IProgress* p) override {
        Call("folder " + std::string(folder) + " extra " + extra + " label " + label + " test " +
             std::to_string(test) + " speed " + std::to_string(speed));
        return Report(p);
    }
    // Does not go through Report: an erase uses up no entry of results. It ignores what
    // SetProgress returns, so a cancel cannot change its answer.
    int Erase(BOOL quick, IProgress* p) override {
        Call("erase " + std::to_string(quick));
        p->SetDetail("Erasing Disc...");
        p->SetProgress(50);
        return eraseResult;
    }

    BOOL openOk = TRUE;
    BOOL ready = TRUE;
    int eraseResult = 0;
    // Needs at least one entry, since Report clamps its index to size() - 1. The default lets a
    // test write and the real write after it both succeed.
    std::vector<int> results{0};
    // Report copies this into the inherited m_errorText at the start of each write, which is where
    // the job finds the detail for its end text.
    std::string errorText;
    // With 3, Report sends 0, 50 and 100.
    int percents = 3;
    int stopAnswer = -1;  // >= 0: report until stopped, then answer this
    std::vector<std::string> calls;

private:
    // The drive is called on the job's worker, so the list grows under a lock. The tests read
    // calls without it, which is sound only after RunJob has seen the end of the job.
    void Call(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back(what);
    }
    // Stands in for the writing itself. A write that is stopped returns before m_write moves on,
    // so it uses up no result.
    int Report(IProgress* p) {
        m_errorText = errorText;
        p->SetDetail("Burning Disc...");
        // The loop is bounded: 1000 rounds of 5 ms give up after about five seconds, so a cancel
        // that never arrives ends in a failed check and not in a hang.
        if (stopAnswer >= 0) {
            // Goes on until told to stop, then answers as told.
            for (int i = 0; i < 1000 && p->SetProgress(10); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return stopAnswer;
        }
        for (int i = 0; i < percents; ++i)
            if (!p->SetProgress(i * 50))
                return 1;
        // A finished write clears its detail, which is why the detail lists expected below hold an
        // empty text after each write.
        p->SetDetail("");
        // With results {0} the first write reads entry 0; for the second, min(1, 0) picks entry 0
        // again.
        const int r = results[std::min(m_write, results.size() - 1)];
        ++m_write;
        return r;
    }
    std::mutex m_mutex;
    std::size_t m_write = 0;
};

// Runs the job to its end on its worker.
WPARAM RunJob(CBurner& job, AsyncOwner& owner) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns one. The end code, the texts and the drive's calls are complete only once
    // WaitEnd is through.
    EXPECT_TRUE(job.Start(owner.GetSafeHwnd()));
    EXPECT_TRUE(owner.WaitEnd());
    return owner.ended;
}

}  // namespace

TEST(BurnJob, IsMadeOnlyForADrive) {
    EXPECT_EQ(CreateBurner(nullptr), nullptr);
    ScriptDrive drive;
    EXPECT_NE(CreateBurner(&drive), nullptr);
}

TEST(BurnJob, EachResultOfThePlugInEndsTheJobWithItsText) {
    // Result 1 is a cancel and not a failure, and has no text. The plug-in's own error text
    // follows the job's text after a colon, as rows 7 and 15 show, and the colon goes when there
    // is none. Row 42 checks that an unlisted number gets the same text as 12 to 14.
    const struct {
        int result;
        const char* errorText;
        WPARAM end;
        std::string text;
    } rows[] = {
        {0, "", ASYNC_FINISHED, ""},
        {1, "", ASYNC_CANCELLED, ""},
        {2, "", ASYNC_FAILED, T(10049)},
        {3, "", ASYNC_FAILED, T(10133)},
        {4, "", ASYNC_FAILED, T(10057)},
        {5, "", ASYNC_FAILED, T(10058)},
        {6, "", ASYNC_FAILED, T(10056)},
        {7, "/tmp/gone.cue: no such file", ASYNC_FAILED,
         T(10064) + ": /tmp/gone.cue: no such file"},
        {8, "", ASYNC_FAILED, T(10022)},
        {9, "", ASYNC_FAILED, T(10042)},
        {10, "", ASYNC_FAILED, T(10047)},
        {11, "", ASYNC_FAILED, T(10043)},
        {12, "", ASYNC_FAILED, T(10264)},
        {13, "", ASYNC_FAILED, T(10264)},
        {14, "", ASYNC_FAILED, T(10264)},
        {42, "", ASYNC_FAILED, T(10264)},
        {15, "", ASYNC_FAILED, T(10018)},
        {15, "cdrdao: no disc", ASYNC_FAILED, T(10018) + ": cdrdao: no disc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        ScriptDrive drive;
        drive.results = {row.result};
        drive.errorText = row.errorText;
        auto job = CreateBurner(&drive);
        // The second argument comes out as the write's speed, the third asks for a test write and
        // the last for an erase.
        job->SetImageJob("/tmp/show.cue", 4, 0, 0, 0);
        AsyncOwner owner;
        EXPECT_EQ(RunJob(*job, owner), row.end);
        EXPECT_EQ(job->GetEndText(), row.text);
        // The end message carries the same text as GetEndText and arrives exactly once.
        EXPECT_EQ(owner.Texts(row.end), std::vector<std::string>{row.text});
        // A write that fails still leaves exit code 0; the last test gets 1 where the drive could
        // not be opened or had no medium.
        EXPECT_EQ(job->GetExitCode(), 0u);
        EXPECT_EQ(drive.calls, (std::vector<std::string>{
                                   "open", "ready", "image /tmp/show.cue mode 0 test 0 speed 4",
                                   "eject 1", "close"}));
    }
}

TEST(BurnJob, ATestWriteThatSucceedsIsFollowedByTheRealOne) {
    // The job is never handed a label: the one in both folder calls comes from this setting.
    WriteSettingString("VolLabel", "SUMMER");
    ScriptDrive drive;
    auto job = CreateBurner(&drive);
    job->SetFolderJob("/tmp/out/", "DATA", 0, 1, 0);
    AsyncOwner owner;
    EXPECT_EQ(RunJob(*job, owner), ASYNC_FINISHED);
    EXPECT_EQ(drive.calls,
              (std::vector<std::string>{
                  "open", "ready", "folder /tmp/out/ extra DATA label SUMMER test 1 speed 0",
                  "folder /tmp/out/ extra DATA label SUMMER test 0 speed 0", "eject 1", "close"}));
    // The job adds the test mark to the plug-in's detail during the first write only, and leaves
    // the empty detail unmarked.
    const std::string marked = "Burning Disc... " + LoadDecoratedString(10063, 0x01);
    EXPECT_EQ(owner.Texts(ASYNC_DETAIL),
              (std::vector<std::string>{marked, "", "Burning Disc...", ""}));
    // The setting outlives this test, so SUMMER must not stay behind for the next reader.
    WriteSettingString("VolLabel", "QORVELAN");
}

TEST(BurnJob, AFailedOrCancelledTestWriteIsNotFollowedByARealOne) {
    ScriptDrive failing;
    failing.results = {6};
    auto job = CreateBurner(&failing);
    job->SetImageJob("/tmp/show.cue", 0, 1, 0, 0);
    AsyncOwner owner;
    EXPECT_EQ(RunJob(*job, owner), ASYNC_FAILED);
    EXPECT_EQ(job->GetEndText(), T(10056));
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"open", "ready",
                                                       "image /tmp/show.cue mode 0 test 1 speed 0",
                                                       "eject 1", "close"}));

    // Cancelled during the test write: whether the plug-in answers 1 or
    // had just finished (0) when the cancel came.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        ScriptDrive cancelled;
        cancelled.stopAnswer = answer;
        auto second = CreateBurner(&cancelled);
        second->SetImageJob("/tmp/show.cue", 0, 1, 0, 0);
        AsyncOwner stopper;
        // The cancel comes from the owner when a percent reaches it. SetProgress then returns
        // false on the worker, which ends the loop in Report.
        stopper.onPercent = [&] { second->Abort(); };
        EXPECT_EQ(RunJob(*second, stopper), ASYNC_CANCELLED);
        EXPECT_EQ(second->GetEndText(), "");
        EXPECT_EQ(cancelled.calls, (std::vector<std::string>{
                                       "open", "ready", "image /tmp/show.cue mode 0 test 1 speed 0",
                                       "eject 1", "close"}));
    }
}

TEST(BurnJob, AnEraseRunsWithCancelHeldBackAndAFailedOneWritesNothing) {
    for (int eraseResult : {0, 13}) {
        SCOPED_TRACE(eraseResult);
        ScriptDrive drive;
        drive.eraseResult = eraseResult;
        auto job = CreateBurner(&drive);
        job->SetImageJob("/tmp/show.cue", 0, 1, 0, 1);
        AsyncOwner owner;
        // One erase serves both writes and comes before the test write, which needs the blank
        // medium too.
        std::vector<std::string> expected{"open", "ready", "erase 1"};
        if (eraseResult == 0) {
            expected.push_back("image /tmp/show.cue mode 0 test 1 speed 0");
            expected.push_back("image /tmp/show.cue mode 0 test 0 speed 0");
        }
        expected.push_back("eject 1");
        expected.push_back("close");
        EXPECT_EQ(RunJob(*job, owner), eraseResult == 0 ? ASYNC_FINISHED : ASYNC_FAILED);
        EXPECT_EQ(drive.calls, expected);
        EXPECT_EQ(job->GetEndText(), eraseResult == 0 ? "" : T(10264));
        // Cancel off and on around the erase, whose detail is not a test's.
        std::vector<LPARAM> cancel;
        std::vector<std::string> details;
        // While cancel holds one entry, the job is between switching Cancel off and on again, so
        // details collects just what was sent during the erase.
        for (const auto& r : owner.got) {
            if (r.code == ASYNC_ENABLE_CANCEL)
                cancel.push_back(r.value);
            if (r.code == ASYNC_DETAIL && cancel.size() == 1)
                details.push_back(r.text);
        }
        // The same pair is expected for both results: Cancel has to come back after a failed erase
        // as well.
        EXPECT_EQ(cancel, (std::vector<LPARAM>{0, 1}));
        EXPECT_EQ(details, std::vector<std::string>{"Erasing Disc..."});
    }
}

TEST(BurnJob, ADriveThatDoesNotOpenOrHasNoMediumIsNotWritten) {
    ScriptDrive closed;
    closed.openOk = FALSE;
    auto job = CreateBurner(&closed);
    // An erase is asked for here and below, so its absence from the calls proves that nothing
    // touched the disc.
    job->SetImageJob("/tmp/show.cue", 0, 0, 0, 1);
    AsyncOwner owner;
    EXPECT_EQ(RunJob(*job, owner), ASYNC_FAILED);
    EXPECT_EQ(job->GetEndText(), T(10048));
    EXPECT_EQ(job->GetExitCode(), 1u);
    // A drive that did not open is neither ejected nor closed.
    EXPECT_EQ(closed.calls, std::vector<std::string>{"open"});

    // No medium: nothing erased, written or ejected, but the drive is given
    // back (it stayed open).
    ScriptDrive empty;
    empty.ready = FALSE;
    auto second = CreateBurner(&empty);
    second->SetImageJob("/tmp/show.cue", 0, 0, 0, 1);
    AsyncOwner other;
    EXPECT_EQ(RunJob(*second, other), ASYNC_FAILED);
    EXPECT_EQ(second->GetEndText(), T(10051));
    EXPECT_EQ(second->GetExitCode(), 1u);
    EXPECT_EQ(empty.calls, (std::vector<std::string>{"open", "ready", "close"}));
}
