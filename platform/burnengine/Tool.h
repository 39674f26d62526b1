#pragma once

// Runs an outside program from an argument list (never through a shell) and
// hands its error output to the caller line by line.

#include <functional>
#include <string>
#include <vector>

namespace pixvane::burnengine {

struct ToolResult {
    bool started = false;   // false: the program could not be run
    int exitCode = -1;      // -1 when it ended by a signal
    std::string lastLines;  // the end of its error output, for messages
};

// args[0] is looked up in PATH. onLine gets each line of the program's
// standard error (and of standard output when mergeOutput); answering false
// stops the program (it gets SIGTERM, its process group too). A non-empty
// workDir is the program's working folder.
ToolResult RunTool(const std::vector<std::string>& args,
                   const std::function<bool(const std::string&)>& onLine = {},
                   bool mergeOutput = true, const std::string& workDir = {});

}  // namespace pixvane::burnengine
