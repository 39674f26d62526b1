// filterinst: records the burning engine's driver service and filter entry
// (no argument) or removes them (any argument).
#include <cstdio>
#include <string>

#include "filterinst/FilterInst.h"

int main(int argc, char** argv) {
    std::string output;
    const int code = filterinst::Run(argc, argv, output);
    std::fputs(output.c_str(), code == 0 ? stdout : stderr);
    return code;
}
