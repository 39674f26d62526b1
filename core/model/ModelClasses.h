#pragma once

#include <vector>

struct CRuntimeClass;

// Registers every serialisable class of the project model by name.
void RegisterModelClasses();
// The classes a project body names in its object tags: slides, their items
// and captions, menu pages and their buttons. Nothing else is made from a
// project file, a package or an undo snapshot.
const std::vector<const CRuntimeClass*>& ProjectBodyClasses();
// The classes a slide's own body names: the slide, its items and captions.
// A slide block from the clipboard may make nothing else.
const std::vector<const CRuntimeClass*>& SlideBodyClasses();
// Hands RegisterModelClasses to the start-up state; the program calls this
// before InitStartupState.
void AddModelClassRegistrar();
