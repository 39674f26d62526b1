#pragma once

// The movie-toolkit session, opened once for the life of the process. On this
// system QuickTime-format clips and their sound are read through the media
// layer, so the session is always available with a version that passes every
// version gate of the readers.

struct QuickTimeSession {
    int available = 1;          // BOOL
    long version = 0x07048000;  // 7.0.4: the movie audio extraction interface exists
};

// The one process-wide session.
const QuickTimeSession& GetQuickTimeSession();
