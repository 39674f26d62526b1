#pragma once

// Hands the three video readers to the chooser by extension. Called once at
// start-up (and by the clip reader and loaders, which need them); repeated
// calls do nothing.
void RegisterVideoReaders();
