#pragma once
// The DVD authoring library reports through the program's progress sink and
// splits a step's range among its sub-steps with the program's mapper: a
// sub-step's CSubStatus (parent, scale) continues where the parent stands.

#include "services/Progress.h"

using IStatusUpdate = IProgress;
using CSubStatus = CProgressRange;
