#pragma once

// Registers every serialisable class of the project model by name.
void RegisterModelClasses();
// Hands RegisterModelClasses to the start-up state; the program calls this
// before InitStartupState.
void AddModelClassRegistrar();
