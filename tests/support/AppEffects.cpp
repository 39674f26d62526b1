// Linked into the suites over the rendering engine (see pixvane_test): their
// programs register the application's effect manager at start, as the
// program does.
#include "core/render/EffectMgr.h"

void StartTestProgram() {
    RegisterAppEffectMgr();
}
