#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::win::ChildResult;
using pixvane::win::ChildRun;
using pixvane::win::RunChild;

TEST(ChildProcess, AFalseAnswerStopsTheProgram) {
    // The second one ignores the polite stop, as a tool busy with a drive may;
    // "never" would come only after the sleep.
    for (const char* script :
         {"echo first; sleep 20; echo never", "trap '' TERM; echo first; sleep 20; echo never"}) {
        SCOPED_TRACE(script);
        const auto run = pixvane::win::RunChild(
            {.args = {"sh", "-c", script}, .onLine = [](const std::string&) { return false; }});
        EXPECT_TRUE(run.started);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.lastLines.find("never"), std::string::npos);
    }
    EXPECT_FALSE(pixvane::win::RunChild({.args = {"pxvn-no-such-tool"}}).started);
}

TEST(ChildProcess, OutputLinesAndEndings) {
    struct Case {
        const char* script;
        bool merge;
        int exitCode, signal;
        const char* lines;
    } cases[] = {
        {"echo out; echo err >&2; exit 3", true, 3, 0, "out\nerr\n"},
        {"echo out; echo err >&2", false, 0, 0, "err\n"},
        {"printf 'a\\rb\\r\\nc'", true, 0, 0, "a\nb\nc\n"},  // cdrdao's '\r' lines; no last break
        {"echo gone; kill -9 $$", true, -1, SIGKILL, "gone\n"},
        // Nothing of ours but the standard streams is open in the program.
        {"ls /proc/self/fd", true, 0, 0, "0\n1\n2\n3\n"},  // 3: ls's own listing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string seen;
        const ChildResult run = RunChild({.args = {"sh", "-c", c.script},
                                          .mergeOutput = c.merge,
                                          .onLine = [&](const std::string& line) {
                                              seen += line + "\n";
                                              return true;
                                          }});
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.stopped);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(seen, c.lines);
        EXPECT_EQ(run.lastLines, c.lines);
    }
    // Without the PATH search a bare name is not found; the reason is kept.
    const ChildResult bare = RunChild({.args = {"sh", "-c", "exit 0"}, .searchPath = false});
    EXPECT_FALSE(bare.started);
    EXPECT_NE(bare.lastLines.find("sh: "), std::string::npos) << bare.lastLines;
    // The working folder is the one given.
    pixvane::test::TempDir dir;
    std::string where;
    RunChild({.args = {"pwd"}, .workDir = dir.str(), .onLine = [&](const std::string& line) {
                  where = line;
                  return true;
              }});
    EXPECT_TRUE(fs::equivalent(where, dir.path())) << where;
}

// A stop asked from outside reaches the program's whole group, and one that
// ignores SIGTERM (here with a child that inherits that) is killed.
TEST(ChildProcess, APolledStopEndsTheWholeGroup) {
    pixvane::test::TempDir dir;
    const std::string ready = (dir / "ready").string(), pid = (dir / "pid").string();
    const std::string script = "trap '' TERM; sleep 30 & echo $! > " + pid + "; touch " + ready +
                               "; wait; wait; echo never";
    int asked = 0;
    const ChildResult run = RunChild({.args = {"sh", "-c", script},
                                      .captureOutput = false,
                                      .shouldStop =
                                          [&] {
                                              ++asked;
                                              return fs::exists(ready);
                                          },
                                      .stopGraceMs = 100});
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_GT(asked, 0);
    int grandchild = 0;
    std::ifstream(pid) >> grandchild;
    ASSERT_GT(grandchild, 0);
    // Gone, or a zombie waiting for its new parent to reap it. The kill is
    // sent but a loaded machine may not have run the dying process yet, so
    // its state is read until it changes; a survivor stays asleep ("S").
    std::string number, name, state;
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        state.clear();
        if (!(stat >> number >> name >> state) || state == "Z")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!state.empty()) {
        EXPECT_EQ(state, "Z") << name;
    }
}
