/*
 * Builds the argument list for a cdrdao write and turns its progress text into a percent; nothing
 * is run here.
 */
#include "platform/burnengine/Cdrdao.h"

#include <cstdio>

namespace pixvane::burnengine {

std::vector<std::string> CdrdaoWriteArgs(const std::string& device, const std::string& cuePath,
                                         int speed, bool test) {
    // -n: no 10-second pause before writing; the host has asked already.
    std::vector<std::string> args = {"cdrdao", "write", "--device", device, "-n"};
    if (speed > 0) {
        args.push_back("--speed");
        args.push_back(std::to_string(speed));
    }
    if (test)
        args.push_back("--simulate");
    args.push_back(cuePath);
    return args;
}

int CdrdaoPercent(const std::string& line) {
    unsigned long done = 0, total = 0;
    // Both numbers must parse, and a zero total is turned away before the division: 12 of 650
    // gives 1200 / 650 = 1.
    if (std::sscanf(line.c_str(), "Wrote %lu of %lu MB", &done, &total) != 2 || total == 0)
        return -1;
    return done >= total ? 100 : int(done * 100 / total);
}

}  // namespace pixvane::burnengine
