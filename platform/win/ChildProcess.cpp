/*
 * Spawns a program and follows it from a single loop until it ends. Each turn asks shouldStop,
 * moves a requested stop on from SIGTERM to SIGKILL, then waits for output or, with no pipe open,
 * sleeps briefly. Output is cut into lines that feed onLine and a bounded tail. The child is
 * reaped only after the loop and the last signal to its group.
 */
#include "platform/win/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace pixvane::win {

namespace {

constexpr int kPollMs = 20;
constexpr std::size_t kTailBytes = 2000;

// Whether the child has ended, without reaping it: until it is reaped its
// group's number cannot pass to another process, so signals to the group
// reach only what it started.
bool HasEnded(pid_t child) {
    // Zeroed because waitid also returns 0 when the child is still running; si_pid then stays 0
    // and the comparison fails.
    siginfo_t info{};
    return ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

}  // namespace

ChildResult RunChild(const ChildRun& run) {
    ChildResult result;
    if (run.args.empty())
        return result;
    int pipeFds[2] = {-1, -1};
    if (run.captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    std::vector<char*> argv;
    // The pointers refer to the strings in run.args, so the loop must go by reference and not over
    // copies.
    for (const std::string& a : run.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    // The program sees end of file on its input instead of reading ours.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (run.captureOutput) {
        if (run.mergeOutput)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    }
    // Nothing of ours but the standard streams reaches the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!run.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, run.workDir.c_str());
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group numbered like the child, which is why kill(-child) reaches all of
    // it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    const int rc =
        run.searchPath
            ? ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ)
            : ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While our copy of the write end is open, reading would never reach end of file.
    if (run.captureOutput)
        ::close(pipeFds[1]);
    if (rc != 0) {
        if (run.captureOutput)
            ::close(pipeFds[0]);
        // posix_spawn returns its error instead of setting errno.
        result.lastLines = run.args[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;

    using Clock = std::chrono::steady_clock;
    Clock::time_point stoppedAt;
    bool killed = false;
    auto stop = [&] {
        result.stopped = true;
        stoppedAt = Clock::now();
        ::kill(-child, SIGTERM);
    };
    std::string pending, tail;
    auto takeLine = [&](const std::string& line) {
        tail += line + "\n";
        // Cut from the front: 2300 bytes lose their first 300, so the tail may begin in the middle
        // of a line.
        if (tail.size() > kTailBytes)
            tail.erase(0, tail.size() - kTailBytes);
        // After a stop, lines still enter the tail but onLine is no longer called.
        if (run.onLine && !result.stopped && !run.onLine(line))
            stop();
    };
    auto flush = [&] {
        // Empty lines are dropped, so "\r\n" ends one line, not two.
        if (!pending.empty())
            takeLine(pending);
        pending.clear();
    };
    // -1 means there is no pipe to read, either from the start or since it was closed.
    int readFd = run.captureOutput ? pipeFds[0] : -1;
    char buf[4096];
    for (;;) {
        if (!result.stopped && run.shouldStop && run.shouldStop())
            stop();
        if (result.stopped) {
            // A stopped program's own children may keep the pipe open: once
            // the program is gone its output no longer matters.
            if (HasEnded(child))
                break;
            // The grace time runs from the moment of the stop, and killed keeps this signal from
            // being repeated each turn.
            if (!killed && Clock::now() - stoppedAt >= std::chrono::milliseconds(run.stopGraceMs)) {
                ::kill(-child, SIGKILL);
                killed = true;
            }
        }
        if (readFd < 0) {
            // A program may close its output and keep running, so the end of the pipe alone does
            // not end the loop.
            if (!result.stopped && HasEnded(child))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        // Reading waits for output alone unless something must be looked at.
        pollfd p{readFd, POLLIN, 0};
        // Without shouldStop only onLine can ask for a stop, and that needs output, so waiting
        // without limit misses nothing.
        const int timeout = result.stopped || run.shouldStop ? kPollMs : -1;
        const int ready = ::poll(&p, 1, timeout);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t n = ::read(readFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(readFd);
            readFd = -1;
            // Delivers a last line that had no line end; onLine may still stop the program here.
            flush();
            continue;
        }
        // A line may span several reads; pending carries its beginning over to the next one.
        for (ssize_t i = 0; i < n; ++i) {
            // cdrdao ends its progress lines with '\r'.
            if (buf[i] == '\n' || buf[i] == '\r')
                flush();
            else
                pending += buf[i];
        }
    }
    // Reached with the pipe open when a stopped program has ended but something still holds the
    // other end.
    if (readFd >= 0) {
        ::close(readFd);
        flush();
    }
    // Has to precede waitpid, which frees the group's number.
    if (result.stopped)
        ::kill(-child, SIGKILL);  // whatever of its group is left
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives exitCode 3 and signal 0; death by SIGTERM gives -1 and 15.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.lastLines = tail;
    return result;
}

}  // namespace pixvane::win
