#pragma once

#include "platform/win/Types.h"

// Progress and status sink of long jobs, and of every engine, author, library
// and plug-in they run. SetProgress answers whether the work is to go on.
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void SetStatus(const char* /*text*/) {}
    virtual BOOL SetProgress(int percent) = 0;
    virtual void SetDetail(const char* /*text*/) {}
    virtual void Message(int /*kind*/, const char* /*text*/) {}
    // Where the sink stands: the last percent it was given. A sub-step's
    // range made over it starts there (CProgressRange); a sink that no step
    // is split over need not keep it.
    virtual double GetValue() { return 0; }
};
