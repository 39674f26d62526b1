// The exports of the burner plug-in.
#include <new>
#include <string>

#include "burn/BurnPadus.h"

namespace {
std::string& DriverName() {
    // Lives for the whole process, so the pointer GetDriverName hands out stays valid after the
    // call returns.
    static std::string name = "Native";
    return name;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) const char* GetDriverName() {
    return DriverName().c_str();
}

// Null when the allocation fails.
extern "C" __attribute__((visibility("default"))) IBurn* BurnCreate() {
    return new (std::nothrow) CBurnPadus();
}
