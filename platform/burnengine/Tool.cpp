/*
 * Spawns a program with its output on a pipe, reads the pipe until end of file and passes each
 * non-empty line to the callback on the calling thread. A callback that answers false switches the
 * loop from blocking reads to 100 ms polls. The child is reaped only after the loop, when its exit
 * code and the end of its output go into the result.
 */
#include "platform/burnengine/Tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace pixvane::burnengine {

ToolResult RunTool(const std::vector<std::string>& args,
                   const std::function<bool(const std::string&)>& onLine, bool mergeOutput,
                   const std::string& workDir) {
    ToolResult result;
    if (args.empty())
        return result;
    int pipeFds[2];
    // Close-on-exec leaves the child only the copies that dup2 makes as its outputs; a stray write
    // end there would hold back end of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (mergeOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child the leader of a new group numbered by its own pid, so kill(-child)
    // reaches its children too, but not the caller.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    const int rc = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        result.lastLines = args[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    std::string pending;
    std::string tail;
    bool stopped = false;
    auto takeLine = [&](const std::string& line) {
        tail += line + "\n";
        // Only the newest 2000 bytes stay, so the tail may begin in the middle of a line.
        if (tail.size() > 2000)
            tail.erase(0, tail.size() - 2000);
        // After the first false the callback is not called again, though later lines still reach
        // the tail.
        if (onLine && !stopped && !onLine(line)) {
            stopped = true;
            ::kill(-child, SIGTERM);
        }
    };
    char buf[4096];
    int waitedAfterStop = 0;  // in 100 ms steps
    for (;;) {
        if (stopped) {
            // A stopped tool's own children may keep the pipe open: once the
            // tool is gone the output no longer matters, and one that lingers
            // past two seconds is killed. The tool is not reaped here, so its
            // group's number cannot pass to another process meanwhile.
            siginfo_t info{};
            if (::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == child)
                break;
            pollfd p{pipeFds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) == 0) {
                // Counts only polls that time out; testing for equality sends the signal once.
                if (++waitedAfterStop == 20)
                    ::kill(-child, SIGKILL);
                continue;
            }
        }
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            // cdrdao ends its progress lines with '\r'.
            if (buf[i] == '\n' || buf[i] == '\r') {
                if (!pending.empty())
                    takeLine(pending);
                pending.clear();
            } else {
                pending += buf[i];
            }
        }
    }
    // A last line without a line end is still delivered.
    if (!pending.empty())
        takeLine(pending);
    ::close(pipeFds[0]);
    if (stopped)
        ::kill(-child, SIGKILL);  // whatever of its group is left
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.lastLines = tail;
    return result;
}

}  // namespace pixvane::burnengine
