#pragma once

// Runs an outside program from an argument vector, never through a shell, in
// a process group of its own, so that a stop also ends what it started.

#include <functional>
#include <string>
#include <vector>

namespace pixvane::win {

struct ChildRun {
    std::vector<std::string> args{};  // args[0]: the program
    bool searchPath = true;           // look args[0] up in PATH when it has no '/'
    std::string workDir{};            // empty: ours
    // Captured: the program's standard error (and its standard output when
    // mergeOutput, else that goes to /dev/null) reaches onLine line by line.
    // Not captured: it writes to our own standard output and error.
    bool captureOutput = true;
    bool mergeOutput = true;
    // Each line of captured output; false stops the program.
    std::function<bool(const std::string&)> onLine{};
    // Asked every 20 ms while the program runs; true stops it.
    std::function<bool()> shouldStop{};
    // A stopped program gets SIGTERM (its group too), and SIGKILL when it has
    // not ended after this long.
    int stopGraceMs = 2000;
};

struct ChildResult {
    bool started = false;   // false: the program could not be run
    bool stopped = false;   // onLine or shouldStop asked it to stop
    int exitCode = -1;      // -1 when it ended by a signal
    int signal = 0;         // the signal that ended it
    std::string lastLines;  // the end of its captured output, or why it did not start
};

ChildResult RunChild(const ChildRun& run);

}  // namespace pixvane::win
