#pragma once

#include "platform/win/Types.h"

// Progress and status sink of long jobs. SetProgress answers whether the job
// is to go on.
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void SetStatus(const char* /*text*/) {}
    virtual BOOL SetProgress(int percent) = 0;
    virtual void SetDetail(const char* /*text*/) {}
    virtual void Message(int /*kind*/, const char* /*text*/) {}
};
